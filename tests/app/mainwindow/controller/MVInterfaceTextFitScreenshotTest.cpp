// Every text of the main window (at its default and at its minimum size), of the settings
// window's View and Audio pages and of the About box, in each of the eleven interface languages,
// on a real X server with a window manager: each label, button, checkbox, column title and
// settings section measures no wider than the room it is drawn in, or (in the main window and the
// About box) is cut with an ellipsis and shows its whole text as a tooltip; the settings window
// cuts no text at all, a tooltip notwithstanding. Chinese never shows in the other languages' chrome, nor
// full-width punctuation outside Chinese and Japanese. No label's text comes within 3 px of a button
// beside it (the sidebar's title and its buttons, in both directions). The hover-help line stays clear of the
// volume block. The pictures are kept for a person to look at.

#include <QAbstractItemView>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QToolButton>
#include <filesystem>
#include <sstream>

#include "app/MVAppTestApplication.h"
#include "app/delegate/MVAppDelegate.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/MVSettledScreen.h"
#include "app/mainwindow/chrome/MVMainWindowLayout.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowPresenters.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "app/mainwindow/subtitles/MVMainWindowSubtitlePresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"
#include "foundation/MVLocalization.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "services/MVShortcutManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/controls/MVHoverHelpTracker.h"
#include "ui/mainwindow/MVMainWindowTrackSearchState.h"
#include "ui/panels/MVTrackSearchTextField.h"
#include "ui/searchview/MVTrackSearchResultsTableModel.h"
#include "ui/settings/MVSettingsSidebarCoordinator.h"
#include "ui/settings/MVSettingsToolbarSlotButton.h"
#include "ui/settings/MVSettingsViewPageController.h"
#include "ui/settings/MVSettingsWindowController.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"
#include "ui/video/MVSubtitleDisplayView.h"
#include "ui/video/MVSubtitleWindowController.h"

namespace fs = std::filesystem;

namespace {

const char* languageTag(int64_t language)
{
    static const char* const tags[] = {"zh", "en", "zh-hant", "ja", "ko", "de", "fr", "ru", "es", "ar", "hi"};
    return tags[language];
}

struct Clip {
    std::string where;
    std::string text;
    double need = 0;
    double room = 0;
};

std::string describe(const std::vector<Clip>& clips)
{
    std::ostringstream out;
    for (const Clip& clip : clips) {
        out << "\n  " << clip.where << ": \"" << clip.text << "\" needs " << clip.need << " px, has " << clip.room;
    }
    return out.str();
}

QString withoutMnemonic(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// The widest line of the text in the font.
double advance(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

// A text cut by its own widget is fine when its whole text is the tooltip.
bool elidedWithTooltip(const QWidget* widget, const QString& full, const QString& shown)
{
    const QString tip = widget->toolTip();
    if (tip.isEmpty()) {
        return false;
    }
    if (tip.contains(full)) {
        return true;
    }
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    return cut > 0 && tip.contains(shown.left(cut));
}

// A text its widget cut to the room with an ellipsis: the tooltip's first line is the whole text,
// which begins as the shown text does before its ellipsis and needs more than the room.
bool cutToRoom(const QWidget* widget, const QString& shown, double room)
{
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    if (cut <= 0) {
        return false;
    }
    const QString whole = widget->toolTip().section(QLatin1Char('\n'), 0, 0);
    return whole.startsWith(shown.left(cut)) && whole != shown && advance(widget->font(), whole) > room + 0.5;
}

// The part of the widget's width its ancestors leave visible, in its own x coordinates.
std::pair<double, double> visibleSpan(const QWidget* widget, double left, double right)
{
    for (const QWidget* ancestor = widget->parentWidget(); ancestor != nullptr && !ancestor->isWindow();
         ancestor = ancestor->parentWidget()) {
        const QPoint origin = widget->mapFrom(ancestor, QPoint(0, 0));
        left = std::max(left, double(origin.x()));
        right = std::min(right, double(origin.x() + ancestor->width()));
    }
    const QWidget* window = widget->window();
    const QPoint origin = widget->mapFrom(window, QPoint(0, 0));
    return {std::max(left, double(origin.x())), std::min(right, double(origin.x() + window->width()))};
}

std::string nameOf(const QWidget* widget)
{
    std::string name = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) {
        name += "#" + widget->objectName().toStdString();
    }
    return name;
}

// `strict`: a cut text counts even when its tooltip shows it whole.
void measureLabel(const QLabel* label, std::vector<Clip>& clips, bool strict)
{
    QString text = label->text();
    if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    if (text.trimmed().isEmpty()) {
        return;
    }
    const QRect contents = label->contentsRect().adjusted(label->margin(), 0, -label->margin(), 0);
    const auto [left, right] = visibleSpan(label, contents.left(), contents.right() + 1);
    const double room = right - left;
    if (label->wordWrap()) {
        // A wrapping label needs the height its width gives, and room for its longest word.
        double longestWord = 0;
        for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            if (word.size() < 12) { // ideographic runs break anywhere
                longestWord = std::max(longestWord, advance(label->font(), word));
            }
        }
        const int needed = label->heightForWidth(label->width());
        if (longestWord > room + 0.5 || needed > label->height() + 1) {
            clips.push_back({nameOf(label) + " (wrapping, height " + std::to_string(label->height()) + " of "
                    + std::to_string(needed) + ")",
                text.toStdString(), longestWord, room});
        }
        return;
    }
    const double need = advance(label->font(), text);
    if (need > room + 0.5 && (strict || !elidedWithTooltip(label, text, text))) {
        clips.push_back({nameOf(label), text.toStdString(), need, room});
    } else if (strict && cutToRoom(label, text, room)) {
        const QString whole = label->toolTip().section(QLatin1Char('\n'), 0, 0);
        clips.push_back({nameOf(label) + " (cut)", whole.toStdString(), advance(label->font(), whole), room});
    }
}

// Whether a line may break inside the word: a run of kana, Han or Hangul breaks between any two
// of its characters.
bool breaksAnywhere(const QString& word)
{
    return std::any_of(word.begin(), word.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF);
    });
}

