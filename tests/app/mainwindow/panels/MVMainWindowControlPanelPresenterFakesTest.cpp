// The control panel on its own, built into a bare host with a stand-in window: the status line
// shows the first of its sources that has something to say; the transport's buttons follow the
// player and the playlists; mute gives back the volume before it, the gain lock and a locked
// gain slider leave the gain stage to the window, and only this panel's player moves its volume
// texts. Made with a bare player, hover help, toolbar, inline editor and video presenters.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QWidget>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/MVRememberedPlaybackPosition.h"
#include "app/mainwindow/commands/MVMainWindowShortcutKeyHandler.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/panels/MVMainWindowControlPanelPresenter.h"
#include "app/mainwindow/panels/MVMainWindowHoverHelpPresenter.h"
#include "app/mainwindow/panels/MVMainWindowInlineEditorPresenter.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "app/mainwindow/panels/MVMainWindowToolbarPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "app/mainwindow/playback/MVPlaylistPlaybackModePresentation.h"
#include "app/mainwindow/video/MVMainWindowVideoPresenter.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/controls/MVAccentSlider.h"
#include "ui/panels/MVControlPanelBlocks.h"

namespace fs = std::filesystem;

namespace {

using ApplicationFirst = MVTest::EnglishAppTestApplication;

// The window around the panel: what it tells the panel and what the panel asks of it.
struct StandInWindow final : ApplicationFirst,
                             MVMainWindowControlPanelPresenterHost,
                             MVMainWindowControlPanelStatusSources,
                             MVPlaylistWorkingSetHost,
                             MVMainWindowVideoPresenterHost,
                             MVMainWindowShortcutKeyHandler {
    StandInWindow()
    {
        MVTest::writeWavFile(folder / "A.wav", std::vector<float>(22050, 0.1f), 1, 22050, false);
        panelHost = new QWidget(&window);
        window.resize(1200, 800);
        panel.configureControlPanelShellIfNeeded(panelHost);
    }

    MVMainWindowControlPanelViews& views() { return panel.controlPanelViews(); }
    std::string status() const { return panel.playbackStatusLabel()->text().toStdString(); }
    void load() { ASSERT_TRUE(player->openURL(MVURL::fileURLWithPath((folder / "A.wav").string()))); }
    static bool on(QWidget* view) { return view->isEnabled(); }
    static std::string symbol(QWidget* view) { return view->property("symbolName").toString().toStdString(); }

    // The panel's host.
    bool controlPanelWindowWasPresented() const override { return true; }
    void controlPanelRefreshInterface() override { ++refreshes; }
    void controlPanelApplyGainUnlocked(bool unlocked, float gainDB) override
    {
        gainRequests.emplace_back(unlocked, gainDB);
    }
    void controlPanelDidBuildTitleBlock(const MVControlPanelTitleBlock&, QWidget*) override { ++titleBlocks; }
    void controlPanelDidBuildTimelineRow(const MVControlPanelTimelineRow&) override { ++timelineRows; }
    QWidget* controlPanelBuildCoverArtworkBlock(QWidget* host) override { return new QWidget(host); }
    void controlPanelEnsureTrackSearchInterface() override { }
    // The status line's sources.
    std::optional<std::string> controlPanelOperationStatusText() const override { return operation; }
    bool controlPanelHoldsStatusPlaceholder() const override { return placeholder; }
    std::string controlPanelStatusWithWaveformLoading(const std::string& status) const override
    {
        return loading ? status + " [waveform 40%]" : status;
    }

    // The working set's: the playlist selected, not-found for none.
    int64_t workingSetSelectedPlaylistIndex() const override { return selectedIndex; }

    // The toolbar's and the video window's.
    std::string videoPresenterSubtitleText() const override { return {}; }
    bool handleApplicationShortcutKeyEvent(const MVKeyEvent&, QWidget*) override { return false; }

    MVWindowTermination termination;
    std::optional<std::string> operation;
    bool placeholder = false;
    int64_t selectedIndex = MVNotFound;
    bool loading = false;
    int refreshes = 0;
    int titleBlocks = 0;
    int timelineRows = 0;
    std::vector<std::pair<bool, float>> gainRequests;

    fs::path folder = MVTest::makeTemporaryDirectory("morvane-control-panel-fakes");
    QWidget window;
    QWidget* panelHost = nullptr;
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create();
    MVMainWindowTransportShuttle shuttle{*player, termination};
    MVMainWindowHoverHelpPresenter hoverHelp{&window};
    MVMainWindowVideoPresenter video{*this, termination, player, shuttle, *this, &window};
    MVMainWindowToolbarPresenter toolbar{video, hoverHelp, &window};
    MVTest::RememberedPlaybackPosition position;
    MVMainWindowInlineEditorPresenter inlineEditors{termination, player, position, &window};
    MVPlaylistWorkingSet workingSet{*this};
    MVMainWindowControlPanelPresenter panel{
        *this, *this, termination, workingSet, player, clock, hoverHelp, toolbar, inlineEditors};
};

MVPlaylistPtr playlistOfThree(MVPlaylistPlaybackMode mode = MVPlaylistPlaybackModeSequential)
{
    std::vector<MVPlaylistItemPtr> items;
    for (const char* name : {"a", "b", "c"}) {
        items.push_back(MVPlaylistItem::createWithFileURL(
            MVURL::fileURLWithPath(std::string("/nowhere/") + name + ".wav"), name, 0, false, std::nullopt));
    }
    return std::make_shared<MVPlaylist>("evening", "Evening", false, mode, items);
}

} // namespace

