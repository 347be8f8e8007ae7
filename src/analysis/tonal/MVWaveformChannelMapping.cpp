/*
 * Gives the waveform the same channel names and stereo fold as playback by passing nearly all work
 * to the shared media helpers, so a change there reaches both. Only the channel count check, the
 * loop over generic keys and the mixing decision are worked out here. That decision returns a kind
 * together with the keys from which a stereo fold is built.
 */
#include "analysis/tonal/MVWaveformChannelMapping.h"

#include "media/MVChannelRoleKeys.h"
#include "media/MVChannelRoleTable.h"
#include "media/MVFFmpegLegacyStereoMix.h"
#include "media/MVFFmpegSourceRoleKeys.h"
#include "platform/MVNotFound.h"

int64_t MVWaveformAnalyzerResolvedChannelCount(const AVChannelLayout* layout)
{
    if (layout == nullptr || layout->nb_channels <= 0) {
        return 0;
    }
    return layout->nb_channels;
}

// The decoder's table: the waveform names and folds channels exactly as playback does.
std::string MVWaveformAnalyzerRoleKeyForChannel(int channel)
{
    return MVRoleKeyForFFmpegChannel(channel);
}

MVWaveformRoleKeys MVWaveformAnalyzerRoleKeysForChannelLayout(const AVChannelLayout* layout)
{
    return MVFFmpegRoleKeysForChannelLayout(layout);
}

MVWaveformRoleKeys MVWaveformAnalyzerGenericRoleKeysForChannelCount(int64_t count)
{
    MVWaveformRoleKeys keys;
    // The counter is signed, so a count of 0 or less skips the loop, and the cast to size_t only
    // sees numbers from 1 upwards.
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
    return MVFFmpegSemanticRoleKeysOrEmpty(keys, count);
}

bool MVWaveformAnalyzerLegacyStereoMixGainsForRoleKey(std::string_view key, double* leftGain, double* rightGain)
{
    return MVFFmpegLegacyStereoMixGainsForRoleKey(std::string(key), leftGain, rightGain);
}

std::vector<double> MVWaveformAnalyzerCreateLegacyStereoMixMatrix(const MVWaveformRoleKeys& keys, int64_t count)
{
    return MVFFmpegCreateLegacyStereoMixMatrix(keys, count);
}

// The playback's rule, with the same bound of 2 on each side.
void MVWaveformAnalyzerNormalizeLegacyStereoMixMatrix(std::vector<double>& matrix, int64_t count)
{
    MVFFmpegNormalizeLegacyStereoMixMatrix(matrix, count);
}

MVWaveformMixPlan MVWaveformAnalyzerMixPlan(const MVFFmpegDecoderSourceRoles& roles, int64_t count,
    bool layoutWasDefaulted, int64_t resolvedLayout, int64_t selectedChannelIndex)
{
    MVWaveformMixPlan plan;
    // Tested first, so a selected channel wins even for a source that would otherwise be folded;
    // foldKeys stays empty.
    if (selectedChannelIndex != MVNotFound) {
        plan.kind = MVWaveformMixKind::SelectedChannel;
        return plan;
    }
    // Returns the default plan, Resampler without keys. The decoder's test runs only when
    // resolvedLayout is 1.
    if (resolvedLayout != 1 || !MVFFmpegDecoderUsesLegacyStereoMix(roles, layoutWasDefaulted, count)) {
        return plan;
    }
    plan.kind = MVWaveformMixKind::LegacyStereo;
    // Built from the same roles and count the decoder's test has just accepted, so the decision
    // and the keys agree.
    plan.foldKeys = MVFFmpegDecoderLegacyStereoMixKeys(roles, count);
    return plan;
}
