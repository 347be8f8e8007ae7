// The main window's analyses: tasks replaced and dropped by identity, results landing on their
// own track whatever moved meanwhile, the analysis row's states and the meter toggle, discarding
// results, and the two context menus. Tasks run on stand-in analyzers that the test steps; one
// real run per kind at the end. Offscreen, on the null sound device, with private stores.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>

#include "analysis/key/MVKeyAnalyzer.h"
#include "analysis/loudness/MVLoudnessAnalyzer.h"
#include "analysis/tempo/MVBPMAnalyzer.h"
#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/MVSettledScreen.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/commands/MVMainWindowContextMenuPresenter.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVPlaylistStore.h"
#include "library/MVSubtitleAssociationStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/controls/MVHoverHelpTracker.h"
#include "ui/panels/MVTrackSearchTextField.h"

namespace fs = std::filesystem;

namespace {

// One stand-in run: it reports what the test tells it and finishes when told.
template <typename Result> struct FakeRun {
    using ResultPtr = std::shared_ptr<const Result>;
    // With finish false, the parked run reads progress and phase and keeps going. With finish true
    // it reads result and error and ends. The helpers push, report, finish and fail fill the
    // members by position, so their order here matters.
    struct Step {
        bool finish = false;
        double progress = 0;
        std::string phase;
        ResultPtr result;
        std::optional<MVError> error;
    };
    // From here to name, these are the arguments the presenter gave the factory for this request,
    // kept so that a test can check which track and which meter were asked for.
    std::optional<MVURL> url;
    std::optional<std::string> signature;
    int64_t channel = 0;
    int64_t numerator = 0;
    int64_t denominator = 0;
    std::string name;
    // Copies of the handlers the presenter passed in. A test that calls them directly goes past
    // the task and its analyzer, which is how an answer can arrive after its task was replaced, or
    // progress without the analysis queue.
    std::function<void(double, const std::string&)> progress;
    std::function<void(ResultPtr, std::optional<MVError>)> completion;

    // Guards steps, which the test thread fills and the analysis queue empties.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Step> steps;
    // Set once the analyzer has entered run and never cleared, so it means "has started", not "is
    // still going". It is atomic because tests poll it without taking the mutex.
    std::atomic<bool> running{false};

    // Steps are queued, not handed over, so a test may push before the analyzer has started; run
    // then finds them in order.
    void push(Step step)
    {
        std::lock_guard lock(mutex);
        steps.push_back(std::move(step));
        changed.notify_all();
    }
    void report(double value, const std::string& text = {}) { push({false, value, text, nullptr, std::nullopt}); }
    void finish(ResultPtr result) { push({true, 0, {}, std::move(result), std::nullopt}); }
    // A failure is a finishing step without a result. The fixture's destructor also pushes one to
    // runs that have already ended, where it stays unread in the deque.
    void fail(MVError error) { push({true, 0, {}, nullptr, std::move(error)}); }
    // Runs on the analysis queue until told to finish.
    std::optional<Step> run(const std::function<void(double, const std::string&)>& report)
    {
        // The lock is held whenever steps is touched; wait gives it up while the run is parked, so
        // that push can get in.
        std::unique_lock lock(mutex);
        running = true;
        for (;;) {
            // The predicate is checked before sleeping, so a step pushed earlier is taken at once,
            // and a spurious wake-up goes back to waiting.
            changed.wait(lock, [&] { return !steps.empty(); });
            Step step = std::move(steps.front());
            steps.pop_front();
            // Leaves the loop with the lock released by its destructor. Steps pushed after a
            // finishing one are not read.
            if (step.finish) {
                return step;
            }
            // The report is the presenter's code path and runs unlocked, so the test thread can
            // push the next step meanwhile.
            lock.unlock();
            report(step.progress, step.phase);
            lock.lock();
        }
    }
};

using TempoRun = FakeRun<MVBPMAnalysisResult>;
using KeyRun = FakeRun<MVKeyAnalysisResult>;
using LoudnessRun = FakeRun<MVLoudnessAnalysisResult>;

// The denominators follow from the numerators: 4 for a positive one, 0 otherwise. So
// tempoResult(90, 4, 3, true) is 90 BPM, detected as 4/4 and overridden to 3/4, while
// tempoResult(0, 4) found a meter but no tempo. A preferred numerator of 0 stands for the
// automatic meter.
MVBPMAnalysisResultPtr tempoResult(double bpm, int64_t detected, int64_t preferred = 0, bool overridden = false)
{
    return std::make_shared<const MVBPMAnalysisResult>(bpm > 0, bpm, "", 0.9, 0.9, 0.8, 0.1, std::nullopt, std::nullopt,
        0.01, detected, detected > 0 ? 4 : 0, preferred, preferred > 0 ? 4 : 0, overridden, 30,
        MVBPMAnalyzer::algorithmVersion(), false, std::nullopt, std::nullopt);
}

// Carries the analyzer's current algorithm version because storedKey looks entries up by that
// version. The content is the same on every call, so tests tell tracks apart by their URL.
MVKeyAnalysisResultPtr keyResult()
{
    return MVKeyAnalysisResult::create(
        true, 9, true, 0.8, 0.9, false, 440, 0, 0, 30, {}, 30, MVKeyAnalyzer::algorithmVersion(), std::nullopt);
}

// Only the measured flag varies. With false the presenter has to treat the finished run as an
// error although the levels are filled in.
MVLoudnessAnalysisResultPtr loudnessResult(bool measured)
{
    return MVLoudnessAnalysisResult::create(
        measured, -14.2, -13, -12, -1, 5, 30, MVLoudnessAnalyzer::algorithmVersion());
}

// A whole main window over a temporary folder. Playlist 1 is "List" with tracks A to D and
// playlist 2 is "Other" with E; row 0 of the sidebar is the temporary playlist. The helpers list,
// item and selectRow work on playlist 1. Analyses requested through the presenter end up in
// tempoRuns, keyRuns and loudnessRuns, where the test steps them.
struct AnalysisFixture {
    // Passing false leaves the presenter's own task factory in place, so the real analyzers run.
    explicit AnalysisFixture(bool fakes = true)
    {
        // Qt needs an application object before the first widget is created, so this comes ahead
        // of everything else.
        MVTest::appTestApplication();
        // Must precede the controller, since the tests compare English titles and messages.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-analysis");
        std::vector<MVPlaylistItemPtr> items;
        for (const char* name : {"A", "B", "C", "D"}) {
            items.push_back(track(name));
        }
        std::vector<MVPlaylistPtr> stored{
            std::make_shared<MVPlaylist>("list", "List", false, MVPlaylistPlaybackModeSequential, items),
            std::make_shared<MVPlaylist>(
                "other", "Other", false, MVPlaylistPlaybackModeSequential, std::vector<MVPlaylistItemPtr>{track("E")})};
        // The playlists are written before the controller exists because the controller is given
        // this same URL as its store and loads them from there.
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        // Interface animations move only when a test calls clock->advance, so their halfway states
        // can be checked without real waiting.
        options.interfaceClock = clock;
        // Records the message text and ends the sheet at once, so no test waits for a click. It
        // captures the fixture, which outlives the controller because the destructor resets that
        // first.
        options.errorSheetPresenter
            = [this](QWidget*, const std::string&, const std::string& text, std::function<void()> didEnd) {
                  errors.push_back(text);
                  didEnd();
              };
        controller = MVMakeMainWindowController(options);
        const MVURL caches = MVURL::fileURLWithPath((folder / "caches").string(), true);
        // The three stores share a folder inside the fixture's own directory, so every test begins
        // with empty caches.
        bpm = MVBPMCacheStore::createInDirectory(caches);
        key = MVKeyCacheStore::createInDirectory(caches);
        loudness = MVLoudnessCacheStore::createInDirectory(caches);
        // The presenter gets plain pointers; the fixture keeps ownership and must hold the stores
        // for as long as the controller lives.
        a().setStores({bpm.get(), key.get(), loudness.get()});
        if (fakes) {
            a().setTaskFactory(fakeFactory());
        }
        buildRow();
        // Errors reach the sheet presenter only while the window is on screen.
        c().window()->show();
        // Stands in for the desktop's file manager: "Show in File Manager" only adds its URL to
        // revealed.
        c().presenters().commands.setFileRevealer([this](const MVURL& url) { revealed.push_back(url); });
        selectPlaylists({1}, 1);
    }
    ~AnalysisFixture()
    {
        // Every parked run ends before the queues go, cancelled or not.
        for (auto& run : tempoRuns) {
            // The analyzer ignores cancellation and would otherwise wait for a step for ever,
            // keeping its analysis queue busy. A run that has already finished leaves this extra
            // step unread.
            run->fail(MVError::userCancelled());
        }
        for (auto& run : keyRuns) {
            run->fail(MVError::userCancelled());
        }
        for (auto& run : loudnessRuns) {
            run->fail(MVError::userCancelled());
        }
        // The controller goes before the main queue is drained, so what the ended runs posted is
        // delivered while the stores and run lists still exist.
        controller.reset();
        MVDrainMainQueue();
        // The constructor stored English; this leaves Simplified Chinese for whatever runs next in
        // the process.
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }

    // 2205 mono samples at 22050 Hz last 0.1 s, matching the duration given to the item. An
    // existing file is kept, so asking for the same name twice does not change the file under an
    // earlier item.
    MVPlaylistItemPtr track(const std::string& name)
    {
        const fs::path path = folder / (name + ".wav");
        if (!fs::exists(path)) {
            MVTest::writeWavFile(path, std::vector<float>(2205, 0.1f), 1, 22050, false);
        }
        return MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(path.string()), name, 0.1, true, std::nullopt);
    }

