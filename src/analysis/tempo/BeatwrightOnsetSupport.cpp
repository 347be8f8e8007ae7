/*
 * Reduces a track to a 10 ms onset envelope and answers how strongly the music pulses at a given
 * tempo. Both ways of building the object end in mv_centre, which removes the mean and stores the
 * energy and median that the queries divide by or subtract. Autocorrelation at the beat lag gives
 * the support of a tempo, and folding the envelope over one beat shows what lies between the
 * beats. framesPerBeat guards both routes: a flat or too short envelope, or an unusable tempo,
 * gives 0 instead of a ratio.
 */
#include "analysis/tempo/BeatwrightOnsetSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kFrameSeconds = 0.01;
constexpr double kLagSpread = 0.02; // tempo estimates within 2 % name the same beat
constexpr int kLagSteps = 9;
constexpr double kWeakFasterSupport = 0.2;
constexpr double kWeakBeatSupport = 0.3;
constexpr double kDoubleRivalMargin = 0.12;
constexpr double kThreeHalvesRivalMargin = 0.1;
constexpr double kHalfRivalMargin = 0.25;
// Divisible by both 2 and 3, so the offsets used below (24 bins for the offbeat, 16 and 32 for the
// triplets) are whole bins.
constexpr int kPhaseBins = 48;
constexpr int kOffbeatSpreadBins = 2;
constexpr double kTwiceTheTempoOffbeatRatio = 0.75;
constexpr double kSameDominantPulse = 0.04; // the dominant pulse's lag is whole frames: about 2 % apart at 180 BPM

bool readable(double bpm)
{
    return std::isfinite(bpm) && bpm >= 40.0 && bpm <= 220.0;
}

} // namespace

BeatwrightOnsetSupport::BeatwrightOnsetSupport(const std::vector<float>& monoSamples, double sampleRate)
{
    // Written as a negated comparison so that a NaN rate is rejected too. The early return leaves
    // the envelope empty and the energy 0, which makes the tempo queries return 0.
    if (!(sampleRate >= 1000.0) || monoSamples.empty()) {
        return;
    }
    // Rectified rises of the amplitude, summed per frame: a cheap onset envelope that keeps
    // percussive and plucked attacks and ignores sustained sound.
    const auto hop = static_cast<size_t>(std::llround(sampleRate * kFrameSeconds));
    // The hop is a whole number of samples, so the true frame rate is derived back from it: 44100
    // Hz gives 441 samples and exactly 100 frames a second, while 22050 Hz rounds 220.5 up to 221
    // and gives about 99.77. Using a flat 100 would shift every beat lag.
    m_framesPerSecond = sampleRate / static_cast<double>(hop);
    // Integer division drops the samples left over after the last whole frame.
    m_envelope.assign(monoSamples.size() / hop, 0.0);
    const float* x = monoSamples.data();
    const auto rise = [x](size_t i) { return std::max(std::fabs(x[i]) - (i > 0 ? std::fabs(x[i - 1]) : 0.0F), 0.0F); };
    // Four independent sums per frame: the whole track passes through here once per analysis.
    const size_t lanes = hop - hop % 4;
    for (size_t frame = 0; frame < m_envelope.size(); ++frame) {
        const size_t start = frame * hop;
        // The first four samples go through `rise`, which handles sample 0 having no predecessor.
        // From i = 4 on, samples[lane - 1] is always within the track.
        float sums[4] = {rise(start), 0.0F, 0.0F, 0.0F};
        for (size_t i = 1; i < 4 && i < lanes; ++i) {
            sums[i] = rise(start + i);
        }
        for (size_t i = 4; i < lanes; i += 4) {
            const float* samples = x + start + i;
            for (size_t lane = 0; lane < 4; ++lane) {
                sums[lane] += std::max(std::fabs(samples[lane]) - std::fabs(samples[lane - 1]), 0.0F);
            }
        }
        double sum = static_cast<double>(sums[0]) + sums[1] + sums[2] + sums[3];
        for (size_t i = lanes; i < hop; ++i) {
            sum += rise(start + i);
        }
        m_envelope[frame] = sum;
    }
    mv_centre();
}

