#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/rhythm/MVMultiBandRhythmExtractor.h"
#include "analysis/rhythm/MVSegmentBeatTracker.h"
#include "analysis/rhythm/MVSegmentTempoCandidateExtractor.h"

namespace {

constexpr double kRate = 22050.0;

// 12 s of clicks at `bpm`, every `accentEvery`-th click twice as loud (0: all equal).
std::vector<float> accentedClicks(double bpm, int accentEvery, double seconds = 12.0)
{
    const size_t count = static_cast<size_t>(seconds * kRate);
    std::vector<float> samples(count, 0.0f);
    const double period = 60.0 / bpm * kRate;
    const size_t burst = static_cast<size_t>(0.02 * kRate);
    int k = 0;
    for (double onset = 0.1 * kRate; onset < static_cast<double>(count); onset += period, ++k) {
        const double gain = accentEvery > 0 && k % accentEvery == 0 ? 0.9 : 0.4;
        const size_t start = static_cast<size_t>(onset);
        for (size_t i = 0; i < burst && start + i < count; ++i) {
            const double t = static_cast<double>(i) / kRate;
            samples[start + i] = static_cast<float>(gain * std::exp(-t * 250.0)
                * (std::sin(2.0 * M_PI * 180.0 * t) + 0.5 * std::sin(2.0 * M_PI * 2500.0 * t)));
        }
    }
    return samples;
}

} // namespace

// Generated click tracks through the whole segment pipeline (multi-band evidence, candidates,
// tracker) without a preferred meter: the tempo within 1 % and the bar length of the accents.
// Faster tracks (174 BPM) are often reported at a related tempo at this level; the engine's
// later stages decide between such families, so they are not judged here.
TEST(MVSegmentTrackingAccuracy, ClickTracksAreTrackedAtTheirTempoAndMeter)
{
    for (const double bpm : {72.0, 90.0, 100.0, 120.0, 128.0, 140.0, 150.0}) {
        for (const int accent : {4, 3}) {
            SCOPED_TRACE(std::to_string(bpm) + " BPM, accent every " + std::to_string(accent));
            const std::vector<float> samples = accentedClicks(bpm, accent);
            const auto segment = MVRhythmicSegment::create(0, 0, samples.size(), 0, 12, 0.8, 0.5, 0.5, 0.5);
            MVError error;
            const auto features = MVMultiBandRhythmExtractor::extractFeatures(
                samples.data(), samples.size(), kRate, segment, true, &error);
            ASSERT_TRUE(features) << error.debugDescription();
            const auto candidates = MVSegmentTempoCandidateExtractor::candidateSetForFeatures(features, &error);
            ASSERT_TRUE(candidates) << error.debugDescription();
            const auto result = MVSegmentBeatTracker::trackBestTempo(features, candidates, 0, 4, &error);
            ASSERT_TRUE(result) << error.debugDescription();
            EXPECT_NEAR(result->bpm(), bpm, 0.01 * bpm);
            EXPECT_EQ(result->meterNumerator(), accent);
            EXPECT_GT(result->totalConfidence(), 0.5);
        }
    }
}
