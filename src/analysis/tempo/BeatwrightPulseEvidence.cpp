#include "analysis/tempo/BeatwrightPulseEvidence.h"

#include <algorithm>
#include <cmath>

#include "analysis/rhythm/MVFloatLog1p.h"
#include "platform/MVCancellation.h"
#include "platform/MVRealFFT.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr size_t kFrameLength = 1024;
constexpr size_t kBins = kFrameLength / 2;
constexpr double kHopSeconds = 0.01;
constexpr size_t kFluxLag = 2; // frames: an attack spread over a window's length still counts whole
constexpr float kCompression = 1000.0F; // log1p(1000·magnitude): content under −60 dB hardly counts
constexpr size_t kMeanRadius = 10; // frames of the running mean the transients rise above
constexpr size_t kShortLags = 10; // lags whose correlation any onset signal has, pulse or not
constexpr double kSlowestBPM = 40.0;
constexpr double kFastestBPM = 220.0;
constexpr size_t kMinimumFrames = 800;
constexpr size_t kFramesBetweenChecks = 4096; // of cancellation
constexpr size_t kFluxBatch = 8; // frames whose flux is summed side by side

// The flux of a whole batch: sums[b] adds max(row kFluxLag + b − row b, 0) over the bins in
// order, in double, as a plain loop per frame would.
void batchFluxSums(const float* rows, double* sums)
{
#if defined(__SSE2__)
    // Four bins of the eight frames at a time: the rises of each frame side by side, turned so
    // that one vector holds a bin of four frames, which is added to those frames' sums. Each
    // frame's sum still takes its bins one by one in order. max(0, x) is the rise's max(x, 0):
    // 0 for x < 0, x itself otherwise (also −0 and NaN).
    static_assert(kFluxBatch == 8 && kBins % 4 == 0);
    const __m128 zero = _mm_setzero_ps();
    __m128d total[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
    for (size_t k = 0; k < kBins; k += 4) {
        for (size_t half = 0; half < 2; ++half) {
            __m128 rise[4];
            for (size_t b = 0; b < 4; ++b) {
                const size_t frame = 4 * half + b;
                const __m128 later = _mm_loadu_ps(rows + (kFluxLag + frame) * kBins + k);
                const __m128 earlier = _mm_loadu_ps(rows + frame * kBins + k);
                rise[b] = _mm_max_ps(zero, _mm_sub_ps(later, earlier));
            }
            _MM_TRANSPOSE4_PS(rise[0], rise[1], rise[2], rise[3]); // rise[j]: bin k + j of four frames
            for (size_t j = 0; j < 4; ++j) {
                total[2 * half] = _mm_add_pd(total[2 * half], _mm_cvtps_pd(rise[j]));
                total[2 * half + 1] = _mm_add_pd(total[2 * half + 1], _mm_cvtps_pd(_mm_movehl_ps(rise[j], rise[j])));
            }
        }
    }
    for (size_t pair = 0; pair < 4; ++pair) {
        _mm_storeu_pd(sums + 2 * pair, total[pair]);
    }
#else
    for (size_t b = 0; b < kFluxBatch; ++b) {
        sums[b] = 0.0;
    }
    for (size_t k = 0; k < kBins; ++k) {
        for (size_t b = 0; b < kFluxBatch; ++b) {
            sums[b] += std::max(rows[(kFluxLag + b) * kBins + k] - rows[b * kBins + k], 0.0F);
        }
    }
#endif
}

// The log-compressed spectral flux, one value per hop.
std::vector<double> spectralFlux(const std::vector<float>& samples, size_t hop)
{
    std::vector<double> flux;
    if (samples.size() < kFrameLength) {
        return flux;
    }
    const auto fft = MVRealFFT::forSize(kFrameLength);
    if (!fft) {
        return flux;
    }
    MVRealFFT::Workspace workspace(kFrameLength);
    if (!workspace.valid()) {
        return flux;
    }
    const std::vector<float> window = MVHannWindowNormalized(kFrameLength);
    const size_t frames = (samples.size() - kFrameLength) / hop + 1;
    // Rows of a batch of frames after the kFluxLag frames before it. The flux of the batch's frames
    // is summed side by side, each frame's bins in order, as one frame at a time would add them;
    // the frames' sums then do not wait for each other.
    std::vector<float> rows((kFluxLag + kFluxBatch) * kBins, 0.0F);
    flux.reserve(frames);
    for (size_t first = 0; first < frames; first += kFluxBatch) {
        const size_t count = std::min(kFluxBatch, frames - first);
        for (size_t b = 0; b < count; ++b) {
            const size_t frame = first + b;
            if (frame % kFramesBetweenChecks == 0) {
                MVThrowIfCancellationRequested(); // a 30-minute track makes 180,000 frames
            }
            const float* x = samples.data() + frame * hop;
            float* input = workspace.input();
            for (size_t i = 0; i < kFrameLength; ++i) {
                input[i] = x[i] * window[i];
            }
            float* row = rows.data() + (kFluxLag + b) * kBins;
            if (!fft->forwardMagnitudes(workspace, kCompression / static_cast<float>(kFrameLength), row)) {
                return {};
            }
            MVFloatLog1pInPlace(row, kBins);
        }
        // Frame first + b is row kFluxLag + b; the frame kFluxLag earlier is row b.
        const size_t from = first >= kFluxLag ? 0 : kFluxLag - first;
        if (count == kFluxBatch && from == 0) {
            double sums[kFluxBatch];
            batchFluxSums(rows.data(), sums);
            flux.insert(flux.end(), sums, sums + kFluxBatch);
        } else {
            for (size_t b = from; b < count; ++b) {
                const float* row = rows.data() + (kFluxLag + b) * kBins;
                const float* earlier = rows.data() + b * kBins;
                double sum = 0.0;
                for (size_t k = 0; k < kBins; ++k) {
                    sum += std::max(row[k] - earlier[k], 0.0F);
                }
                flux.push_back(sum);
            }
        }
        // The batch's last kFluxLag rows are the next batch's earlier frames.
        if (count == kFluxBatch) {
            std::copy(rows.begin() + static_cast<std::ptrdiff_t>(kFluxBatch * kBins), rows.end(), rows.begin());
        }
    }
    return flux;
}

// The autocorrelation of `values` at lags 0 … `longest`, each divided by `energy`. Each lag's
// products are added in order, as one sum per lag would add them; eight lags share a pass, so the
// additions of one wait for the previous of the same lag only.
std::vector<double> lagCorrelations(const std::vector<double>& values, double energy, size_t longest)
{
    constexpr size_t kLanes = 8;
    const size_t n = values.size();
    std::vector<double> correlations(longest + 1, 0.0);
    const double* x = values.data();
    for (size_t first = 0; first <= longest; first += kLanes) {
        const size_t lanes = std::min(kLanes, longest + 1 - first);
        double sums[kLanes] = {};
        // Below this index every lane of the group has its product.
        const size_t last = first + lanes - 1;
        const size_t common = n > last ? n - last : 0;
        size_t i = 0;
        if (lanes == kLanes) {
            for (; i < common; ++i) {
                const double v = x[i];
                for (size_t lane = 0; lane < kLanes; ++lane) {
                    sums[lane] += v * x[i + first + lane];
                }
            }
        }
        for (size_t lane = 0; lane < lanes; ++lane) {
            const size_t lag = first + lane;
            for (size_t j = i; j + lag < n; ++j) {
                sums[lane] += x[j] * x[j + lag];
            }
            correlations[lag] = sums[lane] / energy;
        }
    }
    return correlations;
}

} // namespace

