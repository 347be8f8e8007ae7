// The settings window's Shortcuts page: groups and row geometry, recording with and without a
// conflict (both answers), Delete and Esc, a dead key's beep, the per-command and global
// resets, and preset files imported, exported, loaded and dropped, on a shortcut manager with a
// folder of its own.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <filesystem>

#include "foundation/MVBidiIsolation.h"
#include "ui/controls/MVCommitOnClickWindow.h"
#include "ui/controls/MVDropHostingView.h"
#include "ui/settings/MVSettingsPageTestSupport.h"
#include "ui/settings/MVSettingsShortcutsPage.h"
#include "ui/settings/MVSettingsShortcutsPageController.h"

namespace fs = std::filesystem;

namespace {

using MVTest::SettingsPageFixture;

const std::string kPlay = "transport.playPause";
const std::string kMute = "volume.mute";

MVShortcutRecorderControl* recorderFor(MVSettingsWindowController& c, const std::string& identifier)
{
    const auto& recorders = c.shortcutsPage().shortcutRecorderControlsByCommandIdentifier();
    const auto found = recorders.find(identifier);
    return found == recorders.end() ? nullptr : found->second.data();
}

QPushButton* defaultButtonFor(MVSettingsWindowController& c, const std::string& identifier)
{
    return c.pageViewForSection(MVSettingsSection::Shortcuts)
        ->findChild<QPushButton*>(QString::fromStdString(identifier));
}

QPushButton* pageButton(MVSettingsWindowController& c, const QString& title)
{
    for (QPushButton* button : c.pageViewForSection(MVSettingsSection::Shortcuts)->findChildren<QPushButton*>()) {
        if (button->text() == title) {
            return button;
        }
    }
    return nullptr;
}

// Records a key press in the recorder the way a person does: click, then the keys.
void record(MVShortcutRecorderControl* recorder, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    recorder->setRecording(true);
    QTest::keyClick(recorder, key, modifiers);
}

std::optional<MVKeyboardShortcut> ctrl(const char* key)
{
    return MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(key, MVShortcutModifierCommand);
}

std::vector<std::string> filesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(MVSettingsShortcutsPage, GroupsFollowAdjacentCategories)
{
    const auto descriptor = [](const char* identifier, const char* category) {
        return MVShortcutCommandDescriptor(
            identifier, category, std::string("Title of ") + category, identifier, "", std::nullopt);
    };
    const std::vector<MVShortcutCommandDescriptor> split
        = {descriptor("a", "x"), descriptor("b", "x"), descriptor("c", "y"), descriptor("d", "x")};
    const std::vector<MVSettingsShortcutGroup> groups = MVSettingsShortcutGroupsForDescriptors(split);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].title, "Title of x");
    EXPECT_EQ(groups[0].descriptorIndexes, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(groups[1].title, "Title of y");
    EXPECT_EQ(groups[2].title, "Title of x") << "a category split by another makes two groups";
    EXPECT_EQ(groups[2].descriptorIndexes, (std::vector<size_t>{3}));
    EXPECT_TRUE(MVSettingsShortcutGroupsForDescriptors({}).empty());
}

