// The settings window's General page: the strict launch-volume parse, the pop-ups and what
// each control stores, the language change that relabels the window, the folders, and the
// default-opener request with its report, against a fake opener.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>

#include "foundation/MVAppDirectories.h"
#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVBidiIsolation.h"
#include "ui/controls/MVCommitOnClickWindow.h"
#include "ui/settings/MVSettingsGeneralPage.h"
#include "ui/settings/MVSettingsPageTestSupport.h"
#include "ui/settings/MVSettingsSidebarCoordinator.h"

namespace {

using MVTest::NotificationCounter;
using MVTest::SettingsPageFixture;

// Keeps the order of the items, so comparing the result checks order, titles and values together.
// Data that is not a number reads as 0.
std::vector<std::pair<QString, qlonglong>> itemsOf(const QComboBox* popup)
{
    std::vector<std::pair<QString, qlonglong>> items;
    for (int i = 0; i < popup->count(); ++i) {
        items.emplace_back(popup->itemText(i), popup->itemData(i).toLongLong());
    }
    return items;
}

// Setting the index from code does not emit activated, which Qt reserves for a choice by the user.
// It is emitted here by hand so that the page's handler runs as after a real selection.
void choose(QComboBox* popup, int index)
{
    popup->setCurrentIndex(index);
    emit popup->activated(index);
}

// Searches all labels below the page, at any depth, for exactly this text; a label that merely
// contains it does not count.
bool pageHasLabel(QWidget* page, const QString& text)
{
    for (const QLabel* label : page->findChildren<QLabel*>()) {
        if (label->text() == text) {
            return true;
        }
    }
    return false;
}

// Puts the successes first and the failures after them, with the type number equal to the index.
// Successes alternate between switched (even) and already set (odd). With 2 and 9, type 0 is
// switched, type 1 was already set, and 2 to 10 fail.
MVDefaultAppAssociationBatchResultPtr batchResult(size_t successes, size_t failures, bool followUp)
{
    std::vector<MVDefaultAppAssociationItemResultPtr> items;
    for (size_t i = 0; i < successes + failures; ++i) {
        const bool success = i < successes;
        // The first failure has no display name and no reason; the others have both.
        const bool bare = i == successes;
        // The extensions are untidy on purpose: the report is expected to print them as MP3/FLAC,
        // trimmed and in capitals, with the blank entry left out.
        auto target = std::make_shared<const MVDefaultAppAssociationTarget>("audio/x-type-" + std::to_string(i),
            bare ? std::string() : "Type " + std::to_string(i), std::vector<std::string>{" mp3 ", "", "flac"});
        items.push_back(std::make_shared<const MVDefaultAppAssociationItemResult>(target, success,
            success && i % 2 == 0, success && i % 2 == 1, std::nullopt,
            success || bare ? std::optional<std::string>() : std::optional<std::string>("denied")));
    }
    std::optional<MVURL> url;
    std::optional<std::string> title;
    if (followUp) {
        url = MVURL::URLWithString("https://help.example/defaults");
        title = "Open System Help";
    }
    return std::make_shared<const MVDefaultAppAssociationBatchResult>(std::move(items), followUp, url, title);
}

// Keeps blank lines, which matter when a whole report is compared: "a\n\nb" gives three lines, the
// middle one empty. A text ending in a line break gives an empty last line.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

} // namespace

