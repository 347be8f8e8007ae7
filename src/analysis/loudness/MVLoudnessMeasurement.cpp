/*
 * Runs one loudness measurement from set-up to final figures. Each piece of audio goes first to
 * the true-peak state and then through the K-weighting filters into blocks, windows and two
 * growing lists of window powers; finish drains the resampler and reduces those lists and maxima
 * to the figures. Filters, window state and resampler history carry over from piece to piece, so
 * pieces must arrive in playing order. Long silence takes a shortcut that only counts blocks.
 */
#include "analysis/loudness/MVLoudnessMeasurement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "media/MVChannelRoleTable.h"

namespace {

MVError mv_error(int64_t code)
{
    return MVLoudnessAnalyzerError(code, MVLoudnessAnalyzerMessageForCode(code));
}

// Frames of silence the true-peak resampler must have been fed before its history (a filter
// of a few dozen taps) is silent; generous.
constexpr int64_t kSilentHistoryFrames = 4096;

// Frames at the end of the buffer whose samples are all 0.
int64_t mv_trailingSilentFrames(const float* samples, int64_t frameCount, int64_t channelCount)
{
    // Scans single samples backwards, and the division drops a frame that is only partly silent.
    // With 4 stereo frames whose last non-zero sample is at index 2, the scan stops at index 3 and
    // (8 - 3) / 2 gives 2 frames.
    const int64_t count = frameCount * channelCount;
    int64_t index = count;
    while (index > 0 && samples[index - 1] == 0.0f) {
        --index;
    }
    return (count - index) / channelCount;
}

} // namespace

MVResult<std::unique_ptr<MVLoudnessMeasurement>> MVLoudnessMeasurement::create(int64_t channelCount, int32_t sampleRate,
    const std::vector<std::string>& roleKeys, double expectedDuration, const std::vector<std::string>& layoutKeys)
{
    if (sampleRate <= 0) {
        return mv_error(MVLoudnessAnalyzerErrorInvalidSampleRate);
    }
    std::unique_ptr<MVLoudnessMeasurement> measurement(new (std::nothrow) MVLoudnessMeasurement());
    if (!measurement) {
        return mv_error(MVLoudnessAnalyzerErrorStateAllocation);
    }
    MVLoudnessMeasurement& m = *measurement;
    // A count below 1 is measured as one channel, so the weights and filters below have at least
    // one entry.
    m.m_channelCount = std::max<int64_t>(channelCount, 1);
    m.m_sampleRate = sampleRate;
    try {
        m.m_roleKeys = MVLoudnessAnalyzerResolvedRoleKeys(roleKeys, m.m_channelCount);
        // The layout list is resolved at its own length, not the channel count, because it may
        // describe more channels than are measured.
        const std::vector<std::string> layout = layoutKeys.empty()
            ? m.m_roleKeys
            : MVLoudnessAnalyzerResolvedRoleKeys(layoutKeys, static_cast<int64_t>(layoutKeys.size()));
        m.m_weights.reserve(m.m_roleKeys.size());
        for (const std::string& key : m.m_roleKeys) {
            m.m_weights.push_back(MVBS1770ChannelWeightForRoleKeyInLayout(key, layout));
        }
        m.m_filters.assign(static_cast<size_t>(m.m_channelCount), MVLoudnessFilterState());
        m.m_momentaryPowers.reserve(static_cast<size_t>(MVLoudnessAnalyzerReservedMomentaryPowers(expectedDuration)));
        m.m_shortTermPowers.reserve(static_cast<size_t>(MVLoudnessAnalyzerReservedShortTermPowers(expectedDuration)));
    } catch (const std::bad_alloc&) {
        return mv_error(MVLoudnessAnalyzerErrorStateAllocation);
    } catch (const std::length_error&) {
        return mv_error(MVLoudnessAnalyzerErrorStateAllocation);
    }
    m.m_blockFrames = MVLoudnessAnalyzerMeasurementBlockFrames(sampleRate);
    m.m_truePeakSampleRate = MVLoudnessAnalyzerTruePeakSampleRate(sampleRate);
    if (std::optional<MVError> error
        = MVLoudnessAnalyzerPrepareTruePeak(m.m_truePeak, m.m_channelCount, sampleRate, m.m_truePeakSampleRate)) {
        return *error;
    }
    return measurement;
}

