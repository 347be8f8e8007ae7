#pragma once

// What the waveform view shows of an analysed waveform: the layout to analyse a source in (so a
// stereo-capable source is always analysed in stereo), and the displayed samples derived from the
// analysed ones (stereo folded to mono or mono spread to stereo, then the playback gain's curve),
// so that switching the displayed layout or the gain never needs a new analysis.
// Pure functions; any thread.

#include <cstdint>

#include "analysis/waveform/MVWaveformTypes.h"
#include "media/MVGainStage.h"

// 2 for the stereo code (after normalising the stored preference), 1 for every other code.
int64_t MVWaveformSourceChannelCountForLayout(int64_t layout);

// 0 when a channel is selected (anything but MVNotFound) or the source has exactly one channel;
// 1 otherwise, also for a source that reports no channel count. The preference does not decide.
int64_t MVWaveformAnalysisChannelLayoutForSource(
    int64_t preferredLayout, int64_t selectedChannelIndex, int64_t sourceChannelCount);

// Stereo to mono takes the larger of each pair; mono to stereo doubles each value. Samples that
// are empty or not whole slices of the analysis layout come back unchanged. Null stays null.
MVWaveformSamples MVWaveformSourceProjectedSamples(
    const MVWaveformSamples& samples, int64_t analysisLayout, int64_t displayLayout);

class MVWaveformSource {
public:
    // The projection with the gain's transfer applied to every value (unchanged when the gain is
    // locked or within 5e-4 of unity).
    MVWaveformSamples displayWaveformSamplesFromRawSamples(const MVWaveformSamples& rawSamples,
        int64_t analysisChannelLayout, int64_t displayChannelLayout, MVGainControllerState gainState) const;
};
