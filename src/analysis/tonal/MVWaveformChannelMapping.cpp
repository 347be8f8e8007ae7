#include "analysis/tonal/MVWaveformChannelMapping.h"

#include <array>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "media/MVChannelRoleKeys.h"
#include "media/MVFFmpegLegacyStereoMix.h"
#include "platform/MVNotFound.h"

namespace {

constexpr double kSqrtHalf = 0.7071067811865476;

struct ChannelName {
    int channel;
    std::string_view key;
};

constexpr std::array kChannelNames = {
    ChannelName{AV_CHAN_FRONT_LEFT, "L"},
    ChannelName{AV_CHAN_FRONT_RIGHT, "R"},
    ChannelName{AV_CHAN_FRONT_CENTER, "C"},
    ChannelName{AV_CHAN_LOW_FREQUENCY, "LFE"},
    ChannelName{AV_CHAN_BACK_LEFT, "LRS"},
    ChannelName{AV_CHAN_BACK_RIGHT, "RRS"},
    ChannelName{AV_CHAN_BACK_CENTER, "BC"},
    ChannelName{AV_CHAN_SIDE_LEFT, "LS"},
    ChannelName{AV_CHAN_SIDE_RIGHT, "RS"},
    ChannelName{AV_CHAN_TOP_FRONT_LEFT, "LTF"},
    ChannelName{AV_CHAN_TOP_FRONT_CENTER, "TFC"},
    ChannelName{AV_CHAN_TOP_FRONT_RIGHT, "RTF"},
    ChannelName{AV_CHAN_TOP_BACK_LEFT, "LTR"},
    ChannelName{AV_CHAN_TOP_BACK_RIGHT, "RTR"},
    ChannelName{AV_CHAN_WIDE_LEFT, "LW"},
    ChannelName{AV_CHAN_WIDE_RIGHT, "RW"},
    ChannelName{AV_CHAN_LOW_FREQUENCY_2, "LFE"},
    ChannelName{AV_CHAN_TOP_SIDE_LEFT, "LTM"},
    ChannelName{AV_CHAN_TOP_SIDE_RIGHT, "RTM"},
};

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
    FixedGains{"LS", kSqrtHalf, 0.0},
    FixedGains{"LRS", kSqrtHalf, 0.0},
    FixedGains{"LW", kSqrtHalf, 0.0},
    FixedGains{"LTF", kSqrtHalf, 0.0},
    FixedGains{"LTM", kSqrtHalf, 0.0},
    FixedGains{"LTR", kSqrtHalf, 0.0},
    FixedGains{"RS", 0.0, kSqrtHalf},
    FixedGains{"RRS", 0.0, kSqrtHalf},
    FixedGains{"RW", 0.0, kSqrtHalf},
    FixedGains{"RTF", 0.0, kSqrtHalf},
    FixedGains{"RTM", 0.0, kSqrtHalf},
    FixedGains{"RTR", 0.0, kSqrtHalf},
};

} // namespace

int64_t MVWaveformAnalyzerResolvedChannelCount(const AVChannelLayout* layout)
{
    if (layout == nullptr || layout->nb_channels <= 0) {
        return 0;
    }
    return layout->nb_channels;
}

std::string MVWaveformAnalyzerRoleKeyForChannel(int channel)
{
    for (const ChannelName& name : kChannelNames) {
        if (name.channel == channel) {
            return std::string(name.key);
        }
    }
    return {};
}

MVWaveformRoleKeys MVWaveformAnalyzerRoleKeysForChannelLayout(const AVChannelLayout* layout)
{
    const int64_t count = MVWaveformAnalyzerResolvedChannelCount(layout);
    MVWaveformRoleKeys keys;
    keys.reserve(static_cast<size_t>(count));
    for (int64_t index = 0; index < count; ++index) {
        const AVChannel channel = av_channel_layout_channel_from_index(layout, static_cast<unsigned>(index));
        std::string key = MVWaveformAnalyzerRoleKeyForChannel(channel);
        keys.push_back(key.empty() ? MVGenericRoleKeyForChannelNumber(static_cast<size_t>(index + 1)) : std::move(key));
    }
    return keys;
}

MVWaveformRoleKeys MVWaveformAnalyzerGenericRoleKeysForChannelCount(int64_t count)
{
    MVWaveformRoleKeys keys;
    for (int64_t number = 1; number <= count; ++number) {
        keys.push_back(MVGenericRoleKeyForChannelNumber(static_cast<size_t>(number)));
    }
    return keys;
}

