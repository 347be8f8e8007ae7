#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/rhythm/MVRhythmTempoGrid.h"
#include "analysis/rhythm/MVSegmentTempoCandidateExtractor.h"

namespace {

struct PeakSpec {
    double bpm; // on the 0.05 grid
    double value;
};

// A periodicity profile with symmetric peaks (half height on both neighbours, so no offset).
std::vector<double> profileWithPeaks(const std::vector<PeakSpec>& peaks)
{
    std::vector<double> profile(MVRhythmPeriodicPointCount, 0.0);
    for (const PeakSpec& peak : peaks) {
        const size_t bin = static_cast<size_t>(std::llround((peak.bpm - 40.0) / 0.05));
        profile[bin] = peak.value;
        profile[bin - 1] = std::max(profile[bin - 1], 0.5 * peak.value);
        profile[bin + 1] = std::max(profile[bin + 1], 0.5 * peak.value);
    }
    return profile;
}

MVSegmentRhythmFeaturesPtr featuresWithBands(
    const std::vector<std::vector<PeakSpec>>& bands, double dominantBPM = 0.0, double stability = 0.0)
{
    std::vector<MVRhythmBandFeaturesPtr> records;
    for (size_t b = 0; b < bands.size(); ++b) {
        records.push_back(MVRhythmBandFeatures::create(
            "mono-band" + std::to_string(b), {}, {}, profileWithPeaks(bands[b]), 1.0, 0.5, 0.5, 0.4));
    }
    const auto segment = MVRhythmicSegment::create(0, 0, 264600, 0, 12, 0.7, 0.5, 0.5, 0.5);
    return MVSegmentRhythmFeatures::create(segment, 172.265625, std::move(records), std::vector<float>(2000, 0.5f), {},
        {}, {}, 0.5, 0.5, dominantBPM, stability);
}

std::vector<double> candidateTempi(const MVSegmentRhythmFeaturesPtr& features)
{
    MVError error;
    const auto set = MVSegmentTempoCandidateExtractor::candidateSetForFeatures(features, &error);
    EXPECT_TRUE(set) << error.debugDescription();
    std::vector<double> tempi;
    if (set) {
        for (const auto& candidate : set->candidates()) {
            tempi.push_back(candidate->bpm());
        }
    }
    return tempi;
}

} // namespace

TEST(MVSegmentTempoCandidateExtractor, RelationTableRowByRow)
{
    const std::vector<MVSegmentCandidateRelation> expected = {{1.0, 0.025}, {0.5, 0.07}, {2.0, 0.12},
        {0.6666666666666666, 0.07}, {1.5, 0.08}, {0.75, 0.06}, {1.3333333333333333, 0.08}};
    ASSERT_EQ(MVSegmentCandidateRelationTable().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const MVSegmentCandidateRelation& row = MVSegmentCandidateRelationTable()[i];
        EXPECT_EQ(row.ratio, expected[i].ratio);
        EXPECT_EQ(row.tolerance, expected[i].tolerance);
        // Inside, at and just beyond each edge (the bound itself counts).
        const double b = 1000.0;
        EXPECT_TRUE(MVSegmentCandidateBPMAreRelated((row.ratio + 0.5 * row.tolerance) * b, b)) << i;
        EXPECT_TRUE(MVSegmentCandidateBPMAreRelated((row.ratio - 0.5 * row.tolerance) * b, b)) << i;
    }
    // Edges a hair inside and outside (the bound counts); 0.69 is inside the 0.75 row and the
    // 2/3 row alike.
    const double hair = 1e-9;
    struct Edge {
        double ratio;
        bool related;
    };
    const Edge edges[] = {
        {1.025 - hair, true},
        {1.025 + hair, false},
        {0.5 + 0.07 - hair, true},
        {0.43 - hair, false},
        {2.12 - hair, true},
        {2.12 + hair, false},
        {0.6666666666666666 - 0.07 + hair, true},
        {0.6666666666666666 - 0.07 - hair, false},
        {1.58 - hair, true},
        {1.58 + hair, false},
        {0.69 + hair, true},
        {0.81 - hair, true},
        {0.81 + hair, false},
        {1.3333333333333333 - 0.08 + hair, true},
        {1.3333333333333333 - 0.08 - hair, false},
    };
    for (const Edge& e : edges) {
        EXPECT_EQ(MVSegmentCandidateBPMAreRelated(e.ratio * 100.0, 100.0), e.related) << e.ratio;
    }
    EXPECT_TRUE(MVSegmentCandidateBPMAreRelated(60, 120));
    EXPECT_TRUE(MVSegmentCandidateBPMAreRelated(100, 150));
    EXPECT_FALSE(MVSegmentCandidateBPMAreRelated(100, 110));
    EXPECT_TRUE(MVSegmentCandidateBPMAreRelated(100, 125)); // 0.8: within 0.06 of 0.75
    EXPECT_FALSE(MVSegmentCandidateBPMAreRelated(125, 100)); // 1.25: 0.0833 from 4/3
    EXPECT_TRUE(MVSegmentCandidateBPMAreRelated(102.5, 100)); // exactly the tolerance of 1
    EXPECT_FALSE(MVSegmentCandidateBPMAreRelated(102.6, 100));
    EXPECT_FALSE(MVSegmentCandidateBPMAreRelated(0, 100));
    EXPECT_FALSE(MVSegmentCandidateBPMAreRelated(100, -100));
}

