// The control panel's transport and playback-mode blocks: sizes, styling, seek steps, and the
// buttons driving the controller on the null audio device.

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "services/MVThemeManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/panels/MVControlPanelTransportBlocks.h"
#include "ui/panels/MVFloatingGlassContainerView.h"

namespace fs = std::filesystem;

namespace {

// Checks the blocks at two levels: built in a bare parent widget, where geometry, symbols and
// labels are read back, and inside a whole controller, where clicks must change the playlist's
// mode and the playing track. The second test works through Fixture, which writes two WAV files
// and a playlist store before it makes the controller that is given them. Playback answers arrive
// later, so those checks wait while the main queue is drained.
QColor accent()
{
    const MVThemeColor& color = MVThemeManager::sharedManager().accentColor();
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha));
}

struct Fixture {
    Fixture()
    {
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-transport-blocks");
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        std::vector<MVPlaylistItemPtr> items;
        for (const char* name : {"a", "b"}) {
            const fs::path path = folder / (std::string(name) + ".wav");
            MVTest::writeWavFile(path, std::vector<float>(8000, 0.2f), 1, 8000, false);
            items.push_back(
                MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(path.string()), name, 0, true, {}));
        }
        // Saved before the controller is made, which is given this store's URL. The check is
        // EXPECT because gtest's ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(
            {std::make_shared<MVPlaylist>("list0", "List 0", false, MVPlaylistPlaybackModeSequential, items)})));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = clock;
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        controller = MVMakeMainWindowController(options);
    }
    ~Fixture()
    {
        // The controller goes first; what its teardown leaves on the main queue then runs here,
        // while the clock and the folder path still exist, and not in the next test.
        controller.reset();
        MVDrainMainQueue();
    }
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 5000)
    {
        return MVWaitForDrainingMainQueue(predicate, milliseconds);
    }
    MVMainWindowController& c() { return *controller; }

    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    fs::path folder;
    std::unique_ptr<MVMainWindowController> controller;
};

} // namespace

TEST(MVControlPanelTransportBlocks, BlocksHaveTheirSizesStylesAndLabels)
{
    MVTest::appTestApplication();
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    // Both steps are stored preferences that outlast this test, so the old values are kept here
    // and put back at the end.
    const int64_t rewind = MVStoredRewindSeekSeconds();
    const int64_t forward = MVStoredForwardSeekSeconds();
    // Set before the blocks are made, since their symbols and labels come from the stored steps: 5
    // gives gobackward.5 and "Back 5 Seconds".
    ASSERT_TRUE(MVSetStoredRewindSeekSeconds(5));
    ASSERT_TRUE(MVSetStoredForwardSeekSeconds(30));
    QWidget parent;
    std::map<QWidget*, std::string> help;
    const MVControlPanelHoverHelpSetter setter = [&](QWidget* view, const std::string& text) { help[view] = text; };
    const MVControlPanelTransportBlock t = MVMakeControlPanelTransportBlock(&parent, setter);
    const MVControlPanelPlaybackModeBlock m
        = MVMakeControlPanelPlaybackModeBlock(&parent, {16.4, MVSymbolWeight::Regular}, setter);
    parent.resize(400, 100);
    parent.show();
    t.block->layoutIfNeeded();
    QApplication::processEvents();

    EXPECT_EQ(t.block->size(), QSize(223, 45));
    struct Case {
        QToolButton* button;
        int side;
        std::string symbol;
        std::string label;
    };
    // Listed left to right as the buttons stand, because the loop places each from the one before;
    // the mode button, from the other block, comes last.
    const Case cases[] = {
        {t.previousButton, 29, "backward.fill", "Previous"},
        {t.rewindSeekButton, 29, "gobackward.5", "Back 5 Seconds"},
        {t.playPauseButton, 23, "play.fill", "Play or Pause"},
        {t.forwardSeekButton, 29, "goforward.30", "Forward 30 Seconds"},
        {t.nextButton, 29, "forward.fill", "Next"},
        {m.button, 16, "arrow.trianglehead.2.clockwise", "Switch playlist playback mode"},
    };
    // One past the right edge of the last button, or -1 before the first. The lefts come to 10,
    // 55, 100, 139 and 184: 10 + 29 + 16 = 55, and after the 23-wide play button 100 + 23 + 16 =
    // 139. The last button ends at 184 + 29 = 213, leaving 10 on the right.
    int previousRight = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.button->size(), QSize(c.side, c.side));
        EXPECT_EQ(c.button->property("symbolName").toString().toStdString(), c.symbol);
        EXPECT_EQ(c.button->accessibleName().toStdString(), c.label);
        EXPECT_EQ(help[c.button], c.label);
        EXPECT_TRUE(c.button->autoRaise());
        EXPECT_FALSE(c.button->property("bordered").toBool());
        EXPECT_EQ(c.button->property("contentTintColor").value<QColor>(), accent());
        EXPECT_FALSE(c.button->icon().isNull());
        // The mode button is not inside t.block, and mapTo needs an ancestor of the widget.
        if (c.button == m.button) {
            continue;
        }
        // Centred vertically in the 45-point block; 16 between buttons; the row inset 10.
        const QRect frame(c.button->mapTo(t.block, QPoint(0, 0)), c.button->size());
        // The block's rows 0 to 44 have their centre at 22, as have a 29-high button from 8 to 36
        // and the 23-high one from 11 to 33.
        EXPECT_EQ(frame.center().y(), QRect(0, 0, 223, 45).center().y());
        if (c.side == 29) {
            EXPECT_EQ(frame.top(), 8);
        }
        EXPECT_EQ(frame.left(), previousRight < 0 ? 10 : previousRight + 16);
        // Not QRect::right(), which is one pixel less and would make the gap to the next button
        // 17.
        previousRight = frame.left() + frame.width();
    }
    EXPECT_EQ(previousRight, 223 - 10);
    EXPECT_DOUBLE_EQ(t.playPauseButton->property("symbolPointSize").toDouble(), 15.0);
    EXPECT_DOUBLE_EQ(t.nextButton->property("symbolPointSize").toDouble(), 17.0);
    EXPECT_DOUBLE_EQ(t.rewindSeekButton->property("symbolPointSize").toDouble(), 24.6);

    EXPECT_EQ(m.host->size(), QSize(29, 45));
    EXPECT_EQ(m.glass->size(), QSize(29, 29));
    // (45 - 29) / 2 = 8, the same top as the 29-high transport buttons, so the two blocks line up
    // side by side.
    EXPECT_EQ(m.glass->geometry(), QRect(0, 8, 29, 29));

    // A changed step rewrites both seek buttons; one missing button changes nothing.
    ASSERT_TRUE(MVSetStoredForwardSeekSeconds(60));
    // The forward button still shows 30 after 60 was stored: it changes only when the update gets
    // both buttons.
    MVUpdateTransportSeekButtonPresentation(t.rewindSeekButton, nullptr, setter);
    EXPECT_EQ(t.forwardSeekButton->property("symbolName").toString().toStdString(), "goforward.30");
    MVUpdateTransportSeekButtonPresentation(t.rewindSeekButton, t.forwardSeekButton, setter);
    EXPECT_EQ(t.forwardSeekButton->property("symbolName").toString().toStdString(), "goforward.60");
    EXPECT_EQ(t.forwardSeekButton->accessibleName().toStdString(), "Forward 60 Seconds");
    EXPECT_EQ(t.rewindSeekButton->property("symbolName").toString().toStdString(), "gobackward.5");
    MVSetStoredRewindSeekSeconds(rewind);
    MVSetStoredForwardSeekSeconds(forward);
}

