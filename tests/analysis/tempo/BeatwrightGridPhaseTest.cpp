/*
 * Checks that a beat grid moves onto nearby onsets when enough of them agree, and otherwise keeps
 * its phase. Each test draws onset curves with short peaks at chosen times, at 22050 values per
 * second, then compares the returned phase with the known onset times or with the phase passed in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "analysis/tempo/BeatwrightGridPhase.h"

namespace {

constexpr double kRate = 22050.0;

// An onset curve of `seconds` with a short peak at each of `onsets` (seconds).
std::vector<float> curveWithOnsets(double seconds, const std::vector<double>& onsets)
{
    std::vector<float> curve(static_cast<size_t>(seconds * kRate), 0.0f);
    for (double onset : onsets) {
        const auto centre = static_cast<int64_t>(std::llround(onset * kRate));
        // A peak is a triangle 61 values wide, from 1 at the centre to 1/31 at its edges; the
        // bounds check cuts it off where an onset lies near either end of the curve.
        for (int64_t i = centre - 30; i <= centre + 30; ++i) {
            if (i >= 0 && i < static_cast<int64_t>(curve.size())) {
                curve[static_cast<size_t>(i)]
                    = std::max(curve[static_cast<size_t>(i)], static_cast<float>(1.0 - std::abs(i - centre) / 31.0));
            }
        }
    }
    return curve;
}

std::vector<double> grid(double first, double interval, int count)
{
    std::vector<double> times;
    for (int k = 0; k < count; ++k) {
        times.push_back(first + interval * k);
    }
    return times;
}

} // namespace

TEST(BeatwrightGridPhase, AGridBeforeTheOnsetsMovesOntoThem)
{
    // Onsets every 0.5 s from 0.1 s; the grid 58 ms early (a window's start), or 30 ms late.
    const std::vector<float> curve = curveWithOnsets(20.0, grid(0.1, 0.5, 40));
    for (const double phase : {0.042, 0.13, 0.1, 5.042}) {
        const double aligned = BeatwrightOnsetAlignedGridPhase(curve.data(), curve.size(), kRate, phase, 0.5, 20.0);
        // fmod compares grids and not single phases: 5.042 is ten intervals after 0.042 and names
        // the same grid.
        EXPECT_NEAR(std::fmod(aligned, 0.5), 0.1, 0.0005) << phase;
    }
}

TEST(BeatwrightGridPhase, StaysWithoutEnoughAgreeingOnsets)
{
    // Seven onsets only; onsets scattered around the grid; silence; an unusable interval.
    const std::vector<float> few = curveWithOnsets(20.0, grid(0.1, 0.5, 7));
    EXPECT_EQ(BeatwrightOnsetAlignedGridPhase(few.data(), few.size(), kRate, 0.05, 0.5, 20.0), 0.05);
    std::vector<double> scattered;
    for (int k = 0; k < 40; ++k) {
        // The offsets of ±150 ms average to nothing, yet no single shift suits both halves, so the
        // phase must stay exactly at 0.5.
        scattered.push_back(0.5 * k + (k % 2 == 0 ? 0.15 : -0.15));
    }
    const std::vector<float> loose = curveWithOnsets(20.0, scattered);
    EXPECT_EQ(BeatwrightOnsetAlignedGridPhase(loose.data(), loose.size(), kRate, 0.5, 0.5, 20.0), 0.5);
    const std::vector<float> silence(20 * 22050, 0.0f);
    EXPECT_EQ(BeatwrightOnsetAlignedGridPhase(silence.data(), silence.size(), kRate, 0.2, 0.5, 20.0), 0.2);
    EXPECT_EQ(BeatwrightOnsetAlignedGridPhase(few.data(), few.size(), kRate, 0.2, 0.0, 20.0), 0.2);
    EXPECT_EQ(BeatwrightOnsetAlignedGridPhase(nullptr, 0, kRate, 0.2, 0.5, 20.0), 0.2);
}
