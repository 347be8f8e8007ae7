/*
 * Lays an evenly spaced beat grid over a route's activation curve, scores how well the peaks
 * follow it, and fits one line through the beats of many routes. A grid is an interval and a phase
 * in seconds, and beat k lies at k times the interval plus the phase in track time. Beat indices
 * from different segments can therefore share one regression only if they were matched against the
 * same grid. The remaining functions rate how tempos relate and whether the activation between
 * beats points to triplets.
 */
#include "analysis/tempo/BeatwrightGridMatching.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/tempo/BeatwrightConfiguration.h"
#include "analysis/tempo/BeatwrightHypotheses.h"

namespace {

// Weights and sums of squares at or below this count as zero, which guards the divisions and the
// angle below.
constexpr double kEpsilon = 2.220446049250313e-16;
constexpr double kTwoPi = 6.283185307179586;
// More grid positions on one segment than this means an interval no music has; matching them
// all would only stall the analysis.
constexpr double kMaximumGridPositions = 1.0e6;

} // namespace

// Stores the number of supports, not the supports themselves. The fallback test looks up "bpm",
// "score" and "globalGridResidual" by these names in a fit's hypothesis summary, so renaming them
// here would make it read zeros.
BeatwrightJSON BeatwrightHypothesisSummaryEntry(const BeatwrightGlobalFit& fit, double seedBPM)
{
    BeatwrightJSON entry = BeatwrightJSON::object();
    entry["seedBPM"] = seedBPM;
    entry["bpm"] = fit.bpm;
    entry["score"] = fit.score;
    entry["globalGridResidual"] = fit.globalGridResidual;
    entry["supportRatio"] = fit.supportRatio;
    entry["beatConfidence"] = fit.beatConfidence;
    entry["meterConfidence"] = fit.meterConfidence;
    entry["sourceAnchorAlignment"] = fit.sourceAnchorAlignment;
    entry["selectedSupportCount"] = static_cast<uint64_t>(fit.selectedSupports.size());
    entry["meter"] = BeatwrightMeterString(fit.meterNumerator);
    return entry;
}

// Averages the routes' first beats as angles on a circle one interval long. With an interval of
// 0.5 s, phases of 0.01 and 0.49 average to about 0, where a plain mean would give 0.25, the
// opposite side.
double BeatwrightWeightedCircularPhaseSeconds(const BeatwrightSegmentList& segments, double interval)
{
    if (!(interval > 0.0)) {
        return 0.0;
    }
    double s = 0.0;
    double c = 0.0;
    for (const auto& segment : segments) {
        for (const auto& route : segment->routes) {
            if (!route->trackingResult || route->trackingResult->beatTimesData().empty()) {
                continue;
            }
            const double start = segment->segment ? segment->segment->startTime() : 0.0;
            const double t = start + route->trackingResult->beatTimesData()[0];
            const double angle = kTwoPi * std::fmod(t, interval) / interval;
            // The constant part lets a route with a base score of 0 still have a say.
            const double w = 0.5 + route->baseScore;
            s += w * std::sin(angle);
            c += w * std::cos(angle);
        }
    }
    // No beats at all, or beats that cancel each other out, have no direction, so the phase is 0.
    if (std::fabs(s) <= kEpsilon && std::fabs(c) <= kEpsilon) {
        return 0.0;
    }
    double phi = std::atan2(s, c);
    // atan2 also returns negative angles; a full turn is added so that the phase isn't negative.
    // Minus a quarter turn becomes three quarters, or 0.375 s of a 0.5 s interval.
    if (phi < 0.0) {
        phi += kTwoPi;
    }
    return phi / kTwoPi * interval;
}

