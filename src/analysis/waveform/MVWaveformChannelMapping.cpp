/*
 * Decides whether a waveform keeps one channel, folds to stereo with the decoder's own keys and
 * matrix, or is left to the resampler's downmix.
 */
#include "analysis/waveform/MVWaveformChannelMapping.h"

#include "media/MVChannelRoleKeys.h"
#include "media/MVChannelRoleTable.h"
#include "media/MVFFmpegLegacyStereoMix.h"
#include "media/MVFFmpegSourceRoleKeys.h"
#include "platform/MVNotFound.h"

// The decoder's fold: the waveform names and folds channels exactly as playback does.
std::vector<double> MVWaveformAnalyzerCreateLegacyStereoMixMatrix(const MVWaveformRoleKeys& keys, int64_t count)
{
    return MVFFmpegCreateLegacyStereoMixMatrix(keys, count);
}

MVWaveformMixPlan MVWaveformAnalyzerMixPlan(const MVFFmpegDecoderSourceRoles& roles, int64_t count,
    bool layoutWasDefaulted, int64_t resolvedLayout, int64_t selectedChannelIndex)
{
    MVWaveformMixPlan plan;
    // A selected channel wins over the layout: the fold is not considered and foldKeys stays
    // empty.
    if (selectedChannelIndex != MVNotFound) {
        plan.kind = MVWaveformMixKind::SelectedChannel;
        return plan;
    }
    // Only layout 1 can fold; otherwise the plan keeps its default kind, Resampler.
    if (resolvedLayout != 1 || !MVFFmpegDecoderUsesLegacyStereoMix(roles, layoutWasDefaulted, count)) {
        return plan;
    }
    plan.kind = MVWaveformMixKind::LegacyStereo;
    plan.foldKeys = MVFFmpegDecoderLegacyStereoMixKeys(roles, count);
    return plan;
}