std::optional<MVError> MVLoudnessMeasurement::process(const float* samples, int64_t frameCount)
{
    if (samples == nullptr || frameCount <= 0) {
        return std::nullopt;
    }
    const int64_t silentFrames = mv_trailingSilentFrames(samples, frameCount, m_channelCount);
    // Each condition guards state that outlives a piece: the resampler may hold earlier sound
    // until enough silence has followed it, and filter memories that are not 0 would still add
    // energy to coming blocks.
    if (silentFrames == frameCount && m_silentFramesFed >= kSilentHistoryFrames
        && MVLoudnessAnalyzerFiltersAtRest(m_filters.data(), m_channelCount)) {
        MVLoudnessAnalyzerProcessSilentFrames(
            frameCount, m_blockFrames, &m_window, &m_momentaryPowers, &m_shortTermPowers);
        m_silentFramesSkipped += frameCount;
        return std::nullopt;
    }
    // Counts the unbroken silence at the end of what was fed. A piece ending in 24 silent frames
    // sets 24; four silent pieces of 1024 raise it to 4120, so the fifth may be skipped. Skipped
    // pieces leave the count alone, and it stays above the limit until sound returns.
    m_silentFramesFed = silentFrames == frameCount ? m_silentFramesFed + frameCount : silentFrames;
    if (std::optional<MVError> error = MVLoudnessAnalyzerAccumulateTruePeakChunk(
            m_truePeak, samples, frameCount, m_channelCount, m_sampleRate, m_truePeakSampleRate)) {
        return error;
    }
    MVLoudnessAnalyzerProcessMeasurementFrames(samples, frameCount, m_channelCount, m_blockFrames, m_weights.data(),
        m_filters.data(), &m_window, &m_momentaryPowers, &m_shortTermPowers);
    return std::nullopt;
}

MVResult<MVLoudnessFigures> MVLoudnessMeasurement::finish()
{
    // Must come before the peak is read below, since the drained output can still raise it.
    if (std::optional<MVError> error
        = MVLoudnessAnalyzerFlushTruePeakResampler(m_truePeak, m_channelCount, m_sampleRate, m_truePeakSampleRate)) {
        return *error;
    }

    // Under 3 s no short-term window is complete: the blocks held stand in for one.
    if (!m_window.hasShortTermMax && m_window.shortTermCount >= 1) {
        // Each held block is a sum over its frames, so the mean divides by blocks times frames: 12
        // blocks at 48 kHz divide by 12 x 4800 = 57600.
        const double power = m_window.shortTermSum
            / (static_cast<double>(m_window.shortTermCount) * static_cast<double>(m_blockFrames));
        // Silence gives 0 and leaves the maximum unset. A positive power also joins the short-term
        // list, where a single entry yields a loudness range of 0.
        if (power > 0.0) {
            m_window.shortTermMaxPower = power;
            m_window.hasShortTermMax = true;
            MVLoudnessAnalyzerAppendWindowMeanPower(&m_shortTermPowers, power);
        }
    }

    MVResult<double> integrated = MVLoudnessAnalyzerIntegratedLoudness(m_momentaryPowers, m_window.completeBlockCount);
    if (!integrated) {
        return integrated.error();
    }
    MVLoudnessFigures figures;
    figures.integratedLoudnessLUFS = *integrated;
    figures.shortTermMaxLUFS = MVLoudnessAnalyzerLoudnessFromMeanPower(m_window.shortTermMaxPower);
    figures.momentaryMaxLUFS = MVLoudnessAnalyzerLoudnessFromMeanPower(m_window.momentaryMaxPower);
    // Full scale 1.0 gives 0 dBTP and 0.5 about -6.02. A peak of 0 gives minus infinity, which the
    // check below turns into error 1008.
    figures.truePeakDBTP
        = m_truePeak.peak > 0.0 ? 20.0 * std::log10(m_truePeak.peak) : -std::numeric_limits<double>::infinity();
    figures.loudnessRangeLU = MVLoudnessAnalyzerLoudnessRangeLUFromShortTermMeanPowers(m_shortTermPowers);
    if (!std::isfinite(figures.integratedLoudnessLUFS) || !std::isfinite(figures.shortTermMaxLUFS)
        || !std::isfinite(figures.momentaryMaxLUFS) || !std::isfinite(figures.truePeakDBTP)
        || !std::isfinite(figures.loudnessRangeLU)) {
        return mv_error(MVLoudnessAnalyzerErrorNonFiniteFigure);
    }
    return figures;
}