std::string MVWaveformAnalyzerNormalizedRoleKey(const std::optional<std::string>& key)
{
    return key ? MVNormalizedRoleKey(*key) : std::string();
}

bool MVWaveformAnalyzerRoleKeyLooksGeneric(std::string_view key)
{
    return MVRoleKeyLooksGenericChannelLabel(key);
}

MVWaveformRoleKeys MVWaveformAnalyzerSemanticRoleKeysOrEmpty(const MVWaveformRoleKeys& keys, int64_t count)
{
    if (count <= 0 || keys.size() != static_cast<size_t>(count)) {
        return {};
    }
    MVWaveformRoleKeys normalized;
    normalized.reserve(keys.size());
    for (const std::string& key : keys) {
        std::string value = MVNormalizedRoleKey(key);
        if (value.empty() || MVWaveformAnalyzerRoleKeyLooksGeneric(value)) {
            return {};
        }
        normalized.push_back(std::move(value));
    }
    MVWaveformRoleKeys canonical = MVCanonicalSourceRoleKeysForSemanticLayout(normalized, static_cast<size_t>(count));
    if (canonical.size() != static_cast<size_t>(count)) {
        return {};
    }
    return canonical;
}

bool MVWaveformAnalyzerLegacyStereoMixGainsForRoleKey(std::string_view key, double* leftGain, double* rightGain)
{
    const std::string normalized = MVNormalizedRoleKey(key);
    if (normalized.empty() || MVWaveformAnalyzerRoleKeyLooksGeneric(normalized)) {
        return false;
    }
    for (const FixedGains& gains : kFixedGains) {
        if (gains.key == normalized) {
            if (leftGain != nullptr) {
                *leftGain = gains.left;
            }
            if (rightGain != nullptr) {
                *rightGain = gains.right;
            }
            return true;
        }
    }
    return false;
}

std::vector<double> MVWaveformAnalyzerCreateLegacyStereoMixMatrix(const MVWaveformRoleKeys& keys, int64_t count)
{
    if (count <= 0) {
        return {};
    }
    const size_t channels = static_cast<size_t>(count);
    std::vector<double> matrix(2 * channels, 0.0);
    if (channels == 1) {
        matrix[0] = 1.0;
        matrix[1] = 1.0;
        return matrix;
    }
    const double share = count - 2 > 0 ? 0.5 / static_cast<double>(count - 2) : 0.0;
    for (size_t channel = 0; channel < channels; ++channel) {
        const std::string_view key = channel < keys.size() ? std::string_view(keys[channel]) : std::string_view();
        double left = 0.0;
        double right = 0.0;
        if (!MVWaveformAnalyzerLegacyStereoMixGainsForRoleKey(key, &left, &right)) {
            left = channel == 0 ? 1.0 : (channel == 1 ? 0.0 : share);
            right = channel == 0 ? 0.0 : (channel == 1 ? 1.0 : share);
        }
        matrix[channel] = left;
        matrix[channels + channel] = right;
    }
    MVWaveformAnalyzerNormalizeLegacyStereoMixMatrix(matrix, count);
    return matrix;
}

// The playback's rule, with the same bound of 2 on each side.
void MVWaveformAnalyzerNormalizeLegacyStereoMixMatrix(std::vector<double>& matrix, int64_t count)
{
    MVFFmpegNormalizeLegacyStereoMixMatrix(matrix, count);
}

MVWaveformMixPlan MVWaveformAnalyzerMixPlan(const MVWaveformRoleKeys& layoutKeys, int64_t count,
    bool layoutWasDefaulted, int64_t resolvedLayout, int64_t selectedChannelIndex)
{
    MVWaveformMixPlan plan;
    if (selectedChannelIndex != MVNotFound) {
        plan.kind = MVWaveformMixKind::SelectedChannel;
        return plan;
    }
    if (resolvedLayout != 1 || count <= 2) {
        return plan;
    }
    MVWaveformRoleKeys semantic = MVWaveformAnalyzerSemanticRoleKeysOrEmpty(layoutKeys, count);
    const bool complete = semantic.size() == static_cast<size_t>(count);
    if (!layoutWasDefaulted && complete) {
        return plan;
    }
    plan.kind = MVWaveformMixKind::LegacyStereo;
    plan.foldKeys = complete ? std::move(semantic) : MVWaveformAnalyzerGenericRoleKeysForChannelCount(count);
    return plan;
}