TEST(MVSettingsShortcutsPage, RowsShareOneGeometry)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    c.window()->resize(760, 500);
    c.showWindowAndActivate();
    c.displaySelectedSection(MVSettingsSection::Shortcuts);
    QApplication::processEvents();
    QWidget* page = c.pageViewForSection(MVSettingsSection::Shortcuts);
    const auto& descriptors = f.shortcuts->commandDescriptors();
    ASSERT_EQ(c.shortcutsPage().shortcutRecorderControlsByCommandIdentifier().size(), descriptors.size());

    // One semibold title per run of a category, in order.
    std::vector<QString> titles;
    for (const QLabel* label : page->findChildren<QLabel*>()) {
        if (label->font().weight() == QFont::DemiBold) {
            titles.push_back(label->text());
        }
    }
    std::vector<QString> expectedTitles;
    for (const MVSettingsShortcutGroup& group : MVSettingsShortcutGroupsForDescriptors(descriptors)) {
        expectedTitles.push_back(QString::fromStdString(group.title));
    }
    EXPECT_EQ(titles, expectedTitles);
    EXPECT_EQ(titles.front(), "文件与窗口");

    std::optional<int> recorderX;
    for (const MVShortcutCommandDescriptor& descriptor : descriptors) {
        MVShortcutRecorderControl* recorder = recorderFor(c, descriptor.identifier());
        ASSERT_NE(recorder, nullptr) << descriptor.identifier();
        EXPECT_EQ(recorder->commandIdentifier(), descriptor.identifier());
        EXPECT_EQ(recorder->size(), QSize(142, 28));
        QWidget* row = recorder->parentWidget()->parentWidget();
        EXPECT_EQ(row->width(), 520);
        const int x = recorder->mapTo(page, QPoint(0, 0)).x();
        EXPECT_EQ(x, recorderX.value_or(x)) << descriptor.identifier() << ": every recorder at one x";
        recorderX = x;
        EXPECT_EQ(recorder->mapTo(row, QPoint(recorder->width(), 0)).x(), 520 - 60);
        QWidget* textColumn = row->findChild<QWidget*>("shortcutTextColumn");
        ASSERT_NE(textColumn, nullptr);
        EXPECT_LE(textColumn->width(), 286);
        QPushButton* reset = defaultButtonFor(c, descriptor.identifier());
        ASSERT_NE(reset, nullptr);
        EXPECT_EQ(reset->width(), 52);
        EXPECT_EQ(reset->text(), "默认");
        EXPECT_EQ(recorder->shortcut().has_value(), descriptor.defaultShortcut().has_value());
    }
    EXPECT_TRUE(pageButton(c, "导入预设") && pageButton(c, "导出当前") && pageButton(c, "加载 Default"));
    EXPECT_EQ(c.shortcutsPage().resetAllShortcutsButton()->text(), "全部恢复默认");
}

// "Default" in every language is shown whole ("Par défaut", "По умолчанию", "Predeterminado"): the
// button is as wide as its text needs, inside the row, the recorders still in one column.
TEST(MVSettingsShortcutsPage, DefaultButtonsFitTheirTextInEveryLanguage)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    c.window()->resize(760, 500);
    c.showWindowAndActivate();
    for (const MVAppLanguage language : MVSupportedAppLanguages()) {
        SCOPED_TRACE(language);
        MVSetStoredAppLanguage(language);
        c.displaySelectedSection(MVSettingsSection::Shortcuts);
        QApplication::processEvents();
        QWidget* page = c.pageViewForSection(MVSettingsSection::Shortcuts);
        std::optional<int> recorderX;
        for (const MVShortcutCommandDescriptor& descriptor : f.shortcuts->commandDescriptors()) {
            QPushButton* reset = defaultButtonFor(c, descriptor.identifier());
            ASSERT_NE(reset, nullptr) << descriptor.identifier();
            // The text and the button's margins.
            const int margins = 2
                * (reset->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, reset)
                    + reset->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, reset));
            EXPECT_GE(reset->width(), reset->fontMetrics().horizontalAdvance(reset->text()) + margins)
                << reset->text().toStdString();
            QWidget* row = recorderFor(c, descriptor.identifier())->parentWidget()->parentWidget();
            EXPECT_LE(reset->mapTo(row, QPoint(reset->width(), 0)).x(), row->width()) << reset->text().toStdString();
            const int x = recorderFor(c, descriptor.identifier())->mapTo(page, QPoint(0, 0)).x();
            EXPECT_EQ(x, recorderX.value_or(x)) << descriptor.identifier();
            recorderX = x;
        }
    }
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

