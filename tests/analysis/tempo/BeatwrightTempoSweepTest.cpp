// Whole-engine accuracy on generated material across the tempo range: click tracks (1 kHz bursts,
// accented downbeats) in 3/4 and 4/4 from 60 to 180 BPM, and drum patterns rendered by the
// built-in synthesizer. The tempo must be within 0.045 BPM; on clicks the grid must sit on the
// clicks (a few milliseconds, the onset curve's smoothing) and the meter must be found.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "analysis/tempo/BeatwrightAnalyzer.h"
#include "analysis/tempo/MVTempoTestFiles.h"

namespace {

struct Case {
    const char* kind; // "clicks" or "drums"
    double bpm;
    int meter;
};

class BeatwrightTempoSweep : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { folder = new std::filesystem::path(MVTest::makeTemporaryDirectory("tempo-sweep")); }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(*folder);
        delete folder;
    }
    static std::filesystem::path* folder;
};

std::filesystem::path* BeatwrightTempoSweep::folder = nullptr;

} // namespace

TEST_P(BeatwrightTempoSweep, FindsTheTempoAndTheBeats)
{
    const Case c = GetParam();
    const bool clicks = std::string(c.kind) == "clicks";
    const std::string name = std::string(c.kind) + "-" + std::to_string(static_cast<int>(c.bpm)) + "-"
        + std::to_string(c.meter) + (clicks ? ".wav" : ".mid");
    // Thirty seconds of clicks; forty seconds of drums.
    const int bars = std::max(8, static_cast<int>(40.0 * c.bpm / 60.0 / c.meter));
    const auto path = clicks ? MVTempoTestFiles::writeClicks(*folder / name, c.bpm, 30.0, c.meter)
                             : MVTempoTestFiles::writeDrums(*folder / name, c.bpm, bars, c.meter);
    MVError error;
    BeatwrightBeatGrid grid;
    const auto result
        = BeatwrightAnalyzer::analyzeFileURL(MVURL::fileURLWithPath(path.string()), 0, nullptr, {}, &error, &grid);
    ASSERT_TRUE(result) << error.debugDescription();
    EXPECT_NEAR((*result)["bpm"].get<double>(), c.bpm, 0.045) << name;
    if (clicks) {
        EXPECT_EQ((*result)["detectedMeter"], c.meter == 3 ? "3/4" : "4/4") << name;
        const double interval = 60.0 / c.bpm;
        for (double t : grid.beatTimes()) {
            const double offset = t - std::round(t / interval) * interval;
            ASSERT_LT(std::fabs(offset), 0.005) << name << " beat at " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tempi, BeatwrightTempoSweep,
    testing::Values(Case{"clicks", 60, 3}, Case{"clicks", 72, 4}, Case{"clicks", 90, 3}, Case{"clicks", 110, 4},
        Case{"clicks", 128, 3}, Case{"clicks", 128, 4}, Case{"clicks", 140, 3}, Case{"clicks", 150, 4},
        Case{"clicks", 180, 4}, Case{"drums", 100, 4}, Case{"drums", 128, 3}, Case{"drums", 150, 4},
        Case{"drums", 180, 4}),
    [](const testing::TestParamInfo<Case>& info) {
        return std::string(info.param.kind) + std::to_string(static_cast<int>(info.param.bpm)) + "in"
            + std::to_string(info.param.meter);
    });