BeatwrightPulseEvidence BeatwrightMeasurePulse(const std::vector<float>& monoSamples, double sampleRate)
{
    BeatwrightPulseEvidence evidence;
    if (!(sampleRate >= 8000.0) || !std::isfinite(sampleRate)) {
        return evidence;
    }
    const auto hop = static_cast<size_t>(std::llround(sampleRate * kHopSeconds));
    const double framesPerSecond = sampleRate / static_cast<double>(hop);
    const std::vector<double> flux = spectralFlux(monoSamples, hop);
    const size_t n = flux.size();
    if (n < kMinimumFrames) {
        return evidence;
    }
    evidence.measured = true;

    // Transients: the flux above its running mean.
    std::vector<double> prefix(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i) {
        prefix[i + 1] = prefix[i] + flux[i];
    }
    std::vector<double> transients(n);
    double transientSum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const size_t from = i >= kMeanRadius ? i - kMeanRadius : 0;
        const size_t to = std::min(n, i + kMeanRadius + 1);
        const double mean = (prefix[to] - prefix[from]) / static_cast<double>(to - from);
        transients[i] = std::max(flux[i] - mean, 0.0);
        transientSum += transients[i];
    }
    const double fluxSum = prefix[n];
    evidence.transientShare = fluxSum > 1e-9 ? transientSum / fluxSum : 0.0;
    {
        std::vector<double> sorted = transients;
        const size_t at = n * 98 / 100;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
        evidence.transientPeak = sorted[at];
    }

    // Their autocorrelation at beat lags, in standard errors of a signal in which nothing recurs.
    const double mean = transientSum / static_cast<double>(n);
    double energy = 0.0;
    for (double& value : transients) {
        value -= mean;
        energy += value * value;
    }
    if (!(energy > 1e-12)) {
        evidence.hasPulse = false;
        return evidence;
    }
    const auto shortest = static_cast<size_t>(std::floor(60.0 / kFastestBPM * framesPerSecond));
    const auto longest = static_cast<size_t>(std::ceil(60.0 / kSlowestBPM * framesPerSecond));
    const std::vector<double> correlations = lagCorrelations(transients, energy, std::max(longest, kShortLags));
    double shortSquares = 0.0;
    for (size_t lag = 1; lag <= kShortLags; ++lag) {
        const double r = correlations[lag];
        shortSquares += r * r;
    }
    const double standardError = std::sqrt((1.0 + 2.0 * shortSquares) / static_cast<double>(n));
    double best = -1.0;
    size_t bestLag = shortest;
    for (size_t lag = shortest; lag <= longest; ++lag) {
        const double r = correlations[lag];
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    evidence.periodicity = best / standardError;
    evidence.periodBPM = 60.0 * framesPerSecond / static_cast<double>(bestLag);
    evidence.hasPulse = evidence.transientPeak >= BeatwrightPulseMinimumTransientPeak
        && evidence.periodicity >= BeatwrightPulseMinimumPeriodicity;
    evidence.softPulse = !evidence.hasPulse && evidence.transientPeak >= BeatwrightPulseSoftMinimumTransientPeak
        && evidence.periodicity >= BeatwrightPulseSoftMinimumPeriodicity;
    return evidence;
}

double BeatwrightSoftPulseSearchedBPM(const BeatwrightPulseEvidence& evidence)
{
    const bool searched = evidence.softPulse && evidence.periodBPM >= BeatwrightPulseSoftSlowestSearchedBPM
        && std::isfinite(evidence.periodBPM);
    return searched ? evidence.periodBPM : 0.0;
}

bool BeatwrightBeatsAtPulsePeriod(double periodBPM, double gridBPM)
{
    if (!(periodBPM > 0.0) || !std::isfinite(periodBPM) || !(gridBPM > 0.0) || !std::isfinite(gridBPM)) {
        return false;
    }
    for (const double factor : {1.0, 0.5, 2.0}) {
        const double period = factor * periodBPM;
        if (std::fabs(gridBPM - period) <= BeatwrightPulseSoftPeriodTolerance * period) {
            return true;
        }
    }
    return false;
}

bool BeatwrightPulseConfirmedByGrid(const BeatwrightPulseEvidence& evidence, double gridBPM)
{
    return evidence.softPulse && BeatwrightBeatsAtPulsePeriod(evidence.periodBPM, gridBPM);
}