TEST(MVSegmentTempoCandidateExtractor, CanonicalTempoAndHints)
{
    EXPECT_EQ(MVSegmentCandidateCanonicalBPM(71), 142);
    EXPECT_EQ(MVSegmentCandidateCanonicalBPM(145), 72.5);
    EXPECT_EQ(MVSegmentCandidateCanonicalBPM(72), 72);
    EXPECT_EQ(MVSegmentCandidateCanonicalBPM(144), 144);
    EXPECT_EQ(MVSegmentCandidateCanonicalBPM(0), 0); // never loops
    EXPECT_TRUE(std::isinf(MVSegmentCandidateCanonicalBPM(INFINITY)));

    const std::vector<double> hints120 = MVSegmentCandidateFamilyHints(120);
    const std::vector<double> expected120 = {120, 60, 80, 180, 90, 160, 40};
    ASSERT_EQ(hints120.size(), expected120.size());
    for (size_t i = 0; i < hints120.size(); ++i) {
        EXPECT_NEAR(hints120[i], expected120[i], 1e-9) << i;
    }
    const std::vector<double> hints200 = MVSegmentCandidateFamilyHints(200);
    const std::vector<double> expected200 = {200, 100, 133.33333333333331, 150, 66.666666666666671};
    ASSERT_EQ(hints200.size(), expected200.size());
    for (size_t i = 0; i < hints200.size(); ++i) {
        EXPECT_NEAR(hints200[i], expected200[i], 1e-9) << i;
    }
}

TEST(MVSegmentTempoCandidateExtractor, WeightedMedianAndMean)
{
    EXPECT_EQ(MVSegmentCandidateWeightedMedian({}), 0.0);
    EXPECT_EQ(MVSegmentCandidateWeightedMean({}), 0.0);
    EXPECT_EQ(MVSegmentCandidateWeightedMedian({{130, 1}, {100, 1}, {120, 1}}), 120.0);
    EXPECT_EQ(MVSegmentCandidateWeightedMedian({{100, 1}, {120, 3}}), 120.0);
    EXPECT_EQ(MVSegmentCandidateWeightedMedian({{100, 1}, {120, 1}}), 100.0); // reaches half at 100
    // Weights below 0.001 count as 0.001.
    EXPECT_NEAR(MVSegmentCandidateWeightedMean({{100, 0.0}, {200, -5.0}}), 150.0, 1e-12);
    EXPECT_NEAR(MVSegmentCandidateWeightedMean({{100, 1.0}, {200, 3.0}}), 175.0, 1e-12);
}

