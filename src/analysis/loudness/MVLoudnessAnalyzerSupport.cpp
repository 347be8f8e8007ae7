/*
 * Turns interleaved samples into K-weighted block energies, these into sliding window powers, and
 * the momentary powers into a gated integrated loudness. The caller owns the filter states, the
 * window state and the two power lists and passes the same ones to call after call, so a stream
 * may arrive in pieces of varying length. The integrated loudness reads the momentary list as a
 * whole and therefore comes after the last frames. Beside the arithmetic stand the error texts,
 * progress phases, role keys and decode contracts that the analysis uses.
 */
#include "analysis/loudness/MVLoudnessAnalyzerSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/MVLocalization.h"
#include "media/MVChannelRoleKeys.h"
#include "media/MVChannelRoleTable.h"

const std::string MVLoudnessAnalyzerAlgorithmVersion = "itu-bs1770-5-ebumode-2026.04.21-momentary-lra";
const std::string MVLoudnessAnalyzerErrorDomain = "com.morvane.player.loudness-analyzer";

namespace {

constexpr double kLoudnessOffset = -0.691;
// Expressed as mean power this gate lies at about 1.17e-7, given the offset above.
constexpr double kAbsoluteGateLUFS = -70.0;
constexpr double kRelativeGateLU = -10.0;
// The power lists grow past this; reserving more up front for a wrong duration would only
// waste memory.
constexpr int64_t kMaximumReservedPowers = 36000;

// Borrows the caller's arrays for one call; both must hold channelCount entries.
struct Run {
    const double* weights;
    MVLoudnessFilterState* filters;
    int64_t channelCount;
};

// Adds the weighted energy of the frames, one frame's sum at a time, to `sum`.
double mv_addWeightedEnergy(double sum, const float* samples, int64_t frames, const Run& run)
{
    // Two biquads in series: the output y of the shelving stage is the input of the high-pass
    // stage. Both keep their last two inputs and outputs in the channel's filter state, which is
    // how the filter runs on across chunk borders.
    constexpr MVLoudnessBiquadCoefficients s = MVLoudnessShelvingCoefficients;
    constexpr MVLoudnessBiquadCoefficients h = MVLoudnessHighPassCoefficients;
    for (int64_t frame = 0; frame < frames; ++frame) {
        const float* frameSamples = samples + frame * run.channelCount;
        // Each frame is summed on its own before it joins the total, and the total is carried in
        // from the caller. The additions therefore happen in the same order however the stream is
        // cut into calls, and rounding gives the same result.
        double frameSum = 0.0;
        for (int64_t channel = 0; channel < run.channelCount; ++channel) {
            const double weight = run.weights[channel];
            // Written as a negated test so that a NaN weight is skipped too. A skipped channel's
            // filter state is left untouched.
            if (!(std::isfinite(weight) && weight > 0.0)) {
                continue;
            }
            MVLoudnessFilterState& f = run.filters[channel];
            const double x = frameSamples[channel];
            const double y = s.b0 * x + s.b1 * f.stage1X1 + s.b2 * f.stage1X2 - s.a1 * f.stage1Y1 - s.a2 * f.stage1Y2;
            // The older value must be saved before the newer one is overwritten; swapping these
            // lines would lose a sample of history.
            f.stage1X2 = f.stage1X1;
            f.stage1X1 = x;
            f.stage1Y2 = f.stage1Y1;
            f.stage1Y1 = y;
            const double z = h.b0 * y + h.b1 * f.stage2X1 + h.b2 * f.stage2X2 - h.a1 * f.stage2Y1 - h.a2 * f.stage2Y2;
            f.stage2X2 = f.stage2X1;
            f.stage2X1 = y;
            f.stage2Y2 = f.stage2Y1;
            f.stage2Y1 = z;
            // The weight scales the power, not the sample, so it is applied once and not squared.
            frameSum += weight * z * z;
        }
        sum += frameSum;
    }
    return sum;
}

// Closes the block being filled and moves both sliding windows on by one block. Each window is a
// ring of block energies with a running sum, so a step costs the same whatever the window length.
// While a ring fills, its count is the next free slot; once full, its position marks the oldest
// block. No power is taken from a window before it is full.
void mv_completeBlock(MVLoudnessWindowState& w, int64_t blockFrames, std::vector<double>& momentaryPowers,
    std::vector<double>& shortTermPowers)
{
    const double energy = w.blockSum;
    w.blockSum = 0.0;
    w.blockFrameCount = 0;
    ++w.completeBlockCount;

    if (w.shortTermCount < MVLoudnessShortTermWindowBlocks) {
        w.shortTermBlocks[w.shortTermCount] = energy;
        w.shortTermSum += energy;
        ++w.shortTermCount;
    } else {
        // The old energy must be read here before its slot is overwritten. Taking the difference
        // first keeps the sum exactly unchanged when the old and new energies are equal, so a
        // steady signal adds no rounding drift.
        w.shortTermSum = (energy - w.shortTermBlocks[w.shortTermPosition]) + w.shortTermSum;
        w.shortTermBlocks[w.shortTermPosition] = energy;
        w.shortTermPosition = (w.shortTermPosition + 1) % MVLoudnessShortTermWindowBlocks;
    }
    if (w.shortTermCount == MVLoudnessShortTermWindowBlocks) {
        // The mean assumes that all blocks in the ring have blockFrames frames, so that number
        // must stay the same for the whole stream.
        const double power = w.shortTermSum
            / (static_cast<double>(MVLoudnessShortTermWindowBlocks) * static_cast<double>(blockFrames));
        // After loud blocks leave the ring, rounding can leave a sum of 0 or slightly below it;
        // such a power counts neither for the maximum nor for the list.
        if (power > 0.0) {
            w.shortTermMaxPower = w.hasShortTermMax ? std::max(w.shortTermMaxPower, power) : power;
            w.hasShortTermMax = true;
            MVLoudnessAnalyzerAppendWindowMeanPower(&shortTermPowers, power);
        }
    }

    if (w.momentaryCount < MVLoudnessMomentaryWindowBlocks) {
        w.momentaryBlocks[w.momentaryCount] = energy;
        w.momentarySum += energy;
        ++w.momentaryCount;
    } else {
        w.momentarySum = (energy - w.momentaryBlocks[w.momentaryPosition]) + w.momentarySum;
        w.momentaryBlocks[w.momentaryPosition] = energy;
        w.momentaryPosition = (w.momentaryPosition + 1) % MVLoudnessMomentaryWindowBlocks;
    }
    if (w.momentaryCount == MVLoudnessMomentaryWindowBlocks) {
        const double power = w.momentarySum
            / (static_cast<double>(MVLoudnessMomentaryWindowBlocks) * static_cast<double>(blockFrames));
        if (power > 0.0) {
            w.momentaryMaxPower = w.hasMomentaryMax ? std::max(w.momentaryMaxPower, power) : power;
            w.hasMomentaryMax = true;
        }
        // Needs no test of its own here, since the append function drops powers that are not
        // finite and positive.
        MVLoudnessAnalyzerAppendWindowMeanPower(&momentaryPowers, power);
    }
}

} // namespace

