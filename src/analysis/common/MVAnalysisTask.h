#pragma once

// One background key or loudness analysis of one track: runs the analyzer on a queue, passes its
// progress on at a limited rate and reports the outcome once, unless the task was cancelled.
// MVKeyAnalysisTask and MVLoudnessAnalysisTask are this one design with their own analyzer.
//
// Threads: create and cancel on any thread (in the program, the main thread). The work, every
// progress call and the completion run on the queue given to startOnQueue (never the main queue
// unless asked); handlers move to the main queue themselves. `cancel` sets one atomic flag: a
// task cancelled before its work starts calls nothing and never runs the analyzer; one cancelled
// while running drops its progress from then on and never calls its completion. A cancel after
// the analyzer returned and the flag was checked does not stop the completion: callers ignore
// completions of tasks that are no longer their active task.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"

// The rate limiter's state for one run: last published progress, last publish time (monotonic
// seconds), last phase text.
struct MVAnalysisProgressLimiter {
    double lastProgress = -1.0;
    double lastPublishTime = 0.0;
    std::optional<std::string> lastPhase;
};

// Seconds on the monotonic clock (always > 0).
double MVAnalysisTaskMonotonicSeconds();
// Publish the first report, a report of 0.999 or more, a new phase text, a move of 0.02 or more
// either way, or any report 0.08 s or more after the last one; publishing updates the state.
bool MVAnalysisTaskShouldPublishProgress(
    MVAnalysisProgressLimiter& limiter, const std::optional<std::string>& phase, double progress, double now);

template <typename Result> class MVAnalysisTask : public std::enable_shared_from_this<MVAnalysisTask<Result>> {
public:
    using ResultPtr = std::shared_ptr<const Result>;
    using ProgressHandler = std::function<void(double progress, const std::string& phase)>;
    using CompletionHandler = std::function<void(ResultPtr result, std::optional<MVError> error)>;
    using CancellationHandler = std::function<bool()>;
    using Analyzer = std::function<MVResult<ResultPtr>(const std::optional<MVURL>& url, int64_t channelIndex,
        const ProgressHandler& progress, const CancellationHandler& cancellation)>;

    // A task on any analyzer (the named tasks pass theirs). A missing display name becomes the
    // URL's last path component, or "" without one.
    static std::shared_ptr<MVAnalysisTask> createWithAnalyzer(Analyzer analyzer, std::optional<MVURL> fileURL,
        std::optional<std::string> metadataSignature, int64_t playbackChannelIndex,
        std::optional<std::string> displayName, ProgressHandler progressHandler, CompletionHandler completionHandler)
    {
        return std::shared_ptr<MVAnalysisTask>(new MVAnalysisTask(std::move(analyzer), std::move(fileURL),
            std::move(metadataSignature), playbackChannelIndex, std::move(displayName), std::move(progressHandler),
            std::move(completionHandler)));
    }

    virtual ~MVAnalysisTask() = default;

    const std::optional<MVURL>& fileURL() const { return m_fileURL; }
    // Carried for the caller (the key of the stored result); the task does not read it.
    const std::optional<std::string>& metadataSignature() const { return m_metadataSignature; }
    int64_t playbackChannelIndex() const { return m_playbackChannelIndex; }
    const std::string& displayName() const { return m_displayName; }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // Queues one run on `queue`, or on the global queue without one. The run keeps the task alive.
    void startOnQueue(MVDispatchQueuePtr queue = nullptr)
    {
        if (!queue) {
            queue = MVDispatchQueue::global();
        }
        queue->async([self = this->shared_from_this()] { self->mv_run(); });
    }

    // Never cleared.
    void cancel() { m_cancelled.store(true, std::memory_order_release); }

protected:
    // The rate limiter of the progress reports; a named task sets its own.
    using ProgressLimiter = bool (*)(
        MVAnalysisProgressLimiter& limiter, const std::optional<std::string>& phase, double progress, double now);
    ProgressLimiter m_shouldPublishProgress = MVAnalysisTaskShouldPublishProgress;

    MVAnalysisTask(Analyzer analyzer, std::optional<MVURL> fileURL, std::optional<std::string> metadataSignature,
        int64_t playbackChannelIndex, std::optional<std::string> displayName, ProgressHandler progressHandler,
        CompletionHandler completionHandler)
        : m_analyzer(std::move(analyzer))
        , m_fileURL(std::move(fileURL))
        , m_metadataSignature(std::move(metadataSignature))
        , m_playbackChannelIndex(playbackChannelIndex)
        , m_displayName(displayName ? std::move(*displayName) : mv_defaultDisplayName(m_fileURL))
        , m_progressHandler(std::move(progressHandler))
        , m_completionHandler(std::move(completionHandler))
    {
    }

private:
    static std::string mv_defaultDisplayName(const std::optional<MVURL>& url)
    {
        if (!url || url->path().empty() || url->path() == "/") {
            return {};
        }
        return url->lastPathComponent();
    }

    void mv_run()
    {
        if (isCancelled() || !m_analyzer) {
            return;
        }
        MVAnalysisProgressLimiter limiter;
        const ProgressHandler progress = [this, &limiter](double value, const std::string& phase) {
            if (isCancelled() || !m_progressHandler) {
                return;
            }
            if (m_shouldPublishProgress(limiter, phase, value, MVAnalysisTaskMonotonicSeconds())) {
                m_progressHandler(value, phase);
            }
        };
        MVResult<ResultPtr> outcome
            = m_analyzer(m_fileURL, m_playbackChannelIndex, progress, [this] { return isCancelled(); });
        if (isCancelled() || !m_completionHandler) {
            return;
        }
        if (outcome) {
            m_completionHandler(std::move(*outcome), std::nullopt);
        } else {
            m_completionHandler(nullptr, outcome.error());
        }
    }

    const Analyzer m_analyzer;
    const std::optional<MVURL> m_fileURL;
    const std::optional<std::string> m_metadataSignature;
    const int64_t m_playbackChannelIndex;
    const std::string m_displayName;
    const ProgressHandler m_progressHandler;
    const CompletionHandler m_completionHandler;
    std::atomic<bool> m_cancelled{false};
};
