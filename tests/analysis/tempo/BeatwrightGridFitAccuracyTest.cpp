#include <gtest/gtest.h>

#include <cmath>

#include "analysis/tempo/BeatwrightAnalysisDecoding.h"
#include "analysis/tempo/BeatwrightAnalyzer.h"
#include "analysis/tempo/BeatwrightMeterPathFit.h"
#include "analysis/tempo/BeatwrightSegmentRoutes.h"
#include "media/MVMIDITestFiles.h"
#include "support/MVTestSupport.h"

namespace {

// A 4/4 drum pattern at `bpm` for `bars` bars: kick on beats 1 and 3, snare on 2 and 4, closed
// hi-hat on every eighth note (General MIDI percussion, channel 10).
std::filesystem::path writeDrumPattern(const std::filesystem::path& folder, double bpm, int bars)
{
    using namespace MVMIDITestFiles;
    const uint16_t division = 480;
    std::vector<Event> events = {tempo(0, static_cast<uint32_t>(std::llround(60'000'000.0 / bpm)))};
    for (int beat = 0; beat < bars * 4; ++beat) {
        const uint64_t tick = static_cast<uint64_t>(beat) * division;
        const int drum = beat % 2 == 0 ? 36 : 38;
        events.push_back(noteOn(tick, 9, drum, beat % 4 == 0 ? 120 : 100));
        events.push_back(noteOff(tick + 120, 9, drum));
        for (uint64_t half : {uint64_t{0}, uint64_t{240}}) {
            events.push_back(noteOn(tick + half, 9, 42, 70));
            events.push_back(noteOff(tick + half + 60, 9, 42));
        }
    }
    const std::filesystem::path path = folder / "drums.mid";
    MVTest::writeFileBytes(path, file(0, division, {trackData(events)}));
    return path;
}

} // namespace

// A minute of drums through the built-in synthesizer, the analysis decoding, segment
// preparation, four-beat tracking and the whole-track grid fit.
TEST(BeatwrightGridFitAccuracy, DrumPatternAt120BPMFitsTheFourBeatGrid)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("gridfit-drums");
    const std::filesystem::path path = writeDrumPattern(folder, 120.0, 30);
    BeatwrightDecodeOptions options;
    auto decoded = BeatwrightDecodeAnalysisPCM(MVURL::fileURLWithPath(path.string()), options);
    ASSERT_TRUE(decoded.ok()) << decoded.error().debugDescription();
    EXPECT_NEAR(decoded.value()->duration, 60.0, 1.0);

    const BeatwrightJSON& configuration = BeatwrightAnalyzer::defaultConfiguration();
    BeatwrightJSON timings = BeatwrightJSON::object();
    BeatwrightJSON counters = BeatwrightJSON::object();
    const auto prepared
        = BeatwrightBuildPreparedSegments(*decoded.value(), configuration, nullptr, &timings, &counters);
    ASSERT_TRUE(prepared);
    const BeatwrightSegmentList tracked = BeatwrightResolveTrackingSegments(*prepared, 4, nullptr);
    ASSERT_FALSE(tracked.empty());
    const auto fit = BeatwrightEvaluateMeterPath(tracked, 4, configuration);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->bpm, 120.0, 0.5);
    EXPECT_GE(fit->supportRatio, 0.9);
    EXPECT_EQ(fit->meterNumerator, 4);
    EXPECT_LT(fit->globalGridResidual, 0.05);
    // Grid lines near the drum hits (every 0.5 s from the start of the file). Spectrogram frames
    // are timed at the start of their 93 ms window, so the grid leads the hits by up to a window;
    // precision calibration places it on the samples later.
    const double phase = std::fmod(std::fmod(fit->phaseSeconds, 0.5) + 0.5, 0.5);
    EXPECT_LT(std::min(phase, 0.5 - phase), 0.093);
    std::filesystem::remove_all(folder);
}
