// The window's cover of what plays and its ZUNO Mode overlay, on the null audio device:
// an MP3 with an embedded PNG cover shows it, one without shows the placeholder, teardown
// clears the cover and the cache.

#include <QImage>
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/controls/MVHoverHelpTracker.h"

namespace fs = std::filesystem;

namespace {

// ASSERT_EQ returns from the function it stands in, so this helper has to return void, and a
// failed ffmpeg run ends only the helper: the caller goes on to its next statement.
void makeMedia(const std::vector<std::string>& arguments)
{
    // With -nostdin ffmpeg doesn't read the terminal, -v error limits its log to errors, which
    // become the failure message below, and -y overwrites an existing output without asking.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const MVTest::ProcessResult result = MVTest::runProcess(argv);
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
}

// Builds a controller over a temporary folder with two one-second MP3s in a stored playlist. Track
// 0 has a cover, track 1 has none.
struct Fixture {
    Fixture()
    {
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        // The test compares the cover's accessible name with English text, so the language is
        // fixed before the controller is made.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-artwork");
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(QColor(230, 20, 20));
        EXPECT_TRUE(image.save(QString::fromStdString((folder / "cover.png").string()), "PNG"));
        const fs::path covered = folder / "covered.mp3";
        const fs::path plain = folder / "plain.mp3";
        // Input 0 is the sine tone and input 1 the PNG. The attached_pic disposition marks the
        // picture as a cover, not a film track, and the png codec keeps its pixels lossless, so
        // the test can compare the colour exactly.
        makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-i", (folder / "cover.png").string(), "-map",
            "0:a", "-map", "1:v", "-c:a", "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic",
            covered.string()});
        makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libmp3lame", plain.string()});
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        std::vector<MVPlaylistItemPtr> items;
        // The order matters: load(0) means the covered file and load(1) the plain one.
        for (const fs::path& path : {covered, plain}) {
            items.push_back(MVPlaylistItem::createWithFileURL(
                MVURL::fileURLWithPath(path.string()), path.stem().string(), 0, true, {}));
        }
        // The playlist is saved before the controller exists, because the controller is given this
        // same store URL.
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(
            {std::make_shared<MVPlaylist>("list0", "List 0", false, MVPlaylistPlaybackModeSequential, items)})));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = clock;
        // Calls done at once instead of shutting the player down, so this step adds no wait to
        // termination.
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        controller = MVMakeMainWindowController(options);
    }
    ~Fixture()
    {
        // The controller goes first, then the main queue is drained while the clock and folder
        // members still exist.
        controller.reset();
        MVDrainMainQueue();
    }
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 8000)
    {
        return MVWaitForDrainingMainQueue(predicate, milliseconds);
    }
    MVMainWindowController& c() { return *controller; }
    // Returns true only if the call started a new load and that load was applied in time. Without
    // the check against the old number, a refused call would pass at once, since the previous load
    // is already applied. For example, with 1 before and 2 after, it waits until the applied
    // number is 2.
    bool load(int64_t track)
    {
        const uint64_t before = c().presenters().playback.loadGeneration();
        c().presenters().playback.playTrackAtIndex(track, 1, false);
        return c().presenters().playback.loadGeneration() != before && waitFor([&] {
            return c().presenters().playback.lastAppliedLoadGeneration() == c().presenters().playback.loadGeneration();
        });
    }

    // Member initializers run before the constructor body, so the clock is ready when the options
    // take it.
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    fs::path folder;
    std::unique_ptr<MVMainWindowController> controller;
};

} // namespace