// Built once, handing its parts to the window as they are made. The status line: a control under
// the pointer names itself, else a running operation speaks, else (with the player silent) the
// launch's primed title stands alone, else the selected playlist's size, else "Ready."; the
// waveform's loading is added to whatever the status says.
TEST(MVMainWindowControlPanelPresenterFakes, TheStatusLineShowsTheFirstSourceWithSomethingToSay)
{
    struct Case {
        const char* name;
        bool hovering;
        std::optional<std::string> operation;
        bool placeholder;
        bool playlist;
        bool loading;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"nothing at all", false, std::nullopt, false, false, false, "Ready."},
        {"a selected playlist", false, std::nullopt, false, true, false, "Playlist \"Evening\" has 3 tracks."},
        {"the launch's title", false, std::nullopt, true, true, false, ""},
        {"an operation", false, "Copying 2 of 9…", true, true, false, "Copying 2 of 9…"},
        {"a control under the pointer", true, "Copying 2 of 9…", true, true, true, "<hover>"},
        {"the waveform loading", false, std::nullopt, false, true, true,
            "Playlist \"Evening\" has 3 tracks. [waveform 40%]"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StandInWindow window;
        EXPECT_EQ(window.titleBlocks, 1);
        EXPECT_EQ(window.timelineRows, 1);
        window.panel.configureControlPanelShellIfNeeded(window.panelHost);
        EXPECT_EQ(window.titleBlocks, 1);

        window.operation = test.operation;
        window.placeholder = test.placeholder;
        if (test.playlist && window.workingSet.playlists().empty()) {
            window.workingSet.loadPlaylists({playlistOfThree()}, std::nullopt);
        }
        window.selectedIndex = test.playlist ? window.workingSet.indexOfPlaylistWithIdentifier("evening") : MVNotFound;
        window.loading = test.loading;
        QWidget* play = window.views().playPauseButton;
        std::string expected = test.status;
        if (test.hovering) {
            window.window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window));
            QEnterEvent enter(
                QPointF(2, 2), play->mapTo(play->window(), QPointF(2, 2)), play->mapToGlobal(QPointF(2, 2)));
            QApplication::sendEvent(play, &enter);
            ASSERT_EQ(window.hoverHelp.activeHoverHelpView(), play);
            expected = play->accessibleName().toStdString();
            ASSERT_FALSE(expected.empty());
        }
        const uint64_t refreshes = window.panel.playbackStatusLabelRefreshCount();
        window.panel.refreshPlaybackStatusLabel();
        EXPECT_EQ(window.status(), expected);
        EXPECT_EQ(window.panel.playbackStatusLabelRefreshCount(), refreshes + 1);
    }
}