std::string MVLoudnessAnalyzerMessageForCode(int64_t code)
{
    switch (code) {
    case MVLoudnessAnalyzerErrorNotLocalFile:
        return MVLocalizedPair("测响度需要本地音频文件。", "Loudness analysis requires a local audio file.");
    case MVLoudnessAnalyzerErrorDecoderOpen:
        return MVLocalizedPair("无法启动响度解码器。", "Failed to initialize the loudness analysis decoder.");
    case MVLoudnessAnalyzerErrorInvalidSampleRate:
        return MVLocalizedPair("响度测量采样率无效。", "The loudness analysis sample rate is invalid.");
    case MVLoudnessAnalyzerErrorStateAllocation:
        return MVLocalizedPair("响度测量状态分配失败。", "Failed to allocate loudness analysis state.");
    case MVLoudnessAnalyzerErrorResamplerAllocation:
        return MVLocalizedPair("True Peak 重采样器初始化失败。", "Failed to initialize the true-peak resampler.");
    case MVLoudnessAnalyzerErrorDecode:
        return MVLocalizedPair("响度测量解码失败。", "Failed to decode audio for loudness analysis.");
    case MVLoudnessAnalyzerErrorTooShort:
        return MVLocalizedPair("音频过短，无法可靠测响度。", "The audio is too short for reliable loudness analysis.");
    // Both cases mean that no usable figure came out, so they share one text.
    case MVLoudnessAnalyzerErrorNoGatedBlocks:
    case MVLoudnessAnalyzerErrorNonFiniteFigure:
        return MVLoudnessAnalyzerNoMeasurementMessage();
    case MVLoudnessAnalyzerErrorInvalidBuffer:
        return MVLocalizedPair("响度缓存参数无效。", "Invalid loudness buffer parameters.");
    case MVLoudnessAnalyzerErrorBufferAllocation:
        return MVLocalizedPair("响度缓存分配失败。", "Failed to allocate the loudness analysis buffer.");
    case MVLoudnessAnalyzerErrorInvalidResamplerParameters:
        return MVLocalizedPair("True Peak 重采样器参数无效。", "Invalid true-peak resampler parameters.");
    case MVLoudnessAnalyzerErrorResamplerInit:
        return MVLocalizedPair("True Peak 重采样器启动失败。", "Failed to initialize the true-peak resampler.");
    case MVLoudnessAnalyzerErrorOversampling:
        return MVLocalizedPair("True Peak 过采样失败。", "Failed to oversample audio for true-peak analysis.");
    case MVLoudnessAnalyzerErrorResamplerFlush:
        return MVLocalizedPair("True Peak 收尾失败。", "Failed to flush the true-peak resampler.");
    default:
        return MVLocalizedPair("响度测量失败。", "Loudness analysis failed.");
    }
}