// Looks for the strongest activation near each grid position, moves the found peaks towards a
// common line and scores the result. The radius ratio is the search distance as a share of the
// interval. Returns null when the route lacks features or a segment, the curve or interval is
// unusable, the grid is too dense, or fewer than four peaks are found.
BeatwrightRouteGridSupportPtr BeatwrightMatchRouteToGrid(const BeatwrightRouteEvaluationPtr& route,
    int64_t meterNumerator, double seedBPM, double interval, double phase, double radiusRatio,
    const MVCurveWindowMaxima* maxima)
{
    if (!route || !route->features || !route->segment) {
        return nullptr;
    }
    const std::vector<float>& activation = route->features->fusedActivationData();
    const float* a = activation.data();
    const uint64_t n = activation.size();
    const double fr = route->features->frameRate();
    if (n == 0 || !(fr > 0.0) || !(interval > 0.0)) {
        return nullptr;
    }
    // A table built over another curve would give wrong peaks, so it is ignored and the plain scan
    // is used.
    if (maxima != nullptr && (maxima->curve() != a || maxima->size() != n)) {
        maxima = nullptr;
    }
    const double segStart = route->segment->startTime();
    const double segEnd = segStart + route->segment->duration();
    // The radius is in frames and at least one; reach is the same distance in seconds. An interval
    // of 0.5 s at 100 frames per second with a ratio of 0.1 gives 5 frames and 0.05 s.
    const double radius = std::max(1.0, interval * fr * radiusRatio);
    const double reach = radius / fr;
    // Rounds outwards, so the loop checks each position again. A segment starting at 30 s with
    // phase 0.1, interval 0.5 and reach 0.05 starts at k = 59, whose time of 29.6 is skipped; k =
    // 60 at 30.1 is the first one used.
    const double firstK = std::floor((segStart - phase - reach) / interval);
    const double lastK = std::ceil((segEnd - phase + reach) / interval);
    // Must come before the casts and the reservations: NaN or infinity has no integer value, and a
    // tiny interval would ask for a huge amount of memory.
    if (!std::isfinite(firstK) || !std::isfinite(lastK) || !std::isfinite(radius)
        || lastK - firstK > kMaximumGridPositions) {
        return nullptr;
    }
    const auto kFirst = static_cast<int64_t>(firstK);
    const auto kLast = static_cast<int64_t>(lastK);

    // Room for every grid position at once: the fit matches each route thousands of times.
    const auto positions = static_cast<size_t>(kLast - kFirst + 1);
    std::vector<double> relative;
    std::vector<double> absolute;
    std::vector<int64_t> indices;
    std::vector<float> weights;
    relative.reserve(positions);
    absolute.reserve(positions);
    indices.reserve(positions);
    weights.reserve(positions);
    int64_t expected = 0;
    double activationSum = 0.0;
    double frameErrorSum = 0.0;
    for (int64_t k = kFirst; k <= kLast; ++k) {
        const double t = static_cast<double>(k) * interval + phase;
        if (t < segStart - reach || t > segEnd + reach) {
            continue;
        }
        // Counted before the window and strength tests, so positions without a usable peak lower
        // the coverage.
        expected += 1;
        const double center = (t - segStart) * fr;
        const double loValue = std::max(0.0, std::floor(center - radius));
        const double hiValue = std::min(std::ceil(center + radius), static_cast<double>(n - 1));
        // Clipping to the curve leaves nothing when the window lies wholly before or after it.
        if (hiValue < loValue) {
            continue;
        }
        const auto lo = static_cast<int64_t>(loValue);
        const auto hi = static_cast<int64_t>(hiValue);
        // Stays at the grid position if no frame in the window qualifies.
        double peak = center;
        if (maxima != nullptr) {
            // The scan below takes a frame only when it is larger than every one before, and
            // never NaN or −∞: the table's first maximum.
            const int64_t strongest = maxima->firstMaximum(static_cast<size_t>(lo), static_cast<size_t>(hi));
            if (strongest >= 0) {
                peak = static_cast<double>(strongest);
            }
        } else {
            double best = -std::numeric_limits<double>::max();
            for (int64_t f = lo; f <= hi; ++f) {
                // A strict comparison keeps the earliest of equal peaks, in agreement with the
                // table.
                if (static_cast<double>(a[f]) > best) {
                    best = a[f];
                    peak = static_cast<double>(f);
                }
            }
        }
        const double refined = peak + BeatwrightParabolicPeakOffset(a, n, std::llround(peak));
        const double value = BeatwrightSampleActivation(a, n, refined);
        // Weak peaks are dropped only from the fifth expected position on; the first four are kept
        // whatever their strength.
        if (value < 0.03 && expected > 4) {
            continue;
        }
        const double rel = refined / fr;
        // The four arrays grow together, so one index describes the same beat in all of them.
        // Frame 0 of the curve is the segment's start.
        relative.push_back(rel);
        absolute.push_back(segStart + rel);
        indices.push_back(k);
        weights.push_back(static_cast<float>(BeatwrightClampUnit(std::max(0.0, value))));
        activationSum += std::max(0.0, value);
        // The distance from the grid position as a share of the search radius.
        frameErrorSum += std::fabs(refined - center) / radius;
    }
    const size_t m = absolute.size();
    if (m <= 3 || expected == 0) {
        return nullptr;
    }

    // Pull the peak times towards the straight line through them when they form one.
    {
        double sw = 0.0;
        double swx = 0.0;
        double swy = 0.0;
        std::vector<double> w(m);
        for (size_t j = 0; j < m; ++j) {
            // Weights run from 0.35 to 1, so strong peaks lead the line but weak ones still count.
            w[j] = 0.65 * BeatwrightClampUnit(weights[j]) + 0.35;
            sw += w[j];
            swx += w[j] * static_cast<double>(indices[j]);
            swy += w[j] * absolute[j];
        }
        const double mx = swx / sw;
        const double my = swy / sw;
        double sxy = 0.0;
        double sxx = 0.0;
        for (size_t j = 0; j < m; ++j) {
            const double dx = static_cast<double>(indices[j]) - mx;
            sxy += w[j] * dx * (absolute[j] - my);
            sxx += w[j] * dx * dx;
        }
        // Falls back to the grid's own interval when the peaks give no usable slope, leaving only
        // the offset to be fitted.
        double slope = sxx > kEpsilon ? sxy / sxx : interval;
        if (!std::isfinite(slope) || !(slope > 0.0)) {
            slope = interval;
        }
        const double intercept = my - slope * mx;
        double absSum = 0.0;
        for (size_t j = 0; j < m; ++j) {
            absSum += w[j] * std::fabs(absolute[j] - (slope * static_cast<double>(indices[j]) + intercept));
        }
        const double meanAbs = absSum / sw;
        const double residualTerm = BeatwrightClampUnit(meanAbs / std::max(0.22 * interval, 0.004));
        const double slopeTerm
            = 1.0 - BeatwrightClampUnit(std::fabs(slope - interval) / std::max(0.08 * interval, 0.002));
        // Rates the line by its slope and its scatter. With an interval of 0.5, a slope of 0.51
        // gives 0.75 and a mean distance of 0.011 s gives 0.9, so the quality is 0.813.
        const double lineQuality = BeatwrightClampUnit(0.58 * slopeTerm + 0.42 * (1.0 - residualTerm));
        if (lineQuality >= 0.32) {
            // Even a perfect line leaves a peak 16% of its own position. A quality of 0.813 gives
            // a blend of about 0.73; below 0.32 the peaks stay where they were found.
            const double blend = 0.6 * lineQuality + 0.24;
            for (size_t j = 0; j < m; ++j) {
                const double line = slope * static_cast<double>(indices[j]) + intercept;
                absolute[j] = (1.0 - blend) * absolute[j] + blend * line;
                // Both time arrays must move together, because later steps use one or the other.
                relative[j] = absolute[j] - segStart;
            }
        }
    }

    double meanSpacing = 0.0;
    for (size_t j = 1; j < m; ++j) {
        // Spacing is taken between found peaks, so a skipped position shows up as a double step
        // and lowers the stability.
        meanSpacing += relative[j] - relative[j - 1];
    }
    meanSpacing /= static_cast<double>(m - 1);
    double variance = 0.0;
    for (size_t j = 1; j < m; ++j) {
        const double d = relative[j] - relative[j - 1] - meanSpacing;
        variance += d * d;
    }
    variance /= static_cast<double>(m - 1);

    const double md = static_cast<double>(m);
    auto support = std::make_shared<BeatwrightRouteGridSupport>();
    // Uses the activation and distances measured before the peaks were moved to the line.
    support->beatFit
        = BeatwrightClampUnit(0.78 * activationSum / md + 0.22 * (1.0 - BeatwrightClampUnit(frameErrorSum / md)));
    // A spread of 20% of the interval or more gives 0. With 0.5 s, a spread of 0.02 s gives 0.8.
    support->intervalStability = 1.0 - BeatwrightClampUnit((std::sqrt(variance) / std::max(interval, 0.001)) / 0.2);
    support->coverage = BeatwrightClampUnit(md / std::max(static_cast<double>(expected), 1.0));
    double residual = 0.0;
    for (size_t j = 0; j < m; ++j) {
        // Measured after the move, and against the requested grid rather than the fitted line, so
        // a grid with the wrong interval or phase still shows its error.
        residual += std::fabs(absolute[j] - (static_cast<double>(indices[j]) * interval + phase));
    }
    support->residualSeconds = residual / md;
    // Needs the relative times, so it must run before they are moved into the support below.
    support->meterResolution
        = MVSegmentMeterResolver::resolveMeter(relative, route->features->fusedAccentData(), n, fr, meterNumerator);
    const double tracked = route->trackingResult ? route->trackingResult->bpm() : 0.0;
    const double agreement = BeatwrightTrackingAgreement(meterNumerator, seedBPM, tracked);
    // The route's base score weighs most. The weights add up to 1.04, so the clamp can take
    // effect. The residual part vanishes at 18% of the interval.
    support->supportScore = BeatwrightClampUnit(0.24 * support->beatFit + 0.34 * route->baseScore
        + 0.14 * support->intervalStability + 0.1 * support->coverage + 0.08 * support->meterResolution->confidence()
        + 0.12 * agreement + 0.02 * (1.0 - BeatwrightClampUnit(support->residualSeconds / interval / 0.18)));
    support->route = route;
    support->beatTimesRelativeData = std::move(relative);
    support->beatTimesAbsoluteData = std::move(absolute);
    support->beatIndicesData = std::move(indices);
    support->beatWeightsData = std::move(weights);
    support->expectedBeatCount = expected;
    return support;
}

