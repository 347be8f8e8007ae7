/*
 * Lays beats on an activation curve at a given start and period, rates how well they fit, and
 * derives a tempo from a finished beat list. A window-maximum table, built once per curve, gives
 * each window's peak without a scan; without a matching table the scan finds the same frame.
 * Laying runs in order: pick peaks, fit a weighted line, draw the times toward it, write the
 * figures. The tempo routine needs only the times.
 */
#include "analysis/rhythm/MVSegmentTrackerBeatSequence.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/rhythm/MVRhythmTempoGrid.h"

namespace {

constexpr double kBeatSequenceEps = MVRhythmEpsilon;

} // namespace

// Each level is merged from the one below, as a window of 2^L frames is two halves of 2^(L−1).
// Five frames give levels of 5, 4 and 2 entries, for widths 1, 2 and 4. A null curve, or one whose
// frames a uint32_t cannot number, gets size 0, so every lookup returns −1.
MVCurveWindowMaxima::MVCurveWindowMaxima(const float* curve, size_t n)
    : m_curve(curve)
    , m_size(curve != nullptr && n <= UINT32_MAX ? n : 0)
{
    if (m_size == 0) {
        return;
    }
    std::vector<uint32_t> first(m_size);
    for (size_t i = 0; i < m_size; ++i) {
        first[i] = static_cast<uint32_t>(i);
    }
    m_levels.push_back(std::move(first));
    for (size_t width = 2; width <= m_size; width *= 2) {
        const std::vector<uint32_t>& below = m_levels.back();
        std::vector<uint32_t> level(m_size - width + 1);
        for (size_t i = 0; i < level.size(); ++i) {
            const uint32_t left = below[i];
            const uint32_t right = below[i + width / 2];
            level[i] = key(right) > key(left) ? right : left;
        }
        m_levels.push_back(std::move(level));
    }
}