TEST(MVSettingsGeneralPage, StrictVolumeParse)
{
    // Whitespace around the number and a leading sign are accepted, while anything else besides
    // digits makes the whole text invalid. Valid numbers are then limited to 0 to 100, so 150
    // gives 100 and -5 gives 0 without counting as errors.
    const struct {
        std::optional<std::string> text;
        bool valid;
        int64_t value;
    } cases[] = {
        {"42", true, 42},
        {" 42 ", true, 42},
        {"\n42\t", true, 42},
        {"+7", true, 7},
        {"150", true, 100},
        {"-5", true, 0},
        {"99999999999999999999", true, 100}, // saturates, then clamps
        {"-99999999999999999999", true, 0},
        {"42%", false, 0},
        {"", false, 0},
        {std::nullopt, false, 0},
        {"   ", false, 0},
        {"4 2", false, 0},
        {"abc", false, 0},
        {"-", false, 0},
        {"4-2", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        // Lies outside 0 to 100, so no valid result can be mistaken for it. If it is still there
        // after the call, the parser has not touched the output.
        int64_t value = -1;
        EXPECT_EQ(MVParseStrictVolumePercent(c.text, &value), c.valid) << c.text.value_or("<none>");
        if (c.valid) {
            EXPECT_EQ(value, c.value) << *c.text;
        } else {
            EXPECT_EQ(value, -1) << c.text.value_or("<none>") << ": an invalid text hands back nothing";
        }
    }
}

TEST(MVSettingsGeneralPage, LaunchVolumeFieldStoresOrRevertsWithABeep)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    QLineEdit* field = c.generalPage().defaultLaunchVolumeField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "100");
    EXPECT_EQ(field->width(), 52);
    EXPECT_TRUE(field->alignment() & Qt::AlignRight);
    NotificationCounter posts({MVVolumePreferencesDidChangeNotification});

    // The rows build on one another. An invalid text brings back what the row before had stored,
    // so "42%" after "-5" shows 0, and the beeps are a running total that rises by one with each
    // refusal.
    const struct {
        const char* typed;
        int64_t stored;
        const char* shown;
        int beeps;
    } steps[] = {
        {"42", 42, "42", 0},
        {" 42 ", 42, "42", 0},
        {"150", 100, "100", 0},
        {"-5", 0, "0", 0},
        {"42%", 0, "0", 1},
        {"", 0, "0", 2},
        {"4 2", 0, "0", 3},
        {"abc", 0, "0", 4},
        {"99999999999999999999", 100, "100", 4},
        {"-99999999999999999999", 0, "0", 4},
    };
    for (const auto& step : steps) {
        field->setText(step.typed);
        // Commits by calling the handler directly; confirming with the keyboard is tried once
        // further down.
        c.generalPage().defaultLaunchVolumeFieldCommitted(field);
        EXPECT_EQ(MVStoredDefaultLaunchVolumePercent(), step.stored) << step.typed;
        EXPECT_EQ(field->text(), step.shown) << step.typed;
        EXPECT_EQ(f.beeps, step.beeps) << step.typed;
    }
    // Stores: 42, 100, 0, 100, 0; the repeated 42 and the invalid texts post nothing.
    EXPECT_EQ(posts[MVVolumePreferencesDidChangeNotification], 5);

    // Typed and confirmed with Return in the window.
    field->selectAll();
    QTest::keyClicks(field, "35");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(MVStoredDefaultLaunchVolumePercent(), 35);

    // The check box writes its own flag only.
    QCheckBox* remember = c.generalPage().rememberLastVolumeCheckbox();
    EXPECT_TRUE(remember->isChecked());
    // The box and the number are separate preferences: clearing the flag must leave the stored 35
    // as it is.
    remember->click();
    EXPECT_FALSE(MVStoredRemembersLastVolume());
    EXPECT_EQ(MVStoredDefaultLaunchVolumePercent(), 35);
    // A change from elsewhere reaches the controls through the notification.
    MVSetStoredDefaultLaunchVolumePercent(64);
    MVSetStoredRemembersLastVolume(true);
    // No events are processed between the two setters and these checks, so the controls have to be
    // updated while the notifications are being posted.
    EXPECT_EQ(field->text(), "64");
    EXPECT_TRUE(remember->isChecked());
}

