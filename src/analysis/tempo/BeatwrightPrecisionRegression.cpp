/*
 * Turns mono samples into an onset curve, finds peaks on such a curve, and fits a straight line of
 * beat time against beat index, whose slope is the beat interval and whose intercept is the phase.
 * The curve is computed once per decoded record and then reused. The robust fit alternates a
 * weighted least-squares solver with reweighting by the median residual, and its figures become a
 * keyed JSON record only after it succeeds. Its working vectors live in the line object, so that
 * object must be paired with the same point arrays when the record is built.
 */
#include "analysis/tempo/BeatwrightPrecisionRegression.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analysis/tempo/BeatwrightAnalysisDecoding.h"
#include "analysis/tempo/BeatwrightConfiguration.h"
#include "analysis/tempo/BeatwrightGridMatching.h"

namespace {

// Double machine epsilon, used as an absolute floor: a weight sum, a spread of x or a total
// variation at or below it counts as zero and is not divided by.
constexpr double kRegressionEpsilon = 2.220446049250313e-16;
constexpr float kFloatEpsilon = 1.1920929e-07f;
// Half-width of the onset smoothing window: 0.0018 s at 22,050 Hz, rounded.
constexpr int64_t kSmoothingRadius = 40;

} // namespace

// A stored 0 and a missing field look the same to the caller, so this cannot be used to test
// whether a field is present.
double BeatwrightPrecisionNumber(const BeatwrightPrecisionResult& result, std::string_view key)
{
    if (!result || !result->is_object()) {
        return 0.0;
    }
    const auto found = result->find(key);
    return found != result->end() && found->is_number() ? found->get<double>() : 0.0;
}

const std::vector<float>& BeatwrightPrecisionOnsetCurveData(BeatwrightDecodedPCM& decoded)
{
    if (decoded.precisionOnsetCurveData) {
        return *decoded.precisionOnsetCurveData;
    }
    // One working buffer: the normalised copy becomes the novelty, then the smoothed curve.
    std::vector<float> x = decoded.monoPCMData;
    // Works on the copy, so the record's own mono samples keep their original level for other
    // readers.
    BeatwrightNormalizeFloatBuffer(x.data(), static_cast<uint64_t>(x.size()));
    decoded.precisionOnsetCurveData = BeatwrightPrecisionOnsetCurveFromNormalized(std::move(x));
    return *decoded.precisionOnsetCurveData;
}

std::vector<float> BeatwrightPrecisionOnsetCurveFromNormalized(std::vector<float> x)
{
    const int64_t n = static_cast<int64_t>(x.size());
    if (n == 0) {
        return x;
    }
    // From the end backwards, so each value still reads its unchanged predecessor and the loop
    // needs no carried value (the compiler vectorises it).
    float* values = x.data();
    // Keeps only rises in absolute amplitude: samples 0.2, -0.5, 0.1 become 0.2, 0.3, 0, because a
    // fall is cut to zero.
    for (int64_t i = n - 1; i > 0; --i) {
        values[i] = std::max(std::fabs(values[i]) - std::fabs(values[i - 1]), 0.0f);
    }
    // The first sample has no predecessor and is measured against silence. It must come after the
    // loop, which still reads the original value for index 1.
    values[0] = std::max(std::fabs(values[0]) - 0.0f, 0.0f);
    // Centred running mean; the novelty values already overwritten are kept in a small ring.
    const int64_t r = kSmoothingRadius;
    // One slot for each of the novelties j - r to j, which is as far back as the running sum has
    // to reach once x holds smoothed values there.
    std::vector<float> ring(static_cast<size_t>(r + 1), 0.0f);
    double sum = 0.0;
    // Primes the sum with the window of sample 0, which has only its right half: up to 41 values
    // instead of the full 81.
    for (int64_t k = 0; k <= std::min(r, n - 1); ++k) {
        sum += static_cast<double>(x[static_cast<size_t>(k)]);
    }
    float peak = 0.0f;
    for (int64_t j = 0; j < n; ++j) {
        const int64_t first = std::max<int64_t>(j - r, 0);
        const int64_t last = std::min<int64_t>(j + r, n - 1);
        const float novelty = x[static_cast<size_t>(j)];
        // Dividing by the number of samples really in the window keeps both ends of the curve from
        // sagging where the window is cut short.
        const float smoothed = static_cast<float>(sum / static_cast<double>(last - first + 1));
        ring[static_cast<size_t>(j % (r + 1))] = novelty;
        x[static_cast<size_t>(j)] = smoothed;
        peak = std::max(peak, smoothed);
        // Moves the window on to j + 1. The entering value is read from x, where it is still
        // novelty because only indices up to j have been overwritten; the leaving one must come
        // from the ring, before the next step reuses its slot.
        if (j + r + 1 < n) {
            sum += static_cast<double>(x[static_cast<size_t>(j + r + 1)]);
        }
        if (j - r >= 0) {
            sum -= static_cast<double>(ring[static_cast<size_t>((j - r) % (r + 1))]);
        }
    }
    // A practically silent curve is left unscaled, which avoids a division by zero and keeps
    // rounding noise from being raised to full height.
    if (peak > kFloatEpsilon) {
        const float scale = 1.0f / peak;
        for (float& value : x) {
            value = value * scale;
        }
    }
    return x;
}