// Weights that balance exactly around a tempo make a tie, whether or not the rounding of the sums
// reaches half: the median is the lower tempo and the pair names the upper one too.
TEST(MVSegmentTempoCandidateExtractor, WeightedMedianTiesDoNotDependOnRounding)
{
    struct Case {
        const char* name;
        std::vector<MVSegmentCandidateWeightedEntry> entries;
        double lower;
        double upper;
    };
    const Case cases[] = {
        {"no entries", {}, 0.0, 0.0},
        {"odd count", {{130, 1}, {100, 1}, {120, 1}}, 120.0, 120.0},
        {"heavier upper", {{100, 1}, {120, 3}}, 120.0, 120.0},
        {"even split", {{100, 1}, {120, 1}}, 100.0, 120.0},
        // 0.79 + 0.1 falls a hair below half of ((0.79 + 0.79) + 0.1) + 0.1 in doubles.
        {"even split the rounding hides", {{60, 0.79}, {90, 0.79}, {60, 0.1}, {90, 0.1}}, 60.0, 90.0},
        {"a hair over half is no tie", {{60, 0.5 + 1e-6}, {90, 0.5}}, 60.0, 60.0},
    };
    for (const Case& c : cases) {
        const MVSegmentCandidateMedianPair pair = MVSegmentCandidateWeightedMedianPair(c.entries);
        EXPECT_EQ(pair.lower, c.lower) << c.name;
        EXPECT_EQ(pair.upper, c.upper) << c.name;
        EXPECT_EQ(MVSegmentCandidateWeightedMedian(c.entries), c.lower) << c.name;
    }
}

// A click track at 180 BPM with an accent every four beats clips every band's periodicity at its
// bar (45), a third of its beat (60), half its beat (90) and its beat (180): one family with equal
// weights below and above the middle. Its tempo is on the family's octave line (90), never 60,
// which a grid of every third click would follow.
TEST(MVSegmentTempoCandidateExtractor, AnEvenSplitFamilyKeepsItsOwnOctaveLine)
{
    const std::vector<PeakSpec> clipped = {{45, 1.0}, {60, 1.0}, {90, 1.0}, {180, 1.0}};
    const std::vector<double> tempi = candidateTempi(featuresWithBands({clipped, clipped, clipped, clipped}, 180.0));
    ASSERT_EQ(tempi.size(), 1u);
    EXPECT_NEAR(tempi[0], 90.0, 1e-9);
}

TEST(MVSegmentTempoCandidateExtractor, FamilyGroupingCases)
{
    struct Case {
        const char* name;
        std::vector<PeakSpec> peaks; // the first is the most confident: the anchor
        size_t families;
    };
    const Case cases[] = {
        {"60 and 120", {{120, 0.9}, {60, 0.6}}, 1}, {"100 and 150", {{100, 0.9}, {150, 0.6}}, 1},
        {"100 and 110", {{100, 0.9}, {110, 0.6}}, 2}, {"anchored at 100, 125 joins", {{100, 0.9}, {125, 0.6}}, 1},
        {"anchored at 125, 100 does not join", {{125, 0.9}, {100, 0.6}}, 2},
        {"canonical tempi within 3 BPM", {{100, 0.9}, {51.25, 0.6}}, 1}, // 102.5 canonical, ratio 0.51
    };
    for (const Case& c : cases) {
        EXPECT_EQ(candidateTempi(featuresWithBands({c.peaks})).size(), c.families) << c.name;
    }
}

TEST(MVSegmentTempoCandidateExtractor, TempoFallsBackToTheFirstEntryBetween60And180)
{
    // 190 and 95 form one family whose weighted tempo 190 lies outside 60..180: 95 is taken.
    const std::vector<double> folded = candidateTempi(featuresWithBands({{{190, 0.9}, {95, 0.3}}}));
    ASSERT_EQ(folded.size(), 1u);
    EXPECT_NEAR(folded[0], 95.0, 1e-9);
    // Near 45 with nothing in 60..180: it stays.
    const std::vector<double> slow = candidateTempi(featuresWithBands({{{45, 0.9}}}));
    ASSERT_EQ(slow.size(), 1u);
    EXPECT_NEAR(slow[0], 45.0, 1e-9);
}

