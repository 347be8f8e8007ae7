/*
 * Turns a boost in dB into a bounded state and a linear gain, mapping locked or non-finite input
 * to no boost, and gives the limiter's output size for drawing.
 */
#include "media/MVGainStage.h"

float MVGainControllerClampedDB(float dB)
{
    if (!std::isfinite(dB)) {
        return 0.0f;
    }
    return dB < 0.0f ? 0.0f : (dB > MVGainControllerMaximumDB ? MVGainControllerMaximumDB : dB);
}

MVGainControllerState MVGainControllerStateMake(bool unlocked, float dB)
{
    if (!unlocked) {
        return {false, 0.0f};
    }
    return {true, MVGainControllerClampedDB(dB)};
}

float MVGainProcessorLinearGainForDecibels(float dB)
{
    if (!std::isfinite(dB) || dB <= MVGainStageDeadBand) {
        return 1.0f;
    }
    // Amplitude rather than power, hence 20: 20 dB gives 10, 6 dB about 1.995.
    return std::pow(10.0f, dB / 20.0f);
}

float MVGainProcessorApplyTransferToMagnitude(float magnitude, float gainLinear)
{
    if (!std::isfinite(magnitude) || !(magnitude > 0.0f)) {
        return 0.0f;
    }
    return std::fabs(MVGainProcessorApplyTransferToSample(magnitude, gainLinear));
}
