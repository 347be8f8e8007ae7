/*
 * Checks how beat times and a per-frame accent curve become a meter of 3 or 4 with a confidence
 * and a downbeat consistency. The helpers make beat times in seconds first and then lay the accent
 * curve out from those same times, so both inputs describe one signal. Some tests run the whole
 * decision, while others check the sampling, profile and template scores alone. A numerator of 0
 * means that no meter was decided.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/rhythm/MVSegmentMeterResolver.h"

namespace {

constexpr double kFrameRate = 172.265625;

std::vector<double> beatsEvery(double seconds, size_t count)
{
    std::vector<double> times;
    for (size_t k = 0; k < count; ++k) {
        times.push_back(0.1 + seconds * static_cast<double>(k));
    }
    return times;
}

// An accent curve holding `high` around every `accentEvery`-th beat and `low` around the others.
std::vector<float> accentedCurve(const std::vector<double>& beats, size_t accentEvery, float high, float low)
{
    // The extra second leaves room for the frames after the last beat. `beats` must not be empty,
    // since back() is read here.
    std::vector<float> curve(static_cast<size_t>(std::ceil((beats.back() + 1.0) * kFrameRate)), 0.0f);
    for (size_t k = 0; k < beats.size(); ++k) {
        const size_t centre = static_cast<size_t>(std::llround(beats[k] * kFrameRate));
        // Seven frames per beat: at 0.5 s spacing the centres lie about 86 frames apart, so
        // neighbouring windows do not overwrite each other.
        for (size_t i = centre - 3; i <= centre + 3; ++i) {
            curve[i] = k % accentEvery == 0 ? high : low;
        }
    }
    return curve;
}

} // namespace

TEST(MVSegmentMeterResolver, RecordStoresANegativeMeterAsZeroAndClampsItsFigures)
{
    // NaN compares false with every number, so a clamp made only of comparisons may let it
    // through; the record must turn it into 0.
    const auto record = MVSegmentMeterResolution::create(-2, 1.3, std::nan(""));
    EXPECT_EQ(record->meterNumerator(), 0);
    EXPECT_EQ(record->confidence(), 1.0);
    EXPECT_EQ(record->downbeatConsistency(), 0.0);
}

TEST(MVSegmentMeterResolver, TooFewBeatsOrNoFrameRateGiveNoDecision)
{
    const std::vector<float> accent(400, 0.5f);
    // Each pair breaks one condition: five beats at a valid rate, then eight beats at a rate of
    // zero.
    for (const auto& [beats, rate] : {std::pair{beatsEvery(0.5, 5), kFrameRate}, std::pair{beatsEvery(0.5, 8), 0.0}}) {
        const auto r = MVSegmentMeterResolver::resolveMeter(beats, accent, accent.size(), rate, 0);
        EXPECT_EQ(r->meterNumerator(), 0);
        EXPECT_EQ(r->confidence(), 0.0);
        EXPECT_EQ(r->downbeatConsistency(), 0.0);
    }
    EXPECT_EQ(MVSegmentMeterResolver::resolveMeter(beatsEvery(0.5, 8), {}, 400, kFrameRate, 0)->meterNumerator(), 0);
}

// Constant accent: contrast 0.1 / 0.34, consistency 1, template 0; profile 0.2696 for 4 and
// 0.3077 for 3, so s4 = 0.3847 and s3 = 0.3938, and 3 misses its margin.
TEST(MVSegmentMeterResolver, ConstantAccentGivesFourWithTheBestScoreOfBoth)
{
    const std::vector<double> beats = beatsEvery(0.5, 12);
    const std::vector<float> accent(2000, 0.5f);
    EXPECT_NEAR(MVSegmentMeterProfileScore(accent.data(), accent.size(), beats.data(), beats.size(), 4, 0, kFrameRate),
        0.2696, 1e-4);
    EXPECT_NEAR(MVSegmentMeterProfileScore(accent.data(), accent.size(), beats.data(), beats.size(), 3, 0, kFrameRate),
        0.3077, 1e-4);
    EXPECT_EQ(MVSegmentMeterTemplateScore({0.5, 0.5, 0.5, 0.5}, 4), 0.0);

    // 6 and -1 are not supported meters, so they must act like 0, which is no preference.
    for (const int64_t preferred : {0, 6, -1}) {
        const auto r = MVSegmentMeterResolver::resolveMeter(beats, accent, accent.size(), kFrameRate, preferred);
        EXPECT_EQ(r->meterNumerator(), 4) << preferred;
        // Meter 4 wins, yet the confidence is the 0.3938 scored by 3, whose lead is only 0.0091.
        EXPECT_NEAR(r->confidence(), 0.3938, 1e-4) << preferred;
        EXPECT_EQ(r->downbeatConsistency(), 1.0) << preferred;
    }
    // A preference is the only meter scored, with its bonus.
    const auto three = MVSegmentMeterResolver::resolveMeter(beats, accent, accent.size(), kFrameRate, 3);
    EXPECT_EQ(three->meterNumerator(), 3);
    EXPECT_NEAR(three->confidence(), 0.3938 + 0.2, 1e-4);
    const auto four = MVSegmentMeterResolver::resolveMeter(beats, accent, accent.size(), kFrameRate, 4);
    EXPECT_EQ(four->meterNumerator(), 4);
    EXPECT_NEAR(four->confidence(), 0.3847 + 0.2, 1e-4);
}

TEST(MVSegmentMeterResolver, AccentedDownbeatsDecideTheMeter)
{
    const std::vector<double> beats = beatsEvery(0.5, 24);
    const auto four = MVSegmentMeterResolver::resolveMeter(
        beats, accentedCurve(beats, 4, 1.0f, 0.3f), 100000, kFrameRate, 0); // more frames than the curve holds
    EXPECT_EQ(four->meterNumerator(), 4);
    EXPECT_GT(four->confidence(), 0.6);

    const auto three
        = MVSegmentMeterResolver::resolveMeter(beats, accentedCurve(beats, 3, 1.0f, 0.3f), 100000, kFrameRate, 0);
    EXPECT_EQ(three->meterNumerator(), 3);
    EXPECT_GE(three->confidence(), 0.56);
}

TEST(MVSegmentMeterResolver, SamplingAndTablesAndSupportedMeters)
{
    const std::vector<float> accent = {0.2f, 0.6f};
    // Positions outside the curve take the nearest end value. The cast matters because 0.2f
    // widened to double differs from the literal 0.2.
    EXPECT_EQ(MVSegmentMeterSample(accent.data(), 2, -1.0), static_cast<double>(0.2f));
    EXPECT_EQ(MVSegmentMeterSample(accent.data(), 2, 5.0), static_cast<double>(0.6f));
    EXPECT_NEAR(MVSegmentMeterSample(accent.data(), 2, 0.5), 0.4, 1e-7);
    EXPECT_EQ(MVSegmentMeterSample(nullptr, 2, 0.5), 0.0);
    EXPECT_EQ(MVSegmentMeterCandidates(), (std::vector<int64_t>{4, 3}));
    EXPECT_EQ(MVSegmentMeterTemplates4()[1], (std::vector<double>{1.0, 0.58, 0.8, 0.74}));
    EXPECT_EQ(MVSegmentMeterTemplates3()[0], (std::vector<double>{1.0, 0.46, 0.44}));
    // 6 and 8 give 0 too: they are not folded to 3 or 4.
    for (const int64_t v : {-4, 0, 2, 5, 6, 8}) {
        EXPECT_EQ(MVSegmentSupportedMeterNumerator(v), 0) << v;
    }
    EXPECT_EQ(MVSegmentSupportedMeterNumerator(3), 3);
    EXPECT_EQ(MVSegmentSupportedMeterNumerator(4), 4);
    // The standardised means are compared with the raw templates (cosine, mapped to 0..1): the
    // template's own shape scores 0.6895, its inverse less.
    EXPECT_NEAR(MVSegmentMeterTemplateScore({1.0, 0.46, 0.44}, 3), 0.6895104835117314, 1e-12);
    EXPECT_LT(MVSegmentMeterTemplateScore({0.0, 0.54, 0.56}, 3), 0.5);
    EXPECT_EQ(MVSegmentMeterTemplateScore({1.0, 0.46, 0.44}, 5), 0.0);
    EXPECT_EQ(MVSegmentMeterTemplateScore({}, 3), 0.0);
}