TEST(MVSegmentTempoCandidateExtractor, TenFamiliesGiveTheSixBestCandidates)
{
    // Pairwise unrelated tempi with canonical tempi more than 3 BPM apart, over three bands;
    // within a band only the four most confident peaks count.
    const std::vector<std::vector<PeakSpec>> bands = {
        {{56.15, 0.9}, {58.15, 0.85}, {61.1, 0.8}, {64.0, 0.75}, {130.0, 0.1}},
        {{66.35, 0.7}, {68.4, 0.65}, {176.45, 0.6}, {185.85, 0.55}},
        {{192.0, 0.5}, {203.45, 0.45}},
    };
    MVError error;
    const auto set = MVSegmentTempoCandidateExtractor::candidateSetForFeatures(featuresWithBands(bands), &error);
    ASSERT_TRUE(set) << error.debugDescription();
    ASSERT_EQ(set->candidates().size(), 6u);
    for (size_t i = 1; i < set->candidates().size(); ++i) {
        EXPECT_GE(set->candidates()[i - 1]->localConfidence(), set->candidates()[i]->localConfidence());
    }
    for (const auto& candidate : set->candidates()) {
        EXPECT_NE(std::llround(candidate->bpm()), 130) << "a band's fifth peak never counts";
        EXPECT_FALSE(candidate->familyHints().empty());
        EXPECT_EQ(candidate->bandSupportMap().size(), 1u);
    }
}

TEST(MVSegmentTempoCandidateExtractor, PlateausAndShortCurves)
{
    // A plateau of five bins at 0.5: every bin is a peak (offsets +0.5 and −0.5 at the edges),
    // all one family.
    std::vector<double> plateau(MVRhythmPeriodicPointCount, 0.0);
    for (size_t i = 1600; i < 1605; ++i) {
        plateau[i] = 0.5;
    }
    const auto segment = MVRhythmicSegment::create(0, 0, 100, 0, 1, 0.5, 0.5, 0.5, 0.5);
    const auto features = MVSegmentRhythmFeatures::create(segment, 172.265625,
        {MVRhythmBandFeatures::create("mono-core-low", {}, {}, plateau, 1.0, 0.5, 0.5, 0.4),
            MVRhythmBandFeatures::create("mono-short", {}, {}, {0.0, 0.9}, 1.0, 0.5, 0.5, 0.4)},
        {}, {}, {}, {}, 0.5, 0.5, 0.0, 0.0);
    MVError error;
    const auto set = MVSegmentTempoCandidateExtractor::candidateSetForFeatures(features, &error);
    ASSERT_TRUE(set) << error.debugDescription();
    ASSERT_EQ(set->candidates().size(), 1u);
    EXPECT_NEAR(set->candidates()[0]->bpm(), 40.0 + 1602 * 0.05, 0.05);
    EXPECT_EQ(set->candidates()[0]->bandSupportMap().count("mono-core-low"), 1u);

    // Three bins give at most one peak.
    const auto three = MVSegmentRhythmFeatures::create(segment, 172.265625,
        {MVRhythmBandFeatures::create("b", {}, {}, {0.2, 0.5, 0.2}, 1.0, 0.5, 0.5, 0.4)}, {}, {}, {}, {}, 0.5, 0.5, 0.0,
        0.0);
    const auto one = MVSegmentTempoCandidateExtractor::candidateSetForFeatures(three);
    ASSERT_TRUE(one);
    EXPECT_NEAR(one->candidates()[0]->bpm(), 40.05, 1e-12);
}