    // Each maker records the request as a run and then builds a real task around it. Only the
    // analyzer is replaced, so queueing, cancellation and delivery to the presenter are those of
    // the real task.
    MVMainWindowAnalysisTaskFactory fakeFactory()
    {
        MVMainWindowAnalysisTaskFactory factory;
        factory.maker<MVTempoAnalysisKind>() =
            [this](const std::optional<MVURL>& url, const std::optional<std::string>& signature, int64_t channel,
                int64_t numerator, int64_t denominator, const std::string& name,
                MVBPMAnalysisTask::ProgressHandler progress, MVBPMAnalysisTask::CompletionHandler completion) {
                auto run = std::make_shared<TempoRun>();
                run->url = url;
                run->signature = signature;
                run->channel = channel;
                run->numerator = numerator;
                run->denominator = denominator;
                run->name = name;
                // Both handlers are copied here because the originals are moved into the task
                // further down; the copies let a test call them by hand.
                run->progress = progress;
                run->completion = completion;
                tempoRuns.push_back(run);
                // The lambda shares ownership of the run, so a task that outlasts its replacement
                // still has its steps to read.
                return MVBPMAnalysisTask::createWithAnalyzer(
                    [run](const std::optional<MVURL>&, int64_t, int64_t, int64_t, const MVBPMProgressHandler& report,
                        const MVBPMCancellationHandler&, MVError* error) -> MVBPMAnalysisResultPtr {
                        auto step = run->run(report);
                        // The tempo analyzer reports failure through an out parameter that may be
                        // null, next to a null result. The key and loudness analyzers return one
                        // MVResult instead, which is why tempo does not go through makeFake.
                        if (step->error && error != nullptr) {
                            *error = *step->error;
                        }
                        return step->result;
                    },
                    url, signature, channel, numerator, denominator, name, std::move(progress), std::move(completion));
            };
        factory.maker<MVKeyAnalysisKind>()
            = [this](const std::optional<MVURL>& url, const std::optional<std::string>& signature, int64_t channel,
                  const std::string& name, MVAnalysisTask<MVKeyAnalysisResult>::ProgressHandler progress,
                  MVAnalysisTask<MVKeyAnalysisResult>::CompletionHandler completion) {
                  return makeFake<MVKeyAnalysisResult>(keyRuns, url, signature, channel, name, progress, completion);
              };
        factory.maker<MVLoudnessAnalysisKind>()
            = [this](const std::optional<MVURL>& url, const std::optional<std::string>& signature, int64_t channel,
                  const std::string& name, MVAnalysisTask<MVLoudnessAnalysisResult>::ProgressHandler progress,
                  MVAnalysisTask<MVLoudnessAnalysisResult>::CompletionHandler completion) {
                  return makeFake<MVLoudnessAnalysisResult>(
                      loudnessRuns, url, signature, channel, name, progress, completion);
              };
        return factory;
    }

    // Shared by key and loudness, whose requests have the same arguments. Tempo also carries a
    // meter and builds its run in its own maker.
    template <typename Result>
    std::shared_ptr<MVAnalysisTask<Result>> makeFake(std::vector<std::shared_ptr<FakeRun<Result>>>& runs,
        const std::optional<MVURL>& url, const std::optional<std::string>& signature, int64_t channel,
        const std::string& name, typename MVAnalysisTask<Result>::ProgressHandler progress,
        typename MVAnalysisTask<Result>::CompletionHandler completion)
    {
        auto run = std::make_shared<FakeRun<Result>>();
        run->url = url;
        run->signature = signature;
        run->channel = channel;
        run->name = name;
        run->progress = progress;
        run->completion = completion;
        runs.push_back(run);
        return MVAnalysisTask<Result>::createWithAnalyzer(
            [run](const std::optional<MVURL>&, int64_t, const typename MVAnalysisTask<Result>::ProgressHandler& report,
                const typename MVAnalysisTask<Result>::CancellationHandler&)
                -> MVResult<std::shared_ptr<const Result>> {
                auto step = run->run(report);
                // The error is looked at first: a failing step has a null result, which would
                // otherwise be returned as a success.
                if (step->error) {
                    return *step->error;
                }
                return step->result;
            },
            url, signature, channel, name, std::move(progress), std::move(completion));
    }

    // The real control panel, built into the window's control panel host: the presentation
    // drives its analysis row.
    void buildRow()
    {
        host = c().chrome().controlPanelContentHostView();
        c().presenters().controlPanel.configureControlPanelShellIfNeeded(host);
    }

    MVMainWindowController& c() { return *controller; }
    MVMainWindowAnalysisPresenter& a() { return c().presenters().analysis; }
    MVMainWindowContextMenuPresenter& m() { return c().presenters().contextMenus; }
    // Index 1 because the temporary playlist holds index 0.
    MVPlaylistPtr list() { return c().core().workingSet().playlistAtIndex(1); }
    // The index is the position in the playlist, not the visible row; in a playlist sorted by
    // descending title, row 0 is item(3). Items are replaced when edited, so fetch them again
    // after each change instead of keeping the pointer.
    MVPlaylistItemPtr item(int64_t index) { return c().core().workingSet().trackAtIndexInPlaylistAtIndex(index, 1); }
    // Builds the path without looking at the disk, so it also names files that were never written.
    std::optional<MVURL> url(const std::string& name)
    {
        return MVURL::fileURLWithPath((folder / (name + ".wav")).string());
    }
    void selectPlaylists(const MVIndexSet& indexes, int64_t active)
    {
        c().presenters().selection.applyProgrammaticPlaylistSelectionIndexes(indexes, active);
        c().presenters().selection.refreshSelections();
    }
    // MVNotFound clears the selection. The refresh at the end brings the analysis row up to date
    // before the call returns, so tests can read the row straight away.
    void selectRow(int64_t row)
    {
        c().presenters().selection.applyProgrammaticTrackSelectionIndexes(
            row == MVNotFound ? MVIndexSet{} : MVIndexSet{row}, row,
            c().presenters().selection.selectedPlaylistIndex());
        c().presenters().selection.setCurrentTrackIndex(row);
        c().refreshNowPlayingStatusPresentation();
    }
    // Keeps draining the main queue while it waits, because task results are delivered there;
    // sleeping alone would never make the predicate true.
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 5000)
    {
        return MVWaitForDrainingMainQueue(predicate, milliseconds);
    }
    // Opens a menu as its table would and answers its entries by title.
    QMenu* openTrackMenu(int64_t row)
    {
        c().presenters().selection.trackSelectionCoordinator().setLastContextMenuRow(row);
        m().menuNeedsUpdate(m().trackContextMenu());
        return m().trackContextMenu();
    }
    QMenu* openPlaylistMenu(int64_t row)
    {
        c().presenters().selection.playlistSelectionCoordinator().setLastContextMenuRow(row);
        m().menuNeedsUpdate(m().playlistContextMenu());
        return m().playlistContextMenu();
    }
    // Compares the whole title, trailing ellipsis included, and answers nullptr when no entry has
    // it.
    static QAction* entry(QMenu* menu, const std::string& title)
    {
        for (QAction* action : menu->actions()) {
            if (action->text().toStdString() == title) {
                return action;
            }
        }
        return nullptr;
    }
    // Separators count as entries and appear as "-", so positions in the answer are positions in
    // the menu.
    static std::vector<std::string> titles(QMenu* menu)
    {
        std::vector<std::string> answer;
        for (QAction* action : menu->actions()) {
            answer.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        }
        return answer;
    }
    std::string statusText()
    {
        return c().presenters().controlPanel.controlPanelViews().tempoStatusLabel->text().toStdString();
    }
    static std::string help(QWidget* view) { return MVHoverHelpTracker::hoverHelpTextForView(view).value_or(""); }
    MVMainWindowAnalysisRowViews& row() { return a().rowViews(); }
    const MVMainWindowAnalysisTaskState& state() { return a().taskState(); }
    // Looks up the entry for one meter: numerator 0 is the automatic result stored under 0/0,
    // while 3 and 4 mean 3/4 and 4/4. The signature is taken from the file as it is now, so an
    // entry for an earlier content of the file is not found.
    MVBPMAnalysisResultPtr storedTempo(const std::string& name, int64_t numerator)
    {
        return bpm->cachedResultForFileURL(url(name), MVPlaylistItem::metadataSignatureForFileURL(url(name)),
            MVNotFound, numerator, numerator ? 4 : 0, MVBPMAnalyzer::algorithmVersion());
    }
    MVKeyAnalysisResultPtr storedKey(const std::string& name)
    {
        return key->cachedResultForFileURL(url(name), MVPlaylistItem::metadataSignatureForFileURL(url(name)),
            MVNotFound, MVKeyAnalyzer::algorithmVersion());
    }
    MVLoudnessAnalysisResultPtr storedLoudness(const std::string& name)
    {
        return loudness->cachedResultForFileURL(url(name), MVPlaylistItem::metadataSignatureForFileURL(url(name)),
            MVNotFound, MVLoudnessAnalyzer::algorithmVersion());
    }
    // Runs the tempo run to its end with `result` and waits for the window to take it.
    void finishTempo(const std::shared_ptr<TempoRun>& run, MVBPMAnalysisResultPtr result)
    {
        run->finish(std::move(result));
        // Waits for the presenter's current tempo task to be cleared, so the run passed in has to
        // be the latest one. After a replacement, an older run would leave this waiting on the
        // wrong task.
        EXPECT_TRUE(waitFor([&] { return state().run<MVTempoAnalysisKind>().task == nullptr; }));
    }

    fs::path folder;
    std::vector<std::string> errors;
    std::vector<MVURL> revealed;
    std::unique_ptr<MVBPMCacheStore> bpm;
    std::unique_ptr<MVKeyCacheStore> key;
    std::unique_ptr<MVLoudnessCacheStore> loudness;
    // In order of request. Replaced and finished runs stay in the list, so its size also counts
    // how many analyses were really started.
    std::vector<std::shared_ptr<TempoRun>> tempoRuns;
    std::vector<std::shared_ptr<KeyRun>> keyRuns;
    std::vector<std::shared_ptr<LoudnessRun>> loudnessRuns;
    // A QPointer turns null when the window deletes the host, so it cannot dangle after the
    // controller is gone.
    QPointer<QWidget> host;
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    // Declared last so that it is destroyed before the stores, runs and clock it uses; the
    // destructor resets it even earlier, in order to drain the main queue afterwards.
    std::unique_ptr<MVMainWindowController> controller;
};

} // namespace

