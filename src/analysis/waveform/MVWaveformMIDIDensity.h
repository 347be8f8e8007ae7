#pragma once

// The overview of a Standard MIDI File, drawn from its notes since it has no audio: each slice
// grows with the number and velocity of the notes sounding in it. Same form as an audio
// waveform (n values, or 2n equal pairs for stereo layout 1). Runs on the caller's thread.

#include <cstdint>
#include <filesystem>

#include "analysis/waveform/MVWaveformPeakBins.h"
#include "media/MVMIDISequence.h"

// Reads the file and builds the density; null with the reader's error when it cannot be read,
// null without an error after cancellation.
MVWaveformSamples MVWaveformAnalyzerMIDIDensityData(
    const std::filesystem::path& url, uint64_t n, int64_t layout, MVWaveformProgressContext* context, MVError* error);
// The density of a sequence already read; null only after cancellation or when the memory
// cannot be had (then with a POSIX 12 error).
MVWaveformSamples MVWaveformAnalyzerMIDIDensityDataForSequence(
    const MVMIDISequence& sequence, uint64_t n, int64_t layout, MVWaveformProgressContext* context, MVError* error);
