/*
 * Keeps a window of decoded source audio in memory so that the preview can read at fractional
 * positions, forwards or backwards, without decoding for each sample. A caller first calls ensure
 * for the stretch it is about to render, which decodes a new window only when the present one
 * falls short, and then reads single samples through a four-point interpolation. A refill moves
 * the decoder's position and collects its frames in a scratch buffer, so a failed refill leaves
 * the previous window in place. Reads outside the window repeat its edge frame.
 */
#include "playback/MVAudioScrubberSourceCache.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "media/MVFFmpegDecoder.h"
#include "playback/MVAudioScrubberVelocityCurves.h"

namespace {

constexpr double kCacheMarginSeconds = 0.1;
constexpr double kCacheFarEndExtraFrames = 4.0;

uint32_t decoderSampleRate(const MVFFmpegDecoder& decoder)
{
    return decoder.outputSampleRate() > 0 ? uint32_t(decoder.outputSampleRate()) : 0;
}

} // namespace

float MVSampleAtClampedFrame(
    const float* samples, uint32_t frameCount, uint32_t channelCount, int64_t frame, uint32_t channel)
{
    if (!samples || frameCount == 0 || channel >= channelCount) {
        return 0.0f;
    }
    const int64_t index = std::clamp<int64_t>(frame, 0, int64_t(frameCount) - 1);
    return samples[size_t(index) * channelCount + channel];
}

float MVCatmullRomInterpolate(float p0, float p1, float p2, float p3, double t)
{
    const double a = p0;
    const double b = p1;
    const double c = p2;
    const double d = p3;
    // The curve passes through p1 at t = 0 and p2 at t = 1, and the outer points only shape its
    // slope. It can overshoot: 0, 1, 1, 0 at t = 0.5 gives 1.125.
    const double value = b + t * (c - a) / 2.0 + t * t * (a - 2.5 * b + 2.0 * c - 0.5 * d)
        + t * t * t * (-0.5 * a + 1.5 * b - 1.5 * c + 0.5 * d);
    return float(value);
}

double MVScrubTotalSourceFrames(double duration, uint32_t sampleRate)
{
    const double frames = duration * double(sampleRate);
    // At least one frame, so that callers can use total - 1 as an upper bound that is never
    // negative.
    return std::isnan(frames) ? 1.0 : std::max(frames, 1.0);
}

// Works out the span a block will read, with a margin on both sides, and refills around its middle
// unless the window already covers it.
bool MVAudioScrubberSourceCache::ensure(
    MVFFmpegDecoder* decoder, double absoluteFrame, double rate, uint32_t frameCount)
{
    if (!decoder) {
        return false;
    }
    const uint32_t sampleRate = decoderSampleRate(*decoder);
    const double total = MVScrubTotalSourceFrames(decoder->duration(), sampleRate);
    const double a = std::isnan(absoluteFrame) ? total - 1.0 : std::clamp(absoluteFrame, 0.0, total - 1.0);
    // The end lies before the start for a backward rate. At 48,000 Hz, 512 frames from 100,000 at
    // rate 2 end at 101,024 and need 95,200 to 105,828; at rate -2 they end at 98,976 and need
    // 94,176 to 104,804.
    const double e = a + double(frameCount) * (std::isfinite(rate) ? rate : 0.0);
    const double margin = kCacheMarginSeconds * double(sampleRate);
    const double lo = std::max(0.0, std::min(a, e) - margin);
    const double hi = std::min(total - 1.0, std::max(a, e) + margin + kCacheFarEndExtraFrames);
    if (m_frameCount > 0) {
        const double first = double(m_startFrame);
        const double last = first + double(m_frameCount) - 1.0;
        // A cache that holds the end of the stream covers everything after it as well: the
        // duration may promise a few frames more than the file delivers.
        if (first <= lo && (last >= hi || m_reachesEnd)) {
            return true;
        }
    }
    return refillAround(decoder, (lo + hi) / 2.0);
}

