/*
 * Reads the accent at each beat once, then scores a meter by trying each of its phases and
 * blending downbeat contrast, bar-to-bar similarity, profile shape and template correlation. The
 * best phase stands for its meter, and 4 and 3 are weighed against each other only after both have
 * been scored. The helpers share one set of samples, so the profile score can be had either from
 * raw beat times or from accents already sampled. The only lasting state is the constant meter and
 * template tables.
 */
#include "analysis/rhythm/MVSegmentMeterResolver.h"

#include <algorithm>
#include <cmath>

#include "analysis/rhythm/MVRhythmTempoGrid.h"

namespace {

// At or below this a spread or squared norm counts as zero in the template correlation, which
// keeps vanishing values out of the divisors.
constexpr double kMeterEps = MVRhythmEpsilon;

// (k − j) mod m, never negative.
int64_t barPosition(int64_t k, int64_t j, int64_t m)
{
    // The % operator keeps the sign of the dividend, so beats ahead of the phase come out
    // negative: k = 0, j = 1, m = 4 gives −1, which becomes position 3, the last beat of the
    // previous bar.
    const int64_t r = (k - j) % m;
    return r < 0 ? r + m : r;
}

// The profile score of the accents sampled at the beats (`samples[k]` the accent at beat k), in
// one pass over the beats; each bar position sums its own beats in beat order.
double profileScoreOfSamples(const double* samples, size_t n, int64_t m, int64_t j)
{
    // Capped at the size of the fixed arrays; beats at later positions are skipped below.
    const int64_t positions = std::min<int64_t>(m, 4);
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    int64_t beats[4] = {0, 0, 0, 0};
    for (size_t k = 0; k < n; ++k) {
        const int64_t e = barPosition(static_cast<int64_t>(k), j, m);
        if (e < positions) {
            sums[e] += samples[k];
            ++beats[e];
        }
    }
    double p[4] = {0.0, 0.0, 0.0, 0.0};
    for (int64_t e = 0; e < positions; ++e) {
        p[e] = beats[e] > 0 ? sums[e] / static_cast<double>(beats[e]) : 0.0;
    }
    // The weak beats 1 and 3 form the baseline for the downbeat and for the half-bar beat. The
    // added 0.08 and 0.05 let a flat bar keep some score, about 0.27, while means of 0.8, 0.4,
    // 0.6, 0.4 saturate both terms and give 1.
    if (m == 4) {
        const double a = 0.5 * (p[1] + p[3]);
        return MVSegmentMeterClampUnit(0.55 * MVSegmentMeterClampUnit((p[0] - a + 0.08) / 0.28)
            + 0.45 * MVSegmentMeterClampUnit((p[2] - a + 0.05) / 0.2));
    }
    // Three beats have no secondary accent, so only the downbeat is compared with the mean of the
    // other two; a flat bar scores about 0.31.
    if (m == 3) {
        return MVSegmentMeterClampUnit((p[0] - 0.5 * (p[1] + p[2]) + 0.08) / 0.26);
    }
    return 0.0;
}

} // namespace

