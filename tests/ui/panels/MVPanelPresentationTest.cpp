// The panels' shared presentation: seek buttons from the stored steps, the sidebar's accent
// symbols, the factories' click-through glass and the texts re-applied on a language change.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <map>

#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVSymbolImages.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVControlPanelTransportBlocks.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVPanelPresentation.h"

namespace {

// Checks how stored settings, symbols and the interface language end up on buttons, labels and
// menus. The helper structs set process-wide state in their constructors and put it back in their
// destructors: Simplified Chinese, steps of 10 seconds and no symbol provider. These are fixed
// values, not the ones found before, and later checks rely on them for Chinese texts and 10-second
// labels. A test therefore declares its helpers first, calls the presentation function, then reads
// icons, accessible names and the recorded hover helps.
struct EnglishInterface {
    EnglishInterface() { MVSetStoredAppLanguage(MVAppLanguageEnglish); }
    ~EnglishInterface() { MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese); }
};

// Holds both seek steps for one scope. The order is rewind, then forward, and both go back to 10
// even if a test changed one of them in between.
struct StoredSteps {
    StoredSteps(int64_t rewind, int64_t forward)
    {
        MVSetStoredRewindSeekSeconds(rewind);
        MVSetStoredForwardSeekSeconds(forward);
    }
    ~StoredSteps()
    {
        MVSetStoredRewindSeekSeconds(10);
        MVSetStoredForwardSeekSeconds(10);
    }
};

// A symbol set that knows only the names given.
struct SymbolSet {
    // `asked`, when given, records every name asked for, in order.
    explicit SymbolSet(std::set<std::string> names, std::vector<std::string>* asked = nullptr)
    {
        // The names are copied into the callback, but the record is only pointed to. The vector
        // must therefore be declared before the SymbolSet, so that it is destroyed after the
        // destructor has removed the provider.
        MVSetSystemSymbolImageProvider([names, asked](const std::string& name) -> std::optional<QImage> {
            if (asked != nullptr) {
                asked->push_back(name);
            }
            if (names.count(name) == 0) {
                // Refusing a name is what sends the caller on to its next fallback.
                return std::nullopt;
            }
            // Solid and opaque, so a tint drawn through it can be read from the middle pixel.
            QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            return image;
        });
    }
    // Takes the callback away before the record it points to goes out of scope.
    ~SymbolSet() { MVSetSystemSymbolImageProvider(nullptr); }
};

// Stands in for the hover help system by keeping the last text given to each widget. The setters
// capture this, so the recorder must outlive their use. Reading a widget that never got a help
// yields an empty string, which makes a missing call fail the comparison.
struct HelpRecorder {
    std::map<QWidget*, std::string> texts;
    MVHoverHelpSetter setter()
    {
        // A help that is cleared is stored as an empty text, the same as one never set.
        return [this](QWidget* view, const std::optional<std::string>& text) { texts[view] = text.value_or(""); };
    }
    // The control panel's setter, which the seek buttons take.
    MVControlPanelHoverHelpSetter panelSetter()
    {
        return [this](QWidget* view, const std::string& text) { texts[view] = text; };
    }
};

// The symbol the control panel drew on a button ("" for a drawn glyph).
std::string symbolName(const QAbstractButton& button)
{
    return button.property("symbolName").toString().toStdString();
}

} // namespace

