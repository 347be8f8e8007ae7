#include "media/MVFFmpegLegacyStereoMix.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "platform/MVText.h"

#include "media/MVFFmpegSourceRoleKeys.h"

namespace {

constexpr double kSqrtHalf = 0.70710678118654757;
constexpr double kMaximumRowSum = 2.0;
constexpr double kRowSumEpsilon = 2.220446049250313e-16; // 2^-52

struct FixedGains {
    std::string_view key;
    double left;
    double right;
};

constexpr std::array kFixedGains = {
    FixedGains{"M", 1.0, 1.0},
    FixedGains{"L", 1.0, 0.0},
    FixedGains{"R", 0.0, 1.0},
    FixedGains{"C", kSqrtHalf, kSqrtHalf},
    FixedGains{"BC", kSqrtHalf, kSqrtHalf},
    FixedGains{"TFC", kSqrtHalf, kSqrtHalf},
    FixedGains{"LFE", 0.5, 0.5},
    FixedGains{"LFE2", 0.5, 0.5},
    FixedGains{"LS", kSqrtHalf, 0.0},
    FixedGains{"LRS", kSqrtHalf, 0.0},
    FixedGains{"LW", kSqrtHalf, 0.0},
    FixedGains{"LC", kSqrtHalf, 0.0},
    FixedGains{"LSD", kSqrtHalf, 0.0},
    FixedGains{"LTF", kSqrtHalf, 0.0},
    FixedGains{"LTM", kSqrtHalf, 0.0},
    FixedGains{"LTR", kSqrtHalf, 0.0},
    FixedGains{"LBF", kSqrtHalf, 0.0},
    FixedGains{"DL", kSqrtHalf, 0.0},
    FixedGains{"RS", 0.0, kSqrtHalf},
    FixedGains{"RRS", 0.0, kSqrtHalf},
    FixedGains{"RW", 0.0, kSqrtHalf},
    FixedGains{"RC", 0.0, kSqrtHalf},
    FixedGains{"RSD", 0.0, kSqrtHalf},
    FixedGains{"RTF", 0.0, kSqrtHalf},
    FixedGains{"RTM", 0.0, kSqrtHalf},
    FixedGains{"RTR", 0.0, kSqrtHalf},
    FixedGains{"RBF", 0.0, kSqrtHalf},
    FixedGains{"DR", 0.0, kSqrtHalf},
    FixedGains{"TMC", kSqrtHalf, kSqrtHalf},
    FixedGains{"TRC", kSqrtHalf, kSqrtHalf},
    FixedGains{"CBF", kSqrtHalf, kSqrtHalf},
};

constexpr std::string_view kAmbisonicPrefix = "ACN";

// Ambisonic components (ACN order) decode as a pair of virtual cardioids facing left and
// right: the omni W feeds both sides, Y (left minus right) feeds left and, inverted, right;
// the height and front-back components cancel in such a pair and get no gain.
FixedGains ambisonicGains(std::string_view key)
{
    const std::string_view digits = key.substr(kAmbisonicPrefix.size());
    int64_t component = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), component);
    const bool numeric = error == std::errc() && end == digits.data() + digits.size() && !digits.empty();
    if (numeric && component == 0) {
        return {key, kSqrtHalf, kSqrtHalf};
    }
    if (numeric && component == 1) {
        return {key, kSqrtHalf, -kSqrtHalf};
    }
    return {key, 0.0, 0.0};
}

} // namespace

std::string MVFFmpegNormalizedRoleKey(const std::string& roleKey)
{
    return MVTextUppercase(MVTextTrimmingWhitespaceAndNewlines(roleKey));
}

bool MVFFmpegLegacyStereoMixGainsForRoleKey(const std::string& roleKey, double* leftGain, double* rightGain)
{
    const std::string key = MVFFmpegNormalizedRoleKey(roleKey);
    if (key.empty() || MVFFmpegRoleKeyLooksGeneric(key)) {
        return false;
    }
    std::optional<FixedGains> gains;
    for (const FixedGains& entry : kFixedGains) {
        if (entry.key == key) {
            gains = entry;
            break;
        }
    }
    if (!gains && key.starts_with(kAmbisonicPrefix)) {
        gains = ambisonicGains(key);
    }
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
    if (n == 1) {
        matrix[0] = 1.0;
        matrix[1] = 1.0;
        return matrix;
    }
    const double share = n > 2 ? 0.5 / static_cast<double>(n - 2) : 0.0;
    for (size_t channel = 0; channel < n; ++channel) {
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
        if (sum > kMaximumRowSum && sum > kRowSumEpsilon) {
            const double scale = kMaximumRowSum / sum;
            for (size_t channel = 0; channel < n; ++channel) {
                matrix[row * n + channel] *= scale;
            }
        }
    }
}
