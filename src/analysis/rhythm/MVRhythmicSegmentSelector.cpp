/*
 * Cuts a signal into overlapping windows of up to 12 seconds, scores each one for how clearly it
 * seems to show a beat and returns the best few in time order. Each window is reduced to an
 * envelope of short frames, from which onset rate, modulation, loudness and periodicity are
 * measured and blended into one suitability score. Selection then compares these scores across the
 * whole signal. No state is kept between calls.
 */
#include "analysis/rhythm/MVRhythmicSegmentSelector.h"

#include <algorithm>
#include <cmath>

#include "analysis/rhythm/MVRhythmTempoGrid.h"

const std::string MVRhythmicSegmentSelectorErrorDomain = "com.morvane.player.rhythmic-segment-selector";

namespace {

constexpr uint64_t kMinimumSamples = 4096;
constexpr uint64_t kFrameLength = 1024;
constexpr uint64_t kFrameHop = 512;
// Twelve frames need 1,024 + 11 × 512 = 6,656 samples, so a signal can pass the 4,096-sample entry
// check and still give an empty result without an error.
constexpr uint64_t kMinimumFrames = 12;
// 32 frames take 16,896 samples; a shorter window can still be scored, but with periodicity 0.
constexpr uint64_t kMinimumAutocorrelationFrames = 32;
constexpr size_t kMaximumSelected = 8;
constexpr size_t kMinimumSelected = 3;
// Below this rate the hop of 4 seconds rounds to 0 samples and the window walk would not advance.
constexpr double kMinimumSampleRate = 0.125;

// Nearest integer (halves away from zero) of a non-negative value, limited to `cap` so that a
// huge rate can never overflow the conversion.
uint64_t nearestAtMost(double value, uint64_t cap)
{
    // Written as a negated comparison so that NaN also ends up at the cap instead of reaching the
    // conversion.
    if (!(value < static_cast<double>(cap))) {
        return cap;
    }
    return static_cast<uint64_t>(std::llround(value));
}

// While `scored` is false the window had too few frames and the other fields are still 0, so the
// caller must test it before making a segment.
struct WindowScore {
    bool scored = false;
    double duration = 0;
    double suitability = 0;
    double onsetDensity = 0;
    double periodicity = 0;
    double modulation = 0;
};

WindowScore scoreWindow(const float* window, uint64_t length, double sampleRate)
{
    WindowScore score;
    const uint64_t frames = length >= kFrameLength ? (length - kFrameLength) / kFrameHop + 1 : 0;
    if (frames < kMinimumFrames) {
        return score;
    }
    std::vector<float> envelope(frames);
    // Each frame's two sums are chains of dependent additions in sample order; four frames are
    // summed side by side so that their chains overlap.
    std::vector<double> frameSquares(frames);
    std::vector<double> frameMagnitudes(frames);
    constexpr uint64_t kSideBySide = 4;
    uint64_t first = 0;
    // Runs only while four whole frames are left; the loop after it sums the remaining zero to
    // three in the same sample order.
    for (; first + kSideBySide <= frames; first += kSideBySide) {
        double squares[kSideBySide] = {};
        double magnitudes[kSideBySide] = {};
        const float* frame = window + first * kFrameHop;
        for (uint64_t i = 0; i < kFrameLength; ++i) {
            for (uint64_t f = 0; f < kSideBySide; ++f) {
                const double sample = frame[f * kFrameHop + i];
                squares[f] += sample * sample;
                magnitudes[f] += std::fabs(sample);
            }
        }
        for (uint64_t f = 0; f < kSideBySide; ++f) {
            frameSquares[first + f] = squares[f];
            frameMagnitudes[first + f] = magnitudes[f];
        }
    }
    for (; first < frames; ++first) {
        const float* frame = window + first * kFrameHop;
        double squares = 0.0;
        double magnitudes = 0.0;
        for (uint64_t i = 0; i < kFrameLength; ++i) {
            const double sample = frame[i];
            squares += sample * sample;
            magnitudes += std::fabs(sample);
        }
        frameSquares[first] = squares;
        frameMagnitudes[first] = magnitudes;
    }
    double rmsSum = 0.0;
    // Starting from 0 makes the first frame count its whole RMS as a rise.
    float previousRMS = 0.0f;
    for (uint64_t k = 0; k < frames; ++k) {
        const double squares = frameSquares[k];
        const double magnitudes = frameMagnitudes[k];
        const float rms = static_cast<float>(std::sqrt(squares / static_cast<double>(kFrameLength)));
        const float meanMagnitude = static_cast<float>(magnitudes / static_cast<double>(kFrameLength));
        const float rise = std::max(rms - previousRMS, 0.0f);
        // Blends onset and level: an RMS going from 0.10 to 0.20 with a mean magnitude of 0.15
        // gives 0.066 + 0.051 = 0.117. Falling RMS adds nothing.
        envelope[k] = 0.66f * rise + 0.34f * meanMagnitude;
        previousRMS = rms;
        rmsSum += rms;
    }

    double envelopeSum = 0.0;
    for (float value : envelope) {
        envelopeSum += value;
    }
    const double mean = envelopeSum / static_cast<double>(frames);
    double deviationSum = 0.0;
    uint64_t peaks = 0;
    for (uint64_t k = 1; k + 1 < frames; ++k) {
        const double value = envelope[k];
        deviationSum += (value - mean) * (value - mean);
        // Strict on the left and not on the right, so a flat top counts once, at its first frame.
        // The 15% margin over the mean leaves out small ripples.
        if (envelope[k] > envelope[k - 1] && envelope[k] >= envelope[k + 1] && value > 1.15 * mean) {
            ++peaks;
        }
    }
    // Divided by F − 1 although F − 2 interior terms are summed: kept so scores stay comparable.
    const double variance = std::max(deviationSum / static_cast<double>(std::max<uint64_t>(frames - 1, 1)), 0.0);

    score.periodicity = MVSegmentSelectorAutocorrelationPeak(envelope.data(), frames, sampleRate / kFrameHop);
    score.duration = static_cast<double>(length) / sampleRate;
    const double onsetRate = static_cast<double>(peaks) / std::max(score.duration, MVRhythmEpsilon);
    // 0.25 onsets per second or fewer give 0 and 3.05 or more give 1; 24 peaks in 12 seconds give
    // (2 - 0.25) / 2.8 = 0.625. A rate above 4.8 is therefore already at 1 before the reduction
    // below.
    score.onsetDensity = MVSegmentSelectorClampUnit((onsetRate - 0.25) / 2.8);
    if (onsetRate > 4.8) {
        score.onsetDensity *= 0.78; // very busy windows show the beat less clearly
    }
    // Spread relative to the mean, so loudness largely cancels out. The floor on the mean avoids
    // dividing by zero in silence.
    score.modulation = MVSegmentSelectorClampUnit((std::sqrt(variance) / std::max(mean, 0.0001)) / 1.7);
    const double energy = MVSegmentSelectorClampUnit((rmsSum / static_cast<double>(frames) - 0.01) / 0.18);
    // The weights add up to 1 and each part lies in 0..1, so the score does too. A mean RMS of
    // 0.10 gives an energy part of 0.5.
    score.suitability = 0.36 * score.periodicity + 0.24 * score.onsetDensity + 0.18 * score.modulation + 0.22 * energy;
    score.scored = true;
    return score;
}

std::vector<MVRhythmicSegmentPtr> selectBest(std::vector<MVRhythmicSegmentPtr> segments)
{
    // The threshold below reads the first element, which an empty list does not have.
    if (segments.empty()) {
        return segments;
    }
    // Equal scores keep their creation order.
    std::stable_sort(
        segments.begin(), segments.end(), [](const MVRhythmicSegmentPtr& a, const MVRhythmicSegmentPtr& b) {
            return a->suitabilityScore() > b->suitabilityScore();
        });
    // Relative to the best window, with a fixed floor: a best score of 0.8 gives 0.36, while 0.4
    // gives 0.22 because 0.18 is below the floor.
    const double threshold = std::max(0.45 * segments.front()->suitabilityScore(), 0.22);
    const size_t minimum = std::min(kMinimumSelected, segments.size());
    std::vector<MVRhythmicSegmentPtr> selected;
    for (const MVRhythmicSegmentPtr& segment : segments) {
        // The list is in descending order, so the second condition fills up to three windows with
        // the next best ones even when they miss the threshold.
        if (segment->suitabilityScore() >= threshold || selected.size() < minimum) {
            selected.push_back(segment);
        }
        if (selected.size() >= kMaximumSelected) {
            break;
        }
    }
    // Restores time order, which the sort by score has broken.
    std::sort(selected.begin(), selected.end(), [](const MVRhythmicSegmentPtr& a, const MVRhythmicSegmentPtr& b) {
        return a->startSampleIndex() < b->startSampleIndex();
    });
    return selected;
}

} // namespace