TEST(MVSettingsShortcutsPage, RecordingClearingAndConflicts)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    MVShortcutManager& manager = *f.shortcuts;
    MVShortcutRecorderControl* play = recorderFor(c, kPlay);
    MVShortcutRecorderControl* mute = recorderFor(c, kMute);

    // Delete clears without a question; Esc leaves the shortcut alone.
    record(play, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(manager.shortcutForCommandIdentifier(kPlay).has_value());
    record(play, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_FALSE(manager.shortcutForCommandIdentifier(kPlay).has_value());
    EXPECT_FALSE(play->shortcut().has_value());
    EXPECT_TRUE(f.alerts.empty());

    // A key that types nothing beeps through the window and records nothing.
    const int beeps = f.beeps;
    play->setRecording(true);
    QKeyEvent dead(QEvent::KeyPress, Qt::Key_Dead_Acute, Qt::AltModifier, 26 + 8, 0, 0);
    QApplication::sendEvent(play, &dead);
    EXPECT_EQ(f.beeps, beeps + 1);
    EXPECT_TRUE(play->isRecording());
    EXPECT_FALSE(manager.shortcutForCommandIdentifier(kPlay).has_value());
    play->cancelRecording();

    // The command's own combination: stored again, no conflict.
    record(mute, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(f.alerts.empty());
    EXPECT_EQ(manager.shortcutForCommandIdentifier(kMute), ctrl("m"));

    // Another command's: the question; "Cancel" keeps both, the recorder shows the old one.
    f.answers = {0};
    record(play, Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0].message, "快捷键已被占用");
    EXPECT_EQ(f.alerts[0].style, MVSettingsAlert::Style::Warning);
    EXPECT_EQ(f.alerts[0].informativeText,
        "“" + ctrl("m")->displayString()
            + "”已经分配给“静音 / 取消静音”。要把这个快捷键改给“播放 / 暂停”，"
              "并清除原功能的快捷键吗？");
    EXPECT_EQ(f.alerts[0].buttons, (std::vector<std::string>{"取消", "给当前功能"}));
    EXPECT_FALSE(manager.shortcutForCommandIdentifier(kPlay).has_value());
    EXPECT_EQ(manager.shortcutForCommandIdentifier(kMute), ctrl("m"));
    EXPECT_FALSE(play->shortcut().has_value()) << "the recorder is put back";

    // "Use Here": moved; the other recorder is empty.
    f.answers = {1};
    record(play, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(f.alerts.size(), 2u);
    EXPECT_EQ(manager.shortcutForCommandIdentifier(kPlay), ctrl("m"));
    EXPECT_FALSE(manager.shortcutForCommandIdentifier(kMute).has_value());
    EXPECT_EQ(play->shortcut(), ctrl("m"));
    EXPECT_FALSE(mute->shortcut().has_value());

    // "Default" on mute takes Ctrl+M back from play without asking.
    defaultButtonFor(c, kMute)->click();
    EXPECT_EQ(f.alerts.size(), 2u);
    EXPECT_EQ(manager.shortcutForCommandIdentifier(kMute), ctrl("m"));
    EXPECT_FALSE(manager.shortcutForCommandIdentifier(kPlay).has_value());
    EXPECT_FALSE(play->shortcut().has_value());

    // A recorder or button without a command does nothing.
    MVShortcutRecorderControl loose;
    loose.setShortcut(ctrl("j"));
    c.shortcutsPage().shortcutRecorderValueChanged(loose);
    QPushButton nameless;
    c.shortcutsPage().resetShortcutButtonClicked(&nameless);
    c.shortcutsPage().resetShortcutButtonClicked(nullptr);
    EXPECT_EQ(f.alerts.size(), 2u);

    // In English the rows and the question speak English, although the manager was made in Chinese.
    MVSetStoredAppLanguage(1);
    QApplication::processEvents();
    bool englishTitle = false;
    for (const QLabel* label : c.pageViewForSection(MVSettingsSection::Shortcuts)->findChildren<QLabel*>()) {
        englishTitle = englishTitle || label->text() == "Play / Pause";
    }
    EXPECT_TRUE(englishTitle);
    f.answers = {0};
    record(recorderFor(c, kPlay), Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(f.alerts.size(), 3u);
    EXPECT_EQ(f.alerts[2].message, "Shortcut Already Used");
    EXPECT_EQ(f.alerts[2].informativeText,
        "“" + ctrl("m")->displayString()
            + "” is already assigned to “Mute / Unmute”. Give it to “Play / Pause” and clear the previous command?");
}

// A key a menu item owns (Close Window's Ctrl+W) is taken like another command's: the question
// names the item; Cancel keeps the key off the command, "Use Here" gives it. Either way the
// recording is over. A reserved key the command holds itself asks nothing.
TEST(MVSettingsShortcutsPage, AMenuItemsKeyIsAConflict)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    MVShortcutManager& manager = *f.shortcuts;
    manager.setReservedShortcutProvider([] {
        return std::vector<MVReservedShortcut>{{*ctrl("w"), "文件 › 关闭窗口"}, {*ctrl("m"), "窗口 › 最小化"}};
    });
    const std::string kUpdates = "window.checkForUpdates";
    MVShortcutRecorderControl* updates = recorderFor(c, kUpdates);
    ASSERT_NE(updates, nullptr);
    ASSERT_FALSE(manager.shortcutForCommandIdentifier(kUpdates).has_value());

    f.answers = {0};
    record(updates, Qt::Key_W, Qt::ControlModifier);
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0].message, "快捷键已被占用");
    EXPECT_NE(f.alerts[0].informativeText.find("“文件 › 关闭窗口”"), std::string::npos) << f.alerts[0].informativeText;
    EXPECT_FALSE(manager.shortcutForCommandIdentifier(kUpdates).has_value());
    EXPECT_FALSE(updates->shortcut().has_value());
    EXPECT_FALSE(updates->isRecording());

    // The manager refuses it too unless told to take it.
    MVError error;
    EXPECT_FALSE(manager.setShortcut(ctrl("w"), kUpdates, false, &error));
    EXPECT_EQ(error.code, MVShortcutPresetErrorConflict);

    f.answers = {1};
    record(updates, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(f.alerts.size(), 2u);
    EXPECT_EQ(manager.shortcutForCommandIdentifier(kUpdates), ctrl("w"));
    EXPECT_FALSE(updates->isRecording());
    // Held by a command now: no longer the menu item's.
    EXPECT_FALSE(manager.reservedShortcutOwnerTitle(ctrl("w")).has_value());

    // Mute holds Ctrl+M (Minimize's fixed key) by default: recording it again asks nothing.
    record(recorderFor(c, kMute), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(f.alerts.size(), 2u);
    EXPECT_EQ(manager.shortcutForCommandIdentifier(kMute), ctrl("m"));
}

TEST(MVSettingsShortcutsPage, ResetsAndTheDefaultPreset)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    MVShortcutManager& manager = *f.shortcuts;
    ASSERT_TRUE(manager.setShortcut(std::nullopt, kPlay, false));
    ASSERT_TRUE(manager.setShortcut(ctrl("j"), kMute, false));

    // "Reset All" answered "Cancel": nothing changes.
    f.answers = {1};
    c.shortcutsPage().resetAllShortcutsButton()->click();
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0].message, "恢复默认快捷键？");
    EXPECT_EQ(f.alerts[0].informativeText, "这会把所有快捷键恢复成 Default 预设。");
    EXPECT_EQ(f.alerts[0].buttons, (std::vector<std::string>{"恢复默认", "取消"}));
    EXPECT_EQ(manager.shortcutForCommandIdentifier(kMute), ctrl("j"));
    // Confirmed: the defaults.
    c.shortcutsPage().resetAllShortcutsButton()->click();
    EXPECT_EQ(manager.assignmentsByCommandIdentifier(), manager.defaultAssignments());
    EXPECT_EQ(recorderFor(c, kMute)->shortcut(), ctrl("m"));

    // "Load Default": the defaults without any alert.
    ASSERT_TRUE(manager.setShortcut(ctrl("j"), kMute, false));
    pageButton(c, "加载 Default")->click();
    EXPECT_EQ(f.alerts.size(), 2u);
    EXPECT_EQ(manager.assignmentsByCommandIdentifier(), manager.defaultAssignments());
    EXPECT_EQ(recorderFor(c, kMute)->shortcut(), ctrl("m"));
}

