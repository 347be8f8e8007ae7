/*
 * Turns a position and a rate into output samples, one frame at a time, by reading source caches
 * that the caller has filled beforehand. A retarget during playback leaves the old position
 * running and sets a second one beside it, and rendering mixes the two until the countdown ends.
 * The second position then takes over together with its cache, which may happen in the middle of a
 * block. Positions that run off either end of the source stay on the edge frame.
 */
#include "playback/MVAudioScrubberPreviewStream.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "playback/MVAudioScrubberSourceCache.h"
#include "playback/MVAudioScrubberVelocityCurves.h"

namespace {

double clampFrame(double frame, double last)
{
    // NaN needs its own case because std::clamp would hand it back unchanged.
    return std::isnan(frame) ? last : std::clamp(frame, 0.0, last);
}

// A backward rate stops at frame 0 in the same way as a forward one stops at the end: with a last
// frame of 99, 98.5 at rate 2 becomes 99.
double advance(double frame, double rate, double last)
{
    return clampFrame(frame + rate, last);
}

} // namespace

void MVAudioScrubberPreviewStream::reset()
{
    *this = MVAudioScrubberPreviewStream();
}

void MVAudioScrubberPreviewStream::start(double sourceFrame, double rate)
{
    m_sourceFrame = sourceFrame;
    m_rate = rate;
    m_initialized = true;
}

void MVAudioScrubberPreviewStream::setPending(double sourceFrame, double rate)
{
    m_pendingSourceFrame = sourceFrame;
    m_pendingRate = rate;
}

void MVAudioScrubberPreviewStream::retarget(
    double sourceFrame, double rate, double totalFrames, uint32_t crossfadeFrames)
{
    // An empty source counts as one frame, which keeps the upper bound from going below 0.
    const double last = std::max(totalFrames, 1.0) - 1.0;
    const double frame = clampFrame(sourceFrame, last);
    setPending(frame, rate);
    if (m_initialized) {
        m_crossfadeSourceFrame = frame;
        m_crossfadeRate = rate;
        m_crossfadeTotalFrames = crossfadeFrames;
        m_crossfadeRemainingFrames = crossfadeFrames;
        return;
    }
    m_sourceFrame = frame;
    m_rate = rate;
    m_initialized = true;
    // Rendering ignores this flag; the caller applies the fade and clears it through
    // setNeedsFadeIn.
    m_needsFadeIn = true;
}

void MVAudioScrubberPreviewStream::render(float* output, uint32_t frameCount, uint32_t channelCount, double totalFrames,
    MVAudioScrubberSourceCache& primary, MVAudioScrubberSourceCache& secondary)
{
    const double last = std::max(totalFrames, 1.0) - 1.0;
    for (uint32_t i = 0; i < frameCount; ++i) {
        float* frame = output + size_t(i) * channelCount;
        // Clamped here as well because start stores its position unchecked.
        const double position = clampFrame(m_sourceFrame, last);
        if (m_crossfadeRemainingFrames == 0) {
            for (uint32_t c = 0; c < channelCount; ++c) {
                frame[c] = primary.sampleAt(position, c);
            }
            m_sourceFrame = advance(m_sourceFrame, m_rate, last);
            continue;
        }
        const double total = double(std::max<uint32_t>(m_crossfadeTotalFrames, 1));
        // With 480 frames in total the raw progress runs from 0 to 479/480, and the frame after
        // that reads the incoming stream alone. The squares of the cosine and sine gains add up to
        // 1, which holds the power steady for unrelated signals.
        const double p = MVShapedScrubCrossfadeProgress(1.0 - double(m_crossfadeRemainingFrames) / total);
        const float outgoing = float(std::cos(std::numbers::pi / 2.0 * p));
        const float incoming = float(std::sin(std::numbers::pi / 2.0 * p));
        const double incomingPosition = clampFrame(m_crossfadeSourceFrame, last);
        for (uint32_t c = 0; c < channelCount; ++c) {
            frame[c] = primary.sampleAt(position, c) * outgoing + secondary.sampleAt(incomingPosition, c) * incoming;
        }
        m_sourceFrame = advance(m_sourceFrame, m_rate, last);
        m_crossfadeSourceFrame = advance(m_crossfadeSourceFrame, m_crossfadeRate, last);
        --m_crossfadeRemainingFrames;
        if (m_crossfadeRemainingFrames == 0) {
            // The remaining frames of this block take the plain path above, so position, rate and
            // cache have to change over together.
            m_sourceFrame = m_crossfadeSourceFrame;
            m_rate = m_crossfadeRate;
            // The incoming stream's cache holds the frames around its position; the outgoing
            // one may not, after a long jump.
            primary.swap(secondary);
        }
    }
}