// A new key request always takes over from the running one. The presenter recognises the current
// run by its identity key, made from the item and its URL, so an answer from the replaced run must
// change neither the store nor the state.
TEST(MVMainWindowAnalysis, ASecondKeyRequestReplacesTheFirstWhoseLateAnswerIsDropped)
{
    AnalysisFixture f;
    f.selectRow(0);
    f.a().analyzeKeyForSelectedTrack();
    f.selectRow(1);
    f.a().analyzeKeyForSelectedTrack();
    ASSERT_EQ(f.keyRuns.size(), 2u);
    EXPECT_EQ(f.keyRuns[0]->url, f.url("A"));
    EXPECT_EQ(f.keyRuns[1]->url, f.url("B"));
    EXPECT_EQ(f.state().run<MVKeyAnalysisKind>().itemKey, MVKeyAnalysisKind::identityKey(f.item(1), f.url("B")));
    EXPECT_TRUE(f.state().run<MVKeyAnalysisKind>().task->isCancelled() == false);

    // A's answer arrives late, as a task whose cancel came after its last check would send it.
    f.keyRuns[0]->completion(keyResult(), std::nullopt);
    // Whatever the late answer posted to the main queue runs here, so the checks below see its
    // full effect and not just the moment before it.
    MVDrainMainQueue();
    EXPECT_EQ(f.storedKey("A"), nullptr);
    EXPECT_EQ(f.state().run<MVKeyAnalysisKind>().itemKey, MVKeyAnalysisKind::identityKey(f.item(1), f.url("B")));

    // B's progress reaches the KEY button; its result the store and the button's title.
    f.keyRuns[0]->fail(MVError::userCancelled());
    // A's analyzer was ended first so that B's can run even where both tasks share one queue.
    f.keyRuns[1]->report(0.37, "Detecting key");
    // The threshold lies below the reported 0.37, so the wait does not depend on comparing
    // floating-point values for equality.
    ASSERT_TRUE(f.waitFor([&] { return f.state().run<MVKeyAnalysisKind>().progress > 0.3; }));
    EXPECT_FALSE(f.row().tempoKeyButton->isEnabled());
    EXPECT_EQ(f.row().tempoKeyButton->title().toStdString(), "KEY 37%");
    f.keyRuns[1]->finish(keyResult());
    ASSERT_TRUE(f.waitFor([&] { return f.state().run<MVKeyAnalysisKind>().task == nullptr; }));
    EXPECT_NE(f.storedKey("B"), nullptr);
    EXPECT_TRUE(f.row().tempoKeyButton->isEnabled());
    EXPECT_NE(f.row().tempoKeyButton->title().toStdString(), "KEY");
    EXPECT_TRUE(f.errors.empty());
}

// Three ways to fail: a cancellation stays silent, an error without text gets the general message,
// and an error with text is shown in its own words.
TEST(MVMainWindowAnalysis, KeyAndLoudnessFailuresAreShownExceptACancellation)
{
    AnalysisFixture f;
    f.selectRow(0);
    const struct {
        std::optional<MVError> error;
        bool measured;
        const char* shown;
    } cases[] = {
        {MVError::userCancelled(), true, nullptr},
        {MVError("test", 1, ""), true, "Key analysis failed."},
        {MVError("test", 2, "Decoder gave up."), true, "Decoder gave up."},
    };
    for (const auto& step : cases) {
        // Emptied on each pass, so that the size check counts the messages of this case alone.
        f.errors.clear();
        f.a().analyzeKeyForSelectedTrack();
        f.keyRuns.back()->fail(*step.error);
        ASSERT_TRUE(f.waitFor([&] { return f.state().run<MVKeyAnalysisKind>().task == nullptr; }));
        if (step.shown == nullptr) {
            EXPECT_TRUE(f.errors.empty());
        } else {
            ASSERT_EQ(f.errors.size(), 1u);
            EXPECT_EQ(f.errors[0], step.shown);
        }
    }
    // A loudness run without a measurement is an error and stores nothing.
    f.errors.clear();
    f.a().analyzeLoudnessForSelectedTrack();
    f.loudnessRuns.back()->finish(loudnessResult(false));
    ASSERT_TRUE(f.waitFor([&] { return f.state().run<MVLoudnessAnalysisKind>().task == nullptr; }));
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_EQ(f.errors[0], "No reliable loudness result could be derived.");
    EXPECT_EQ(f.storedLoudness("A"), nullptr);
    // The same track is analysed again after its failure, which shows that the failed run leaves
    // nothing behind that blocks or spoils the next one.
    f.a().analyzeLoudnessForSelectedTrack();
    f.loudnessRuns.back()->finish(loudnessResult(true));
    ASSERT_TRUE(f.waitFor([&] { return f.state().run<MVLoudnessAnalysisKind>().task == nullptr; }));
    EXPECT_NE(f.storedLoudness("A"), nullptr);
    // rfind with position 0 can match only at the start, so a result of 0 means that the title
    // begins with "I:".
    EXPECT_EQ(f.row().tempoLoudnessButton->title().toStdString().rfind("I:", 0), 0u);
}

// Unlike a key request, a tempo request made from the row, the meter toggle or the main menu is
// refused while a tempo run is active. Only the context menu of a different track may replace the
// run.
TEST(MVMainWindowAnalysis, DuringATempoRunOnlyAnotherTracksContextEntryStartsOne)
{
    AnalysisFixture f;
    f.selectRow(0);
    f.a().analyzeTempoForSelectedTrack();
    ASSERT_EQ(f.tempoRuns.size(), 1u);
    f.selectRow(1);
    f.a().analyzeTempoForSelectedTrack();
    f.a().toggleSelectedTrackMeter();
    f.c().presenters().commands.performMenuAction(MVMenuAction::AnalyzeTempoForSelectedTrack);
    // The button's path, the meter toggle and the main menu's command were all refused, so the
    // count is still one.
    EXPECT_EQ(f.tempoRuns.size(), 1u);
    EXPECT_FALSE(f.row().tempoAnalyzeButton->isEnabled());

    // The running track's own entry is disabled; another track's replaces the run.
    QMenu* menu = f.openTrackMenu(0);
    ASSERT_NE(f.entry(menu, "Analyzing BPM…"), nullptr);
    EXPECT_FALSE(f.entry(menu, "Analyzing BPM…")->isEnabled());
    EXPECT_TRUE(f.entry(menu, "Analyze Key")->isEnabled());
    menu = f.openTrackMenu(2);
    f.entry(menu, "Analyze BPM")->trigger();
    ASSERT_EQ(f.tempoRuns.size(), 2u);
    EXPECT_EQ(f.tempoRuns[1]->url, f.url("C"));
    // The run state now belongs to C, and the answer sent for A below no longer matches it.
    EXPECT_EQ(f.state().run<MVTempoAnalysisKind>().extras.item, f.item(2));
    f.tempoRuns[0]->completion(tempoResult(120, 4), std::nullopt);
    // Drained before looking, so an answer that was merely delayed would show up in the checks
    // below.
    MVDrainMainQueue();
    EXPECT_FALSE(f.item(0)->hasBPM());
    EXPECT_EQ(f.storedTempo("A", 0), nullptr);
}

// The presenter has to find the analysed item again when the result arrives. The row number noted
// at the start may by then belong to another track or to none.
TEST(MVMainWindowAnalysis, ATempoResultLandsOnItsOwnTrackWhereverItMoved)
{
    AnalysisFixture f;
    f.selectRow(1);
    f.a().analyzeTempoForSelectedTrack();
    ASSERT_EQ(f.tempoRuns.size(), 1u);
    // A track is inserted above the analysed one and the user selects another row.
    std::vector<MVPlaylistItemPtr> items = f.list()->items();
    // The order becomes Z, A, B, C, D: the analysed B moves from index 1 to 2.
    items.insert(items.begin(), f.track("Z"));
    f.list()->setItems(items);
    // setItems changes the playlist only; the resort makes the window's visible rows follow it.
    f.c().core().workingSet().resortShownPlaylist();
    f.selectRow(3);
    f.finishTempo(f.tempoRuns[0], tempoResult(128, 4));
    EXPECT_EQ(f.item(2)->title(), "B");
    EXPECT_DOUBLE_EQ(f.item(2)->bpm(), 128);
    // Z, A, C and D. Index 1 matters most: B was there when the run began, and A is there now.
    for (const int64_t other : {0, 1, 3, 4}) {
        EXPECT_FALSE(f.item(other)->hasBPM()) << other;
    }
    // The selection stays on the row the user chose while the analysis ran.
    EXPECT_EQ(f.c().presenters().selection.currentTrackIndex(), 3);
    EXPECT_NE(f.storedTempo("B", 0), nullptr);
    // The tempo is part of the playlist item, so a landed result also has to ask for the playlist
    // to be saved.
    EXPECT_TRUE(f.c().core().playlistPersistence()->hasPendingPersistRequest());

    // A track removed while it is analysed: nothing else changes.
    f.selectRow(3);
    f.a().analyzeTempoForSelectedTrack();
    ASSERT_EQ(f.tempoRuns.size(), 2u);
    EXPECT_EQ(f.tempoRuns[1]->url, f.url("C"));
    items = f.list()->items();
    // Index 3 is C, the track being analysed; Z, A, B and D remain.
    items.erase(items.begin() + 3);
    f.list()->setItems(items);
    f.c().core().workingSet().resortShownPlaylist();
    f.finishTempo(f.tempoRuns[1], tempoResult(90, 4));
    for (int64_t index = 0; index < 4; ++index) {
        EXPECT_EQ(f.item(index)->hasBPM(), f.item(index)->title() == "B") << index;
    }
    // For a track that has left the playlist, even the cache receives nothing, although the file
    // still exists.
    EXPECT_EQ(f.storedTempo("C", 0), nullptr);
    EXPECT_TRUE(f.errors.empty());
}

