/*
 * Sets up a background task whose work is a call to MVKeyAnalyzer; the running itself is left to
 * the base class. The analyzer is wrapped in a function and handed over with the track's data and
 * both handlers.
 */
#include "analysis/key/MVKeyAnalysisTask.h"

#include "analysis/key/MVKeyAnalyzer.h"

std::shared_ptr<MVKeyAnalysisTask> MVKeyAnalysisTask::create(std::optional<MVURL> fileURL,
    std::optional<std::string> metadataSignature, int64_t playbackChannelIndex, std::optional<std::string> displayName,
    ProgressHandler progressHandler, CompletionHandler completionHandler)
{
    Analyzer analyzer = [](const std::optional<MVURL>& url, int64_t channelIndex, const ProgressHandler& progress,
                            const CancellationHandler& cancellation) {
        return MVKeyAnalyzer::analyzeURL(url, channelIndex, progress, cancellation);
    };
    std::shared_ptr<MVKeyAnalysisTask> task(
        new MVKeyAnalysisTask(std::move(analyzer), std::move(fileURL), std::move(metadataSignature),
            playbackChannelIndex, std::move(displayName), std::move(progressHandler), std::move(completionHandler)));
    // Set before the caller receives the task, so the limiter is in place when the task is first
    // used.
    task->m_shouldPublishProgress = MVKeyAnalysisTaskShouldPublishProgress;
    return task;
}

// The limiter is passed by reference because it carries its state from one call to the next.
bool MVKeyAnalysisTaskShouldPublishProgress(
    MVAnalysisProgressLimiter& limiter, const std::optional<std::string>& phase, double progress, double now)
{
    return MVAnalysisTaskShouldPublishProgress(limiter, phase, progress, now);
}
