/*
 * Finds the true peak of interleaved float audio by oversampling it with libswresample, and
 * computes the loudness range from short-term window powers. Preparation decides whether a
 * resampler is needed; each chunk then raises the peak from its own samples and from the resampled
 * output, and a final flush does the same for the output still held back. The peak, the resampler
 * and the reusable output buffer live in the caller's state, which must keep the same channel
 * count and rates from preparation to flush. The range calculation is separate and keeps no state.
 */
#include "analysis/loudness/MVLoudnessTruePeak.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

#include "analysis/loudness/MVLoudnessAnalyzerSupport.h"

namespace {

// A floor for the first allocation, so that small chunks do not make the buffer grow again and
// again.
constexpr int64_t kMinimumOutputCapacityFrames = 8192;
// Input frames handed to the resampler at once, so that its frame counts stay well inside int.
constexpr int64_t kMaximumResamplerInputFrames = 1 << 16;

MVError truePeakError(int64_t code)
{
    return MVLoudnessAnalyzerError(code, MVLoudnessAnalyzerMessageForCode(code));
}

// The largest absolute value of `count` floats. Eight running maxima side by side, so that the
// compiler can keep them in vector registers without reordering anything.
float mv_largestMagnitude(const float* values, int64_t count)
{
    float lanes[8] = {};
    int64_t index = 0;
    // Takes whole groups of eight and leaves the rest to the next loop: 19 values make two groups
    // and 3 single steps.
    for (; index + 8 <= count; index += 8) {
        for (int lane = 0; lane < 8; ++lane) {
            const float magnitude = std::fabs(values[index + lane]);
            // The comparison is false for NaN, so a NaN sample leaves the running maximum as it
            // was.
            lanes[lane] = lanes[lane] < magnitude ? magnitude : lanes[lane];
        }
    }
    float largest = 0.0f;
    for (; index < count; ++index) {
        const float magnitude = std::fabs(values[index]);
        largest = largest < magnitude ? magnitude : largest;
    }
    for (const float lane : lanes) {
        largest = largest < lane ? lane : largest;
    }
    return largest;
}

void mv_raisePeak(double* peak, const float* values, int64_t count)
{
    if (count > 0) {
        *peak = std::max(*peak, static_cast<double>(mv_largestMagnitude(values, count)));
    }
}

} // namespace

// Picks the oversampling factor by range: 44100 becomes 176400 (four times), 88200 becomes 176400
// (twice), and 192000 stays as it is. Multiplied rates never exceed 192000, so the product cannot
// overflow.
int32_t MVLoudnessAnalyzerTruePeakSampleRate(int32_t sampleRate)
{
    if (sampleRate <= 0) {
        return 192000;
    }
    if (sampleRate <= 48000) {
        return sampleRate * 4;
    }
    if (sampleRate <= 96000) {
        return sampleRate * 2;
    }
    return sampleRate;
}

std::optional<MVError> MVLoudnessAnalyzerConfigureTruePeakResampler(
    SwrContext* resampler, int64_t channelCount, int32_t inputRate, int32_t outputRate)
{
    if (resampler == nullptr || channelCount <= 0 || channelCount > std::numeric_limits<int>::max() || inputRate <= 0
        || outputRate <= 0) {
        return truePeakError(MVLoudnessAnalyzerErrorInvalidResamplerParameters);
    }
    MVChannelLayout layout;
    layout.setDefault(static_cast<int>(channelCount));
    // When the default layout does not have the requested number of channels, a layout that states
    // only the count takes its place.
    if (layout.channelCount() != channelCount) {
        AVChannelLayout unspecified = {};
        unspecified.order = AV_CHANNEL_ORDER_UNSPEC;
        unspecified.nb_channels = static_cast<int>(channelCount);
        layout.copyFrom(unspecified);
    }
    // Input and output share one layout, so channels are not mixed and only the rate changes. The
    // options must be set before swr_init, which reads them. The packed float format keeps samples
    // interleaved, which is why one data pointer per buffer is enough later.
    av_opt_set_chlayout(resampler, "in_chlayout", layout.get(), 0);
    av_opt_set_chlayout(resampler, "out_chlayout", layout.get(), 0);
    av_opt_set_int(resampler, "in_sample_rate", inputRate, 0);
    av_opt_set_int(resampler, "out_sample_rate", outputRate, 0);
    av_opt_set_sample_fmt(resampler, "in_sample_fmt", AV_SAMPLE_FMT_FLT, 0);
    av_opt_set_sample_fmt(resampler, "out_sample_fmt", AV_SAMPLE_FMT_FLT, 0);
    if (swr_init(resampler) < 0) {
        return truePeakError(MVLoudnessAnalyzerErrorResamplerInit);
    }
    return std::nullopt;
}

