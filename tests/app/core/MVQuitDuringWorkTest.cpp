// Quitting while work is under way, through the real program's delegate and window: the
// termination work ends, the application core stops, and from then on nothing the window or its
// services queued runs. No file under the private home or the test folder changes, no playlist
// changes, no background block is left queued or running, and nothing touches a freed window
// (which AddressSanitizer would report). What the user had is saved, whatever was going on: a
// save being written, an analysis, a metadata merge, the intake of 2,000 files.

#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisSupport.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/lifecycle/MVPersistentStoreFlushers.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistItem.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Every regular file under the folders, with its size and modification time.
using FolderSnapshot = std::map<std::string, std::pair<uintmax_t, fs::file_time_type>>;

FolderSnapshot snapshotOf(const std::vector<fs::path>& folders)
{
    FolderSnapshot snapshot;
    for (const fs::path& folder : folders) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            std::error_code statError;
            if (it->is_regular_file(statError)) {
                snapshot[it->path().string()] = {it->file_size(statError), it->last_write_time(statError)};
            }
        }
    }
    return snapshot;
}

// The file's bytes as a string; empty when it is missing.
std::string fileText(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The real program's delegate with a private playlist store and the null sound device.
struct Program {
    Program()
    {
        MVTest::appTestApplication();
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-quit-during-work");
        MVAppDelegateOptions options;
        options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath(storePath().string());
        options.controllerOptions.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.controllerOptions.alertPresenter = [](const std::string&, const std::string&) {};
        options.controllerOptions.errorSheetPresenter
            = [](QWidget*, const std::string&, const std::string&, std::function<void()> didEnd) { didEnd(); };
        options.exitProcess = [this](int code) { exitCodes.push_back(code); };
        // The last store flushed before the playlists at quit: the quit has begun.
        std::vector<MVNamedPersistentStoreFlusher> flushers = MVSharedPersistentStoreFlushers();
        flushers.push_back({"quit-began", [this]() -> std::optional<MVError> {
                                quitBegan.signal();
                                return std::nullopt;
                            }});
        options.controllerOptions.persistentStoreFlushers = std::move(flushers);
        delegate = std::make_unique<MVAppDelegate>(options);
    }
    ~Program()
    {
        if (delegate) {
            delegate->requestTermination();
            waitFor([this] { return delegate->hasTerminated(); });
            delegate.reset();
        }
        MVDrainMainQueue();
    }

    fs::path storePath() const { return folder / "playlists.plist"; }
    MVMainWindowController& c() { return *delegate->mainWindowController(); }
    // Deferred main-queue work runs on the test's clock, moved on with every turn of the wait.
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 20000)
    {
        return MVWaitForDrainingMainQueue(
            [&] {
                clock.advance(0.02);
                return predicate();
            },
            milliseconds);
    }

    void launch()
    {
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(waitFor([&] { return c().hasCompletedFullInterfaceAssembly(); }));
        changes = c().core().workingSet().subscribe([this](const MVPlaylistChange&) { ++changeCount; });
    }

    // Quits as the user does, then ends the program as `main` does (the delegate goes, and with
    // it the window and the core). Checks that the quit ended with status 0 and that from the
    // end of the termination work on nothing changed and nothing ran.
    void quitAndExpectNothingAfterTheCoreStopped()
    {
        delegate->requestTermination();
        ASSERT_TRUE(waitFor([&] { return delegate->hasTerminated(); }, 60000));
        EXPECT_EQ(exitCodes, std::vector<int>{0});
        const uint64_t changesAtTermination = changeCount;
        const std::vector<fs::path> folders = {folder, fs::path(std::getenv("HOME"))};
        const FolderSnapshot atTermination = snapshotOf(folders);
        storedAtTermination = fileText(storePath());

        // Nothing the window queued lands while it waits to be closed: what is on its way and
        // what it deferred (the clock is moved on past every wait) all run before this check.
        EXPECT_TRUE(MVSettleQueuedWork(60000, &clock));
        EXPECT_EQ(changeCount, changesAtTermination) << "a playlist changed after the termination work";

        changes.reset();
        delegate.reset();
        // The core drained or cancelled its queues when it stopped: nothing is left behind it but
        // the process-wide preferences writer's flush, 0.1 s after the quit stored the layout
        // (writing nothing new by then), which the clock lets fall due now. A short grace for
        // that write, not for work that outlived the core (an analysis runs for seconds).
        clock.advance(1);
        EXPECT_TRUE(MVWaitForBackgroundWork(5.0)) << "background work outlived the core";
        // Turn the event loop and the main queue through ten seconds of deferred work: late
        // blocks would run now.
        for (int second = 0; second < 10; ++second) {
            QCoreApplication::processEvents();
            clock.advance(1);
        }
        EXPECT_TRUE(MVWaitForBackgroundWork(0)) << "background work started after the core stopped";
        EXPECT_EQ(snapshotOf(folders), atTermination) << "a file was written after the termination work";
        EXPECT_EQ(fileText(storePath()), storedAtTermination);
    }

    // A stored playlist (the Temporary one is not saved) with the files, selected; its index.
    int64_t addStoredPlaylist(const std::vector<MVURL>& urls)
    {
        std::vector<MVPlaylistItemPtr> items;
        for (const MVURL& url : urls) {
            items.push_back(MVPlaylistItem::createWithFileURL(url, url.lastPathComponent(), 0, true, std::nullopt));
        }
        auto playlist = std::make_shared<MVPlaylist>("stored", "Stored", false, 0, std::move(items));
        c().core().workingSet().insertPlaylist(playlist, MVNotFound);
        const int64_t index = c().core().workingSet().indexOfPlaylistWithIdentifier("stored");
        c().presenters().sidebar.activatePlaylistAtIndex(index, false);
        return index;
    }

    // A mono WAV of a chord with clicks, `seconds` long.
    MVURL chordWav(const std::string& name, int seconds)
    {
        const int rate = 22050;
        std::vector<float> samples(size_t(rate) * size_t(seconds));
        for (size_t i = 0; i < samples.size(); ++i) {
            const double t = double(i) / rate;
            const double beat = std::fmod(t, 0.5);
            const double click = beat < 0.01 ? 0.8 * std::exp(-beat * 400) * std::sin(2 * M_PI * 1000 * t) : 0;
            samples[i] = float(click
                + 0.12
                    * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 261.63 * t)
                        + std::sin(2 * M_PI * 329.63 * t)));
        }
        MVTest::writeWavFile(folder / name, samples, 1, rate, false);
        return MVURL::fileURLWithPath((folder / name).string());
    }

    // `count` names of one short MP3 (hard links: each a file of its own name).
    std::vector<std::string> mp3Files(int count)
    {
        const fs::path first = folder / "track-0000.mp3";
        const MVTest::ProcessResult made = MVTest::runProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=8000:duration=0.2", "-c:a", "libmp3lame", first.string()});
        EXPECT_EQ(made.exitCode, 0) << made.standardError;
        std::vector<std::string> paths{first.string()};
        for (int index = 1; index < count; ++index) {
            char name[32];
            std::snprintf(name, sizeof(name), "track-%04d.mp3", index);
            fs::create_hard_link(first, folder / name);
            paths.push_back((folder / name).string());
        }
        return paths;
    }

    // First, so that it outlives the program's deferred work.
    MVManualMainQueueClock clock;
    // Signalled when the quit begins flushing the stores.
    MVDispatchSemaphore quitBegan;
    fs::path folder;
    std::unique_ptr<MVAppDelegate> delegate;
    std::vector<int> exitCodes;
    MVPlaylistChangeSubscription changes;
    uint64_t changeCount = 0;
    std::string storedAtTermination;
};

} // namespace

