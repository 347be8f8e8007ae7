#pragma once

// How well the onsets of the whole track support a beat period: the normalised autocorrelation of
// an onset envelope (one value per 10 ms) at the beat interval of a tempo. The grid fit and the
// path choice compare related readings by it before a faster one that the music does not pulse at
// may win, and the risk of a result rises when its beat lacks onset support or a related reading
// is as well supported. Built once per analysis on the analysis thread, then only read.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

class BeatwrightOnsetSupport {
public:
    // From mono samples at `sampleRate` Hz (at least 1000). Any length, including none.
    BeatwrightOnsetSupport(const std::vector<float>& monoSamples, double sampleRate);
    // From an onset envelope already made (values per frame, `framesPerSecond` frames a second).
    static BeatwrightOnsetSupport fromEnvelope(std::vector<double> envelope, double framesPerSecond);

    // The autocorrelation (−1..1, 1 at lag 0) of the envelope at the beat interval 60 / bpm, the
    // best of the lags within 2 % of it; 0 when the tempo is not positive and finite, or the
    // envelope is too short (under four beats) or flat.
    double atBPM(double bpm) const;

    // Whether a reading `faster` that would replace the reading `slower` (three halves of it, or
    // a triplet subdivision) has onsets under its beats: false only when its support is weak
    // (below 0.2) and under half the slower reading's.
    bool fasterReadingSupported(double slowerBPM, double fasterBPM) const;

    // How strong the onsets halfway between the beats of `bpm` are beside those on the beats: the
    // envelope folded over one beat period, its peak taken as the beat, and the best value within
    // a twelfth of a beat of the opposite phase divided by the peak (each above the envelope's
    // median). Near 1 when the music pulses at twice the tempo; 0 when there is nothing to judge.
    double offbeatRatio(double bpm) const;

    // The same for the onsets a third and two thirds of the way between the beats of `bpm`: the
    // weaker of the two beside those on the beats. Near 1 when the music pulses at three times the
    // tempo; low when only the beat is played, or a long and a short note share it (a shuffle).
    double tripletRatio(double bpm) const;

    // Whether a reading at `bpm` took every other beat of the music: the reading at twice the tempo
    // lies within 40..220 BPM, and the onsets between its beats reach three quarters of those on
    // them, or the onsets recur most strongly at twice the tempo (the dominant pulse, below).
    bool pulsesAtTwiceTheTempo(double bpm) const;

    // The tempo at which the track's onsets recur most strongly, measured elsewhere (0: unknown).
    void setDominantPulseBPM(double bpm) { m_dominantPulseBPM = std::isfinite(bpm) && bpm > 0.0 ? bpm : 0.0; }

    // The risk level that a result at `bpm` deserves given the onsets: `riskLevel` itself unless it
    // is "low" and the beat is weakly supported (below 0.3), or the reading at twice the tempo
    // (within 40..220 BPM) comes within 0.12 of its support, or the reading at two thirds or half
    // of it is clearly better supported (by 0.1 and 0.25); then "medium".
    std::string riskLevel(const std::string& riskLevel, double bpm) const;

    uint64_t frameCount() const { return m_envelope.size(); }

private:
    // Envelope frames per beat at `bpm`; 0 when the tempo, the envelope's energy or its length
    // (fewer than four beats, or beats shorter than `minimumFrames`) leave nothing to measure.
    double framesPerBeat(double bpm, double minimumFrames) const;
    BeatwrightOnsetSupport() = default;
    void mv_centre();
    double mv_autocorrelation(double lagFrames) const;
    // The envelope folded over one beat period at `bpm` (kPhaseBins bins), its peak taken as the
    // beat: the best value within kOffbeatSpreadBins of `binsAfterPeak` bins after the peak,
    // divided by the peak (each above the envelope's median); 0 when there is nothing to judge.
    double mv_phaseRatio(double bpm, int binsAfterPeak) const;

    std::vector<double> m_envelope; // mean removed
    double m_energy = 0.0;
    double m_median = 0.0; // of the mean-removed envelope
    double m_framesPerSecond = 100.0;
    double m_dominantPulseBPM = 0.0;
};
