/*
 * Renders a sequence of timed notes into interleaved stereo float samples, chunk by chunk.
 * renderNextChunk starts a voice for each note as its time comes and cuts the chunk into blocks
 * inside which no note starts; mv_renderBlock runs the voices over a block, mixes them and
 * saturates the sum. The play position, the next note's index and the live voices carry over
 * between chunks, and seekToTime rebuilds them for a new position. Notes must be sorted by start
 * time, and mv_reserveScratch must run before the blocks of a chunk are rendered.
 */
#include "media/MVMIDIRenderer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "media/MVMIDIFileReader.h"
#include "media/MVMIDIVoiceKernels.h"

const std::string MVMIDIRendererErrorDomain = "com.morvane.midi.renderer";

namespace {

constexpr int64_t kRendererInvalidInputCode = 22;
constexpr int64_t kAllocationFailedCode = 12;

// Soft saturation of the mix: tanh(0.82 x + 0.18 q(x)), q rounding to the nearest 1/84.
inline float saturate(double mix)
{
    // A mix of 0.505 rounds to 42/84 = 0.5, so tanh is taken of 0.4141 + 0.09 = 0.5041. However
    // many voices add up, tanh keeps the result within -1 and 1.
    const double quantized = std::round(mix * 84.0) / 84.0;
    return float(std::tanh(0.82 * mix + 0.18 * quantized));
}

} // namespace

MVError MVMIDIRendererError(int64_t code, std::optional<std::string> text)
{
    return MVError(MVMIDIRendererErrorDomain, code, text ? std::move(*text) : std::string("MIDI 渲染失败。"));
}

