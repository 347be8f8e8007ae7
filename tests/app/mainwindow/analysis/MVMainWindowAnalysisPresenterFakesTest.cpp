// The analyses on their own, with a stand-in window over a bare working set: a tempo result lands
// on the track it was started for wherever that track went (by the playlist's own order, also
// when the table shows another) and keeps the selection where the user left it; failures are shown except a
// cancellation, a replaced run's late answer is dropped, and nothing starts once the window ends;
// the analysis row follows the selected track and the run. Runs hold on their queues until the
// test ends them; offscreen, with private result stores.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>
#include <cmath>
#include <filesystem>

#include "analysis/key/MVKeyAnalyzer.h"
#include "analysis/tempo/MVBPMAnalyzer.h"
#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/MVMainWindowAnalysisFakes.h"
#include "app/core/MVMainWindowControllerQueues.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/commands/MVMainWindowErrorSheetPresenter.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/panels/MVMainWindowHoverHelpPresenter.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/panels/MVControlPanelBlocks.h"
#include "ui/tracktable/MVTrackResolvedFileCache.h"

namespace fs = std::filesystem;

namespace {

MVBPMAnalysisResultPtr tempoResult(double bpm, int64_t meter)
{
    return std::make_shared<const MVBPMAnalysisResult>(bpm > 0, bpm, "", 0.9, 0.9, 0.8, 0.1, std::nullopt, std::nullopt,
        0.01, meter, meter > 0 ? 4 : 0, 0, 0, false, 30, MVBPMAnalyzer::algorithmVersion(), false, std::nullopt,
        std::nullopt);
}

MVKeyAnalysisResultPtr keyResult()
{
    return MVKeyAnalysisResult::create(
        true, 9, true, 0.8, 0.9, false, 440, 0, 0, 30, {}, 30, MVKeyAnalyzer::algorithmVersion(), std::nullopt);
}

using ApplicationFirst = MVTest::EnglishAppTestApplication;

// The window around the analyses: a shown window whose error sheets the test reads, the playlists
// "List" (A B C D) and "Other" (E) after the Temporary one, "List" selected.
struct StandInWindow final : ApplicationFirst, MVPlaylistWorkingSetHost {
    StandInWindow()
    {
        std::vector<MVPlaylistItemPtr> items;
        for (const char* name : {"A", "B", "C", "D"}) {
            items.push_back(track(name));
        }
        workingSet.loadPlaylists(
            {std::make_shared<MVPlaylist>("list", "List", false, MVPlaylistPlaybackModeSequential, items),
                std::make_shared<MVPlaylist>("other", "Other", false, MVPlaylistPlaybackModeSequential,
                    std::vector<MVPlaylistItemPtr>{track("E")})},
            std::nullopt);
        shownPlaylistIndex = 1;
        workingSet.shownPlaylistMayHaveChanged();
        analysis.setTaskFactory(held.factory());
        analysis.setStores({tempos.get(), keys.get(), loudnesses.get()});
        window.resize(800, 600);
        window.show();
    }
    ~StandInWindow() { held.endAllAndWaitFor(analysis); }

