/*
 * Feeds hand-made routes, supports and candidates with known tempos and beats to the grid matcher
 * and checks the numbers that come back. The tests roughly follow the way the values build on each
 * other: a phase from first beats, a support for one route on a grid, then a line through the
 * beats of several supports. Tempo agreement, source anchors, triplet evidence and curve sampling
 * are checked on their own. Routes and supports are built afresh inside each test, so the tests
 * share no state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/tempo/BeatwrightGridMatching.h"
#include "analysis/tempo/BeatwrightGridTestRecords.h"

using namespace BeatwrightGridTest;

namespace {

// The segment starts at file time 0, so times relative to the segment and absolute times are the
// same numbers in the tests that use this route. No tracked beats are set; the activation alone
// carries them.
BeatwrightRouteEvaluationPtr curveRoute(double duration, std::vector<float> activation, double trackedBPM = 120.0)
{
    RouteSpec spec;
    spec.trackedBPM = trackedBPM;
    spec.activation = std::move(activation);
    return route(segment(0, 0.0, duration), spec);
}

BeatwrightRouteGridSupportPtr supportOf(
    std::vector<int64_t> indices, std::vector<double> times, double score = 1.0, std::vector<float> weights = {})
{
    auto s = std::make_shared<BeatwrightRouteGridSupport>();
    s->beatIndicesData = std::move(indices);
    s->beatTimesAbsoluteData = std::move(times);
    s->beatWeightsData = std::move(weights);
    s->supportScore = score;
    return s;
}

} // namespace

TEST(BeatwrightGridRecords, NewFitIsEmptyAndSummaryHasTenKeys)
{
    BeatwrightGlobalFit fit;
    EXPECT_EQ(fit.bpm, 0.0);
    EXPECT_EQ(fit.meterNumerator, 0);
    EXPECT_EQ(fit.effectiveBeatCount, 0);
    EXPECT_TRUE(fit.selectedSupports.empty());
    EXPECT_TRUE(fit.hypothesisSummary.empty());
    EXPECT_TRUE(fit.beatResidualsMilliseconds.empty());

    fit.bpm = 121.5;
    fit.score = 0.7;
    fit.meterNumerator = 3;
    fit.selectedSupports = {supportOf({0}, {0.0}), supportOf({1}, {0.5})};
    const BeatwrightJSON entry = BeatwrightHypothesisSummaryEntry(fit, 120.0);
    std::vector<std::string> keys;
    for (const auto& item : entry.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys,
        (std::vector<std::string>{"seedBPM", "bpm", "score", "globalGridResidual", "supportRatio", "beatConfidence",
            "meterConfidence", "sourceAnchorAlignment", "selectedSupportCount", "meter"}));
    EXPECT_EQ(entry["seedBPM"], 120.0);
    EXPECT_EQ(entry["bpm"], 121.5);
    EXPECT_TRUE(entry["selectedSupportCount"].is_number_unsigned());
    EXPECT_EQ(entry["selectedSupportCount"], 2u);
    EXPECT_EQ(entry["meter"], "3/4");
    // The entry keeps its values when the fit changes later.
    fit.bpm = 364.5;
    EXPECT_EQ(entry["bpm"], 121.5);
}

TEST(BeatwrightGridMatching, CircularPhaseOfFirstBeats)
{
    BeatwrightSegmentList list;
    for (uint64_t i = 0; i < 3; ++i) {
        auto seg = segment(i, 10.0 * static_cast<double>(i), 8.0);
        RouteSpec spec;
        spec.activation = std::vector<float>(10, 0.0f);
        spec.beatTimes = {0.1 + 0.05 * static_cast<double>(i == 1), 0.6};
        list.push_back(segmentWith(seg, {route(seg, spec)}));
    }
    // First beats at file times 0.1, 10.15 and 20.1 on a 0.5 s grid: phases 0.1, 0.15, 0.1.
    const double phase = BeatwrightWeightedCircularPhaseSeconds(list, 0.5);
    EXPECT_GT(phase, 0.1);
    EXPECT_LT(phase, 0.12);
    EXPECT_EQ(BeatwrightWeightedCircularPhaseSeconds(list, 0.0), 0.0);
    EXPECT_EQ(BeatwrightWeightedCircularPhaseSeconds(list, -1.0), 0.0);
    EXPECT_EQ(BeatwrightWeightedCircularPhaseSeconds({}, 0.5), 0.0);

    // A phase just before the interval wraps into [0, interval).
    list.resize(1);
    // On the circle, 0.49 of 0.5 s is an angle just short of a full turn, which can also be read
    // as −0.01 s. The result must be the non-negative reading.
    RouteSpec late;
    late.activation = std::vector<float>(10, 0.0f);
    late.beatTimes = {0.49};
    list[0]->routes = {route(list[0]->segment, late)};
    EXPECT_NEAR(BeatwrightWeightedCircularPhaseSeconds(list, 0.5), 0.49, 1e-12);

    // Two equal weights half an interval apart cancel out.
    RouteSpec opposite = late;
    // `opposite` was copied before this change, so the two routes differ only in their beat. Their
    // directions are 0° and 180°; rounding can leave a tiny sum whose angle means nothing, so the
    // expected answer is exactly 0, not a phase such as 0.125.
    late.beatTimes = {0.0};
    opposite.beatTimes = {0.25};
    list[0]->routes = {route(list[0]->segment, late), route(list[0]->segment, opposite)};
    EXPECT_EQ(BeatwrightWeightedCircularPhaseSeconds(list, 0.5), 0.0);
}

TEST(BeatwrightGridMatching, SpikesOnTheGridMatchClosely)
{
    const auto r = curveRoute(10.0, beatCurve(10.0, 0.5, 0.0));
    const auto support = BeatwrightMatchRouteToGrid(r, 4, 120.0, 0.5, 0.0, 0.18);
    ASSERT_TRUE(support);
    // Grid positions 0..20 fall on the segment (20 at its very end, where there is no spike).
    EXPECT_EQ(support->expectedBeatCount, 21);
    ASSERT_EQ(support->beatIndicesData.size(), 20u);
    EXPECT_EQ(support->beatIndicesData.front(), 0);
    EXPECT_EQ(support->beatIndicesData.back(), 19);
    EXPECT_EQ(support->beatTimesRelativeData.size(), 20u);
    EXPECT_EQ(support->beatWeightsData, std::vector<float>(20, 1.0f));
    EXPECT_NEAR(support->coverage, 20.0 / 21.0, 1e-12);
    // A frame lasts 128 / 22050 ≈ 0.0058 s and each spike sits on the frame nearest its beat, so a
    // spike can be up to 0.0029 s off its grid time.
    EXPECT_LT(support->residualSeconds, 0.003); // within half a frame
    EXPECT_GT(support->beatFit, 0.95);
    EXPECT_GT(support->intervalStability, 0.9);
    EXPECT_GT(support->supportScore, 0.7);
    EXPECT_EQ(support->route, r);
    ASSERT_TRUE(support->meterResolution);
    for (size_t j = 0; j < 20; ++j) {
        EXPECT_NEAR(support->beatTimesAbsoluteData[j], 0.5 * static_cast<double>(j), 0.003);
    }

    // Grid positions past the end of a shorter activation count as expected but stay unmatched.
    const auto shortCurve = curveRoute(10.0, beatCurve(5.0, 0.5, 0.0));
    // The segment still lasts 10 s, so 21 positions are expected, but the ten spikes end at 4.5 s.
    // The bound of 11 leaves room for position 10 at 5.0 s, right at the end of the curve.
    const auto partial = BeatwrightMatchRouteToGrid(shortCurve, 4, 120.0, 0.5, 0.0, 0.18);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->expectedBeatCount, 21);
    EXPECT_LT(partial->coverage, support->coverage);
    EXPECT_LE(partial->beatIndicesData.size(), 11u);
}

TEST(BeatwrightGridMatching, AWindowTableMatchesAsTheScanDoes)
{
    // Off-grid beats, plateaus of equal values, a NaN and −∞: with the curve's window table the
    // support is the scanning one field for field; a table of another curve (or part of it) is ignored.
    std::vector<float> curve = beatCurve(10.0, 0.47, 0.13);
    // std::max keeps the beats at 1 and lifts the rest: 7 of every 90 frames form a flat stretch
    // at 0.4, where equal values force both ways of searching to break ties alike, and the others
    // follow a low sawtooth below 0.05.
    for (size_t i = 0; i < curve.size(); ++i) {
        curve[i] = std::max(curve[i], i % 90 < 7 ? 0.4f : 0.05f * static_cast<float>(i % 13) / 13.0f);
    }
    curve[400] = std::numeric_limits<float>::quiet_NaN();
    curve[401] = -std::numeric_limits<float>::infinity();
    const auto r = curveRoute(10.0, curve);
    // The table is built over the values held by the route's features. `curve` was copied when the
    // route was made, so a table over the local vector would describe a different buffer.
    const std::vector<float>& activation = r->features->fusedActivationData();
    const MVCurveWindowMaxima table(activation.data(), activation.size());
    // Half the curve: used as it is, it would leave the later beats at their expected frames.
    const MVCurveWindowMaxima other(activation.data(), activation.size() / 2);
    for (const double interval : {0.47, 0.5, 0.31}) {
        for (const double phase : {0.0, 0.13, 0.29}) {
            const auto scanned = BeatwrightMatchRouteToGrid(r, 4, 120.0, interval, phase, 0.18);
            for (const MVCurveWindowMaxima* maxima : {&table, &other}) {
                const auto tabled = BeatwrightMatchRouteToGrid(r, 4, 120.0, interval, phase, 0.18, maxima);
                ASSERT_EQ(static_cast<bool>(tabled), static_cast<bool>(scanned));
                if (!scanned) {
                    continue;
                }
                EXPECT_EQ(tabled->beatTimesRelativeData, scanned->beatTimesRelativeData);
                EXPECT_EQ(tabled->beatIndicesData, scanned->beatIndicesData);
                EXPECT_EQ(tabled->beatWeightsData, scanned->beatWeightsData);
                EXPECT_EQ(tabled->supportScore, scanned->supportScore);
                EXPECT_EQ(tabled->residualSeconds, scanned->residualSeconds);
            }
        }
    }
}

TEST(BeatwrightGridMatching, WeakActivationAndTooFewBeats)
{
    // Silence: the first four grid positions are matched whatever their activation, none after.
    const auto silent
        = BeatwrightMatchRouteToGrid(curveRoute(10.0, std::vector<float>(1723, 0.0f)), 4, 120.0, 0.5, 0.0, 0.18);
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->beatIndicesData, (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(silent->expectedBeatCount, 21);

    // Weak floor with one clear beat at index 6: 4 and 5 are skipped, 6 is kept.
    auto curve = std::vector<float>(1723, 0.02f);
    curve[static_cast<size_t>(std::llround(3.0 * kFrameRate))] = 1.0f;
    const auto weak = BeatwrightMatchRouteToGrid(curveRoute(10.0, curve), 4, 120.0, 0.5, 0.0, 0.18);
    ASSERT_TRUE(weak);
    // A support may have gaps in its indices, so a beat's place in the list is not its grid index.
    // The clear beat is the fifth entry but has index 3.0 / 0.5 = 6.
    EXPECT_EQ(weak->beatIndicesData, (std::vector<int64_t>{0, 1, 2, 3, 6}));

    // Three grid positions on a short segment: no support; four: a support.
    EXPECT_FALSE(BeatwrightMatchRouteToGrid(curveRoute(1.0, beatCurve(1.0, 0.5, 0.0)), 4, 120.0, 0.5, 0.0, 0.18));
    EXPECT_TRUE(BeatwrightMatchRouteToGrid(curveRoute(1.5, beatCurve(1.5, 0.5, 0.0)), 4, 120.0, 0.5, 0.0, 0.18));

    // Unusable input.
    EXPECT_FALSE(BeatwrightMatchRouteToGrid(curveRoute(10.0, {}), 4, 120.0, 0.5, 0.0, 0.18));
    EXPECT_FALSE(BeatwrightMatchRouteToGrid(curveRoute(10.0, beatCurve(10.0, 0.5, 0.0)), 4, 120.0, 0.0, 0.0, 0.18));
    EXPECT_FALSE(BeatwrightMatchRouteToGrid(nullptr, 4, 120.0, 0.5, 0.0, 0.18));
    EXPECT_FALSE(BeatwrightMatchRouteToGrid(
        curveRoute(10.0, beatCurve(10.0, 0.5, 0.0)), 4, 120.0, 0.5, std::numeric_limits<double>::infinity(), 0.18));
}

TEST(BeatwrightGridMatching, AgreementWithTheSeedNotTheCurrentInterval)
{
    const auto r = curveRoute(10.0, beatCurve(10.0, 0.5, 0.0), 120.0);
    const auto agreeing = BeatwrightMatchRouteToGrid(r, 4, 120.0, 0.5, 0.0, 0.18);
    // Both calls match the same route on the same 0.5 s grid; only the seed differs. 120 / 120
    // agrees with 1, while 120 / 97 ≈ 1.24 is unrelated and gets 0.08, so the scores differ by
    // 0.12 × 0.92 = 0.1104. Agreement taken with the interval would make the difference 0.
    const auto disagreeing = BeatwrightMatchRouteToGrid(r, 4, 97.0, 0.5, 0.0, 0.18);
    ASSERT_TRUE(agreeing && disagreeing);
    EXPECT_NEAR(agreeing->supportScore - disagreeing->supportScore, 0.12 * (1.0 - 0.08), 1e-9);
}

TEST(BeatwrightGridMatching, WeightedRegression)
{
    double slope = -1;
    double intercept = -1;
    double residual = -1;
    // Beats on one line from two supports.
    ASSERT_TRUE(BeatwrightWeightedRegression(
        {supportOf({0, 1, 2}, {0.25, 0.75, 1.25}), supportOf({10, 11}, {5.25, 5.75}, 0.2, {0.1f, 1.0f})}, &slope,
        &intercept, &residual));
    EXPECT_NEAR(slope, 0.5, 1e-12);
    EXPECT_NEAR(intercept, 0.25, 1e-12);
    EXPECT_NEAR(residual, 0.0, 1e-12);
    // Slots are optional.
    EXPECT_TRUE(BeatwrightWeightedRegression({supportOf({0, 1}, {0.0, 0.5})}, nullptr, nullptr, nullptr));

    // Weights pull the line: a heavy beat off the line moves the fit towards it.
    ASSERT_TRUE(BeatwrightWeightedRegression(
        {supportOf({0, 1, 2}, {0.0, 0.5, 1.1}, 1.0, {0.0f, 0.0f, 1.0f})}, &slope, &intercept, &residual));
    // Saved now, as the next call overwrites the slot. Weights of 0 must still count a little: if
    // they vanished, one beat would be left and no slope could be found. This fit leans towards
    // 0.56, the next towards 0.5.
    const double heavy = slope;
    ASSERT_TRUE(BeatwrightWeightedRegression(
        {supportOf({0, 1, 2}, {0.0, 0.5, 1.1}, 1.0, {1.0f, 1.0f, 0.0f})}, &slope, &intercept, &residual));
    EXPECT_GT(heavy, slope);
    EXPECT_GT(residual, 0.0);

    struct Case {
        const char* what;
        std::vector<BeatwrightRouteGridSupportPtr> supports;
    };
    // Beats at one index have no spread from which to take a slope, a falling line would mean a
    // negative interval, and indices without times, or times without indices, give no beats to
    // fit.
    const Case failures[] = {
        {"no supports", {}},
        {"one shared index", {supportOf({3, 3, 3}, {1.0, 1.1, 1.2}), supportOf({3}, {1.3})}},
        {"falling line", {supportOf({0, 1, 2}, {1.0, 0.5, 0.0})}},
        {"no indices", {supportOf({}, {0.0, 0.5})}},
        {"no times", {supportOf({0, 1}, {})}},
    };
    for (const Case& c : failures) {
        // −7 is a value no fit here would give, so finding it afterwards shows that a failed call
        // leaves the three slots as they were.
        slope = intercept = residual = -7;
        EXPECT_FALSE(BeatwrightWeightedRegression(c.supports, &slope, &intercept, &residual)) << c.what;
        EXPECT_EQ(slope, -7) << c.what;
        EXPECT_EQ(intercept, -7) << c.what;
        EXPECT_EQ(residual, -7) << c.what;
    }
}

TEST(BeatwrightGridMatching, TrackingAgreementTable)
{
    struct Case {
        int64_t meter;
        double a;
        double b;
        double expected;
    };
    // In meter 4, 2:1 and 3:2 share 0.46 although their alignments differ (0.74 and 0.62); in
    // meter 3 it is 3:2 and 4:3 that share 0.52. A tempo of 0 or less gives 0, below the 0.08 of
    // unrelated tempos.
    const Case cases[] = {
        {4, 120, 120, 1.0}, {4, 0, 120, 0.0}, {4, 120, -1, 0.0}, {4, 240, 120, 0.46}, // 2:1
        {4, 180, 120, 0.46}, // 3:2 aligns 0.62
        {4, 360, 120, 0.08}, // 3:1 aligns 0.28
        {4, 125.76, 120, 0.4}, // related (1.048) though not aligned
        {4, 156, 120, 0.08}, // unrelated
        {3, 180, 120, 0.52}, {3, 160, 120, 0.52}, {3, 240, 120, 0.22}, {3, 360, 120, 0.08},
        {3, 70.8, 120, 0.4}, // 0.59: related to 2:3, outside its alignment window
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(BeatwrightTrackingAgreement(c.meter, c.a, c.b), c.expected)
            << "meter " << c.meter << " " << c.a << " vs " << c.b;
    }
}

TEST(BeatwrightGridMatching, SourceAnchors)
{
    struct Case {
        double bpm;
        double canonical;
        int64_t meter;
        double anchor;
    };
    // Meter 4 moves a slow tempo to its canonical one when their quotient q is about 2, and
    // otherwise doubles it below 60; 180 comes down to 90. Meter 3 leaves 55 and 70 as they are.
    // For 79 and 130, q is 1.65, so 79 stays.
    const Case cases[] = {
        {55, 0, 4, 110},
        {55, 0, 3, 55},
        {70, 140, 4, 140},
        {70, 140, 3, 70},
        {79, 150, 4, 150}, // q = 1.9
        {79, 130, 4, 79}, // q outside 2 ± 0.18
        {180, 90, 4, 90},
        {170, 85, 4, 170}, // not above 170
        {50, 200, 4, 100}, // not a 2:1 canonical, then doubled below 60
        {0, 120, 4, 0},
        {-5, 120, 4, 0},
    };
    for (const Case& c : cases) {
        const auto cand = candidate(c.bpm, c.canonical);
        EXPECT_DOUBLE_EQ(BeatwrightSourceAnchorBPM(cand.get(), c.meter), c.anchor) << c.bpm << "/" << c.canonical;
    }
    EXPECT_EQ(BeatwrightSourceAnchorBPM(nullptr, 4), 0.0);

    const auto slow = candidate(55, 0);
    EXPECT_EQ(BeatwrightSourceAnchorAlignment(slow.get(), 4, 110.0), 1.0);
    // 165 / 110 = 1.5, which meter 4 aligns at 0.62. In meter 3 the next line expects 0, though
    // 110 is twice the anchor of 55 and the alignment table has 0.46 for that ratio: the result is
    // not simply the table's value there.
    EXPECT_DOUBLE_EQ(BeatwrightSourceAnchorAlignment(slow.get(), 4, 165.0), 0.62);
    EXPECT_EQ(BeatwrightSourceAnchorAlignment(slow.get(), 3, 110.0), 0.0);
    EXPECT_EQ(BeatwrightSourceAnchorAlignment(slow.get(), 4, 0.0), 0.0);
    EXPECT_EQ(BeatwrightSourceAnchorAlignment(nullptr, 4, 110.0), 0.0);
    // Hints are anchors too.
    const auto hinted = candidate(100, 100, 0.8, {133.0});
    // 133 / 100 = 1.33 has no alignment in meter 4, so the 1.0 can come only from the hint.
    EXPECT_EQ(BeatwrightSourceAnchorAlignment(hinted.get(), 4, 133.0), 1.0);
}

TEST(BeatwrightGridMatching, TripletSubdivisionEvidence)
{
    // Beats every 0.6 s on exact frames; `third` everywhere else.
    auto fitWith = [](float beat, float third) {
        const size_t frames = 2000;
        std::vector<float> curve(frames, third);
        std::vector<double> relative;
        // Beats are 103 frames apart, so the thirds fall about 34.3 and 68.7 frames after a beat,
        // well clear of the spikes, where the curve is flat at `third`. Dividing by kFrameRate
        // gives times that map back to the exact frames.
        for (size_t f = 10; f < frames - 10; f += 103) {
            curve[f] = beat;
            relative.push_back(static_cast<double>(f) / kFrameRate);
        }
        RouteSpec spec;
        spec.activation = curve;
        auto s = std::make_shared<BeatwrightRouteGridSupport>();
        s->route = route(segment(0, 0.0, 11.6), spec);
        s->beatTimesRelativeData = relative;
        auto fit = std::make_shared<BeatwrightGlobalFit>();
        fit->selectedSupports = {s};
        return fit;
    };
    EXPECT_TRUE(BeatwrightTripletSubdivisionEvidenceStrong(fitWith(1.0f, 0.5f).get()));
    EXPECT_TRUE(BeatwrightTripletSubdivisionEvidenceStrong(fitWith(1.0f, 0.3f).get()));
    EXPECT_FALSE(BeatwrightTripletSubdivisionEvidenceStrong(fitWith(1.0f, 0.29f).get())); // below 0.3 × beats
    // 0.13 is 65% of the beats' 0.2 and passes the relative test; it is the absolute floor of 0.14
    // that fails it.
    EXPECT_FALSE(BeatwrightTripletSubdivisionEvidenceStrong(fitWith(0.2f, 0.13f).get())); // below 0.14
    EXPECT_FALSE(BeatwrightTripletSubdivisionEvidenceStrong(nullptr));
    EXPECT_FALSE(BeatwrightTripletSubdivisionEvidenceStrong(std::make_shared<BeatwrightGlobalFit>().get()));
    auto single = fitWith(1.0f, 0.5f);
    single->selectedSupports[0]->beatTimesRelativeData.resize(1);
    EXPECT_FALSE(BeatwrightTripletSubdivisionEvidenceStrong(single.get()));
}

TEST(BeatwrightGridMatching, PeakOffsetAndSampling)
{
    const float peak[] = {0.0f, 0.5f, 1.0f, 0.75f, 0.0f};
    EXPECT_NEAR(BeatwrightParabolicPeakOffset(peak, 5, 2), 0.5 * (0.5 - 0.75) / (0.5 - 2.0 + 0.75), 1e-12);
    const float plateau[] = {1.0f, 1.0f, 1.0f};
    // At index 1 the formula gives 0.5 × (0 − 10) / (0 − 2 + 10) = −0.625, which the half-frame
    // limit cuts to −0.5. The plateau makes the denominator 0 and must give 0, not the result of a
    // division by zero.
    const float spike[] = {0.0f, 1.0f, 10.0f};
    struct Case {
        const char* what;
        const float* values;
        uint64_t count;
        int64_t index;
        double expected;
    };
    const Case cases[] = {
        {"plateau", plateau, 3, 1, 0.0},
        {"first frame", peak, 5, 0, 0.0},
        {"last frame", peak, 5, 4, 0.0},
        {"negative index", peak, 5, -3, 0.0},
        {"too few values", peak, 2, 1, 0.0},
        {"no values", nullptr, 5, 2, 0.0},
        {"clamped", spike, 3, 1, -0.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(BeatwrightParabolicPeakOffset(c.values, c.count, c.index), c.expected) << c.what;
    }

    EXPECT_EQ(BeatwrightSampleActivation(peak, 5, -2.0), 0.0f);
    EXPECT_EQ(BeatwrightSampleActivation(peak, 5, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(BeatwrightSampleActivation(peak, 5, 1.5), 0.75);
    EXPECT_DOUBLE_EQ(BeatwrightSampleActivation(peak, 5, 2.25), 1.0 - 0.25 * 0.25);
    EXPECT_EQ(BeatwrightSampleActivation(peak + 1, 3, 9.0), 0.75f);
    EXPECT_EQ(BeatwrightSampleActivation(nullptr, 3, 1.0), 0.0);
    EXPECT_EQ(BeatwrightSampleActivation(peak, 0, 1.0), 0.0);
}