TEST(MVSettingsGeneralPage, PopupsStoreTheirValues)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    QComboBox* rewind = c.generalPage().rewindSeekSecondsPopupButton();
    QComboBox* forward = c.generalPage().forwardSeekSecondsPopupButton();
    const std::vector<std::pair<QString, qlonglong>> seekItems
        = {{"5", 5}, {"10", 10}, {"15", 15}, {"30", 30}, {"45", 45}, {"60", 60}};
    EXPECT_EQ(itemsOf(rewind), seekItems);
    EXPECT_EQ(itemsOf(forward), seekItems);
    EXPECT_EQ(rewind->width(), 78);
    EXPECT_EQ(rewind->currentData().toLongLong(), 10);

    NotificationCounter posts({MVTransportSeekPreferencesDidChangeNotification});
    // Position 3 in the list is 30 seconds. The stored value is the item's data, and the forward
    // amount must stay at its own 10.
    choose(rewind, 3);
    EXPECT_EQ(MVStoredRewindSeekSeconds(), 30);
    EXPECT_EQ(MVStoredForwardSeekSeconds(), 10);
    EXPECT_EQ(posts[MVTransportSeekPreferencesDidChangeNotification], 1);
    choose(rewind, 3);
    EXPECT_EQ(posts[MVTransportSeekPreferencesDidChangeNotification], 1) << "the same value posts nothing";
    choose(forward, 4);
    EXPECT_EQ(MVStoredForwardSeekSeconds(), 45);
    EXPECT_EQ(forward->currentText(), "45");

    // A stored amount outside the list reads as 10.
    MVAppUserDefaults().setInteger("rewindSeekSeconds", 7);
    c.generalPage().syncTransportSeekPreferenceControls();
    EXPECT_EQ(rewind->currentText(), "10");

    QComboBox* activation = c.generalPage().trackPlaybackActivationPopupButton();
    EXPECT_EQ(activation->width(), 132);
    const std::vector<std::pair<QString, qlonglong>> clickItems = {{"双击播放", 0}, {"单击播放", 1}};
    EXPECT_EQ(itemsOf(activation), clickItems);
    NotificationCounter activationPosts({MVTrackPlaybackActivationPreferenceDidChangeNotification});
    choose(activation, 1);
    EXPECT_EQ(MVStoredTrackPlaybackActivationPreference(), 1);
    EXPECT_EQ(activationPosts[MVTrackPlaybackActivationPreferenceDidChangeNotification], 1);
    MVSetStoredTrackPlaybackActivationPreference(0);
    EXPECT_EQ(activation->currentIndex(), 0) << "a change from elsewhere is shown";

    // The positions do not match the values: the second entry stores 2 and the third stores 1. A
    // handler that stored the index would pick the wrong language here, although it would pass for
    // the click preference above, where both agree.
    const std::vector<std::pair<QString, qlonglong>> languages
        = {{"简体中文", 0}, {"繁體中文", 2}, {"English", 1}, {"日本語", 3}, {"한국어", 4}, {"Deutsch", 5},
            {"Français", 6}, {"Русский", 7}, {"Español", 8}, {"العربية", 9}, {"हिन्दी", 10}};
    EXPECT_EQ(itemsOf(c.generalPage().languagePopupButton()), languages);
    EXPECT_EQ(c.generalPage().languagePopupButton()->currentIndex(), 0);

    // No selected item: nothing happens.
    rewind->setCurrentIndex(-1);
    c.generalPage().rewindSeekSelectionChanged(rewind);
    c.generalPage().rewindSeekSelectionChanged(nullptr);
    EXPECT_EQ(MVStoredRewindSeekSeconds(), 10);
}

TEST(MVSettingsGeneralPage, ChoosingALanguageRelabelsTheWindowOnce)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    c.showWindowAndActivate();
    QApplication::processEvents();
    QWidget* chinesePage = c.pageViewForSection(MVSettingsSection::General);
    EXPECT_TRUE(pageHasLabel(chinesePage, "启动默认音量："));
    NotificationCounter posts({MVAppLanguageDidChangeNotification});

    QComboBox* language = c.generalPage().languagePopupButton();
    // Position 2 in the list carries the value 1, which is what the preference below is expected
    // to hold.
    choose(language, 2); // English
    QApplication::processEvents(); // the old pages go now
    EXPECT_EQ(MVStoredAppLanguage(), 1);
    EXPECT_EQ(posts[MVAppLanguageDidChangeNotification], 1);
    EXPECT_EQ(c.window()->windowTitle(), "Settings");
    EXPECT_EQ(c.sidebarCoordinator()->index(0, 0).data(Qt::DisplayRole).toString(), "General");
    EXPECT_EQ(c.selectedSection(), MVSettingsSection::General);
    EXPECT_TRUE(c.isPageOnDisplay(MVSettingsSection::General));
    // Fetched anew, because the page held in chinesePage belongs to the old language and must not
    // be used after the events above were processed.
    QWidget* englishPage = c.pageViewForSection(MVSettingsSection::General);
    EXPECT_TRUE(pageHasLabel(englishPage, "Default launch volume:"));
    // Here too each control is asked for again through the page controller; a pointer kept from
    // before the switch would belong to the old page.
    EXPECT_EQ(c.generalPage().trackPlaybackActivationPopupButton()->itemText(1), "Single-click play");
    EXPECT_EQ(c.generalPage().defaultAudioAssociationButton()->text(), "Set as Default Player");
    EXPECT_EQ(c.generalPage().languagePopupButton()->currentText(), "English");
    // The Shortcuts page was rebuilt too.
    EXPECT_TRUE(pageHasLabel(c.pageViewForSection(MVSettingsSection::Shortcuts),
        "Shortcut presets are stored in:\n" + QString::fromStdString(MVLeftToRightIsolated(f.presetFolder.string()))));

    // The same language again: nothing is stored, posted or rebuilt.
    choose(c.generalPage().languagePopupButton(), 2);
    QApplication::processEvents();
    EXPECT_EQ(posts[MVAppLanguageDidChangeNotification], 1);
    // The same pointer as before means that the page was kept; a rebuild would have produced
    // another one.
    EXPECT_EQ(c.pageViewForSection(MVSettingsSection::General), englishPage);
}