// Fits time against beat index over all supports: the slope is the interval and the intercept the
// phase. Returns false, with the outputs untouched, when there is no weight, no spread of indices
// or no positive slope. Each output pointer may be null.
bool BeatwrightWeightedRegression(const std::vector<BeatwrightRouteGridSupportPtr>& supports, double* slopeOut,
    double* interceptOut, double* residualOut)
{
    struct Beat {
        double x;
        double y;
        double w;
    };
    std::vector<Beat> beats;
    for (const auto& support : supports) {
        if (!support || support->beatTimesAbsoluteData.empty() || support->beatIndicesData.empty()) {
            continue;
        }
        const size_t n = std::min(support->beatTimesAbsoluteData.size(), support->beatIndicesData.size());
        // A beat's weight is the product of its support's weight (0.35 to 1 for scores from 0 to
        // 1) and its own (0.25 to 1).
        const double supportWeight = 0.65 * support->supportScore + 0.35;
        for (size_t j = 0; j < n; ++j) {
            // A beat without a stored weight counts in full.
            const double beatWeight = j < support->beatWeightsData.size()
                ? 0.75 * BeatwrightClampUnit(support->beatWeightsData[j]) + 0.25
                : 1.0;
            beats.push_back({static_cast<double>(support->beatIndicesData[j]), support->beatTimesAbsoluteData[j],
                supportWeight * beatWeight});
        }
    }
    double w = 0.0;
    double wx = 0.0;
    double wy = 0.0;
    for (const auto& b : beats) {
        w += b.w;
        wx += b.w * b.x;
        wy += b.w * b.y;
    }
    if (!(w > kEpsilon)) {
        return false;
    }
    const double mx = wx / w;
    const double my = wy / w;
    double sxy = 0.0;
    double sxx = 0.0;
    for (const auto& b : beats) {
        sxy += b.w * (b.x - mx) * (b.y - my);
        sxx += b.w * (b.x - mx) * (b.x - mx);
    }
    // Beats that all share one index give no slope.
    if (!(sxx > kEpsilon)) {
        return false;
    }
    const double slope = sxy / sxx;
    if (!std::isfinite(slope) || !(slope > 0.0)) {
        return false;
    }
    const double intercept = my - slope * mx;
    double squares = 0.0;
    for (const auto& b : beats) {
        // Distances in seconds from the line; their weighted root mean square becomes the
        // residual.
        const double e = b.y - slope * b.x - intercept;
        squares += b.w * e * e;
    }
    if (slopeOut != nullptr) {
        *slopeOut = slope;
    }
    if (interceptOut != nullptr) {
        *interceptOut = intercept;
    }
    if (residualOut != nullptr) {
        *residualOut = std::sqrt(squares / w);
    }
    return true;
}