    MVPlaylistItemPtr track(const std::string& name)
    {
        const fs::path path = folder / (name + ".wav");
        if (!fs::exists(path)) {
            MVTest::writeWavFile(path, std::vector<float>(2205, 0.1f), 1, 22050, false);
        }
        return MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(path.string()), name, 0.1, true, std::nullopt);
    }
    std::optional<MVURL> url(const std::string& name) const
    {
        return MVURL::fileURLWithPath((folder / (name + ".wav")).string());
    }
    MVPlaylistPtr list() const { return workingSet.playlistAtIndex(1); }
    MVPlaylistItemPtr item(int64_t index) const { return list()->items()[size_t(index)]; }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> answer;
        for (const MVPlaylistItemPtr& item : list()->items()) {
            answer.push_back(item->title().value_or("") + (item->hasBPM() ? "*" : ""));
        }
        return answer;
    }
    // The analysis row as the control panel builds it.
    void buildRow()
    {
        const MVControlPanelTitleBlock title = MVMakeControlPanelTitleBlock(&window);
        MVMainWindowAnalysisRowViews& row = analysis.rowViews();
        row.tempoAnalyzeButton = title.tempoAnalyzeButton;
        row.tempoKeyButton = title.tempoKeyButton;
        row.tempoLoudnessButton = title.tempoLoudnessButton;
        row.tempoStatusCapsuleView = title.tempoStatusCapsuleView;
        row.tempoStatusLabel = title.tempoStatusLabel;
        row.bpmMeterButton = title.bpmMeterButton;
        row.selectedTempoTrackContextLabel = title.selectedTempoTrackContextLabel;
        row.controlPanelContentHostView = &window;
    }
    // The table's row `row` becomes the selected track, and the row shows it.
    void selectRow(int64_t row)
    {
        selection.currentRow = row;
        analysis.refreshStatusPresentation();
    }
    // The table shows "List" in another order: `order[row]` is the index in the playlist's own
    // order of the track at that row (its own order when empty).
    void showInOrder(const std::vector<int64_t>& order)
    {
        if (order.empty()) {
            workingSet.showShownPlaylistAnew();
            return;
        }
        std::vector<MVPlaylistItemPtr> items;
        for (int64_t index : order) {
            items.push_back(item(index));
        }
        workingSet.showTrackItemsInOrder(std::move(items));
    }
    std::string status() { return analysis.rowViews().tempoStatusLabel->text().toStdString(); }
    bool waitFor(const std::function<bool()>& predicate) { return MVWaitForDrainingMainQueue(predicate, 5000); }
    bool tempoEnded()
    {
        return waitFor([&] { return !analysis.bpmAnalysisRunning(); });
    }

    fs::path folder = MVTest::makeTemporaryDirectory("morvane-analysis-fakes");
    QWidget window;
    std::vector<std::string> errorTexts;
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    MVMainWindowControllerQueues queues = MVMainWindowControllerQueues::create();
    MVURL caches = MVURL::fileURLWithPath((folder / "caches").string(), true);
    std::unique_ptr<MVBPMCacheStore> tempos = MVBPMCacheStore::createInDirectory(caches);
    std::unique_ptr<MVKeyCacheStore> keys = MVKeyCacheStore::createInDirectory(caches);
    std::unique_ptr<MVLoudnessCacheStore> loudnesses = MVLoudnessCacheStore::createInDirectory(caches);
    std::shared_ptr<MVTrackResolvedFileCache> trackFiles = MVTrackResolvedFileCache::create();
    // The sidebar's selected row.
    int64_t shownPlaylistIndex = MVNotFound;
    int64_t workingSetSelectedPlaylistIndex() const override { return shownPlaylistIndex; }
    MVPlaylistWorkingSet workingSet{*this};
    MVPlaybackSession session{workingSet};
    MVTest::StandInAnalysisHost analysisHost;
    MVTest::StandInTrackListSelection selection{workingSet};
    MVTest::HeldAnalyses held;
    MVWindowTermination termination;
    MVMainWindowErrorSheetPresenter errors{termination, &window,
        [this](QWidget*, const std::string&, const std::string& text, std::function<void()> didEnd) {
            errorTexts.push_back(text);
            didEnd();
        },
        nullptr};
    MVMainWindowHoverHelpPresenter hoverHelp{&window};
    MVMainWindowAnalysisPresenter analysis{analysisHost, termination, workingSet, selection, session, *trackFiles,
        queues, errors, hoverHelp, clock, &window};
};

} // namespace