TEST(MVSettingsGeneralPage, FoldersOpenOnceTheyExist)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    // The fixture records the URLs it is asked to open and starts no program. The order of these
    // three calls is the order in which they are checked below.
    c.generalPage().openCachesDirectory();
    c.generalPage().openManagedPlaylistsDirectory();
    c.generalPage().openApplicationSupportDirectory();
    ASSERT_EQ(f.openedURLs.size(), 3u);
    EXPECT_EQ(f.openedURLs[0].path(), MVAppCachesDirectoryURL().path());
    EXPECT_EQ(f.openedURLs[1].path(), MVManagedPlaylistsDirectoryURL().path());
    EXPECT_EQ(f.openedURLs[2].path(), MVAppApplicationSupportDirectoryURL().path());
    for (const MVURL& url : f.openedURLs) {
        // Handing a file manager a folder that is not there would fail, so each recorded path has
        // to be an existing directory by now.
        EXPECT_TRUE(std::filesystem::is_directory(url.path())) << url.path();
    }
    // The key-value lines show the paths, "-" for a folder without one.
    EXPECT_TRUE(pageHasLabel(c.pageViewForSection(MVSettingsSection::General),
        QString::fromStdString("缓存目录：" + MVLeftToRightIsolated(MVAppCachesDirectoryURL().path()))));
    EXPECT_EQ(MVSettingsDisplayPathForFolderURL(MVURL::URLWithString("mailto:x")), "-");
    EXPECT_EQ(MVSettingsDisplayPathForFolderURL(std::nullopt), "-");
    // The URL is made as a directory, yet the displayed path ends without a slash and shows the
    // space as it is, not percent-encoded.
    EXPECT_EQ(MVSettingsDisplayPathForFolderURL(MVURL::fileURLWithPath("/tmp/a b", true)), "/tmp/a b");

    QGuiApplication::setApplicationDisplayName("Morvane Test");
    EXPECT_EQ(MVSettingsGeneralPageController::applicationNameForAlerts(), "Morvane Test");
    // An empty display name makes Qt fall back to the application name. It also takes the test's
    // name out of the process-wide setting before other tests run.
    QGuiApplication::setApplicationDisplayName(QString());
    EXPECT_EQ(
        MVSettingsGeneralPageController::applicationNameForAlerts(), QCoreApplication::applicationName().toStdString());
}

