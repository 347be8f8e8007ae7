/*
 * Shapes blocks of interleaved samples in place to soften the starts and the fast passages of the
 * preview. Both high cuts turn the drag velocity into a fraction from 0 to 1, bend it with a power
 * curve into a corner frequency, and turn that into a smoothing coefficient for a one-pole filter.
 * The fades and the transient cut keep nothing between calls, while the filter class carries one
 * value per stage and channel from block to block. Where its state cannot be allocated, a cut
 * leaves the block as it came.
 */
#include "playback/MVAudioScrubberFilters.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "playback/MVAudioScrubberVelocityCurves.h"

namespace {

constexpr double kSafetyFadeInSeconds = 0.0028;
constexpr double kHighCutTopHz = 21000.0;
constexpr double kHighCutRangeHz = 10000.0;
constexpr double kHighCutExponent = 1.6;
constexpr double kHighCutSecondStageRatio = 0.92;
constexpr double kTransientTopHz = 17000.0;
constexpr double kTransientRangeHz = 9200.0;
constexpr double kTransientExponent = 1.1;
constexpr double kTransientOpening = 0.35;
constexpr double kFullSpeedVelocity = 1.1;

// Direction does not matter, and NaN counts as no movement: -0.55 gives 0.5, and 1.1 or faster
// gives 1.
double speedFraction(double velocity)
{
    const double magnitude = std::isnan(velocity) ? 0.0 : std::fabs(velocity);
    return std::min(magnitude / kFullSpeedVelocity, 1.0);
}

// The coefficient of a one-pole low pass with its corner at `hz`.
double onePoleCoefficient(double hz, uint32_t sampleRate)
{
    const double rate = sampleRate == 0 ? 1.0 : double(sampleRate);
    // A coefficient near 1 follows the input closely, a small one smooths heavily: 21,000 Hz at
    // 48,000 Hz gives about 0.94. A sample rate of 0 is taken as 1 to avoid dividing by zero.
    return std::clamp(1.0 - std::exp(-2.0 * std::numbers::pi * hz / rate), 0.0, 1.0);
}

} // namespace

void MVApplyScrubPreviewEdgeFades(float* samples, uint32_t frameCount, uint32_t channelCount, uint32_t sampleRate,
    bool fadeIn, bool fadeOut, double seconds)
{
    if (!samples || frameCount == 0 || channelCount == 0 || !(seconds > 0)) {
        return;
    }
    const long long wanted = std::max(0LL, std::llround(seconds * double(sampleRate)));
    // Half the block is the limit so that the two ramps never overlap. At 48,000 Hz, 2.8 ms asks
    // for 134 frames, but a block of 100 frames gets 50, and a block of one frame gets no fade.
    const uint32_t n = uint32_t(std::min<long long>(wanted, frameCount / 2));
    for (uint32_t i = 0; i < n; ++i) {
        const float gain = float(std::sin(std::numbers::pi / 2.0 * double(i + 1) / double(n + 1)));
        if (fadeIn) {
            float* frame = samples + size_t(i) * channelCount;
            for (uint32_t c = 0; c < channelCount; ++c) {
                frame[c] *= gain;
            }
        }
        if (fadeOut) {
            float* frame = samples + size_t(frameCount - 1 - i) * channelCount;
            for (uint32_t c = 0; c < channelCount; ++c) {
                frame[c] *= gain;
            }
        }
    }
}

void MVApplyScrubPreviewSafetyFadeIn(float* samples, uint32_t frameCount, uint32_t channelCount, uint32_t sampleRate)
{
    MVApplyScrubPreviewEdgeFades(samples, frameCount, channelCount, sampleRate, true, false, kSafetyFadeInSeconds);
}

void MVApplyScrubTransientHighCut(
    float* samples, uint32_t frameCount, uint32_t channelCount, uint32_t sampleRate, double velocity)
{
    if (!samples || frameCount == 0 || channelCount == 0) {
        return;
    }
    const uint32_t n = std::min(MVScrubTransientHighCutFrameCount(sampleRate), frameCount);
    const double s = speedFraction(velocity);
    const double b
        = onePoleCoefficient(kTransientTopHz - kTransientRangeHz * std::pow(s, kTransientExponent), sampleRate);
    std::vector<float> state;
    try {
        // Starting from the first frame rather than from zero lets that frame through unchanged,
        // so the filter adds no dip of its own at the start.
        state.assign(samples, samples + channelCount);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // A single frame takes the ramp's end value, since n - 1 would divide by zero.
        const double ramp = n < 2 ? 1.0 : double(i) / double(n - 1);
        // With b at 0.8 the coefficient climbs from 0.8 to 0.8 + 0.2 × 0.35 = 0.87 on the last
        // treated frame.
        const float coefficient = float(b + (1.0 - b) * kTransientOpening * ramp);
        float* frame = samples + size_t(i) * channelCount;
        for (uint32_t c = 0; c < channelCount; ++c) {
            state[c] += coefficient * (frame[c] - state[c]);
            frame[c] = state[c];
        }
    }
}

void MVScrubHighCutFilter::reset()
{
    std::fill(m_firstStage.begin(), m_firstStage.end(), 0.0f);
    std::fill(m_secondStage.begin(), m_secondStage.end(), 0.0f);
}

bool MVScrubHighCutFilter::resize(uint32_t channelCount)
{
    try {
        m_firstStage.assign(channelCount, 0.0f);
        m_secondStage.assign(channelCount, 0.0f);
        m_channelCount = channelCount;
        return true;
    } catch (const std::bad_alloc&) {
        // The second assignment can fail after the first has succeeded, so both stages are emptied
        // to stay the same size.
        m_firstStage.clear();
        m_secondStage.clear();
        m_channelCount = 0;
        return false;
    }
}

void MVScrubHighCutFilter::apply(
    float* samples, uint32_t frameCount, uint32_t channelCount, uint32_t sampleRate, double velocity)
{
    if (!samples || frameCount == 0 || channelCount == 0) {
        return;
    }
    // After a failed resize the stored count is 0, so the next block tries the allocation again.
    if (channelCount != m_channelCount && !resize(channelCount)) {
        return;
    }
    const double s = speedFraction(velocity);
    // At full speed the corner is 11,000 Hz, which at 48,000 Hz gives coefficients of about 0.76
    // and 0.70 for the two stages.
    const double a1 = onePoleCoefficient(kHighCutTopHz - kHighCutRangeHz * std::pow(s, kHighCutExponent), sampleRate);
    const float first = float(a1);
    const float second = float(std::clamp(kHighCutSecondStageRatio * a1, 0.0, 1.0));
    for (uint32_t i = 0; i < frameCount; ++i) {
        float* frame = samples + size_t(i) * channelCount;
        for (uint32_t c = 0; c < channelCount; ++c) {
            m_firstStage[c] += first * (frame[c] - m_firstStage[c]);
            m_secondStage[c] += second * (m_firstStage[c] - m_secondStage[c]);
            frame[c] = m_secondStage[c];
        }
    }
}