// The longest word of the text (runs that break anywhere left out).
double longestWordAdvance(const QFont& font, const QString& text)
{
    double longest = 0;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (!breaksAnywhere(word)) {
            longest = std::max(longest, advance(font, word));
        }
    }
    return longest;
}

// A toolbar slot's title, wrapped under its symbol: its longest word fits the title's width and
// its lines the title's height.
void measureToolbarSlotButton(const MVSettingsToolbarSlotButton* button, std::vector<Clip>& clips)
{
    const QString text = button->text();
    if (text.trimmed().isEmpty()) {
        return;
    }
    const QRect room = button->titleRect();
    const double word = longestWordAdvance(button->font(), text);
    const QRectF lines
        = QFontMetricsF(button->font())
              .boundingRect(QRectF(0, 0, room.width(), 10000), Qt::AlignHCenter | Qt::TextWordWrap, text);
    if (word > room.width() + 0.5 || lines.height() > room.height() + 0.5) {
        clips.push_back({nameOf(button) + " (wrapping, height " + std::to_string(room.height()) + " of "
                + std::to_string(int(std::ceil(lines.height()))) + ")",
            text.toStdString(), std::max(word, lines.width()), double(room.width())});
    }
    // A line of its own for one character reads as a stray ("ビデオウインド / ウ").
    const QStringList drawn = button->titleLines();
    for (const QString& line : drawn) {
        if (drawn.size() > 1
            && QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, line).toNextBoundary() == line.size()) {
            clips.push_back({nameOf(button) + " (one character alone on a line)", drawn.join(" / ").toStdString(), 0,
                double(room.width())});
        }
    }
}

