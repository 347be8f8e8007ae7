// The main window's playlist saves and metadata refresh: a failed flush reaches the termination
// sequence, a failed save shows one sheet, and a refresh resolves a placeholder item from its file.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/MVMainWindowController.h"
#include "foundation/MVLocalization.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Runs a main window controller on the null audio backend, with its playlist file in a temporary
// folder. Text meant for an error sheet lands in sheets, so a test asks for a save or a refresh,
// drains the main queue until the result shows, then checks what arrived.
struct Fixture {
    fs::path folder;
    std::vector<std::string> sheets;
    std::unique_ptr<MVMainWindowController> controller;

    explicit Fixture(bool blocked)
    {
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-persistence");
        fs::path file = folder / "playlists.plist";
        if (blocked) {
            // A file where the playlist file's folder should be: every save fails.
            MVTest::writeFileText(folder / "blocked", "x");
            file = folder / "blocked" / "playlists.plist";
        }
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = MVURL::fileURLWithPath(file.string());
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        // With no named stores to flush, the single termination error counted below can come only
        // from the playlist save.
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        options.errorSheetPresenter
            = [this](QWidget*, const std::string&, const std::string& text, std::function<void()> didEnd) {
                  sheets.push_back(text);
                  // Reports the sheet as dismissed at once, so nothing waits for a user.
                  didEnd();
              };
        controller = std::make_unique<MVMainWindowController>(options);
    }
    ~Fixture()
    {
        // The controller goes first, then the queue is drained while sheets still exists, because
        // the presenter writes to it through this. The folder goes last, when no queued job can
        // need it.
        controller.reset();
        MVDrainMainQueue();
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
        fs::remove_all(folder);
    }
    MVMainWindowController& c() { return *controller; }
    void addStoredPlaylist()
    {
        auto playlist = std::make_shared<MVPlaylist>("stored", "Stored", false, 0, std::vector<MVPlaylistItemPtr>{});
        const_cast<std::vector<MVPlaylistPtr>&>(c().playlists()).push_back(playlist);
    }
};

} // namespace

TEST(MVMainWindowPersistence, AFailedSaveShowsOneSheetAndAFailedFlushReachesTheTerminationSequence)
{
    Fixture f(true);
    f.c().window()->show(); // a sheet needs a window on screen
    f.addStoredPlaylist();
    f.c().requestPersistPlaylistsSave();
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return !f.sheets.empty(); }, 5000));
    // The predicate never holds, so this simply lets 100 ms pass in which a second sheet would
    // show up.
    MVWaitForDrainingMainQueue([] { return false; }, 100);
    EXPECT_EQ(f.sheets.size(), 1u);
    EXPECT_FALSE(f.sheets[0].empty());

    bool finished = false;
    f.c().prepareForTerminationWithCompletion([&] { finished = true; });
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return finished; }, 5000));
    ASSERT_EQ(f.c().terminationFlushErrors().size(), 1u);
    // The flush fails for the same reason as the earlier save, so its text must match the sheet's.
    EXPECT_EQ(f.c().terminationFlushErrors()[0].localizedDescription, f.sheets[0]);
    EXPECT_EQ(f.sheets.size(), 1u); // the flush's error is the termination sequence's to report
}

TEST(MVMainWindowPersistence, ARefreshResolvesAPlaceholderFromItsFile)
{
    Fixture f(false);
    const fs::path wav = f.folder / "Artist - Tone.wav";
    // 8000 * 2 interleaved samples in two channels make 8000 frames, which at 8000 Hz last the 1.0
    // s expected below.
    MVTest::writeWavFile(wav, std::vector<float>(8000 * 2, 0.1f), 2, 8000, false);
    f.c().appendURLsToTemporaryPlaylist({MVURL::fileURLWithPath(wav.string())});
    const MVPlaylistPtr temporary = f.c().playlists()[size_t(f.c().temporaryPlaylistIndex())];
    ASSERT_EQ(temporary->items().size(), 1u);
    const MVPlaylistItemPtr placeholder = temporary->items()[0];
    EXPECT_EQ(placeholder->sampleRate(), 0);

    f.c().refreshStoredMetadataForAllPersistentPlaylists();
    // Reads items()[0] afresh on each turn, so the wait works whether the refresh fills in the
    // placeholder or puts a new item in its place.
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return temporary->items()[0]->sampleRate() == 8000; }, 10000));
    const MVPlaylistItemPtr resolved = temporary->items()[0];
    EXPECT_EQ(resolved->channelCount(), 2);
    EXPECT_NEAR(resolved->duration(), 1.0, 0.01);
    EXPECT_EQ(resolved->title(), "Tone");
    EXPECT_EQ(resolved->formatDisplayName(), "WAV");
    EXPECT_TRUE(f.c().playlistPersistenceScheduled());

    // Nothing is stale any more: a second refresh probes nothing and changes nothing.
    const uint64_t probes = f.c().metadataResolver()->probeCount();
    f.c().refreshStoredMetadataForAllPersistentPlaylists();
    MVWaitForDrainingMainQueue([] { return false; }, 300);
    EXPECT_EQ(f.c().metadataResolver()->probeCount(), probes);
    // Compares pointers: the second refresh must leave the very same item in the list, not an
    // equal copy.
    EXPECT_EQ(temporary->items()[0], resolved);
}
