/*
 * Tests how a MIDI sequence becomes a waveform-like curve of note density, one value per time
 * slice. The first tests pass sequences built in memory straight to the density function and look
 * at values, progress calls and cancellation; the last two go through the general analyzer with
 * files on disk. Results come back as a handle that is empty on cancellation or failure, and the
 * error's domain tells these two apart.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/waveform/MVWaveformAnalyzer.h"
#include "analysis/waveform/MVWaveformMIDIDensity.h"
#include "media/MVMIDITestFiles.h"
#include "support/MVTestSupport.h"

namespace {

struct Call {
    bool hasSamples;
    double progress;
    bool isFinal;
};

// Channel 0 and pitch 60 are fixed, since these tests vary just velocity and timing. Times use the
// same unit as the sequence's duration.
MVMIDINoteEvent note(double start, double end, uint8_t velocity)
{
    return MVMIDINoteEvent(0, 60, velocity, start, end);
}

std::vector<float> density(const MVMIDISequence& sequence, uint64_t n, int64_t layout = 0)
{
    MVError error;
    const MVWaveformSamples samples
        = MVWaveformAnalyzerMIDIDensityDataForSequence(sequence, n, layout, nullptr, &error);
    EXPECT_TRUE(samples);
    // A missing result is recorded as a failure above and returned as an empty vector, so callers
    // fail on their own checks instead of dereferencing null.
    return samples ? *samples : std::vector<float>{};
}

TEST(WaveformMIDIDensity, ValuesFollowNoteCountAndVelocity)
{
    struct Case {
        const char* name;
        std::vector<MVMIDINoteEvent> notes;
        std::vector<float> expected;
    };
    // In overlapIsTheMaximum two full-velocity notes sound in slices 2 and 3 and one in slices 0
    // and 1. Relative to the peak that is 1 and 0.5, and the square root gives 1 and 0.7071. A
    // lone note of velocity 0 weighs 0.45 and stays at sqrt(0.45), since a peak below 1 is not
    // scaled up.
    const float half = static_cast<float>(std::sqrt(0.5));
    const std::vector<Case> cases = {
        {"fullScaleNoteEverywhere", {note(0, 4, 127)}, {1, 1, 1, 1}},
        {"silentVelocityIsNotStretched", {note(0, 4, 0)}, std::vector<float>(4, static_cast<float>(std::sqrt(0.45)))},
        {"overlapIsTheMaximum", {note(0, 4, 127), note(2, 4, 127)}, {half, half, 1, 1}},
        // A note starting past the end lands in the last slice.
        {"lateNoteInLastSlice", {note(9, 12, 127)}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // A duration of 4 in four slices makes each slice 1 long, so a note from 2 to 4 covers
        // slices 2 and 3.
        const MVMIDISequence sequence(4.0, 120, c.notes, "t");
        const std::vector<float> values = density(sequence, 4);
        ASSERT_EQ(values.size(), 4u) << c.name;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(values[i], c.expected[i], 1e-6) << c.name << " slice " << i;
        }
    }
    EXPECT_NEAR(std::sqrt(0.45), 0.6708, 5e-5);
}

TEST(WaveformMIDIDensity, ShortNoteFillsItsFirstSlice)
{
    // The note starts and ends at 2.5, inside slice 2, and still counts there although it has no
    // length.
    const MVMIDISequence sequence(4.0, 120, {note(2.5, 2.5, 127)}, "t");
    EXPECT_EQ(density(sequence, 4), (std::vector<float>{0, 0, 1, 0}));
}

TEST(WaveformMIDIDensity, StereoLayoutDuplicatesEachSlice)
{
    const MVMIDISequence sequence(2.0, 120, {note(0, 1, 127)}, "t");
    // Each slice is 1 long. The note ends exactly where slice 1 begins and adds nothing to it, and
    // both channel values of a slice stand side by side.
    EXPECT_EQ(density(sequence, 2, 1), (std::vector<float>{1, 1, 0, 0}));
}

TEST(WaveformMIDIDensity, ZeroDurationGivesZerosAndOneFinalCall)
{
    // With no duration there is no slice length to place the note by, so it leaves no trace in the
    // result.
    const MVMIDISequence sequence(0.0, 120, {note(0, 1, 127)}, "t");
    std::vector<Call> calls;
    MVWaveformProgressContext context;
    context.progressHandler = [&](const MVWaveformSamples& samples, double progress, bool isFinal) {
        calls.push_back({samples != nullptr, progress, isFinal});
    };
    const MVWaveformSamples samples = MVWaveformAnalyzerMIDIDensityDataForSequence(sequence, 8, 0, &context, nullptr);
    ASSERT_TRUE(samples);
    EXPECT_EQ(*samples, std::vector<float>(8, 0.0f));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].hasSamples);
    EXPECT_EQ(calls[0].progress, 1.0);
    EXPECT_TRUE(calls[0].isFinal);
}

TEST(WaveformMIDIDensity, ProgressCallsCarryNoSamplesUntilTheEnd)
{
    std::vector<MVMIDINoteEvent> notes;
    for (int i = 0; i < 200; ++i) {
        notes.push_back(note(i * 0.01, i * 0.01 + 0.5, 100));
    }
    const MVMIDISequence sequence(3.0, 120, notes, "t");
    std::vector<Call> calls;
    MVWaveformProgressContext context;
    double now = 0;
    // The clock stands still, so the calls counted below cannot depend on elapsed time.
    context.clock = [&] { return now; };
    context.progressHandler = [&](const MVWaveformSamples& samples, double progress, bool isFinal) {
        calls.push_back({samples != nullptr, progress, isFinal});
    };
    ASSERT_TRUE(MVWaveformAnalyzerMIDIDensityDataForSequence(sequence, 64, 0, &context, nullptr));
    // About every 2 % of the notes (4 or 5 of 200, as the sums round), then the final call.
    ASSERT_GE(calls.size(), 40u);
    // A call every 5 notes gives 200 / 5 = 40, and every 4 notes 200 / 4 = 50 plus the final one,
    // 51; the limit leaves one to spare.
    ASSERT_LE(calls.size(), 52u);
    for (size_t i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_FALSE(calls[i].hasSamples);
        EXPECT_FALSE(calls[i].isFinal);
    }
    EXPECT_TRUE(calls.back().hasSamples);
    EXPECT_TRUE(calls.back().isFinal);
}

TEST(WaveformMIDIDensity, CancellationReturnsNothingWithoutError)
{
    const MVMIDISequence sequence(2.0, 120, {note(0, 1, 127), note(1, 2, 127)}, "t");
    int calls = 0;
    MVWaveformProgressContext context;
    context.progressHandler = [&](const MVWaveformSamples&, double, bool) { ++calls; };
    // Asks for cancellation from the first check on, so not even a final progress call is made.
    context.cancellationHandler = [] { return true; };
    MVError error;
    EXPECT_FALSE(MVWaveformAnalyzerMIDIDensityDataForSequence(sequence, 4, 0, &context, &error));
    EXPECT_TRUE(error.domain.empty());
    EXPECT_EQ(calls, 0);
}

TEST(WaveformMIDIDensity, MIDIFileRequestsGiveDensityAndASelectedChannelGivesMono)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("waveform-midi");
    const std::filesystem::path file = folder / "tune.mid";
    MVTest::writeFileBytes(file, MVMIDITestFiles::singleNote(0, 960));
    const MVURL url = MVURL::fileURLWithPath(file.string());
    MVError error;
    const MVWaveformSamples stereo = MVWaveformAnalyzer::waveformSamplesForURL(url, 16, 1, MVNotFound, {}, {}, &error);
    ASSERT_TRUE(stereo) << error.debugDescription();
    ASSERT_EQ(stereo->size(), 32u);
    // The first two values are the left and right of slice 0, where the note sounds.
    EXPECT_FLOAT_EQ((*stereo)[0], 1.0f);
    EXPECT_FLOAT_EQ((*stereo)[1], 1.0f);
    // The sequence ends with a short tail after the note.
    EXPECT_FLOAT_EQ(stereo->back(), 0.0f);
    // A channel index far beyond anything is not range-tested for MIDI.
    const MVWaveformSamples mono = MVWaveformAnalyzer::waveformSamplesForURL(url, 16, 1, 99, {}, {}, &error);
    ASSERT_TRUE(mono) << error.debugDescription();
    // The selected channel overrides the requested stereo layout: 16 values for 16 slices instead
    // of 32.
    EXPECT_EQ(mono->size(), 16u);
    // The automatic layout resolves to stereo for MIDI.
    const MVWaveformSamples automatic = MVWaveformAnalyzer::waveformSamplesForURL(url, 16, 2);
    ASSERT_TRUE(automatic);
    EXPECT_EQ(automatic->size(), 32u);
}

TEST(WaveformMIDIDensity, UnreadableMIDIFileFailsWithTheReadersError)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("waveform-midi");
    const std::filesystem::path file = folder / "broken.mid";
    // The text begins with the tag of a MIDI header chunk, but the next four bytes, which should
    // give its length of 6, are " gar".
    MVTest::writeFileText(file, "MThd garbage");
    MVError error;
    EXPECT_FALSE(MVWaveformAnalyzer::waveformSamplesForURL(
        MVURL::fileURLWithPath(file.string()), 16, 0, MVNotFound, {}, {}, &error));
    // A filled domain marks a real failure, unlike cancellation, which leaves it empty.
    EXPECT_FALSE(error.domain.empty());
}

} // namespace
