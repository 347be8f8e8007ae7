/*
 * Builds a task whose analyzer function hands its arguments on to MVLoudnessAnalyzer::analyzeURL;
 * the base class template does the rest. The progress rule is the shared one, reached through a
 * function of this task's own.
 */
#include "analysis/loudness/MVLoudnessAnalysisTask.h"

#include "analysis/loudness/MVLoudnessAnalyzer.h"

std::shared_ptr<MVLoudnessAnalysisTask> MVLoudnessAnalysisTask::create(std::optional<MVURL> fileURL,
    std::optional<std::string> metadataSignature, int64_t playbackChannelIndex, std::optional<std::string> displayName,
    ProgressHandler progressHandler, CompletionHandler completionHandler)
{
    Analyzer analyzer = [](const std::optional<MVURL>& url, int64_t channelIndex, const ProgressHandler& progress,
                            const CancellationHandler& cancellation) {
        return MVLoudnessAnalyzer::analyzeURL(url, channelIndex, progress, cancellation);
    };
    std::shared_ptr<MVLoudnessAnalysisTask> task(
        new MVLoudnessAnalysisTask(std::move(analyzer), std::move(fileURL), std::move(metadataSignature),
            playbackChannelIndex, std::move(displayName), std::move(progressHandler), std::move(completionHandler)));
    // Set before the task is handed out, so a caller cannot get hold of a task that lacks this
    // progress rule.
    task->m_shouldPublishProgress = MVLoudnessAnalysisTaskShouldPublishProgress;
    return task;
}

bool MVLoudnessAnalysisTaskShouldPublishProgress(
    MVAnalysisProgressLimiter& limiter, const std::optional<std::string>& phase, double progress, double now)
{
    return MVAnalysisTaskShouldPublishProgress(limiter, phase, progress, now);
}
