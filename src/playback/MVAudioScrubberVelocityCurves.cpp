/*
 * Turns scrub input into sound parameters with stateless functions: a time or velocity is bounded
 * and NaN replaced, then a curve value is derived from it. The stream rate builds on the varispeed
 * rate, and the effective preview volume on the velocity's volume factor, so a change to either
 * base curve reaches both. The frame counts share one rounding helper, and most have a floor that
 * matters only at low sample rates.
 */
#include "playback/MVAudioScrubberVelocityCurves.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kVarispeedMinimumRate = 0.46;
constexpr double kVarispeedMaximumRate = 3.05;
constexpr double kVarispeedRatio = 6.630434782608695; // 3.05 / 0.46
constexpr double kVarispeedFullVelocity = 0.11;
constexpr double kVarispeedExponent = 1.35;
constexpr double kRestVelocity = 0.0005;
constexpr double kVelocityLimit = 3.0;
constexpr double kCrossfadeShapeExponent = 0.42;

uint32_t framesForSeconds(uint32_t sampleRate, double seconds)
{
    return uint32_t(std::llround(seconds * double(sampleRate)));
}

} // namespace

double MVClampScrubTime(double time, double duration)
{
    const double upper = duration > 0 ? duration : time;
    double result = time;
    if (std::isnan(result) || result > upper) {
        result = upper;
    }
    // A NaN time without a positive duration leaves `upper` NaN too, so NaN is tested again here
    // and gives 0.
    if (std::isnan(result) || result < 0) {
        return 0.0;
    }
    return result;
}

double MVScrubVarispeedRateForVelocity(double velocity)
{
    const double magnitude = std::fabs(velocity);
    const double s = std::isnan(magnitude) ? 0.0 : std::min(magnitude / kVarispeedFullVelocity, 1.0);
    // For |v| = 0.055, s is 0.5 and s^1.35 about 0.39, which gives a rate near 0.97.
    const double rate = kVarispeedMinimumRate * std::pow(kVarispeedRatio, std::pow(s, kVarispeedExponent));
    // Keeps rounding in pow from carrying the rate past either limit.
    return std::clamp(rate, kVarispeedMinimumRate, kVarispeedMaximumRate);
}

double MVScrubStreamRateForVelocity(double velocity, bool idle)
{
    if (idle || std::isnan(velocity) || std::fabs(velocity) <= kRestVelocity) {
        return 1.0;
    }
    // The varispeed rate is always positive, so the direction is put back here: −0.2 gives −3.05.
    return std::copysign(MVScrubVarispeedRateForVelocity(velocity), velocity);
}

double MVScrubPreviewVolumeFactorForVelocity(double velocity)
{
    const double magnitude = std::isnan(velocity) ? 0.0 : std::fabs(velocity);
    const double factor = 0.68 - 0.24 * std::sqrt(std::min(magnitude / 1.1, 1.0));
    return std::clamp(factor, 0.0, 1.0);
}

float MVScrubEffectivePreviewVolume(float volume, double velocity)
{
    const double level = std::isnan(volume) ? 0.0 : std::clamp(double(volume), 0.0, 1.0);
    return float(level * MVScrubPreviewVolumeFactorForVelocity(velocity));
}

double MVShapedScrubCrossfadeProgress(double progress)
{
    const double clamped = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    // An exponent below 1 makes the fade rise early: progress 0.25 gives about 0.56.
    return std::pow(clamped, kCrossfadeShapeExponent);
}

double MVClampedScrubVelocity(double velocity)
{
    return std::isnan(velocity) ? 0.0 : std::clamp(velocity, -kVelocityLimit, kVelocityLimit);
}

uint32_t MVScrubRetargetCrossfadeFrameCount(uint32_t sampleRate)
{
    return std::max<uint32_t>(96, framesForSeconds(sampleRate, 0.01));
}

uint32_t MVScrubQueuedPreviewTargetFrameCount(uint32_t sampleRate)
{
    return std::max<uint32_t>(256, framesForSeconds(sampleRate, 0.022));
}

uint32_t MVScrubSourceCacheFrameCount(uint32_t sampleRate)
{
    return std::max<uint32_t>(2048, framesForSeconds(sampleRate, 1.6));
}

uint32_t MVScrubSourceCacheLeadInFrameCount(uint32_t sampleRate)
{
    return framesForSeconds(sampleRate, 0.45);
}

uint32_t MVScrubTransientHighCutFrameCount(uint32_t sampleRate)
{
    return std::max<uint32_t>(1, framesForSeconds(sampleRate, 0.0018));
}
