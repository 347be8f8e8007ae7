/*
 * Checks when work handed to a main window controller before its interface is assembled gets to
 * run. The fixture builds a controller over a temporary folder with one WAV file, and the tests
 * turn the main queue by hand to let the assembly and its follow-up work happen. One test follows
 * queued blocks and opened files through to the end of assembly; the other starts termination
 * first and expects the blocks to be dropped.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainWindowController.h"
#include "foundation/MVLocalization.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// The folder is declared before the file because the file's path is built from it, and the
// controller comes last so that it is destroyed first.
struct Fixture {
    fs::path folder = MVTest::makeTemporaryDirectory("morvane-cold-launch");
    fs::path file = folder / "a.wav";
    std::unique_ptr<MVMainWindowController> controller;
    Fixture()
    {
        // The application has to exist before the controller, as Qt needs one before any widget is
        // made.
        MVTest::appTestApplication();
        MVTest::writeWavFile(file, std::vector<float>(8000, 0.1f), 1, 8000, false);
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = MVURL::fileURLWithPath((folder / "p.plist").string());
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.alertPresenter = [](const std::string&, const std::string&) {};
        controller = std::make_unique<MVMainWindowController>(options);
    }
};

} // namespace

TEST(MVMainWindowColdLaunchIntake, FilesOpenedBeforeAssemblyRunOnceItIsDone)
{
    Fixture f;
    MVMainWindowController& c = *f.controller;
    int ran = 0;
    c.performAfterFullInterfaceAssembly([&] { ++ran; });
    c.openExternallyProvidedAudioURLs({MVURL::fileURLWithPath(f.file.string())}, 0);
    // Nothing runs while the panels are missing; the assembly is asked for and the blocks run
    // once after it.
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(c.playlists()[0]->items().empty());
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return c.hasCompletedFullInterfaceAssembly(); }, 5));
    // Waits for the block and the track together, as the file may reach the playlist on a later
    // turn than the block.
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return ran == 1 && !c.playlists()[0]->items().empty(); }, 5));
    // Asking for the assembly again must not replay the blocks or add the file a second time.
    c.completeDeferredInterfaceAssemblyIfNeeded();
    // The condition is never true, so the queue keeps turning until the time limit, giving an
    // unwanted second run the chance to show up.
    MVRunMainQueueUntil([] { return false; }, 0.05);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(c.playlists()[0]->items().size(), 1u);
    // Once assembled, a block runs at once.
    c.performAfterFullInterfaceAssembly([&] { ++ran; });
    EXPECT_EQ(ran, 2);
}

TEST(MVMainWindowColdLaunchIntake, NothingRunsOnceTerminationHasBegun)
{
    Fixture f;
    MVMainWindowController& c = *f.controller;
    int ran = 0;
    c.performAfterFullInterfaceAssembly([&] { ++ran; });
    bool terminated = false;
    c.prepareForTerminationWithCompletion([&] { terminated = true; });
    MVRunMainQueueUntil([&] { return terminated; }, 5);
    c.completeDeferredInterfaceAssemblyIfNeeded();
    // One block was queued before termination and this one comes after it; the count must stay at
    // 0 for both.
    c.performAfterFullInterfaceAssembly([&] { ++ran; });
    MVRunMainQueueUntil([] { return false; }, 0.05);
    EXPECT_EQ(ran, 0);
}