std::optional<MVError> MVLoudnessAnalyzerPrepareTruePeak(
    MVLoudnessTruePeakState& state, int64_t channelCount, int32_t inputRate, int32_t outputRate)
{
    state.resampler.reset();
    // Without a higher output rate the resampler stays empty. The chunk and flush functions take
    // that as the sign to rely on the sample values alone.
    if (inputRate >= outputRate) {
        return std::nullopt;
    }
    MVSwrContextHandle resampler(swr_alloc());
    if (!resampler) {
        return truePeakError(MVLoudnessAnalyzerErrorResamplerAllocation);
    }
    if (std::optional<MVError> error
        = MVLoudnessAnalyzerConfigureTruePeakResampler(resampler.get(), channelCount, inputRate, outputRate)) {
        return error;
    }
    // Handed over only once configured, so after a failure the state holds no resampler rather
    // than a half-prepared one.
    state.resampler = std::move(resampler);
    return std::nullopt;
}

void MVLoudnessAnalyzerAccumulateTruePeakSamples(
    const float* samples, int64_t frameCount, int64_t channelCount, double* peak)
{
    if (samples == nullptr || peak == nullptr || frameCount <= 0 || channelCount <= 0) {
        return;
    }
    mv_raisePeak(peak, samples, frameCount * channelCount);
}

std::optional<MVError> MVLoudnessAnalyzerAccumulateTruePeakChunk(MVLoudnessTruePeakState& state, const float* samples,
    int64_t frameCount, int64_t channelCount, int32_t inputRate, int32_t outputRate)
{
    if (samples == nullptr || frameCount <= 0 || channelCount <= 0) {
        return std::nullopt;
    }
    // The resampler's filter can ring below a sample's own value, so the samples count too.
    MVLoudnessAnalyzerAccumulateTruePeakSamples(samples, frameCount, channelCount, &state.peak);
    if (!state.resampler) {
        return std::nullopt;
    }
    // Splits a long chunk: 150000 frames go in as 65536, 65536 and 18928.
    for (int64_t done = 0; done < frameCount;) {
        const int64_t frames = std::min(kMaximumResamplerInputFrames, frameCount - done);
        // Room for what the resampler still holds plus the new input, scaled to the output rate
        // and rounded up. With 16 frames held and 1024 new ones, 48000 to 192000 Hz asks for 1040
        // x 4 = 4160 frames. With less room, swr_convert would keep the surplus inside.
        const int64_t wanted = av_rescale_rnd(
            swr_get_delay(state.resampler.get(), inputRate) + frames, outputRate, inputRate, AV_ROUND_UP);
        const float* input = samples + done * channelCount;
        // Advances before the early continue below; otherwise that path would repeat the same
        // piece forever.
        done += frames;
        if (wanted <= 0) {
            continue;
        }
        if (std::optional<MVError> error = MVLoudnessAnalyzerEnsureFloatBufferCapacity(
                &state.outputBuffer, &state.outputCapacityFrames, wanted, channelCount)) {
            return error;
        }
        // The pointer is taken after the capacity call, because growing swaps in new storage.
        uint8_t* output = reinterpret_cast<uint8_t*>(state.outputBuffer.data());
        const uint8_t* in = reinterpret_cast<const uint8_t*>(input);
        const int produced
            = swr_convert(state.resampler.get(), &output, static_cast<int>(wanted), &in, static_cast<int>(frames));
        if (produced < 0) {
            return truePeakError(MVLoudnessAnalyzerErrorOversampling);
        }
        // Reads only the frames just produced; the rest of the buffer may hold output of an
        // earlier call.
        mv_raisePeak(&state.peak, state.outputBuffer.data(), int64_t{produced} * channelCount);
    }
    return std::nullopt;
}

// Pulls out the tail that the resampler's filter delay holds back, looping until nothing is
// pending or nothing more comes out. A peak near the end of the audio may show only here.
std::optional<MVError> MVLoudnessAnalyzerFlushTruePeakResampler(
    MVLoudnessTruePeakState& state, int64_t channelCount, int32_t inputRate, int32_t outputRate)
{
    if (!state.resampler) {
        return std::nullopt;
    }
    for (;;) {
        const int64_t pending
            = av_rescale_rnd(swr_get_delay(state.resampler.get(), inputRate), outputRate, inputRate, AV_ROUND_UP);
        if (pending <= 0) {
            return std::nullopt;
        }
        // Keeps the frame count within the int that swr_convert takes.
        const int64_t wanted = std::min<int64_t>(pending, std::numeric_limits<int>::max() / 2);
        if (std::optional<MVError> error = MVLoudnessAnalyzerEnsureFloatBufferCapacity(
                &state.outputBuffer, &state.outputCapacityFrames, wanted, channelCount)) {
            return error;
        }
        uint8_t* output = reinterpret_cast<uint8_t*>(state.outputBuffer.data());
        // A null input with a count of 0 tells swr_convert to flush.
        const int produced = swr_convert(state.resampler.get(), &output, static_cast<int>(wanted), nullptr, 0);
        if (produced < 0) {
            return truePeakError(MVLoudnessAnalyzerErrorResamplerFlush);
        }
        // The reported delay may stay above 0 with no output left, so this stop keeps the loop
        // from running forever.
        if (produced == 0) {
            return std::nullopt;
        }
        mv_raisePeak(&state.peak, state.outputBuffer.data(), int64_t{produced} * channelCount);
    }
}

