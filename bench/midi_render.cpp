// Render speed of the built-in MIDI synthesizer on a dense General MIDI file: 16 channels for
// 4 minutes (15 melodic channels in eighth notes, some in chords, and a drum track in
// sixteenths), and on a drum track alone (its voices are rendered frame by frame, apart from the
// melodic ones). The "x_realtime" counter is seconds of audio rendered per second on one core.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "media/MVMIDIFileReader.h"
#include "media/MVMIDIRenderer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes seven bits per byte, highest group first, with the top bit set on all but the last byte.
// The groups come out lowest first, hence the insertion at the front: 480 becomes 0x83 0x60. Zero
// still gives one byte, because the first is made before the loop.
void appendVariableLength(Bytes& to, uint32_t value)
{
    Bytes bytes{uint8_t(value & 0x7F)};
    while (value >>= 7) {
        bytes.insert(bytes.begin(), uint8_t(0x80 | (value & 0x7F)));
    }
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// Writes the lowest `size` bytes of the value, highest first: 480 in two bytes is 0x01 0xE0.
void appendBigEndian(Bytes& to, uint32_t value, int size)
{
    for (int index = size - 1; index >= 0; --index) {
        to.push_back(uint8_t(value >> (8 * index)));
    }
}

struct Event {
    // Counted from the start of the track; trackChunk turns it into the distance from the event
    // before.
    uint32_t tick;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

Bytes trackChunk(std::vector<Event> events)
{
    // Callers push each note's end right after its start, so ticks arrive out of order. Unsorted,
    // the unsigned subtraction below would wrap to a huge delta. The stable sort keeps events of
    // the same tick in the order they were pushed.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    Bytes data;
    uint32_t tick = 0;
    for (const Event& event : events) {
        appendVariableLength(data, event.tick - tick);
        data.insert(data.end(), {event.status, event.data1, event.data2});
        tick = event.tick;
    }
    // The end-of-track meta event, at delta 0. It goes in before the length is taken, because the
    // chunk length has to include it.
    data.insert(data.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes chunk{'M', 'T', 'r', 'k'};
    appendBigEndian(chunk, uint32_t(data.size()), 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    return chunk;
}

// A format 1 file at 120 BPM, 480 ticks per quarter: one track per channel.
Bytes denseGeneralMIDIFile(double minutes)
{
    constexpr uint32_t kTicksPerQuarter = 480;
    // No tempo event is written, so the MIDI default of 120 BPM applies, two quarters a second.
    // Four minutes are 230,400 ticks.
    const uint32_t totalTicks = uint32_t(minutes * 60 * 2 * kTicksPerQuarter);
    // The fixed seed gives the same bytes on every call, so runs can be compared and the reading
    // benchmark parses the same file that the dense one renders.
    std::mt19937 random(7);
    // The header announces format 1 and 16 tracks, so its last byte has to agree with the loop
    // below.
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 16};
    appendBigEndian(file, kTicksPerQuarter, 2);
    for (uint8_t channel = 0; channel < 16; ++channel) {
        std::vector<Event> events;
        events.push_back({0, uint8_t(0xC0 | channel), uint8_t(channel * 5), 0});
        // Channels count from 0 here, so 9 is General MIDI's percussion channel 10.
        if (channel == 9) {
            for (uint32_t tick = 0; tick < totalTicks; tick += kTicksPerQuarter / 4) {
                // Keys run from 35 to 46 and velocities from 60 to 119. A velocity of 0 would turn
                // the note-on into a note-off.
                const uint8_t key = uint8_t(35 + random() % 12);
                events.push_back({tick, 0x99, key, uint8_t(60 + random() % 60)});
                events.push_back({tick + 60, 0x89, key, 0});
            }
        } else {
            // Channels 0, 4, 8 and 12 play three notes at a time, the others one.
            const int chord = channel % 4 == 0 ? 3 : 1;
            for (uint32_t tick = 0; tick < totalTicks; tick += kTicksPerQuarter / 2) {
                for (int voice = 0; voice < chord; ++voice) {
                    // The random part is drawn anew for each voice, so chords have no fixed shape.
                    // The highest possible key is 104, on channel 15 (36 + 45 + 23), within MIDI's
                    // limit of 127.
                    const uint8_t key = uint8_t(36 + channel * 3 + random() % 24 + voice * 4);
                    events.push_back({tick, uint8_t(0x90 | channel), key, uint8_t(40 + random() % 80)});
                    // Notes start every 240 ticks but last 360, so each overlaps the next by 120
                    // and more voices sound at once.
                    events.push_back({tick + 360, uint8_t(0x80 | channel), key, 0});
                }
            }
        }
        const Bytes chunk = trackChunk(std::move(events));
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

// A format 0 file at 120 BPM: three drums struck together on every sixteenth.
Bytes drumTrackFile(double minutes)
{
    constexpr uint32_t kTicksPerQuarter = 480;
    const uint32_t totalTicks = uint32_t(minutes * 60 * 2 * kTicksPerQuarter);
    std::mt19937 random(11);
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    appendBigEndian(file, kTicksPerQuarter, 2);
    std::vector<Event> events;
    // One strike every 120 ticks makes 1920 strikes in four minutes, or 5760 notes.
    for (uint32_t tick = 0; tick < totalTicks; tick += kTicksPerQuarter / 4) {
        for (const uint8_t key : {uint8_t(36), uint8_t(38), uint8_t(42)}) {
            events.push_back({tick, 0x99, key, uint8_t(60 + random() % 60)});
            events.push_back({tick + 60, 0x89, key, 0});
        }
    }
    const Bytes chunk = trackChunk(std::move(events));
    file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

// Built and parsed on the first call, which comes before the timed loop, and then shared by all
// renderers.
std::shared_ptr<const MVMIDISequence> denseSequence()
{
    static const std::shared_ptr<const MVMIDISequence> sequence = [] {
        const Bytes bytes = denseGeneralMIDIFile(4);
        return MVMIDISequenceFromData(bytes.data(), bytes.size(), "dense").value();
    }();
    return sequence;
}

std::shared_ptr<const MVMIDISequence> drumSequence()
{
    static const std::shared_ptr<const MVMIDISequence> sequence = [] {
        const Bytes bytes = drumTrackFile(4);
        return MVMIDISequenceFromData(bytes.data(), bytes.size(), "drums").value();
    }();
    return sequence;
}

// Each iteration plays the sequence from the start with a new renderer, whose construction is
// timed too. The frame counts add up over all iterations.
void renderWholeSequence(benchmark::State& state, const std::shared_ptr<const MVMIDISequence>& sequence)
{
    uint64_t frames = 0;
    size_t peakVoices = 0;
    double voiceFrames = 0;
    for (auto _ : state) {
        MVMIDIRenderer renderer(sequence);
        for (;;) {
            auto chunk = renderer.nextChunk(MVMIDIRenderer::kDefaultChunkFrames);
            // An error ends the pass just as the end of the sequence does, and only the frames
            // rendered until then are counted.
            if (!chunk.ok() || chunk->frameCount == 0) {
                break;
            }
            peakVoices = std::max(peakVoices, renderer.voiceCount());
            // Weighted by chunk length, so that a short last chunk counts for less: 10 voices over
            // 4096 frames and 4 over 1024 give a mean of 8.8.
            voiceFrames += double(renderer.voiceCount()) * chunk->frameCount;
            frames += chunk->frameCount;
            benchmark::DoNotOptimize(chunk->samples.data());
        }
    }
    // Frames over sample rate are seconds of audio, and kIsRate divides them by the time measured:
    // 480 s of audio in 2 s shows as 240.
    state.counters["x_realtime"]
        = benchmark::Counter(double(frames) / MVMIDIRenderer::outputSampleRate(), benchmark::Counter::kIsRate);
    state.counters["notes"] = double(sequence->notes().size());
    // Voices sounding at the chunk ends, as a measure of the density.
    state.counters["voices_max"] = double(peakVoices);
    state.counters["voices_mean"] = frames > 0 ? voiceFrames / double(frames) : 0.0;
}

void BM_MIDIRenderDenseFile(benchmark::State& state)
{
    renderWholeSequence(state, denseSequence());
}
BENCHMARK(BM_MIDIRenderDenseFile)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_MIDIRenderDrumTrack(benchmark::State& state)
{
    renderWholeSequence(state, drumSequence());
}
BENCHMARK(BM_MIDIRenderDrumTrack)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_MIDIReadDenseFile(benchmark::State& state)
{
    // The file is built before the loop, so only the parsing is timed.
    const Bytes bytes = denseGeneralMIDIFile(4);
    for (auto _ : state) {
        auto sequence = MVMIDISequenceFromData(bytes.data(), bytes.size(), "dense");
        benchmark::DoNotOptimize(sequence);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MIDIReadDenseFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