// A finished run without a tempo is a valid outcome, not an error: it is stored and shown. What
// differs is the meter, which means nothing without a tempo and is dropped.
TEST(MVMainWindowAnalysis, ATempoRunWithoutABPMIsStoredAndSaysSo)
{
    AnalysisFixture f;
    f.selectRow(0);
    EXPECT_EQ(f.statusText(), "BPM not analyzed");
    f.a().analyzeTempoForSelectedTrack();
    // The result claims a detected 4/4 with no tempo, so the checks below prove that the meter is
    // removed on the way to the item.
    f.finishTempo(f.tempoRuns[0], tempoResult(0, 4));
    EXPECT_DOUBLE_EQ(f.item(0)->bpm(), 0);
    EXPECT_FALSE(f.item(0)->bpmAlgorithmVersion().has_value());
    // No tempo, no meter: the status says so and no meter link stands beside it.
    EXPECT_EQ(f.item(0)->detectedMeterNumerator(), 0);
    EXPECT_EQ(f.item(0)->bpmConfidence(), 0.0);
    EXPECT_EQ(f.statusText(), "No reliable BPM found");
    EXPECT_FALSE(f.row().tempoStatusCapsuleView->isHidden());
    EXPECT_TRUE(f.row().bpmMeterButton->isHidden());

    // A track whose item and stored result come from an earlier version that gave a result without
    // a tempo a meter: the stored result is shown as it is now, without the meter.
    MVValue::Dictionary earlier = tempoResult(0, 0)->archive();
    // The archive is edited by hand because a result built today could lose the meter on its way;
    // restoring it afterwards goes through the same decoding as a stored file.
    earlier["detectedMeterNumerator"] = int64_t{4};
    earlier["detectedMeterDenominator"] = int64_t{4};
    earlier["confidence"] = 0.69;
    const auto stored = MVBPMAnalysisResult::resultWithArchivedValue(MVValue(earlier));
    ASSERT_TRUE(stored);
    f.bpm->storeResult(stored, f.url("C"), f.item(2)->metadataSignature(), MVNotFound, 0, 0);
    std::vector<MVPlaylistItemPtr> items = f.list()->items();
    // Items are not changed in place: the editor yields a new item, which has to be put back into
    // the list before setItems.
    items[2] = items[2]->itemByApplyingEditor([](MVPlaylistItemEditor& e) {
        e.bpm = 0;
        e.bpmConfidence = 0.69;
        e.detectedMeterNumerator = 4;
        e.detectedMeterDenominator = 4;
    });
    f.list()->setItems(items);
    f.c().core().workingSet().resortShownPlaylist();
    f.selectRow(2);
    EXPECT_EQ(f.statusText(), "No reliable BPM found");
    EXPECT_FALSE(f.row().tempoStatusCapsuleView->isHidden());
    EXPECT_TRUE(f.row().tempoAnalyzeButton->isHidden());
    EXPECT_TRUE(f.row().bpmMeterButton->isHidden());
    f.a().toggleSelectedTrackMeter(); // no meter, nothing to switch to
    // The one run is A's from the beginning of the test; the toggle on C added none.
    EXPECT_EQ(f.tempoRuns.size(), 1u);
    // An error leaves the item and the store alone.
    f.selectRow(1);
    f.a().analyzeTempoForSelectedTrack();
    // The empty message makes the presenter fall back to its general tempo text.
    f.tempoRuns[1]->fail(MVError("test", 1, ""));
    ASSERT_TRUE(f.waitFor([&] { return f.state().run<MVTempoAnalysisKind>().task == nullptr; }));
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_EQ(f.errors[0], "BPM analysis failed.");
    EXPECT_EQ(f.storedTempo("B", 0), nullptr);
}

// In a sorted playlist the clicked row and the track's index in the playlist differ. Every action
// of the menu has to reach the clicked track, not the one whose index equals the row.
TEST(MVMainWindowAnalysis, InASortedPlaylistTheContextActsOnTheClickedTrack)
{
    AnalysisFixture f;
    // The direction -1 sorts by descending title, giving D, C, B, A. Row r therefore shows item(3
    // - r).
    f.c().presenters().trackList.setTrackSortForPlaylist(f.list(), MVTrackSortColumnTitle, -1);
    f.c().core().workingSet().resortShownPlaylist();
    ASSERT_EQ(f.c().core().workingSet().visibleTrackItems().front()->title(), "D");
    QMenu* menu = f.openTrackMenu(0);
    EXPECT_EQ(f.c().presenters().selection.currentTrackIndex(), 0); // the clicked row was selected
    f.entry(menu, "Analyze BPM")->trigger();
    ASSERT_EQ(f.tempoRuns.size(), 1u);
    EXPECT_EQ(f.tempoRuns[0]->url, f.url("D"));
    EXPECT_EQ(f.state().run<MVTempoAnalysisKind>().extras.item, f.item(3));
    f.finishTempo(f.tempoRuns[0], tempoResult(100, 4));
    EXPECT_TRUE(f.item(3)->hasBPM());

    // Clear All on the clicked row clears exactly that track.
    f.a().applyBPMAnalysisResult(tempoResult(110, 4), 1, 1, false);
    // B was just given 110 BPM by its playlist index, so a clear that confused row with index, or
    // went too far, would be noticed by the check on item(1).
    menu = f.openTrackMenu(0);
    ASSERT_NE(f.entry(menu, "Clear All Measurement Results"), nullptr);
    f.entry(menu, "Clear All Measurement Results")->trigger();
    EXPECT_FALSE(f.item(3)->hasBPM());
    EXPECT_EQ(f.item(3)->detectedMeterNumerator(), 0);
    EXPECT_TRUE(f.item(1)->hasBPM());
    EXPECT_EQ(f.storedTempo("D", 0), nullptr);

    // A context whose path is empty, or whose track is gone, starts nothing.
    QAction stale;
    // The data an action carries is built by hand here, so the presenter has to check it itself
    // instead of relying on the menu having been filled a moment ago.
    QVariantMap context = MVTrackContextAnalysisActionContext(1, 0, f.item(3), std::nullopt, "D");
    stale.setData(context);
    f.a().analyzeTempoForContextTrack(&stale);
    f.a().analyzeKeyForContextTrack(&stale);
    // track("gone") writes a real file, but its item is in no playlist. The request is therefore
    // refused because the item is missing, not because the file is.
    context = MVTrackContextAnalysisActionContext(1, 0, f.track("gone"), f.url("gone"), "gone");
    stale.setData(context);
    f.a().analyzeLoudnessForContextTrack(&stale);
    f.a().analyzeTempoForContextTrack(&stale);
    EXPECT_EQ(f.tempoRuns.size(), 1u);
    EXPECT_TRUE(f.keyRuns.empty());
    EXPECT_TRUE(f.loudnessRuns.empty());
    // The returned item alone does not tell that the context matched: it is the one shown in row
    // 0, as the context says, while row comes back as MVNotFound. A caller has to look at row
    // before acting.
    int64_t playlistIndex = 0;
    int64_t row = 0;
    EXPECT_EQ(f.a().resolvedTrackItemForAnalysisContext(context, &playlistIndex, &row),
        f.c().core().workingSet().visibleTrackItems()[0]);
    EXPECT_EQ(row, MVNotFound);
    EXPECT_EQ(playlistIndex, 1);

    // "Play Next" is disabled exactly on the row of the playing track (D, shown first).
    f.c().presenters().playback.playTrackAtIndex(3, 1, false);
    // Loading is asynchronous. The playing track counts as known once the last applied load
    // generation has caught up with the requested one.
    ASSERT_TRUE(f.waitFor([&] {
        return f.c().presenters().playback.lastAppliedLoadGeneration() == f.c().presenters().playback.loadGeneration();
    }));
    EXPECT_FALSE(f.entry(f.openTrackMenu(0), "Play Next")->isEnabled());
    // Rows 1 to 3 are C, B and A. Row 3 is the telling one: D's playlist index is 3, so comparing
    // the row with that index would disable the wrong entry.
    for (const int64_t other : {1, 2, 3}) {
        EXPECT_TRUE(f.entry(f.openTrackMenu(other), "Play Next")->isEnabled()) << other;
    }
}

// What the row shows depends on both the selected track and whose analysis runs: a tempo run
// blocks the BPM button for all tracks, while a key run blocks KEY only on its own track.
TEST(MVMainWindowAnalysis, TheAnalysisRowFollowsTheSelectionAndTheRunningAnalyses)
{
    AnalysisFixture f;
    f.selectRow(MVNotFound);
    EXPECT_FALSE(f.row().tempoAnalyzeButton->isEnabled());
    EXPECT_FALSE(f.row().tempoKeyButton->isEnabled());
    EXPECT_FALSE(f.row().tempoLoudnessButton->isEnabled());
    EXPECT_EQ(f.help(f.row().tempoAnalyzeButton), "Select a playable track first, then analyze BPM.");
    EXPECT_EQ(f.row().tempoKeyButton->title().toStdString(), "KEY");
    EXPECT_EQ(f.row().tempoLoudnessButton->title().toStdString(), "Loudness");
    EXPECT_TRUE(f.row().tempoStatusCapsuleView->isHidden());
    EXPECT_TRUE(f.row().bpmMeterButton->isHidden());

    // Another track's tempo run at 0.4 with an empty phase.
    f.selectRow(0);
    EXPECT_TRUE(f.row().tempoAnalyzeButton->isEnabled());
    f.a().analyzeTempoForSelectedTrack();
    f.selectRow(1);
    const struct {
        double progress;
        const char* text;
    } steps[] = {{0.4, "BPM analysis 40%"}, {1.7, "BPM analysis 100%"}, {NAN, "BPM analysis 0%"}};
    for (const auto& step : steps) {
        f.tempoRuns[0]->progress(step.progress, "");
        MVDrainMainQueue();
        EXPECT_EQ(f.statusText(), step.text);
    }
    // Sets a plain value again, since the last step of the loop left the progress at NaN.
    f.tempoRuns[0]->progress(0.4, "");
    MVDrainMainQueue();
    EXPECT_FALSE(f.row().tempoAnalyzeButton->isEnabled());
    // While another track is analysed, the button stays visible, disabled, and draws the progress
    // itself. For the selected track's own run it would be hidden and the capsule would show the
    // progress.
    EXPECT_FALSE(f.row().tempoAnalyzeButton->isHidden());
    EXPECT_EQ(
        f.help(f.row().tempoAnalyzeButton), "BPM analysis is already running. Wait for the current task to finish.");
    EXPECT_DOUBLE_EQ(f.row().tempoAnalyzeButton->analysisProgress(), 0.4);
    // A key run of another track leaves KEY enabled.
    f.a().analyzeKeyForSelectedTrack();
    f.selectRow(2);
    // The key run belongs to B and C is selected. KEY stays usable because a new key request may
    // replace a running one.
    EXPECT_TRUE(f.row().tempoKeyButton->isEnabled());
    f.finishTempo(f.tempoRuns[0], tempoResult(120, 4));
    EXPECT_EQ(f.c().presenters().selection.currentTrackIndex(), 2); // the user's choice stays selected
    f.selectRow(2);

    // The context label names the selection when another track plays, at most 225 wide.
    EXPECT_EQ(f.a().resolvedSelectedTempoTrackContextTitle(), std::nullopt); // nothing plays
    // The playing track is in no playlist, so it surely differs from the selected one and the
    // label has something to say.
    MVTest::playDetached(f.c(), f.track("playing"));
    std::vector<MVPlaylistItemPtr> items = f.list()->items();
    // 300 characters are far wider than the label may be, so the limit of 225 really comes into
    // play.
    items[2] = items[2]->itemByApplyingEditor([](MVPlaylistItemEditor& e) { e.title = std::string(300, 'x'); });
    f.list()->setItems(items);
    f.c().core().workingSet().resortShownPlaylist();
    f.a().refreshSelectedTempoTrackContextPresentation();
    EXPECT_EQ(f.a().resolvedSelectedTempoTrackContextTitle(), std::string(300, 'x'));
    EXPECT_GT(f.a().selectedTempoTrackContextWidth(), 100);
    EXPECT_LE(f.a().selectedTempoTrackContextWidth(), 225);
    EXPECT_EQ(f.row().selectedTempoTrackContextLabel->maximumWidth(), int(f.a().selectedTempoTrackContextWidth()));
    // The fixture called show on the window itself. TheContextLabelAnimatesOnceTheWindowIsShown
    // goes through showWindowAndActivate, and there the label does slide.
    EXPECT_FALSE(f.a().selectedTempoTrackContextAnimating()); // the window was never shown
    f.c().core().playbackSession().clearPlaying();
}

