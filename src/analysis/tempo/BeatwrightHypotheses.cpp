/*
 * Gathers weighted tempo votes from the tracked routes, merges neighbouring votes into clusters
 * and returns the cluster centres, heaviest first. The expansion step then adds related tempi for
 * the leading entries of such a list, so the order of the list decides which tempi get relatives
 * and which of two close values stays. Ratio tables chosen by meter decide whether a source
 * candidate's hints may vote at all, and a separate strict test admits fast triplet hints in the 4
 * path. The two hint collectors read the routes directly and skip the clustering.
 */
#include "analysis/tempo/BeatwrightHypotheses.h"

#include <algorithm>
#include <cmath>

#include "analysis/tempo/BeatwrightConfiguration.h"

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

bool near(double r, double x, double t)
{
    return std::fabs(r - x) <= t;
}

struct PoolEntry {
    double bpm;
    double weight;
};

struct Cluster {
    double center;
    double weight;
};

// Compares for exact equality, which suffices because the callers round to 0.001 BPM first.
// Insertion order is kept.
void appendUnique(std::vector<double>& list, double value)
{
    if (std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(value);
    }
}

} // namespace

const std::vector<double>& BeatwrightMeterFamilies(int64_t meterNumerator)
{
    static const std::vector<double> three = {1.0, 1.5, 2.0 / 3.0, 4.0 / 3.0, 0.75};
    static const std::vector<double> four = {1.0, 2.0, 0.5};
    return meterNumerator == 3 ? three : four;
}

const std::vector<BeatwrightRatioTolerance>& BeatwrightRelationTable(int64_t meterNumerator)
{
    static const std::vector<BeatwrightRatioTolerance> three = {
        {1.0, 0.05}, {1.5, 0.09}, {2.0 / 3.0, 0.08}, {4.0 / 3.0, 0.08}, {0.75, 0.06}, {3.0, 0.16}, {1.0 / 3.0, 0.08}};
    static const std::vector<BeatwrightRatioTolerance> four = {{1.0, 0.05}, {2.0, 0.12}, {0.5, 0.08}};
    return meterNumerator == 3 ? three : four;
}

// The tolerance applies to a / b, so swapping the arguments can change the answer. In meter 4, 100
// against 175 gives 0.571, within 0.08 of 0.5, but 175 against 100 gives 1.75, too far from 2. A
// tempo that is zero, negative or NaN is related to nothing.
bool BeatwrightBPMsRelatedForMeter(int64_t meterNumerator, double a, double b)
{
    if (!(a > 0.0) || !(b > 0.0)) {
        return false;
    }
    const double r = a / b;
    for (const auto& row : BeatwrightRelationTable(meterNumerator)) {
        if (near(r, row.ratio, row.tolerance)) {
            return true;
        }
    }
    return false;
}

const std::vector<BeatwrightAlignmentRow>& BeatwrightAlignmentTable(int64_t meterNumerator)
{
    static const std::vector<BeatwrightAlignmentRow> three = {
        {{{1.0, 0.045}}, 1.0},
        {{{1.5, 0.09}, {2.0 / 3.0, 0.07}}, 0.84},
        {{{4.0 / 3.0, 0.08}, {0.75, 0.06}}, 0.9},
        {{{2.0, 0.12}, {0.5, 0.08}}, 0.46},
        {{{3.0, 0.16}, {1.0 / 3.0, 0.08}}, 0.22},
    };
    static const std::vector<BeatwrightAlignmentRow> four = {
        {{{1.0, 0.045}}, 1.0},
        {{{2.0, 0.12}, {0.5, 0.08}}, 0.74},
        {{{1.5, 0.1}, {2.0 / 3.0, 0.07}}, 0.62},
        {{{3.0, 0.18}, {1.0 / 3.0, 0.08}}, 0.28},
    };
    return meterNumerator == 3 ? three : four;
}

// Some windows overlap, so the row order matters. In meter 3 a ratio of 0.72 fits both 2/3 and
// 0.75, and returns 0.84 because the 2/3 row is tested first.
double BeatwrightInternalFamilyAlignment(int64_t meterNumerator, double a, double b)
{
    if (!(a > 0.0) || !(b > 0.0)) {
        return 0.0;
    }
    const double r = a / b;
    for (const auto& row : BeatwrightAlignmentTable(meterNumerator)) {
        for (const auto& window : row.windows) {
            if (near(r, window.ratio, window.tolerance)) {
                return row.value;
            }
        }
    }
    return 0.0;
}

bool BeatwrightHintRelatedForMeterPath(int64_t meterNumerator, double hint, double sourceBPM)
{
    if (meterNumerator == 4) {
        // The threshold lets through the rows worth 1.0, 0.74 and 0.62 and stops the 0.28 row.
        // Meter 4 hints may therefore stand at 1.5 or 2/3 of the source, ratios its relation table
        // does not hold.
        return BeatwrightInternalFamilyAlignment(4, hint, sourceBPM) >= 0.58;
    }
    return BeatwrightBPMsRelatedForMeter(meterNumerator, hint, sourceBPM);
}

