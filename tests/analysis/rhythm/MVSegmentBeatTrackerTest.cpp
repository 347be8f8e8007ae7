/*
 * Tests the beat tracker from its ratio tables up to whole tracking runs. The early tests call the
 * helper steps directly: which tempo ratios fit a meter path, which tempi are tried, which phases
 * are searched, and how the best and the runner-up are ranked and chosen between. The later ones
 * send a synthetic pulse through the local pulse estimator and the candidate extractor into
 * trackBestTempo, with and without a phase memo shared between calls. The last pair splits one
 * scenario over two processes: the parent starts this executable again with the switches set and
 * reads what the child prints.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "analysis/rhythm/MVBPMProfiling.h"
#include "analysis/rhythm/MVLocalPulseEstimator.h"
#include "analysis/rhythm/MVRhythmTempoGrid.h"
#include "analysis/rhythm/MVSegmentBeatTracker.h"
#include "analysis/rhythm/MVSegmentTempoCandidateExtractor.h"
#include "support/MVTestSupport.h"

namespace {

// Equals 22,050 / 128, so a frame lasts about 5.8 ms and a beat at 120 BPM about 86.13 frames.
constexpr double kFrameRate = 172.265625;

// Flat features for tests in which just the frame count and the dominant tempo matter. The segment
// stays 12 s long whatever the number of frames, and the bands, the accent and both local curves
// are empty.
MVSegmentRhythmFeaturesPtr plainFeatures(size_t frames, double dominantBPM = 0.0)
{
    const auto segment = MVRhythmicSegment::create(0, 0, 264600, 0, 12, 0.7, 0.5, 0.5, 0.5);
    return MVSegmentRhythmFeatures::create(
        segment, kFrameRate, {}, std::vector<float>(frames, 0.2f), {}, {}, {}, 0.5, 0.5, dominantBPM, 0.0);
}

// Each pair gives a candidate's tempo and its hints, the tempi it proposes for testing. An empty
// hint list makes a candidate that proposes none itself but can still be compared with other
// tempi.
MVSegmentTempoCandidateSetPtr candidatesWithHints(const std::vector<std::pair<double, std::vector<double>>>& specs)
{
    std::vector<MVSegmentTempoCandidatePtr> candidates;
    for (const auto& [bpm, hints] : specs) {
        candidates.push_back(MVSegmentTempoCandidate::create(bpm, bpm, 0.8, 0.7, {}, hints));
    }
    return MVSegmentTempoCandidateSet::create(std::move(candidates));
}

void expectTempi(const std::vector<double>& actual, const std::vector<double>& expected)
{
    // The size check must come first, as the loop indexes both lists. A failure here leaves this
    // helper but not the calling test.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
    }
}

// A 12 s route at 120 BPM: a pulse every 0.5 s from 0.25 s in the activation, every fourth
// pulse accented in the accent curve, the local pulse estimated from the activation, and the
// candidates extracted from a periodicity profile with peaks at 120 and 60 BPM.
struct PulseRoute {
    MVSegmentRhythmFeaturesPtr features;
    MVSegmentTempoCandidateSetPtr candidates;
};

// The tempo and its half must both lie inside the 40 to 220 grid with a bin to spare on either
// side, which 120 and 93 do (halves 60 and 46.5). The first beat must be at least three frames in,
// since the unsigned index `centre - 3` would wrap around otherwise, and the last beat needs one
// more frame after it.
PulseRoute pulseRouteAt(double bpm, double firstBeat = 0.25)
{
    const size_t frames = static_cast<size_t>(12.0 * kFrameRate);
    const double beat = 60.0 / bpm;
    std::vector<float> activation(frames, 0.0f);
    std::vector<float> accent(frames, 0.1f);
    // Beat times are worked out from k, not by adding up rounded steps, so the rounding to frames
    // stays within half a frame over the whole 12 s. At 120 BPM from 0.25 s this gives 24 beats,
    // the last at 11.75 s.
    for (size_t k = 0; firstBeat + beat * static_cast<double>(k) < 12.0; ++k) {
        const size_t centre
            = static_cast<size_t>(std::llround((firstBeat + beat * static_cast<double>(k)) * kFrameRate));
        activation[centre] = 1.0f;
        activation[centre - 1] = activation[centre + 1] = 0.5f;
        // The accent covers seven frames, about 41 ms, so a reading a few frames off the beat
        // still finds it. Every level stays above the 0.1 background, and k = 0, 4, 8 and so on
        // stand out at 1.0 to mark a bar of four.
        for (size_t i = centre - 3; i <= centre + 3 && i < frames; ++i) {
            accent[i] = k % 4 == 0 ? 1.0f : 0.4f;
        }
    }
    std::vector<double> periodicity(MVRhythmPeriodicPointCount, 0.0);
    // The half tempo gets a weaker peak of 0.5 against 0.9, so the extractor meets a plausible
    // rival and not a single clear answer.
    for (const auto& [peak, value] : {std::pair{bpm, 0.9}, std::pair{bpm / 2.0, 0.5}}) {
        // The inverse of the grid: 120 BPM falls in bin 1600 and 60 BPM in bin 400. Rounding keeps
        // the peak from slipping one bin down when the division lands just under a whole number.
        const size_t bin = static_cast<size_t>(std::llround((peak - 40.0) / 0.05));
        periodicity[bin] = value;
        periodicity[bin - 1] = periodicity[bin + 1] = 0.5 * value;
    }
    const auto pulse = MVLocalPulseEstimator::estimate(activation, kFrameRate);
    // An ASSERT cannot be used in a function that returns a value. The failure is recorded here,
    // and the fallbacks below avoid reading a null estimate.
    EXPECT_TRUE(pulse);
    const auto segment = MVRhythmicSegment::create(0, 0, 264600, 0, 12, 0.8, 0.5, 0.5, 0.5);
    const auto band
        = MVRhythmBandFeatures::create("mono-core-low", activation, accent, periodicity, 1.0, 0.5, 0.9, 0.4);
    PulseRoute route;
    route.features = MVSegmentRhythmFeatures::create(segment, kFrameRate, {band}, activation, accent,
        pulse ? pulse->tempoCurveData() : std::vector<double>(), pulse ? pulse->pulseCurveData() : std::vector<float>(),
        0.5, 0.9, pulse ? pulse->dominantBPM() : 0.0, pulse ? pulse->tempoStability() : 0.0);
    MVError error;
    route.candidates = MVSegmentTempoCandidateExtractor::candidateSetForFeatures(route.features, &error);
    // The route is returned even when this fails, so the tests check both pointers before they use
    // them.
    EXPECT_TRUE(route.candidates) << error.debugDescription();
    return route;
}

PulseRoute pulseRouteAt120()
{
    return pulseRouteAt(120.0);
}

} // namespace

TEST(MVSegmentBeatTracker, CompatibilityTablesMatchWithTheirBoundIncluded)
{
    struct Case {
        int64_t meter;
        double ratio;
        bool expected;
    };
    // Each row just inside and just outside its tolerance (the bound itself counts, but sits
    // on binary rounding, so the edges are probed a hair away from it).
    const double hair = 1e-9;
    // The ratio is the third argument over the second, with 100 BPM as the base. The bounds are a
    // centre plus or minus a tolerance, such as 1.5 + 0.1 = 1.6 for three beats and 2 + 0.14 =
    // 2.14 or 0.5 - 0.08 = 0.42 for four. Ratios 2 and 1/2 fit four beats but not three, and 1.5
    // the reverse.
    const Case cases[] = {
        {3, 1.0, true}, {3, 1.045 - hair, true}, {3, 1.045 + hair, false}, {3, 1.6 - hair, true},
        {3, 1.6 + hair, false}, {3, 0.6666666666666666 - 0.08 + hair, true},
        {3, 0.6666666666666666 - 0.08 - hair, false}, {3, 2.0, false}, {3, 0.5, false}, {4, 2.14 - hair, true},
        {4, 2.14 + hair, false}, {4, 0.42 + hair, true}, {4, 0.42 - hair, false}, {4, 0.81 - hair, true},
        {4, 0.81 + hair, false}, {4, 1.3333333333333333 + 0.08 - hair, true},
        {4, 1.3333333333333333 + 0.08 + hair, false}, {4, 1.5, false}, {4, 0.6666666666666666, false},
        {0, 2.0, true}, // anything but 3 uses the four-beat table
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVSegmentTrackerBPMCompatibleWithMeterPath(c.meter, 100.0, 100.0 * c.ratio), c.expected)
            << c.meter << " " << c.ratio;
    }
    // A tempo of zero or below is compatible with nothing, whichever side it is on.
    EXPECT_FALSE(MVSegmentTrackerBPMCompatibleWithMeterPath(4, 0.0, 100.0));
    EXPECT_FALSE(MVSegmentTrackerBPMCompatibleWithMeterPath(4, 100.0, -100.0));
    // An empty table has no row to match, and an infinite ratio is near no centre.
    EXPECT_FALSE(MVSegmentTrackerRatioMatches({}, 1.0));
    EXPECT_FALSE(MVSegmentTrackerRatioMatches(MVSegmentTrackerFourBeatCompatibility(), INFINITY));
}

TEST(MVSegmentBeatTracker, FamilyTableRowByRowWithStrictEdges)
{
    struct Case {
        int64_t path;
        double ratio;
        double prior;
        double bonus;
    };
    // A prior of 0.56 with a bonus of 0 is the answer when no row matches, as for 1.25 in four,
    // which lies between 1.04 and 4/3 - 0.08 = 1.2533. The bonus has to be checked too: in three,
    // ratio 2 also has the prior 0.56 but comes from a real row with the bonus 0.46.
    const Case cases[] = {
        {4, 1.0, 1.0, 1.0},
        {4, 1.039, 1.0, 1.0},
        {4, 1.9, 0.84, 0.74},
        {4, 0.5, 0.18, 0.18},
        {4, 0.75, 0.64, 0.54},
        {4, 1.3333333333333333, 0.6, 0.52},
        {4, 1.5, 0.34, 0.3},
        {4, 0.6666666666666666, 0.2, 0.2},
        {4, 3.1, 0.3, 0.22},
        {4, 0.3333333333333333, 0.12, 0.1},
        {4, 1.25, 0.56, 0.0},
        {4, 3.2, 0.56, 0.0}, // |3.2 − 3| = 0.2 is not below 0.18
        {3, 1.0, 1.0, 0.88},
        {3, 1.5, 0.88, 1.0},
        {3, 0.6666666666666666, 0.76, 0.86},
        {3, 2.0, 0.56, 0.46},
        {3, 0.5, 0.16, 0.1},
        {3, 3.0, 0.52, 0.52},
        {3, 0.3333333333333333, 0.14, 0.08},
        {3, 0.75, 0.56, 0.0},
    };
    for (const Case& c : cases) {
        // Exact comparison is right here, because the numbers come straight from a table and are
        // not computed.
        const MVSegmentTrackerFamilyRow row = MVSegmentTrackerFamilyFor(c.path, c.ratio);
        EXPECT_EQ(row.prior, c.prior) << c.path << " " << c.ratio;
        EXPECT_EQ(row.bonus, c.bonus) << c.path << " " << c.ratio;
    }
    // Edges, a hair inside and outside each tolerance; where rows overlap the earlier row wins.
    const double hair = 1e-9;
    // A step outside one row need not give the fallback, since a neighbouring row may take over:
    // 0.69 less a hair leaves the 0.75 row but is still within 0.08 of 2/3. At 0.42 less a hair
    // nothing takes over, as the 1/3 row ends at 0.3933.
    const Case edges[] = {
        {4, 1.0 - 0.04 + hair, 1.0, 1.0},
        {4, 1.0 - 0.04 - hair, 0.56, 0.0},
        {4, 2.0 + 0.14 - hair, 0.84, 0.74},
        {4, 2.0 + 0.14 + hair, 0.56, 0.0},
        {4, 0.5 + 0.08 - hair, 0.18, 0.18},
        {4, 0.5 - 0.08 - hair, 0.56, 0.0},
        {4, 0.75 - 0.06 + hair, 0.64, 0.54},
        {4, 0.75 - 0.06 - hair, 0.2, 0.2}, // inside the 2/3 row, which comes later
        {4, 1.3333333333333333 + 0.08 - hair, 0.6, 0.52}, // also inside the 1.5 row: 4/3 comes first
        {4, 1.5 + 0.1 - hair, 0.34, 0.3},
        {4, 1.5 + 0.1 + hair, 0.56, 0.0},
        {4, 3.0 - 0.18 + hair, 0.3, 0.22},
        {4, 0.3333333333333333 + 0.06 - hair, 0.12, 0.1},
        {4, 0.3333333333333333 + 0.06 + hair, 0.56, 0.0},
        {3, 1.0 + 0.04 - hair, 1.0, 0.88},
        {3, 1.0 + 0.04 + hair, 0.56, 0.0},
        {3, 1.5 - 0.1 + hair, 0.88, 1.0},
        {3, 0.6666666666666666 + 0.08 - hair, 0.76, 0.86},
        {3, 2.0 - 0.14 + hair, 0.56, 0.46},
        {3, 0.5 + 0.08 - hair, 0.16, 0.1},
        {3, 3.0 + 0.18 - hair, 0.52, 0.52},
        {3, 3.0 + 0.18 + hair, 0.56, 0.0},
        {3, 0.3333333333333333 - 0.06 + hair, 0.14, 0.08},
    };
    for (const Case& c : edges) {
        const MVSegmentTrackerFamilyRow row = MVSegmentTrackerFamilyFor(c.path, c.ratio);
        EXPECT_EQ(row.prior, c.prior) << c.path << " " << c.ratio;
        EXPECT_EQ(row.bonus, c.bonus) << c.path << " " << c.ratio;
    }
    // The tolerance itself is outside: 1.04 is not near 1 on the four-beat path.
    EXPECT_EQ(MVSegmentTrackerFamilyFor(4, 1.0 + 0.04 + 1e-12).prior, 0.56);
    // The sizes catch a row added or removed at a ratio that no case above reaches.
    EXPECT_EQ(MVSegmentTrackerFamilyTable(4).size(), 10u);
    EXPECT_EQ(MVSegmentTrackerFamilyTable(3).size(), 8u);
}

TEST(MVSegmentBeatTracker, TestedTempoCases)
{
    struct Case {
        const char* name;
        int64_t preferred;
        std::vector<std::pair<double, std::vector<double>>> candidates;
        std::vector<double> expected;
    };
    // A base is followed by its neighbours in rising order, at 0.1, 0.25, 0.5, 0.75 and 1 times a
    // step on both sides. The step is 1.2 % of the base up to 1.6: base 100 gives 1.2, so 98.8 to
    // 101.2, while base 150 would give 1.8 and is capped. In the first case the hints 100 and 50
    // lead to the same neighbourhood, which appears once. Neighbours below 40 are dropped, which
    // leaves base 40 with its upper half.
    const Case cases[] = {
        {"four-beat path: a hint of 50 is tested around 100", 4, {{100, {100, 50}}},
            {100, 98.8, 99.1, 99.4, 99.7, 99.88, 100.12, 100.3, 100.6, 100.9, 101.2}},
        {"no preference: around 50 with step 0.6", 0, {{50, {50}}},
            {50, 49.4, 49.55, 49.7, 49.85, 49.94, 50.06, 50.15, 50.3, 50.45, 50.6}},
        {"base 40: step 0.48, only the neighbours from 40", 0, {{40, {40}}}, {40, 40.048, 40.12, 40.24, 40.36, 40.48}},
        {"base 150: the step is capped at 1.6", 0, {{150, {150}}},
            {150, 148.4, 148.8, 149.2, 149.6, 149.84, 150.16, 150.4, 150.8, 151.2, 151.6}},
        {"three-beat path: a double-tempo hint is not tested", 3, {{100, {100, 200}}},
            {100, 98.8, 99.1, 99.4, 99.7, 99.88, 100.12, 100.3, 100.6, 100.9, 101.2}},
        {"hints outside 40..220 are not tested", 6, {{30, {30, 230}}}, {}},
    };
    for (const Case& c : cases) {
        // Names the case in the message, as a mismatch is reported from inside expectTempi and not
        // from this loop.
        SCOPED_TRACE(c.name);
        expectTempi(MVSegmentTrackerTestedBPMs(*plainFeatures(2000), *candidatesWithHints(c.candidates), c.preferred),
            c.expected);
    }
}

TEST(MVSegmentBeatTracker, DominantLocalTempoAddsItsNeighbourhoodAndItsWholeTempo)
{
    // The candidate has no hints, so every tempo here comes from the dominant 119.6: itself, ten
    // neighbours and the whole tempo 120, twelve in all. With no preferred path it needs no
    // compatible candidate. On the three-beat path it does, and 119.6 / 100 = 1.196 is too far
    // from both 1 and 1.5.
    const std::vector<double> tested
        = MVSegmentTrackerTestedBPMs(*plainFeatures(2000, 119.6), *candidatesWithHints({{100, {}}}), 0);
    ASSERT_GE(tested.size(), 12u);
    EXPECT_NEAR(tested[0], 119.6, 1e-9);
    EXPECT_NE(std::find(tested.begin(), tested.end(), 120.0), tested.end());
    // All pairs are compared because the list is not sorted: bases and neighbourhoods follow one
    // another, so two close tempi need not be adjacent.
    for (size_t i = 0; i < tested.size(); ++i) {
        for (size_t j = i + 1; j < tested.size(); ++j) {
            EXPECT_GE(std::fabs(tested[i] - tested[j]), 0.015) << tested[i] << " " << tested[j];
        }
    }
    // On the three-beat path a dominant tempo no candidate is compatible with is left out.
    EXPECT_TRUE(MVSegmentTrackerTestedBPMs(*plainFeatures(2000, 119.6), *candidatesWithHints({{100, {}}}), 3).empty());
}

TEST(MVSegmentBeatTracker, PhaseSearchCoversOnePeriodInAtMost47Steps)
{
    // Starts are whole frames from 0 up to the period. At 220 BPM the step is one frame, giving 0
    // to 46.
    const std::vector<int64_t> fast = MVSegmentTrackerPhaseStarts(60.0 * kFrameRate / 220.0); // 46.98 frames
    ASSERT_EQ(fast.size(), 47u);
    EXPECT_EQ(fast[1] - fast[0], 1);
    // A long period is searched more coarsely: steps of 10 frames from 0 to 250 give 26 starts,
    // and 260 would already pass the 258.4 frame period.
    const std::vector<int64_t> slow = MVSegmentTrackerPhaseStarts(60.0 * kFrameRate / 40.0); // 258.4 frames
    ASSERT_EQ(slow.size(), 26u);
    EXPECT_EQ(slow[1] - slow[0], 10);
    EXPECT_EQ(slow.back(), 250);
    // A period under one frame is raised to two, so the search is never left with a single start.
    EXPECT_EQ(MVSegmentTrackerPhaseStarts(0.4).size(), 2u); // at least two frames
}

TEST(MVSegmentBeatTracker, RankingKeepsTheEarlierOfEqualTotals)
{
    // Both slots begin as default evaluations, which the first real total displaces.
    MVSegmentTrackerEvaluation best;
    MVSegmentTrackerEvaluation runnerUp;
    auto evaluation = [](double bpm, double total) {
        MVSegmentTrackerEvaluation e;
        e.bpm = bpm;
        e.totalScore = total;
        return e;
    };
    // Only a strictly higher total displaces an entry. 101 ties with the best and becomes
    // runner-up, 102 ties with both and is dropped, and 103 takes first place and moves 100 down,
    // which pushes 101 out. The outcome therefore depends on the order in which tempi are tested.
    MVSegmentTrackerRankEvaluation(best, runnerUp, evaluation(100, 0.5));
    MVSegmentTrackerRankEvaluation(best, runnerUp, evaluation(101, 0.5));
    EXPECT_EQ(best.bpm, 100);
    EXPECT_EQ(runnerUp.bpm, 101);
    MVSegmentTrackerRankEvaluation(best, runnerUp, evaluation(102, 0.5));
    EXPECT_EQ(runnerUp.bpm, 101);
    MVSegmentTrackerRankEvaluation(best, runnerUp, evaluation(103, 0.6));
    EXPECT_EQ(best.bpm, 103);
    EXPECT_EQ(runnerUp.bpm, 100);
}

TEST(MVSegmentBeatTracker, RunnerUpRules)
{
    auto evaluation = [](double bpm, double total, double beat, double density) {
        MVSegmentTrackerEvaluation e;
        e.bpm = bpm;
        e.totalScore = total;
        e.beatConfidence = beat;
        e.densityScore = density;
        return e;
    };
    // All the runner-up ratios below are relative to this 80 BPM. The third argument of the choice
    // is the meter path and the fourth the dominant local tempo, where 0 means none.
    const MVSegmentTrackerEvaluation best = evaluation(80, 0.8, 0.8, 0.5);

    // Ratio 1.25 is unrelated: the best stays and the ambiguity is 0.
    MVSegmentTrackerChoice choice = MVSegmentTrackerChoose(best, evaluation(100, 0.79, 0.8, 0.5), 4, 0.0);
    EXPECT_FALSE(choice.runnerUpChosen);
    EXPECT_EQ(choice.ambiguity, 0.0);

    // Related without a swap: the ambiguity is the ratio of the totals.
    choice = MVSegmentTrackerChoose(best, evaluation(120, 0.4, 0.8, 0.5), 4, 0.0);
    // 120 / 80 = 1.5 is a related ratio, but a total of 0.4 against 0.8 is far too low for a swap,
    // so just the ambiguity, 0.4 / 0.8, is reported.
    EXPECT_FALSE(choice.runnerUpChosen);
    EXPECT_DOUBLE_EQ(choice.ambiguity, 0.5);

    // Rule B: twice the tempo, at the dominant local tempo, close enough in total and beats.
    choice = MVSegmentTrackerChoose(best, evaluation(160, 0.63, 0.75, 0.5), 4, 161.0);
    // The totals differ by 0.17 and the beat confidences by 0.05, and 160 is near the dominant
    // 161. Once swapped, 0.8 / 0.63 is about 1.27, hence the clamp to 1. With a total of 0.61 the
    // gap of 0.19 is too wide.
    EXPECT_TRUE(choice.runnerUpChosen);
    EXPECT_DOUBLE_EQ(choice.ambiguity, 1.0); // the best's total over the runner-up's, clamped
    // ... not on the three-beat path, nor 0.19 below in total.
    EXPECT_FALSE(MVSegmentTrackerChoose(best, evaluation(160, 0.63, 0.75, 0.5), 3, 161.0).runnerUpChosen);
    EXPECT_FALSE(MVSegmentTrackerChoose(best, evaluation(160, 0.61, 0.75, 0.5), 4, 161.0).runnerUpChosen);

    // Rule A: 1.5 times the tempo, nearly as good, clearly denser and better by its composite.
    MVSegmentTrackerEvaluation denser = evaluation(120, 0.78, 0.79, 0.7);
    // The gaps are 0.02 in total and 0.01 in beats, with a lead of 0.2 in density. The pulse score
    // is set on this evaluation alone and lifts its composite above the best's. A dominant tempo
    // of 0 keeps rule B out of play.
    denser.pulseScore = 0.5;
    choice = MVSegmentTrackerChoose(best, denser, 3, 0.0);
    EXPECT_TRUE(choice.runnerUpChosen);
    EXPECT_DOUBLE_EQ(choice.ambiguity, 1.0); // 80 / 120 is near 2/3: the best's total over the runner-up's

    // A runner-up without a positive total changes nothing.
    choice = MVSegmentTrackerChoose(best, evaluation(160, 0.0, 0.9, 0.9), 4, 160.0);
    // Everything else favours the swap: double tempo, an exact match with the dominant tempo,
    // higher beat and density scores. The zero total must rule it out first, since 0.8 / 0 has no
    // finite value.
    EXPECT_FALSE(choice.runnerUpChosen);
    EXPECT_EQ(choice.ambiguity, 0.0);
}

TEST(MVSegmentBeatTracker, FailuresCarryTheirCodeAndText)
{
    MVError error;
    const auto features = plainFeatures(2000);
    EXPECT_FALSE(MVSegmentBeatTracker::trackBestTempo(features, MVSegmentTempoCandidateSet::create({}), 4, 4, &error));
    EXPECT_EQ(error.domain, "com.morvane.player.segment-beat-tracker");
    EXPECT_EQ(error.code, 22);
    // The text is compared byte for byte, so a change of wording has to be made here as well.
    EXPECT_EQ(error.localizedDescription, "缺少分段 tempo 候选，无法执行 beat tracking。");
    EXPECT_FALSE(MVSegmentBeatTracker::trackBestTempo(nullptr, candidatesWithHints({{100, {100}}}), 0, 4, &error));
    EXPECT_EQ(error.code, 22);
    // The error slot may be left out; the null result is then the sole sign of failure.
    EXPECT_FALSE(MVSegmentBeatTracker::trackBestTempo(features, nullptr, 0, 4));

    // On a 400-frame curve every tempo below 51.68 BPM is skipped: nothing is left to track.
    EXPECT_FALSE(
        MVSegmentBeatTracker::trackBestTempo(plainFeatures(400), candidatesWithHints({{45, {45}}}), 0, 4, &error));
    // A beat at 51.68 BPM lasts 200 frames, half of this curve. The base 45 needs about 230 and
    // its fastest neighbour, 45.54, still 227, so every tested tempo is skipped. Code 2 separates
    // this from the missing input reported as 22.
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.localizedDescription, "当前分析段没有形成稳定 beat sequence。");
}

TEST(MVSegmentBeatTracker, TracksAPulseAt120BPMInFour)
{
    const PulseRoute route = pulseRouteAt120();
    ASSERT_TRUE(route.features && route.candidates);
    // No preference and an explicit four must reach the same answer, so the meter is found from
    // the accents and not merely echoed.
    for (const int64_t preferred : {0, 4}) {
        SCOPED_TRACE(preferred);
        MVError error;
        const auto result
            = MVSegmentBeatTracker::trackBestTempo(route.features, route.candidates, preferred, 4, &error);
        ASSERT_TRUE(result) << error.debugDescription();
        EXPECT_NEAR(result->bpm(), 120.0, 0.5);
        EXPECT_EQ(result->meterNumerator(), 4);
        const std::vector<double>& beats = result->beatTimesData();
        // The route holds 24 pulses; the margin allows a few to be missed at the ends.
        ASSERT_GE(beats.size(), 20u);
        for (size_t k = 1; k < beats.size(); ++k) {
            // Beats sit on frames of 5.8 ms, so a spacing of 86.13 frames cannot be met exactly;
            // 10 ms allows an error of one frame but not two.
            EXPECT_NEAR(beats[k] - beats[k - 1], 0.5, 0.01) << k;
        }
        EXPECT_GT(result->beatConfidence(), 0.8);
        EXPECT_GT(result->totalConfidence(), 0.5);
        ASSERT_TRUE(result->sourceCandidate());
    }
}

void expectSameTracking(const MVSegmentBeatTrackingResultPtr& actual, const MVSegmentBeatTrackingResultPtr& expected)
{
    // Two null results count as equal. A single null stops the helper here, before either pointer
    // is read.
    ASSERT_EQ(static_cast<bool>(actual), static_cast<bool>(expected));
    if (!expected) {
        return;
    }
    // Doubles are compared without a tolerance on purpose: a memo has to replay the same numbers,
    // not close ones.
    EXPECT_EQ(actual->bpm(), expected->bpm());
    EXPECT_EQ(actual->meterNumerator(), expected->meterNumerator());
    EXPECT_EQ(actual->beatConfidence(), expected->beatConfidence());
    EXPECT_EQ(actual->meterConfidence(), expected->meterConfidence());
    EXPECT_EQ(actual->totalConfidence(), expected->totalConfidence());
    EXPECT_EQ(actual->beatTimesData(), expected->beatTimesData());
    // Compares identity, which works because both calls receive the same candidate set. A
    // candidate carried over from another route would fail here even with equal values.
    EXPECT_EQ(actual->sourceCandidate(), expected->sourceCandidate());
}

// One memo through the meter paths in turn, then for other routes (the same tempo a little later,
// another tempo) and back: every result is the one a call without a memo gives, bit for bit.
TEST(MVSegmentBeatTracker, PhasesKeptForAnotherMeterPathGiveTheSameTracking)
{
    // The second route changes the phase alone and the third the tempo. The fourth repeats the
    // values of the first in newly built objects, so phases left over from any earlier route would
    // show up as a difference.
    const PulseRoute routes[] = {pulseRouteAt120(), pulseRouteAt(120.0, 0.4), pulseRouteAt(93.0), pulseRouteAt120()};
    for (const PulseRoute& route : routes) {
        ASSERT_TRUE(route.features && route.candidates);
    }
    // Each path gets a turn at filling the empty memo first, and the last order returns to path 0
    // after another path has used it.
    const std::vector<std::vector<int64_t>> orders = {{4, 3}, {3, 4, 0}, {0, 3, 0, 4}};
    for (const std::vector<int64_t>& order : orders) {
        // One memo per order, kept across all four routes: creating it inside the route loop would
        // stop the test from covering stale entries.
        MVSegmentTrackerPhaseMemo memo;
        for (size_t r = 0; r < std::size(routes); ++r) {
            const PulseRoute* route = &routes[r];
            for (const int64_t meter : order) {
                SCOPED_TRACE(testing::Message() << "meter " << meter << ", route " << r);
                // The first call shares the memo and the second works everything out afresh, which
                // makes it the reference.
                expectSameTracking(
                    MVSegmentBeatTracker::trackBestTempo(route->features, route->candidates, meter, 4, nullptr, &memo),
                    MVSegmentBeatTracker::trackBestTempo(route->features, route->candidates, meter, 4));
            }
        }
    }
}

// The profiler switch and the debug switch are read once per process: this scenario runs in a
// child process with both on.
TEST(MVSegmentBeatTrackerChild, DISABLED_TrackWithProfilerAndDebugLines)
{
    // Must run before any measured work, so that the counts printed below belong to this scenario
    // alone.
    MVBPMProfileResetSession();
    // The result is not needed. The call is made for its profile entry: a hint of 50 on the
    // four-beat path is tested around 100.
    MVSegmentTrackerTestedBPMs(*plainFeatures(2000), *candidatesWithHints({{100, {100, 50}}}), 4);
    const PulseRoute route = pulseRouteAt120();
    ASSERT_TRUE(MVSegmentBeatTracker::trackBestTempo(route.features, route.candidates, 4, 4));
    // Taken after the tracking, and kept in a local because the lambda returns numbers read
    // through pointers into it.
    const MVValue::Dictionary snapshot = MVBPMProfileSnapshot();
    // Gives -1 when the entry or the field is absent, a value no count can take, so the parent can
    // tell a missing entry from a zero.
    auto number = [&snapshot](const std::string& name, const std::string& field) {
        const auto entry = snapshot.find(name);
        const MVValue* value = entry == snapshot.end() ? nullptr : entry->second.find(field);
        return value == nullptr ? -1.0 : value->doubleValue();
    };
    // The parent searches for these exact labels, including the line end: without it, a search for
    // 1 would also accept 10 or 12.
    std::cout << "sub60=" << number("sub60_family_reinterpreted", "extraCount") << "\n";
    std::cout << "totalCount=" << number("beattracker_total", "count") << "\n";
    std::cout << "meterCount=" << number("beattracker_meter_resolution", "count") << "\n";
    std::cout << "candidateCount=" << number("candidate_extraction_total", "count") << "\n";
}

TEST(MVSegmentBeatTracker, ProfilerEntriesAndDebugLinesInAChildProcess)
{
    // The DISABLED_ prefix keeps the child scenario out of ordinary runs, so both the filter and
    // the flag for disabled tests are needed to start it. A renamed child test must be renamed in
    // this filter too.
    const MVTest::ProcessResult result
        = MVTest::runProcess({MVTest::currentExecutablePath().string(),
                                 "--gtest_filter=MVSegmentBeatTrackerChild.DISABLED_TrackWithProfilerAndDebugLines",
                                 "--gtest_also_run_disabled_tests"},
            {"MV_BPM_PROFILE=1", "MORVANE_BPM_DEBUG=1", "LC_ALL=C.UTF-8"});
    // Checked first, because a failed assertion in the child gives a non-zero exit code and its
    // output explains more than the missing lines would.
    ASSERT_EQ(result.exitCode, 0) << result.standardOutput << result.standardError;
    EXPECT_NE(result.standardOutput.find("sub60=1\n"), std::string::npos) << result.standardOutput;
    // One trackBestTempo call and one candidate extraction, the one inside pulseRouteAt120,
    // account for the two counts of 1.
    EXPECT_NE(result.standardOutput.find("totalCount=1\n"), std::string::npos) << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("candidateCount=1\n"), std::string::npos) << result.standardOutput;
    // Here the search must fail: the meter entry has to exist, but its count is left open.
    EXPECT_EQ(result.standardOutput.find("meterCount=-1\n"), std::string::npos) << result.standardOutput;
    const size_t line = result.standardError.find("[BPM-TRACK-CANDIDATE] bpm=");
    ASSERT_NE(line, std::string::npos) << result.standardError;
    // Cuts out the first debug line, so the checks below cannot be met by text from a later one.
    const std::string first = result.standardError.substr(line, result.standardError.find('\n', line) - line);
    EXPECT_NE(first.find(" meter="), std::string::npos) << first;
    EXPECT_NE(first.find(" total="), std::string::npos) << first;
    // No comma may appear, so the fields are parted by spaces and the decimals are written with a
    // point.
    EXPECT_EQ(first.find(','), std::string::npos) << first;
}
