#pragma once

// The gain boost's value type and its per-sample arithmetic: dB → linear gain, the clamp that
// keeps the stage from ever attenuating, and the soft limiter that keeps boosted samples
// inside full scale (identity up to a knee at 0.985, then an inverse-tangent approach to 1.0).
// Pure functions in single precision; real-time safe; any thread.

#include <cmath>
#include <cstdint>

inline constexpr float MVGainControllerMaximumDB = 20.0f;
// Values within this of 0 dB or of a linear gain of 1 count as unity.
inline constexpr float MVGainStageDeadBand = 0.0005f;
inline constexpr double MVGainProcessorRampDurationSeconds = 0.01;
inline constexpr float MVSoftLimiterKnee = 0.985f;
inline constexpr float MVSoftLimiterHeadroom = 1.0f - 0.985f; // 0.014999986 in single precision
inline constexpr float MVSoftLimiterScale = 0.63661975f; // 2 / π

// The boost as a value: a switch and an amount in dB (finite, 0 ... 20; 0 whenever locked).
struct MVGainControllerState {
    bool unlocked = false;
    float gainDB = 0.0f;
    bool operator==(const MVGainControllerState&) const = default;
};

// NaN or an infinity → 0; otherwise clamped to 0 ... 20.
float MVGainControllerClampedDB(float dB);
// Unlocked: {true, clamped dB}; locked: {false, 0}.
MVGainControllerState MVGainControllerStateMake(bool unlocked, float dB);
// 1 for a non-finite or (near-)non-positive dB value, else 10^(dB / 20).
float MVGainProcessorLinearGainForDecibels(float dB);

// The gain when finite and above 1, else 1.
inline float MVClampedGainLinear(float gain)
{
    return (std::isfinite(gain) && gain > 1.0f) ? gain : 1.0f;
}

inline float MVSoftLimitedSample(float y)
{
    if (!std::isfinite(y)) {
        return 0.0f;
    }
    const float magnitude = std::fabs(y);
    if (magnitude <= MVSoftLimiterKnee) {
        return y;
    }
    const float over = std::fmax(0.0f, (magnitude - MVSoftLimiterKnee) / MVSoftLimiterHeadroom);
    const float limited
        = std::fmin(1.0f, MVSoftLimiterKnee + MVSoftLimiterHeadroom * MVSoftLimiterScale * std::atan(over));
    return std::copysign(limited, y);
}

// The boost followed by the limiter. At unity gain the sample passes untouched (only a
// non-finite sample becomes 0), so nothing is limited when no boost is on.
inline float MVGainProcessorApplyTransferToSample(float sample, float gainLinear)
{
    const float g = MVClampedGainLinear(gainLinear);
    if (std::fabs(g - 1.0f) <= MVGainStageDeadBand) {
        return std::isfinite(sample) ? sample : 0.0f;
    }
    const float y = sample * g;
    if (!std::isfinite(y)) {
        return std::copysign(1.0f, sample);
    }
    return MVSoftLimitedSample(y);
}

// For drawing: 0 for a magnitude that is not finite or not positive, else the transfer's size.
float MVGainProcessorApplyTransferToMagnitude(float magnitude, float gainLinear);