TEST(MVSettingsGeneralPage, DefaultOpenerRunsOneRequestAndReports)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    QPushButton* button = c.generalPage().defaultAudioAssociationButton();
    EXPECT_EQ(button->text(), "设为默认播放器");
    EXPECT_TRUE(button->isEnabled());

    // Cancelled at the question: nothing runs.
    f.answers = {1};
    button->click();
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0].style, MVSettingsAlert::Style::Warning);
    EXPECT_EQ(f.alerts[0].message, "将所有支持的音频文件默认使用本播放器打开？");
    // Looks for the count with its unit instead of comparing the paragraph, so the rest of the
    // wording may change.
    EXPECT_NE(f.alerts[0].informativeText.find("19 种音频类型"), std::string::npos) << f.alerts[0].informativeText;
    EXPECT_EQ(f.alerts[0].informativeText.find("macOS"), std::string::npos) << "Linux wording";
    EXPECT_EQ(f.alerts[0].buttons, (std::vector<std::string>{"确定", "取消"}));
    EXPECT_EQ(f.openerRequests, 0);

    // Confirmed: one request, the button working and disabled; a second press does nothing.
    button->click();
    EXPECT_EQ(f.openerRequests, 1);
    EXPECT_TRUE(c.generalPage().defaultAudioAssociationInProgress());
    EXPECT_EQ(button->text(), "正在设置默认打开方式…");
    EXPECT_FALSE(button->isEnabled());
    // A click on the disabled button would go nowhere, so the method is called directly to test
    // its own guard. It has to stop before the question, which is why the number of alerts stays
    // at 2 as well.
    c.generalPage().setSupportedAudioFilesAsDefaultApplicationConfirmed();
    EXPECT_EQ(f.openerRequests, 1);
    EXPECT_EQ(f.alerts.size(), 2u);
    // A sync in between keeps the working state.
    c.syncAllPreferenceControls();
    EXPECT_FALSE(c.generalPage().defaultAudioAssociationButton()->isEnabled());

    // The completion: idle again, and the report (9 failures: 6 details and the rest).
    f.pendingCompletion(batchResult(2, 9, true));
    EXPECT_FALSE(c.generalPage().defaultAudioAssociationInProgress());
    EXPECT_EQ(button->text(), "设为默认播放器");
    EXPECT_TRUE(button->isEnabled());
    ASSERT_EQ(f.alerts.size(), 3u);
    const MVSettingsAlert& report = f.alerts[2];
    EXPECT_EQ(report.message, "默认打开方式已部分更新");
    EXPECT_EQ(report.style, MVSettingsAlert::Style::Warning);
    const std::vector<std::string> lines = linesOf(report.informativeText);
    // 2 + 9 = 11 types were tried. The details list types 2 to 7, which is six, and the last line
    // covers types 8, 9 and 10. Type 2 is the one without a name and a reason, so it shows its raw
    // type and the general sentence.
    const std::vector<std::string> expected = {
        "共尝试 11 种音频类型。",
        "已切换 1 项；已有 1 项本来就是本播放器。",
        "失败 9 项。",
        "",
        "失败详情：",
        "- audio/x-type-2 (MP3/FLAC): 系统没有返回进一步原因。",
        "- Type 3 (MP3/FLAC): denied",
        "- Type 4 (MP3/FLAC): denied",
        "- Type 5 (MP3/FLAC): denied",
        "- Type 6 (MP3/FLAC): denied",
        "- Type 7 (MP3/FLAC): denied",
        "- 其余 3 项可在下次执行时继续处理。",
        "",
        "如果还需要在桌面设置里手动处理，可以点“Open System Help”。",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(report.buttons, (std::vector<std::string>{"Open System Help", "好"}));
    // No answer was prepared for the report either, so its first button was taken, and that is the
    // follow-up's own button.
    ASSERT_EQ(f.openedURLs.size(), 1u) << "the first button opens the follow-up page";
    EXPECT_EQ(f.openedURLs[0].absoluteString(), "https://help.example/defaults");
}

