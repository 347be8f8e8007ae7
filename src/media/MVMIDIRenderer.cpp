#include "media/MVMIDIRenderer.h"

#include <cmath>
#include <new>

#include "media/MVMIDIFileReader.h"

const std::string MVMIDIRendererErrorDomain = "com.morvane.midi.renderer";

namespace {

constexpr int64_t kInvalidInputCode = 22;
constexpr int64_t kAllocationFailedCode = 12;

// Soft saturation of the mix: tanh(0.82 x + 0.18 q(x)), q rounding to the nearest 1/84.
inline float saturate(double mix)
{
    const double quantized = std::round(mix * 84.0) / 84.0;
    return float(std::tanh(0.82 * mix + 0.18 * quantized));
}

} // namespace

MVError MVMIDIRendererError(int64_t code, std::optional<std::string> text)
{
    return MVError(MVMIDIRendererErrorDomain, code, text ? std::move(*text) : std::string("MIDI 渲染失败。"));
}

MVMIDIRenderer::MVMIDIRenderer(std::shared_ptr<const MVMIDISequence> sequence)
    : m_sequence(std::move(sequence))
    , m_duration(m_sequence ? std::max(m_sequence->duration(), 0.0) : 0.0)
    , m_atEndOfStream(!(m_duration > 0))
{
    if (!m_sequence) {
        m_sequence = std::make_shared<const MVMIDISequence>(0, 120, std::vector<MVMIDINoteEvent> {}, "MIDI");
    }
}

MVResult<std::unique_ptr<MVMIDIRenderer>> MVMIDIRenderer::open(const std::filesystem::path& url)
{
    auto sequence = MVMIDISequence::sequenceWithContentsOfURL(url);
    if (!sequence) {
        return sequence.error();
    }
    return std::make_unique<MVMIDIRenderer>(std::move(sequence.value()));
}

MVResult<MVMIDIRenderedChunk> MVMIDIRenderer::nextChunk(uint32_t maximumFrameCount)
{
    MVMIDIRenderedChunk chunk;
    auto samples = renderNextChunk(maximumFrameCount, &chunk.startTime, &chunk.frameCount, &chunk.reachedEndOfStream);
    if (!samples) {
        return samples.error();
    }
    chunk.samples = std::move(samples.value());
    return chunk;
}

MVResult<std::vector<float>> MVMIDIRenderer::renderNextChunk(uint32_t maximumFrameCount, double* startTime,
                                                             uint32_t* frameCount, bool* reachedEndOfStream)
{
    if (startTime) {
        *startTime = m_currentTime;
    }
    if (frameCount) {
        *frameCount = 0;
    }
    if (reachedEndOfStream) {
        *reachedEndOfStream = m_atEndOfStream;
    }
    const uint32_t maximum = maximumFrameCount == 0 ? kDefaultChunkFrames : maximumFrameCount;
    if (m_atEndOfStream || !(m_duration > 0)) {
        m_atEndOfStream = true;
        if (reachedEndOfStream) {
            *reachedEndOfStream = true;
        }
        return std::vector<float> {};
    }
    const double wanted = std::ceil(std::max(m_duration - m_currentTime, 0.0) * MVMIDIRendererSampleRate);
    const uint32_t frames = wanted < double(maximum) ? uint32_t(wanted) : maximum;
    if (frames == 0) {
        m_atEndOfStream = true;
        if (reachedEndOfStream) {
            *reachedEndOfStream = true;
        }
        return std::vector<float> {};
    }

    std::vector<float> samples;
    try {
        samples.resize(size_t(frames) * 2);
        // Every note that starts in this chunk gets its voice slot now, so that the loop below
        // allocates nothing.
        const std::vector<MVMIDINoteEvent>& notes = m_sequence->notes();
        const double lastFrameTime = m_currentTime + double(frames - 1) / MVMIDIRendererSampleRate;
        size_t starting = 0;
        while (m_nextNoteIndex + starting < notes.size() && notes[m_nextNoteIndex + starting].startTime() <= lastFrameTime) {
            ++starting;
        }
        m_voices.reserve(m_voices.size() + starting);
    } catch (const std::bad_alloc&) {
        return MVMIDIRendererError(kAllocationFailedCode, std::string("MIDI 音频缓冲区分配失败。"));
    }

    const std::vector<MVMIDINoteEvent>& notes = m_sequence->notes();
    const double chunkStart = m_currentTime;
    float* out = samples.data();
    for (uint32_t frame = 0; frame < frames; ++frame) {
        const double time = chunkStart + double(frame) / MVMIDIRendererSampleRate;
        while (m_nextNoteIndex < notes.size() && notes[m_nextNoteIndex].startTime() <= time) {
            m_voices.push_back(MVMIDIRendererMakeVoice(notes[m_nextNoteIndex], time));
            ++m_nextNoteIndex;
        }
        double left = 0;
        double right = 0;
        size_t index = 0;
        while (index < m_voices.size()) {
            MVMIDIRendererVoice& voice = m_voices[index];
            const double sample = MVMIDIRendererVoiceSample(voice, time);
            if (std::fabs(sample) <= 0.000001 && voice.releasing
                && voice.releaseElapsed >= MVMIDIRendererReleaseTime(voice.percussion)) {
                // The last voice moves here and is handled next.
                removeVoiceAtIndex(index);
                continue;
            }
            left += sample * voice.leftGain;
            right += sample * voice.rightGain;
            ++index;
        }
        out[2 * size_t(frame)] = saturate(left);
        out[2 * size_t(frame) + 1] = saturate(right);
    }

    m_currentTime += double(frames) / MVMIDIRendererSampleRate;
    m_atEndOfStream = m_currentTime >= m_duration && m_voices.empty() && m_nextNoteIndex >= notes.size();
    if (frameCount) {
        *frameCount = frames;
    }
    if (reachedEndOfStream) {
        *reachedEndOfStream = m_atEndOfStream;
    }
    return samples;
}

std::optional<MVError> MVMIDIRenderer::seekToTime(double time)
{
    if (!std::isfinite(time) || time < 0) {
        return MVMIDIRendererError(kInvalidInputCode, std::string("无效的 MIDI 定位时间。"));
    }
    m_currentTime = std::min(time, m_duration);
    m_atEndOfStream = m_currentTime >= m_duration && m_voices.empty();
    primeVoicesForCurrentTime();
    return std::nullopt;
}

void MVMIDIRenderer::primeVoicesForCurrentTime()
{
    m_voices.clear();
    m_nextNoteIndex = 0;
    const std::vector<MVMIDINoteEvent>& notes = m_sequence->notes();
    for (size_t index = 0; index < notes.size(); ++index) {
        const MVMIDINoteEvent& note = notes[index];
        if (note.startTime() > m_currentTime) {
            m_nextNoteIndex = index;
            return;
        }
        if (m_currentTime < note.endTime() + MVMIDISequenceAudibleTailDuration()) {
            m_voices.push_back(MVMIDIRendererMakeVoice(note, m_currentTime));
        }
    }
    m_nextNoteIndex = notes.size();
}

void MVMIDIRenderer::removeVoiceAtIndex(size_t index)
{
    if (index >= m_voices.size()) {
        return;
    }
    if (index + 1 != m_voices.size()) {
        m_voices[index] = m_voices.back();
    }
    m_voices.pop_back();
}