void measureButton(QAbstractButton* button, std::vector<Clip>& clips, bool strict)
{
    const QString text = withoutMnemonic(button->text());
    if (text.trimmed().isEmpty()) {
        return;
    }
    QRect contents;
    double iconRoom = 0;
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.features = push->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
        option.text = push->text();
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        contents = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        if (!push->icon().isNull()) {
            iconRoom = push->iconSize().width() + 4;
        }
    } else if (qobject_cast<QCheckBox*>(button) != nullptr || qobject_cast<QRadioButton*>(button) != nullptr) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
        contents = button->style()->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, button);
    } else if (auto* tool = qobject_cast<QToolButton*>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
            return;
        }
        contents = tool->rect().adjusted(3, 0, -3, 0);
    } else {
        return; // buttons that draw a symbol, not their title
    }
    const auto [left, right] = visibleSpan(button, contents.left(), contents.right() + 1);
    const double room = right - left - iconRoom;
    const double need = advance(button->font(), text);
    if (need > room + 0.5 && (strict || !elidedWithTooltip(button, text, text))) {
        clips.push_back({nameOf(button), text.toStdString(), need, room});
    } else if (strict && cutToRoom(button, text, room)) {
        const QString whole = button->toolTip().section(QLatin1Char('\n'), 0, 0);
        clips.push_back({nameOf(button) + " (cut)", whole.toStdString(), advance(button->font(), whole), room});
    }
}

void measureTrackHeader(const MVTrackColumnHeaderView* header, std::vector<Clip>& clips)
{
    const auto& descriptors = header->columnDescriptors();
    const auto& rects = header->columnRects();
    for (size_t index = 0; index < std::min(descriptors.size(), rects.size()); ++index) {
        const MVTrackColumnHeaderDescriptor& column = descriptors[index];
        const QString title = QString::fromStdString(column.title);
        if (title.isEmpty() || !(rects[index].width() > 0)) {
            continue;
        }
        const double room = rects[index].width() - column.insets.left - column.insets.right;
        const double need = QFontMetricsF(header->titleFont()).horizontalAdvance(title);
        if (need > room + 0.5 && header->toolTipForColumnIndex(int64_t(index)) != title) {
            clips.push_back({"column header " + column.columnIdentifier, column.title, need, room});
        }
    }
}

// `strict`: a cut text counts even when its tooltip shows it whole.
void measureSettingsSidebar(MVSettingsWindowController* settings, std::vector<Clip>& clips, bool strict = false)
{
    QAbstractItemView* table = settings->sidebarTableView();
    QAbstractItemModel* model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const double room = MVSettingsSidebarRowTextWidth(table->visualRect(index).width());
        const QString tip = index.data(Qt::ToolTipRole).toString();
        for (const auto& [text, font] :
            {std::pair{index.data(Qt::DisplayRole).toString(), MVSettingsSidebarTitleFont(table->font())},
                std::pair{index.data(MVSettingsSidebarCoordinator::SubtitleRole).toString(),
                    MVSettingsSidebarSubtitleFont(table->font())}}) {
            const double need = QFontMetricsF(font).horizontalAdvance(text);
            if (need > room + 0.5 && (strict || !tip.contains(text))) {
                clips.push_back({"settings section " + std::to_string(row), text.toStdString(), need, room});
            }
        }
    }
}

// A pop-up button's title: a combo box cuts it without an ellipsis.
void measureComboBox(const QComboBox* popup, std::vector<Clip>& clips)
{
    const QString text = popup->currentText();
    if (text.trimmed().isEmpty()) {
        return;
    }
    QStyleOptionComboBox option;
    option.initFrom(popup);
    option.currentText = text;
    option.editable = popup->isEditable();
    const QRect field
        = popup->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, popup);
    const auto [left, right] = visibleSpan(popup, field.left(), field.right() + 1);
    const double room = right - left;
    const double need = advance(popup->font(), text);
    if (need > room + 0.5) {
        clips.push_back({nameOf(popup), text.toStdString(), need, room});
    }
}

// Where a one-line label's text is drawn, in the window's coordinates.
QRectF labelTextRect(const QLabel* label, const QString& text)
{
    const QFontMetricsF metrics(label->font());
    const QSize size(int(std::ceil(metrics.horizontalAdvance(text))), int(std::ceil(metrics.height())));
    const QRect drawn = QStyle::alignedRect(label->layoutDirection(), label->alignment(), size, label->contentsRect());
    return QRectF(QRectF(drawn).translated(label->mapTo(label->window(), QPoint(0, 0))));
}