TEST(MVPanelPresentation, SeekButtonsFollowTheStoredSteps)
{
    MVTest::uiTestApplication();
    EnglishInterface english;
    StoredSteps steps(5, 30);
    // Holds the 45-second symbol from the start, as the step changes to 45 later under the same
    // provider.
    SymbolSet symbols({"gobackward.5", "goforward.30", "goforward.45"});
    HelpRecorder help;
    QToolButton rewind;
    QToolButton forward;

    // The pair is handled as a whole: with one button missing, the other must not be touched
    // either.
    MVUpdateTransportSeekButtonPresentation(&rewind, nullptr, help.panelSetter());
    EXPECT_TRUE(rewind.icon().isNull()) << "nothing happens without both buttons";

    MVUpdateTransportSeekButtonPresentation(&rewind, &forward, help.panelSetter());
    EXPECT_EQ(symbolName(rewind), "gobackward.5");
    EXPECT_EQ(symbolName(forward), "goforward.30");
    // The title goes to three places: the accessible name, the accessibilityTitle property and the
    // hover help.
    EXPECT_EQ(rewind.accessibleName(), QStringLiteral("Back 5 Seconds"));
    EXPECT_EQ(rewind.property("accessibilityTitle").toString(), QStringLiteral("Back 5 Seconds"));
    EXPECT_EQ(help.texts[&rewind], "Back 5 Seconds");
    EXPECT_EQ(forward.accessibleName(), QStringLiteral("Forward 30 Seconds"));
    EXPECT_EQ(help.texts[&forward], "Forward 30 Seconds");
    EXPECT_EQ(rewind.iconSize(), QSize(26, 26)) << "25.84 points";

    // Only the forward step changes; the rewind button is written again with the same values.
    MVSetStoredForwardSeekSeconds(45);
    // Emptied so that the rewind help found below must come from the second call and not from the
    // first.
    help.texts.clear();
    MVUpdateTransportSeekButtonPresentation(&rewind, &forward, help.panelSetter());
    EXPECT_EQ(symbolName(forward), "goforward.45");
    EXPECT_EQ(symbolName(rewind), "gobackward.5");
    EXPECT_EQ(help.texts[&rewind], "Back 5 Seconds");
    EXPECT_EQ(help.texts[&forward], "Forward 45 Seconds");
}

TEST(MVPanelPresentation, UnknownSeekSymbolsFallBackInOrder)
{
    MVTest::uiTestApplication();
    // Steps for which neither symbol set below has a numbered symbol.
    StoredSteps steps(15, 60);
    QToolButton rewind;
    QToolButton forward;
    // The names asked for until one is served: the step's own symbol, the plain one, the arrow.
    {
        std::vector<std::string> asked;
        SymbolSet symbols({"gobackward", "arrow.counterclockwise", "arrow.clockwise"}, &asked);
        // The help setter is empty in this test, and the labels must be written all the same.
        MVUpdateTransportSeekButtonPresentation(&rewind, nullptr, {});
        EXPECT_TRUE(asked.empty());
        MVUpdateTransportSeekButtonPresentation(&rewind, &forward, {});
        // Rewind stops at its second name, because the plain symbol is served, so its arrow is
        // never asked for although it is available. Forward is refused twice and ends at its
        // arrow. The buttons are handled one after the other, rewind first.
        const std::vector<std::string> expected{
            "gobackward.15", "gobackward", "goforward.60", "goforward", "arrow.clockwise"};
        EXPECT_EQ(asked, expected);
        EXPECT_FALSE(rewind.icon().isNull());
        EXPECT_FALSE(forward.icon().isNull());
    }
    {
        std::vector<std::string> asked;
        SymbolSet symbols({"arrow.counterclockwise"}, &asked);
        MVUpdateTransportSeekButtonPresentation(&rewind, &forward, {});
        // The plain rewind symbol was served in the block above but is asked for again and refused
        // here, so images do not carry over from one provider to the next. Forward runs through
        // all three names without success.
        EXPECT_EQ(asked,
            (std::vector<std::string>{"gobackward.15", "gobackward", "arrow.counterclockwise", "goforward.60",
                "goforward", "arrow.clockwise"}));
        // Nothing served for the forward button: a drawn glyph, an image all the same.
        EXPECT_FALSE(forward.icon().isNull());
    }
    // Chinese labels by default.
    EXPECT_EQ(rewind.accessibleName(), QStringLiteral("后退 15 秒"));
    EXPECT_EQ(forward.accessibleName(), QStringLiteral("前进 60 秒"));
}