double MVSegmentSelectorAutocorrelationPeak(const float* envelope, uint64_t count, double frameRate)
{
    if (envelope == nullptr || count < kMinimumAutocorrelationFrames || !(frameRate > 0) || !std::isfinite(frameRate)) {
        return 0.0;
    }
    double sum = 0.0;
    for (uint64_t k = 0; k < count; ++k) {
        sum += envelope[k];
    }
    const double mean = sum / static_cast<double>(count);
    std::vector<double> series(count);
    double energy = 0.0;
    for (uint64_t k = 0; k < count; ++k) {
        series[k] = static_cast<double>(envelope[k]) - mean;
        energy += series[k] * series[k];
    }
    // A flat envelope has no energy left once its mean is removed, and the division below would be
    // meaningless.
    if (energy <= MVRhythmEpsilon) {
        return 0.0;
    }
    // One beat at the fastest and slowest tempo, in frames. At 44,100 Hz the frame rate is about
    // 86.13, giving lags 23 to 130.
    const double shortest = std::floor(60.0 * frameRate / MVRhythmPeriodicMaximumBPM);
    const double longest = std::ceil(60.0 * frameRate / MVRhythmPeriodicMinimumBPM);
    // At least 1, because lag 0 compares the series with itself and would always correlate
    // perfectly. The comparison with `count` comes before the cast, so a huge value is not
    // converted.
    const uint64_t smallestLag
        = shortest >= static_cast<double>(count) ? count : std::max<uint64_t>(static_cast<uint64_t>(shortest), 1);
    const uint64_t largestLag
        = std::min<uint64_t>(longest >= static_cast<double>(count) ? count : static_cast<uint64_t>(longest), count - 2);
    double best = 0.0;
    for (uint64_t lag = smallestLag; lag <= largestLag; ++lag) {
        double correlation = 0.0;
        for (uint64_t k = 0; k + lag < count; ++k) {
            correlation += series[k] * series[k + lag];
        }
        // Divided by the energy of the whole series, not of the overlap, so longer lags, which sum
        // fewer products, tend to score lower. Negative correlations leave `best` at 0.
        best = std::max(best, correlation / energy);
    }
    // A correlation of 0.31 gives 0.5 and 0.66 or more gives 1; with none found the result is
    // still about 0.057.
    return MVSegmentSelectorClampUnit((0.04 + best) / 0.7);
}

