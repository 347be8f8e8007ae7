/*
 * Derives the samples to display from the analysed ones in two steps: the layout projection folds
 * or spreads the channels, then the gain curve runs over each projected value. A step with nothing
 * to change passes the shared pointer through without copying, so the result may be the very
 * object the caller handed in.
 */
#include "analysis/waveform/MVWaveformSource.h"

#include <cmath>

#include "foundation/MVStoredPreferences.h"
#include "platform/MVNotFound.h"

namespace {

constexpr float kUnityTolerance = 5e-4f;

} // namespace

int64_t MVWaveformSourceChannelCountForLayout(int64_t layout)
{
    return MVNormalizedWaveformChannelLayout(layout) == 1 ? 2 : 1;
}

int64_t MVWaveformAnalysisChannelLayoutForSource(
    int64_t preferredLayout, int64_t selectedChannelIndex, int64_t sourceChannelCount)
{
    if (selectedChannelIndex != MVNotFound || sourceChannelCount == 1) {
        return 0;
    }
    return 1;
}

MVWaveformSamples MVWaveformSourceProjectedSamples(
    const MVWaveformSamples& samples, int64_t analysisLayout, int64_t displayLayout)
{
    if (!samples || samples->empty()) {
        return samples;
    }
    const size_t s = static_cast<size_t>(MVWaveformSourceChannelCountForLayout(analysisLayout));
    const size_t d = static_cast<size_t>(MVWaveformSourceChannelCountForLayout(displayLayout));
    if (samples->size() % s != 0 || s == d) {
        return samples;
    }
    // Six stereo values shown as mono give 6 / 2 = 3 slices and three results, so the pair 0.2,
    // 0.7 becomes 0.7; three mono values shown as stereo give six.
    const size_t slices = samples->size() / s;
    std::vector<float> projected(slices * d);
    const std::vector<float>& values = *samples;
    for (size_t i = 0; i < slices; ++i) {
        const float a = values[i * s];
        const float b = s == 2 ? values[i * s + 1] : a;
        if (d == 1) {
            projected[i] = std::isnan(a) ? b : (a > b ? a : b);
        } else {
            projected[2 * i] = a;
            projected[2 * i + 1] = b;
        }
    }
    return std::make_shared<const std::vector<float>>(std::move(projected));
}

MVWaveformSamples MVWaveformSource::displayWaveformSamplesFromRawSamples(const MVWaveformSamples& rawSamples,
    int64_t analysisChannelLayout, int64_t displayChannelLayout, MVGainControllerState gainState) const
{
    MVWaveformSamples projected
        = MVWaveformSourceProjectedSamples(rawSamples, analysisChannelLayout, displayChannelLayout);
    if (!projected || projected->empty()) {
        return projected;
    }
    // A locked gain counts as 0 dB, whatever gainDB holds, and so ends at the unity return below.
    const float linear = MVGainProcessorLinearGainForDecibels(gainState.unlocked ? gainState.gainDB : 0.0f);
    if (std::fabs(linear - 1.0f) <= kUnityTolerance) {
        return projected;
    }
    // The projection may still be the caller's raw samples, which are const and shared, so the
    // gain goes into a copy and the next gain change starts from unscaled values.
    std::vector<float> shown(*projected);
    for (float& value : shown) {
        value = MVGainProcessorApplyTransferToMagnitude(value, linear);
    }
    return std::make_shared<const std::vector<float>>(std::move(shown));
}
