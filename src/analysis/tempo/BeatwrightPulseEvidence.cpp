#include "analysis/tempo/BeatwrightPulseEvidence.h"

#include <algorithm>
#include <cmath>

#include "analysis/rhythm/MVFloatLog1p.h"
#include "platform/MVCancellation.h"
#include "platform/MVRealFFT.h"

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
    std::vector<float> rows((kFluxLag + 1) * kBins, 0.0F);
    flux.reserve(frames);
    for (size_t frame = 0; frame < frames; ++frame) {
        if (frame % kFramesBetweenChecks == 0) {
            MVThrowIfCancellationRequested(); // a 30-minute track makes 180,000 frames
        }
        const float* x = samples.data() + frame * hop;
        float* input = workspace.input();
        for (size_t i = 0; i < kFrameLength; ++i) {
            input[i] = x[i] * window[i];
        }
        float* row = rows.data() + (frame % (kFluxLag + 1)) * kBins;
        if (!fft->forwardMagnitudes(workspace, kCompression / static_cast<float>(kFrameLength), row)) {
            return {};
        }
        MVFloatLog1pInPlace(row, kBins);
        if (frame < kFluxLag) {
            continue;
        }
        const float* earlier = rows.data() + ((frame - kFluxLag) % (kFluxLag + 1)) * kBins;
        double sum = 0.0;
        for (size_t k = 0; k < kBins; ++k) {
            sum += std::max(row[k] - earlier[k], 0.0F);
        }
        flux.push_back(sum);
    }
    return flux;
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
    const auto correlation = [&transients, energy, n](size_t lag) {
        double sum = 0.0;
        for (size_t i = 0; i + lag < n; ++i) {
            sum += transients[i] * transients[i + lag];
        }
        return sum / energy;
    };
    double shortSquares = 0.0;
    for (size_t lag = 1; lag <= kShortLags; ++lag) {
        const double r = correlation(lag);
        shortSquares += r * r;
    }
    const double standardError = std::sqrt((1.0 + 2.0 * shortSquares) / static_cast<double>(n));
    const auto shortest = static_cast<size_t>(std::floor(60.0 / kFastestBPM * framesPerSecond));
    const auto longest = static_cast<size_t>(std::ceil(60.0 / kSlowestBPM * framesPerSecond));
    double best = -1.0;
    size_t bestLag = shortest;
    for (size_t lag = shortest; lag <= longest; ++lag) {
        const double r = correlation(lag);
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    evidence.periodicity = best / standardError;
    evidence.periodBPM = 60.0 * framesPerSecond / static_cast<double>(bestLag);
    evidence.hasPulse = evidence.transientPeak >= BeatwrightPulseMinimumTransientPeak
        && evidence.periodicity >= BeatwrightPulseMinimumPeriodicity;
    return evidence;
}