TEST(MVPanelPresentation, SidebarActionButtonsUseTheAccentNotATemplate)
{
    MVTest::uiTestApplication();
    std::vector<std::string> asked;
    SymbolSet symbols({"plus", "pencil", "trash", "plus.circle"}, &asked);
    const MVThemeColor accent{0.9, 0.1, 0.2, 1};
    struct Case {
        MVSidebarAction action;
        const char* symbol;
        double size;
    };
    for (const Case& c : {Case{MVSidebarAction::CreatePlaylist, "plus", 10.3},
             Case{MVSidebarAction::RenamePlaylist, "pencil", 10.3}, Case{MVSidebarAction::DeletePlaylist, "trash", 9.2},
             Case{MVSidebarAction::AddTracks, "plus.circle", 10.3}}) {
        SCOPED_TRACE(c.symbol);
        QToolButton* button = MVPanelSymbolButton(MVSidebarActionSymbolName(c.action), {}, "label", {});
        // The configuring call receives only the button and the colour, so the action has to be on
        // the button beforehand.
        MVSetSidebarActionOfButton(button, c.action);
        // Drops whatever the factory asked for, leaving only the requests of the configuring call.
        asked.clear();
        MVConfigureSidebarActionButton(button, accent);
        // The icon sizes below follow from this: 10.3 * 1.25 = 12.875 becomes 13, and 9.2 * 1.25 =
        // 11.5 becomes 12, as lround takes halves away from zero.
        EXPECT_EQ(MVSidebarActionSymbolPointSize(c.action), c.size);
        // The symbol is fetched exactly once per configuration.
        EXPECT_EQ(asked, std::vector<std::string>{c.symbol});
        EXPECT_EQ(button->size(), QSize(30, 30));
        EXPECT_EQ(button->minimumSize(), QSize(30, 30));
        // A quarter larger than the point size, on whole points.
        EXPECT_EQ(button->iconSize(), QSize(int(std::lround(c.size * 1.25)), int(std::lround(c.size * 1.25))));
        // Drawn in the accent: every opaque pixel is the accent colour.
        const QImage image = button->icon().pixmap(button->iconSize()).toImage();
        const QColor pixel = image.pixelColor(image.width() / 2, image.height() / 2);
        // The accent in bytes: 0.9 * 255 = 229.5 rounds to 230, 0.1 * 255 = 25.5 to 26, and 0.2 *
        // 255 is 51. The provider's image is black, so a button showing it untinted would fail
        // here.
        EXPECT_EQ(pixel.red(), 230);
        EXPECT_EQ(pixel.green(), 26);
        EXPECT_EQ(pixel.blue(), 51);
        // The button has no parent to delete it.
        delete button;
    }
    // A button that is not one of the four is left as it is.
    QToolButton other;
    // This button never had an action set, so there is no symbol to choose for it.
    MVApplyThemeImageToSidebarActionButton(&other, accent);
    EXPECT_TRUE(other.icon().isNull());
    // Passes by returning: a null button is ignored.
    MVApplyThemeImageToSidebarActionButton(nullptr, accent);
}

TEST(MVPanelPresentation, HeaderGlassPassesClicksAndRoundsOnlyTheTop)
{
    MVTest::uiTestApplication();
    QWidget panel;
    panel.resize(200, 100);
    auto* below = new QWidget(&panel);
    below->setGeometry(0, 0, 200, 100);
    MVFloatingGlassContainerView* glass = MVPanelHeaderGlassOverlayView(&panel);
    // Covers the top 40 rows of the widget below, including the point tested at the end.
    glass->setGeometry(0, 0, 200, 40);
    EXPECT_EQ(glass->cornerRadius(), 10);
    EXPECT_EQ(glass->maskedCorners(), 12u);
    EXPECT_FALSE(glass->allowsHitTesting());
    // Both widgets contain the point and the glass was added last, so an ordinary widget in its
    // place would be found instead.
    EXPECT_EQ(panel.childAt(20, 20), below);
}