// Sorts the usable values and returns the first at which the running weight reaches half the
// total. It picks an existing value and never averages two: values 1, 2, 3 with weights 1, 1, 2
// have a total of 4, and the running weight reaches 2 at value 2.
double BeatwrightWeightedMedianFromArrays(const double* values, const double* weights, uint64_t count)
{
    if (values == nullptr || weights == nullptr || count == 0) {
        return 0.0;
    }
    std::vector<std::pair<double, double>> entries;
    double total = 0.0;
    for (uint64_t i = 0; i < count; ++i) {
        const double w = std::max(weights[i], 0.0);
        if (std::isfinite(values[i]) && w > kRegressionEpsilon) {
            entries.emplace_back(values[i], w);
            total += w;
        }
    }
    if (entries.empty() || !(total > kRegressionEpsilon)) {
        return 0.0;
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    double running = 0.0;
    for (const auto& [value, weight] : entries) {
        running += weight;
        if (running >= 0.5 * total) {
            return value;
        }
    }
    return entries.back().first;
}

double BeatwrightPrecisionRefinedOnsetTime(
    const float* curve, uint64_t count, double sampleRate, double t, double halfWindow, double* activation)
{
    if (activation != nullptr) {
        *activation = 0.0;
    }
    if (curve == nullptr || count == 0 || !(sampleRate > 0.0)) {
        return t;
    }
    // The window is rounded outwards to whole samples and cut to the curve: t = 1 s and a half
    // window of 0.25 s at 1000 Hz search samples 750 to 1250.
    const double loValue = std::max(std::floor((t - halfWindow) * sampleRate), 0.0);
    const double hiValue = std::min(std::ceil((t + halfWindow) * sampleRate), static_cast<double>(count - 1));
    // Holds for a window wholly outside the curve. Written as a negation, it also catches NaN,
    // which must not reach the integer casts below.
    if (!(loValue <= hiValue)) {
        return t;
    }
    const auto lo = static_cast<uint64_t>(loValue);
    const auto hi = static_cast<uint64_t>(hiValue);
    uint64_t p = lo;
    for (uint64_t i = lo + 1; i <= hi; ++i) {
        // The strict comparison keeps the earliest of several equal maxima.
        if (curve[i] > curve[p]) {
            p = i;
        }
    }
    const double position
        = static_cast<double>(p) + BeatwrightParabolicPeakOffset(curve, count, static_cast<int64_t>(p));
    if (activation != nullptr) {
        *activation = BeatwrightSampleActivation(curve, count, position);
    }
    return position / sampleRate;
}

// Fits in two passes, first the weighted means and then the spreads around them. Centring first
// keeps precision when the times are large compared with their differences. On failure neither
// output is written, so a caller keeps its earlier values.
bool BeatwrightSolveWeightedLineFromArrays(
    const double* x, const double* y, const double* w, uint64_t count, double* slopeOut, double* interceptOut)
{
    if (x == nullptr || y == nullptr || w == nullptr || count < 4) {
        return false;
    }
    double sw = 0.0;
    double swx = 0.0;
    double swy = 0.0;
    for (uint64_t i = 0; i < count; ++i) {
        const double wi = std::max(w[i], 0.0);
        sw += wi;
        swx += wi * x[i];
        swy += wi * y[i];
    }
    if (!(sw > kRegressionEpsilon)) {
        return false;
    }
    const double mx = swx / sw;
    const double my = swy / sw;
    double sxx = 0.0;
    double sxy = 0.0;
    for (uint64_t i = 0; i < count; ++i) {
        const double wi = std::max(w[i], 0.0);
        sxx += wi * (x[i] - mx) * (x[i] - mx);
        sxy += wi * (x[i] - mx) * (y[i] - my);
    }
    if (!(sxx > kRegressionEpsilon)) {
        return false;
    }
    const double slope = sxy / sxx;
    // Beat times must grow with the beat index, so a flat or falling line is rejected as no grid
    // at all.
    if (!std::isfinite(slope) || !(slope > 0.0)) {
        return false;
    }
    if (slopeOut != nullptr) {
        *slopeOut = slope;
    }
    if (interceptOut != nullptr) {
        *interceptOut = my - slope * mx;
    }
    return true;
}

double BeatwrightPrecisionMiddleValue(std::vector<double>& values, std::vector<double>& scratch)
{
    const size_t n = values.size();
    if (n == 0) {
        return 0.0;
    }
    // For an even count this is the upper of the two middle values, not their mean.
    size_t k = n / 2;
    // The k-th smallest value is one value whatever the method; quickselect whose partitions
    // are written without branches takes a few passes instead of the mispredicted swaps of
    // std::nth_element. A NaN has no place in that order: then std::nth_element decides, as before.
    bool unordered = false;
    for (double value : values) {
        unordered = unordered || value != value;
    }
    if (unordered) {
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(k);
        std::nth_element(values.begin(), middle, values.end());
        return *middle;
    }
    scratch.resize(2 * n);
    double* from = values.data();
    double* below = scratch.data();
    double* above = scratch.data() + n;
    size_t count = n;
    // Each pass splits the current run around a pivot and keeps the side that holds rank k; runs
    // of 24 or fewer are simply sorted.
    while (count > 24) {
        const double a = from[0];
        const double b = from[count / 2];
        const double c = from[count - 1];
        // The median of three samples, always a member of the run: 9, 2, 5 give max(2, min(9, 5))
        // = 5. Since the pivot goes to neither side, each pass shrinks the run.
        const double pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        size_t less = 0;
        size_t more = 0;
        for (size_t i = 0; i < count; ++i) {
            const double x = from[i];
            // Every value is written to both sides, but a cursor advances only if the value
            // belongs there; otherwise the next write replaces it. A value equal to the pivot
            // stays in neither.
            below[less] = x;
            less += static_cast<size_t>(x < pivot);
            above[more] = x;
            more += static_cast<size_t>(x > pivot);
        }
        // Ranks below `less` lie in the lower part, the last `more` ranks in the upper part, and
        // those between equal the pivot. With count 30, less 10, more 15 and k = 15, the upper
        // part is taken and k becomes 0.
        if (k < less) {
            count = less;
            std::swap(from, below);
        } else if (k >= count - more) {
            k -= count - more;
            count = more;
            std::swap(from, above);
        } else {
            return pivot;
        }
        // `from` now lies in one of the three buffers; the other two are free for the next pass.
        if (from == values.data()) {
            below = scratch.data();
            above = scratch.data() + n;
        } else if (from == scratch.data()) {
            // From here on the caller's `values` serves as a target too, so its contents
            // afterwards need not be a rearrangement of the input.
            below = values.data();
            above = scratch.data() + n;
        } else {
            below = values.data();
            above = scratch.data();
        }
    }
    std::sort(from, from + count);
    return from[k];
}

// Starts from a plain weighted fit, then reweights and refits four times. On failure the vectors
// in `line` have already been changed while its figures keep their old values, so use the line
// only after true. `w` must not point into `line.weights`, which is overwritten first.
bool BeatwrightPrecisionRobustLine(
    const double* x, const double* y, const double* w, size_t n, double intervalGuess, BeatwrightPrecisionLine& line)
{
    if (n < 6 || x == nullptr || y == nullptr || w == nullptr) {
        return false;
    }
    std::vector<double>& omega = line.weights;
    omega.assign(w, w + n);
    double slope = 0.0;
    double intercept = 0.0;
    if (!BeatwrightSolveWeightedLineFromArrays(x, y, omega.data(), n, &slope, &intercept)) {
        return false;
    }
    std::vector<double>& residuals = line.residuals;
    std::vector<double>& sorted = line.sorted;
    residuals.resize(n);
    for (int pass = 0; pass < 4; ++pass) {
        for (size_t i = 0; i < n; ++i) {
            residuals[i] = std::fabs(y[i] - (slope * x[i] + intercept));
        }
        // Only the middle value is needed: the element a full sort would put there.
        sorted.assign(residuals.begin(), residuals.end());
        const double median = BeatwrightPrecisionMiddleValue(sorted, line.scratch);
        // The factor 1.4826 makes the median absolute residual comparable to a standard deviation
        // for normally distributed errors. The floors stop a nearly perfect fit from shrinking the
        // scale until tiny deviations count as outliers.
        const double scale = std::max({1.4826 * median, 0.0012 * intervalGuess, 0.0005});
        for (size_t i = 0; i < n; ++i) {
            // With an interval of 0.5 s and a median residual of 1 ms, the scale is about 1.48 ms
            // and the cutoff is max(8.9, 40) = 40 ms. A point 50 ms off is dropped, while one
            // about 3.7 ms off keeps half its weight.
            const double cutoff = std::max(6.0 * scale, 0.08 * intervalGuess);
            if (residuals[i] > cutoff) {
                omega[i] = 0.0;
            } else {
                const double c = std::max(2.5 * scale, 0.0005);
                const double u = residuals[i] / c;
                // Starts from the input weight, not the previous pass's, so reductions do not pile
                // up and a point dropped earlier can return when the line moves closer to it.
                omega[i] = w[i] / (1.0 + u * u);
            }
        }
        if (!BeatwrightSolveWeightedLineFromArrays(x, y, omega.data(), n, &slope, &intercept)) {
            return false;
        }
    }
    double total = 0.0;
    double weightedY = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double wi = std::max(omega[i], 0.0);
        total += wi;
        weightedY += wi * y[i];
    }
    if (!(total > kRegressionEpsilon)) {
        return false;
    }
    const double meanY = weightedY / total;
    double sse = 0.0;
    double sae = 0.0;
    double sst = 0.0;
    double maxAbs = 0.0;
    int64_t kept = 0;
    // Measures the final line with the very weights that produced it. The squared and absolute
    // sums are weighted, but `maxAbs` is not, so a lightly weighted point can set it.
    for (size_t i = 0; i < n; ++i) {
        if (!(omega[i] > 0.0)) {
            continue;
        }
        const double d = y[i] - (slope * x[i] + intercept);
        sse += omega[i] * d * d;
        sae += omega[i] * std::fabs(d);
        maxAbs = std::max(maxAbs, std::fabs(d));
        sst += omega[i] * (y[i] - meanY) * (y[i] - meanY);
        ++kept;
    }
    // Stricter than the solver, which accepts four points: cutoffs and zero input weights may have
    // left too few beats to support a grid.
    if (kept < 6) {
        return false;
    }
    line.slope = slope;
    line.intercept = intercept;
    line.total = total;
    line.sse = sse;
    line.sae = sae;
    line.sst = sst;
    line.maxAbs = maxAbs;
    line.kept = kept;
    line.residualSeconds = std::sqrt(sse / total);
    return true;
}