BeatwrightOnsetSupport BeatwrightOnsetSupport::fromEnvelope(std::vector<double> envelope, double framesPerSecond)
{
    BeatwrightOnsetSupport support;
    support.m_envelope = std::move(envelope);
    support.m_framesPerSecond = framesPerSecond > 0.0 && std::isfinite(framesPerSecond) ? framesPerSecond : 100.0;
    for (double& value : support.m_envelope) {
        value = std::isfinite(value) ? value : 0.0;
    }
    support.mv_centre();
    return support;
}

// Must run once the envelope is filled and before any query; energy and median both describe the
// centred values.
void BeatwrightOnsetSupport::mv_centre()
{
    if (m_envelope.empty()) {
        return;
    }
    double mean = 0.0;
    for (double value : m_envelope) {
        mean += value;
    }
    mean /= static_cast<double>(m_envelope.size());
    m_energy = 0.0;
    for (double& value : m_envelope) {
        value -= mean;
        m_energy += value * value;
    }
    std::vector<double> sorted = m_envelope;
    // nth_element reorders its input, so it works on a copy and the envelope keeps its time order.
    // For an even count this takes the upper of the two middle values.
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    m_median = sorted[sorted.size() / 2];
}

double BeatwrightOnsetSupport::framesPerBeat(double bpm, double minimumFrames) const
{
    if (!(bpm > 0.0) || !std::isfinite(bpm) || !(m_energy > 1e-12)) {
        return 0.0;
    }
    // At 100 frames a second, 120 BPM gives 50 frames per beat and so needs at least 200 frames of
    // envelope.
    const double frames = 60.0 / bpm * m_framesPerSecond;
    return frames < minimumFrames || static_cast<double>(m_envelope.size()) < 4.0 * frames ? 0.0 : frames;
}

double BeatwrightOnsetSupport::offbeatRatio(double bpm) const
{
    return mv_phaseRatio(bpm, kPhaseBins / 2);
}

double BeatwrightOnsetSupport::tripletRatio(double bpm) const
{
    return std::min(mv_phaseRatio(bpm, kPhaseBins / 3), mv_phaseRatio(bpm, 2 * kPhaseBins / 3));
}

double BeatwrightOnsetSupport::mv_phaseRatio(double bpm, int binsAfterPeak) const
{
    const double period = framesPerBeat(bpm, 2.0);
    if (period == 0.0) {
        return 0.0;
    }
    double sums[kPhaseBins] = {};
    double counts[kPhaseBins] = {};
    for (size_t i = 0; i < m_envelope.size(); ++i) {
        // The period is rarely a whole number of frames, so each frame is placed by its fractional
        // position in the beat, which keeps the fold from drifting over a long track.
        const double phase = std::fmod(static_cast<double>(i), period) / period;
        const int bin = std::min(kPhaseBins - 1, static_cast<int>(phase * kPhaseBins));
        sums[bin] += m_envelope[i];
        counts[bin] += 1.0;
    }
    double profile[kPhaseBins];
    int peak = 0;
    for (int bin = 0; bin < kPhaseBins; ++bin) {
        // Bins are averaged because they can receive different numbers of frames. An empty bin
        // counts as 0, the mean of the centred envelope.
        profile[bin] = (counts[bin] > 0.0 ? sums[bin] / counts[bin] : 0.0) - m_median;
        if (profile[bin] > profile[peak]) {
            peak = bin;
        }
    }
    if (!(profile[peak] > 1e-12)) {
        return 0.0;
    }
    double other = -std::numeric_limits<double>::infinity();
    for (int k = -kOffbeatSpreadBins; k <= kOffbeatSpreadBins; ++k) {
        // The offset wraps round the beat: with the peak in bin 40, the offbeat centre is (40 +
        // 24) % 48 = 16, and bins 14 to 18 are searched.
        other = std::max(other, profile[(peak + binsAfterPeak + k + kPhaseBins) % kPhaseBins]);
    }
    return other / profile[peak];
}