// Turns the family alignment of two tempos into a graded score, testing the highest level first.
// The middle level depends on the meter: an alignment of 0.7 gives 0.46 in four but 0.22 in three.
double BeatwrightTrackingAgreement(int64_t meterNumerator, double a, double b)
{
    if (!(a > 0.0) || !(b > 0.0)) {
        return 0.0;
    }
    const double c = BeatwrightInternalFamilyAlignment(meterNumerator, a, b);
    if (c >= 0.99) {
        return 1.0;
    }
    if (meterNumerator == 3 && c >= 0.8) {
        return 0.52;
    }
    if (meterNumerator == 4 && c >= 0.6) {
        return 0.46;
    }
    if (c >= 0.4) {
        return 0.22;
    }
    if (c > 0.0) {
        return 0.08;
    }
    // Reached only when the alignment isn't positive; tempos that the meter relation still accepts
    // get 0.4 instead of the lowest value.
    if (BeatwrightBPMsRelatedForMeter(meterNumerator, a, b)) {
        return 0.4;
    }
    return 0.08;
}

// Gives the tempo at which a candidate should be compared. In four, a slow or fast candidate takes
// its family tempo when that is about double or half: 70 with 140 gives 140, and 176 with 88 gives
// 88. Other meters keep the tempo unchanged.
double BeatwrightSourceAnchorBPM(const MVSegmentTempoCandidate* candidate, int64_t meterNumerator)
{
    if (candidate == nullptr || !(candidate->bpm() > 0.0)) {
        return 0.0;
    }
    double b = candidate->bpm();
    const double c = candidate->familyCanonicalBPM();
    if (meterNumerator == 4 && c > 0.0) {
        const double q = c / std::max(b, kEpsilon);
        if ((b < 80.0 && std::fabs(q - 2.0) <= 0.18) || (b > 170.0 && std::fabs(q - 0.5) <= 0.1)) {
            b = c;
        }
    }
    // Covers slow tempos the family tempo didn't replace: 55 becomes 110.
    if (meterNumerator == 4 && b < 60.0) {
        b = 2.0 * b;
    }
    return b;
}