TEST(MVSettingsGeneralPage, DefaultOpenerReportsByOutcome)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    // English from here on. The page is asked for anew in each call below, so it does not matter
    // that the change replaces the old one.
    MVSetStoredAppLanguage(1);

    // Four successes alternate: types 0 and 2 were switched, 1 and 3 were set before, hence 2 and
    // 2. Without failures the report ends after these two sentences and is informational.
    c.generalPage().presentDefaultAudioAssociationResult(batchResult(4, 0, false));
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0].message, "Default handlers updated");
    EXPECT_EQ(f.alerts[0].style, MVSettingsAlert::Style::Informational);
    EXPECT_EQ(
        f.alerts[0].informativeText, "Tried 4 audio types.\nChanged 2 items; 2 items were already using this player.");
    EXPECT_EQ(f.alerts[0].buttons, (std::vector<std::string>{"OK"}));

    // One success beside one failure is enough for "partially", and the style becomes a warning.
    c.generalPage().presentDefaultAudioAssociationResult(batchResult(1, 1, false));
    EXPECT_EQ(f.alerts[1].message, "Default handlers partially updated");
    EXPECT_EQ(f.alerts[1].style, MVSettingsAlert::Style::Warning);
    EXPECT_EQ(f.alerts[1].buttons, (std::vector<std::string>{"OK"})) << "no follow-up offered";

    // The first button is OK when no follow-up is offered, so the same answer that opens the help
    // page elsewhere must open nothing here.
    f.answers = {0};
    c.generalPage().presentDefaultAudioAssociationResult(batchResult(0, 2, false));
    EXPECT_EQ(f.alerts[2].message, "Default handlers were not updated");
    // With no successes the bare item is type 0, so the last detail is type 1 with its name and
    // reason. Two failures fit in the list and no line about the rest follows.
    EXPECT_EQ(linesOf(f.alerts[2].informativeText).back(), "- Type 1 (MP3/FLAC): denied");
    EXPECT_TRUE(f.openedURLs.empty());

    c.generalPage().presentDefaultAudioAssociationResult(nullptr);
    EXPECT_EQ(f.alerts.size(), 3u) << "no result, no report";

    // The completion after the window is gone does nothing.
    c.generalPage().setSupportedAudioFilesAsDefaultApplicationConfirmed();
    ASSERT_TRUE(f.pendingCompletion);
    // Keeps a copy of the callback, so it can still be called after the controller is destroyed.
    // The callback itself has to notice that the page it was made for is gone.
    auto completion = f.pendingCompletion;
    f.controller.reset();
    completion(batchResult(1, 0, false));
    EXPECT_EQ(f.alerts.size(), 4u);
}

// In Arabic the storage lines read "<title>: /path/…" with the path in its own order: the leading
// slash is drawn left of the path's first letter, not moved to the far end of the line.
TEST(MVSettingsGeneralPage, PathsKeepTheirOrderInARightToLeftLanguage)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    // Arabic sets the direction of the whole line from right to left, the case in which an
    // unprotected path would have its slashes moved.
    MVSetStoredAppLanguage(MVAppLanguageArabic);
    QApplication::processEvents();
    const QString path = QString::fromStdString(MVAppCachesDirectoryURL().path());
    ASSERT_TRUE(path.startsWith(QLatin1Char('/')) && path.size() > 2);
    const QLabel* shown = nullptr;
    for (const QLabel* label : c.pageViewForSection(MVSettingsSection::General)->findChildren<QLabel*>()) {
        // The label also holds the title and the direction marks, so it is found by the path
        // inside it and not by its full text.
        if (label->text().contains(path)) {
            shown = label;
        }
    }
    ASSERT_NE(shown, nullptr);
    const QString text = shown->text();
    // Lays out the label's text a second time with the same font, because a QLabel does not tell
    // where a given character is drawn.
    QTextLayout layout(text, shown->font());
    QTextOption option;
    // Fixes the direction of the paragraph explicitly, so the result does not hang on the layout
    // guessing it from the text.
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough for the line not to wrap. On a second line the path could begin somewhere other
    // than at the left edge measured below.
    line.setLineWidth(100000);
    layout.endLayout();
    // The position of the slash in the order of the stored text, to be compared with the character
    // actually drawn at the left end.
    const int slash = int(text.indexOf(path));
    // The leftmost glyph of the line is the path's leading slash (the path ends the sentence, so
    // it stands at the left in right-to-left text); reordered, the slash would move away from it.
    const QRectF drawn = line.naturalTextRect();
    // Asks which character lies one unit inside the left edge of the drawn text. CursorOnCharacter
    // returns the character under that point, where the other mode would return the nearest gap
    // between two.
    EXPECT_EQ(line.xToCursor(drawn.left() + 1, QTextLine::CursorOnCharacter), slash) << text.toStdString();
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