// m_duration reads m_sequence and m_atEndOfStream reads m_duration, so the class must declare them
// in this order: members are initialised in declaration order.
MVMIDIRenderer::MVMIDIRenderer(std::shared_ptr<const MVMIDISequence> sequence)
    : m_sequence(std::move(sequence))
    , m_duration(m_sequence ? std::max(m_sequence->duration(), 0.0) : 0.0)
    , m_atEndOfStream(!(m_duration > 0))
{
    if (!m_sequence) {
        // An empty sequence stands in for a null one, so the other methods can use m_sequence
        // without a check. The duration stays 0 and the stream is at its end from the start.
        m_sequence = std::make_shared<const MVMIDISequence>(0, 120, std::vector<MVMIDINoteEvent>{}, "MIDI");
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

// The out pointers may be null; the others are set before the first return, so they hold defined
// values even on failure. When allocation fails, the position, the voices and the next note are
// still as they were.
MVResult<std::vector<float>> MVMIDIRenderer::renderNextChunk(
    uint32_t maximumFrameCount, double* startTime, uint32_t* frameCount, bool* reachedEndOfStream)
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
    // A request for zero frames means the default chunk size, not an empty chunk.
    const uint32_t maximum = maximumFrameCount == 0 ? kDefaultChunkFrames : maximumFrameCount;
    if (m_atEndOfStream || !(m_duration > 0)) {
        m_atEndOfStream = true;
        if (reachedEndOfStream) {
            *reachedEndOfStream = true;
        }
        return std::vector<float>{};
    }
    // Rounds up so that a last fraction of a frame is still played: 0.00101 s at 48000 Hz is
    // 48.48, so 49 frames.
    const double wanted = std::ceil(std::max(m_duration - m_currentTime, 0.0) * MVMIDIRendererSampleRate);
    // Compared as doubles, so the cast happens only when the value is below a uint32_t limit.
    const uint32_t frames = wanted < double(maximum) ? uint32_t(wanted) : maximum;
    // Reached when the position is at the duration but voices were still alive after the last
    // chunk; the stream ends here with an empty result.
    if (frames == 0) {
        m_atEndOfStream = true;
        if (reachedEndOfStream) {
            *reachedEndOfStream = true;
        }
        return std::vector<float>{};
    }

    std::vector<float> samples;
    try {
        samples.resize(size_t(frames) * 2);
        // Room for every voice that can sound in this chunk, so that rendering allocates nothing.
        const std::vector<MVMIDINoteEvent>& notes = m_sequence->notes();
        const double lastFrameTime = m_currentTime + double(frames - 1) / MVMIDIRendererSampleRate;
        // Counts the notes that will start in this chunk. The count can stop at the first later
        // note because of the sort order.
        size_t starting = 0;
        while (m_nextNoteIndex + starting < notes.size()
            && notes[m_nextNoteIndex + starting].startTime() <= lastFrameTime) {
            ++starting;
        }
        // Live voices plus new ones, limited to the cap that mv_startVoice keeps. It also reserves
        // m_voices, so push_back does not reallocate in the middle of a chunk.
        mv_reserveScratch(std::min(m_voices.size() + starting, std::max(kMaximumVoiceCount, m_voices.size())));
    } catch (const std::bad_alloc&) {
        return MVMIDIRendererError(kAllocationFailedCode, std::string("MIDI 音频缓冲区分配失败。"));
    }

    const std::vector<MVMIDINoteEvent>& notes = m_sequence->notes();
    const double chunkStart = m_currentTime;
    uint32_t blockStart = 0;
    while (blockStart < frames) {
        // Worked out from the chunk's start each time, not by adding up frame lengths, so rounding
        // errors do not build up within the chunk.
        const double startTime = chunkStart + double(blockStart) / MVMIDIRendererSampleRate;
        // A note that falls between two frames starts at the later one, and its voice is made for
        // that frame's time.
        while (m_nextNoteIndex < notes.size() && notes[m_nextNoteIndex].startTime() <= startTime) {
            mv_startVoice(MVMIDIRendererMakeVoice(notes[m_nextNoteIndex], startTime));
            ++m_nextNoteIndex;
        }
        // A block ends before the next frame at which a note starts, so that its voices are fixed
        // but for the ones that retire.
        const uint32_t limit = std::min(frames, blockStart + mv_blockLength(m_voices.size()));
        const double nextStart = m_nextNoteIndex < notes.size() ? notes[m_nextNoteIndex].startTime() : INFINITY;
        // The first frame is always taken, so each pass moves forward by at least one frame.
        uint32_t blockEnd = blockStart + 1;
        m_frameTimes[0] = startTime;
        while (blockEnd < limit) {
            const double time = chunkStart + double(blockEnd) / MVMIDIRendererSampleRate;
            // The mirror of the test that starts voices above: the block stops right before the
            // frame at which that test will hold.
            if (nextStart <= time) {
                break;
            }
            m_frameTimes[blockEnd - blockStart] = time;
            ++blockEnd;
        }
        mv_renderBlock(samples.data() + 2 * size_t(blockStart), blockEnd - blockStart);
        blockStart = blockEnd;
    }

    m_currentTime += double(frames) / MVMIDIRendererSampleRate;
    // Reaching the duration is not enough while voices or notes remain; the next call then closes
    // the stream.
    m_atEndOfStream = m_currentTime >= m_duration && m_voices.empty() && m_nextNoteIndex >= notes.size();
    if (frameCount) {
        *frameCount = frames;
    }
    if (reachedEndOfStream) {
        *reachedEndOfStream = m_atEndOfStream;
    }
    return samples;
}

// The more voices, the shorter the block, because each voice needs its own row of samples. The
// lower bound of 1 keeps rendering moving even when the voices outnumber the budget.
uint32_t MVMIDIRenderer::mv_blockLength(size_t voiceCount)
{
    const size_t length = kScratchSampleBudget / std::max<size_t>(voiceCount, 1);
    return uint32_t(std::clamp<size_t>(length, 1, kMaximumBlockFrames));
}

void MVMIDIRenderer::mv_reserveScratch(size_t voiceCount)
{
    // Sized for the longest block there can be, so these buffers keep their size from chunk to
    // chunk.
    m_frameTimes.resize(kMaximumBlockFrames);
    m_mixLeft.resize(kMaximumBlockFrames);
    m_mixRight.resize(kMaximumBlockFrames);
    m_silentRow.resize(kMaximumBlockFrames);
    m_envelopeWork.resize(2 * kMaximumBlockFrames);
    // Holds one level for each lane in each frame, the lanes of a frame lying side by side.
    m_envelopeLevels.resize(kMaximumBlockFrames * MVMIDIVoiceLaneCount);
    if (m_voiceSamples.size() < size_t(mv_blockLength(voiceCount)) * voiceCount) {
        m_voiceSamples.resize(size_t(mv_blockLength(voiceCount)) * voiceCount);
    }
    if (m_retireFrames.size() < voiceCount) {
        m_retireFrames.resize(voiceCount);
        m_slots.resize(voiceCount);
    }
    m_voices.reserve(voiceCount);
}

// Renders `length` frames at m_frameTimes with a fixed set of voices (none starts inside the
// block). It gives exactly what a frame-by-frame loop over the voices gives, sample for sample:
// each voice is first run alone over the block (voices do not interact), then the voices are
// summed per frame in the order the frame-by-frame loop would visit them, an order that changes
// only at the frames where a voice retires.
void MVMIDIRenderer::mv_renderBlock(float* out, uint32_t length)
{
    // Kept apart from m_voices.size(), which shrinks while the block is mixed.
    const size_t count = m_voices.size();
    const double* times = m_frameTimes.data();
    double* levels = m_envelopeLevels.data();
    // Melodic voices go through the lane kernel eight at a time: those that hold their sustain
    // over the whole block in groups of their own, which need no envelope.
    struct LaneGroup {
        MVMIDIRendererVoice* voices[MVMIDIVoiceLaneCount] = {};
        double* rows[MVMIDIVoiceLaneCount] = {};
        size_t filled = 0;
    };
    LaneGroup sustained;
    LaneGroup shaped;
    // Pads a group that is not full with null voices that write to m_silentRow, and with zero
    // levels where levels are used. It then empties the group for reuse.
    auto runLanes = [&](LaneGroup& group, bool withLevels) {
        for (size_t lane = group.filled; lane < MVMIDIVoiceLaneCount; ++lane) {
            group.voices[lane] = nullptr;
            group.rows[lane] = m_silentRow.data();
            if (withLevels) {
                for (uint32_t frame = 0; frame < length; ++frame) {
                    levels[frame * MVMIDIVoiceLaneCount + lane] = 0;
                }
            }
        }
        MVMIDIRenderMelodicVoiceLanes(group.voices, withLevels ? levels : nullptr, length, group.rows);
        group.filled = 0;
    };

    for (size_t index = 0; index < count; ++index) {
        MVMIDIRendererVoice& voice = m_voices[index];
        // Rows are exactly `length` apart, so every later access must use the same stride.
        double* samples = m_voiceSamples.data() + index * length;
        // Links a voice's place in m_voices to its row; voices move during mixing but the rows
        // stay.
        m_slots[index] = uint32_t(index);
        if (voice.percussion) {
            // Few and noisy: frame by frame.
            const double releaseTime = MVMIDIRendererReleaseTime(true);
            // A retire frame equal to `length` means that the voice outlives the block.
            uint32_t retired = length;
            for (uint32_t frame = 0; frame < length; ++frame) {
                const double sample = MVMIDIRendererVoiceSample(voice, times[frame]);
                // Silence alone is not enough, since a sounding wave also passes through zero; the
                // release must have run its time as well.
                if (std::fabs(sample) <= 0.000001 && voice.releasing && voice.releaseElapsed >= releaseTime) {
                    retired = frame;
                    break;
                }
                samples[frame] = sample;
            }
            m_retireFrames[index] = retired;
            continue;
        }
        if (MVMIDIVoiceSustainsThroughBlock(voice, times, length)) {
            m_retireFrames[index] = length;
            sustained.voices[sustained.filled] = &voice;
            sustained.rows[sustained.filled] = samples;
            if (++sustained.filled == MVMIDIVoiceLaneCount) {
                runLanes(sustained, false);
            }
            continue;
        }
        // For now the first frame from which the release has run out; made exact below.
        m_retireFrames[index] = MVMIDIRenderVoiceEnvelopeBlock(
            voice, times, length, levels + shaped.filled, MVMIDIVoiceLaneCount, m_envelopeWork.data());
        // The envelope was written to the column numbered shaped.filled, so voice and row must
        // take that same lane before the count goes up.
        shaped.voices[shaped.filled] = &voice;
        shaped.rows[shaped.filled] = samples;
        if (++shaped.filled == MVMIDIVoiceLaneCount) {
            runLanes(shaped, true);
        }
    }
    // Groups that never filled up still have to run, and before the scan below reads their rows.
    if (sustained.filled > 0) {
        runLanes(sustained, false);
    }
    if (shaped.filled > 0) {
        runLanes(shaped, true);
    }
    // A melodic voice retires at its first near-silent sample once its release has run out.
    for (size_t index = 0; index < count; ++index) {
        if (m_voices[index].percussion) {
            continue;
        }
        const double* samples = m_voiceSamples.data() + index * length;
        // For a sustained voice this is already `length`, so nothing is scanned. Waiting for a
        // sample near zero avoids cutting the wave off at a high value.
        uint32_t frame = m_retireFrames[index];
        while (frame < length && !(std::fabs(samples[frame]) <= 0.000001)) {
            ++frame;
        }
        m_retireFrames[index] = frame;
    }

    std::fill_n(m_mixLeft.begin(), length, 0.0);
    std::fill_n(m_mixRight.begin(), length, 0.0);
    // The block is mixed in segments between retirements. With voices A, B, C, D and B retiring at
    // frame 10 of 64, frames 0 to 9 sum A, B, C, D and frames 10 to 63 sum A, D, C. The order
    // matters because floating-point sums depend on it.
    uint32_t segmentStart = 0;
    while (segmentStart < length) {
        // Voices leave at the segment's first frame, in the frame-by-frame loop's way: the last
        // voice moves into the freed index and is visited next.
        for (size_t index = 0; index < m_voices.size();) {
            // Testing for equality suffices, as no segment runs past the retire frame of a voice
            // in it.
            if (m_retireFrames[m_slots[index]] == segmentStart) {
                removeVoiceAtIndex(index);
                // The size has already dropped by one, so it is now the old index of the voice
                // that was moved here. The index is not advanced, as that voice may retire at this
                // frame too.
                m_slots[index] = m_slots[m_voices.size()];
                continue;
            }
            ++index;
        }
        uint32_t segmentEnd = length;
        for (size_t index = 0; index < m_voices.size(); ++index) {
            // segmentStart + 1 is a lower bound that keeps the loop advancing.
            segmentEnd = std::min(segmentEnd, std::max(m_retireFrames[m_slots[index]], segmentStart + 1));
        }
        for (size_t index = 0; index < m_voices.size(); ++index) {
            const MVMIDIRendererVoice& voice = m_voices[index];
            // Looked up by slot, because the voice may have changed its index since its row was
            // written.
            const double* samples = m_voiceSamples.data() + size_t(m_slots[index]) * length;
            MVMIDIMixVoiceSamples(m_mixLeft.data() + segmentStart, m_mixRight.data() + segmentStart,
                samples + segmentStart, segmentEnd - segmentStart, voice.leftGain, voice.rightGain);
        }
        segmentStart = segmentEnd;
    }
    // Saturation bends the signal, so it has to act on the finished sum and not on single voices.
    for (uint32_t frame = 0; frame < length; ++frame) {
        out[2 * size_t(frame)] = saturate(m_mixLeft[frame]);
        out[2 * size_t(frame) + 1] = saturate(m_mixRight[frame]);
    }
}

// A refused time leaves the state as it was. A time past the end is moved to the end.
std::optional<MVError> MVMIDIRenderer::seekToTime(double time)
{
    if (!std::isfinite(time) || time < 0) {
        return MVMIDIRendererError(kRendererInvalidInputCode, std::string("无效的 MIDI 定位时间。"));
    }
    m_currentTime = std::min(time, m_duration);
    m_atEndOfStream = m_currentTime >= m_duration && m_voices.empty();
    primeVoicesForCurrentTime();
    return std::nullopt;
}

// Drops all voices and walks the notes from the first one, so the result does not depend on where
// playback stood before.
void MVMIDIRenderer::primeVoicesForCurrentTime()
{
    m_voices.clear();
    m_nextNoteIndex = 0;
    const std::vector<MVMIDINoteEvent>& notes = m_sequence->notes();
    for (size_t index = 0; index < notes.size(); ++index) {
        const MVMIDINoteEvent& note = notes[index];
        // A note that starts exactly at the current time is not later than it: it gets its voice
        // here and the index moves past it, so renderNextChunk does not start it a second time.
        if (note.startTime() > m_currentTime) {
            m_nextNoteIndex = index;
            return;
        }
        // The tail counts as sounding: a note from 1.0 to 2.0 is started for a position of 2.05
        // but not for 2.2.
        if (m_currentTime < note.endTime() + MVMIDISequenceAudibleTailDuration()) {
            mv_startVoice(MVMIDIRendererMakeVoice(note, m_currentTime));
        }
    }
    m_nextNoteIndex = notes.size();
}

// Keeps the number of voices within kMaximumVoiceCount by dropping the one with the earliest start
// first. Among equals the lowest index goes.
void MVMIDIRenderer::mv_startVoice(const MVMIDIRendererVoice& voice)
{
    if (m_voices.size() >= kMaximumVoiceCount) {
        size_t oldest = 0;
        for (size_t index = 1; index < m_voices.size(); ++index) {
            if (m_voices[index].startTime < m_voices[oldest].startTime) {
                oldest = index;
            }
        }
        removeVoiceAtIndex(oldest);
    }
    m_voices.push_back(voice);
}

// Fills the gap with the last voice, which is quick but changes the order. mv_renderBlock makes
// the same move in m_slots, so the two must change together.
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
