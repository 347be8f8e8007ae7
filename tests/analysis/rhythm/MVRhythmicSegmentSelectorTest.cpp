#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "analysis/rhythm/MVRhythmTestSignals.h"
#include "analysis/rhythm/MVRhythmicSegmentSelector.h"

using MVRhythmTest::clickTrack;
using MVRhythmTest::kSampleRate;

namespace {

const char* const kTooShort = "音频长度不足以进行 BPM 分段分析。";

std::vector<double> startTimesOf(const std::vector<MVRhythmicSegmentPtr>& segments)
{
    std::vector<double> times;
    for (const auto& segment : segments) {
        times.push_back(segment->startTime());
    }
    return times;
}

} // namespace

TEST(MVRhythmicSegmentSelector, WindowGridOfA120BPMClickTrack)
{
    const struct {
        double seconds;
        std::vector<double> starts;
        double lastDuration;
    } cases[] = {
        {13, {0}, 12}, // the 6 s window would have only 7 s: the last second is not analysed
        {14, {0, 6}, 8},
        {30, {0, 6, 12, 18}, 12},
        {31, {0, 6, 12, 18}, 12},
        {5, {0}, 5},
    };
    for (const auto& c : cases) {
        const std::vector<float> samples = clickTrack(c.seconds, 120);
        MVError error;
        const auto segments
            = MVRhythmicSegmentSelector::segmentsForSamples(samples.data(), samples.size(), kSampleRate, &error);
        EXPECT_EQ(error.code, 0) << c.seconds;
        EXPECT_EQ(startTimesOf(segments), c.starts) << c.seconds << " s";
        ASSERT_FALSE(segments.empty());
        EXPECT_DOUBLE_EQ(segments.back()->duration(), c.lastDuration) << c.seconds << " s";
        EXPECT_EQ(segments.back()->sampleCount(), static_cast<uint64_t>(c.lastDuration * kSampleRate));
        for (size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i]->startSampleIndex(), static_cast<uint64_t>(c.starts[i] * kSampleRate));
            EXPECT_EQ(segments[i]->index(), i);
            EXPECT_GT(segments[i]->suitabilityScore(), 0.22);
        }
    }
}

TEST(MVRhythmicSegmentSelector, ShortOrUnusableInputs)
{
    const std::vector<float> samples = clickTrack(1, 120);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* label;
        const float* pointer;
        uint64_t count;
        double rate;
        bool fails;
    } cases[] = {
        {"4,095 samples", samples.data(), 4095, kSampleRate, true},
        {"null samples", nullptr, 20000, kSampleRate, true},
        {"rate 0", samples.data(), 20000, 0.0, true},
        {"negative rate", samples.data(), 20000, -22050.0, true},
        {"NaN rate", samples.data(), 20000, nan, true},
        {"infinite rate", samples.data(), 20000, std::numeric_limits<double>::infinity(), true},
        {"rate whose hop rounds to 0", samples.data(), 20000, 0.1, true},
        // Long enough for the guard, too short for 12 envelope frames: empty without an error.
        {"4,096 samples", samples.data(), 4096, kSampleRate, false},
        {"5,000 samples", samples.data(), 5000, kSampleRate, false},
        {"6,655 samples", samples.data(), 6655, kSampleRate, false},
        // The smallest rate accepted walks windows of two samples and returns nothing.
        {"rate 0.125", samples.data(), 20000, 0.125, false},
    };
    for (const auto& c : cases) {
        MVError error;
        const auto segments = MVRhythmicSegmentSelector::segmentsForSamples(c.pointer, c.count, c.rate, &error);
        EXPECT_TRUE(segments.empty()) << c.label;
        if (c.fails) {
            EXPECT_EQ(error.domain, "com.morvane.player.rhythmic-segment-selector") << c.label;
            EXPECT_EQ(error.code, 22) << c.label;
            EXPECT_EQ(error.localizedDescription, kTooShort) << c.label;
        } else {
            EXPECT_EQ(error.code, 0) << c.label;
        }
    }
    // The shortest scored window: 6,656 samples, twelve envelope frames.
    EXPECT_EQ(MVRhythmicSegmentSelector::segmentsForSamples(samples.data(), 6656, kSampleRate).size(), 1u);
    // Without an error slot the failure is just the empty list.
    EXPECT_TRUE(MVRhythmicSegmentSelector::segmentsForSamples(nullptr, 0, kSampleRate).empty());
}