// A strongly periodic beat clips its periodicity profile at 1 over several lags (here 42.7, 64,
// 85.3 and 128 BPM, as a 128 BPM drum pattern gives): every clipped bin is a peak of the same
// confidence. The four kept per band are the plateaus' centres, not the lowest plateau's first
// four bins, so a family near 128 BPM exists.
TEST(MVSegmentTempoCandidateExtractor, ClippedPlateausEachGiveTheirCentre)
{
    std::vector<double> profile(MVRhythmPeriodicPointCount, 0.3);
    auto plateau = [&](double from, double to) {
        for (size_t i = static_cast<size_t>(std::llround((from - 40.0) / 0.05));
             i <= static_cast<size_t>(std::llround((to - 40.0) / 0.05)); ++i) {
            profile[i] = 1.0;
        }
    };
    plateau(42.35, 43.0);
    plateau(63.2, 64.85);
    plateau(84.9, 85.8);
    plateau(124.2, 132.0);
    const auto segment = MVRhythmicSegment::create(0, 0, 100, 0, 1, 0.5, 0.5, 0.5, 0.5);
    const auto features = MVSegmentRhythmFeatures::create(segment, 172.265625,
        {MVRhythmBandFeatures::create("mono-core-low", {}, {}, profile, 1.0, 0.5, 1.0, 1.0)}, {}, {}, {}, {}, 0.5, 0.5,
        127.5, 0.5);
    const auto set = MVSegmentTempoCandidateExtractor::candidateSetForFeatures(features);
    ASSERT_TRUE(set);
    bool near128 = false;
    for (const auto& candidate : set->candidates()) {
        near128 = near128 || std::fabs(candidate->bpm() - 128.1) < 0.2;
        // No candidate sits at the first bins of the lowest plateau.
        EXPECT_GT(std::fabs(candidate->bpm() - 42.42), 0.1) << candidate->bpm();
    }
    EXPECT_TRUE(near128);
}

TEST(MVSegmentTempoCandidateExtractor, FailuresCarryTheirCodeAndText)
{
    MVError error;
    EXPECT_FALSE(MVSegmentTempoCandidateExtractor::candidateSetForFeatures(featuresWithBands({{{120, 0.09}}}), &error));
    EXPECT_EQ(error.domain, "com.morvane.player.segment-tempo-candidates");
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.localizedDescription, "当前分析段没有形成有效 tempo 候选。");

    EXPECT_FALSE(MVSegmentTempoCandidateExtractor::candidateSetForFeatures(featuresWithBands({}), &error));
    EXPECT_EQ(error.code, 22);
    EXPECT_EQ(error.localizedDescription, "分段节奏特征为空，无法生成 tempo 候选。");
    EXPECT_FALSE(MVSegmentTempoCandidateExtractor::candidateSetForFeatures(nullptr, &error));
    EXPECT_EQ(error.code, 22);
    EXPECT_FALSE(MVSegmentTempoCandidateExtractor::candidateSetForFeatures(nullptr)); // no slot: no crash
}

TEST(MVSegmentTempoCandidateExtractor, DominantLocalTempoAgreementRaisesTheLocalConfidence)
{
    const auto none = MVSegmentTempoCandidateExtractor::candidateSetForFeatures(featuresWithBands({{{120, 0.8}}}));
    const auto near
        = MVSegmentTempoCandidateExtractor::candidateSetForFeatures(featuresWithBands({{{120, 0.8}}}, 120.0, 0.0));
    // With a dominant tempo of 20 the tolerance is 6 BPM (not 3.6): 24 agrees by a third.
    const auto low = MVSegmentTempoCandidateExtractor::candidateSetForFeatures(featuresWithBands({{{48, 0.8}}}, 20.0));
    const auto lowNone = MVSegmentTempoCandidateExtractor::candidateSetForFeatures(featuresWithBands({{{48, 0.8}}}));
    ASSERT_TRUE(none && near && low && lowNone);
    EXPECT_NEAR(near->candidates()[0]->localConfidence() - none->candidates()[0]->localConfidence(), 0.08, 1e-12);
    EXPECT_NEAR(low->candidates()[0]->localConfidence(), lowNone->candidates()[0]->localConfidence(), 1e-12);
}
