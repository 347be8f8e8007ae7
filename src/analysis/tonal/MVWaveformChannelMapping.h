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

// The largest sum of absolute gains one row of the stereo fold may have.
inline constexpr double MVWaveformAnalyzerLegacyStereoMaxSideGainSum = 2.0;

// The layout's channel count; 0 for no layout or a count that is not positive.
int64_t MVWaveformAnalyzerResolvedChannelCount(const AVChannelLayout* layout);
// The role key of an FFmpeg channel id (AVChannel), "" for an id without one.
std::string MVWaveformAnalyzerRoleKeyForChannel(int channel);
// One key per channel, "CH<n>" (1-based) where the channel is unnamed; empty for no channels.
MVWaveformRoleKeys MVWaveformAnalyzerRoleKeysForChannelLayout(const AVChannelLayout* layout);
// "CH1" ... "CH<count>"; empty for a count of 0 or less.
MVWaveformRoleKeys MVWaveformAnalyzerGenericRoleKeysForChannelCount(int64_t count);
// Trimmed of white space and line breaks, upper-cased; "" for none.
std::string MVWaveformAnalyzerNormalizedRoleKey(const std::optional<std::string>& key);
// "CH" followed by at least one decimal digit and nothing else, after normalising.
bool MVWaveformAnalyzerRoleKeyLooksGeneric(std::string_view key);
// The canonical keys of exactly `count` named channels, or empty (wrong count, an empty or
// generic key, or no canonical form of that count).
MVWaveformRoleKeys MVWaveformAnalyzerSemanticRoleKeysOrEmpty(const MVWaveformRoleKeys& keys, int64_t count);

// The fixed (left, right) gains of a key; false for a key outside the table (empty and
// generic keys included), with nothing written.
bool MVWaveformAnalyzerLegacyStereoMixGainsForRoleKey(std::string_view key, double* leftGain, double* rightGain);
// The 2 x count stereo fold, row-major (row 0 left, row 1 right, stride `count`); empty for a
// count of 0 or less. Unknown keys are placed by position: the first left, the second right,
// the rest shared equally by both sides.
std::vector<double> MVWaveformAnalyzerCreateLegacyStereoMixMatrix(const MVWaveformRoleKeys& keys, int64_t count);
// Scales every row whose absolute gains sum to more than 2 down to a sum of 2.
void MVWaveformAnalyzerNormalizeLegacyStereoMixMatrix(std::vector<double>& matrix, int64_t count);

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
