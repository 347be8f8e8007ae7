/*
 * Checks the numeric steps behind a refined tempo: the onset curve made from decoded samples,
 * medians and line fits over beat times, lists of tempo seeds, and the scoring of one tempo
 * against a curve. Many inputs are synthetic, with clicks at a known tempo and phase or beat times
 * on a known line, so the expected figures can be worked out by hand. The onset curve is compared
 * with a slow direct calculation, and the middle value with the standard library's selection. The
 * tests share the small builders below but no data, and results that may be absent are asserted
 * present before their numbers are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "analysis/tempo/BeatwrightAnalysisDecoding.h"
#include "analysis/tempo/BeatwrightGridTestRecords.h"
#include "analysis/tempo/BeatwrightPrecisionCandidates.h"
#include "analysis/tempo/BeatwrightPrecisionRegression.h"

using namespace BeatwrightGridTest;

namespace {

// The onset curve computed plainly: every window summed on its own.
std::vector<float> plainOnsetCurve(std::vector<float> x)
{
    // The samples come in by value, so normalizing here leaves the caller's buffer untouched for
    // the function under test.
    BeatwrightNormalizeFloatBuffer(x.data(), x.size());
    const int64_t n = static_cast<int64_t>(x.size());
    std::vector<float> e(x.size());
    float previous = 0.0f;
    for (int64_t i = 0; i < n; ++i) {
        // Only rises in magnitude count; a fall gives 0. With previous starting at 0, the first
        // sample counts in full, so a signal that starts loud has an onset at index 0.
        e[i] = std::max(std::fabs(x[i]) - previous, 0.0f);
        previous = std::fabs(x[i]);
    }
    std::vector<float> s(x.size());
    float peak = 0.0f;
    for (int64_t j = 0; j < n; ++j) {
        double sum = 0.0;
        // The window reaches 40 samples to each side, 81 in the middle of the signal. At the ends
        // it is cut and the divisor shrinks with it: index 0 averages samples 0 to 40, which is 41
        // values.
        const int64_t first = std::max<int64_t>(j - 40, 0);
        const int64_t last = std::min<int64_t>(j + 40, n - 1);
        for (int64_t k = first; k <= last; ++k) {
            sum += e[k];
        }
        s[j] = static_cast<float>(sum / static_cast<double>(last - first + 1));
        peak = std::max(peak, s[j]);
    }
    for (float& v : s) {
        // Scales the largest mean to 1. The input must contain at least one rise, since the peak
        // is the divisor; silence is therefore tested below against literal zeros instead of this
        // helper.
        v = v * (1.0f / peak);
    }
    return s;
}

// An onset curve with a sharp peak at every beat of `bpm` from `phase`, `seconds` long.
std::vector<float> clickCurve(double seconds, double bpm, double phase)
{
    std::vector<float> curve(static_cast<size_t>(seconds * 22050.0), 0.0f);
    for (double t = phase; t < seconds; t += 60.0 / bpm) {
        // Clicks sit on whole samples, so a beat time is rounded: 0.25 s is sample 5512.5 and
        // becomes 5513. Tests that compare times closely must allow for this.
        const auto i = static_cast<size_t>(std::llround(t * 22050.0));
        for (int d = -3; d <= 3; ++d) {
            // One comparison guards both ends. The index is unsigned, so a negative offset near
            // sample 0 wraps to a huge value and fails the test just as an index past the end
            // does.
            if (i + d < curve.size()) {
                // The click is a small triangle, 1.0 at its centre and then 0.75, 0.5 and 0.25 at
                // distances 1, 2 and 3, so its largest sample is unambiguous.
                curve[i + d] = static_cast<float>(1.0 - 0.25 * std::abs(d));
            }
        }
    }
    return curve;
}

// The interval is derived from the tempo so that the two agree, as with 0.5 s at 120 BPM. Fields
// not set here keep their defaults, and tests change them one at a time.
BeatwrightGlobalFit fitAt(double bpm, int64_t meter)
{
    BeatwrightGlobalFit fit;
    fit.bpm = bpm;
    fit.intervalSeconds = 60.0 / bpm;
    fit.meterNumerator = meter;
    return fit;
}

// Builds a support over a 10 s segment whose activation is all zeros, so what tells one support
// from another is the tracked tempo, its source candidate and the score.
BeatwrightRouteGridSupportPtr trackedSupport(double trackedBPM, MVSegmentTempoCandidatePtr source, double score = 0.8)
{
    RouteSpec spec;
    spec.trackedBPM = trackedBPM;
    spec.source = std::move(source);
    spec.activation = std::vector<float>(10, 0.0f);
    auto s = std::make_shared<BeatwrightRouteGridSupport>();
    s->route = route(segment(0, 0.0, 10.0), spec);
    s->supportScore = score;
    return s;
}

} // namespace

TEST(BeatwrightPrecisionOnsetCurve, MatchesThePlainWindowedMeanAndIsKept)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    BeatwrightDecodedPCM audio;
    audio.monoPCMData.resize(3000);
    for (size_t i = 0; i < audio.monoPCMData.size(); ++i) {
        // A burst of 20 louder samples every 700 gives five clear onsets in 3000 samples, while
        // the noise keeps the rest of the curve from being flat. The fixed seed makes the samples
        // repeatable.
        audio.monoPCMData[i] = noise(random) + (i % 700 < 20 ? 0.8f : 0.0f);
    }
    // The expected curve has to be computed before the samples are overwritten further down,
    // because the later checks compare the stored curve with it.
    const std::vector<float> expected = plainOnsetCurve(audio.monoPCMData);
    const std::vector<float>& curve = BeatwrightPrecisionOnsetCurveData(audio);
    ASSERT_EQ(curve.size(), expected.size());
    float peak = 0.0f;
    for (size_t i = 0; i < curve.size(); ++i) {
        EXPECT_NEAR(curve[i], expected[i], 1e-6f) << i;
        peak = std::max(peak, curve[i]);
        EXPECT_GE(curve[i], 0.0f);
    }
    EXPECT_NEAR(peak, 1.0f, 1e-6f);
    // A second request returns the stored curve, even if the samples were changed since.
    audio.monoPCMData.assign(3000, 0.0f);
    // Comparing addresses shows that the same stored object comes back; equal values alone would
    // not rule out a fresh copy. Code that replaces the samples of an audio object must not expect
    // a new curve from it.
    EXPECT_EQ(&BeatwrightPrecisionOnsetCurveData(audio), &curve);
    EXPECT_NEAR(BeatwrightPrecisionOnsetCurveData(audio)[100], expected[100], 1e-6f);

    BeatwrightDecodedPCM silent;
    silent.monoPCMData.assign(500, 0.0f);
    // Silence has no peak to scale by, so the curve has to come back as zeros of the same length,
    // not as the result of dividing by zero.
    EXPECT_EQ(BeatwrightPrecisionOnsetCurveData(silent), std::vector<float>(500, 0.0f));
    BeatwrightDecodedPCM empty;
    EXPECT_TRUE(BeatwrightPrecisionOnsetCurveData(empty).empty());
    // Even an empty curve is stored, so the optional separates a curve not yet computed from one
    // that was computed and holds nothing.
    EXPECT_TRUE(empty.precisionOnsetCurveData.has_value());
}

TEST(BeatwrightPrecisionRegression, WeightedMedian)
{
    struct Case {
        std::vector<double> values;
        std::vector<double> weights;
        double expected;
    };
    // The result is a lower median: with values 1 and 2 at equal weight, the running weight
    // reaches half of 2 at the first value, giving 1. Weights 1 and 3 need 2 of 4, reached at the
    // second. The third case shows that weights move with their values when sorted. A NaN value or
    // negative weight drops out, even where the NaN carries weight 10, and no usable weight gives
    // 0.
    const Case cases[] = {
        {{1, 2}, {1, 1}, 1},
        {{1, 2}, {1, 3}, 2},
        {{2, 1}, {3, 1}, 2},
        {{1, 2}, {0, 0}, 0},
        {{std::nan(""), 5, 7}, {10, 1, 1}, 5},
        {{3, 9, 4}, {-1, 1, 1}, 4},
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BeatwrightWeightedMedianFromArrays(c.values.data(), c.weights.data(), c.values.size()), c.expected);
    }
    // Null arrays give 0 even with a non-zero count, so the pointers must be checked before
    // anything is read.
    EXPECT_EQ(BeatwrightWeightedMedianFromArrays(nullptr, nullptr, 3), 0.0);
}

TEST(BeatwrightPrecisionRegression, RobustLine)
{
    const std::vector<double> x = {0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<double> y;
    for (double i : x) {
        y.push_back(0.25 + 0.5 * i);
    }
    const std::vector<double> w(8, 1.0);
    // Five points are refused although they lie exactly on a line; the next case shows that six
    // are enough.
    EXPECT_FALSE(BeatwrightPrecisionRegressionFromPoints({0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {1, 1, 1, 1, 1}, 1.0));

    const auto exact = BeatwrightPrecisionRegressionFromPoints(
        {0, 1, 2, 3, 4, 5}, {0.1, 0.6, 1.1, 1.6, 2.1, 2.6}, {1, 0.5, 1, 2, 1, 1}, 0.5);
    ASSERT_TRUE(exact);
    EXPECT_NEAR(BeatwrightPrecisionNumber(exact, "fitRSquared"), 1.0, 1e-12);
    EXPECT_NEAR(BeatwrightPrecisionNumber(exact, "residualSeconds"), 0.0, 1e-12);
    // The count is of beats, not of their weights, which add up to 6.5 here. Uneven weights cannot
    // move a line that passes through every point.
    EXPECT_EQ((*exact)["effectiveBeatCount"], 6);
    EXPECT_NEAR(BeatwrightPrecisionNumber(exact, "intervalSeconds"), 0.5, 1e-12);
    EXPECT_NEAR(BeatwrightPrecisionNumber(exact, "phaseSeconds"), 0.1, 1e-12);
    EXPECT_EQ((*exact)["beatResidualsMilliseconds"].size(), 6u);

    // One beat 60 ms off a 0.5 s grid is cut (beyond 0.08 × interval) and left out of the counts.
    std::vector<double> off = y;
    off[4] += 0.06;
    const auto robust = BeatwrightPrecisionRegressionFromPoints(x, off, w, 0.5);
    ASSERT_TRUE(robust);
    EXPECT_EQ((*robust)["effectiveBeatCount"], 7);
    EXPECT_EQ((*robust)["beatResidualsMilliseconds"].size(), 7u);
    EXPECT_NEAR(BeatwrightPrecisionNumber(robust, "intervalSeconds"), 0.5, 1e-9);
    // The largest error covers the beats that were kept. If the cut beat were still included, it
    // would be about 60 ms.
    EXPECT_LT(BeatwrightPrecisionNumber(robust, "beatMaxErrorMilliseconds"), 1e-6);

    // With six points one cut leaves five: no result.
    std::vector<double> six(off.begin(), off.begin() + 6);
    EXPECT_FALSE(BeatwrightPrecisionRegressionFromPoints({0, 1, 2, 3, 4, 5}, six, {1, 1, 1, 1, 1, 1}, 0.5));
    // Falling times: no line.
    EXPECT_FALSE(
        BeatwrightPrecisionRegressionFromPoints({0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {1, 1, 1, 1, 1, 1}, 0.5));

    // The starting values of -1 cannot come from this data, so they reveal whether a refused fit
    // wrote to its outputs.
    double slope = -1;
    double intercept = -1;
    // Three refusals follow: too few points, no weight at all, and equal x values, for which the
    // slope has no defined value. The slope is checked for its old value before the one call that
    // succeeds, as that call overwrites it.
    EXPECT_FALSE(BeatwrightSolveWeightedLineFromArrays(x.data(), y.data(), w.data(), 3, &slope, &intercept));
    const std::vector<double> zero(8, 0.0);
    EXPECT_FALSE(BeatwrightSolveWeightedLineFromArrays(x.data(), y.data(), zero.data(), 8, &slope, &intercept));
    const std::vector<double> same(8, 2.0);
    EXPECT_FALSE(BeatwrightSolveWeightedLineFromArrays(same.data(), y.data(), w.data(), 8, &slope, &intercept));
    EXPECT_EQ(slope, -1);
    EXPECT_TRUE(BeatwrightSolveWeightedLineFromArrays(x.data(), y.data(), w.data(), 8, &slope, &intercept));
    EXPECT_NEAR(slope, 0.5, 1e-12);
    EXPECT_NEAR(intercept, 0.25, 1e-12);
}

// The middle value is the one std::nth_element puts at n / 2, for every length up to a few
// hundred and every kind of order: random, few distinct values (many ties), all equal, sorted,
// reversed, a few outliers; with a NaN the library's choice is kept.
TEST(BeatwrightPrecisionRegression, MiddleValueIsTheOneNthElementPutsInTheMiddle)
{
    std::mt19937 random(41);
    std::uniform_real_distribution<double> spread(0.0, 0.02);
    std::uniform_int_distribution<int> level(0, 3);
    const auto kinds = {"random", "ties", "equal", "sorted", "reversed", "outliers"};
    // One scratch buffer serves all the calls on purpose: whatever an earlier, perhaps longer,
    // input left in it must not affect the next result.
    std::vector<double> scratch;
    // Copying into a std::string makes the comparisons below compare text; with plain character
    // pointers they would compare addresses.
    for (const std::string kind : kinds) {
        // Lengths 1 to 40 are each tried, then the step grows to 23 and gives 63, 86 and so on up
        // to 408. Short lengths, where special cases are likeliest, are thus covered without gaps.
        for (size_t n = 1; n <= 420; n += n < 40 ? 1 : 23) {
            std::vector<double> values(n);
            for (size_t i = 0; i < n; ++i) {
                if (kind == "ties") {
                    values[i] = 0.001 * level(random);
                } else if (kind == "equal") {
                    values[i] = 0.004;
                } else {
                    values[i] = spread(random);
                }
            }
            if (kind == "sorted") {
                std::sort(values.begin(), values.end());
            } else if (kind == "reversed") {
                std::sort(values.rbegin(), values.rend());
            } else if (kind == "outliers") {
                for (size_t i = 0; i < n; i += 7) {
                    // Every seventh value is lifted to 3 or more, while the others stay at or
                    // below 0.02, so a middle guessed from the overall range would be far off.
                    values[i] = 3.0 + static_cast<double>(i);
                }
            }
            std::vector<double> expected = values;
            std::nth_element(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n / 2), expected.end());
            // Equality is exact because the result must be an element of the input, not an
            // average. For an even length this is the upper of the two middle values: with four
            // values it is the one at sorted index 2.
            ASSERT_EQ(BeatwrightPrecisionMiddleValue(values, scratch), expected[n / 2]) << kind << " " << n;
        }
    }
    std::vector<double> none;
    EXPECT_EQ(BeatwrightPrecisionMiddleValue(none, scratch), 0.0);
    std::vector<double> holed = {0.3, NAN, 0.1, 0.2, 0.5, 0.4, 0.7};
    std::vector<double> expected = holed;
    std::nth_element(expected.begin(), expected.begin() + 3, expected.end());
    const double middle = BeatwrightPrecisionMiddleValue(holed, scratch);
    // NaN is unequal to itself, so agreement on NaN needs its own test beside the plain
    // comparison.
    EXPECT_TRUE(middle == expected[3] || (std::isnan(middle) && std::isnan(expected[3])));
}

TEST(BeatwrightPrecisionRegression, RefinedOnsetTime)
{
    const std::vector<float> curve = clickCurve(2.0, 120.0, 0.25);
    double activation = -1;
    // The click lies about 10 ms before the expected time of 0.26 s. The refined time must be that
    // of the curve's largest sample near it, and the activation is the height there.
    const double t = BeatwrightPrecisionRefinedOnsetTime(curve.data(), curve.size(), 22050.0, 0.26, 0.02, &activation);
    EXPECT_NEAR(t, std::llround(0.25 * 22050.0) / 22050.0, 1e-9);
    EXPECT_NEAR(activation, 1.0, 1e-9);
    // A window past the end of the curve: the expected time, activation 0.
    EXPECT_EQ(BeatwrightPrecisionRefinedOnsetTime(curve.data(), curve.size(), 22050.0, 5.0, 0.02, &activation), 5.0);
    EXPECT_EQ(activation, 0.0);
    // A window reaching before the start is cut at sample 0.
    EXPECT_NEAR(BeatwrightPrecisionRefinedOnsetTime(curve.data(), curve.size(), 22050.0, -0.005, 0.01, &activation),
        0.0, 1e-12);
    // With no curve the expected time is handed back, and the activation pointer may be null for
    // callers that do not need it.
    EXPECT_EQ(BeatwrightPrecisionRefinedOnsetTime(nullptr, 0, 22050.0, 1.5, 0.02, nullptr), 1.5);
}

TEST(BeatwrightPrecisionSeeds, CandidateLists)
{
    const BeatwrightJSON config = BeatwrightJSON::object();
    // The seven tempi are the fit's own and 0.1, 0.2 and 0.4 % to each side: 128 × 0.996 = 127.488
    // and 128 × 1.004 = 128.512. The list compares exactly, so its ascending order matters as
    // well.
    EXPECT_EQ(BeatwrightPrecisionCandidateBPMs(fitAt(128, 4), config),
        (std::vector<double>{127.488, 127.744, 127.872, 128, 128.128, 128.256, 128.512}));
    BeatwrightGlobalFit three = fitAt(90, 3);
    BeatwrightJSON entry = BeatwrightJSON::object();
    entry["bpm"] = 60.0;
    // The hypothesis at 60 BPM is two thirds of this fit's 90. In meter 3 it brings in no tempi
    // near 60; the list stays at 90 and 0.25 % to each side.
    three.hypothesisSummary = {entry};
    EXPECT_EQ(BeatwrightPrecisionCandidateBPMs(three, config), (std::vector<double>{89.775, 90, 90.225}));
    EXPECT_EQ(BeatwrightPrecisionCandidateBPMs(fitAt(115, 4), config).size(), 5u);
    EXPECT_EQ(BeatwrightPrecisionCandidateBPMs(fitAt(110, 4), config).size(), 9u);
    EXPECT_EQ(BeatwrightPrecisionCandidateBPMs(fitAt(150, 4), config).size(), 9u);
    BeatwrightGlobalFit tooFast = fitAt(221, 4);
    tooFast.sourceAnchorAlignment = 0.5; // no half-time seed
    // A fit above 220 BPM gives an empty list; the tempo is not pulled back to the limit.
    EXPECT_EQ(BeatwrightPrecisionCandidateBPMs(tooFast, config), std::vector<double>{});

    BeatwrightGlobalFit slow = fitAt(80, 4);
    // A low alignment of 0.3 adds the double tempo with the same relative spread: 79.2 and 158.4
    // both lie 1 % below their centres, 80 and 160. At 0.45 the double is dropped and the five
    // tempi around 80 remain.
    slow.sourceAnchorAlignment = 0.3;
    EXPECT_EQ(BeatwrightPrecisionCandidateBPMs(slow, config),
        (std::vector<double>{79.2, 79.6, 80, 80.4, 80.8, 158.4, 159.2, 160, 160.8, 161.6}));
    slow.sourceAnchorAlignment = 0.45;
    EXPECT_EQ(BeatwrightPrecisionCandidateBPMs(slow, config).size(), 5u);

    // Hypothesis entries seed the list (at least four of them); one 0.01 BPM away adds nothing.
    BeatwrightGlobalFit ranked = fitAt(128, 4);
    for (double bpm : {128.01, 0.0, 64.0, 96.0, 100.0, 190.0}) {
        BeatwrightJSON e = BeatwrightJSON::object();
        e["bpm"] = bpm;
        ranked.hypothesisSummary.push_back(e);
    }
    BeatwrightJSON limited = BeatwrightJSON::object();
    limited["precisionHypothesisSeedLimit"] = 2;
    const auto fromFour = BeatwrightPrecisionCandidateBPMs(ranked, limited);
    EXPECT_EQ(fromFour.size(), 7u + 7u + 7u); // 128, then 64 and 96 (128.01 collides, 0 is skipped)
    // Without the limit the sixth entry is reached as well, so 100 and 190 join 128, 64 and 96:
    // five seeds of seven tempi.
    EXPECT_EQ(BeatwrightPrecisionCandidateBPMs(ranked, config).size(), 7u * 5u);
}

TEST(BeatwrightPrecisionSeeds, AddingAndFamilies)
{
    std::vector<double> set;
    BeatwrightAddPrecisionCandidate(set, 120.0);
    // 120.011 is too close to 120 and is dropped, while 120.0131 is far enough away and is stored
    // rounded to 120.013. The range test precedes the rounding: 220.0004 and 39.9999 would round
    // to the allowed limits 220 and 40, yet both are refused. Accepted values keep their order of
    // arrival.
    BeatwrightAddPrecisionCandidate(set, 120.011);
    BeatwrightAddPrecisionCandidate(set, 220.0004);
    BeatwrightAddPrecisionCandidate(set, 39.9999);
    BeatwrightAddPrecisionCandidate(set, 120.0131);
    BeatwrightAddPrecisionCandidate(set, 40.0);
    EXPECT_EQ(set, (std::vector<double>{120.0, 120.013, 40.0}));

    struct Case {
        int64_t meter;
        double bpm;
        double reference;
        double expected;
    };
    // The result is the tempo times a simple ratio that brings it towards the reference: 50
    // doubles to 100, 120 becomes 80 by two thirds, and 500 becomes 166.67 by one third. The meter
    // matters, as 25 against 52 gives 100 in four but 50 in three. A zero tempo or reference gives
    // 0, and so does 10 BPM in three, where no match is found.
    const Case cases[] = {
        {4, 50, 100, 100},
        {4, 25, 52, 100},
        {3, 25, 52, 50},
        {4, 120, 80, 80},
        {3, 90, 120, 120},
        {4, 0, 100, 0},
        {4, 100, 0, 0},
        {4, 500, 100, 166.66666666666666},
        {3, 10, 100, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(BeatwrightNearestFamilyNormalizedBPM(c.meter, c.bpm, c.reference), c.expected, 1e-9)
            << c.meter << " " << c.bpm << " " << c.reference;
    }
}

TEST(BeatwrightPrecisionSeeds, SupportAnchorAndTrackingSeeds)
{
    // Support seeds: intervals of 0.5 s, one of them over two indices.
    BeatwrightGlobalFit fit = fitAt(120, 4);
    auto support = std::make_shared<BeatwrightRouteGridSupport>();
    support->beatIndicesData = {0, 1, 2, 4, 5, 6, 7, 8};
    support->beatTimesAbsoluteData = {0.0, 0.5, 1.0, 2.0, 2.5, 3.0, 3.25, 4.9};
    support->supportScore = 1.0;
    fit.selectedSupports = {support};
    EXPECT_TRUE(BeatwrightPrecisionSupportSeedBPMs(fit).empty()); // 0.25 and 1.65 s leave five good ones
    // Moving the last two beats onto the grid makes all seven intervals 0.5 s, including the one
    // from index 2 to 4, whose 1.0 s is divided by two.
    support->beatTimesAbsoluteData[6] = 3.5;
    support->beatTimesAbsoluteData[7] = 4.0;
    EXPECT_EQ(BeatwrightPrecisionSupportSeedBPMs(fit), std::vector<double>{120.0});
    fit.intervalSeconds = 0.0;
    // A fit without an interval offers nothing to judge the measured intervals against, so even
    // these regular beats give no seed.
    EXPECT_TRUE(BeatwrightPrecisionSupportSeedBPMs(fit).empty());

    // Source anchors: each nearby anchor counts; tracked tempi need three in agreement.
    BeatwrightGlobalFit anchored = fitAt(120, 4);
    anchored.selectedSupports
        = {trackedSupport(60.2, candidate(60.2, 120.4)), trackedSupport(119.8, candidate(59.9, 119.8))};
    EXPECT_EQ(BeatwrightPrecisionSourceAnchorBPMs(anchored), (std::vector<double>{120.4, 119.8}));
    EXPECT_TRUE(BeatwrightPrecisionTrackingConsensusBPMs(anchored).empty());
    // The third support completes the agreement. The tracked 60.2 counts as 120.4 at double tempo,
    // and the middle of 119.8, 120.1 and 120.4 is 120.1.
    anchored.selectedSupports.push_back(trackedSupport(120.1, candidate(120.1, 120.1)));
    const auto consensus = BeatwrightPrecisionTrackingConsensusBPMs(anchored);
    EXPECT_EQ(consensus, (std::vector<double>{120.1}));
    // An anchor beyond the tolerance (0.42 BPM at 120) is not recorded.
    BeatwrightGlobalFit far = fitAt(120, 4);
    far.selectedSupports = {trackedSupport(121.0, candidate(121.0, 121.0))};
    EXPECT_TRUE(BeatwrightPrecisionSourceAnchorBPMs(far).empty());
}

TEST(BeatwrightPrecisionEvaluation, CandidateRangeAndPhase)
{
    const std::vector<float> curve = clickCurve(20.0, 120.0, 0.4);
    const float* c = curve.data();
    const uint64_t n = curve.size();
    EXPECT_FALSE(BeatwrightPrecisionEvaluateCandidate(c, n, 12, 22050.0, 20.0, 0.0, 39.9, 0.1));
    EXPECT_FALSE(BeatwrightPrecisionEvaluateCandidate(c, n, 12, 22050.0, 20.0, 0.0, 220.1, 0.1));
    // The limits of 40 and 220 BPM are themselves allowed. At 40 BPM a beat lasts 1.5 s, which is
    // three clicks of this curve, so the beats can still land on clicks.
    EXPECT_TRUE(BeatwrightPrecisionEvaluateCandidate(c, n, 12, 22050.0, 20.0, 0.0, 40.0, 0.1));
    const std::vector<float> fast = clickCurve(20.0, 220.0, 0.1);
    EXPECT_TRUE(BeatwrightPrecisionEvaluateCandidate(fast.data(), fast.size(), 12, 22050.0, 20.0, 0.0, 220.0, 0.1));
    // At 220 BPM the 120 BPM clicks meet few of the expected beats: no grid.
    EXPECT_FALSE(BeatwrightPrecisionEvaluateCandidate(c, n, 12, 22050.0, 20.0, 0.0, 220.0, 0.1));

    const auto result = BeatwrightPrecisionEvaluateCandidate(c, n, 12, 22050.0, 20.0, -0.1, 120.0, 0.1);
    ASSERT_TRUE(result);
    EXPECT_NEAR(BeatwrightPrecisionNumber(result, "bpm"), 120.0, 0.001);
    EXPECT_NEAR(BeatwrightPrecisionNumber(result, "phaseSeconds"), 0.4, 0.0001); // base phase 0.4, not −0.1
    // Clicks from 0.4 s to 19.9 s make 40 beats, so the tolerance of 0.03 lets one beat at the
    // edge go missing (39 / 40 = 0.975) but not two.
    EXPECT_NEAR(BeatwrightPrecisionNumber(result, "coverage"), 1.0, 0.03);
    EXPECT_GT(BeatwrightPrecisionNumber(result, "meanPeak"), 0.9);
    // The source label is absent here; the refit from selected supports, tested below, does set
    // one, which tells the two kinds of result apart.
    EXPECT_FALSE(result->contains("precisionSource"));

    // A stated duration longer than the curve walks no further than the curve.
    const auto stated = BeatwrightPrecisionEvaluateCandidate(c, n, 12, 22050.0, 1e9, -0.1, 120.0, 0.1);
    ASSERT_TRUE(stated);
    EXPECT_EQ(*stated, *result);
}

// Clicks only in the first seconds, then silence: the first six windows of a phase step count
// even off the onsets, and in silence each window's largest sample is its first, so those six
// points lie on a perfect line at a wrong phase and tempo. Such a step makes no grid.
TEST(BeatwrightPrecisionEvaluation, WindowsWithoutOnsetsMakeNoGrid)
{
    std::vector<float> curve = clickCurve(2.4, 120.0, 0.1);
    // Only five clicks, from 0.1 s to 2.1 s, stand at the start of 30 s. The tempo tried is 134,
    // not their 120, so a result could come only from silent windows.
    curve.resize(static_cast<size_t>(30.0 * 22050.0), 0.0f);
    EXPECT_FALSE(BeatwrightPrecisionEvaluateCandidate(curve.data(), curve.size(), 12, 22050.0, 30.0, 0.0, 134.0, 0.1));
    // With clicks throughout, the grid is found at the clicks.
    const std::vector<float> clicks = clickCurve(30.0, 134.0, 0.1);
    // The starting phase is 50 ms early, so the search has to move it to the clicks; simply
    // returning its input would fail.
    const auto result
        = BeatwrightPrecisionEvaluateCandidate(clicks.data(), clicks.size(), 12, 22050.0, 30.0, 0.05, 134.0, 0.1);
    ASSERT_TRUE(result);
    EXPECT_NEAR(BeatwrightPrecisionNumber(result, "bpm"), 134.0, 0.002);
    EXPECT_NEAR(BeatwrightPrecisionNumber(result, "phaseSeconds"), 0.1, 0.0005);
}

TEST(BeatwrightPrecisionEvaluation, SupportRefit)
{
    const std::vector<float> curve = clickCurve(10.0, 120.0, 0.0);
    BeatwrightGlobalFit fit = fitAt(120, 4);
    auto a = std::make_shared<BeatwrightRouteGridSupport>();
    auto b = std::make_shared<BeatwrightRouteGridSupport>();
    for (int64_t k = 0; k < 5; ++k) {
        a->beatIndicesData.push_back(k);
        a->beatTimesAbsoluteData.push_back(0.5 * k + 0.004);
    }
    a->supportScore = 0.8;
    b->beatIndicesData = {0, 4};
    b->beatTimesAbsoluteData = {-0.002, 1.996};
    b->supportScore = 0.8;
    fit.selectedSupports = {a, b};
    // The supports hold seven points, but both contain indices 0 and 4, so they cover five
    // different beats and give no result. Index 12, added next, is the sixth.
    EXPECT_FALSE(BeatwrightPrecisionResultFromSelectedSupports(curve.data(), curve.size(), fit, 22050.0));
    b->beatIndicesData.push_back(12);
    b->beatTimesAbsoluteData.push_back(6.003);
    const auto refit = BeatwrightPrecisionResultFromSelectedSupports(curve.data(), curve.size(), fit, 22050.0);
    ASSERT_TRUE(refit);
    EXPECT_EQ((*refit)["precisionSource"], "selected-supports");
    EXPECT_NEAR(BeatwrightPrecisionNumber(refit, "bpm"), 120.0, 0.2);
    EXPECT_NEAR(BeatwrightPrecisionNumber(refit, "coverage"), 1.0, 1e-12);
    EXPECT_GT(BeatwrightPrecisionNumber(refit, "meanPeak"), 0.5);

    // A pair 10 % off the median interval: both weights × 0.22; 6 % off: × 0.6.
    const std::vector<double> xs = {0, 1, 2, 3, 4, 5, 6};
    std::vector<double> ws(7, 1.0);
    // The interval from the fourth to the fifth point is 0.55 s against a median of 0.5. Since
    // either of its ends may be the misplaced one, both lose weight.
    BeatwrightPrecisionDiscountInconsistentIntervals(xs, {0.0, 0.5, 1.0, 1.5, 2.05, 2.55, 3.05}, ws);
    EXPECT_EQ(ws, (std::vector<double>{1, 1, 1, 0.22, 0.22, 1, 1}));
    // The function multiplies the weights in place, so they must be set back to 1 before each case
    // or the reductions would pile up.
    ws.assign(7, 1.0);
    BeatwrightPrecisionDiscountInconsistentIntervals(xs, {0.0, 0.5, 1.0, 1.5, 2.03, 2.53, 3.03}, ws);
    EXPECT_EQ(ws, (std::vector<double>{1, 1, 1, 0.6, 0.6, 1, 1}));
    // A point between two deviating pairs is reduced twice.
    ws.assign(7, 1.0);
    // The fifth point now ends an interval of 0.55 s and starts one of 0.45 s, both 10 % off,
    // hence 0.22 × 0.22 = 0.0484.
    BeatwrightPrecisionDiscountInconsistentIntervals(xs, {0.0, 0.5, 1.0, 1.5, 2.05, 2.5, 3.0}, ws);
    EXPECT_NEAR(ws[4], 0.22 * 0.22, 1e-15);
    // Fewer than four intervals change nothing.
    std::vector<double> few(4, 1.0);
    // The intervals of 0.5, 0.7 and 0.3 s vary widely, so unchanged weights show that the small
    // number of intervals is what stops the reduction.
    BeatwrightPrecisionDiscountInconsistentIntervals({0, 1, 2, 3}, {0, 0.5, 1.2, 1.5}, few);
    EXPECT_EQ(few, std::vector<double>(4, 1.0));
}
