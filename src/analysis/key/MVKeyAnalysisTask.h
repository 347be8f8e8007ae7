#pragma once

// One background key analysis of one track through MVKeyAnalyzer (see MVAnalysisTask.h for
// the lifecycle and the thread contract). The completion receives exactly what the analyzer
// returned: a result, or its error.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analysis/common/MVAnalysisTask.h"
#include "analysis/key/MVKeyAnalysisResult.h"

class MVKeyAnalysisTask : public MVAnalysisTask<MVKeyAnalysisResult> {
public:
    static std::shared_ptr<MVKeyAnalysisTask> create(std::optional<MVURL> fileURL,
        std::optional<std::string> metadataSignature, int64_t playbackChannelIndex,
        std::optional<std::string> displayName, ProgressHandler progressHandler, CompletionHandler completionHandler);

private:
    using MVAnalysisTask::MVAnalysisTask;
};

// The rate limiter of this task's progress (MVAnalysisTaskShouldPublishProgress).
bool MVKeyAnalysisTaskShouldPublishProgress(
    MVAnalysisProgressLimiter& limiter, const std::optional<std::string>& phase, double progress, double now);