// A label's text that comes closer than 3 px to a button of the window beside or over it (a
// title run under its buttons).
void measureOverlaps(QWidget* window, std::vector<Clip>& clips)
{
    constexpr double kLeastGap = 3;
    const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        // Labels that draw their own text (the big title's tail cut) place it themselves.
        if (label->metaObject() != &QLabel::staticMetaObject) {
            continue;
        }
        if (!label->isVisible() || label->wordWrap() || label->text().trimmed().isEmpty()
            || label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())) {
            continue;
        }
        const QRectF text = labelTextRect(label, label->text());
        for (const QAbstractButton* button : buttons) {
            if (!button->isVisible() || button->isAncestorOf(label) || label->isAncestorOf(button)) {
                continue;
            }
            const QRectF area = QRectF(button->mapTo(window, QPoint(0, 0)), QSizeF(button->size()));
            if (text.adjusted(-kLeastGap, 0, kLeastGap, 0).intersects(area)) {
                clips.push_back({nameOf(label) + " (text reaches " + nameOf(button) + ")", label->text().toStdString(),
                    text.width(), area.left() > text.left() ? area.left() - text.left() : text.right() - area.right()});
            }
        }
    }
}

// Every visible text of the window, measured (`strict` as for measureLabel).
std::vector<Clip> clippedTexts(QWidget* window, bool strict)
{
    std::vector<Clip> clips;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || widget->width() <= 0) {
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            measureLabel(label, clips, strict);
        } else if (auto* slot = qobject_cast<MVSettingsToolbarSlotButton*>(widget)) {
            measureToolbarSlotButton(slot, clips);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            measureButton(button, clips, strict);
        } else if (auto* header = qobject_cast<MVTrackColumnHeaderView*>(widget)) {
            measureTrackHeader(header, clips);
        } else if (auto* popup = qobject_cast<QComboBox*>(widget)) {
            measureComboBox(popup, clips);
        }
    }
    measureOverlaps(window, clips);
    return clips;
}

// Texts of a language other than Chinese (or Japanese) that show Han characters or full-width
// punctuation.
std::vector<std::string> foreignScriptTexts(QWidget* window, int64_t language)
{
    std::vector<std::string> found;
    if (language == MVAppLanguageSimplifiedChinese || language == MVAppLanguageTraditionalChinese
        || language == MVAppLanguageJapanese) {
        return found;
    }
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        if (!widget->isVisible()) {
            continue;
        }
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
        } else if (widget->isWindow()) {
            text = widget->windowTitle();
        }
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            const bool han = (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF);
            const bool fullWidth = (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFF60);
            const bool koreanPunctuation = language == MVAppLanguageKorean && !han && !fullWidth;
            if ((han || fullWidth) && !koreanPunctuation) {
                found.push_back(nameOf(widget) + ": " + text.toStdString());
                break;
            }
        }
    }
    return found;
}

void settle()
{
    ASSERT_TRUE(MVTest::waitForQuietQueues());
}

void saveWindow(QWidget* window, const std::string& name)
{
    const QImage screen = MVTest::grabSettledScreen();
    screen.copy(window->frameGeometry()).save(QString::fromStdString((MVTest::screenshotFolder() / name).string()));
}

// `strict` as for measureLabel: the settings window's texts.
void expectFits(QWidget* window, int64_t language, const std::string& what, bool strict = false)
{
    const std::vector<Clip> clips = clippedTexts(window, strict);
    EXPECT_TRUE(clips.empty()) << what << " (" << languageTag(language) << "):" << describe(clips);
    const std::vector<std::string> foreign = foreignScriptTexts(window, language);
    for (const std::string& text : foreign) {
        ADD_FAILURE() << what << " (" << languageTag(language) << ") shows " << text;
    }
}

QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