TEST(MVPanelPresentation, FactoriesMakePlainControls)
{
    MVTest::uiTestApplication();
    QFont font;
    font.setPointSizeF(18);
    QLabel* label = MVPanelLabel(font, "Title", Qt::red);
    EXPECT_EQ(label->text(), QStringLiteral("Title"));
    // The text can be neither selected nor followed as a link.
    EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
    delete label;
    HelpRecorder help;
    int clicks = 0;
    // The one title serves as both hover help and accessible name.
    QToolButton* button = MVPanelSymbolButton(
        "plus", [&] { ++clicks; }, "New Playlist", help.setter());
    // click() emits the signal at once, even on a button that was never shown, so the counter can
    // be read directly afterwards.
    button->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(help.texts[button], "New Playlist");
    EXPECT_EQ(button->accessibleName(), QStringLiteral("New Playlist"));
    delete button;
}

TEST(MVPanelPresentation, LanguageChangeRewritesEveryPanelText)
{
    MVTest::uiTestApplication();
    HelpRecorder help;
    QWidget host;
    MVInterfacePanelTextViews views;
    views.sidebarTitleLabel = new QLabel(&host);
    views.waveformView = new QWidget(&host);
    views.playlistContextMenu = new QMenu(&host);
    views.trackContextMenu = new QMenu(&host);
    views.createPlaylistButton = new QToolButton(&host);
    views.renamePlaylistButton = new QToolButton(&host);
    views.deletePlaylistButton = new QToolButton(&host);
    views.addTracksButton = new QToolButton(&host);
    views.trackSearchField = new QLineEdit(&host);
    views.trackSearchEmptyLabel = new QLabel(&host);
    views.previousButton = new QToolButton(&host);
    // The two seek buttons are not members of the views struct. They are reached only through the
    // callback below, which captures them.
    auto* rewindSeekButton = new QToolButton(&host);
    views.playPauseButton = new QToolButton(&host);
    auto* forwardSeekButton = new QToolButton(&host);
    views.updateTransportSeekButtons
        = [&] { MVUpdateTransportSeekButtonPresentation(rewindSeekButton, forwardSeekButton, help.panelSetter()); };
    views.nextButton = new QToolButton(&host);
    views.tempoAnalyzeButton = new QToolButton(&host);
    views.tempoKeyButton = new QToolButton(&host);
    views.tempoLoudnessButton = new QToolButton(&host);
    views.playbackModeButton = new QToolButton(&host);
    views.volumeMuteButton = new QToolButton(&host);
    views.coverArtworkView = new QWidget(&host);
    int columnTitles = 0;
    // Counts the calls, as there is no table here whose titles could be read.
    views.applyTrackColumnTitles = [&] { ++columnTitles; };
    // The two helps a plain pass used to leave behind: the owner re-applies them in the new language.
    std::string gainLockHelp;
    std::string timeHelp;
    // The language is looked up when the callback runs, so each pass gets the text of its own
    // language.
    views.refreshGainLockHelp = [&] { gainLockHelp = MVLocalizedPair("锁定增益", "Lock Gain"); };
    views.refreshCurrentTimeHelp = [&] { timeHelp = MVLocalizedPair("当前播放时间", "Current playback time"); };

    {
        // Leaving this block restores Chinese, which sets up the second pass.
        EnglishInterface english;
        MVApplyLocalizedStringsToInterfacePanels(views, help.setter());
        EXPECT_EQ(views.sidebarTitleLabel->text(), QStringLiteral("Playlists"));
        EXPECT_EQ(views.playlistContextMenu->title(), QStringLiteral("Playlist Actions"));
        EXPECT_EQ(views.trackSearchField->placeholderText(), QStringLiteral("Search all playlists"));
        EXPECT_EQ(help.texts[views.volumeMuteButton], "Toggle Mute");
        EXPECT_EQ(gainLockHelp, "Lock Gain");
    }
    // Runs over the same views without clearing anything, so each English text has to be
    // overwritten in place.
    MVApplyLocalizedStringsToInterfacePanels(views, help.setter());
    EXPECT_EQ(views.sidebarTitleLabel->text(), QStringLiteral("歌单"));
    EXPECT_EQ(views.playlistContextMenu->title(), QStringLiteral("歌单操作"));
    EXPECT_EQ(views.trackContextMenu->title(), QStringLiteral("歌曲操作"));
    EXPECT_EQ(views.trackSearchField->placeholderText(), QStringLiteral("搜索全部歌单"));
    EXPECT_EQ(views.trackSearchEmptyLabel->text(), QStringLiteral("未找到匹配音频"));
    EXPECT_EQ(help.texts[views.waveformView], "点击波形跳转播放进度；左键按住拖拽可预览定位并在松开时跳转");
    EXPECT_EQ(help.texts[views.createPlaylistButton], "新建歌单");
    EXPECT_EQ(help.texts[views.renamePlaylistButton], "重命名歌单");
    EXPECT_EQ(help.texts[views.deletePlaylistButton], "删除歌单");
    EXPECT_EQ(help.texts[views.addTracksButton], "向歌单加入音频");
    EXPECT_EQ(help.texts[views.previousButton], "上一首");
    // Ten seconds is the step that StoredSteps leaves behind; this test sets none itself.
    EXPECT_EQ(help.texts[rewindSeekButton], "后退 10 秒");
    EXPECT_EQ(help.texts[forwardSeekButton], "前进 10 秒");
    EXPECT_EQ(help.texts[views.playPauseButton], "播放或暂停");
    EXPECT_EQ(help.texts[views.nextButton], "下一首");
    EXPECT_EQ(help.texts[views.tempoAnalyzeButton], "对当前选中的歌曲进行 BPM 测速");
    EXPECT_EQ(help.texts[views.tempoKeyButton], "对当前选中的歌曲进行 KEY 测调");
    EXPECT_EQ(help.texts[views.playbackModeButton], "切换歌单播放模式");
    EXPECT_EQ(help.texts[views.volumeMuteButton], "切换静音");
    EXPECT_EQ(help.texts[views.coverArtworkView], "当前歌曲封面");
    EXPECT_EQ(views.tempoLoudnessButton->accessibleName(), QStringLiteral("测量选中歌曲的响度"));
    // Once for each of the two passes.
    EXPECT_EQ(columnTitles, 2);
    EXPECT_EQ(gainLockHelp, "锁定增益");
    EXPECT_EQ(timeHelp, "当前播放时间");

    // Missing views are skipped.
    MVApplyLocalizedStringsToInterfacePanels(MVInterfacePanelTextViews{}, help.setter());
}