std::string MVLoudnessAnalyzerNoMeasurementMessage()
{
    return MVLocalizedPair("没有得到可靠的响度结果。", "No reliable loudness result could be derived.");
}

// Without a message the general text is used, whatever the code; a caller that wants the specific
// text passes MVLoudnessAnalyzerMessageForCode.
MVError MVLoudnessAnalyzerError(int64_t code, std::optional<std::string> message)
{
    return MVError(MVLoudnessAnalyzerErrorDomain, code,
        message ? std::move(*message) : MVLocalizedPair("响度测量失败。", "Loudness analysis failed."));
}

void MVLoudnessAnalyzerEmitProgress(
    const MVLoudnessProgressHandler& handler, const std::optional<std::string>& phase, double progress)
{
    if (!handler) {
        return;
    }
    // Any non-finite progress, positive infinity included, becomes 0, while a finite 1.2 becomes
    // 1.0.
    const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    handler(clamped, phase.value_or(std::string()));
}

// The limits fit the values analyzeURL sends: 0.01 and 0.03 come before decoding, chunks run from
// 0.08 to 0.94, and 1.0 is the end. Changing one side means checking the other.
std::string MVLoudnessAnalyzerPhaseDescriptionForProgress(double progress)
{
    if (progress < 0.08) {
        return MVLocalizedPair("读取文件信息", "Reading file metadata");
    }
    if (progress < 0.96) {
        return MVLocalizedPair("解码并计算响度", "Decoding audio and measuring loudness");
    }
    return MVLocalizedPair("整理结果", "Finalizing result");
}

std::shared_ptr<const MVAudioDecodeContract> MVLoudnessAnalyzerDecodeContractForSelectedChannel(int64_t channelIndex)
{
    if (channelIndex == MVAudioNoSelectedChannelIndex) {
        return MVAudioDecodeContract::create(MVAudioOutputModeSourceLayout, MVAudioNoSelectedChannelIndex, {}, {},
            MVAudioDownmixPolicyResamplerLayout, true);
    }
    // The index is not checked here; whatever differs from the sentinel goes into the contract as
    // it is.
    return MVAudioDecodeContract::create(
        MVAudioOutputModeSelectedChannel, channelIndex, {}, {}, MVAudioDownmixPolicyResamplerLayout, false);
}

std::string MVLoudnessAnalyzerNormalizedRoleKey(std::optional<std::string_view> key)
{
    return key ? MVNormalizedRoleKey(*key) : std::string();
}

std::string MVLoudnessAnalyzerRoleKeyAtIndex(const std::vector<std::string>& keys, int64_t index)
{
    if (index < 0 || index >= static_cast<int64_t>(keys.size())) {
        return {};
    }
    return MVLoudnessAnalyzerNormalizedRoleKey(keys[static_cast<size_t>(index)]);
}

// The result has one non-empty-checked key per channel: surplus keys are dropped, and a missing or
// empty one is replaced by the generic key. Generic keys count from 1, so channel index 2 asks for
// number 3.
std::vector<std::string> MVLoudnessAnalyzerResolvedRoleKeys(const std::vector<std::string>& keys, int64_t channelCount)
{
    std::vector<std::string> resolved;
    for (int64_t channel = 0; channel < channelCount; ++channel) {
        std::string key = MVLoudnessAnalyzerRoleKeyAtIndex(keys, channel);
        resolved.push_back(
            key.empty() ? MVGenericRoleKeyForChannelNumber(static_cast<size_t>(channel) + 1) : std::move(key));
    }
    return resolved;
}

