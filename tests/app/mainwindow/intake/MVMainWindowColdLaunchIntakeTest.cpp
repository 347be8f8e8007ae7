/*
 * Checks how the main window handles files and deferred work that arrive before its panels are
 * assembled. The first two tests use a bare controller and look only at when queued blocks run;
 * the others drive a full test window. Launch files pass through up to three steps: priming the
 * title, preloading placeholder rows before the window shows, and preparing playback, which waits
 * for the assembly. Assembly, playback and metadata finish later, so the tests poll the main queue
 * before they read results. Beginning termination cuts off whatever has not run.
 */
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTableView>

#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainWindowIntakeTestSupport.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "foundation/MVLocalization.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/tracktable/MVAudioFileIntake.h"

namespace fs = std::filesystem;

namespace {

// A controller with its store in a fresh temporary folder, so no state is shared with other tests.
// The controller is declared last and is therefore destroyed first, before the paths it was built
// from.
struct Fixture {
    fs::path folder = MVTest::makeTemporaryDirectory("morvane-cold-launch");
    // Built from folder, which must stay declared above it, because members are initialized in
    // order of declaration.
    fs::path file = folder / "a.wav";
    std::unique_ptr<MVMainWindowController> controller;
    Fixture()
    {
        // Qt needs its application object before any widget is created, so this comes ahead of the
        // controller.
        MVTest::appTestApplication();
        // 8000 samples in one channel at 8000 Hz make one second of sound.
        MVTest::writeWavFile(file, std::vector<float>(8000, 0.1f), 1, 8000, false);
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = MVURL::fileURLWithPath((folder / "p.plist").string());
        // The null backend lets the player run on a machine without a sound device.
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        // Alerts are swallowed, so none can hold up a test by waiting for a user.
        options.alertPresenter = [](const std::string&, const std::string&) {};
        controller = MVMakeMainWindowController(options);
    }
};

} // namespace

// Two kinds of work are queued before the assembly, a plain block and opened files. Both must run
// exactly once, which a counter and the number of rows show.
TEST(MVMainWindowColdLaunchIntake, FilesOpenedBeforeAssemblyRunOnceItIsDone)
{
    Fixture f;
    MVMainWindowController& c = *f.controller;
    int ran = 0;
    c.performAfterFullInterfaceAssembly([&] { ++ran; });
    c.presenters().audioIntake.openExternallyProvidedAudioURLs({MVURL::fileURLWithPath(f.file.string())}, 0);
    // Nothing runs while the panels are missing; the assembly is asked for and the blocks run
    // once after it.
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(c.playlists()[0]->items().empty());
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return c.hasCompletedFullInterfaceAssembly(); }, 60));
    // The block and the files are awaited together, since completed assembly alone does not say
    // that the row is already there.
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return ran == 1 && !c.playlists()[0]->items().empty(); }, 5));
    // Asking for the assembly again must not run the queued work a second time. Waiting for quiet
    // queues gives a stray repeat time to appear before the counts are read.
    c.completeDeferredInterfaceAssemblyIfNeeded();
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(c.playlists()[0]->items().size(), 1u);
    // Once assembled, a block runs at once.
    c.performAfterFullInterfaceAssembly([&] { ++ran; });
    // The main queue is not run between the call and this check, so the block must have run inside
    // the call itself.
    EXPECT_EQ(ran, 2);
}

// Covers both orders: a block queued before termination began, and one handed over after it.
// Neither may run.
TEST(MVMainWindowColdLaunchIntake, NothingRunsOnceTerminationHasBegun)
{
    Fixture f;
    MVMainWindowController& c = *f.controller;
    int ran = 0;
    c.performAfterFullInterfaceAssembly([&] { ++ran; });
    bool terminated = false;
    c.prepareForTerminationWithCompletion([&] { terminated = true; });
    MVRunMainQueueUntil([&] { return terminated; }, 5);
    // Asking for the assembly now must not release the block that was queued before termination.
    c.completeDeferredInterfaceAssemblyIfNeeded();
    c.performAfterFullInterfaceAssembly([&] { ++ran; });
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(ran, 0);
}

// ---- Files opened at launch, through the real window ----

namespace {

// Writes a tone of half a second into the window's folder and returns its URL. The arguments are
// those of ffmpeg, which must have the libmp3lame encoder.
MVURL mp3(MVIntakeTest::Window& w, const std::string& name)
{
    MVProbeTest::makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.5", "-c:a",
        "libmp3lame", (w.folder / name).string()});
    return w.url(name);
}