// Accepts only a fast hint near 1.5 times the canonical tempo of a slow source, on a route with
// high confidence, score and ambiguity. A hint of 198 with source 66 and canonical 132 passes the
// tempo tests, since 198 / 132 is 1.5. The comparisons are written so that NaN fails them.
bool BeatwrightAllowStrongTripletHintForFourFour(const BeatwrightRouteEvaluation* route, double x)
{
    if (route == nullptr || !(x >= 170.0 && x <= 220.0) || !route->trackingResult) {
        return false;
    }
    const auto& t = *route->trackingResult;
    const auto& s = t.sourceCandidate();
    if (!s || !(s->bpm() > 0.0) || !(s->familyCanonicalBPM() > 0.0)) {
        return false;
    }
    if (!(s->bpm() >= 60.0 && s->bpm() <= 75.0)
        || !(s->familyCanonicalBPM() >= 120.0 && s->familyCanonicalBPM() <= 150.0)) {
        return false;
    }
    if (!(std::fabs(x / std::max(s->familyCanonicalBPM(), kEpsilon) - 1.5) <= 0.08)) {
        return false;
    }
    return t.totalConfidence() >= 0.82 && route->baseScore >= 0.68 && t.ambiguityScore() >= 0.98;
}

// Gives close values one common form for comparison: 119.9996 becomes 120.0. The input must be
// finite and small enough for the scaled value to fit the integer.
double BeatwrightRoundedBPM(double bpm)
{
    return static_cast<double>(std::llround(bpm * 1000.0)) / 1000.0;
}

std::vector<double> BeatwrightClusteredHypotheses(
    const BeatwrightSegmentList& segments, int64_t meterNumerator, const BeatwrightJSON& configuration)
{
    const double width = BeatwrightConfigurationDouble(configuration, "hypothesisClusterWidthBPM", 0.35);
    // A configured limit below 6 is raised to 6, which also keeps a negative value out of the cast
    // to size_t below.
    const int64_t limit = std::max<int64_t>(6, BeatwrightConfigurationInteger(configuration, "hypothesisLimit", 18));

    std::vector<PoolEntry> pool;
    for (const auto& segment : segments) {
        for (const auto& route : segment->routes) {
            if (!route->trackingResult) {
                continue;
            }
            // The floor lets a route with a zero score still cast a small vote.
            const double w = std::max(route->baseScore, 0.05);
            const auto& t = *route->trackingResult;
            pool.push_back({t.bpm(), w});
            // Adds the converted tempo beside the tracked one, at slightly less weight. Tracked
            // tempi of 80 and 160 both add a vote at 120, so such routes strengthen the same
            // cluster.
            if (meterNumerator == 3) {
                if (t.bpm() >= 70.0 && t.bpm() <= 90.0) {
                    pool.push_back({1.5 * t.bpm(), 0.9 * w});
                }
                if (t.bpm() >= 145.0 && t.bpm() <= 180.0) {
                    pool.push_back({0.75 * t.bpm(), 0.92 * w});
                }
            }
            if (const auto& s = t.sourceCandidate()) {
                for (double h : s->familyHints()) {
                    if (!(h >= 40.0 && h <= 220.0)) {
                        continue;
                    }
                    const bool related = BeatwrightHintRelatedForMeterPath(meterNumerator, h, s->bpm());
                    // Covers hints the family test rejects: 198 against source 66 has ratio 3,
                    // worth only 0.28. When both tests pass, the higher weight of 0.92 applies.
                    const bool allowed
                        = meterNumerator == 4 && BeatwrightAllowStrongTripletHintForFourFour(route.get(), h);
                    if (related || allowed) {
                        pool.push_back({h, allowed ? 0.92 * w : 0.84 * w});
                    }
                }
            }
            if (route->features) {
                const double dominant = route->features->dominantLocalBPM();
                if (dominant >= 40.0 && dominant <= 220.0) {
                    pool.push_back({dominant, 0.55 * w});
                }
            }
        }
    }
    // Clustering looks only at the last cluster, so the votes must arrive in ascending tempo.
    std::stable_sort(pool.begin(), pool.end(), [](const auto& a, const auto& b) { return a.bpm < b.bpm; });

    std::vector<Cluster> clusters;
    for (const auto& entry : pool) {
        // The distance is taken to the moving centre, so a cluster can grow wider than `width`.
        // With equal weights and width 0.35, 120.0 and 120.3 merge at 120.15, and 120.45 still
        // joins, 0.45 above the first vote.
        if (!clusters.empty() && std::fabs(entry.bpm - clusters.back().center) <= width) {
            Cluster& c = clusters.back();
            const double merged = c.weight + entry.weight;
            c.center = (c.center * c.weight + entry.bpm * entry.weight) / std::max(merged, kEpsilon);
            c.weight = merged;
        } else {
            clusters.push_back({entry.bpm, entry.weight});
        }
    }
    // Heaviest first, so the limit cuts the weakest clusters. Between equal weights the slower
    // tempo stays ahead, because the sort is stable.
    std::stable_sort(
        clusters.begin(), clusters.end(), [](const auto& a, const auto& b) { return a.weight > b.weight; });
    std::vector<double> centres;
    for (size_t i = 0; i < std::min<size_t>(static_cast<size_t>(limit), clusters.size()); ++i) {
        centres.push_back(clusters[i].center);
    }
    return centres;
}

