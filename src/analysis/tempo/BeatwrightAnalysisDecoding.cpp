/*
 * Decodes a media file into a mono stream and a one- or two-channel stream for tempo analysis,
 * trying the cache first when it is on. Each decoded chunk is averaged to mono, and both
 * resamplers are fed the same number of frames, so the two streams cover the same input. The
 * channel pair moves to a spill file in blocks, or stays in memory when there is no spill. Both
 * resamplers are finished before the last spill and before the outputs move into the record.
 * Separate helpers note a shortened decode in the counters and normalise a buffer in place.
 */
#include "analysis/tempo/BeatwrightAnalysisDecoding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "analysis/tempo/BeatwrightDecodedCache.h"
#include "analysis/tempo/BeatwrightResampler.h"
#include "media/MVAudioDecodeContract.h"
#include "media/MVFFmpegDecoder.h"
#include "platform/MVCancellation.h"
#include "platform/MVHugePages.h"

namespace {

MVError outOfMemoryError()
{
    return MVError(BeatwrightErrorDomain, BeatwrightErrorOutOfMemory, "分析音频所需的内存不足。");
}

// The channel pair is written out in blocks of this many samples (4 MB).
constexpr size_t kSpillBlockSamples = size_t(1) << 20;
// Room for the output of one decoded chunk beyond a block (no chunk is near this).
constexpr size_t kChunkSamplesAtMost = size_t(1) << 18;

// An infinite value also becomes 0, so an infinite limit means no input rather than no limit.
double nonNegativeOrZero(double seconds)
{
    return std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

// Output samples (per channel) that `seconds` of input can produce, with room for the one
// sample a resampler may add; none when that is not a sensible size.
std::optional<uint64_t> analysisSampleCount(double seconds)
{
    const double samples = std::ceil(nonNegativeOrZero(seconds) * BeatwrightAnalysisSampleRate) + 2.0;
    // The bound keeps the conversion to uint64_t defined; an overflow to infinity fails it too.
    if (!(samples < 9.0e15)) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(samples);
}

} // namespace

BeatwrightDecodeOptions BeatwrightDefaultDecodeOptions()
{
    BeatwrightDecodeOptions options;
    options.maximumSeconds = BeatwrightMaximumAnalysisSeconds;
    options.cacheEnabled = BeatwrightDecodedCacheEnabled();
    // The folder stays unset with the cache off, and the decoder needs both the switch and a
    // folder to use the cache.
    if (options.cacheEnabled) {
        options.cacheFolder = BeatwrightDecodedCacheRootURL();
    }
    options.cacheCapacityBytes = BeatwrightDecodedCacheCapacityBytes;
    options.spillFolder = BeatwrightSampleSpill::defaultFolder();
    return options;
}

std::optional<MVError> BeatwrightReserveAnalysisBuffers(
    std::vector<float>& mono, std::vector<float>& stereo, double seconds, uint32_t channelCount)
{
    const std::optional<uint64_t> samples = analysisSampleCount(seconds);
    const uint64_t channels = std::clamp<uint32_t>(channelCount, 1, 2);
    if (!samples || *samples > mono.max_size() || *samples > stereo.max_size() / channels) {
        return outOfMemoryError();
    }
    try {
        MVReserveWithHugePages(mono, static_cast<size_t>(*samples));
        MVReserveWithHugePages(stereo, static_cast<size_t>(*samples * channels));
    } catch (const std::bad_alloc&) {
        return outOfMemoryError();
    } catch (const std::length_error&) {
        return outOfMemoryError();
    }
    return std::nullopt;
}

MVResult<std::shared_ptr<BeatwrightDecodedPCM>> BeatwrightDecodeAnalysisPCM(const MVURL& url)
{
    return BeatwrightDecodeAnalysisPCM(url, BeatwrightDefaultDecodeOptions());
}

MVResult<std::shared_ptr<BeatwrightDecodedPCM>> BeatwrightDecodeAnalysisPCM(
    const MVURL& url, const BeatwrightDecodeOptions& options)
{
    const double maximumSeconds = nonNegativeOrZero(options.maximumSeconds);
    if (options.cacheEnabled && options.cacheFolder) {
        if (auto cached = BeatwrightLoadDecodedCacheInFolder(url, *options.cacheFolder, maximumSeconds)) {
            return cached;
        }
    }

    const auto contract = MVAudioDecodeContract::create(MVAudioOutputModeSourceLayout, MVAudioNoSelectedChannelIndex,
        {}, {}, MVAudioDownmixPolicyResamplerLayout, true);
    auto created = MVFFmpegDecoder::create(url, contract);
    if (!created) {
        return created.error();
    }
    MVFFmpegDecoder& decoder = *created.value();

    const double inputRate = static_cast<double>(decoder.outputSampleRate());
    const uint32_t stereoChannels = static_cast<uint32_t>(std::clamp<int32_t>(decoder.outputChannels(), 1, 2));
    BeatwrightMonoResampler mono;
    BeatwrightStereoResampler stereo;
    BeatwrightResamplerInit(mono, inputRate);
    BeatwrightStereoResamplerInit(stereo, stereoChannels, inputRate);

    // The channel pair goes to a file as it is made (the cache, when on, keeps it whole).
    std::shared_ptr<BeatwrightSampleSpill> spill;
    if (options.spillFolder && !(options.cacheEnabled && options.cacheFolder)) {
        spill = BeatwrightSampleSpill::create(*options.spillFolder);
    }

    // Room for what the file says it holds, within the limit; past that the arrays grow, but
    // never beyond what the limit allows.
    const double sourceDuration = nonNegativeOrZero(decoder.duration());
    std::vector<float> unusedStereo;
    if (auto error = BeatwrightReserveAnalysisBuffers(mono.output, spill ? unusedStereo : stereo.output,
            std::min(sourceDuration, maximumSeconds), stereoChannels)) {
        return *error;
    }
    // Assigning a new vector gives the memory back, where clear() would keep the capacity.
    unusedStereo = std::vector<float>();
    if (spill) {
        // The size is checked only after a whole chunk is added, so the buffer can pass the block
        // size before it is written out.
        stereo.output.reserve(kSpillBlockSamples + 2 * kChunkSamplesAtMost);
    }
    // Moves the channel pair made so far to the spill; on a failed write the spill's samples
    // come back to memory and the rest stays there.
    const auto spillStereo = [&] {
        if (!spill || stereo.output.empty()) {
            return;
        }
        if (spill->append(stereo.output.data(), stereo.output.size())) {
            stereo.output.clear();
            return;
        }
        // Earlier samples are read back in front of the current ones to keep their order, and
        // dropping the spill turns later calls into no-ops.
        std::vector<float> whole(static_cast<size_t>(spill->sampleCount()));
        if (!spill->read(0, whole.size(), whole.data())) {
            throw std::bad_alloc(); // the analysis audio is lost: reported as out of memory
        }
        whole.insert(whole.end(), stereo.output.begin(), stereo.output.end());
        stereo.output = std::move(whole);
        spill.reset();
    };
    const uint64_t ceiling = analysisSampleCount(maximumSeconds).value_or(0);
    mono.growthCeiling = ceiling;
    stereo.growthCeiling = ceiling * stereoChannels;
    // Ten seconds at 44100 Hz allow 441000 input frames; the comparison below keeps the cast
    // within int64_t.
    const double frameLimit = std::floor(maximumSeconds * mono.inputRate);
    const int64_t inputFrameLimit
        = frameLimit < 9.0e18 ? static_cast<int64_t>(frameLimit) : std::numeric_limits<int64_t>::max();

    bool truncated = false;
    std::vector<float> monoFrames;
    try {
        while (!decoder.isAtEndOfStream()) {
            MVThrowIfCancellationRequested();
            auto chunk = decoder.decodeNextChunk();
            if (!chunk) {
                return chunk.error();
            }
            const MVDecodedAudioChunk& value = *chunk.value();
            const int64_t channels = std::max<int32_t>(decoder.outputChannels(), 1);
            // Takes no more frames than the data holds: 1000 stated frames with 1800 samples in
            // two channels count as 900.
            int64_t frames
                = std::min<int64_t>(value.frameCount(), static_cast<int64_t>(value.pcmData().size()) / channels);
            if (frames == 0) {
                continue;
            }
            // With 441000 frames allowed and 440000 consumed, a chunk of 1024 is cut to 1000 and
            // marks the decode truncated. A chunk that fits exactly does not; the next non-empty
            // one then leaves 0 frames and sets the mark.
            const int64_t remaining = inputFrameLimit - mono.consumedFrames;
            if (frames > remaining) {
                frames = std::max<int64_t>(remaining, 0);
                truncated = true;
            }
            if (frames > 0) {
                const float* samples = value.pcmData().data();
                monoFrames.resize(static_cast<size_t>(frames));
                if (channels == 2) {
                    // The common case with the same additions, in a loop the compiler can vectorise.
                    for (int64_t i = 0; i < frames; ++i) {
                        // The leading 0.0 matches the general loop to the bit: two samples of −0.0
                        // sum to 0.0, not −0.0.
                        const double sum
                            = (0.0 + static_cast<double>(samples[2 * i])) + static_cast<double>(samples[2 * i + 1]);
                        monoFrames[static_cast<size_t>(i)] = static_cast<float>(sum / 2.0);
                    }
                }
                for (int64_t i = 0; channels != 2 && i < frames; ++i) {
                    double sum = 0.0;
                    for (int64_t c = 0; c < channels; ++c) {
                        sum += static_cast<double>(samples[i * channels + c]);
                    }
                    monoFrames[static_cast<size_t>(i)] = static_cast<float>(sum / static_cast<double>(channels));
                }
                // Read after the decode, so the resamplers hear of the end together with the last
                // samples. A cut at the limit or an empty last chunk can pass without this notice,
                // so the finish calls follow whenever the loop ends normally.
                const bool endOfStream = decoder.isAtEndOfStream();
                BeatwrightResamplerConsumeMonoFrames(mono, monoFrames.data(), frames, endOfStream);
                BeatwrightResamplerConsumeStereoFrames(
                    stereo, samples, frames, static_cast<uint32_t>(channels), endOfStream);
                if (stereo.output.size() >= kSpillBlockSamples) {
                    spillStereo();
                }
            }
            if (truncated) {
                break;
            }
        }
        // Finishing comes before the last spill so that samples it adds to the pair reach the
        // file.
        BeatwrightResamplerFinish(mono);
        BeatwrightResamplerFinish(stereo);
        spillStereo();
    } catch (const std::bad_alloc&) {
        return outOfMemoryError();
    } catch (const std::length_error&) {
        return outOfMemoryError();
    }

    auto record = std::make_shared<BeatwrightDecodedPCM>();
    record->monoPCMData = std::move(mono.output);
    // The pair ends up in one place: the file, or memory when there was no spill or a failed write
    // brought it back.
    if (spill) {
        record->stereoSpill = std::move(spill);
    } else {
        record->stereoPCMData = std::move(stereo.output);
    }
    record->stereoChannelCount = stereo.channelCount;
    record->sourceDuration = sourceDuration;
    record->truncated = truncated;
    // A cut decode counts the frames consumed at the input rate, so 441000 at 44100 Hz give 10 s;
    // an uncut one keeps the duration the decoder reported.
    record->duration = truncated ? static_cast<double>(mono.consumedFrames) / mono.inputRate : sourceDuration;
    if (options.cacheEnabled && options.cacheFolder) {
        BeatwrightStoreDecodedCacheInFolder(url, *record, *options.cacheFolder, options.cacheCapacityBytes);
    }
    return record;
}

// A complete decode leaves the counters as they are; a cut one replaces a value that is not an
// object before adding its keys.
void BeatwrightNoteDecodeCounters(const BeatwrightDecodedPCM& record, BeatwrightJSON& counters)
{
    if (!record.truncated) {
        return;
    }
    if (!counters.is_object()) {
        counters = BeatwrightJSON::object();
    }
    counters["decodeTruncated"] = int64_t{1};
    counters["decodeAnalysedSeconds"] = record.duration;
    counters["decodeSourceSeconds"] = record.sourceDuration;
}

// Three passes in place: a filter that removes slow drift, the removal of the remaining mean, then
// scaling to a peak of 1.
void BeatwrightNormalizeFloatBuffer(float* x, uint64_t n)
{
    if (x == nullptr || n == 0) {
        return;
    }
    float p = 0.0f;
    float q = 0.0f;
    double sum = 0.0;
    for (uint64_t i = 0; i < n; ++i) {
        const float input = x[i];
        // Each output is the input's change plus 0.995 of the last output, so a constant 1, 1, 1
        // becomes 1, 0.995, 0.990. The raw input is saved first because x[i] is overwritten.
        const float y = static_cast<float>(static_cast<double>(input - p) + static_cast<double>(q) * 0.995);
        x[i] = y;
        p = input;
        q = y;
        sum += static_cast<double>(y);
    }
    const double mean = sum / static_cast<double>(n);
    const float meanFloat = static_cast<float>(mean);
    float peak = 0.0f;
    for (uint64_t i = 0; i < n; ++i) {
        x[i] = x[i] - meanFloat;
        const float magnitude = std::fabs(x[i]);
        if (magnitude > peak) {
            peak = magnitude;
        }
    }
    // Near-silence is left unscaled, which avoids dividing by zero and blowing up rounding noise.
    if (peak > 1.1920929e-7f) {
        const float scale = 1.0f / peak;
        for (uint64_t i = 0; i < n; ++i) {
            x[i] = x[i] * scale;
        }
    }
}