int64_t MVLoudnessAnalyzerMeasurementBlockFrames(int32_t sampleRate)
{
    if (sampleRate <= 0) {
        return 4800;
    }
    // A block lasts 100 ms, rounded to whole frames: 44100 Hz gives 4410, and 11025 Hz gives
    // 1102.5, rounded up to 1103. The lower limit of 1 keeps a rate below 5 Hz from giving an
    // empty block, which the frame loops could not fill.
    return std::max<int64_t>(1, std::llround(static_cast<double>(sampleRate) * 0.1));
}

bool MVLoudnessAnalyzerShouldCancel(const MVLoudnessCancellationHandler& handler)
{
    return handler ? handler() : false;
}

// Cuts the input at block borders. With 4800 frames per block, 4000 already counted and 1024 new
// ones, 800 close the block and 224 begin the next. Every call for one window must use the same
// blockFrames: the count then stays below it between calls, and each pass of the loop takes at
// least one frame. Invalid arguments leave all state as it was.
void MVLoudnessAnalyzerProcessMeasurementFrames(const float* samples, int64_t frameCount, int64_t channelCount,
    int64_t blockFrames, const double* weights, MVLoudnessFilterState* filters, MVLoudnessWindowState* window,
    std::vector<double>* momentaryPowers, std::vector<double>* shortTermPowers)
{
    if (samples == nullptr || weights == nullptr || filters == nullptr || window == nullptr
        || momentaryPowers == nullptr || shortTermPowers == nullptr || frameCount <= 0 || channelCount <= 0
        || blockFrames <= 0) {
        return;
    }
    const Run run{weights, filters, channelCount};
    int64_t done = 0;
    while (done < frameCount) {
        // Up to the end of the block being filled, so that the block test runs once per block.
        const int64_t wanted = blockFrames - static_cast<int64_t>(window->blockFrameCount);
        const int64_t frames = std::min(wanted, frameCount - done);
        window->blockSum = mv_addWeightedEnergy(window->blockSum, samples + done * channelCount, frames, run);
        window->blockFrameCount += static_cast<uint64_t>(frames);
        done += frames;
        if (static_cast<int64_t>(window->blockFrameCount) >= blockFrames) {
            mv_completeBlock(*window, blockFrames, *momentaryPowers, *shortTermPowers);
        }
    }
}

// Counts silence without running the filters. This equals feeding zero samples only while the
// filters are at rest, because a filter with history still gives output for zero input.
void MVLoudnessAnalyzerProcessSilentFrames(int64_t frameCount, int64_t blockFrames, MVLoudnessWindowState* window,
    std::vector<double>* momentaryPowers, std::vector<double>* shortTermPowers)
{
    if (window == nullptr || momentaryPowers == nullptr || shortTermPowers == nullptr || frameCount <= 0
        || blockFrames <= 0) {
        return;
    }
    int64_t done = 0;
    while (done < frameCount) {
        const int64_t wanted = blockFrames - static_cast<int64_t>(window->blockFrameCount);
        const int64_t frames = std::min(wanted, frameCount - done);
        // The block sum is left alone, so a block that began with sound keeps that energy and the
        // silent frames add nothing.
        window->blockFrameCount += static_cast<uint64_t>(frames);
        done += frames;
        if (static_cast<int64_t>(window->blockFrameCount) >= blockFrames) {
            mv_completeBlock(*window, blockFrames, *momentaryPowers, *shortTermPowers);
        }
    }
}

// Compares with exactly 0, so a filter that is still fading, however faintly, is not at rest, and
// neither is one holding NaN. Null filters give false.
bool MVLoudnessAnalyzerFiltersAtRest(const MVLoudnessFilterState* filters, int64_t channelCount)
{
    for (int64_t channel = 0; filters != nullptr && channel < channelCount; ++channel) {
        const MVLoudnessFilterState& f = filters[channel];
        for (const double value :
            {f.stage1X1, f.stage1X2, f.stage1Y1, f.stage1Y2, f.stage2X1, f.stage2X2, f.stage2Y1, f.stage2Y2}) {
            if (value != 0.0) {
                return false;
            }
        }
    }
    return filters != nullptr;
}