TEST(MVMainWindowArtworkPresenterWindow, TheCoverFollowsTheFileThatPlaysAndTeardownClearsIt)
{
    Fixture f;
    f.c().showWindowAndActivate();
    f.c().completeDeferredInterfaceAssemblyIfNeeded();
    MVArtworkCoverView* cover = f.c().presenters().artwork.coverArtworkView();
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->artworkImage().isNull());
    EXPECT_DOUBLE_EQ(cover->cornerRadius(), 6.0);
    EXPECT_EQ(cover->accessibleName().toStdString(), "Current track artwork");
    // Its name is the status line's hover help on it.
    EXPECT_EQ(MVHoverHelpTracker::hoverHelpTextForView(cover), std::optional<std::string>("Current track artwork"));
    QWidget* block = f.c().presenters().controlPanel.controlPanelViews().coverArtworkContainerView;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size(), QSize(116, 116));
    // The cover sits centred in its block: 4 + 108 + 4 = 116 on each axis.
    EXPECT_EQ(cover->geometry(), QRect(4, 4, 108, 108));

    ASSERT_TRUE(f.load(0));
    f.c().refreshInterface();
    ASSERT_TRUE(f.waitFor([&] { return !cover->artworkImage().isNull(); }));
    EXPECT_EQ(cover->artworkImage().size(), QSize(64, 64));
    EXPECT_EQ(QColor(cover->artworkImage().pixel(32, 32)), QColor(230, 20, 20));

    // A file without a picture: the placeholder, once its outcome is known.
    ASSERT_TRUE(f.load(1));
    f.c().refreshInterface();
    // An empty picture alone could just mean that nothing has arrived yet. The key naming
    // plain.mp3 ties the placeholder to this track, and it is tested for presence before it is
    // dereferenced.
    ASSERT_TRUE(f.waitFor([&] {
        return cover->artworkImage().isNull() && f.c().presenters().artwork.displayedArtworkCacheKey()
            && f.c().presenters().artwork.displayedArtworkCacheKey()->find("plain.mp3") != std::string::npos;
    }));
    // The empty outcome is cached by the artwork queue, which may finish after the key is shown.
    EXPECT_TRUE(f.waitFor([&] { return f.c().presenters().artwork.artworkDataCache().count() == 2u; }));

    // Back to the first: the cached picture, no second read.
    const uint64_t loads = f.c().presenters().artwork.queuedLoadCount();
    ASSERT_TRUE(f.load(0));
    f.c().refreshInterface();
    // The cover was empty after track 1, so a picture here must have been set since then.
    ASSERT_TRUE(f.waitFor([&] { return !cover->artworkImage().isNull(); }));
    EXPECT_EQ(f.c().presenters().artwork.queuedLoadCount(), loads);

    bool done = false;
    // The completion writes to a local by reference, so the test waits for it before going on.
    f.c().prepareForTerminationWithCompletion([&] { done = true; });
    ASSERT_TRUE(f.waitFor([&] { return done; }));
    EXPECT_TRUE(cover->artworkImage().isNull());
    EXPECT_EQ(f.c().presenters().artwork.artworkDataCache().count(), 0u);
    EXPECT_FALSE(f.c().presenters().artwork.displayedArtworkCacheKey());
    // Terminating: a refresh asks for nothing.
    f.c().refreshInterfaceAllowExpensivePresentationUpdates(true);
    // Work still queued could set a picture late, so the queues must be quiet before the cover is
    // checked again.
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_TRUE(cover->artworkImage().isNull());
}

TEST(MVMainWindowArtworkPresenterWindow, ZunoModeFollowsTheAppearanceAndTheTimelineFeedsIt)
{
    Fixture f;
    f.c().showWindowAndActivate();
    f.c().completeDeferredInterfaceAssemblyIfNeeded();
    MVZunoModeParticleView* overlay = f.c().chrome().zunoModeParticleView();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isZUNOModeEnabled());
    // Setting the state doesn't touch the overlay by itself; the refresh below carries it over.
    f.c().appearanceState().zunoModeEnabled = true;
    f.c().refreshInterfaceAllowExpensivePresentationUpdates(true);
    EXPECT_TRUE(overlay->isZUNOModeEnabled());
    const double phase = overlay->phase();
    // The phase is read on both sides of this single call, and only growth is required, not a set
    // amount.
    f.c().presenters().timeline.refreshPlaybackTimelineAllowPositionQuery(true, false);
    EXPECT_GT(overlay->phase(), phase);
    f.c().appearanceState().zunoModeEnabled = false;
    f.c().refreshInterfaceAllowExpensivePresentationUpdates(true);
    EXPECT_FALSE(overlay->isZUNOModeEnabled());
    // The cheap refresh leaves the overlay alone.
    f.c().appearanceState().zunoModeEnabled = true;
    // The state now says on while the overlay is still off from the step before, so an overlay
    // that stays off shows that this refresh didn't apply the state.
    f.c().refreshInterfaceAllowExpensivePresentationUpdates(false);
    EXPECT_FALSE(overlay->isZUNOModeEnabled());
}