std::vector<double> MVSegmentTrackerBuildBeatTimes(const float* a, size_t n, double* beatScore, double* regularity,
    double* coverage, double f, double phi, double P, const MVCurveWindowMaxima* maxima)
{
    if (maxima != nullptr && (maxima->curve() != a || maxima->size() != n)) {
        maxima = nullptr; // a table of another curve is no help
    }
    std::vector<double> times;
    if (a == nullptr || n == 0 || !(f > 0.0) || !(P > 1.0) || !std::isfinite(f) || !std::isfinite(P)
        || !std::isfinite(phi) || phi < 0.0) {
        return times;
    }
    // The search radius: 9 frames at a period of 50, but 1 at a period of 5, where 18 % would be
    // only 0.9.
    const double rho = std::max(0.18 * P, 1.0);
    const int64_t last = static_cast<int64_t>(n) - 1;
    std::vector<float> strengths;
    if (phi < static_cast<double>(n)) {
        const auto beats = static_cast<size_t>((static_cast<double>(n) - phi) / P) + 2;
        times.reserve(beats);
        strengths.reserve(beats);
    }
    double strengthSum = 0.0;
    double deviationSum = 0.0;
    for (double e = phi; e < static_cast<double>(n); e = e + P) {
        // ⌊e − ρ⌋ limited to 0 and ⌈e + ρ⌉ to n − 1 (limited before the conversion, so a huge
        // period cannot overflow it).
        // Both bounds are finite and lie in 0 … n − 1, where truncation is the floor.
        const double loBound = std::max(e - rho, 0.0);
        const double hiBound = std::min(e + rho, static_cast<double>(last));
        const auto lo = static_cast<int64_t>(loBound);
        const auto hiFloor = static_cast<int64_t>(hiBound);
        const int64_t hi = static_cast<double>(hiFloor) < hiBound ? hiFloor + 1 : hiFloor;
        int64_t found = -1;
        if (maxima != nullptr) {
            found = lo <= hi ? maxima->firstMaximum(static_cast<size_t>(lo), static_cast<size_t>(hi)) : -1;
        } else {
            float best = -std::numeric_limits<float>::infinity();
            for (int64_t i = lo; i <= hi; ++i) {
                if (a[i] > best) {
                    best = a[i];
                    found = i;
                }
            }
        }
        // When every value in the window is NaN or −∞ the beat stays at its expected place, so the
        // list keeps one entry per period.
        const double b = found >= 0 ? static_cast<double>(found) : e;
        // Rounding can pass the end: e = 99.6 of 100 frames rounds to 100 and is limited to 99.
        const int64_t peak = std::clamp<int64_t>(found >= 0 ? found : std::llround(e), 0, last);
        const double q = b + MVSegmentTrackerParabolicPeakOffset(a, n, static_cast<size_t>(peak));
        const double v = std::max(MVSegmentTrackerSample(a, n, q), 0.0);
        times.push_back(q / f);
        strengths.push_back(static_cast<float>(v));
        strengthSum += v;
        deviationSum += std::fabs(q - e) / rho;
    }

    const size_t m = times.size();
    const double I = P / f;
    if (m >= 4) {
        double W = 0.0;
        double kSum = 0.0;
        double tSum = 0.0;
        std::vector<double> w(m);
        for (size_t k = 0; k < m; ++k) {
            // Even a silent beat weighs 0.35, so W is never zero and weak beats still hold the
            // line in place.
            w[k] = 0.35 + 0.65 * MVSegmentTrackerClampUnit(strengths[k]);
            W += w[k];
            kSum += w[k] * static_cast<double>(k);
            tSum += w[k] * times[k];
        }
        const double kMean = kSum / W;
        const double tMean = tSum / W;
        double numerator = 0.0;
        double denominator = 0.0;
        for (size_t k = 0; k < m; ++k) {
            const double dk = static_cast<double>(k) - kMean;
            numerator += w[k] * dk * (times[k] - tMean);
            denominator += w[k] * dk * dk;
        }
        double slope = denominator > kBeatSequenceEps ? numerator / denominator : I;
        if (!std::isfinite(slope) || slope <= 0.0) {
            slope = I;
        }
        const double c = tMean - slope * kMean;
        double residual = 0.0;
        for (size_t k = 0; k < m; ++k) {
            residual += w[k] * std::fabs(times[k] - (slope * static_cast<double>(k) + c));
        }
        // With I = 0.5 s, a mean residual of 0.011 s is a jitter of 0.011 / 0.11 = 0.1, and a
        // slope of 0.51 s gives an agreement of 1 − 0.01 / 0.05 = 0.8. Quality is then 0.448 +
        // 0.396 = 0.844.
        const double jitter = MVSegmentTrackerClampUnit((residual / W) / std::max(0.22 * I, 0.006));
        const double agreement = 1.0 - MVSegmentTrackerClampUnit(std::fabs(slope - I) / std::max(0.1 * I, 0.004));
        const double quality = MVSegmentTrackerClampUnit(0.56 * agreement + 0.44 * (1.0 - jitter));
        if (quality >= 0.38) {
            // The pull runs from about 0.44 at the lowest accepted quality to 0.8 at quality 1, so
            // each time keeps at least a fifth of its own value.
            const double beta = 0.22 + 0.58 * quality;
            for (size_t k = 0; k < m; ++k) {
                times[k] = (1.0 - beta) * times[k] + beta * (slope * static_cast<double>(k) + c);
            }
        }
    }

    // Taken after the pull, so regularity describes the returned times, while the beat score uses
    // strengths and deviations from before it.
    double variance = 0.0;
    if (m >= 2) {
        double mean = 0.0;
        for (size_t k = 1; k < m; ++k) {
            mean += times[k] - times[k - 1];
        }
        mean /= static_cast<double>(m - 1);
        for (size_t k = 1; k < m; ++k) {
            const double d = times[k] - times[k - 1] - mean;
            variance += d * d;
        }
        variance /= static_cast<double>(m - 1);
    }

    if (beatScore != nullptr) {
        const double meanStrength = m == 0 ? 0.0 : strengthSum / static_cast<double>(m);
        const double meanDeviation = m == 0 ? 1.0 : deviationSum / static_cast<double>(m);
        *beatScore
            = MVSegmentTrackerClampUnit(0.78 * meanStrength + 0.22 * (1.0 - MVSegmentTrackerClampUnit(meanDeviation)));
    }
    if (regularity != nullptr) {
        // A spread of 20 % of the period or more gives 0; 0.02 s at a period of 0.5 s gives 1 −
        // 0.04 / 0.2 = 0.8.
        const double s = I > kBeatSequenceEps ? std::sqrt(variance) / I : 1.0;
        *regularity = 1.0 - MVSegmentTrackerClampUnit(s / 0.2);
    }
    if (coverage != nullptr) {
        *coverage = MVSegmentTrackerClampUnit(static_cast<double>(m) / 20.0);
    }
    return times;
}

