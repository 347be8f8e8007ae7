#pragma once

// Stand-ins for the tests that make the analysis presenter (and what uses it) without a main
// window: a track table that may show its playlist in another order, a host and the selections
// that record what the presenter asks and sets, and analyses that hold on their queue until the test lets them end.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/tracklist/MVTrackListSelection.h"
#include "library/MVPlaylist.h"
#include "platform/MVError.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "tracklist/MVPlaylistWorkingSet.h"

namespace MVTest {

// The track table of the selected playlist: `order[row]` is the index in the playlist's own order
// of the track shown at that row (the playlist's own order when empty).
struct StandInTrackTable {
    std::vector<int64_t> order;

    int64_t indexForRow(int64_t row, const MVPlaylistPtr& playlist) const
    {
        const int64_t count = playlist ? int64_t(playlist->items().size()) : 0;
        if (row < 0 || row >= count) {
            return MVNotFound;
        }
        return order.empty() ? row : (row < int64_t(order.size()) ? order[size_t(row)] : MVNotFound);
    }
    MVPlaylistItemPtr itemAtRow(int64_t row, const MVPlaylistPtr& playlist) const
    {
        return MVPlaylistWorkingSet::trackAtIndex(indexForRow(row, playlist), playlist.get());
    }
    int64_t rowForItem(const MVPlaylistItemPtr& item, const MVPlaylistPtr& playlist) const
    {
        const int64_t index = playlist && item ? playlist->indexOfItem(item.get()) : MVNotFound;
        if (index == MVNotFound || order.empty()) {
            return index;
        }
        for (size_t row = 0; row < order.size(); ++row) {
            if (order[row] == index) {
                return int64_t(row);
            }
        }
        return MVNotFound;
    }
};

// The analysis presenter's window: the row its menu opened on, whether it has been shown.
class StandInAnalysisHost final : public MVMainWindowAnalysisPresenterHost {
public:
    int64_t analysisPresenterLastContextMenuTrackRow() const override { return contextMenuRow; }
    bool analysisPresenterWindowPresented() const override { return presented; }

    bool presented = false;
    int64_t contextMenuRow = MVNotFound;
};

// The window's selections as the analyses read and set them: the playlist shown is the working
// set's, the table's active row is `currentRow`; each track selection applied is recorded as
// (row, index in the playlist's own order, playlist).
class StandInTrackListSelection final : public MVTrackListSelection {
public:
    explicit StandInTrackListSelection(const MVPlaylistWorkingSet& workingSet)
        : m_workingSet(workingSet)
    {
    }

    int64_t selectedPlaylistIndex() const override { return m_workingSet.selectedPlaylistIndex(); }
    int64_t currentTrackIndex() const override { return currentRow; }
    void setCurrentTrackIndex(int64_t index) override { currentRow = index; }
    void setSelectedPlaylistIndex(int64_t) override { }
    int64_t applyProgrammaticPlaylistSelectionIndexes(const MVIndexSet&, int64_t activeRow) override
    {
        return activeRow;
    }
    void applyActivatedPlaylistSelectionUpdate(const std::optional<MVTableListSelectionUpdate>&) override { }
    MVTableListSelectionUpdate applyProgrammaticTrackSelectionIndexes(
        const MVIndexSet& indexes, int64_t activeRow, int64_t) override
    {
        MVTableListSelectionUpdate update;
        update.selectionIndexes = indexes;
        update.activeRow = activeRow;
        return update;
    }
    void applyResolvedTrackSelectionUpdate(const std::optional<MVTableListSelectionUpdate>& update,
        int64_t manualTrackIndex, int64_t playlistIndex) override
    {
        selected.emplace_back(update ? update->activeRow : MVNotFound, manualTrackIndex, playlistIndex);
    }
    void clearProgrammaticTrackSelectionForPlaylistAtIndex(int64_t) override { }
    void refreshSelections() override { }

    int64_t currentRow = MVNotFound;
    std::vector<std::tuple<int64_t, int64_t, int64_t>> selected;

private:
    const MVPlaylistWorkingSet& m_workingSet;
};

// Analyses on stand-in analyzers: each run holds on its queue until the test ends it (or it is
// cancelled) and then answers what it was given. The runs are kept in the order they were made.
class HeldAnalyses {
public:
    struct Run {
        std::string kind;
        std::optional<MVURL> url;
        std::string name;
        int64_t meterNumerator = 0;
        // The presenter's own handlers: a report as the run would send it, or an answer that
        // arrives late, after the run was replaced (its cancel came after its last check).
        std::function<void(double, const std::string&)> progress;
        std::function<void(MVBPMAnalysisResultPtr)> answerTempo;
        std::function<void(MVKeyAnalysisResultPtr)> answerKey;

