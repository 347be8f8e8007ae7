/*
 * Folds the source channels to stereo by filling a two-row gain matrix column by column. Each
 * channel's key is normalised and looked up in the role table, and a failed lookup falls back to
 * gains chosen by the channel's index. The row limit runs last, because a row's sum is known only
 * once every column is filled.
 */
#include "media/MVFFmpegLegacyStereoMix.h"

#include <cmath>
#include <optional>

#include "media/MVChannelRoleKeys.h"
#include "media/MVChannelRoleTable.h"
#include "media/MVFFmpegSourceRoleKeys.h"

namespace {

constexpr double kMaximumRowSum = 2.0;
constexpr double kRowSumEpsilon = 2.220446049250313e-16; // 2^-52

} // namespace

std::string MVFFmpegNormalizedRoleKey(const std::string& roleKey)
{
    return MVNormalizedRoleKey(roleKey);
}

bool MVFFmpegLegacyStereoMixGainsForRoleKey(const std::string& roleKey, double* leftGain, double* rightGain)
{
    const std::string key = MVFFmpegNormalizedRoleKey(roleKey);
    if (key.empty() || MVFFmpegRoleKeyLooksGeneric(key)) {
        return false;
    }
    const std::optional<MVStereoFoldGains> gains = MVStereoFoldGainsForRoleKey(key);
    if (!gains) {
        return false;
    }
    if (leftGain != nullptr) {
        *leftGain = gains->left;
    }
    if (rightGain != nullptr) {
        *rightGain = gains->right;
    }
    return true;
}

std::vector<double> MVFFmpegCreateLegacyStereoMixMatrix(const std::vector<std::string>& roleKeys, int64_t channelCount)
{
    if (channelCount <= 0) {
        return {};
    }
    const size_t n = static_cast<size_t>(channelCount);
    std::vector<double> matrix(2 * n, 0.0);
    // A single channel goes to both sides at full gain whatever its key says, without lookup or
    // scaling.
    if (n == 1) {
        matrix[0] = 1.0;
        matrix[1] = 1.0;
        return matrix;
    }
    // With n = 6 each of the four later channels gets 0.5 / 4 = 0.125 per side, so an
    // all-positional row sums to 1.5, under the limit.
    const double share = n > 2 ? 0.5 / static_cast<double>(n - 2) : 0.0;
    for (size_t channel = 0; channel < n; ++channel) {
        // A key list shorter than the channel count reads as empty keys, which take the positional
        // gains.
        const std::string key = channel < roleKeys.size() ? roleKeys[channel] : std::string();
        double left = 0.0;
        double right = 0.0;
        if (!MVFFmpegLegacyStereoMixGainsForRoleKey(key, &left, &right)) {
            left = channel == 0 ? 1.0 : channel == 1 ? 0.0 : share;
            right = channel == 0 ? 0.0 : channel == 1 ? 1.0 : share;
        }
        matrix[channel] = left;
        matrix[n + channel] = right;
    }
    MVFFmpegNormalizeLegacyStereoMixMatrix(matrix, channelCount);
    return matrix;
}

void MVFFmpegNormalizeLegacyStereoMixMatrix(std::vector<double>& matrix, int64_t channelCount)
{
    if (channelCount <= 0 || matrix.size() < 2 * static_cast<size_t>(channelCount)) {
        return;
    }
    const size_t n = static_cast<size_t>(channelCount);
    for (size_t row = 0; row < 2; ++row) {
        double sum = 0.0;
        for (size_t channel = 0; channel < n; ++channel) {
            sum += std::fabs(matrix[row * n + channel]);
        }
        // A row summing to 2.5 is scaled by 0.8; quieter rows are never raised, and the other row
        // keeps its own scale.
        if (sum > kMaximumRowSum && sum > kRowSumEpsilon) {
            const double scale = kMaximumRowSum / sum;
            for (size_t channel = 0; channel < n; ++channel) {
                matrix[row * n + channel] *= scale;
            }
        }
    }
}