double MVSegmentTrackerRefinedBPM(const std::vector<double>& t)
{
    const size_t n = t.size();
    if (n < 4) {
        return 0.0;
    }
    struct Entry {
        double interval;
        double weight;
    };
    std::vector<Entry> entries;
    // Each span is divided by its beat count, which also divides the timing error of its two end
    // beats, hence the larger weights for longer spans: 1, 1.35, 1.7 and 2.05. Four beats give 3 +
    // 2 + 1 = 6 entries.
    for (size_t k = 1; k <= std::min<size_t>(4, n - 1); ++k) {
        for (size_t j = k; j < n; ++j) {
            const double d = (t[j] - t[j - k]) / static_cast<double>(k);
            if (std::isfinite(d) && d > 0.0) {
                entries.push_back({d, 1.0 + 0.35 * static_cast<double>(k - 1)});
            }
        }
    }
    if (entries.size() < 4) {
        return 0.0;
    }
    std::stable_sort(
        entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.interval < y.interval; });
    double total = 0.0;
    for (const Entry& e : entries) {
        total += e.weight;
    }
    double median = entries.back().interval;
    double running = 0.0;
    for (const Entry& e : entries) {
        running += e.weight;
        if (running >= 0.5 * total) {
            median = e.interval;
            break;
        }
    }
    // A median of 0.5 s keeps 0.45 to 0.55 s, so the 1 s gap left by a skipped beat does not shift
    // the mean.
    const double window = std::max(0.1 * median, 0.006);
    double weighted = 0.0;
    double weights = 0.0;
    for (const Entry& e : entries) {
        if (std::fabs(e.interval - median) <= window) {
            weighted += e.interval * e.weight;
            weights += e.weight;
        }
    }
    if (weights <= kBeatSequenceEps) {
        return 0.0;
    }
    const double mu = weighted / weights;
    if (!std::isfinite(mu) || mu <= 0.0) {
        return 0.0;
    }
    // Beat 0 has no interval before it and is always an anchor. The others carry their index in
    // the list, so a rejected beat leaves a gap in the index and the slope stays in seconds per
    // beat.
    std::vector<std::pair<double, double>> anchored = {{0.0, t[0]}};
    const double tolerance = std::max(0.12 * mu, 0.008);
    for (size_t j = 1; j < n; ++j) {
        if (std::fabs(t[j] - t[j - 1] - mu) <= tolerance) {
            anchored.emplace_back(static_cast<double>(j), t[j]);
        }
    }
    // Too few anchors for a fit: a mean of 0.5 s gives 120 BPM directly.
    if (anchored.size() < 4) {
        return 60.0 / mu;
    }
    double jMean = 0.0;
    double tMean = 0.0;
    for (const auto& [j, time] : anchored) {
        jMean += j;
        tMean += time;
    }
    jMean /= static_cast<double>(anchored.size());
    tMean /= static_cast<double>(anchored.size());
    double numerator = 0.0;
    double denominator = 0.0;
    for (const auto& [j, time] : anchored) {
        numerator += (j - jMean) * (time - tMean);
        denominator += (j - jMean) * (j - jMean);
    }
    double slope = denominator > kBeatSequenceEps ? numerator / denominator : mu;
    if (!std::isfinite(slope) || slope <= 0.0) {
        slope = mu;
    }
    return 60.0 / slope;
}