TEST(MVRhythmicSegmentSelector, LongTrackKeepsTheEightBestInTimeOrder)
{
    // 126 s: windows at 0, 6, …, 114 s, twenty in all, the last reaching the end.
    const std::vector<float> samples = clickTrack(126, 120);
    const auto segments = MVRhythmicSegmentSelector::segmentsForSamples(samples.data(), samples.size(), kSampleRate);
    ASSERT_EQ(segments.size(), 8u);
    for (size_t i = 1; i < segments.size(); ++i) {
        EXPECT_LT(segments[i - 1]->startSampleIndex(), segments[i]->startSampleIndex());
    }
    uint64_t largestIndex = 0;
    for (const auto& segment : segments) {
        largestIndex = std::max(largestIndex, segment->index());
        EXPECT_EQ(segment->startSampleIndex(), segment->index() * 132300);
        EXPECT_GT(segment->periodicityStrength(), 0.5);
    }
    EXPECT_LE(largestIndex, 19u);
}

TEST(MVRhythmicSegmentSelector, LowScoringWindowsOnlyFillUpToThree)
{
    // Clicks in the first 12 s, then 18 s of silence: windows 0 and 1 hear clicks, 2 and 3
    // score 0. One silent window is taken to reach three; equal scores keep creation order.
    std::vector<float> samples = clickTrack(30, 120);
    std::fill(samples.begin() + static_cast<long>(12 * kSampleRate), samples.end(), 0.0f);
    const auto segments = MVRhythmicSegmentSelector::segmentsForSamples(samples.data(), samples.size(), kSampleRate);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0]->index(), 0u);
    EXPECT_EQ(segments[1]->index(), 1u);
    EXPECT_EQ(segments[2]->index(), 2u);
    EXPECT_EQ(segments[2]->suitabilityScore(), 0.0);
    EXPECT_GT(segments[0]->suitabilityScore(), 0.22);
}

TEST(MVRhythmicSegmentSelector, BusyWindowsAreMarkedDown)
{
    // 12 s windows: about 4 clicks per second count fully; 5 per second (above 4.8) get × 0.78.
    const struct {
        double bpm;
        double density;
    } cases[] = {{240, 1.0}, {300, 0.78}};
    for (const auto& c : cases) {
        const std::vector<float> samples = clickTrack(12, c.bpm);
        const auto segments
            = MVRhythmicSegmentSelector::segmentsForSamples(samples.data(), samples.size(), kSampleRate);
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_DOUBLE_EQ(segments[0]->onsetDensity(), c.density) << c.bpm;
    }
}

TEST(MVRhythmicSegmentSelector, AutocorrelationPeakOfEnvelopes)
{
    const double rate = kSampleRate / 512; // 43.07 envelope frames per second: lags 11 to 65
    std::vector<float> periodic(200, 0.0f);
    for (size_t i = 0; i < periodic.size(); i += 21) {
        periodic[i] = 1.0f;
    }
    const std::vector<float> constant(200, 0.3f);
    const struct {
        const char* label;
        std::vector<float> envelope;
        double frameRate;
        double expected;
    } cases[] = {
        {"constant", constant, rate, 0.0},
        {"31 frames", std::vector<float>(periodic.begin(), periodic.begin() + 31), rate, 0.0},
        {"rate 0", periodic, 0.0, 0.0},
        {"rate NaN", periodic, std::numeric_limits<double>::quiet_NaN(), 0.0},
        {"a beat every 21 frames", periodic, rate, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(
            MVSegmentSelectorAutocorrelationPeak(c.envelope.data(), c.envelope.size(), c.frameRate), c.expected, 1e-12)
            << c.label;
    }
    // At 0.5 frames per second only lag 1 is in range, and an alternating envelope correlates
    // negatively there: best stays 0, so the result is 0.04 / 0.7.
    std::vector<float> alternating(64);
    for (size_t i = 0; i < alternating.size(); ++i) {
        alternating[i] = (i % 2 == 0) ? 1.0f : 0.0f;
    }
    EXPECT_NEAR(MVSegmentSelectorAutocorrelationPeak(alternating.data(), alternating.size(), 0.5), 0.04 / 0.7, 1e-15);
}