// Makes room for the needed frames, at least doubling so that repeated growth stays rare. From
// 8192 frames, a need of 9000 gives 16384; a first need of 100 gives 8192. Capacity is counted in
// frames, so it holds only for the channel count used when the buffer was allocated. Old contents
// are not kept.
std::optional<MVError> MVLoudnessAnalyzerEnsureFloatBufferCapacity(
    std::vector<float>* buffer, int64_t* capacityFrames, int64_t neededFrames, int64_t channelCount)
{
    if (neededFrames <= 0 || channelCount <= 0) {
        return std::nullopt;
    }
    if (buffer == nullptr || capacityFrames == nullptr) {
        return truePeakError(MVLoudnessAnalyzerErrorInvalidBuffer);
    }
    if (!buffer->empty() && *capacityFrames >= neededFrames) {
        return std::nullopt;
    }
    const int64_t oldCapacity = std::max<int64_t>(*capacityFrames, 0);
    // Doubling is skipped where it would overflow.
    const int64_t doubled = oldCapacity > std::numeric_limits<int64_t>::max() / 2 ? oldCapacity : oldCapacity * 2;
    const int64_t capacity = std::max({neededFrames, doubled, kMinimumOutputCapacityFrames});
    // Dividing the limit rather than multiplying the capacity keeps this check, and the product
    // below it, from overflowing.
    if (capacity > static_cast<int64_t>(std::vector<float>().max_size()) / channelCount) {
        return truePeakError(MVLoudnessAnalyzerErrorBufferAllocation);
    }
    try {
        // Allocates apart and swaps afterwards, so a failed allocation leaves both the buffer and
        // its recorded capacity unchanged.
        std::vector<float> grown(static_cast<size_t>(capacity * channelCount));
        buffer->swap(grown);
    } catch (const std::bad_alloc&) {
        return truePeakError(MVLoudnessAnalyzerErrorBufferAllocation);
    } catch (const std::length_error&) {
        return truePeakError(MVLoudnessAnalyzerErrorBufferAllocation);
    }
    *capacityFrames = capacity;
    return std::nullopt;
}

int MVLoudnessAnalyzerCompareDoubles(double first, double second)
{
    if (first < second) {
        return -1;
    }
    if (first > second) {
        return 1;
    }
    return 0;
}

// Interpolates linearly between the two nearest ranks; the values must already be in ascending
// order. For 5 values and 0.95, x is 3.8, so the result lies 0.8 of the way from values[3] to
// values[4].
double MVLoudnessAnalyzerPercentileFromSortedValues(const double* values, int64_t count, double fraction)
{
    if (values == nullptr || count <= 0 || !std::isfinite(fraction)) {
        return 0.0;
    }
    if (count == 1) {
        return values[0];
    }
    const double p = std::clamp(fraction, 0.0, 1.0);
    const double x = p * static_cast<double>(count - 1);
    const int64_t i = static_cast<int64_t>(std::floor(x));
    // At fraction 1 the index i is already the last one, so the upper neighbour is held inside the
    // array.
    const int64_t j = std::min(i + 1, count - 1);
    return values[i] + (values[j] - values[i]) * (x - static_cast<double>(i));
}

double MVLoudnessAnalyzerLoudnessRangeLUFromShortTermMeanPowers(const std::vector<double>& shortTermPowers)
{
    constexpr double kAbsoluteGateLUFS = -70.0;
    constexpr double kRelativeGateLU = -20.0;
    double sum = 0.0;
    int64_t count = 0;
    std::vector<double> loudness;
    loudness.reserve(shortTermPowers.size());
    for (const double power : shortTermPowers) {
        const double value = MVLoudnessAnalyzerLoudnessFromMeanPower(power);
        if (value > kAbsoluteGateLUFS) {
            // Powers are summed rather than decibel values, because the relative gate is set from
            // the mean power.
            sum += power;
            ++count;
            loudness.push_back(value);
        }
    }
    if (count == 0) {
        return 0.0;
    }
    // A mean power of -23 LUFS puts the relative gate at -43 LUFS.
    const double threshold
        = MVLoudnessAnalyzerLoudnessFromMeanPower(sum / static_cast<double>(count)) + kRelativeGateLU;
    // Drops values equal to the threshold too; only louder ones count.
    std::erase_if(loudness, [threshold](double value) { return !(value > threshold); });
    if (loudness.size() < 2) {
        return 0.0;
    }
    std::sort(loudness.begin(), loudness.end(),
        [](double first, double second) { return MVLoudnessAnalyzerCompareDoubles(first, second) < 0; });
    const int64_t n = static_cast<int64_t>(loudness.size());
    // For -30, -28, -26, -24 and -20 the percentiles are -20.8 and -29.2, a range of 8.4 LU.
    const double range = MVLoudnessAnalyzerPercentileFromSortedValues(loudness.data(), n, 0.95)
        - MVLoudnessAnalyzerPercentileFromSortedValues(loudness.data(), n, 0.10);
    return std::isfinite(range) && range > 0.0 ? range : 0.0;
}
