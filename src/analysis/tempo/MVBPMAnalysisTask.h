#pragma once

// One cancellable background tempo analysis of one track through MVBPMAnalyzer. The task holds no
// analysis logic: it runs the facade once on its queue with its cancelled flag as the
// cancellation callback, and forwards the facade's progress and answer unless cancelled.
//
// Threads: create and cancel on any thread (in the program, the main thread). The run, every
// progress call and the completion happen on the queue given to startOnQueue, in order; handlers
// that touch the interface move to the main queue themselves. `cancel` sets one atomic flag: a
// task cancelled before its run starts never calls the facade and reports nothing; one cancelled
// while running drops its progress from then on and reports nothing (the engine stops at its
// next inner-loop check). A cancel that lands after the flag's last check does not stop the completion, so
// callers ignore reports of tasks that are no longer current. The completion is called at most
// once, after all progress, with exactly one of a result and an error. Engine runs are one at a
// time process-wide, so tasks on a concurrent queue wait for each other.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "analysis/tempo/MVBPMAnalysisResult.h"
#include "analysis/tempo/MVBPMAnalyzer.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"

class MVBPMAnalysisTask : public std::enable_shared_from_this<MVBPMAnalysisTask> {
public:
    using ProgressHandler = std::function<void(double fraction, const std::string& phase)>;
    using CompletionHandler = std::function<void(MVBPMAnalysisResultPtr result, std::optional<MVError> error)>;
    // The facade's analysis operation; tests put a stand-in in its place.
    using Analyzer = std::function<MVBPMAnalysisResultPtr(const std::optional<MVURL>& url, int64_t channelIndex,
        int64_t meterNumerator, int64_t meterDenominator, const MVBPMProgressHandler& progress,
        const MVBPMCancellationHandler& cancellation, MVError* error)>;

    // Not started. The preferred numerator keeps 3 or 4 (else 0) and the denominator is 4 with a
    // numerator, else 0 (the given denominator is not used). A missing display name becomes the
    // URL's last path component, or "".
    static std::shared_ptr<MVBPMAnalysisTask> create(std::optional<MVURL> fileURL,
        std::optional<std::string> metadataSignature, int64_t playbackChannelIndex, int64_t preferredMeterNumerator,
        int64_t preferredMeterDenominator, std::optional<std::string> displayName, ProgressHandler progressHandler,
        CompletionHandler completionHandler);
    static std::shared_ptr<MVBPMAnalysisTask> createWithAnalyzer(Analyzer analyzer, std::optional<MVURL> fileURL,
        std::optional<std::string> metadataSignature, int64_t playbackChannelIndex, int64_t preferredMeterNumerator,
        int64_t preferredMeterDenominator, std::optional<std::string> displayName, ProgressHandler progressHandler,
        CompletionHandler completionHandler);

    const std::optional<MVURL>& fileURL() const { return m_fileURL; }
    // Carried for the caller (the key of the stored result); the task does not read it.
    const std::optional<std::string>& metadataSignature() const { return m_metadataSignature; }
    int64_t playbackChannelIndex() const { return m_playbackChannelIndex; }
    int64_t preferredMeterNumerator() const { return m_preferredMeterNumerator; }
    int64_t preferredMeterDenominator() const { return m_preferredMeterDenominator; }
    const std::string& displayName() const { return m_displayName; }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // Queues one run on `queue`, or on MVDispatchQueue::global() without one; returns at once.
    // The run keeps the task alive. Callers start a task once.
    void startOnQueue(MVDispatchQueuePtr queue = nullptr);
    // Never cleared.
    void cancel() { m_cancelled.store(true, std::memory_order_release); }

private:
    MVBPMAnalysisTask(Analyzer analyzer, std::optional<MVURL> fileURL, std::optional<std::string> metadataSignature,
        int64_t playbackChannelIndex, int64_t preferredMeterNumerator, std::optional<std::string> displayName,
        ProgressHandler progressHandler, CompletionHandler completionHandler);
    void mv_run();

    const Analyzer m_analyzer;
    const std::optional<MVURL> m_fileURL;
    const std::optional<std::string> m_metadataSignature;
    const int64_t m_playbackChannelIndex;
    const int64_t m_preferredMeterNumerator;
    const int64_t m_preferredMeterDenominator;
    const std::string m_displayName;
    const ProgressHandler m_progressHandler;
    const CompletionHandler m_completionHandler;
    std::atomic<bool> m_cancelled{false};
};

// 3 and 4 stay; anything else becomes 0.
int64_t MVBPMAnalysisTaskSupportedMeterNumerator(int64_t numerator);