// Asks for the named item in the session and for a player that is really playing, so a track that
// is merely chosen or loaded does not satisfy a wait.
bool playingFile(MVIntakeTest::Window& w, const std::string& name)
{
    const MVPlaylistItemPtr item = w.c().core().playbackSession().playingItem();
    return item && item->fileURL() && item->fileURL()->lastPathComponent() == name
        && w.c().player()->state() == MVAudioPlayerStatePlaying;
}

} // namespace

// Follows the full launch order: prime, preload, show, prepare. The rows made by the preload are
// the ones that play and fill in later.
TEST(MVMainWindowColdLaunchIntake, LaunchFilesStandAsPlaceholdersThenTheFirstPlaysAndAllFillIn)
{
    MVIntakeTest::Window w;
    const std::vector<MVURL> urls = {mp3(w, "one.mp3"), mp3(w, "two.mp3"), mp3(w, "three.mp3")};
    MVMainWindowController& c = w.c();
    c.presenters().audioIntake.primeColdLaunchNowPlayingTitleWithAudioURLs(urls);
    ASSERT_TRUE(c.presenters().audioIntake.preloadColdLaunchExternalAudioURLsForFirstPresentation(urls));
    // Before the window shows: placeholders titled from the file names, nothing read.
    EXPECT_EQ(w.titles(0), (std::vector<std::string>{"one", "two", "three"}));
    for (const MVPlaylistItemPtr& item : w.playlist(0)->items()) {
        EXPECT_TRUE(MVPlaylistItemLooksLikeLightweightImportPlaceholder(item.get()));
    }
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 0);
    // Placeholders alone do not request a save, so nothing half-read is headed for the store yet.
    EXPECT_FALSE(c.core().playlistPersistence()->hasPendingPersistRequest());

    w.show();
    c.presenters().audioIntake.prepareColdLaunchExternalAudioURLsForImmediatePlayback(urls);
    ASSERT_TRUE(w.waitFor([&] { return playingFile(w, "one.mp3"); }));
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 0);
    EXPECT_EQ(c.presenters().selection.trackSelectionCoordinator().selectionIndexes(), MVIndexSet{0});
    const QModelIndexList shown = c.presenters().trackList.trackTable()->selectionModel()->selectedRows();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front().row(), 0);
    // Still three: preparing takes up the existing placeholders and does not add the files again.
    EXPECT_EQ(w.playlist(0)->items().size(), 3u);
    EXPECT_TRUE(w.questions.empty());
    // Then the rows fill in.
    EXPECT_TRUE(w.waitFor([&] {
        for (const MVPlaylistItemPtr& item : w.playlist(0)->items()) {
            // The files last 0.5 seconds, so a length below 0.4 means that the row has not been
            // resolved yet.
            if (MVPlaylistItemLooksLikeLightweightImportPlaceholder(item.get()) || item->duration() < 0.4) {
                return false;
            }
        }
        return true;
    }));
}

// The outcome is four channel rows and then the song, five in all, in the order in which the files
// were given.
TEST(MVMainWindowColdLaunchIntake, APolyphonicFileAtLaunchTakesTheOrdinaryPathWithItsQuestion)
{
    MVIntakeTest::Window w;
    const std::vector<MVURL> urls = {w.polyphonicWav("poly.wav", 4), mp3(w, "song.mp3")};
    MVMainWindowController& c = w.c();
    ASSERT_TRUE(c.presenters().audioIntake.preloadColdLaunchExternalAudioURLsForFirstPresentation(urls));
    // At this stage the polyphonic file has one row like any other; it is split only after the
    // question.
    EXPECT_EQ(w.playlist(0)->items().size(), 2u);
    w.show();
    c.presenters().audioIntake.prepareColdLaunchExternalAudioURLsForImmediatePlayback(urls);
    // The placeholders go; both files come again after the question, and the first channel plays.
    ASSERT_TRUE(w.waitFor([&] { return playingFile(w, "poly.wav"); }));
    EXPECT_EQ(w.questions, (std::vector<std::string>{"poly.wav"}));
    // Taken after the wait, because the rows seen before it have been replaced.
    const auto& items = w.playlist(0)->items();
    ASSERT_EQ(items.size(), 5u);
    for (int64_t channel = 0; channel < 4; ++channel) {
        EXPECT_EQ(items[size_t(channel)]->playbackChannelIndex(), channel);
    }
    EXPECT_EQ(items[4]->fileURL()->lastPathComponent(), "song.mp3");
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 0);
}

