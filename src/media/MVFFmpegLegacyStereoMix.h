#pragma once

// The legacy stereo mix: a 2 x n gain matrix from the source channels' role keys with fixed
// gains per role, for files of more than two channels without a reliable layout. Pure
// functions, safe on any thread.

#include <cstdint>
#include <string>
#include <vector>

// Row-major 2 x n gains: element [row * n + channel], row 0 left, row 1 right; empty for n <= 0.
// Channels without a role of fixed gains are spread by position: the first to the left, the
// second to the right, the rest equally to both sides.
std::vector<double> MVFFmpegCreateLegacyStereoMixMatrix(const std::vector<std::string>& roleKeys, int64_t channelCount);

// True, with the gains written where asked, when the role has fixed gains; false, with
// nothing written, otherwise (empty and generic "CH<n>" keys have none).
bool MVFFmpegLegacyStereoMixGainsForRoleKey(const std::string& roleKey, double* leftGain, double* rightGain);

// Scales each row whose absolute gains sum to more than 2 so that they sum to 2.
void MVFFmpegNormalizeLegacyStereoMixMatrix(std::vector<double>& matrix, int64_t channelCount);

// The key trimmed of white space and line breaks, upper-cased.
std::string MVFFmpegNormalizedRoleKey(const std::string& roleKey);
