/*
 * Checks the MIDI renderer from single voice functions up to whole streams, at 48000 interleaved
 * stereo frames per second. Notes are built in code or read from small generated files, wrapped in
 * an immutable sequence, and pulled from a renderer chunk by chunk until an empty chunk marks the
 * end. Some tests compare the result with worked numbers for level, pan, pitch and timing. Others
 * demand bit-identical samples from a second render, a replay after a seek, or a plain
 * frame-by-frame model that must be driven with the same seeks and chunk sizes as the renderer.
 * The last one shares a single sequence between threads, each with its own renderer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <fftw3.h>
#include <random>
#include <thread>

#include "media/MVMIDIFileReader.h"
#include "media/MVMIDIRenderer.h"
#include "media/MVMIDITestFiles.h"
#include "media/MVMIDIVoiceKernels.h"
#include "support/MVTestSupport.h"

namespace {

constexpr double kRate = 48000;

// Expects the notes sorted by start time, since playback walks them in order. The duration follows
// the latest end, not the last note's, because an early long note may outlast later ones. The
// audible tail is then added so that releases can finish: a note ending at 1.0 s gives 1.12 s.
// Without notes the duration is 0.
std::shared_ptr<const MVMIDISequence> sequenceOf(std::vector<MVMIDINoteEvent> notes)
{
    double end = 0;
    for (const MVMIDINoteEvent& note : notes) {
        end = std::max(end, note.endTime());
    }
    // Testing notes.empty() beside std::move(notes) is sound: std::move only casts, and the vector
    // is emptied later, inside the constructor, after the arguments have been evaluated.
    return std::make_shared<const MVMIDISequence>(
        notes.empty() ? 0 : end + MVMIDISequenceAudibleTailDuration(), 120, std::move(notes), "test");
}

// The single note of the examples: A4 at full velocity from 0 to 1 s, read from a file.
std::shared_ptr<const MVMIDISequence> singleNoteSequence()
{
    // 960 ticks last 1 s here, so 480 ticks, used by other tests, last 0.5 s.
    const MVMIDITestFiles::Bytes bytes = MVMIDITestFiles::singleNote(0, 960);
    auto sequence = MVMIDISequenceFromData(bytes.data(), bytes.size(), "A4");
    EXPECT_TRUE(sequence.ok());
    return sequence.value();
}

// A busier sequence with melodic and percussion notes, overlapping.
std::shared_ptr<const MVMIDISequence> busySequence()
{
    std::vector<MVMIDINoteEvent> notes;
    for (int index = 0; index < 60; ++index) {
        const double start = index * 0.037;
        // Channel 9 is percussion, so indices 9, 25, 41 and 57 give drum notes. Notes start 37 ms
        // apart and last 20 to 460 ms, which makes them overlap. The last one ends at 2.643 s.
        notes.emplace_back(uint8_t(index % 16), uint8_t(30 + (index * 7) % 70), uint8_t(1 + (index * 13) % 127), start,
            start + 0.02 + (index % 5) * 0.11);
    }
    std::sort(notes.begin(), notes.end(),
        [](const MVMIDINoteEvent& a, const MVMIDINoteEvent& b) { return a.startTime() < b.startTime(); });
    return sequenceOf(std::move(notes));
}

struct Rendered {
    std::vector<float> samples;
    std::vector<MVMIDIRenderedChunk> chunks; // without their samples
};

// Pulls chunks until one has no frames, and keeps that empty chunk as the last entry, so callers
// looping over the audible chunks must stop one short of the end. A maximum of 0 selects the
// renderer's own chunk size of 4096 frames. The guard bounds the loop if the end never comes.
Rendered renderAll(MVMIDIRenderer& renderer, uint32_t maximum = 0)
{
    Rendered rendered;
    for (int guard = 0; guard < 100000; ++guard) {
        auto chunk = renderer.nextChunk(maximum);
        EXPECT_TRUE(chunk.ok());
        // The ASSERT macros return without a value and so can't be used in this function; the
        // explicit break keeps a failed chunk from being read.
        if (!chunk.ok()) {
            break;
        }
        rendered.samples.insert(rendered.samples.end(), chunk->samples.begin(), chunk->samples.end());
        EXPECT_EQ(chunk->samples.size(), size_t(chunk->frameCount) * 2);
        // The samples are already appended to the joined buffer, so they are dropped here and only
        // the chunk's timing is kept.
        chunk->samples.clear();
        rendered.chunks.push_back(std::move(chunk.value()));
        if (rendered.chunks.back().frameCount == 0) {
            break;
        }
    }
    return rendered;
}

// Frequency of the strongest bin of the left channel between two times.
double peakFrequency(const std::vector<float>& interleaved, double from, double to)
{
    const size_t first = size_t(from * kRate);
    const int size = 32768;
    EXPECT_LE(first + size, size_t(to * kRate));
    std::vector<float> input(size);
    for (int index = 0; index < size; ++index) {
        input[size_t(index)] = interleaved[2 * (first + size_t(index))];
    }
    std::vector<fftwf_complex> output(size / 2 + 1);
    // FFTW_ESTIMATE plans without touching the arrays, so the input can be filled first; a
    // measuring plan would overwrite it. A real transform yields size / 2 + 1 distinct bins.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(size, input.data(), output.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    int best = 1;
    double bestMagnitude = 0;
    // Bin 0 is left out because the pulse wave is high for just 0.23 of its cycle. It averages
    // 0.23 - 0.77 = -0.54, and that constant offset could outweigh the tone itself.
    for (int bin = 1; bin <= size / 2; ++bin) {
        const double magnitude = std::hypot(output[size_t(bin)][0], output[size_t(bin)][1]);
        if (magnitude > bestMagnitude) {
            bestMagnitude = magnitude;
            best = bin;
        }
    }
    return best * kRate / size;
}

} // namespace

TEST(MVMIDIRenderer, SingleNoteRendersItsDurationInChunksAndEndsOnce)
{
    auto sequence = singleNoteSequence();
    ASSERT_TRUE(sequence);
    EXPECT_NEAR(sequence->duration(), 1.12, 1e-12);
    MVMIDIRenderer renderer(sequence);
    EXPECT_FALSE(renderer.isAtEndOfStream());
    const Rendered rendered = renderAll(renderer);

    ASSERT_GE(rendered.chunks.size(), 2u);
    size_t frames = 0;
    double expectedStart = 0;
    // 1.12 s are 53760 frames: 13 full chunks of 4096 make 53248, and a fourteenth holds the
    // remaining 512 and already reports the end. The loop leaves out the empty chunk after it,
    // which is why the last audible chunk is at index + 2 == size.
    for (size_t index = 0; index + 1 < rendered.chunks.size(); ++index) {
        const MVMIDIRenderedChunk& chunk = rendered.chunks[index];
        EXPECT_NEAR(chunk.startTime, expectedStart, 1e-12);
        // The chunk that reaches the duration, its voice gone, reports the end.
        const bool last = index + 2 == rendered.chunks.size();
        if (!last) {
            EXPECT_EQ(chunk.frameCount, 4096u) << index;
        } else {
            EXPECT_GT(chunk.frameCount, 0u);
            EXPECT_LT(chunk.frameCount, 4096u);
        }
        EXPECT_EQ(chunk.reachedEndOfStream, last);
        expectedStart += chunk.frameCount / kRate;
        frames += chunk.frameCount;
    }
    EXPECT_EQ(frames, 53760u);
    EXPECT_TRUE(rendered.chunks.back().reachedEndOfStream);
    EXPECT_EQ(rendered.chunks.back().frameCount, 0u);
    EXPECT_TRUE(renderer.isAtEndOfStream());
    EXPECT_NEAR(renderer.currentTime(), 1.12, 1e-9);

    for (const float sample : rendered.samples) {
        ASSERT_TRUE(sample >= -1.0f && sample <= 1.0f);
    }
    EXPECT_NEAR(peakFrequency(rendered.samples, 0.1, 0.99), 440.0, kRate / 32768);

    // Panned to 0.22 x (21 / 23 x 2 - 1): the right channel is louder.
    double left = 0, right = 0;
    // Sums from 0.1 s to 1.0 s, after the attack and decay and before the release, where the level
    // is steady and only the pan separates the channels.
    for (size_t frame = 4800; frame < 48000; ++frame) {
        left += std::fabs(rendered.samples[2 * frame]);
        right += std::fabs(rendered.samples[2 * frame + 1]);
    }
    EXPECT_GT(right, left * 1.1);
    // Released over 90 ms after 1.0 s: silent from 1.09 s on.
    for (size_t frame = size_t(1.0905 * kRate); frame < frames; ++frame) {
        ASSERT_EQ(rendered.samples[2 * frame], 0.0f) << frame;
    }

    // Further calls keep returning the empty end chunk.
    auto again = renderer.nextChunk();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->frameCount, 0u);
    EXPECT_TRUE(again->reachedEndOfStream);
}

TEST(MVMIDIRenderer, TwoRendersAreBitIdentical)
{
    auto sequence = busySequence();
    MVMIDIRenderer first(sequence);
    MVMIDIRenderer second(sequence);
    const Rendered a = renderAll(first, 1000);
    const Rendered b = renderAll(second, 1000);
    ASSERT_EQ(a.samples.size(), b.samples.size());
    ASSERT_GT(a.samples.size(), 48000u);
    // Compares bits rather than values. The sequence includes drum notes, so this also requires
    // their noise to come from the note alone and not from a source shared between renderers.
    EXPECT_EQ(std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(float)), 0);
}

TEST(MVMIDIRenderer, OutputStaysWithinFullScaleWithManyVoices)
{
    std::vector<MVMIDINoteEvent> notes;
    for (int index = 0; index < 300; ++index) {
        // All 300 notes start at 0 with full velocity, so their sum goes far beyond full scale and
        // the output limiting has to hold it within -1 to 1. The peak above 0.9 shows that the
        // limit was really approached.
        notes.emplace_back(uint8_t(index % 16), uint8_t(20 + index % 90), 127, 0.0, 0.5);
    }
    MVMIDIRenderer renderer(sequenceOf(std::move(notes)));
    // Two frames are enough to start the voices and too few for one to end, so the count must be
    // the full 300.
    auto chunk = renderer.nextChunk(2);
    ASSERT_TRUE(chunk.ok());
    EXPECT_EQ(renderer.voiceCount(), 300u);
    const Rendered rendered = renderAll(renderer);
    float loudest = 0;
    for (const float sample : rendered.samples) {
        ASSERT_TRUE(sample >= -1.0f && sample <= 1.0f);
        loudest = std::max(loudest, std::fabs(sample));
    }
    EXPECT_GT(loudest, 0.9f);
}

TEST(MVMIDIRenderer, NotesStartInTheFrameOfTheirTime)
{
    const double start = 100.0 / kRate;
    MVMIDIRenderer renderer(sequenceOf({{0, 60, 100, start, 0.5}, {9, 38, 100, start, 0.5}, {0, 64, 100, 0.25, 0.5}}));
    // Renders frames 0 to 99. The first two notes are due at frame 100, so neither may have
    // started yet; the next single-frame chunk is that frame and starts both, while the note at
    // 0.25 s stays pending.
    ASSERT_TRUE(renderer.nextChunk(100).ok());
    EXPECT_EQ(renderer.voiceCount(), 0u);
    EXPECT_EQ(renderer.nextNoteIndex(), 0u);
    auto chunk = renderer.nextChunk(1);
    ASSERT_TRUE(chunk.ok());
    EXPECT_EQ(renderer.voiceCount(), 2u);
    EXPECT_EQ(renderer.nextNoteIndex(), 2u);
    // A note starts at 0 level: the first frame of a note is silent.
    EXPECT_EQ(chunk->samples[0], 0.0f);
}

TEST(MVMIDIRenderer, PercussionIsCentredNoisyAndShort)
{
    // A long drum note dies 0.12 s after its start; a short one 0.045 s after its end.
    struct Case {
        double end;
        double silentFrom;
    };
    // The first note is held for 2 s, yet the percussion gate closes it at 0.12 s. The second ends
    // at 0.05 s, before the gate closes, and its 0.045 s release silences it at 0.095 s.
    for (const Case& test : {Case{2.0, 0.12}, Case{0.05, 0.05 + 0.045}}) {
        MVMIDIRenderer renderer(sequenceOf({{9, 38, 127, 0.0, test.end}}));
        const Rendered rendered = renderAll(renderer);
        size_t lastSound = 0;
        size_t peakFrame = 0;
        float peak = 0;
        for (size_t frame = 0; frame < rendered.samples.size() / 2; ++frame) {
            // Centred drums get equal gains, so the two channels must match exactly and not just
            // closely.
            ASSERT_EQ(rendered.samples[2 * frame], rendered.samples[2 * frame + 1]);
            if (rendered.samples[2 * frame] != 0.0f) {
                lastSound = frame;
            }
            if (std::fabs(rendered.samples[2 * frame]) > peak) {
                peak = std::fabs(rendered.samples[2 * frame]);
                peakFrame = frame;
            }
        }
        EXPECT_GT(peak, 0.01f);
        EXPECT_LT(peakFrame / kRate, test.silentFrom);
        // Sound can only stop on a frame, hence the tolerance of two frames: the last non-zero
        // frame should lie near 5760 for the long note and near 4560 for the short one.
        EXPECT_NEAR(lastSound / kRate, test.silentFrom, 2.0 / kRate);
    }
    double left = 0, right = 0;
    MVMIDIPanGainsForNote(38, 9, &left, &right);
    EXPECT_EQ(left, right);
    EXPECT_NEAR(left, std::sqrt(0.5), 1e-15);
    // Both outputs are optional: a call with null pointers must simply return.
    MVMIDIPanGainsForNote(38, 9, nullptr, nullptr);
}

TEST(MVMIDIRenderer, InstrumentShapes)
{
    // Melodic gate: rises over 4 ms, decays to 0.78 by 64 ms.
    EXPECT_EQ(MVMIDIRendererGateLevel(false, 0.002), 0.5);
    EXPECT_NEAR(MVMIDIRendererGateLevel(false, 0.004), 1.0, 1e-12);
    // Halfway through the decay from 4 to 64 ms, half of the drop from 1 to 0.78 is done: 1 - 0.22
    // / 2 = 0.89.
    EXPECT_NEAR(MVMIDIRendererGateLevel(false, 0.034), 0.89, 1e-12);
    EXPECT_EQ(MVMIDIRendererGateLevel(false, 0.0641), 0.78);
    EXPECT_EQ(MVMIDIRendererGateLevel(false, 30.0), 0.78);
    // Percussion gate: peaks at 3 ms, gone at 120 ms.
    EXPECT_NEAR(MVMIDIRendererGateLevel(true, 0.003), 1.0, 1e-12);
    // 61.5 ms is the middle of the fall from 3 to 120 ms, hence 0.5.
    EXPECT_NEAR(MVMIDIRendererGateLevel(true, 0.0615), 0.5, 1e-12);
    EXPECT_EQ(MVMIDIRendererGateLevel(true, 0.2), 0.0);
    // A negative or non-finite age gives silence, whereas a long finite one, like the 30 s above,
    // stays at the sustain level.
    for (const double bad : {-0.001, std::nan(""), double(INFINITY)}) {
        EXPECT_EQ(MVMIDIRendererGateLevel(false, bad), 0.0);
        EXPECT_EQ(MVMIDIRendererGateLevel(true, bad), 0.0);
    }

    // Keys 48 to 71 spread across the pan range from -0.22 to 0.22. Key 69 is 21 of the 23 steps
    // up, giving 0.22 x 0.826, about 0.18. Channel 9 is centred whatever the key.
    EXPECT_NEAR(MVMIDINotePan(69, 0), 0.22 * (21.0 / 23.0 * 2 - 1), 1e-15);
    EXPECT_NEAR(MVMIDINotePan(48, 3), -0.22, 1e-15);
    EXPECT_NEAR(MVMIDINotePan(71, 3), 0.22, 1e-15);
    EXPECT_EQ(MVMIDINotePan(71, 9), 0.0);
    double left = 0, right = 0;
    MVMIDIPanGainsForNote(69, 0, &left, &right);
    // The squares of the gains add up to 1, so panning moves a note without changing its power.
    EXPECT_NEAR(left * left + right * right, 1.0, 1e-12);
    EXPECT_GT(right, left);

    EXPECT_EQ(MVMIDINoteFrequency(69), 440.0);
    EXPECT_NEAR(MVMIDINoteFrequency(57), 220.0, 1e-12);
    EXPECT_NEAR(MVMIDIVelocityAmplitude(127, false), 0.13, 1e-15);
    EXPECT_NEAR(MVMIDIVelocityAmplitude(127, true), 0.11, 1e-15);
    // Velocity 0 is raised to 1 and so gives the same small amplitude, not silence.
    EXPECT_EQ(MVMIDIVelocityAmplitude(0, false), MVMIDIVelocityAmplitude(1, false));

    // The waves of a melodic voice, seen in its first sample (filter 0.24 from rest, gate 0.78):
    // 0.64 x pulse (+1 below the width 0.23, else -1) + 0.36 x triangle (4 |p - 0.5| - 1).
    struct Wave {
        double pulsePhase;
        double subPhase;
        double raw;
    };
    // The cases sit on the edges of both waves. A phase of 0.2 is below the pulse width and gives
    // +1, while exactly 0.23 already gives -1. The triangle is 1 at phase 0, 0 at 0.25, -1 at 0.5
    // and 0.5 at 0.125. The first case thus expects 0.24 x 1.0 x 0.78 = 0.1872.
    for (const Wave& wave : {Wave{0.2, 0.0, 0.64 + 0.36}, Wave{0.23, 0.5, -0.64 - 0.36}, Wave{0.5, 0.25, -0.64},
             Wave{0.0, 0.75, 0.64}, Wave{0.999, 0.125, -0.64 + 0.36 * 0.5}}) {
        SCOPED_TRACE(wave.pulsePhase);
        MVMIDIRendererVoice melodic;
        // The late end keeps the voice out of its release at 1.0 s, where the gate has settled at
        // 0.78.
        melodic.endTime = 10;
        melodic.amplitude = 1;
        melodic.pulsePhase = wave.pulsePhase;
        melodic.subPhase = wave.subPhase;
        EXPECT_NEAR(MVMIDIRendererVoiceSample(melodic, 1.0), 0.24 * wave.raw * 0.78, 1e-15);
    }
    // A drum's pulse is 0.3 of its sound: two voices apart only in the pulse's sign differ by 0.6.
    MVMIDIRendererVoice high;
    high.endTime = 1;
    high.amplitude = 1;
    high.percussion = true;
    high.pulsePhase = 0.2;
    // Copied before either voice is sampled, so both carry the same noise state and the noise
    // cancels in the difference. At 3 ms the gate is 1, which leaves 0.24 x 0.6 = 0.144.
    MVMIDIRendererVoice low = high;
    low.pulsePhase = 0.5;
    EXPECT_NEAR(MVMIDIRendererVoiceSample(high, 0.003) - MVMIDIRendererVoiceSample(low, 0.003), 0.24 * 0.6, 1e-15);

    // A voice made mid-note continues its phases; one made in the release is partly faded.
    const MVMIDIRendererVoice voice = MVMIDIRendererMakeVoice({0, 69, 127, 0.0, 1.0}, 0.5 + 0.25 / 440);
    EXPECT_NEAR(voice.pulsePhase, 0.25, 1e-9);
    EXPECT_NEAR(voice.subPhase, 0.125, 1e-9);
    EXPECT_FALSE(voice.releasing);
    const MVMIDIRendererVoice late = MVMIDIRendererMakeVoice({0, 69, 127, 0.0, 1.0}, 1.2);
    EXPECT_TRUE(late.releasing);
    // The time is 0.2 s past the note's end, but the elapsed release is capped at its full length
    // of 0.09 s and the level is 0.
    EXPECT_EQ(late.releaseElapsed, 0.09);
    EXPECT_EQ(late.releaseLevel, 0.0);
    const MVMIDIRendererVoice a = MVMIDIRendererMakeVoice({9, 38, 100, 1.5, 2.0}, 1.5);
    const MVMIDIRendererVoice b = MVMIDIRendererMakeVoice({9, 38, 100, 1.501, 2.0}, 1.501);
    // The noise seed mixes key, velocity and time in whole milliseconds, 1500 for 1.5 s. The same
    // drum hit 1 ms later therefore gets different noise, yet each hit can be reproduced.
    EXPECT_EQ(a.noiseState, (38u * 256u) ^ 0xA511E9B3u ^ 100u ^ 1500u);
    EXPECT_NE(a.noiseState, b.noiseState);
}

TEST(MVMIDIRenderer, SeekingRebuildsTheVoices)
{
    auto sequence = singleNoteSequence();
    MVMIDIRenderer renderer(sequence);

    // Into the release: the voice continues the fade.
    EXPECT_FALSE(renderer.seekToTime(1.05).has_value());
    ASSERT_EQ(renderer.voiceCount(), 1u);
    EXPECT_TRUE(renderer.voices()[0].releasing);
    EXPECT_NEAR(renderer.voices()[0].releaseElapsed, 0.05, 1e-12);
    // The level is still the sustained 0.78 of the note's end; how far the fade has gone is held
    // in releaseElapsed alone.
    EXPECT_NEAR(renderer.voices()[0].releaseLevel, 0.78, 1e-12);
    EXPECT_EQ(renderer.nextNoteIndex(), 1u);
    EXPECT_FALSE(renderer.isAtEndOfStream());

    // Past the end: clamped to the duration; no voice; the next chunk is the empty end.
    EXPECT_FALSE(renderer.seekToTime(1.2).has_value());
    EXPECT_NEAR(renderer.currentTime(), 1.12, 1e-12);
    // At 1.12 s the note's end plus the 0.12 s tail has just been reached, so no voice is rebuilt
    // for it.
    EXPECT_EQ(renderer.voiceCount(), 0u);
    auto chunk = renderer.nextChunk();
    ASSERT_TRUE(chunk.ok());
    EXPECT_EQ(chunk->frameCount, 0u);
    EXPECT_TRUE(chunk->samples.empty());
    EXPECT_TRUE(chunk->reachedEndOfStream);
    EXPECT_NEAR(chunk->startTime, 1.12, 1e-12);

    // Bad times fail and change nothing.
    for (const double bad : {-1.0, std::nan(""), double(INFINITY)}) {
        const auto error = renderer.seekToTime(bad);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, MVError("com.morvane.midi.renderer", 22, "无效的 MIDI 定位时间。"));
        EXPECT_TRUE(renderer.isAtEndOfStream());
        EXPECT_NEAR(renderer.currentTime(), 1.12, 1e-12);
    }

    // Back to 0 after the end: the end is cleared and the sound starts over, identical.
    EXPECT_FALSE(renderer.seekToTime(0).has_value());
    EXPECT_FALSE(renderer.isAtEndOfStream());
    const Rendered replay = renderAll(renderer);
    MVMIDIRenderer fresh(sequence);
    const Rendered original = renderAll(fresh);
    ASSERT_EQ(replay.samples.size(), original.samples.size());
    // Equal bits show that the seek leaves nothing behind from the first pass, such as filter
    // state, phases or noise.
    EXPECT_EQ(std::memcmp(replay.samples.data(), original.samples.data(), replay.samples.size() * sizeof(float)), 0);
}

TEST(MVMIDIRenderer, SeekMidNoteMatchesTheContinuousRenderClosely)
{
    // Phases continue from the note's start, so a seek lands on nearly the same waveform. The
    // continuous render lags one frame: its silent first frame (envelope 0) left the phases still.
    auto sequence = singleNoteSequence();
    MVMIDIRenderer continuous(sequence);
    const Rendered all = renderAll(continuous, 0);
    MVMIDIRenderer seeking(sequence);
    ASSERT_FALSE(seeking.seekToTime(0.5).has_value());
    auto chunk = seeking.nextChunk(480);
    ASSERT_TRUE(chunk.ok());
    EXPECT_EQ(chunk->startTime, 0.5);
    // Skip the filter's settling; compare the rest.
    for (size_t frame = 100; frame < 480; ++frame) {
        EXPECT_NEAR(chunk->samples[2 * frame], all.samples[2 * (24000 + frame + 1)], 1e-4) << frame;
    }
}

TEST(MVMIDIRenderer, EmptySequencesAndChunkSizes)
{
    MVMIDIRenderer empty(sequenceOf({}));
    EXPECT_TRUE(empty.isAtEndOfStream());
    // The starting values differ from the expected results, so the checks below fail if an output
    // isn't written.
    double start = -1;
    uint32_t frames = 99;
    bool end = false;
    auto data = empty.renderNextChunk(0, &start, &frames, &end);
    ASSERT_TRUE(data.ok());
    EXPECT_TRUE(data->empty());
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(frames, 0u);
    EXPECT_TRUE(end);
    EXPECT_TRUE(empty.renderNextChunk(0, nullptr, nullptr, nullptr).ok());

    // A null sequence is replaced by an empty one, so sequence() can still be read.
    MVMIDIRenderer none(nullptr);
    EXPECT_TRUE(none.isAtEndOfStream());
    EXPECT_EQ(none.sequence()->displayName(), "MIDI");

    MVMIDIRenderer renderer(singleNoteSequence());
    data = renderer.renderNextChunk(0, &start, &frames, &end);
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(frames, 4096u);
    // The data counts floats, two for each frame.
    EXPECT_EQ(data->size(), 8192u);
    data = renderer.renderNextChunk(7, &start, &frames, &end);
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(frames, 7u);
    EXPECT_EQ(start, 4096 / kRate);
    EXPECT_FALSE(end);
}

TEST(MVMIDIRenderer, VoiceBufferRemovesByMovingTheLast)
{
    MVMIDIRenderer renderer(sequenceOf({}));
    for (uint8_t key = 0; key < 4; ++key) {
        MVMIDIRendererVoice voice;
        voice.noteNumber = key;
        renderer.addVoice(voice);
    }
    // An index past the end must be ignored.
    renderer.removeVoiceAtIndex(9);
    EXPECT_EQ(renderer.voiceCount(), 4u);
    // The last voice fills the gap, turning keys 0 1 2 3 into 0 3 2. Removing index 2, by then the
    // last, just shortens the list to 0 3. This order matters to the mix, because floating-point
    // sums depend on the order of their terms.
    renderer.removeVoiceAtIndex(1);
    ASSERT_EQ(renderer.voiceCount(), 3u);
    EXPECT_EQ(renderer.voices()[1].noteNumber, 3);
    renderer.removeVoiceAtIndex(2);
    ASSERT_EQ(renderer.voiceCount(), 2u);
    EXPECT_EQ(renderer.voices()[0].noteNumber, 0);
    EXPECT_EQ(renderer.voices()[1].noteNumber, 3);
    renderer.setVoiceCount(0);
    EXPECT_EQ(renderer.voiceCount(), 0u);
    // With no message given, the error falls back to its general text.
    EXPECT_EQ(MVMIDIRendererError(12, std::nullopt).localizedDescription, "MIDI 渲染失败。");
}

TEST(MVMIDIRenderer, OpensFilesWithTheReadersErrors)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("midi-renderer");
    MVTest::writeFileBytes(folder / "a.mid", MVMIDITestFiles::singleNote(0, 480));
    MVTest::writeFileText(folder / "x.MID", "not a MIDI file at all");
    auto opened = MVMIDIRenderer::open(folder / "a.mid");
    ASSERT_TRUE(opened.ok()) << opened.error().debugDescription();
    // The display name is the file name without its extension.
    EXPECT_EQ(opened.value()->sequence()->displayName(), "a");
    EXPECT_NEAR(opened.value()->duration(), 0.62, 1e-12);
    auto failed = MVMIDIRenderer::open(folder / "x.MID");
    ASSERT_FALSE(failed.ok());
    // The error carries the sequence reader's domain, not the renderer's, so opening passes the
    // reader's error on unchanged.
    EXPECT_EQ(failed.error(), MVError("com.morvane.midi.sequence", 22, "文件不是有效的 Standard MIDI File。"));
}

namespace {

// The renderer's sound written the plain way, one frame at a time over all voices, from the
// voice functions alone; the renderer's block-wise mixing must give exactly these samples.
class ReferenceRenderer {
public:
    explicit ReferenceRenderer(std::shared_ptr<const MVMIDISequence> sequence)
        : m_sequence(std::move(sequence))
    {
    }

    // Continues from where the previous call or seek stopped. Each frame's time is the chunk's
    // start plus an offset, not a running sum, because the two round differently; the chunk sizes
    // must therefore equal the renderer's for the samples to match bit for bit.
    std::vector<float> render(uint32_t frames)
    {
        const std::vector<MVMIDINoteEvent>& notes = m_sequence->notes();
        std::vector<float> out;
        const double chunkStart = m_time;
        for (uint32_t frame = 0; frame < frames; ++frame) {
            const double time = chunkStart + double(frame) / kRate;
            // Starts the notes due by this frame, several at once if they share a time. The voice
            // is made for the frame's time, which can be slightly later than the note's own start.
            while (m_next < notes.size() && notes[m_next].startTime() <= time) {
                m_voices.push_back(MVMIDIRendererMakeVoice(notes[m_next++], time));
            }
            double left = 0, right = 0;
            // The index advances only when a voice stays: after a removal the former last voice
            // stands at the same index and still has to be sampled in this frame.
            for (size_t index = 0; index < m_voices.size();) {
                MVMIDIRendererVoice& voice = m_voices[index];
                // Sampling also advances the voice's phases, filter and release, so it must happen
                // exactly once per voice and frame.
                const double sample = MVMIDIRendererVoiceSample(voice, time);
                // A tiny sample alone doesn't end a voice, since a note's first frame is silent
                // and waves cross zero. The release must also have run its full length, 0.045 s
                // for drums and 0.09 s otherwise.
                if (std::fabs(sample) <= 0.000001 && voice.releasing
                    && voice.releaseElapsed >= (voice.percussion ? 0.045 : 0.09)) {
                    voice = m_voices.back();
                    m_voices.pop_back();
                    continue;
                }
                left += sample * voice.leftGain;
                right += sample * voice.rightGain;
                ++index;
            }
            for (const double mix : {left, right}) {
                // Blends the mix with a copy rounded to steps of 1/84, then tanh bounds it. A mix
                // of 0.1 rounds to 8/84 = 0.0952, blends to 0.0991 and comes out as about 0.0988.
                out.push_back(float(std::tanh(0.82 * mix + 0.18 * (std::round(mix * 84.0) / 84.0))));
            }
        }
        m_time += double(frames) / kRate;
        return out;
    }

    // Rebuilds the voices as the renderer's seek should, clamping to the duration. It doesn't
    // check the time, so callers pass finite values from 0 up.
    void seek(double time)
    {
        m_time = std::min(time, m_sequence->duration());
        m_voices.clear();
        m_next = 0;
        const std::vector<MVMIDINoteEvent>& notes = m_sequence->notes();
        while (m_next < notes.size() && notes[m_next].startTime() <= m_time) {
            // The 0.12 s window is longer than either release, so a seek 0.1 s after a note's end
            // still makes a voice, already fully faded. It is dropped at its first sample but
            // counts until then, as it must in the renderer.
            if (m_time < notes[m_next].endTime() + 0.12) {
                m_voices.push_back(MVMIDIRendererMakeVoice(notes[m_next], m_time));
            }
            ++m_next;
        }
    }

    double time() const { return m_time; }
    const std::vector<MVMIDIRendererVoice>& voices() const { return m_voices; }

private:
    std::shared_ptr<const MVMIDISequence> m_sequence;
    std::vector<MVMIDIRendererVoice> m_voices;
    // Index of the first note not yet started. It also moves past notes that a seek skips, so they
    // can't start later.
    size_t m_next = 0;
    double m_time = 0;
};

std::shared_ptr<const MVMIDISequence> randomSequence(unsigned seed, int noteCount, double seconds)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> when(0.0, seconds);
    std::vector<MVMIDINoteEvent> notes;
    for (int index = 0; index < noteCount; ++index) {
        // Starts on a coarse grid, so that many notes share a start frame.
        const double start = std::round(when(random) * 50) / 50;
        // About a quarter of the notes have no length and enter their release at the moment they
        // start.
        const double length = (random() % 4 == 0) ? 0.0 : double(random() % 1000) / 1000.0;
        notes.emplace_back(
            uint8_t(random() % 16), uint8_t(random() % 128), uint8_t(1 + random() % 127), start, start + length);
    }
    // The walk over the notes stops at the first one not yet due, so an unsorted note would start
    // late. The order among equal starts doesn't matter here, as both renderers read the same
    // finished list.
    std::sort(notes.begin(), notes.end(),
        [](const MVMIDINoteEvent& a, const MVMIDINoteEvent& b) { return a.startTime() < b.startTime(); });
    return sequenceOf(std::move(notes));
}

} // namespace

TEST(MVMIDIRenderer, BlockMixingEqualsTheFrameByFrameLoopExactly)
{
    // With and without the AVX2 kernels.
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        // Even seeds allow the AVX2 kernels and odd ones forbid them, so both paths are held to
        // the same reference. The switch outlives the test, which is why it is turned back on at
        // the end.
        MVMIDIVoiceKernelsAllowAVX2(seed % 2 == 0);
        auto sequence = randomSequence(seed, 400, 6.0);
        MVMIDIRenderer renderer(sequence);
        ReferenceRenderer reference(sequence);
        std::mt19937 random(seed);
        size_t compared = 0;
        for (int step = 0; step < 200 && !renderer.isAtEndOfStream(); ++step) {
            // Seeks at steps 39, 79 and so on, to times up to 6.999 s, so voices rebuilt in the
            // middle of a stream are compared too.
            if (step % 40 == 39) {
                const double time = double(random() % 7000) / 1000.0;
                ASSERT_FALSE(renderer.seekToTime(time).has_value());
                reference.seek(time);
            }
            const uint32_t maximum = 1 + random() % 5000;
            auto chunk = renderer.nextChunk(maximum);
            ASSERT_TRUE(chunk.ok());
            // The renderer may return fewer frames than asked for near the end, so the reference
            // follows the actual count.
            const std::vector<float> expected = reference.render(chunk->frameCount);
            ASSERT_EQ(chunk->samples.size(), expected.size());
            ASSERT_EQ(std::memcmp(chunk->samples.data(), expected.data(), expected.size() * sizeof(float)), 0)
                << "step " << step;
            EXPECT_EQ(renderer.currentTime(), reference.time());
            // The voices stand in the same order and state.
            ASSERT_EQ(renderer.voiceCount(), reference.voices().size());
            // Hidden state is compared as well as sound, so a difference shows up in the chunk
            // where it arises and not only once it becomes audible.
            for (size_t index = 0; index < renderer.voiceCount(); ++index) {
                const MVMIDIRendererVoice& actual = renderer.voices()[index];
                const MVMIDIRendererVoice& wanted = reference.voices()[index];
                ASSERT_EQ(actual.startTime, wanted.startTime) << index;
                ASSERT_EQ(actual.noteNumber, wanted.noteNumber) << index;
                ASSERT_EQ(actual.channel, wanted.channel) << index;
                ASSERT_EQ(actual.filterState, wanted.filterState) << index;
                ASSERT_EQ(actual.pulsePhase, wanted.pulsePhase) << index;
                ASSERT_EQ(actual.releaseElapsed, wanted.releaseElapsed) << index;
                ASSERT_EQ(actual.noiseState, wanted.noiseState) << index;
            }
            compared += expected.size();
        }
        // Counts floats, so this asks for over 100000 frames, about 2.1 s, and fails if the loop
        // ended too early to prove much.
        EXPECT_GT(compared, 200000u);
    }
    MVMIDIVoiceKernelsAllowAVX2(true);
}

TEST(MVMIDIRendererConcurrency, OneSequenceReadAndRenderedOnManyThreads)
{
    // Reading keeps no shared state, and a sequence is shared read-only by any number of
    // renderers, one per thread.
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("midi-threads");
    MVTest::writeFileBytes(folder / "a.mid", MVMIDITestFiles::singleNote(0, 480));
    auto sequence = randomSequence(9, 120, 2.0);
    MVMIDIRenderer reference(sequence);
    const Rendered expected = renderAll(reference);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int index = 0; index < 4; ++index) {
        // The captured references stay valid because the threads are joined before these locals go
        // away. Threads only count mismatches in the atomic, and the single check follows the
        // joins.
        threads.emplace_back([&] {
            auto read = MVMIDISequence::sequenceWithContentsOfURL(folder / "a.mid");
            if (!read.ok() || read.value()->notes().size() != 1) {
                ++mismatches;
            }
            // Only the sequence is shared. A renderer changes its voices and position with each
            // chunk, so each thread needs its own.
            MVMIDIRenderer renderer(sequence);
            std::vector<float> samples;
            for (;;) {
                auto chunk = renderer.nextChunk();
                if (!chunk.ok() || chunk->frameCount == 0) {
                    break;
                }
                samples.insert(samples.end(), chunk->samples.begin(), chunk->samples.end());
            }
            if (samples != expected.samples) {
                ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}