std::shared_ptr<BeatwrightJSON> BeatwrightPrecisionResultFromLine(
    const BeatwrightPrecisionLine& line, const double* x, const double* y)
{
    const std::vector<double>& omega = line.weights;
    BeatwrightJSON list = BeatwrightJSON::array();
    list.get_ref<BeatwrightJSON::array_t&>().reserve(static_cast<size_t>(line.kept));
    for (size_t i = 0; i < omega.size(); ++i) {
        // Left-out points are skipped, so positions in this list do not match the input indices.
        // The sign is kept: a positive residual is a beat later than the line.
        if (omega[i] > 0.0) {
            list.push_back(1000.0 * (y[i] - (line.slope * x[i] + line.intercept)));
        }
    }
    // Without any variation in the times the ratio has no meaning, and the fit is reported as 0
    // instead of dividing by zero.
    const double rSquared = line.sst > kRegressionEpsilon ? BeatwrightClamp(1.0 - line.sse / line.sst, 0.0, 1.0) : 0.0;
    auto result = std::make_shared<BeatwrightJSON>(BeatwrightJSON::object());
    (*result)["intervalSeconds"] = line.slope;
    (*result)["phaseSeconds"] = line.intercept;
    (*result)["residualSeconds"] = line.residualSeconds;
    (*result)["beatResidualsMilliseconds"] = std::move(list);
    (*result)["beatMeanErrorMilliseconds"] = line.sae / line.total * 1000.0;
    (*result)["beatMaxErrorMilliseconds"] = line.maxAbs * 1000.0;
    (*result)["fitRSquared"] = rSquared;
    (*result)["effectiveBeatCount"] = line.kept;
    return result;
}

BeatwrightPrecisionResult BeatwrightPrecisionRegressionFromPoints(
    const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& w, double intervalGuess)
{
    // The times set the number of points; longer index or weight arrays are accepted and their
    // surplus is ignored.
    const size_t n = y.size();
    if (n < 6 || x.size() < n || w.size() < n) {
        return nullptr;
    }
    BeatwrightPrecisionLine line;
    if (!BeatwrightPrecisionRobustLine(x.data(), y.data(), w.data(), n, intervalGuess, line)) {
        return nullptr;
    }
    return BeatwrightPrecisionResultFromLine(line, x.data(), y.data());
}