        // Ends the run with a result of its kind (the other two stay null) or an error.
        void finish(MVBPMAnalysisResultPtr tempoResult, MVKeyAnalysisResultPtr keyResult = nullptr,
            MVLoudnessAnalysisResultPtr loudnessResult = nullptr, std::optional<MVError> failure = std::nullopt)
        {
            std::lock_guard lock(mutex);
            tempo = std::move(tempoResult);
            key = std::move(keyResult);
            loudness = std::move(loudnessResult);
            error = std::move(failure);
            ended = true;
            changed.notify_all();
        }
        void fail(MVError failure) { finish(nullptr, nullptr, nullptr, std::move(failure)); }
        // On the analysis queue: until ended or cancelled.
        void hold(const std::function<bool()>& cancelled)
        {
            started = true;
            std::unique_lock lock(mutex);
            while (!ended) {
                if (cancelled && cancelled()) {
                    error = MVError::userCancelled();
                    return;
                }
                changed.wait_for(lock, std::chrono::milliseconds(5));
            }
        }

        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false;
        std::atomic<bool> started{false};
        MVBPMAnalysisResultPtr tempo;
        MVKeyAnalysisResultPtr key;
        MVLoudnessAnalysisResultPtr loudness;
        std::optional<MVError> error;
    };

    ~HeldAnalyses() { endAll(); }

    // Every run still held ends as cancelled (before the queues go).
    void endAll()
    {
        for (const auto& run : runs) {
            run->fail(MVError::userCancelled());
        }
    }

    // Ends every held run and waits until the presenter has heard that none of its analyses runs.
    void endAllAndWaitFor(const MVMainWindowAnalysisPresenter& analysis)
    {
        endAll();
        EXPECT_TRUE(MVWaitForDrainingMainQueue(
            [&] {
                return !analysis.bpmAnalysisRunning() && !analysis.keyAnalysisRunning()
                    && !analysis.loudnessAnalysisRunning();
            },
            20000));
    }

    MVMainWindowAnalysisTaskFactory factory()
    {
        MVMainWindowAnalysisTaskFactory factory;
        factory.maker<MVTempoAnalysisKind>() =
            [this](const std::optional<MVURL>& url, const std::optional<std::string>& signature, int64_t channel,
                int64_t numerator, int64_t denominator, const std::string& name,
                MVBPMAnalysisTask::ProgressHandler progress, MVBPMAnalysisTask::CompletionHandler completion) {
                auto run = add("tempo", url, name);
                run->meterNumerator = numerator;
                run->progress = progress;
                run->answerTempo = [completion](MVBPMAnalysisResultPtr result) { completion(result, std::nullopt); };
                return MVBPMAnalysisTask::createWithAnalyzer(
                    [run](const std::optional<MVURL>&, int64_t, int64_t, int64_t, const MVBPMProgressHandler&,
                        const MVBPMCancellationHandler& cancelled, MVError* error) -> MVBPMAnalysisResultPtr {
                        run->hold(cancelled);
                        std::lock_guard lock(run->mutex);
                        if (run->error && error != nullptr) {
                            *error = *run->error;
                        }
                        return run->tempo;
                    },
                    url, signature, channel, numerator, denominator, name, std::move(progress), std::move(completion));
            };
        factory.maker<MVKeyAnalysisKind>()
            = [this](const std::optional<MVURL>& url, const std::optional<std::string>& signature, int64_t channel,
                  const std::string& name, MVAnalysisTask<MVKeyAnalysisResult>::ProgressHandler progress,
                  MVAnalysisTask<MVKeyAnalysisResult>::CompletionHandler completion) {
                  return tonal<MVKeyAnalysisResult>(
                      "key", url, signature, channel, name, std::move(progress), std::move(completion));
              };
        factory.maker<MVLoudnessAnalysisKind>()
            = [this](const std::optional<MVURL>& url, const std::optional<std::string>& signature, int64_t channel,
                  const std::string& name, MVAnalysisTask<MVLoudnessAnalysisResult>::ProgressHandler progress,
                  MVAnalysisTask<MVLoudnessAnalysisResult>::CompletionHandler completion) {
                  return tonal<MVLoudnessAnalysisResult>(
                      "loudness", url, signature, channel, name, std::move(progress), std::move(completion));
              };
        return factory;
    }

    std::vector<std::shared_ptr<Run>> runs;

private:
    std::shared_ptr<Run> add(const std::string& kind, const std::optional<MVURL>& url, const std::string& name)
    {
        auto run = std::make_shared<Run>();
        run->kind = kind;
        run->url = url;
        run->name = name;
        runs.push_back(run);
        return run;
    }

    template <typename Result>
    std::shared_ptr<MVAnalysisTask<Result>> tonal(const std::string& kind, const std::optional<MVURL>& url,
        const std::optional<std::string>& signature, int64_t channel, const std::string& name,
        typename MVAnalysisTask<Result>::ProgressHandler progress,
        typename MVAnalysisTask<Result>::CompletionHandler completion)
    {
        auto run = add(kind, url, name);
        run->progress = progress;
        if constexpr (std::is_same_v<Result, MVKeyAnalysisResult>) {
            run->answerKey = [completion](MVKeyAnalysisResultPtr result) { completion(result, std::nullopt); };
        }
        return MVAnalysisTask<Result>::createWithAnalyzer(
            [run](const std::optional<MVURL>&, int64_t, const typename MVAnalysisTask<Result>::ProgressHandler&,
                const typename MVAnalysisTask<Result>::CancellationHandler& cancelled)
                -> MVResult<std::shared_ptr<const Result>> {
                run->hold(cancelled);
                std::lock_guard lock(run->mutex);
                if (run->error) {
                    return *run->error;
                }
                if constexpr (std::is_same_v<Result, MVKeyAnalysisResult>) {
                    return run->key;
                } else {
                    return run->loudness;
                }
            },
            url, signature, channel, name, std::move(progress), std::move(completion));
    }
};

} // namespace MVTest