TEST(MVControlPanelTransportBlocks, TheControllersPanelDrivesTransportAndMode)
{
    Fixture f;
    f.c().showWindowAndActivate();
    // Finishes the assembly now, so that the panel's views are there before they are read and
    // clicked.
    f.c().completeDeferredInterfaceAssemblyIfNeeded();
    MVMainWindowControlPanelViews& v = f.c().presenters().controlPanel.controlPanelViews();
    ASSERT_NE(v.playPauseButton, nullptr);
    ASSERT_NE(v.playbackModeButton, nullptr);
    ASSERT_NE(v.transportBlock, nullptr);
    EXPECT_TRUE(v.transportBlock->isVisible());
    // Above the waveform, with the mode block beside the transport block.
    EXPECT_LT(v.transportBlock->mapTo(f.c().window(), QPoint(0, 0)).y(),
        f.c().presenters().timeline.waveformView()->mapTo(f.c().window(), QPoint(0, 0)).y());
    EXPECT_EQ(v.playbackModeHost->mapTo(f.c().window(), QPoint(0, 0)).x(),
        v.transportBlock->mapTo(f.c().window(), QPoint(0, 0)).x() + 223 + 12);

    // Index 1 is the stored list with the two tracks; the mode clicks and the playback below both
    // act on this selection.
    f.c().presenters().selection.applyProgrammaticPlaylistSelectionIndexes({1}, 1);
    f.c().presenters().selection.refreshSelections();
    const MVPlaylistPtr playlist = f.c().core().workingSet().selectedPlaylist();
    ASSERT_NE(playlist, nullptr);
    // The fixture's list starts as Sequential, so the first click gives RepeatOne and the fourth
    // comes back to Sequential. The order of this list is the order of the cycle.
    const std::vector<MVPlaylistPlaybackMode> expected = {MVPlaylistPlaybackModeRepeatOne,
        MVPlaylistPlaybackModeShuffle, MVPlaylistPlaybackModePlayOnce, MVPlaylistPlaybackModeSequential};
    for (MVPlaylistPlaybackMode mode : expected) {
        v.playbackModeButton->click();
        EXPECT_EQ(playlist->playbackMode(), mode);
    }
    // Checked before the waits below, since they drain the main queue and a pending request need
    // not last through that.
    EXPECT_TRUE(f.c().core().playlistPersistence()->hasPendingPersistRequest());

    // Play starts the selection; the next button moves on.
    const uint64_t before = f.c().presenters().playback.loadGeneration();
    v.playPauseButton->click();
    // The generation, read before the click, shows that a new load was begun, and the index shows
    // that it is the first track.
    ASSERT_TRUE(f.waitFor([&] {
        return f.c().presenters().playback.loadGeneration() != before
            && f.c().core().playbackSession().playingTrackIndex() == 0;
    }));
    // Clicked only once track 0 is playing, and with the mode back at Sequential, so the next
    // track is 1 and the previous one 0 again.
    v.nextButton->click();
    ASSERT_TRUE(f.waitFor([&] { return f.c().core().playbackSession().playingTrackIndex() == 1; }));
    v.previousButton->click();
    ASSERT_TRUE(f.waitFor([&] { return f.c().core().playbackSession().playingTrackIndex() == 0; }));
}
