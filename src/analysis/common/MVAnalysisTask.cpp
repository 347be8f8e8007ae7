/*
 * Gates the progress reports of one run against a limiter that the caller owns, with the time
 * passed in by the caller.
 */
#include "analysis/common/MVAnalysisTask.h"

#include <chrono>
#include <cmath>

double MVAnalysisTaskMonotonicSeconds()
{
    // The monotonic clock counts from boot, so it is never 0 (which marks "never published").
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool MVAnalysisTaskShouldPublishProgress(
    MVAnalysisProgressLimiter& limiter, const std::optional<std::string>& phase, double progress, double now)
{
    const std::string text = phase.value_or(std::string());
    const bool publish = limiter.lastPublishTime <= 0.0 || progress >= 0.999
        || text != limiter.lastPhase.value_or(std::string()) || std::fabs(progress - limiter.lastProgress) >= 0.02
        || now - limiter.lastPublishTime >= 0.08;
    if (!publish) {
        // A dropped report leaves the limiter untouched, so small moves add up: after 0.50, 0.51
        // is dropped and 0.53 passes.
        return false;
    }
    limiter.lastProgress = progress;
    limiter.lastPublishTime = now;
    limiter.lastPhase = text;
    return true;
}