// The counterpart of the polyphonic case: a WAV file with nothing to split brings no question and
// keeps its single row.
TEST(MVMainWindowColdLaunchIntake, AMonoWavAtLaunchStaysAPlaceholderAndPlaysAtOnce)
{
    MVIntakeTest::Window w;
    const std::vector<MVURL> urls = {w.wav("mono.wav")};
    MVMainWindowController& c = w.c();
    ASSERT_TRUE(c.presenters().audioIntake.preloadColdLaunchExternalAudioURLsForFirstPresentation(urls));
    EXPECT_TRUE(MVPlaylistItemLooksLikeLightweightImportPlaceholder(w.playlist(0)->items().at(0).get()));
    w.show();
    c.presenters().audioIntake.prepareColdLaunchExternalAudioURLsForImmediatePlayback(urls);
    ASSERT_TRUE(w.waitFor([&] { return playingFile(w, "mono.wav"); }));
    EXPECT_TRUE(w.questions.empty());
    EXPECT_EQ(w.playlist(0)->items().size(), 1u);
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 0);
}

// The preload answers false and adds nothing, but shows no message either; that is left to the
// prepare call once the window is up.
TEST(MVMainWindowColdLaunchIntake, OnlyAFolderAtLaunchShowsTheMessageAndClearsThePrimedTitle)
{
    MVIntakeTest::Window w;
    fs::create_directory(w.folder / "Album");
    const std::vector<MVURL> urls = {MVURL::fileURLWithPath((w.folder / "Album").string())};
    MVMainWindowController& c = w.c();
    c.presenters().audioIntake.primeColdLaunchNowPlayingTitleWithAudioURLs(urls);
    ASSERT_TRUE(c.presenters().audioIntake.primedColdLaunchNowPlayingTitle().has_value());
    EXPECT_FALSE(c.presenters().audioIntake.preloadColdLaunchExternalAudioURLsForFirstPresentation(urls));
    EXPECT_TRUE(w.playlist(0)->items().empty());
    w.show();
    c.presenters().audioIntake.prepareColdLaunchExternalAudioURLsForImmediatePlayback(urls);
    ASSERT_TRUE(w.waitFor([&] { return !w.sheets.empty(); }));
    EXPECT_EQ(w.sheets.back(), "No importable audio files were detected.");
    EXPECT_FALSE(c.presenters().audioIntake.primedColdLaunchNowPlayingTitle().has_value());
    EXPECT_TRUE(w.playlist(0)->items().empty());
}

// The window is never shown here, so the prepare call itself has to lead to the assembly and then
// to playback.
TEST(MVMainWindowColdLaunchIntake, PreparingBeforeTheAssemblyRunsOnceAfterItAndNeverAfterTermination)
{
    MVIntakeTest::Window w;
    const std::vector<MVURL> urls = {w.wav("a.wav")};
    MVMainWindowController& c = w.c();
    ASSERT_TRUE(c.presenters().audioIntake.preloadColdLaunchExternalAudioURLsForFirstPresentation(urls));
    c.presenters().audioIntake.prepareColdLaunchExternalAudioURLsForImmediatePlayback(urls);
    // Read straight after the call, without running the queue: playback must not begin before the
    // panels exist.
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), MVNotFound);
    ASSERT_TRUE(w.waitFor([&] { return playingFile(w, "a.wav"); }));
    // Playing has to imply a finished assembly, which this confirms after the fact.
    EXPECT_TRUE(c.hasCompletedFullInterfaceAssembly());
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    // The preloaded row and the prepared file are the same track, so there is one row and not two.
    EXPECT_EQ(w.playlist(0)->items().size(), 1u);
    // Once assembled, the preload answers no.
    EXPECT_FALSE(c.presenters().audioIntake.preloadColdLaunchExternalAudioURLsForFirstPresentation({w.wav("b.wav")}));

    bool terminated = false;
    c.prepareForTerminationWithCompletion([&] { terminated = true; });
    ASSERT_TRUE(w.waitFor([&] { return terminated; }));
    // A third file, so that anything added after termination would raise the row count above one.
    c.presenters().audioIntake.prepareColdLaunchExternalAudioURLsForImmediatePlayback({w.wav("c.wav")});
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(w.playlist(0)->items().size(), 1u);
}
