#pragma once

// Synthesizes an MVMIDISequence into 48000 Hz interleaved stereo float32 audio, chunk by chunk,
// with the built-in instrument of MVMIDIRendererVoice.h. Two renders of one sequence are
// bit-identical. Not safe for concurrent use: one renderer belongs to one decoder, which is
// used from one queue at a time. The sequence is shared read-only.
//
// For a decoder: open(url) (or the constructor with a sequence read elsewhere), then
// nextChunk(4096) until reachedEndOfStream (the chunk that reaches the end may still carry
// frames; every later one is empty); seekToTime(t) moves the position (a time past the end
// clamps to the duration).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "media/MVMIDIRendererVoice.h"
#include "media/MVMIDISequence.h"
#include "platform/MVError.h"

extern const std::string MVMIDIRendererErrorDomain; // "com.morvane.midi.renderer"

// An error of domain "com.morvane.midi.renderer"; no text gives "MIDI 渲染失败。".
MVError MVMIDIRendererError(int64_t code, std::optional<std::string> text);

// One rendered chunk: `frameCount` frames of interleaved left, right float32 samples starting at
// `startTime` seconds; `reachedEndOfStream` once nothing more follows.
struct MVMIDIRenderedChunk {
    std::vector<float> samples;
    uint32_t frameCount = 0;
    double startTime = 0;
    bool reachedEndOfStream = false;
};

class MVMIDIRenderer {
public:
    static constexpr uint32_t kDefaultChunkFrames = 4096;
    // At most this many voices sound at once; a new note past it takes the place of the voice
    // that started first, as hardware synthesizers steal voices. Without it, a file of tens of
    // thousands of simultaneous notes renders in time quadratic in its notes.
    static constexpr size_t kMaximumVoiceCount = 512;

    // Positioned at 0; at the end already when the duration is 0. Voices start as their notes come.
    explicit MVMIDIRenderer(std::shared_ptr<const MVMIDISequence> sequence);

    // Reads the file (errors of the MIDI reader, unchanged) and makes a renderer for it.
    static MVResult<std::unique_ptr<MVMIDIRenderer>> open(const std::filesystem::path& url);

    static constexpr double outputSampleRate() { return MVMIDIRendererSampleRate; }
    static constexpr uint32_t outputChannelCount() { return 2; }

    // The next chunk of at most `maximumFrameCount` frames (4096 when 0). Fails only when the
    // buffer cannot be allocated (code 12), leaving the position and voices unchanged.
    MVResult<MVMIDIRenderedChunk> nextChunk(uint32_t maximumFrameCount = kDefaultChunkFrames);

    // The same with the out-values written first (start time, frame count 0, the end flag) so
    // that a caller sees them even when the call fails; each may be null.
    MVResult<std::vector<float>> renderNextChunk(
        uint32_t maximumFrameCount, double* startTime, uint32_t* frameCount, bool* reachedEndOfStream);

    // Moves to `time` seconds, at most the duration. A time that is NaN, infinite or negative
    // fails (code 22, "无效的 MIDI 定位时间。") and changes nothing.
    std::optional<MVError> seekToTime(double time);

    // Rebuilds the voices for the current position: notes sounding there, or still fading,
    // get a voice in the state they would have reached.
    void primeVoicesForCurrentTime();

    const std::shared_ptr<const MVMIDISequence>& sequence() const { return m_sequence; }
    double duration() const { return m_duration; }
    double currentTime() const { return m_currentTime; }
    bool isAtEndOfStream() const { return m_atEndOfStream; }
    uint64_t nextNoteIndex() const { return m_nextNoteIndex; }

    // The sounding voices, in no stable order.
    size_t voiceCount() const { return m_voices.size(); }
    const MVMIDIRendererVoice* voices() const { return m_voices.data(); }
    void setVoiceCount(size_t count) { m_voices.resize(count); }
    void addVoice(const MVMIDIRendererVoice& voice) { m_voices.push_back(voice); }
    // Moves the last voice into the freed slot; does nothing past the count.
    void removeVoiceAtIndex(size_t index);

private:
    // Frames are rendered in blocks of at most 256, fewer when many voices sound, so that the
    // per-voice sample scratch stays near 2 MB.
    static constexpr uint32_t kMaximumBlockFrames = 256;
    static constexpr size_t kScratchSampleBudget = size_t(1) << 18;

    static uint32_t mv_blockLength(size_t voiceCount);
    void mv_reserveScratch(size_t voiceCount);
    void mv_renderBlock(float* out, uint32_t length);
    // Adds a voice for a starting note, taking the oldest voice's place when all are in use.
    void mv_startVoice(const MVMIDIRendererVoice& voice);

    std::shared_ptr<const MVMIDISequence> m_sequence;
    double m_duration;
    double m_currentTime = 0;
    bool m_atEndOfStream;
    uint64_t m_nextNoteIndex = 0;
    std::vector<MVMIDIRendererVoice> m_voices;

    // Scratch of one block, kept between chunks.
    std::vector<double> m_frameTimes;
    std::vector<double> m_voiceSamples; // per voice, one block of samples
    std::vector<uint32_t> m_retireFrames; // per voice: the frame it retires at, or the block length
    std::vector<uint32_t> m_slots; // voice index -> its row in m_voiceSamples and m_retireFrames
    std::vector<double> m_mixLeft;
    std::vector<double> m_mixRight;
    std::vector<double> m_envelopeLevels; // a lane group's envelopes, interleaved
    std::vector<double> m_silentRow; // samples of an unused lane
    std::vector<double> m_envelopeWork;
};