TEST(MVQuitDuringWork, QuittingWhileASaveIsBeingWrittenKeepsTheChangeAndWritesNothingAfter)
{
    Program program;
    program.launch();
    MVMainWindowController& c = program.c();
    // The save queue is held by a block the test releases from another thread once the quit
    // began flushing the stores, so the quit meets a save on its way to the disk.
    MVDispatchSemaphore release;
    std::atomic<bool> holding{false};
    c.core().queues().playlistPersistenceQueue->async([&] {
        holding = true;
        EXPECT_TRUE(release.wait(60));
    });
    ASSERT_TRUE(program.waitFor([&] { return holding.load(); }));
    program.addStoredPlaylist({program.chordWav("kept.wav", 1)});
    ASSERT_TRUE(c.core().playlistPersistence()->hasPendingPersistRequest());
    std::thread releaser([&] {
        EXPECT_TRUE(program.quitBegan.wait(60));
        release.signal();
    });
    program.quitAndExpectNothingAfterTheCoreStopped();
    releaser.join();
    EXPECT_NE(program.storedAtTermination.find("kept.wav"), std::string::npos);
}

TEST(MVQuitDuringWork, QuittingDuringAnAnalysisCancelsItAndStoresNoResultAfter)
{
    Program program;
    program.launch();
    MVMainWindowController& c = program.c();
    const int64_t playlistIndex = program.addStoredPlaylist({program.chordWav("long.wav", 240)});
    ASSERT_TRUE(program.waitFor([&] { return c.core().workingSet().visibleTrackItems().size() == 1; }));
    c.presenters().selection.applyProgrammaticTrackSelectionRow(0, 0, playlistIndex);
    c.presenters().analysis.analyzeTempoForSelectedTrack();
    c.presenters().analysis.analyzeKeyForSelectedTrack();
    ASSERT_TRUE(c.presenters().analysis.bpmAnalysisRunning() || c.presenters().analysis.keyAnalysisRunning());
    // Let the runs get going on their queues: one of them reports its progress.
    ASSERT_TRUE(program.waitFor([&] {
        const MVMainWindowAnalysisTaskState& state = c.presenters().analysis.taskState();
        return state.run<MVTempoAnalysisKind>().progress > 0 || state.run<MVKeyAnalysisKind>().progress > 0;
    }));
    ASSERT_TRUE(c.presenters().analysis.bpmAnalysisRunning() || c.presenters().analysis.keyAnalysisRunning());
    program.quitAndExpectNothingAfterTheCoreStopped();
    EXPECT_NE(program.storedAtTermination.find("long.wav"), std::string::npos);
}

