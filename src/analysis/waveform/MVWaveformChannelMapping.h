#pragma once

// How a file's source channels become the one or two channels the waveform analyses: a single
// selected channel, the resampler's own downmix for a layout whose speaker positions are
// reliable, or a fixed-gain stereo fold for a guessed or partly unnamed layout.
// Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/MVFFmpegDecoderSourceRoles.h"

using MVWaveformRoleKeys = std::vector<std::string>;

// The 2 x count stereo fold, row-major (row 0 left, row 1 right, stride `count`); empty for a
// count of 0 or less. Unknown keys are placed by position: the first left, the second right,
// the rest shared equally by both sides.
std::vector<double> MVWaveformAnalyzerCreateLegacyStereoMixMatrix(const MVWaveformRoleKeys& keys, int64_t count);

// The mixing decision for a source of `count` channels.
enum class MVWaveformMixKind {
    SelectedChannel, // one row keeping only the selected channel
    LegacyStereo, // the stereo fold above
    Resampler, // no matrix: the resampler's own downmix
};
struct MVWaveformMixPlan {
    MVWaveformMixKind kind = MVWaveformMixKind::Resampler;
    // Keys the stereo fold is built from.
    MVWaveformRoleKeys foldKeys;
};
// `selectedChannelIndex` is MVNotFound for the whole file; `roles` are the source keys as the
// decoder resolves them. A stereo waveform folds exactly when, and with the keys with which,
// playback's legacy stereo mix folds, so that it shows what plays.
MVWaveformMixPlan MVWaveformAnalyzerMixPlan(const MVFFmpegDecoderSourceRoles& roles, int64_t count,
    bool layoutWasDefaulted, int64_t resolvedLayout, int64_t selectedChannelIndex);