TEST(MVSettingsShortcutsPage, PresetFilesInAndOut)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    MVShortcutManager& manager = *f.shortcuts;
    const fs::path outside = MVTest::makeTemporaryDirectory("settings-shortcut-files");

    // Export under a name typed without an extension.
    ASSERT_TRUE(manager.setShortcut(ctrl("j"), kMute, false));
    f.panelAnswers = {MVURL::fileURLWithPath((outside / "Mine").string())};
    pageButton(c, "导出当前")->click();
    ASSERT_EQ(f.panels.size(), 1u);
    EXPECT_EQ(f.panels[0].kind, MVSettingsFilePanel::Kind::Save);
    EXPECT_EQ(f.panels[0].title, "导出快捷键预设");
    EXPECT_EQ(f.panels[0].proposedName, "Morvane Shortcuts.morvanekeys");
    EXPECT_EQ(f.panels[0].allowedExtension, "morvanekeys");
    EXPECT_EQ(f.panels[0].directory->path(), f.presetFolder.string());
    const fs::path exported = outside / "Mine.morvanekeys";
    EXPECT_TRUE(fs::exists(exported));
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0].message, "快捷键预设已导出");
    EXPECT_EQ(f.alerts[0].style, MVSettingsAlert::Style::Informational);
    EXPECT_EQ(f.alerts[0].informativeText, MVLeftToRightIsolated(exported.string()));

    // A cancelled panel does nothing.
    pageButton(c, "导入预设")->click();
    EXPECT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.panels[1].kind, MVSettingsFilePanel::Kind::Open);
    EXPECT_EQ(f.panels[1].message, "选择一个快捷键预设文件。");

    // Imported twice from outside: two copies with distinct names, each applied with a report.
    ASSERT_TRUE(manager.resetAllShortcutsToDefaults());
    f.panelAnswers = {MVURL::fileURLWithPath(exported.string()), MVURL::fileURLWithPath(exported.string())};
    pageButton(c, "导入预设")->click();
    EXPECT_EQ(manager.shortcutForCommandIdentifier(kMute), ctrl("j"));
    EXPECT_EQ(recorderFor(c, kMute)->shortcut(), ctrl("j"));
    ASSERT_EQ(f.alerts.size(), 2u);
    EXPECT_EQ(f.alerts[1].message, "快捷键预设已导入");
    EXPECT_EQ(f.alerts[1].informativeText,
        "当前快捷键已经按预设更新。\n" + MVLeftToRightIsolated((f.presetFolder / "Mine.morvanekeys").string()));
    pageButton(c, "导入预设")->click();
    EXPECT_EQ(f.alerts[2].informativeText,
        "当前快捷键已经按预设更新。\n" + MVLeftToRightIsolated((f.presetFolder / "Mine 2.morvanekeys").string()));
    const std::vector<std::string> expectedFiles
        = {"Current.morvanekeys", "Default.morvanekeys", "Mine 2.morvanekeys", "Mine.morvanekeys"};
    EXPECT_EQ(filesIn(f.presetFolder), expectedFiles);

    // An invalid preset: the error alert, nothing new in the folder, nothing applied.
    const fs::path broken = outside / "Broken.morvanekeys";
    MVTest::writeFileText(broken, "{\"shortcuts\": {\"volume.mute\": 5}}");
    f.panelAnswers = {MVURL::fileURLWithPath(broken.string())};
    pageButton(c, "导入预设")->click();
    ASSERT_EQ(f.alerts.size(), 4u);
    EXPECT_EQ(f.alerts[3].message, "导入快捷键预设失败");
    EXPECT_EQ(f.alerts[3].style, MVSettingsAlert::Style::Warning);
    EXPECT_FALSE(f.alerts[3].informativeText.empty());
    EXPECT_EQ(f.alerts[3].buttons, (std::vector<std::string>{"好"}));
    EXPECT_EQ(filesIn(f.presetFolder), expectedFiles);
    EXPECT_EQ(manager.shortcutForCommandIdentifier(kMute), ctrl("j"));

    // A preset dropped on the window applies without an alert.
    ASSERT_TRUE(manager.resetAllShortcutsToDefaults());
    emit c.contentView()->filesDropped({MVURL::fileURLWithPath(exported.string())});
    EXPECT_EQ(manager.shortcutForCommandIdentifier(kMute), ctrl("j"));
    EXPECT_EQ(f.alerts.size(), 4u);

    // The error alert's own fallbacks.
    c.shortcutsPage().presentShortcutError(std::nullopt, std::nullopt);
    EXPECT_EQ(f.alerts[4].message, "快捷键设置失败");
    EXPECT_EQ(f.alerts[4].informativeText, "无法保存快捷键。");
}