TEST(MVQuitDuringWork, QuittingWhileMetadataMergesArriveTakesNoMergeAfter)
{
    if (!MVTest::haveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    Program program;
    program.launch();
    MVMainWindowController& c = program.c();
    const std::vector<std::string> paths = program.mp3Files(300);
    std::vector<MVURL> urls;
    for (const std::string& path : paths) {
        urls.push_back(MVURL::fileURLWithPath(path));
    }
    uint64_t merges = 0;
    MVPlaylistChangeSubscription watch = c.core().workingSet().subscribe(
        [&](const MVPlaylistChange& change) { merges += change.kind == MVPlaylistChangeKind::ItemsMerged ? 1 : 0; });
    const int64_t playlistIndex = program.addStoredPlaylist({});
    c.presenters().audioIntake.addAudioURLs(urls, playlistIndex, false);
    c.presenters().storedMetadata.refreshNow();
    ASSERT_TRUE(program.waitFor([&] { return merges > 0; }));
    watch.reset();
    program.quitAndExpectNothingAfterTheCoreStopped();
    EXPECT_NE(program.storedAtTermination.find("track-0000.mp3"), std::string::npos);
}

TEST(MVQuitDuringWork, QuittingDuringTheIntakeOfTwoThousandFilesTakesNoFileAfter)
{
    if (!MVTest::haveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    Program program;
    program.launch();
    const std::vector<std::string> paths = program.mp3Files(2000);
    program.delegate->openFiles(paths, "/");
    // Quit on the first turn on which some of the files are listed (or at once if the intake
    // takes them in one pass).
    program.waitFor([&] { return !program.c().playlists()[0]->items().empty(); }, 20000);
    program.quitAndExpectNothingAfterTheCoreStopped();
}