TEST(MVInterfaceTextFitScreenshot, MeasuredUnderXvfbWithWindowManager)
{
    if (!MVTest::haveProgram("Xvfb") || !MVTest::haveProgram("openbox")) {
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfbWithWindowManager(
        "MVInterfaceTextFitScreenshot.DISABLED_EveryLanguageOnX11", "1600x1000x24"));
}

TEST(MVInterfaceTextFitScreenshot, DISABLED_EveryLanguageOnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Morvane"));
    const fs::path data = MVTest::makeTemporaryDirectory("morvane-text-fit-shot");
    const fs::path track = data / "track.wav";
    MVTest::writeWavFile(track, std::vector<float>(44100, 0.1f), 1, 44100, false);

    for (const int64_t language : MVSupportedAppLanguages()) {
        const std::string tag = languageTag(language);
        SCOPED_TRACE(tag);
        MVSetStoredAppLanguage(language);
        MVShortcutManager::sharedManager().resetAllShortcutsToDefaults();
        MVAppDelegateOptions options;
        options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath((data / ("lists-" + tag)).string());
        options.controllerOptions.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.controllerOptions.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.exitProcess = [](int) {};
        auto delegate = std::make_unique<MVAppDelegate>(options);
        delegate->applicationDidFinishLaunching();
        MVDrainMainQueue();
        MVMainWindowController& controller = *delegate->mainWindowController();
        delegate->handleIncomingAudioURLs({MVURL::fileURLWithPath(track.string())});
        QWidget* window = controller.window();
        window->move(20, 20);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

        // The main window at its default size, then at its minimum size.
        const QSize defaultSize = MVDefaultMainWindowContentSize().toSize();
        for (const QSize size : {defaultSize, window->minimumSize()}) {
            const std::string what
                = "main window " + std::to_string(size.width()) + "x" + std::to_string(size.height());
            window->resize(size);
            settle();
            ASSERT_EQ(window->size(), size) << what;
            saveWindow(window, "text-fit-main-" + std::to_string(size.width()) + "-" + tag + ".png");
            expectFits(window, language, what);
            // The hover-help line (the status line) showing the longest help of the window ends
            // before the volume block starts.
            const MVMainWindowControlPanelViews& panel = controller.presenters().controlPanel.controlPanelViews();
            QWidget* longest = nullptr;
            size_t longestLength = 0;
            for (QWidget* widget : window->findChildren<QWidget*>()) {
                const std::optional<std::string> help = MVHoverHelpTracker::hoverHelpTextForView(widget);
                if (widget->isVisible() && help && help->size() > longestLength) {
                    longest = widget;
                    longestLength = help->size();
                }
            }
            ASSERT_NE(longest, nullptr) << what;
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, 2000)) << what;
            controller.presenters().hoverHelp.hoverHelpTracker().pointerEnteredView(longest);
            settle();
            QLabel* status = controller.presenters().controlPanel.playbackStatusLabel();
            ASSERT_NE(status, nullptr);
            EXPECT_EQ(status->text().toStdString(), *MVHoverHelpTracker::hoverHelpTextForView(longest)) << what;
            EXPECT_FALSE(globalRect(status).intersects(globalRect(panel.volumeBlock))) << what;
            EXPECT_FALSE(globalRect(status).intersects(globalRect(panel.utilityButtonsGridView))) << what;
            saveWindow(window, "text-fit-main-" + std::to_string(size.width()) + "-hover-help-" + tag + ".png");
            controller.presenters().hoverHelp.hoverHelpTracker().pointerExitedView(longest);
        }
        window->resize(defaultSize);

        // The settings window's View and Audio pages, at the window's size.
        for (const int64_t section : {int64_t(1), int64_t(2)}) {
            delegate->openPreferencesWindowSelectingSection(section);
            MVSettingsWindowController* settings = delegate->settingsWindowController();
            ASSERT_NE(settings, nullptr);
            QWidget* settingsWindow = settings->window();
            settingsWindow->move(60, 60);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(settingsWindow));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    MVDrainMainQueue();
                    return settings->isPageOnDisplay(static_cast<MVSettingsSection>(section))
                        && settings->contentTransitionOverlayView()->isHidden();
                },
                3000));
            const std::string page = section == 1 ? "view" : "audio";
            saveWindow(settingsWindow, "text-fit-settings-" + page + "-" + tag + ".png");
            // The lower half of the View page too.
            if (section == 1) {
                settings->contentScrollArea()->ensureWidgetVisible(
                    settings->viewPage().controls().toolbarSlotButtons.back());
                saveWindow(settingsWindow, "text-fit-settings-view-lower-" + tag + ".png");
            }
            expectFits(settingsWindow, language, "settings " + page, true);
            std::vector<Clip> sections;
            measureSettingsSidebar(settings, sections);
            EXPECT_TRUE(sections.empty()) << "settings sidebar (" << tag << "):" << describe(sections);
        }
        delegate->settingsWindowController()->window()->hide();

        // The About box.
        delegate->openAboutPanel();
        QWidget* about = delegate->aboutPanel();
        ASSERT_NE(about, nullptr);
        about->move(80, 80);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
        saveWindow(about, "text-fit-about-" + tag + ".png");
        expectFits(about, language, "About box");
        // The window manager's title bar shows the whole title: the frame is wider than the
        // title's advance in the title bar's font, its buttons aside.
        const double title
            = QFontMetricsF(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(about->windowTitle());
        EXPECT_GE(about->frameGeometry().width(), title + 100) << about->windowTitle().toStdString();
        about->close();

        // Switched to English while running, the main window fits its new texts too.
        if (language == MVSupportedAppLanguages().back()) {
            MVSetStoredAppLanguage(MVAppLanguageEnglish);
            settle();
            saveWindow(window, "text-fit-main-switched-to-en.png");
            expectFits(window, MVAppLanguageEnglish, "main window after switching from " + tag);
        }

        delegate.reset();
        MVDrainMainQueue();
    }
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