// The tempo run of the selected row (B, in a table sorted another way) ends after a track was put
// above B: the result lands on B where it stands now and is stored for B's file; the selection
// the user moved meanwhile stays. A track removed while it is analysed gets nothing, nor does any
// other; a track still selected when its result lands is selected again.
TEST(MVMainWindowAnalysisPresenterFakes, ATempoResultLandsOnItsOwnTrackWhereverItWent)
{
    StandInWindow window;
    window.showInOrder({3, 2, 1, 0});
    window.selectRow(2);
    QSignalSpy rowChanges(&window.analysis, &MVMainWindowAnalysisPresenter::analysisRowDidChange);
    window.analysis.analyzeTempoForSelectedTrack();
    ASSERT_EQ(window.held.runs.size(), 1u);
    EXPECT_EQ(window.held.runs[0]->url, window.url("B"));

    std::vector<MVPlaylistItemPtr> items = window.list()->items();
    items.insert(items.begin(), window.track("Z"));
    window.workingSet.setItems(*window.list(), items);
    window.showInOrder({4, 3, 2, 1, 0});
    window.selectRow(0);
    window.held.runs[0]->finish(tempoResult(128, 4));
    ASSERT_TRUE(window.tempoEnded());
    EXPECT_EQ(window.titles(), (std::vector<std::string>{"Z", "A", "B*", "C", "D"}));
    EXPECT_DOUBLE_EQ(window.item(2)->bpm(), 128);
    // The shown rows hold the replacement where B stood; the selection stays on the row the user
    // chose meanwhile.
    EXPECT_EQ(window.workingSet.visibleTrackItemAtRow(2, window.list().get()), window.item(2));
    EXPECT_EQ(window.selection.currentRow, 0);
    EXPECT_TRUE(window.selection.selected.empty());
    EXPECT_NE(window.tempos->cachedResultForFileURL(window.url("B"), window.item(2)->metadataSignature(), MVNotFound, 0,
                  0, MVBPMAnalyzer::algorithmVersion()),
        nullptr);
    EXPECT_GE(rowChanges.count(), 1);

    // C is analysed and removed before its answer.
    window.showInOrder({});
    window.selectRow(3);
    window.analysis.analyzeTempoForSelectedTrack();
    ASSERT_EQ(window.held.runs.size(), 2u);
    EXPECT_EQ(window.held.runs[1]->url, window.url("C"));
    items = window.list()->items();
    items.erase(items.begin() + 3);
    window.workingSet.setItems(*window.list(), items);
    window.held.runs[1]->finish(tempoResult(90, 4));
    ASSERT_TRUE(window.tempoEnded());
    EXPECT_EQ(window.titles(), (std::vector<std::string>{"Z", "A", "B*", "D"}));
    EXPECT_TRUE(window.selection.selected.empty());
    EXPECT_EQ(window.tempos->cachedResultForFileURL(window.url("C"),
                  MVPlaylistItem::metadataSignatureForFileURL(window.url("C")), MVNotFound, 0, 0,
                  MVBPMAnalyzer::algorithmVersion()),
        nullptr);

    // D is analysed while it stays selected: its row is selected again, holding the result.
    window.selectRow(3);
    window.analysis.analyzeTempoForSelectedTrack();
    ASSERT_EQ(window.held.runs.size(), 3u);
    window.held.runs[2]->finish(tempoResult(100, 4));
    ASSERT_TRUE(window.tempoEnded());
    EXPECT_EQ(window.titles(), (std::vector<std::string>{"Z", "A", "B*", "D*"}));
    EXPECT_EQ(window.selection.selected, (std::vector<std::tuple<int64_t, int64_t, int64_t>>{{3, 3, 1}}));
    EXPECT_EQ(window.selection.currentRow, 3);
    EXPECT_TRUE(window.errorTexts.empty());
}