// Seeks to a little before the given frame and decodes until the window is full, the stream ends
// or the decoder gives nothing more.
bool MVAudioScrubberSourceCache::refillAround(MVFFmpegDecoder* decoder, double absoluteFrame)
{
    if (!decoder || decoder->outputChannels() <= 0) {
        return false;
    }
    const uint32_t sampleRate = decoderSampleRate(*decoder);
    if (sampleRate == 0) {
        return false;
    }
    const uint32_t channels = uint32_t(decoder->outputChannels());
    const int64_t capacity = MVScrubSourceCacheFrameCount(sampleRate);
    const double durationFrames = std::ceil(decoder->duration() * double(sampleRate));
    // A duration that is not finite counts as one frame, which keeps the shift near the end of the
    // file from applying.
    const int64_t totalFrames = std::isfinite(durationFrames) && durationFrames > 1 ? int64_t(durationFrames) : 1;
    // The upper limit keeps the rounding below inside the range of int64.
    const double centreValue = std::isnan(absoluteFrame) ? 0.0 : std::clamp(absoluteFrame, 0.0, 9.0e15);
    const int64_t centre = std::llround(centreValue);
    const int64_t leadIn = MVScrubSourceCacheLeadInFrameCount(sampleRate);
    int64_t start = centre > leadIn ? centre - leadIn : 0;
    // Near the end the window slides back to stay full: with 100,000 frames in total and a
    // capacity of 30,000, a start of 90,000 becomes 70,000.
    if (totalFrames > capacity && start > totalFrames - capacity) {
        start = totalFrames - capacity;
    }

    MVResult<bool> seeked = decoder->seekToTime(double(start) / double(sampleRate));
    if (!seeked) {
        return false;
    }

    try {
        m_scratch.resize(size_t(capacity) * channels);
    } catch (const std::bad_alloc&) {
        return false;
    }
    int64_t filled = 0;
    int64_t firstFrame = -1;
    while (filled < capacity && !decoder->isAtEndOfStream()) {
        MVResult<std::shared_ptr<const MVDecodedAudioChunk>> chunk = decoder->decodeNextChunk();
        // A decoding error ends the loop, but the frames gathered so far are still used.
        if (!chunk || !chunk.value()) {
            break;
        }
        const MVDecodedAudioChunk& decoded = *chunk.value();
        // Trusts the smaller of the announced frame count and the data really present, so the copy
        // never reads past the chunk.
        const int64_t f = std::min<int64_t>(decoded.frameCount(), int64_t(decoded.pcmData().size() / channels));
        if (f <= 0) {
            continue;
        }
        const int64_t s = std::llround(decoded.startTime() * double(sampleRate));
        if (s + f <= start) {
            continue;
        }
        // A seek may land early. With start at 1,000, a chunk of 1,024 frames from 600 loses its
        // first 400 and adds 624.
        const int64_t skip = s < start ? std::min(f, start - s) : 0;
        const int64_t m = std::min(f - skip, capacity - filled);
        if (m <= 0) {
            continue;
        }
        if (firstFrame < 0) {
            // The window is labelled with the frame it really begins at, which is later than start
            // if the decoder lands late. Later chunks are appended back to back, whatever their
            // own start times say.
            firstFrame = std::max<int64_t>(0, s + skip);
        }
        std::copy_n(decoded.pcmData().data() + size_t(skip) * channels, size_t(m) * channels,
            m_scratch.data() + size_t(filled) * channels);
        filled += m;
    }
    if (filled == 0) {
        return false;
    }
    // A full window may have cut its last chunk short, so only one with room left can claim to
    // hold the end.
    const bool reachesEnd = filled < capacity && decoder->isAtEndOfStream();
    m_scratch.resize(size_t(filled) * channels);
    // The old buffer becomes the next scratch, so its memory is used again.
    m_samples.swap(m_scratch);
    m_startFrame = uint64_t(firstFrame);
    m_frameCount = uint32_t(filled);
    m_channelCount = channels;
    m_reachesEnd = reachesEnd;
    return true;
}

float MVAudioScrubberSourceCache::sampleAt(double absoluteFrame, uint32_t channel) const
{
    if (m_frameCount == 0 || m_samples.empty() || std::isnan(absoluteFrame)) {
        return 0.0f;
    }
    const double relative = absoluteFrame - double(m_startFrame);
    // Rounding down keeps t between 0 and 1 even before the window: -0.25 splits into -1 and 0.75.
    const double whole = std::floor(relative);
    const double t = relative - whole;
    // Far outside the cache every read gives an edge frame; keep the index inside int64.
    const int64_t i = int64_t(std::clamp(whole, -4.0, double(m_frameCount) + 4.0));
    const float* samples = m_samples.data();
    return MVCatmullRomInterpolate(MVSampleAtClampedFrame(samples, m_frameCount, m_channelCount, i - 1, channel),
        MVSampleAtClampedFrame(samples, m_frameCount, m_channelCount, i, channel),
        MVSampleAtClampedFrame(samples, m_frameCount, m_channelCount, i + 1, channel),
        MVSampleAtClampedFrame(samples, m_frameCount, m_channelCount, i + 2, channel), t);
}

// Zero frames is what makes the next ensure refill; the sample memory and the channel count stay.
void MVAudioScrubberSourceCache::clear()
{
    m_samples.clear();
    m_startFrame = 0;
    m_frameCount = 0;
    m_reachesEnd = false;
}

void MVAudioScrubberSourceCache::replaceContents(
    uint64_t startFrame, uint32_t channelCount, std::vector<float> samples, bool reachesEnd)
{
    m_samples = std::move(samples);
    m_startFrame = startFrame;
    m_channelCount = channelCount;
    // The division drops an incomplete last frame: 7 samples in 2 channels make 3 frames.
    m_frameCount = channelCount == 0 ? 0 : uint32_t(m_samples.size() / channelCount);
    m_reachesEnd = reachesEnd;
}

// Exchanges the buffers without copying samples, so it cannot fail, and the scratch memory goes
// along.
void MVAudioScrubberSourceCache::swap(MVAudioScrubberSourceCache& other) noexcept
{
    m_samples.swap(other.m_samples);
    m_scratch.swap(other.m_scratch);
    std::swap(m_startFrame, other.m_startFrame);
    std::swap(m_frameCount, other.m_frameCount);
    std::swap(m_channelCount, other.m_channelCount);
    std::swap(m_reachesEnd, other.m_reachesEnd);
}