void MVLoudnessAnalyzerAppendWindowMeanPower(std::vector<double>* powers, double power)
{
    if (powers != nullptr && std::isfinite(power) && power > 0.0) {
        powers->push_back(power);
    }
}

// A mean power of 1.0 gives -0.691 and 0.01 gives -20.691. A power without a logarithm gives minus
// infinity, which lies below both gates and so drops out without a special case.
double MVLoudnessAnalyzerLoudnessFromMeanPower(double power)
{
    if (!(std::isfinite(power) && power > 0.0)) {
        return -std::numeric_limits<double>::infinity();
    }
    return kLoudnessOffset + 10.0 * std::log10(power);
}

int64_t MVLoudnessAnalyzerReservedMomentaryPowers(double duration)
{
    if (!(std::isfinite(duration) && duration > 0.0)) {
        return 0;
    }
    // One entry per 100 ms block: 12.34 s gives 123. The limit is compared as a double before the
    // cast, since converting a double too large for int64_t is undefined.
    const double entries = std::floor(10.0 * duration);
    return entries >= static_cast<double>(kMaximumReservedPowers)
        ? kMaximumReservedPowers
        : std::max<int64_t>(MVLoudnessMomentaryWindowBlocks, static_cast<int64_t>(entries));
}

int64_t MVLoudnessAnalyzerReservedShortTermPowers(double duration)
{
    const int64_t momentary = MVLoudnessAnalyzerReservedMomentaryPowers(duration);
    if (momentary == 0) {
        return 0;
    }
    // A window of N blocks is first full at block N, so it gives N - 1 fewer powers than there are
    // blocks. Short files still reserve one.
    return momentary <= MVLoudnessShortTermWindowBlocks ? 1 : momentary - (MVLoudnessShortTermWindowBlocks - 1);
}

// Gates the windows twice and averages the rest as powers, not as decibel values. For the powers
// 1.0, 1.0 and 0.01 the first mean is 0.67, or -2.43 LUFS, which puts the relative gate at -12.43;
// the third window at -20.691 falls out and the result is -0.691.
MVResult<double> MVLoudnessAnalyzerIntegratedLoudness(
    const std::vector<double>& momentaryPowers, uint64_t completeBlockCount)
{
    if (momentaryPowers.empty()) {
        // Digital silence or only weight-0 channels: long enough, but nothing to measure.
        const bool tooShort = completeBlockCount < static_cast<uint64_t>(MVLoudnessMomentaryWindowBlocks);
        // Both cases carry the same code; only the text tells a short file from one without
        // energy.
        return MVLoudnessAnalyzerError(MVLoudnessAnalyzerErrorTooShort,
            tooShort ? MVLoudnessAnalyzerMessageForCode(MVLoudnessAnalyzerErrorTooShort)
                     : MVLoudnessAnalyzerNoMeasurementMessage());
    }
    double sum = 0.0;
    size_t count = 0;
    for (const double power : momentaryPowers) {
        // The comparison is strict, so a window at exactly the gate is left out.
        if (MVLoudnessAnalyzerLoudnessFromMeanPower(power) > kAbsoluteGateLUFS) {
            sum += power;
            ++count;
        }
    }
    if (count == 0) {
        return MVLoudnessAnalyzerError(MVLoudnessAnalyzerErrorNoGatedBlocks,
            MVLoudnessAnalyzerMessageForCode(MVLoudnessAnalyzerErrorNoGatedBlocks));
    }
    const double threshold
        = MVLoudnessAnalyzerLoudnessFromMeanPower(sum / static_cast<double>(count)) + kRelativeGateLU;
    double gatedSum = 0.0;
    size_t gatedCount = 0;
    for (const double power : momentaryPowers) {
        const double loudness = MVLoudnessAnalyzerLoudnessFromMeanPower(power);
        // The absolute gate is tested again because the relative one can lie lower: a first mean
        // of -65 LUFS puts it at -75.
        if (loudness > kAbsoluteGateLUFS && loudness > threshold) {
            gatedSum += power;
            ++gatedCount;
        }
    }
    // The loudest window always passes the relative gate, so gatedCount is at least 1.
    return MVLoudnessAnalyzerLoudnessFromMeanPower(gatedSum / static_cast<double>(gatedCount));
}