// A failed key run shows its error (a generic text when it has none); a cancelled one shows
// nothing. A second request replaces the first, whose late answer stores nothing. Once the window
// ends, no command starts a run.
TEST(MVMainWindowAnalysisPresenterFakes, FailuresAreShownExceptACancellationAndALateAnswerIsDropped)
{
    StandInWindow window;
    window.selectRow(0);
    const struct {
        MVError error;
        const char* shown;
    } failures[] = {
        {MVError::userCancelled(), nullptr},
        {MVError("test", 1, ""), "Key analysis failed."},
        {MVError("test", 2, "Decoder gave up."), "Decoder gave up."},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.error.localizedDescription);
        window.errorTexts.clear();
        window.analysis.analyzeKeyForSelectedTrack();
        window.held.runs.back()->fail(failure.error);
        ASSERT_TRUE(window.waitFor([&] { return !window.analysis.keyAnalysisRunning(); }));
        EXPECT_EQ(
            window.errorTexts, failure.shown ? std::vector<std::string>{failure.shown} : std::vector<std::string>{});
    }

    window.held.runs.clear();
    window.analysis.analyzeKeyForSelectedTrack();
    window.selectRow(1);
    window.analysis.analyzeKeyForSelectedTrack();
    ASSERT_EQ(window.held.runs.size(), 2u);
    EXPECT_EQ(window.held.runs[1]->url, window.url("B"));
    window.held.runs[0]->answerKey(keyResult());
    MVDrainMainQueue();
    EXPECT_TRUE(window.analysis.keyAnalysisRunning());
    EXPECT_EQ(window.keys->cachedResultForFileURL(
                  window.url("A"), window.item(0)->metadataSignature(), MVNotFound, MVKeyAnalyzer::algorithmVersion()),
        nullptr);
    window.held.runs[1]->finish(nullptr, keyResult());
    ASSERT_TRUE(window.waitFor([&] { return !window.analysis.keyAnalysisRunning(); }));
    EXPECT_NE(window.keys->cachedResultForFileURL(
                  window.url("B"), window.item(1)->metadataSignature(), MVNotFound, MVKeyAnalyzer::algorithmVersion()),
        nullptr);

    window.termination.beginPreparing();
    window.analysis.analyzeTempoForSelectedTrack();
    window.analysis.analyzeKeyForSelectedTrack();
    window.analysis.analyzeLoudnessForSelectedTrack();
    EXPECT_EQ(window.held.runs.size(), 2u);
    EXPECT_FALSE(window.analysis.bpmAnalysisRunning() || window.analysis.keyAnalysisRunning()
        || window.analysis.loudnessAnalysisRunning());
}

// Without a selected track the row offers nothing; a selected one can be analysed; a run's
// progress shows in the status text whichever track is selected meanwhile and holds the button
// back; its result names the tempo and the meter of the analysed track, each change told once.
TEST(MVMainWindowAnalysisPresenterFakes, TheRowFollowsTheSelectedTrackAndItsRun)
{
    StandInWindow window;
    window.buildRow();
    MVMainWindowAnalysisRowViews& row = window.analysis.rowViews();
    window.selectRow(MVNotFound);
    EXPECT_FALSE(row.tempoAnalyzeButton->isEnabled());
    EXPECT_FALSE(row.tempoKeyButton->isEnabled());
    EXPECT_TRUE(row.bpmMeterButton->isHidden());

    window.selectRow(0);
    EXPECT_TRUE(row.tempoAnalyzeButton->isEnabled());
    EXPECT_EQ(window.status(), "BPM not analyzed");
    QSignalSpy rowChanges(&window.analysis, &MVMainWindowAnalysisPresenter::analysisRowDidChange);
    window.analysis.analyzeTempoForSelectedTrack();
    ASSERT_EQ(window.held.runs.size(), 1u);
    EXPECT_EQ(window.status(), "BPM analysis 0%");
    window.selectRow(1);
    const struct {
        double progress;
        const char* text;
    } steps[]
        = {{0.4, "BPM analysis 40%"}, {1.7, "BPM analysis 100%"}, {NAN, "BPM analysis 0%"}, {0.25, "BPM analysis 25%"}};
    for (const auto& step : steps) {
        const qsizetype before = rowChanges.count();
        window.held.runs[0]->progress(step.progress, "");
        ASSERT_TRUE(window.waitFor([&] { return rowChanges.count() == before + 1; }));
        EXPECT_EQ(window.status(), step.text);
    }
    EXPECT_FALSE(row.tempoAnalyzeButton->isEnabled());

    const qsizetype before = rowChanges.count();
    window.held.runs[0]->finish(tempoResult(128, 4));
    ASSERT_TRUE(window.tempoEnded());
    EXPECT_EQ(rowChanges.count(), before + 1);
    window.selectRow(0);
    EXPECT_EQ(window.status().find("128"), 0u) << window.status();
    EXPECT_FALSE(row.bpmMeterButton->isHidden());
    EXPECT_EQ(row.bpmMeterButton->title().toStdString(), "4/4");
    EXPECT_TRUE(row.tempoAnalyzeButton->isEnabled());
    window.selectRow(1);
    EXPECT_EQ(window.status(), "BPM not analyzed");
}