std::vector<double> BeatwrightStrongTripletHintHypotheses(const BeatwrightSegmentList& segments)
{
    std::vector<double> result;
    for (const auto& segment : segments) {
        for (const auto& route : segment->routes) {
            if (!route->trackingResult) {
                continue;
            }
            const auto& s = route->trackingResult->sourceCandidate();
            if (!s || !(s->familyCanonicalBPM() > 0.0)) {
                continue;
            }
            for (double h : s->familyHints()) {
                if (!BeatwrightAllowStrongTripletHintForFourFour(route.get(), h)) {
                    continue;
                }
                appendUnique(result, BeatwrightRoundedBPM(h));
                // The exact triplet of the canonical tempo joins the hint itself. A hint of 200
                // with canonical 132 yields 200 and 198; canonical 150 would give 225, which is
                // out of range.
                const double triplet = 1.5 * s->familyCanonicalBPM();
                if (triplet >= 170.0 && triplet <= 220.0) {
                    appendUnique(result, BeatwrightRoundedBPM(triplet));
                }
            }
        }
    }
    return result;
}

std::vector<double> BeatwrightStrongThreeBeatHintHypotheses(const BeatwrightSegmentList& segments)
{
    std::vector<double> result;
    for (const auto& segment : segments) {
        for (const auto& route : segment->routes) {
            if (!route->trackingResult) {
                continue;
            }
            const double h = route->trackingResult->bpm();
            // Routes scoring below 0.34 are left out here, whereas the clustering lets them vote
            // with low weight.
            if (!(h > 0.0) || !(route->baseScore >= 0.34)) {
                continue;
            }
            if (h >= 145.0 && h <= 180.0) {
                appendUnique(result, BeatwrightRoundedBPM(0.75 * h));
            }
            if (h >= 70.0 && h <= 90.0) {
                appendUnique(result, BeatwrightRoundedBPM(1.5 * h));
            }
        }
    }
    return result;
}

// The earlier member wins: with 127.0 in the set, 127.1 is dropped and the set stays as it is.
// Callers should append the tempi that matter most first.
void BeatwrightAppendHypothesis(std::vector<double>& orderedSet, double bpm)
{
    if (!(bpm >= 40.0 && bpm <= 220.0)) {
        return;
    }
    const double rounded = BeatwrightRoundedBPM(bpm);
    for (double existing : orderedSet) {
        if (std::fabs(existing - rounded) <= 0.18) {
            return;
        }
    }
    orderedSet.push_back(rounded);
}

std::vector<double> BeatwrightExpandedHypothesesForMeter(const std::vector<double>& hypotheses, int64_t meterNumerator)
{
    std::vector<double> set;
    // Only the first eight entries get relatives; later ones can enter only as themselves.
    const size_t k = std::min<size_t>(8, hypotheses.size());
    for (size_t i = 0; i < hypotheses.size(); ++i) {
        const double x = hypotheses[i];
        // In meter 4 a tempo below 60 is replaced by its double, so 50 enters as 100. Past the
        // eighth entry it is dropped without a replacement.
        if (!(meterNumerator == 4 && x < 60.0)) {
            BeatwrightAppendHypothesis(set, x);
        }
        if (i >= k) {
            continue;
        }
        if (meterNumerator == 3) {
            if (x >= 70.0 && x <= 90.0) {
                BeatwrightAppendHypothesis(set, 1.5 * x);
            }
            if (x >= 145.0 && x <= 180.0) {
                BeatwrightAppendHypothesis(set, 0.75 * x);
            }
        } else if (meterNumerator == 4 && x < 60.0) {
            // The doubled value still passes the range check, so an input below 20 adds nothing.
            BeatwrightAppendHypothesis(set, 2.0 * x);
        } else if (meterNumerator == 4) {
            // An input of 100 adds 200, 150 and 66.667 after itself. Its half, 50, fails the floor
            // of 60, which lets halving start only at 120.
            if (x <= 110.0) {
                BeatwrightAppendHypothesis(set, 2.0 * x);
            }
            if (x >= 60.0 && x <= 100.0) {
                BeatwrightAppendHypothesis(set, 1.5 * x);
            }
            if (x >= 86.0 && x <= 220.0 && 0.5 * x >= 60.0) {
                BeatwrightAppendHypothesis(set, 0.5 * x);
            }
            if (x >= 90.0 && x <= 180.0 && (2.0 / 3.0) * x >= 60.0) {
                BeatwrightAppendHypothesis(set, (2.0 / 3.0) * x);
            }
        }
    }
    return set;
}