std::vector<MVRhythmicSegmentPtr> MVRhythmicSegmentSelector::segmentsForSamples(
    const float* samples, uint64_t sampleCount, double sampleRate, MVError* error)
{
    if (samples == nullptr || sampleCount < kMinimumSamples || !std::isfinite(sampleRate)
        || !(sampleRate >= kMinimumSampleRate)) {
        if (error != nullptr) {
            *error = MVError(MVRhythmicSegmentSelectorErrorDomain, 22, "音频长度不足以进行 BPM 分段分析。");
        }
        return {};
    }
    const uint64_t n = sampleCount;
    const uint64_t windowLength = nearestAtMost(12.0 * sampleRate, n);
    const uint64_t minimumLength = nearestAtMost(8.0 * sampleRate, n + 1);
    // Normally half a window, 6 seconds. The 4-second term wins only when a short signal has cut
    // the window below 8 seconds.
    const uint64_t hop = std::max(windowLength / 2, nearestAtMost(4.0 * sampleRate, n));

    std::vector<MVRhythmicSegmentPtr> segments;
    // A 20-second signal gives windows at 0–12, 6–18 and 12–20 seconds; at 19 seconds the last one
    // would have only 7 left and is dropped. The first window is tried whatever its length.
    for (uint64_t start = 0; start < n; start += hop) {
        const uint64_t remaining = n - start;
        if (remaining < minimumLength && start > 0) {
            break; // a short tail is neither a window of its own nor added to the previous one
        }
        const uint64_t length = std::min(windowLength, remaining);
        const WindowScore score = scoreWindow(samples + start, length, sampleRate);
        if (score.scored) {
            // The index is the number of segments made so far, so windows that were not scored use
            // up none.
            segments.push_back(
                MVRhythmicSegment::create(segments.size(), start, length, static_cast<double>(start) / sampleRate,
                    score.duration, score.suitability, score.onsetDensity, score.periodicity, score.modulation));
            // This window already reaches the end, so a later one would only cover part of it
            // again.
            if (start + length >= n) {
                break;
            }
        }
        if (hop == 0) {
            break;
        }
    }
    return selectBest(std::move(segments));
}