// The link switches between the automatic 4/4 and a manual 3/4, and each switch is a new tempo
// run. During the run the link already names the meter being worked towards and is disabled.
TEST(MVMainWindowAnalysis, TheMeterLinkSwitchesToTheOtherMeterAndBack)
{
    AnalysisFixture f;
    // The result goes to the item here and to the store on the next line, which is the state a
    // finished analysis leaves behind.
    f.a().applyBPMAnalysisResult(tempoResult(120, 4), 0, 1, false);
    f.bpm->storeResult(tempoResult(120, 4), f.url("A"), f.item(0)->metadataSignature(), MVNotFound, 0, 0);
    f.selectRow(0);
    MVTempoInlineLinkButton* link = f.row().bpmMeterButton;
    EXPECT_FALSE(f.row().tempoStatusCapsuleView->isHidden());
    EXPECT_TRUE(f.row().tempoAnalyzeButton->isHidden());
    ASSERT_FALSE(link->isHidden());
    EXPECT_EQ(link->title().toStdString(), "4/4");
    EXPECT_EQ(f.help(link), "Auto meter is active. Click to switch to 3/4 and re-analyze.");

    f.a().toggleSelectedTrackMeter();
    ASSERT_EQ(f.tempoRuns.size(), 1u);
    EXPECT_EQ(f.tempoRuns[0]->numerator, 3);
    EXPECT_EQ(f.tempoRuns[0]->denominator, 4);
    EXPECT_EQ(link->title().toStdString(), "3/4");
    EXPECT_FALSE(link->isEnabled());
    EXPECT_EQ(f.help(link), "Re-analyzing with a manual meter override.");
    // Detected 4/4, preferred 3/4 and overridden: the detected meter is kept beside the manual
    // one, so the link knows what to return to.
    f.finishTempo(f.tempoRuns[0], tempoResult(90, 4, 3, true));
    EXPECT_EQ(f.item(0)->preferredMeterNumerator(), 3);
    EXPECT_TRUE(link->isEnabled());
    EXPECT_EQ(link->title().toStdString(), "3/4");
    EXPECT_EQ(f.help(link), "Manual meter is active. Click to restore auto meter and re-analyze.");

    f.a().toggleSelectedTrackMeter();
    ASSERT_EQ(f.tempoRuns.size(), 2u);
    // Numerator 0 asks the analyzer for the automatic meter. The 4/4 on the link comes from the
    // earlier detection, not from the request.
    EXPECT_EQ(f.tempoRuns[1]->numerator, 0);
    EXPECT_EQ(link->title().toStdString(), "4/4");
    EXPECT_EQ(f.help(link), "Restoring auto meter and re-analyzing (4/4).");
    f.finishTempo(f.tempoRuns[1], tempoResult(120, 4));

    // Other meters show no link and the toggle does nothing.
    f.a().applyBPMAnalysisResult(tempoResult(100, 6), 1, 1, false);
    // tempoResult gives every positive numerator the denominator 4, so B now has a detected 6/4,
    // for which no link is shown.
    f.selectRow(1);
    EXPECT_TRUE(link->isHidden());
    f.a().toggleSelectedTrackMeter();
    EXPECT_EQ(f.tempoRuns.size(), 2u);
}

// Each way of discarding has its own reach: KEY's menu drops the key result, the tempo menu all
// tempo results of the track, and "Clear All" everything, provided no analysis of the track is
// running.
TEST(MVMainWindowAnalysis, DiscardingResultsRemovesExactlyWhatItSays)
{
    AnalysisFixture f;
    const auto signature = f.item(0)->metadataSignature();
    // The tempo cache keeps one entry per meter: 0/0 for automatic, 3/4 and 4/4. All three are
    // filled so that a reset which removes only the current one is noticed.
    for (const int64_t numerator : {0, 3, 4}) {
        f.bpm->storeResult(tempoResult(100, 4, numerator, numerator == 3), f.url("A"), signature, MVNotFound, numerator,
            numerator ? 4 : 0);
    }
    f.key->storeResult(keyResult(), f.url("A"), signature, MVNotFound);
    f.loudness->storeResult(loudnessResult(true), f.url("A"), signature, MVNotFound);
    f.a().applyBPMAnalysisResult(tempoResult(100, 4, 3, true), 0, 1, false);
    f.selectRow(0);

    // KEY's menu removes the key entry only.
    QMenu* keyMenu = f.row().tempoKeyButton->menu();
    ASSERT_NE(keyMenu, nullptr);
    ASSERT_EQ(keyMenu->actions().size(), 1);
    EXPECT_EQ(keyMenu->actions()[0]->text().toStdString(), "Clear Measurement Result");
    keyMenu->actions()[0]->trigger();
    EXPECT_EQ(f.storedKey("A"), nullptr);
    EXPECT_NE(f.storedLoudness("A"), nullptr);
    EXPECT_NE(f.storedTempo("A", 3), nullptr);
    // With nothing left to discard the button has no menu at all, not an empty one.
    EXPECT_EQ(f.row().tempoKeyButton->menu(), nullptr);

    // The tempo reset removes all three meter entries and returns the track to the automatic meter.
    QMenu* tempoMenu = f.row().tempoStatusCapsuleView->menu();
    ASSERT_NE(tempoMenu, nullptr);
    // The status label, the capsule and the meter link share a single menu, so a secondary click
    // anywhere on the result offers the same reset.
    EXPECT_EQ(f.a().resetMenuForView(f.c().presenters().controlPanel.controlPanelViews().tempoStatusLabel), tempoMenu);
    EXPECT_EQ(f.row().bpmMeterButton->menu(), tempoMenu);
    tempoMenu->actions()[0]->trigger();
    for (const int64_t numerator : {0, 3, 4}) {
        EXPECT_EQ(f.storedTempo("A", numerator), nullptr) << numerator;
    }
    EXPECT_FALSE(f.item(0)->hasBPM());
    EXPECT_EQ(f.item(0)->preferredMeterNumerator(), 0);
    EXPECT_FALSE(f.item(0)->meterWasOverridden());
    EXPECT_EQ(f.statusText(), "BPM not analyzed");
    EXPECT_NE(f.storedLoudness("A"), nullptr);

    // "Clear All…" on a track whose key runs does nothing.
    f.a().analyzeKeyForSelectedTrack();
    QMenu* menu = f.openTrackMenu(0);
    QAction* clearAll = f.entry(menu, "Clear All Measurement Results");
    ASSERT_NE(clearAll, nullptr);
    EXPECT_FALSE(clearAll->isEnabled());
    // Called directly because QAction::trigger does nothing on a disabled action. This checks the
    // presenter's own guard, not just the greyed-out entry.
    f.a().clearAllAnalysisResultsForContextTrack(clearAll);
    EXPECT_NE(f.storedLoudness("A"), nullptr);
    // Without a running analysis it clears the rest and answers whether there was anything.
    f.a().cancelActiveKeyAnalysisTask();
    EXPECT_TRUE(f.a().clearAllAnalysisResultsForTrackItem(f.item(0), 1, 0, false));
    EXPECT_EQ(f.storedLoudness("A"), nullptr);
    // The first call removed the loudness result, the last thing A had, so the second finds
    // nothing and answers false.
    EXPECT_FALSE(f.a().clearAllAnalysisResultsForTrackItem(f.item(0), 1, 0, false));
}