TEST(MVInterfaceTextFitScreenshot, LiveLanguageSwitchMeasuredUnderXvfbWithWindowManager)
{
    if (!MVTest::haveProgram("Xvfb") || !MVTest::haveProgram("openbox")) {
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    }
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfbWithWindowManager(
        "MVInterfaceTextFitScreenshot.DISABLED_LiveLanguageSwitchOnX11", "1600x1000x24"));
}

// Started in Chinese and switched while running through every other language and back to Chinese, as a
// user does from the settings: after each switch every text of the main window, of the lyrics
// window and of the four settings pages fits (the sidebar's too, with no cut text at all), the big
// title and the search results name the Temporary playlist in the new language, and the lyrics
// window says in it that the track has no lyrics.
TEST(MVInterfaceTextFitScreenshot, DISABLED_LiveLanguageSwitchOnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Morvane"));
    const fs::path data = MVTest::makeTemporaryDirectory("morvane-text-fit-live");
    const fs::path track = data / "weekend.wav";
    MVTest::writeWavFile(track, std::vector<float>(44100, 0.1f), 1, 44100, false);
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    MVShortcutManager::sharedManager().resetAllShortcutsToDefaults();
    MVAppDelegateOptions options;
    options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath((data / "lists").string());
    options.controllerOptions.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
    options.controllerOptions.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    options.exitProcess = [](int) {};
    auto delegate = std::make_unique<MVAppDelegate>(options);
    delegate->applicationDidFinishLaunching();
    MVDrainMainQueue();
    MVMainWindowController& controller = *delegate->mainWindowController();
    delegate->handleIncomingAudioURLs({MVURL::fileURLWithPath(track.string())});
    QWidget* window = controller.window();
    window->move(20, 20);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            MVDrainMainQueue();
            return controller.core().playbackSession().playingTrackIndex() == 0;
        },
        5000));
    // Nothing plays: the big title names the selected (Temporary) playlist.
    controller.player()->unload();
    settle();
    delegate->openPreferencesWindowSelectingSection(0);
    MVSettingsWindowController* settings = delegate->settingsWindowController();
    ASSERT_NE(settings, nullptr);
    settings->window()->move(700, 60);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings->window()));
    // The lyrics window, saying quietly that the track has no lyrics.
    MVSubtitleWindowController& lyrics = controller.presenters().subtitles.ensureSubtitleWindowController();
    lyrics.setShowsNoCuesPlaceholder(true);
    lyrics.showSubtitleWindow();
    lyrics.window()->move(20, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lyrics.window()));
    settle();

    // Through every language, each from the one before, back to Chinese.
    std::vector<std::pair<int64_t, const char*>> switches;
    for (const int64_t language : MVSupportedAppLanguages()) {
        if (language != MVAppLanguageSimplifiedChinese) {
            switches.emplace_back(language, languageTag(language));
        }
    }
    switches.emplace_back(MVAppLanguageSimplifiedChinese, "zh");
    for (const auto& [language, tag] : switches) {
        SCOPED_TRACE(tag);
        MVSetStoredAppLanguage(language);
        settle();
        const std::string temporary = MVLocalizedPair("临时", "Temporary");
        saveWindow(window, std::string("text-fit-live-main-") + tag + ".png");
        expectFits(window, language, "main window after a live switch");
        EXPECT_EQ(controller.presenters().timeline.nowPlayingTitleLabel()->text().toStdString(), temporary);

        // The lyrics window's line in the new language, whole (it is drawn in 15 px).
        const QString placeholder = QString::fromStdString(
            MVLocalizedPair("这首曲目没有字幕或歌词", "No subtitles or lyrics for this track"));
        EXPECT_EQ(lyrics.displayView()->placeholderText(), placeholder);
        QFont quiet = lyrics.displayView()->font();
        quiet.setPixelSize(15);
        EXPECT_LE(QFontMetricsF(quiet).horizontalAdvance(placeholder),
            lyrics.displayView()->resolvedTextContentRect().width());
        saveWindow(lyrics.window(), std::string("text-fit-live-lyrics-") + tag + ".png");
        expectFits(lyrics.window(), language, "lyrics window after a live switch");

        // The search results name the playlist in the new language.
        MVMainWindowTrackSearchState& search = *controller.trackSearchController().state();
        MVTrackSearchTextField* field = search.trackSearchField;
        ASSERT_NE(field, nullptr);
        window->activateWindow();
        field->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(field, QStringLiteral("weekend"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                MVDrainMainQueue();
                return controller.trackSearchController().resultsModel()->rowCount() > 0;
            },
            5000));
        settle();
        const std::string result = controller.trackSearchController()
                                       .resultsModel()
                                       ->index(0, 0)
                                       .data(Qt::AccessibleTextRole)
                                       .toString()
                                       .toStdString();
        EXPECT_NE(result.find(temporary), std::string::npos) << result;
        saveWindow(window, std::string("text-fit-live-search-") + tag + ".png");
        // Escape clears the field and dismisses the results, as a user leaves a search; the next
        // language is measured once they are gone.
        QTest::keyClick(field, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                MVDrainMainQueue();
                const QList<QWidget*> rows = window->findChildren<QWidget*>(QStringLiteral("subtitleLabel"));
                return std::none_of(rows.begin(), rows.end(), [](QWidget* row) { return row->isVisible(); });
            },
            5000));
        settle();

        for (const int64_t section : {int64_t(0), int64_t(1), int64_t(2), int64_t(3)}) {
            delegate->openPreferencesWindowSelectingSection(section);
            QWidget* settingsWindow = settings->window();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    MVDrainMainQueue();
                    return settings->isPageOnDisplay(static_cast<MVSettingsSection>(section))
                        && settings->contentTransitionOverlayView()->isHidden();
                },
                3000));
            settle();
            saveWindow(settingsWindow, "text-fit-live-settings-" + std::to_string(section) + "-" + tag + ".png");
            expectFits(
                settingsWindow, language, "settings page " + std::to_string(section) + " after a live switch", true);
            std::vector<Clip> sections;
            measureSettingsSidebar(settings, sections, true);
            EXPECT_TRUE(sections.empty()) << "settings sidebar (" << tag << "):" << describe(sections);
        }
    }
    settings->window()->hide();
    lyrics.window()->hide();
    delegate.reset();
    MVDrainMainQueue();
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}
