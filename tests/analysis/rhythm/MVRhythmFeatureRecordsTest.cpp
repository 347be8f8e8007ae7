/*
 * Pins the value rules of the rhythm records and of the unit clamps: strengths are held to 0 to 1
 * with non-finite input read as 0, while weights and tempi may exceed 1. Input goes in through the
 * create factories and comes back through the getters, where it is compared exactly, since a
 * stored or clamped value involves no rounding. The copy test builds three records from the same
 * vectors and then changes those vectors, so a record that kept a reference would show the change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "analysis/rhythm/MVHPSSTempoEvidenceExtractor.h"
#include "analysis/rhythm/MVLocalPulseEstimator.h"
#include "analysis/rhythm/MVMultiBandCurveShaping.h"
#include "analysis/rhythm/MVRhythmBandFeatures.h"
#include "analysis/rhythm/MVRhythmEvidenceBundle.h"
#include "analysis/rhythm/MVRhythmTempoGrid.h"
#include "analysis/rhythm/MVRhythmicSegment.h"
#include "analysis/rhythm/MVSegmentRhythmFeatures.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(MVRhythmFeatureRecords, EveryComponentsUnitClampAgrees)
{
    // Both infinities give 0, not the nearer bound: a non-finite measure counts as no evidence, so
    // +infinity must not turn into full strength.
    const struct {
        double input;
        double expected;
    } cases[] = {{kNaN, 0}, {kInfinity, 0}, {-kInfinity, 0}, {-0.3, 0}, {1.7, 1}, {0.42, 0.42}, {0, 0}, {1, 1}};
    using Clamp = double (*)(double);
    const Clamp clamps[] = {MVMultiBandClampUnit, MVSegmentSelectorClampUnit, MVLocalPulseClampUnit, MVHPSSClampUnit};
    for (Clamp clamp : clamps) {
        for (const auto& c : cases) {
            EXPECT_EQ(clamp(c.input), c.expected) << c.input;
        }
    }
}

TEST(MVRhythmFeatureRecords, TempoGridHas3601Points)
{
    // The grid includes both ends: (220 - 40) / 0.05 is 3600 steps, hence 3601 points. Rounding
    // guards the count, because 0.05 has no exact binary form and truncation could lose a point.
    EXPECT_EQ(MVRhythmPeriodicMinimumBPM, 40.0);
    EXPECT_EQ(MVRhythmPeriodicMaximumBPM, 220.0);
    EXPECT_EQ(MVRhythmPeriodicStep, 0.05);
    EXPECT_EQ(MVRhythmPeriodicPointCount,
        static_cast<size_t>(
            std::llround((MVRhythmPeriodicMaximumBPM - MVRhythmPeriodicMinimumBPM) / MVRhythmPeriodicStep))
            + 1);
}

TEST(MVRhythmFeatureRecords, BandFeaturesClampStrengthsAndFloorTheWeight)
{
    // The last four arguments are the weight and three strengths. The weight 1.2 passes unchanged,
    // whereas 1.7, -0.3 and NaN become 1, 0 and 0.
    const auto empty = MVRhythmBandFeatures::create("", {}, {}, {}, 1.2, 1.7, -0.3, kNaN);
    EXPECT_EQ(empty->identifier(), "");
    EXPECT_TRUE(empty->activationData().empty());
    EXPECT_TRUE(empty->accentData().empty());
    EXPECT_TRUE(empty->periodicityData().empty());
    EXPECT_EQ(empty->evidenceWeight(), 1.2);
    EXPECT_EQ(empty->activationStrength(), 1.0);
    EXPECT_EQ(empty->periodicityStrength(), 0.0);
    EXPECT_EQ(empty->pulseSalience(), 0.0);

    // The weight has a floor but no ceiling: -0.5 rises to 0 and 3.5 stays, yet infinity falls to
    // 0 like NaN.
    const struct {
        double weight;
        double expected;
    } weights[] = {{-0.5, 0}, {0, 0}, {3.5, 3.5}, {kNaN, 0}, {kInfinity, 0}};
    for (const auto& c : weights) {
        EXPECT_EQ(
            MVRhythmBandFeatures::create("mono-core-low", {}, {}, {}, c.weight, 0, 0, 0)->evidenceWeight(), c.expected)
            << c.weight;
    }
}

TEST(MVRhythmFeatureRecords, RecordsKeepTheirOwnCopies)
{
    std::vector<float> activation = {0.1f, 0.2f};
    std::vector<float> accent = {0.3f, 0.4f};
    std::vector<double> periodicity = {0.5, 0.6};
    const auto band = MVRhythmBandFeatures::create("mono-core-low", activation, accent, periodicity, 1, 0.5, 0.5, 0.5);
    std::vector<MVRhythmBandFeaturesPtr> bands = {band, nullptr};
    std::vector<double> tempo = {120, 121};
    std::vector<float> pulse = {0.7f, 0.8f};
    const auto bundle = MVRhythmEvidenceBundle::create(bands, activation, accent, 0.4, 0.3);
    const auto features = MVSegmentRhythmFeatures::create(
        nullptr, 172.265625, bands, activation, accent, tempo, pulse, 0.2, 0.3, 120, 0.9);

    // These writes come after every create call, so the old values can survive only in the
    // records' own storage.
    activation[0] = 9;
    accent[0] = 9;
    periodicity[0] = 9;
    tempo[0] = 9;
    pulse[0] = 9;
    bands.clear();

    EXPECT_EQ(band->activationData(), (std::vector<float>{0.1f, 0.2f}));
    EXPECT_EQ(band->accentData(), (std::vector<float>{0.3f, 0.4f}));
    EXPECT_EQ(band->periodicityData(), (std::vector<double>{0.5, 0.6}));
    // Null bands are dropped, so readers never meet one.
    ASSERT_EQ(bundle->bandFeatures().size(), 1u);
    // The list is copied but the bands in it are shared: this compares pointers, not contents.
    EXPECT_EQ(bundle->bandFeatures()[0], band);
    EXPECT_EQ(bundle->fusedActivationData()[0], 0.1f);
    ASSERT_EQ(features->bandFeatures().size(), 1u);
    EXPECT_EQ(features->fusedActivationData()[0], 0.1f);
    EXPECT_EQ(features->fusedAccentData()[0], 0.3f);
    EXPECT_EQ(features->localTempoCurveData()[0], 120.0);
    EXPECT_EQ(features->localPulseCurveData()[0], 0.7f);
}

TEST(MVRhythmFeatureRecords, SegmentFeaturesCountFramesOfTheFusedActivation)
{
    const auto segment = MVRhythmicSegment::create(3, 132300, 264600, 6, 12, 0.8, 0.5, 0.6, 0.4);
    // The accent curve has 7 values against 2052 in the activation, so the count below shows which
    // curve sets the frame count.
    const auto features = MVSegmentRhythmFeatures::create(segment, 172.265625, {}, std::vector<float>(2052, 0.5f),
        std::vector<float>(7, 0.5f), {}, {}, 1.7, -0.3, 312.5, kNaN);
    EXPECT_EQ(features->frameCount(), 2052u);
    EXPECT_EQ(features->segment(), segment);
    EXPECT_EQ(features->frameRate(), 172.265625);
    EXPECT_EQ(features->onsetDensity(), 1.0);
    EXPECT_EQ(features->periodicityStrength(), 0.0);
    // A tempo is not a strength: 312.5 is kept although it lies above the 220 BPM end of the grid.
    EXPECT_EQ(features->dominantLocalBPM(), 312.5);
    EXPECT_EQ(features->localTempoStability(), 0.0);

    // A null segment, a zero rate and empty curves still make a record.
    const auto none = MVSegmentRhythmFeatures::create(nullptr, 0, {}, {}, {}, {}, {}, 0, 0, 0, 0);
    EXPECT_EQ(none->frameCount(), 0u);
}

TEST(MVRhythmFeatureRecords, SegmentFloorsTimesAndClampsMeasures)
{
    // After the index and sample range come start time, duration, then suitability, onset density,
    // periodicity and modulation. The start of -1 is floored to 0, and the infinite periodicity
    // reads as 0.
    const auto segment = MVRhythmicSegment::create(7, 10, 20, -1, kNaN, 1.7, -0.3, kInfinity, 0.42);
    EXPECT_EQ(segment->index(), 7u);
    EXPECT_EQ(segment->startSampleIndex(), 10u);
    EXPECT_EQ(segment->sampleCount(), 20u);
    EXPECT_EQ(segment->startTime(), 0.0);
    EXPECT_TRUE(std::isnan(segment->duration())); // flooring at 0 lets NaN through
    EXPECT_EQ(segment->suitabilityScore(), 1.0);
    EXPECT_EQ(segment->onsetDensity(), 0.0);
    EXPECT_EQ(segment->periodicityStrength(), 0.0);
    EXPECT_EQ(segment->modulationStrength(), 0.42);
}