// From a build that is not installed the request says so once, with how to install, instead of a
// confirmation followed by one failure per audio type.
TEST(MVSettingsGeneralPage, DefaultOpenerFromABuildThatIsNotInstalledSaysToInstallFirst)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    QApplication::processEvents();
    // Set, this text makes the opener count as not installed, and the page is expected to quote it
    // in its alert; reset further down, the opener counts as installed.
    f.openerInstallationProblem = "The current app has no installed desktop entry (com.morvane.Morvane.desktop).";
    c.generalPage().defaultAudioAssociationButton()->click();
    // Neither a request nor a question: the single alert offers just OK, so there is nothing the
    // user could confirm.
    EXPECT_EQ(f.openerRequests, 0);
    ASSERT_EQ(f.alerts.size(), 1u);
    // The name is taken from the same function the page uses, so the test does not depend on what
    // the test program is called.
    EXPECT_EQ(
        f.alerts[0].message, MVSettingsGeneralPageController::applicationNameForAlerts() + " must be installed first");
    EXPECT_NE(f.alerts[0].informativeText.find("no installed desktop entry"), std::string::npos);
    EXPECT_NE(f.alerts[0].informativeText.find("cmake --install"), std::string::npos);
    EXPECT_EQ(f.alerts[0].buttons, std::vector<std::string>{"OK"});

    // Installed: the confirmation as before.
    f.openerInstallationProblem.reset();
    f.answers.push_back(1); // Cancel
    c.generalPage().defaultAudioAssociationButton()->click();
    ASSERT_EQ(f.alerts.size(), 2u);
    EXPECT_EQ(f.alerts[1].message, "Use this player for all supported audio files?");
    // Still 0 after both clicks: the first was stopped by the missing installation, the second by
    // Cancel.
    EXPECT_EQ(f.openerRequests, 0);
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

// No browser or file manager answers: the user is told what could not be opened, in English
// and in Chinese, for the help page the report offers and for the folders alike.
TEST(MVSettingsGeneralPage, WhatCouldNotBeOpenedIsTold)
{
    SettingsPageFixture f;
    MVSettingsWindowController& c = *f.controller;
    MVSetStoredAppLanguage(1);
    // While this holds a value, opening anything fails and the value is the explanation given;
    // once it is reset, opening succeeds.
    f.openFailure = "xdg-open: no method available for opening 'https://help.example/defaults'";
    // "Open System Help", the report's first button.
    f.answers = {0};
    // One alert is the report itself. Its first button tries to open the help page, and the
    // failure brings up the second alert.
    c.generalPage().presentDefaultAudioAssociationResult(batchResult(1, 2, true));
    // The fixture records the URL of an attempt even when it fails, so this shows that the button
    // was followed.
    ASSERT_EQ(f.openedURLs.size(), 1u);
    ASSERT_EQ(f.alerts.size(), 2u) << "nothing opened and nothing said";
    EXPECT_EQ(f.alerts[1].style, MVSettingsAlert::Style::Warning);
    // The address is wrapped in direction marks between the quotation marks, as the paths on the
    // page are, and the expected text has to include them.
    EXPECT_EQ(f.alerts[1].message, "Could not open “" + MVLeftToRightIsolated("https://help.example/defaults") + "”");
    EXPECT_NE(f.alerts[1].informativeText.find("No program on this system answered"), std::string::npos);
    EXPECT_NE(f.alerts[1].informativeText.find(*f.openFailure), std::string::npos) << "the opener's own words";
    EXPECT_EQ(f.alerts[1].buttons, (std::vector<std::string>{"OK"}));

    MVSetStoredAppLanguage(0);
    f.openFailure = "";
    // Folders share the same failure alert, but name the path instead of a URL. No report comes
    // first here, so one call adds one alert.
    c.generalPage().openCachesDirectory();
    ASSERT_EQ(f.alerts.size(), 3u);
    EXPECT_EQ(f.alerts[2].message, "无法打开“" + MVLeftToRightIsolated(MVAppCachesDirectoryURL().path()) + "”");
    EXPECT_EQ(f.alerts[2].informativeText.find("\n"), std::string::npos) << "no empty opener words";

    // Opened: nothing to say.
    f.openFailure.reset();
    // The same call as above with the failure removed; the count staying at 3 shows that the alert
    // depends on the outcome and not on the call.
    c.generalPage().openCachesDirectory();
    EXPECT_EQ(f.alerts.size(), 3u);
}