// Play needs a loaded file or a playable selected playlist; the seek steps need a duration; the
// track steps need a playable playlist to move in; the mode button needs a selected playlist and
// shows its mode. The play button offers pause only while the player plays.
TEST(MVMainWindowControlPanelPresenterFakes, TheTransportFollowsThePlayerAndThePlaylists)
{
    struct Case {
        const char* name;
        bool loaded;
        bool playing;
        MVMainWindowControlPanelPlaylistState playlists;
        bool play;
        bool seek;
        bool steps;
        bool mode;
        std::string symbol;
    };
    const MVMainWindowControlPanelPlaylistState none;
    const MVMainWindowControlPanelPlaylistState playable{true, MVPlaylistPlaybackModeSequential, true, true};
    const MVMainWindowControlPanelPlaylistState unplayable{true, MVPlaylistPlaybackModeSequential, false, false};
    const std::vector<Case> cases = {
        {"nothing", false, false, none, false, false, false, false, "play.fill"},
        {"a playable playlist", false, false, playable, true, false, true, true, "play.fill"},
        {"an unplayable playlist", false, false, unplayable, false, false, false, true, "play.fill"},
        {"a loaded file", true, false, unplayable, true, true, false, true, "play.fill"},
        {"playing", true, true, playable, true, true, true, true, "pause.fill"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StandInWindow window;
        if (test.loaded) {
            window.load();
        }
        if (test.playing) {
            window.player->play();
            ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return window.player->isPresentedAsPlaying(); }, 4000));
        }
        window.panel.refreshControlPanelAllowExpensivePresentationUpdates(test.playlists, true);
        MVMainWindowControlPanelViews& v = window.views();
        EXPECT_EQ(StandInWindow::on(v.playPauseButton), test.play);
        EXPECT_EQ(StandInWindow::on(v.rewindSeekButton), test.seek);
        EXPECT_EQ(StandInWindow::on(v.forwardSeekButton), test.seek);
        EXPECT_EQ(StandInWindow::on(v.previousButton), test.steps);
        EXPECT_EQ(StandInWindow::on(v.nextButton), test.steps);
        EXPECT_EQ(StandInWindow::on(v.playbackModeButton), test.mode);
        EXPECT_EQ(StandInWindow::symbol(v.playPauseButton), test.symbol);
        window.player->stop();
    }

    // The mode button shows the selected playlist's mode, and changes with it.
    StandInWindow window;
    MVMainWindowControlPanelPlaylistState state = playable;
    window.panel.refreshControlPanelAllowExpensivePresentationUpdates(state, true);
    const std::string sequential = StandInWindow::symbol(window.views().playbackModeButton);
    state.selectedPlaybackMode = MVPlaylistPlaybackModeShuffle;
    window.panel.refreshControlPanelAllowExpensivePresentationUpdates(state, true);
    EXPECT_EQ(StandInWindow::symbol(window.views().playbackModeButton),
        MVPlaylistPlaybackModeSymbolName(MVPlaylistPlaybackModeShuffle));
    EXPECT_NE(StandInWindow::symbol(window.views().playbackModeButton), sequential);
}

// Mute gives back the volume before it, also after the volume reached silence through the slider;
// every change asks the window to refresh once. The gain lock asks the window to unlock at the
// player's gain; a locked gain slider's knob goes back to 0 dB without asking anything. Only this
// panel's player moves its volume texts.
TEST(MVMainWindowControlPanelPresenterFakes, MuteGivesBackTheVolumeAndTheGainStageIsTheWindows)
{
    StandInWindow window;
    MVMainWindowControlPanelViews& v = window.views();
    window.panel.applyVolumeGain(0.6);
    EXPECT_EQ(window.refreshes, 1);
    v.volumeMuteButton->click();
    EXPECT_FLOAT_EQ(window.player->volume(), 0.0f);
    v.volumeMuteButton->click();
    EXPECT_FLOAT_EQ(window.player->volume(), 0.6f);
    EXPECT_EQ(window.refreshes, 3);

    v.volumeSlider->setDoubleValue(0.3);
    emit v.volumeSlider->userChangedDoubleValue(0.3);
    EXPECT_FLOAT_EQ(window.player->volume(), 0.3f);
    v.volumeSlider->setDoubleValue(0);
    emit v.volumeSlider->userChangedDoubleValue(0);
    EXPECT_FLOAT_EQ(window.player->volume(), 0.0f);
    window.panel.toggleMute();
    EXPECT_FLOAT_EQ(window.player->volume(), 0.3f);

    // A volume typed into an inline editor is the panel's change too: mute gives it back.
    EXPECT_TRUE(window.inlineEditors.commitEditedVolumePercentageString("45"));
    EXPECT_FLOAT_EQ(window.player->volume(), 0.45f);
    window.panel.toggleMute();
    EXPECT_FLOAT_EQ(window.player->volume(), 0.0f);
    window.panel.toggleMute();
    EXPECT_FLOAT_EQ(window.player->volume(), 0.45f);

    // The gain stage.
    ASSERT_FALSE(window.player->isGainUnlocked());
    v.gainSlider->setDoubleValue(4);
    emit v.gainSlider->userChangedDoubleValue(4);
    EXPECT_DOUBLE_EQ(v.gainSlider->doubleValue(), 0);
    EXPECT_TRUE(window.gainRequests.empty());
    v.gainLockButton->click();
    EXPECT_EQ(window.gainRequests, (std::vector<std::pair<bool, float>>{{true, window.player->gainDB()}}));

    // Another player's volume leaves the texts alone; this one's moves them.
    window.panel.refreshVolumePresentationAllowExpensivePresentationUpdates(true);
    const QString percentage = v.volumePercentageLabel->text();
    auto other = MVAudioPlayer::create();
    other->setVolumeLevel(0.9f);
    MVDrainMainQueue();
    EXPECT_EQ(v.volumePercentageLabel->text(), percentage);
    window.player->setVolumeLevel(0.9f);
    MVDrainMainQueue();
    EXPECT_NE(v.volumePercentageLabel->text(), percentage);
    EXPECT_DOUBLE_EQ(v.volumeSlider->doubleValue(), double(0.9f));
}