TEST(MVMainWindowAnalysis, TheTrackMenuOffersWhatFitsTheClickedTrack)
{
    AnalysisFixture f;
    QMenu* menu = f.openTrackMenu(1);
    // With no result, no subtitle and nothing playing, these are the basic entries; the clear and
    // subtitle entries appear only when there is something to remove.
    EXPECT_EQ(f.titles(menu),
        (std::vector<std::string>{"Show in File Manager", "Remove from Playlist", "Play Next", "-", "Analyze BPM",
            "Analyze Key", "Analyze Loudness"}));
    EXPECT_FALSE(f.entry(menu, "Play Next")->isEnabled()); // nothing loaded
    EXPECT_EQ(f.c().presenters().selection.currentTrackIndex(), 1);
    // Each analysis entry carries its track as data, so triggering it does not depend on the
    // selection at that moment.
    const QVariantMap context = f.entry(menu, "Analyze Key")->data().toMap();
    EXPECT_EQ(context.value("trackIndex").toLongLong(), 1);
    EXPECT_EQ(context.value("filePath").toString().toStdString(), f.url("B")->path());
    EXPECT_EQ(context.value("displayName").toString().toStdString(), "B");
    f.entry(menu, "Show in File Manager")->trigger();
    ASSERT_EQ(f.revealed.size(), 1u);
    EXPECT_EQ(f.revealed[0].path(), f.url("B")->path());

    // The playing track cannot be queued next; another can. Below the rows: an empty menu.
    f.c().presenters().playback.playTrackAtIndex(0, 1, false);
    // The menu compares with the loaded track, so wait until the requested load has been applied.
    ASSERT_TRUE(f.waitFor([&] {
        return f.c().presenters().playback.lastAppliedLoadGeneration() == f.c().presenters().playback.loadGeneration();
    }));
    EXPECT_FALSE(f.entry(f.openTrackMenu(0), "Play Next")->isEnabled());
    EXPECT_TRUE(f.entry(f.openTrackMenu(1), "Play Next")->isEnabled());
    // Row 9 lies past the four tracks.
    EXPECT_TRUE(f.openTrackMenu(9)->actions().isEmpty());

    // A stored result renames its entry and brings the discard entry.
    f.a().applyBPMAnalysisResult(tempoResult(120, 4), 1, 1, false);
    menu = f.openTrackMenu(1);
    EXPECT_NE(f.entry(menu, "Re-analyze BPM"), nullptr);
    EXPECT_NE(f.entry(menu, "Clear All Measurement Results"), nullptr);
}

// A click outside the selection moves it to the clicked playlist; a click inside a multiple
// selection keeps it. The entries are then enabled to suit the number of playlists selected.
TEST(MVMainWindowAnalysis, ThePlaylistMenuFollowsTheSidebarSelection)
{
    AnalysisFixture f;
    EXPECT_TRUE(f.openPlaylistMenu(0)->actions().isEmpty()); // Temporary
    // Past the last playlist, the menu is filled with nothing.
    EXPECT_TRUE(f.openPlaylistMenu(7)->actions().isEmpty());
    f.selectPlaylists({1}, 1);
    QMenu* menu = f.openPlaylistMenu(2); // not selected: selected and presented first
    EXPECT_EQ(f.c().presenters().selection.selectedPlaylistIndex(), 2);
    EXPECT_EQ(f.titles(menu),
        (std::vector<std::string>{"Rename Playlist", "Convert Playlist to Managed Library", "-", "Delete Playlist"}));
    EXPECT_TRUE(f.entry(menu, "Rename Playlist")->isEnabled());
    f.selectPlaylists({1, 2}, 1);
    menu = f.openPlaylistMenu(2);
    EXPECT_EQ(f.c().presenters().selection.playlistSelectionCoordinator().selectionIndexes(), (MVIndexSet{1, 2}));
    // Renaming and converting work on one playlist, so they are disabled for two; deleting handles
    // several.
    EXPECT_FALSE(f.entry(menu, "Rename Playlist")->isEnabled());
    EXPECT_FALSE(f.entry(menu, "Convert Playlist to Managed Library")->isEnabled());
    EXPECT_TRUE(f.entry(menu, "Delete Playlist")->isEnabled());
}

TEST(MVMainWindowAnalysis, RemovingTheSubtitleAssociationFromTheTrackMenu)
{
    AnalysisFixture f;
    // B.srt lies beside B.wav under the same base name, which is enough for the track to follow it
    // without an association made by hand.
    MVTest::writeFileText(f.folder / "B.srt", "1\n00:00:00,000 --> 00:00:01,000\nhello\n");
    QMenu* menu = f.openTrackMenu(1);
    QAction* remove = f.entry(menu, "Remove Subtitle Association");
    ASSERT_NE(remove, nullptr);
    // It comes right after "Play Next", where the basic menu has its separator.
    EXPECT_EQ(f.titles(menu)[3], "Remove Subtitle Association");
    remove->trigger();
    EXPECT_FALSE(f.c().presenters().subtitles.trackItemHasResolvedSubtitleFollow(f.item(1)));
    // The subtitle file is still on disk, so the entry can stay away only because the removal
    // itself is remembered.
    EXPECT_EQ(f.entry(f.openTrackMenu(1), "Remove Subtitle Association"), nullptr);
    // That memory is in a store shared by the process, not in the fixture's folder, so the entry
    // for B.wav is taken out again here.
    MVSubtitleAssociationStore::sharedStore().removeSubtitleAssociationForTrackAssociationKeys(
        {(f.folder / "B.wav").string()});
}

// Parked runs must not hold up the main thread, and after termination every way of starting an
// analysis has to be closed.
TEST(MVMainWindowAnalysis, AParkedRunLeavesTheWindowServingAndShutdownEndsCommands)
{
    AnalysisFixture f;
    f.selectRow(0);
    f.a().analyzeTempoForSelectedTrack();
    f.a().analyzeKeyForSelectedTrack();
    f.a().analyzeLoudnessForSelectedTrack();
    // Waits until both analyzers have really been entered; before that, a responsive window would
    // prove little.
    ASSERT_TRUE(f.waitFor([&] { return f.tempoRuns[0]->running && f.keyRuns[0]->running; }));
    // The runs are parked on their queues: the window still refreshes and answers clicks.
    f.c().refreshInterface();
    f.selectRow(2);
    QMenu* menu = f.openTrackMenu(2);
    // C is selected while A's key is being analysed, so its own entry remains available.
    EXPECT_TRUE(f.entry(menu, "Analyze Key")->isEnabled());
    f.tempoRuns[0]->report(0.25, "");
    ASSERT_TRUE(f.waitFor([&] { return f.statusText() == "BPM analysis 25%"; }));

    // Termination cancels all three; nothing starts afterwards, not even the meter toggle.
    bool done = false;
    f.c().prepareForTerminationWithCompletion([&] { done = true; });
    // The tasks are gone as soon as the call returns, before the completion has necessarily run.
    EXPECT_TRUE(f.state().run<MVTempoAnalysisKind>().task == nullptr);
    EXPECT_TRUE(f.state().run<MVKeyAnalysisKind>().task == nullptr);
    // Gives B a 4/4 result, so that the meter toggle and "Re-analyze BPM" would have something to
    // do if commands were still accepted.
    f.a().applyBPMAnalysisResult(tempoResult(120, 4), 1, 1, false);
    f.selectRow(1);
    f.a().toggleSelectedTrackMeter();
    f.a().analyzeKeyForSelectedTrack();
    f.entry(f.openTrackMenu(1), "Re-analyze BPM")->trigger();
    EXPECT_EQ(f.tempoRuns.size(), 1u);
    EXPECT_EQ(f.keyRuns.size(), 1u);
    // The completion writes to a local variable by reference, so it gets up to three seconds to
    // arrive while that variable exists. Whether it came is not asserted.
    f.waitFor([&] { return done; }, 3000);
}

// One real run per kind on a generated 30-second file: the result reaches its store and the row.
TEST(MVMainWindowAnalysis, RealRunsReachTheStoresAndTheRow)
{
    AnalysisFixture f(false);
    const int rate = 22050;
    // 22050 × 30 = 661500 mono samples.
    std::vector<float> samples(size_t(rate) * 30);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / rate;
        // beat is the time since the last click. A click every 0.5 s makes 60 / 0.5 = 120 per
        // minute.
        const double beat = std::fmod(t, 0.5); // 120 BPM clicks over an A minor chord
        // A 1 kHz burst of 10 ms that decays as it goes: at its end the factor is exp(-4), about
        // 0.02, so it stops almost without a step.
        const double click = beat < 0.01 ? 0.8 * std::exp(-beat * 400) * std::sin(2 * M_PI * 1000 * t) : 0;
        const double chord
            = 0.12 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 261.63 * t) + std::sin(2 * M_PI * 329.63 * t));
        samples[i] = float(click + chord);
    }
    MVTest::writeWavFile(f.folder / "A.wav", samples, 1, rate, false);
    std::vector<MVPlaylistItemPtr> items = f.list()->items();
    // The fixture's A.wav was 0.1 s long and has just been overwritten, so the item is made anew
    // with the duration of 30 s.
    items[0] = MVPlaylistItem::createWithFileURL(f.url("A"), "A", 30, true, std::nullopt);
    f.list()->setItems(items);
    f.c().core().workingSet().resortShownPlaylist();
    f.selectRow(0);
    f.a().analyzeTempoForSelectedTrack();
    f.a().analyzeKeyForSelectedTrack();
    f.a().analyzeLoudnessForSelectedTrack();
    ASSERT_TRUE(f.waitFor(
        [&] { return !f.a().bpmAnalysisRunning() && !f.a().keyAnalysisRunning() && !f.a().loudnessAnalysisRunning(); },
        240000));
    EXPECT_TRUE(f.errors.empty()) << (f.errors.empty() ? "" : f.errors[0]);
    EXPECT_NE(f.storedTempo("A", 0), nullptr);
    EXPECT_NE(f.storedKey("A"), nullptr);
    EXPECT_NE(f.storedLoudness("A"), nullptr);
    EXPECT_TRUE(f.item(0)->hasBPM());
    // The tempo is measured from audio, so it may differ from 120 by up to 2.
    EXPECT_NEAR(f.item(0)->bpm(), 120, 2);
    EXPECT_NE(f.statusText().find("BPM"), std::string::npos) << f.statusText();
    EXPECT_NE(f.row().tempoKeyButton->title().toStdString(), "KEY");
    EXPECT_NE(f.row().tempoLoudnessButton->title().toStdString(), "Loudness");
}