bool BeatwrightOnsetSupport::pulsesAtTwiceTheTempo(double bpm) const
{
    if (!readable(2.0 * bpm)) {
        return false;
    }
    const bool dominant
        = m_dominantPulseBPM > 0.0 && std::fabs(m_dominantPulseBPM / (2.0 * bpm) - 1.0) <= kSameDominantPulse;
    return dominant || offbeatRatio(bpm) >= kTwiceTheTempoOffbeatRatio;
}

double BeatwrightOnsetSupport::mv_autocorrelation(double lagFrames) const
{
    const auto correlation = [this](size_t lag) {
        if (lag == 0 || lag >= m_envelope.size()) {
            return 0.0;
        }
        double sum = 0.0;
        for (size_t i = 0; i + lag < m_envelope.size(); ++i) {
            sum += m_envelope[i] * m_envelope[i + lag];
        }
        // The energy of the whole envelope is the divisor, not that of the overlapping part, so
        // long lags score lower: a perfectly repeating envelope of four beats reaches 0.75 at a
        // lag of one beat.
        return sum / m_energy;
    };
    const double whole = std::floor(lagFrames);
    const double fraction = lagFrames - whole;
    const auto lag = static_cast<size_t>(whole);
    return (1.0 - fraction) * correlation(lag) + fraction * correlation(lag + 1);
}

double BeatwrightOnsetSupport::atBPM(double bpm) const
{
    const double lag = framesPerBeat(bpm, 1.0);
    if (lag == 0.0) {
        return 0.0;
    }
    double best = -1.0;
    for (int step = 0; step < kLagSteps; ++step) {
        // Nine steps run from -2 % to +2 % in steps of 0.5 %, so a slightly inexact tempo still
        // meets its correlation peak.
        const double spread = -kLagSpread + 2.0 * kLagSpread * step / (kLagSteps - 1);
        best = std::max(best, mv_autocorrelation(lag * (1.0 + spread)));
    }
    return best;
}

bool BeatwrightOnsetSupport::fasterReadingSupported(double slowerBPM, double fasterBPM) const
{
    const double faster = atBPM(fasterBPM);
    // With 0.15 for the faster reading, a slower one at 0.4 rejects it (0.15 < 0.2 on both
    // counts), but one at 0.25 does not, as half of that is 0.125.
    return !(faster < kWeakFasterSupport && faster < 0.5 * atBPM(slowerBPM));
}

std::string BeatwrightOnsetSupport::riskLevel(const std::string& riskLevel, double bpm) const
{
    // A flat envelope says nothing about the beat, so the level stays. An envelope with energy but
    // under four beats long scores 0 and does count as weak.
    if (riskLevel != "low" || !(m_energy > 1e-12)) {
        return riskLevel;
    }
    const double own = atBPM(bpm);
    const bool weak = own < kWeakBeatSupport;
    // With own support 0.5, the level rises when the double tempo reaches 0.38, two thirds reaches
    // 0.6 or half reaches 0.75. A steady beat also repeats after two beats, so good support at
    // half the tempo alone proves little.
    const bool doubleClose = readable(2.0 * bpm) && atBPM(2.0 * bpm) >= own - kDoubleRivalMargin;
    const bool threeHalvesBetter = readable(bpm * 2.0 / 3.0) && atBPM(bpm * 2.0 / 3.0) >= own + kThreeHalvesRivalMargin;
    const bool halfBetter = readable(0.5 * bpm) && atBPM(0.5 * bpm) >= own + kHalfRivalMargin;
    return weak || doubleClose || threeHalvesBetter || halfBetter ? "medium" : riskLevel;
}