double MVSegmentMeterClampUnit(double value)
{
    // NaN fails both comparisons below and would otherwise be returned as it is.
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

MVSegmentMeterResolution::MVSegmentMeterResolution(
    int64_t meterNumerator, double confidence, double downbeatConsistency)
    : m_meterNumerator(meterNumerator < 0 ? 0 : meterNumerator)
    , m_confidence(MVSegmentMeterClampUnit(confidence))
    , m_downbeatConsistency(MVSegmentMeterClampUnit(downbeatConsistency))
{
}

MVSegmentMeterResolutionPtr MVSegmentMeterResolution::create(
    int64_t meterNumerator, double confidence, double downbeatConsistency)
{
    return std::make_shared<const MVSegmentMeterResolution>(meterNumerator, confidence, downbeatConsistency);
}

const std::vector<int64_t>& MVSegmentMeterCandidates()
{
    // Built once on the first call, with initialisation that is safe between threads, so the
    // returned reference stays valid for later callers.
    static const std::vector<int64_t> meters = {4, 3};
    return meters;
}

const std::vector<std::vector<double>>& MVSegmentMeterTemplates3()
{
    static const std::vector<std::vector<double>> templates = {{1.0, 0.46, 0.44}, {1.0, 0.52, 0.5}};
    return templates;
}

const std::vector<std::vector<double>>& MVSegmentMeterTemplates4()
{
    static const std::vector<std::vector<double>> templates = {{1.0, 0.66, 0.86, 0.64}, {1.0, 0.58, 0.8, 0.74}};
    return templates;
}

int64_t MVSegmentSupportedMeterNumerator(int64_t value)
{
    return value == 3 || value == 4 ? value : 0;
}

double MVSegmentMeterSample(const float* accent, size_t count, double x)
{
    if (accent == nullptr || count == 0) {
        return 0.0;
    }
    // Written as a negation so that NaN also ends here and never reaches the conversion to size_t,
    // which is undefined for it.
    if (!(x > 0.0)) {
        return static_cast<double>(accent[0]);
    }
    // With a single value every positive x returns here, so the interpolation below has a right
    // neighbour: a is at most count − 2.
    if (x >= static_cast<double>(count - 1)) {
        return static_cast<double>(accent[count - 1]);
    }
    const size_t a = static_cast<size_t>(std::floor(x));
    const float step = accent[a + 1] - accent[a];
    return static_cast<double>(accent[a]) + static_cast<double>(step) * (x - static_cast<double>(a));
}

// Samples the accents itself and hands them to the helper that resolveMeter calls directly on its
// own samples, so both routes score alike.
double MVSegmentMeterProfileScore(
    const float* accent, size_t count, const double* beatTimes, size_t n, int64_t m, int64_t j, double frameRate)
{
    if (accent == nullptr || beatTimes == nullptr || n == 0 || m <= 0) {
        return 0.0;
    }
    std::vector<double> samples(n);
    for (size_t k = 0; k < n; ++k) {
        samples[k] = MVSegmentMeterSample(accent, count, beatTimes[k] * frameRate);
    }
    return profileScoreOfSamples(samples.data(), n, m, j);
}

double MVSegmentMeterTemplateScore(const std::vector<double>& M, int64_t m)
{
    if (M.empty() || m <= 0) {
        return 0.0;
    }
    const std::vector<std::vector<double>>* templates = nullptr;
    if (m == 3) {
        templates = &MVSegmentMeterTemplates3();
    } else if (m == 4) {
        templates = &MVSegmentMeterTemplates4();
    } else {
        return 0.0;
    }
    double mean = 0.0;
    for (const double v : M) {
        mean += v;
    }
    mean /= static_cast<double>(M.size());
    double variance = 0.0;
    for (const double v : M) {
        variance += (v - mean) * (v - mean);
    }
    variance /= static_cast<double>(M.size());
    double sigma = std::sqrt(std::max(variance, 0.0));
    // Flat means have no spread to divide by. With sigma at 1 every z stays near 0, the norm test
    // below fails and the score is 0.
    if (sigma <= kMeterEps) {
        sigma = 1.0;
    }
    const size_t length = std::min<size_t>(static_cast<size_t>(m), M.size());
    double best = 0.0;
    for (const std::vector<double>& T : *templates) {
        double dot = 0.0;
        double zz = 0.0;
        double tt = 0.0;
        for (size_t i = 0; i < length; ++i) {
            const double z = (M[i] - mean) / sigma;
            dot += z * T[i];
            zz += z * z;
            tt += T[i] * T[i];
        }
        // The normalised product lies in −1..1 and is mapped to 0..1, so an unrelated profile
        // gives 0.5. Sigma cancels out of the ratio.
        if (zz > kMeterEps && tt > kMeterEps) {
            best = std::max(best, (dot / std::sqrt(zz * tt) + 1.0) * 0.5);
        }
    }
    return MVSegmentMeterClampUnit(best);
}

MVSegmentMeterResolutionPtr MVSegmentMeterResolver::resolveMeter(const std::vector<double>& beatTimes,
    const std::vector<float>& accentData, uint64_t frameCount, double frameRate, int64_t preferredMeterNumerator)
{
    const size_t n = beatTimes.size();
    const size_t count = static_cast<size_t>(std::min<uint64_t>(frameCount, accentData.size()));
    const float* accent = accentData.data();
    if (accentData.empty() || n < 6 || !(frameRate > 0.0)) {
        return MVSegmentMeterResolution::create(0, 0.0, 0.0);
    }
    std::vector<double> A(n);
    for (size_t k = 0; k < n; ++k) {
        A[k] = MVSegmentMeterSample(accent, count, beatTimes[k] * frameRate);
    }
    // An unsupported preference such as 6 becomes 0 here, which lets both meters compete as if
    // none had been given.
    const int64_t preferred = MVSegmentSupportedMeterNumerator(preferredMeterNumerator);
    const std::vector<int64_t> meters = preferred != 0 ? std::vector<int64_t>{preferred} : MVSegmentMeterCandidates();

    int64_t chosen = 0;
    double chosenScore = 0.0;
    double chosenConsistency = 0.0;
    double best4 = 0.0;
    double best3 = 0.0;
    double consistency4 = 0.0;
    double consistency3 = 0.0;
    // One set of bar-position buffers for every phase of every meter (the tracker and the grid fit
    // resolve meters thousands of times); each phase starts them from zero.
    std::vector<double> sums;
    std::vector<int64_t> counts;
    std::vector<double> means;
    for (const int64_t m : meters) {
        double best = 0.0;
        double bestConsistency = 0.0;
        // The similarity one bar apart does not depend on the phase.
        double consistency = 0.0;
        if (n > static_cast<size_t>(m)) {
            for (size_t k = 0; k + static_cast<size_t>(m) < n; ++k) {
                // Accents 0.55 or more apart count as unlike; a difference of 0.11 scores 0.8.
                // With eight beats and m = 4 four such pairs are averaged.
                consistency += 1.0 - MVSegmentMeterClampUnit(std::fabs(A[k] - A[k + m]) / 0.55);
            }
            consistency /= static_cast<double>(n - static_cast<size_t>(m));
        }
        // Phase j takes beat j as the first downbeat; the beats before it belong to an incomplete
        // bar.
        for (int64_t j = 0; j < m; ++j) {
            sums.assign(static_cast<size_t>(m), 0.0);
            counts.assign(static_cast<size_t>(m), 0);
            double downSum = 0.0;
            double otherSum = 0.0;
            int64_t downCount = 0;
            int64_t otherCount = 0;
            for (size_t k = 0; k < n; ++k) {
                const int64_t e = barPosition(static_cast<int64_t>(k), j, m);
                sums[static_cast<size_t>(e)] += A[k];
                ++counts[static_cast<size_t>(e)];
                if (static_cast<int64_t>(k) % m == j) {
                    downSum += A[k];
                    ++downCount;
                } else {
                    otherSum += A[k];
                    ++otherCount;
                }
            }
            // Equal means give about 0.29, and a downbeat 0.24 above the rest reaches 1.
            const double contrast = downCount > 0 && otherCount > 0
                ? MVSegmentMeterClampUnit(
                    (downSum / static_cast<double>(downCount) - otherSum / static_cast<double>(otherCount) + 0.1)
                    / 0.34)
                : 0.0;
            // A holds the accents MVSegmentMeterProfileScore would sample.
            const double profile = profileScoreOfSamples(A.data(), n, m, j);
            means.assign(static_cast<size_t>(m), 0.0);
            for (size_t e = 0; e < means.size(); ++e) {
                means[e] = counts[e] >= 1 ? sums[e] / static_cast<double>(counts[e]) : 0.0;
            }
            const double templateScore = MVSegmentMeterTemplateScore(means, m);
            // The weights add up to 1 and each part lies in 0..1, so the score does too.
            double score = 0.34 * contrast + 0.22 * consistency + 0.24 * profile + 0.2 * templateScore;
            // The bonus is the same for each phase, so it lifts the reported confidence rather
            // than picking a phase; the cap can make phases tie at 1, and then the earliest stays.
            if (m == preferred) {
                score = std::min(score + 0.2, 1.0);
            }
            if (score > best) {
                best = score;
                bestConsistency = consistency;
            }
        }
        // On equal scores the meter scored first stays.
        if (best > chosenScore) {
            chosen = m;
            chosenScore = best;
            chosenConsistency = bestConsistency;
        }
        if (m == 4) {
            best4 = best;
            consistency4 = bestConsistency;
        } else if (m == 3) {
            best3 = best;
            consistency3 = bestConsistency;
        }
    }
    // A 3 must reach 0.56 and lead by more than 0.06. Scores of 0.62 against 0.57 still resolve to
    // 4, while 0.62 against 0.55 resolves to 3.
    if (preferred == 0) {
        if (best3 >= 0.56 && best3 > best4 + 0.06) {
            return MVSegmentMeterResolution::create(3, best3, consistency3);
        }
        // chosenScore is the higher of both meters' scores, so a 3 that misses the margin still
        // sets the confidence reported with 4; the consistency is the one measured for 4.
        return MVSegmentMeterResolution::create(4, std::max(best4, chosenScore), consistency4);
    }
    // Only the preferred meter was scored, and its bonus keeps the score above 0, so chosen is
    // that meter.
    return MVSegmentMeterResolution::create(chosen, chosenScore, chosenConsistency);
}
