// Thousands of files handed to the program, at launch on the command line and later through the
// instance socket with tens of thousands of paths that name nothing: the interface thread keeps
// turning (measured with a stall probe), and every file is listed once. The stall bound is a
// wall-clock measure, so these run alone, after the parallel tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>

#include "app/MVAppTestApplication.h"
#include "app/MVInterfaceStallProbe.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "app/delegate/MVSingleInstance.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000;
constexpr int kMissingPaths = 80000;
// A guard against work per file on the interface thread, which stalled it for seconds to minutes
// (a scan of the playlist per file took 25 s for 2,000; comparing every pair of 82,000 paths,
// 4 minutes). What is left is the window's own turns: its first paint, one track loading, and
// the metadata passes that write the resolved tracks (0.3–2.6 s under the sanitizers on a loaded
// machine, whatever the number of files), so the bound is wide enough for a slow CI machine.
constexpr qint64 kLongestStallMilliseconds = 5000;
// Deadlines for the conditions only: 2,000 probes under the sanitizers on two busy cores.
constexpr int kListedWithinMilliseconds = 240000;

// 2,000 names of one short MP3 (hard links: cheap to make, each a file of its own name).
std::vector<std::string> makeFiles(const fs::path& folder)
{
    const fs::path first = folder / "track-0000.mp3";
    const MVTest::ProcessResult made = MVTest::runProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=8000:duration=0.2", "-c:a", "libmp3lame", first.string()});
    EXPECT_EQ(made.exitCode, 0) << made.standardError;
    std::vector<std::string> paths{first.string()};
    for (int index = 1; index < kFiles; ++index) {
        char name[32];
        std::snprintf(name, sizeof(name), "track-%04d.mp3", index);
        fs::create_hard_link(first, folder / name);
        paths.push_back((folder / name).string());
    }
    return paths;
}

struct Launch {
    Launch()
    {
        MVTest::appTestApplication();
        folder = MVTest::makeTemporaryDirectory("morvane-incoming-stall");
        MVAppDelegateOptions options;
        options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        options.controllerOptions.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.controllerOptions.alertPresenter = [](const std::string&, const std::string&) {};
        options.exitProcess = [](int) {};
        delegate = std::make_unique<MVAppDelegate>(options);
    }
    ~Launch()
    {
        delegate->requestTermination();
        MVWaitForDrainingMainQueue([this] { return delegate->hasTerminated(); }, 10000);
        delegate.reset();
        MVDrainMainQueue();
    }
    // Each of `paths` stands exactly once in the Temporary playlist.
    bool listsEachOnce(const std::vector<std::string>& paths) const
    {
        const auto& items = delegate->mainWindowController()->playlists()[0]->items();
        std::multiset<std::string> listed;
        for (const auto& item : items) {
            listed.insert(item->originalURL()->path());
        }
        return std::all_of(
            paths.begin(), paths.end(), [&](const std::string& path) { return listed.count(path) == 1; });
    }

    fs::path folder;
    std::unique_ptr<MVAppDelegate> delegate;
};

} // namespace

TEST(MVIncomingFilesStall, TwoThousandFilesAtLaunchAreListedOnceWithoutStallingTheInterface)
{
    if (!MVTest::haveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    Launch launch;
    const std::vector<std::string> paths = makeFiles(launch.folder);
    // As the program starts: the command line's files wait for the launch, which lists them
    // before the window shows and plays the first on a later turn.
    launch.delegate->openFiles(paths, "/");
    launch.delegate->applicationDidFinishLaunching();
    MVMainWindowController& controller = *launch.delegate->mainWindowController();
    MVInterfaceStallProbe probe;
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] {
            return controller.core().playbackSession().playingTrackIndex() != MVNotFound && launch.listsEachOnce(paths);
        },
        kListedWithinMilliseconds));
    // What is still on its way lands (and is measured) before the counts.
    EXPECT_TRUE(MVSettleQueuedWork(kListedWithinMilliseconds));
    EXPECT_EQ(controller.playlists()[0]->items().size(), size_t(kFiles));
    EXPECT_EQ(controller.core().playbackSession().playingTrackIndex(), 0);
    EXPECT_LT(probe.longestStallMilliseconds(), kLongestStallMilliseconds);
}

TEST(MVIncomingFilesStall, EightyThousandPathsFromAPeerAreTakenWithoutStallingTheInterface)
{
    if (!MVTest::haveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    Launch launch;
    launch.delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] {
            const MVMainWindowController* controller = launch.delegate->mainWindowController();
            return controller->hasCompletedFullInterfaceAssembly() && controller->hasScheduledDeferredStartupWork();
        },
        20000));
    const std::vector<std::string> files = makeFiles(launch.folder);
    MVSingleInstance instance;
    ASSERT_EQ(instance.startInFolder((launch.folder / "morvane").string(), {}), MVSingleInstance::Role::Primary);
    QObject::connect(&instance, &MVSingleInstance::filesReceived,
        [&](const std::vector<std::string>& paths) { launch.delegate->openFiles(paths, "/"); });
    // The files, then short paths that name nothing, the files again among them: one frame.
    std::vector<std::string> paths = files;
    for (int index = 0; index < kMissingPaths; ++index) {
        paths.push_back("/" + std::to_string(index));
        if (index % 40 == 0) {
            paths.push_back(files[size_t(index / 40) % files.size()]);
        }
    }
    ASSERT_TRUE(MVSingleInstanceFrameForPaths(paths).has_value()) << "the frame must fit the limit";

    MVInterfaceStallProbe probe;
    const std::string socketPath = instance.socketPath();
    auto sent = std::async(std::launch::async, [&] { return MVSingleInstance::sendPaths(socketPath, paths, 10000); });
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000));
    EXPECT_TRUE(sent.get());
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return launch.listsEachOnce(files); }, kListedWithinMilliseconds));
    // What is still on its way lands (and is measured) before the counts.
    EXPECT_TRUE(MVSettleQueuedWork(kListedWithinMilliseconds));
    EXPECT_EQ(launch.delegate->mainWindowController()->playlists()[0]->items().size(), size_t(kFiles));
    EXPECT_LT(probe.longestStallMilliseconds(), kLongestStallMilliseconds);
}