// The selected track's own tempo run at 0.4, on a real X server: the BPM button gives way to
// the capsule, whose accent bar covers 40 % of it (± 1 px). Re-runs itself under Xvfb.
TEST(MVMainWindowAnalysisScreenshot, MeasuredUnderXvfb)
{
    // Without Xvfb the test is skipped, not failed.
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    // GoogleTest leaves out tests whose name starts with DISABLED_, so the measuring test runs
    // only through this call, in a process that has an X server.
    MVTest::expectOneTestPassed(MVTest::runTestUnderXvfb("MVMainWindowAnalysisScreenshot.DISABLED_OnX11"));
}

TEST(MVMainWindowAnalysisScreenshot, DISABLED_OnX11)
{
    AnalysisFixture f;
    // On the offscreen platform the pixels below would not come from an X screen, so the test
    // stops here.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QWidget* window = f.c().window();
    window->move(40, 40);
    // The screen is grabbed further down, so the window must have been exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    f.selectRow(0);
    f.a().analyzeTempoForSelectedTrack();
    f.tempoRuns[0]->progress(0.4, "");
    MVDrainMainQueue();
    EXPECT_TRUE(f.row().tempoAnalyzeButton->isHidden());
    ASSERT_FALSE(f.row().tempoStatusCapsuleView->isHidden());
    EXPECT_DOUBLE_EQ(f.row().tempoStatusCapsuleView->analysisProgress(), 0.4);

    QImage screen = MVTest::grabSettledScreen();
    screen.copy(QRect(window->pos(), window->size()))
        .save(QString::fromStdString((MVTest::screenshotFolder() / "main-window-analysis-row.png").string()));
    MVAccentOutlineCapsuleView* capsule = f.row().tempoStatusCapsuleView;
    QWidget* row = f.c().presenters().controlPanel.controlPanelViews().analysisRow;
    // The row starts with the capsule: the context label is folded and the BPM button gone.
    EXPECT_EQ(capsule->mapTo(row, QPoint(0, 0)).x(), 0);
    // Global coordinates are used directly as pixel positions in the grabbed image, which holds as
    // long as one image pixel equals one screen unit.
    const auto onScreen = [&](QWidget* view, QPoint point) { return view->mapToGlobal(point); };
    // The panel's own colour, just right of the row's last button.
    QWidget* last = f.row().tempoLoudnessButton;
    const QColor panel = screen.pixelColor(onScreen(last, QPoint(last->width() + 6, last->height() / 2)));
    // The panel's own difference between red and green is the baseline, so a panel that is not
    // quite neutral grey is not mistaken for the bar.
    const int panelTint = panel.red() - panel.green();
    // The bar's end: the last tinted column inside the outline, on any row (the status text
    // crosses some of them).
    int lastTinted = -1;
    // The margins keep the capsule's outline out of the search, since it may be tinted as well.
    for (int y = 3; y < capsule->height() - 3; ++y) {
        for (int x = 2; x < capsule->width() - 4; ++x) {
            const QColor c = screen.pixelColor(onScreen(capsule, QPoint(x, y)));
            // Eight levels above the panel's tint count as bar, which leaves room for small
            // rendering differences.
            if (c.red() - c.green() - panelTint > 8) {
                lastTinted = std::max(lastTinted, x);
            }
        }
    }
    // Columns count from 0, so the width of the bar is lastTinted + 1. For a capsule 101 wide the
    // expected end is 0.5 + 0.4 × 100 = 40.5, and a last tinted column of 39 or 40 passes.
    EXPECT_NEAR(lastTinted + 1, 0.5 + 0.4 * (capsule->width() - 1), 1.0)
        << "bar ends at " << lastTinted << " of " << capsule->width();

    // Another track playing: the row opens with the selected track's name, in ink, before BPM.
    MVTest::playDetached(f.c(), f.track("playing"));
    f.selectRow(2);
    MVVerticallyCenteredLabel* label = f.row().selectedTempoTrackContextLabel;
    screen = MVTest::grabSettledScreen();
    screen.copy(QRect(window->pos(), window->size()))
        .save(QString::fromStdString((MVTest::screenshotFolder() / "main-window-analysis-context.png").string()));
    EXPECT_EQ(label->width(), int(f.a().selectedTempoTrackContextWidth()));
    EXPECT_GT(label->width(), 5);
    // The BPM button starts exactly where the label ends, so no gap is left between them.
    EXPECT_EQ(f.row().tempoAnalyzeButton->mapTo(row, QPoint(0, 0)).x(), label->width());
    const QRect area(label->mapToGlobal(QPoint(0, 0)), label->size());
    int ink = 0;
    // QRect::bottom and right are the last pixels inside the rectangle, hence the inclusive
    // comparisons.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            // Counts pixels whose brightness differs from the panel by more than 40, which means
            // that text was really drawn and not just given room.
            ink += std::abs(c.value() - panel.value()) > 40 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 5);
    f.c().core().playbackSession().clearPlaying();
}

// The main menu's analysis items reach the analyses through the command hooks: a tempo run
// disables BPM and the meter toggle, never KEY, and the menu's KEY item starts a key run.
TEST(MVMainWindowAnalysis, TheMainMenuItemsFollowTheRunningAnalyses)
{
    AnalysisFixture f;
    // A detected 4/4 on the selected track is what makes the meter toggle available at all;
    // without it the check before the run would fail.
    f.a().applyBPMAnalysisResult(tempoResult(120, 4), 0, 1, false);
    f.selectRow(0);
    // Asks the controller as the menu does before it opens. The title it may offer is not looked
    // at.
    const auto enabled = [&](MVMenuAction action) {
        std::optional<std::string> title;
        return f.c().validateUserInterfaceItem(action, "", &title);
    };
    EXPECT_TRUE(enabled(MVMenuAction::AnalyzeTempoForSelectedTrack));
    EXPECT_TRUE(enabled(MVMenuAction::ToggleSelectedTrackMeter));
    f.c().presenters().commands.performMenuAction(MVMenuAction::AnalyzeTempoForSelectedTrack);
    ASSERT_EQ(f.tempoRuns.size(), 1u);
    EXPECT_FALSE(enabled(MVMenuAction::AnalyzeTempoForSelectedTrack));
    EXPECT_FALSE(enabled(MVMenuAction::ToggleSelectedTrackMeter));
    EXPECT_TRUE(enabled(MVMenuAction::AnalyzeKeyForSelectedTrack));
    EXPECT_TRUE(enabled(MVMenuAction::AnalyzeLoudnessForSelectedTrack));
    f.c().presenters().commands.performMenuAction(MVMenuAction::AnalyzeKeyForSelectedTrack);
    f.c().presenters().commands.performMenuAction(MVMenuAction::AnalyzeLoudnessForSelectedTrack);
    EXPECT_EQ(f.keyRuns.size(), 1u);
    EXPECT_EQ(f.loudnessRuns.size(), 1u);
}

// Once the window is on screen the context label slides open over 0.22 s on the shared curve;
// its constraint holds the target at once.
TEST(MVMainWindowAnalysis, TheContextLabelAnimatesOnceTheWindowIsShown)
{
    AnalysisFixture f;
    f.c().showWindowAndActivate();
    // The label slides only after the window counts as presented, so playing and selecting wait
    // for that.
    ASSERT_TRUE(f.waitFor([&] { return f.c().hasPresentedMainWindow(); }));
    MVVerticallyCenteredLabel* label = f.row().selectedTempoTrackContextLabel;
    MVTest::playDetached(f.c(), f.track("playing"));
    f.selectRow(2);
    EXPECT_EQ(label->stringValue().toStdString(), "C");
    // The presenter's width is the final one from the start; the label's maximum width is what
    // grows towards it.
    const double target = f.a().selectedTempoTrackContextWidth();
    EXPECT_GT(target, 5);
    EXPECT_LE(target, 225);
    EXPECT_TRUE(f.a().selectedTempoTrackContextAnimating());
    // 0.11 s is half of the 0.22 s, so the label has to lie strictly between closed and open.
    f.clock->advance(0.11);
    EXPECT_GT(label->maximumWidth(), 0);
    EXPECT_LT(label->maximumWidth(), int(target));
    // Makes 0.31 s in all, safely past the end.
    f.clock->advance(0.2);
    EXPECT_FALSE(f.a().selectedTempoTrackContextAnimating());
    EXPECT_EQ(label->maximumWidth(), int(std::lround(target)));
    // The same state again changes nothing; the selection of the playing track folds it away.
    f.c().refreshNowPlayingStatusPresentation();
    EXPECT_FALSE(f.a().selectedTempoTrackContextAnimating());
    f.c().core().playbackSession().clearPlaying();
    f.c().refreshNowPlayingStatusPresentation();
    EXPECT_EQ(f.a().selectedTempoTrackContextWidth(), 0);
    EXPECT_EQ(label->stringValue().toStdString(), "C"); // the old text stays while it fades
}