TEST(MVPanelPresentation, AccentReachesEveryPanelControl)
{
    MVTest::uiTestApplication();
    std::vector<std::string> asked;
    SymbolSet symbols({"trash"}, &asked);
    // Read from the shared manager because the call under test takes no colour and must find the
    // accent itself.
    const MVThemeColor accent = MVThemeManager::sharedManager().accentColor();
    QToolButton* trash = MVPanelSymbolButton("trash", {}, "Delete", {});
    MVSetSidebarActionOfButton(trash, MVSidebarAction::DeletePlaylist);
    QToolButton play;
    MVInterfacePanelAccentViews views;
    // The null entry stands for a button that was not built and must be skipped.
    views.sidebarActionButtons = {trash, nullptr};
    views.transportButtons = {&play};
    int toolbar = 0;
    views.refreshToolbarButtons = [&] { ++toolbar; };
    // Forgets the requests made while the button was built.
    asked.clear();
    MVApplyAccentThemeToInterfacePanels(views);
    // The transport button asks for no symbol: its accent arrives as the property checked below.
    EXPECT_EQ(asked, std::vector<std::string>{"trash"});
    EXPECT_EQ(trash->iconSize(), QSize(12, 12)) << "9.2 points, a quarter larger";
    EXPECT_EQ(play.property(MVButtonContentTintColorProperty).value<QColor>(), MVQColor(accent));
    // The toolbar is refreshed through its owner's callback, once per pass.
    EXPECT_EQ(toolbar, 1);
    delete trash;
}