// Returns the best alignment of the fit with any tempo the candidate offers: its own, the adjusted
// one, the family tempo and the hints. Meters other than four give 0.
double BeatwrightSourceAnchorAlignment(const MVSegmentTempoCandidate* candidate, int64_t meterNumerator, double fitBPM)
{
    if (meterNumerator != 4 || !(fitBPM > 0.0) || candidate == nullptr) {
        return 0.0;
    }
    std::vector<double> anchors;
    auto add = [&](double value) {
        // Skips absent tempos and exact repeats, which couldn't change the maximum.
        if (value > 0.0 && std::find(anchors.begin(), anchors.end(), value) == anchors.end()) {
            anchors.push_back(value);
        }
    };
    add(candidate->bpm());
    add(BeatwrightSourceAnchorBPM(candidate, meterNumerator));
    add(candidate->familyCanonicalBPM());
    for (double hint : candidate->familyHints()) {
        add(hint);
    }
    double best = 0.0;
    for (double anchor : anchors) {
        best = std::max(best, BeatwrightInternalFamilyAlignment(meterNumerator, fitBPM, anchor));
    }
    return best;
}

// Samples the activation on each beat and at one and two thirds of the way to the next, then
// compares the means over all supports.
bool BeatwrightTripletSubdivisionEvidenceStrong(const BeatwrightGlobalFit* fit)
{
    if (fit == nullptr || fit->selectedSupports.empty()) {
        return false;
    }
    double onBeat = 0.0;
    double thirds = 0.0;
    uint64_t thirdCount = 0;
    for (const auto& support : fit->selectedSupports) {
        if (!support || !support->route || !support->route->features) {
            continue;
        }
        const auto& features = *support->route->features;
        const std::vector<float>& activation = features.fusedActivationData();
        const double fr = features.frameRate();
        const std::vector<double>& r = support->beatTimesRelativeData;
        if (activation.empty() || !(fr > 0.0) || r.size() < 2) {
            continue;
        }
        for (size_t j = 0; j + 1 < r.size(); ++j) {
            const double d = r[j + 1] - r[j];
            if (!(d > 0.0)) {
                continue;
            }
            onBeat += BeatwrightSampleActivation(activation.data(), activation.size(), r[j] * fr);
            for (int q = 1; q <= 2; ++q) {
                // Beats at 1.0 and 1.6 s are sampled in between at 1.2 and 1.4 s, times the frame
                // rate.
                thirds += BeatwrightSampleActivation(
                    activation.data(), activation.size(), (r[j] + d * static_cast<double>(q) / 3.0) * fr);
                ++thirdCount;
            }
        }
    }
    if (thirdCount == 0) {
        return false;
    }
    const double thirdMean = thirds / static_cast<double>(thirdCount);
    // Two thirds are counted for each beat, so half their number is the number of beats sampled.
    const double beatMean = onBeat / static_cast<double>(std::max<uint64_t>(thirdCount / 2, 1));
    // Needs both a minimum level and a share of the beat level: with a beat mean of 0.6 the thirds
    // must reach 0.18, and with 0.3 the fixed 0.14 decides.
    return thirdMean >= 0.14 && thirdMean >= 0.3 * beatMean;
}