// The real control panel's row, driven as a person would: a click on BPM starts the run, the
// row shows it running, the result lands in the capsule; a secondary click on the capsule opens
// its reset menu, whose entry discards the result and brings BPM back.
TEST(MVMainWindowAnalysis, TheControlPanelsRowRunsAnAnalysisAndOffersItsReset)
{
    AnalysisFixture f;
    MVMainWindowControlPanelViews& panel = f.c().presenters().controlPanel.controlPanelViews();
    // The panel's own views are the ones the presentation writes.
    EXPECT_EQ(f.row().tempoAnalyzeButton, panel.tempoAnalyzeButton);
    EXPECT_EQ(f.row().tempoStatusCapsuleView, panel.tempoStatusCapsuleView);
    EXPECT_EQ(f.row().bpmMeterButton, panel.bpmMeterButton);
    EXPECT_EQ(f.row().selectedTempoTrackContextLabel, panel.selectedTempoTrackContextLabel);
    EXPECT_EQ(f.row().controlPanelContentHostView, f.c().chrome().controlPanelContentHostView());
    f.selectRow(0);
    MVTempoActionButton* bpmButton = f.row().tempoAnalyzeButton;
    ASSERT_TRUE(bpmButton->isVisible());
    ASSERT_TRUE(bpmButton->isEnabled());

    // Sends real mouse events, so the button's own connection to the presenter is tested, not only
    // the presenter's method.
    QTest::mouseClick(bpmButton, Qt::LeftButton, Qt::NoModifier, bpmButton->rect().center());
    ASSERT_EQ(f.tempoRuns.size(), 1u);
    EXPECT_EQ(f.tempoRuns[0]->url, f.url("A"));
    f.tempoRuns[0]->report(0.4, "");
    // This report goes through the parked analyzer and the task, so its arrival has to be waited
    // for.
    ASSERT_TRUE(f.waitFor([&] { return f.statusText() == "BPM analysis 40%"; }));
    MVAccentOutlineCapsuleView* capsule = f.row().tempoStatusCapsuleView;
    EXPECT_TRUE(bpmButton->isHidden());
    EXPECT_TRUE(capsule->isVisible());
    EXPECT_TRUE(panel.tempoStatusLabel->isVisible());
    EXPECT_DOUBLE_EQ(capsule->analysisProgress(), 0.4);
    EXPECT_EQ(capsule->height(), std::max(19, bpmButton->sizeHint().height()));
    EXPECT_EQ(capsule->menu(), nullptr); // nothing to discard while it runs

    f.finishTempo(f.tempoRuns[0], tempoResult(128, 4));
    EXPECT_EQ(f.statusText().find("128"), 0u) << f.statusText();
    // -1 is the value for "no analysis running": the capsule draws no bar.
    EXPECT_DOUBLE_EQ(capsule->analysisProgress(), -1);
    ASSERT_TRUE(f.row().bpmMeterButton->isVisible());
    EXPECT_EQ(f.row().bpmMeterButton->title().toStdString(), "4/4");
    EXPECT_TRUE(f.row().bpmMeterButton->isEnabled());

    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4), capsule->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(capsule, &click);
    // The event is delivered before sendEvent returns, so the menu has to open without blocking
    // and is then the active popup.
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu, capsule->menu());
    ASSERT_EQ(f.titles(menu), std::vector<std::string>{"Clear Measurement Result"});
    menu->actions()[0]->trigger();
    // Triggering an entry from code does not close the menu. Left open, it would still be the
    // active popup when KEY's menu is looked for below.
    menu->close();
    EXPECT_EQ(f.storedTempo("A", 0), nullptr);
    EXPECT_FALSE(f.item(0)->hasBPM());
    EXPECT_EQ(f.statusText(), "BPM not analyzed");
    EXPECT_TRUE(capsule->isHidden());
    EXPECT_TRUE(bpmButton->isVisible());

    // KEY and Loudness in the same row: a click starts each; a secondary click on the status
    // label (no capsule menu of its own kind) opens nothing once the tempo result is gone.
    QTest::mouseClick(f.row().tempoKeyButton, Qt::LeftButton, Qt::NoModifier, f.row().tempoKeyButton->rect().center());
    QTest::mouseClick(
        f.row().tempoLoudnessButton, Qt::LeftButton, Qt::NoModifier, f.row().tempoLoudnessButton->rect().center());
    ASSERT_EQ(f.keyRuns.size(), 1u);
    ASSERT_EQ(f.loudnessRuns.size(), 1u);
    // The key run is still parked at this point, so loudness has to report without waiting for it.
    f.loudnessRuns[0]->report(0.5, "Measuring");
    ASSERT_TRUE(f.waitFor([&] { return f.row().tempoLoudnessButton->title() == "Loudness 50%"; }));
    EXPECT_FALSE(f.row().tempoLoudnessButton->isEnabled());
    f.keyRuns[0]->finish(keyResult());
    ASSERT_TRUE(f.waitFor([&] { return f.state().run<MVKeyAnalysisKind>().task == nullptr; }));
    EXPECT_NE(f.row().tempoKeyButton->title().toStdString(), "KEY");
    QContextMenuEvent keyClick(
        QContextMenuEvent::Mouse, QPoint(4, 4), f.row().tempoKeyButton->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(f.row().tempoKeyButton, &keyClick);
    QMenu* keyMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(keyMenu, nullptr);
    keyMenu->actions()[0]->trigger();
    keyMenu->close();
    EXPECT_EQ(f.storedKey("A"), nullptr);
    EXPECT_EQ(f.row().tempoKeyButton->title().toStdString(), "KEY");
}

// A run's progress and result refresh the row the analyses own by themselves: nothing runs
// from the analyses to the controller, the window refreshes at most once for the result, the
// status line follows the row's own signal and the waveform's key markers follow key results
// alone, each through a connection of its own presenter.
TEST(MVMainWindowAnalysis, AResultRefreshesItsOwnRowWithoutTheController)
{
    AnalysisFixture f;
    // The launch's own work (the deferred assembly, the files' metadata) is done before anything
    // is counted.
    f.c().showWindowAndActivate();
    ASSERT_TRUE(f.waitFor([&] { return f.c().hasCompletedFullInterfaceAssembly(); }));
    const MVMetadataResolverPtr& resolver = f.c().core().metadataResolver();
    // Metadata results refresh the window too, and would otherwise be mistaken for refreshes
    // caused by the analysis. Without a resolver there is nothing to wait for.
    ASSERT_TRUE(f.waitFor(
        [&] { return !resolver || (resolver->pendingRequestCount() == 0 && resolver->activeKeyCount() == 0); }));
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    f.selectRow(0);
    // disconnect answers false when there was nothing to disconnect, so it serves here as a check
    // that the analyses have no connection to the controller.
    EXPECT_FALSE(QObject::disconnect(&f.a(), nullptr, &f.c(), nullptr));
    MVMainWindowControlPanelPresenter& panel = f.c().presenters().controlPanel;
    // The spies are created after the launch has settled and the row is selected, so they start at
    // zero and see only what the analyses cause.
    QSignalSpy rowChanges(&f.a(), &MVMainWindowAnalysisPresenter::analysisRowDidChange);
    QSignalSpy keyChanges(&f.a(), &MVMainWindowAnalysisPresenter::keyResultsDidChange);

    f.a().analyzeTempoForSelectedTrack();
    ASSERT_EQ(f.tempoRuns.size(), 1u);
    // The row shows the run at once, before the analyzer has reported anything.
    EXPECT_EQ(f.statusText(), "BPM analysis 0%");
    EXPECT_TRUE(f.row().tempoAnalyzeButton->isHidden());
    f.tempoRuns[0]->report(0.25, "");
    ASSERT_TRUE(f.waitFor([&] { return f.statusText() == "BPM analysis 25%"; }));
    EXPECT_DOUBLE_EQ(f.row().tempoStatusCapsuleView->analysisProgress(), 0.25);

    // Counted from the result on. The launch's metadata may still land meanwhile: each of its
    // merge passes may refresh the window once of its own.
    QSignalSpy refreshes(&f.c(), &MVMainWindowController::nowPlayingTitleDidRefresh);
    const uint64_t merges = resolver ? resolver->mergePassCount() : 0;
    const uint64_t statusLines = panel.playbackStatusLabelRefreshCount();
    const qsizetype rowsBefore = rowChanges.count();
    f.finishTempo(f.tempoRuns[0], tempoResult(128, 4));
    ASSERT_TRUE(MVTest::waitForQuietQueues()); // the result and all that follows it have landed
    EXPECT_EQ(f.statusText().find("128"), 0u) << f.statusText();
    EXPECT_EQ(f.row().bpmMeterButton->title().toStdString(), "4/4");
    EXPECT_FALSE(f.row().bpmMeterButton->isHidden());
    EXPECT_DOUBLE_EQ(f.row().tempoStatusCapsuleView->analysisProgress(), -1);
    // One refresh is allowed for the result and one for each merge pass since the count was taken:
    // if the passes went from 2 to 3, the limit is 1 + 3 - 2 = 2. Adding first keeps the unsigned
    // sum from dropping below zero.
    EXPECT_LE(uint64_t(refreshes.count()), 1 + (resolver ? resolver->mergePassCount() : 0) - merges);
    // Progress had its own signals before rowsBefore was read; the result itself may announce the
    // row exactly once.
    EXPECT_EQ(rowChanges.count(), rowsBefore + 1);
    // One status line for the row's change, one inside the window's refresh if it ran.
    EXPECT_EQ(panel.playbackStatusLabelRefreshCount() - statusLines, uint64_t(1 + refreshes.count()));
    // A tempo result must not make the waveform redraw its key markers.
    EXPECT_EQ(keyChanges.count(), 0);

    // A key result tells the waveform once; the timeline listens itself.
    f.a().analyzeKeyForSelectedTrack();
    ASSERT_EQ(f.keyRuns.size(), 1u);
    f.keyRuns[0]->finish(keyResult());
    ASSERT_TRUE(f.waitFor([&] { return f.state().run<MVKeyAnalysisKind>().task == nullptr; }));
    EXPECT_EQ(keyChanges.count(), 1);
    EXPECT_NE(f.row().tempoKeyButton->title().toStdString(), "KEY");
    // True proves that the connection to the timeline existed. Both of these checks also cut what
    // they find, so they come last in the test.
    EXPECT_TRUE(QObject::disconnect(
        &f.a(), &MVMainWindowAnalysisPresenter::keyResultsDidChange, &f.c().presenters().timeline, nullptr));
    EXPECT_TRUE(QObject::disconnect(&f.a(), &MVMainWindowAnalysisPresenter::analysisRowDidChange, &panel, nullptr));
}

// The panel asks for the search row as its build requires; the sidebar made it first, so one
// set of search views exists.
TEST(MVMainWindowAnalysis, ThePanelFindsTheSearchRowAlreadyBuilt)
{
    AnalysisFixture f;
    const auto& state = f.c().trackSearchController().state();
    // The search row already exists although nothing in this test has asked for it yet.
    ASSERT_NE(state->trackSearchContainerView, nullptr);
    QWidget* row = state->trackSearchContainerView;
    // Asking again has to leave the existing row in place; a second build would replace the
    // pointer or add another field to the window.
    f.c().ensureTrackSearchInterfaceConfigured();
    EXPECT_EQ(state->trackSearchContainerView, row);
    EXPECT_EQ(f.c().window()->findChildren<MVTrackSearchTextField*>().size(), 1);
}
