#pragma once

// One background loudness analysis of one track through MVLoudnessAnalyzer (see MVAnalysisTask.h for
// the lifecycle and the thread contract). The completion receives exactly what the analyzer
// returned: a result, or its error.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analysis/common/MVAnalysisTask.h"
#include "analysis/loudness/MVLoudnessAnalysisResult.h"

class MVLoudnessAnalysisTask : public MVAnalysisTask<MVLoudnessAnalysisResult> {
public:
    static std::shared_ptr<MVLoudnessAnalysisTask> create(std::optional<MVURL> fileURL,
        std::optional<std::string> metadataSignature, int64_t playbackChannelIndex,
        std::optional<std::string> displayName, ProgressHandler progressHandler, CompletionHandler completionHandler);

private:
    using MVAnalysisTask::MVAnalysisTask;
};

// The rate limiter of this task's progress (MVAnalysisTaskShouldPublishProgress).
bool MVLoudnessAnalysisTaskShouldPublishProgress(
    MVAnalysisProgressLimiter& limiter, const std::optional<std::string>& phase, double progress, double now);
