#pragma once

// Whether a track has a pulse at all: onsets that recur at a beat period more regularly than
// noise would make them. The grid fit always finds some best grid, even in noise, a held chord or
// mains hum, and rates it by how well the grid fits the features it was fitted on; this judges
// the audio instead, so that audio without a pulse gets no tempo.
//
// The onset signal is the log-compressed spectral flux (10 ms frames); its transients are the
// part of it above its own running mean (±100 ms). Two figures decide:
// - transient peak: the transients' 98th percentile. An attack raises many frequency bins at
//   once; the slow beating of sustained tones (a held chord, a drone, hum, a sweep crossing the
//   bins) raises a few, and stays far below what even a soft piano note reaches.
// - periodicity: the autocorrelation of the transients at the best beat lag (40–220 BPM),
//   divided by the standard error the autocorrelation has when nothing recurs (Bartlett's
//   estimate from the transients' own short-lag correlation). Noise, rain, applause, speech and
//   a rubato line stay within a few standard errors; a beat stands out by many.
// Both must pass for a pulse, but the transient peak also follows how hard the attacks are: bowed,
// blown and swelled notes on a steady beat (orchestral and ambient soundtracks) reach 10–30. Such a
// soft pulse counts when the periodicity stands out far more than any audio without a pulse makes
// it and the grid fit finds its beat at the same period (BeatwrightPulseConfirmedByGrid): the
// beating of held tones, which recurs as steadily, raises transients too small for it. The beat
// trackers under the grid fit follow attacks and may miss such a beat, so the grid also searches
// the period itself when its own readings miss it (BeatwrightSoftPulseSearchedBPM).
// Pure function of the samples; run once per analysis on the analysis thread, where a
// cancellation scope (MVCancellation.h) stops it between blocks of frames.

#include <vector>

struct BeatwrightPulseEvidence {
    bool measured = false; // false when the audio is too short to judge (under 8 s)
    double transientShare = 0.0; // the transients' part of the flux, 0..1 (reported, not decisive)
    double transientPeak = 0.0; // the transients' 98th percentile (log-magnitude rises over bins)
    double periodicity = 0.0; // standard errors
    double periodBPM = 0.0; // the tempo of the best lag: the period at which the onsets recur most
    bool hasPulse = true; // true when not measured
    // No pulse by the two figures alone, yet a strong periodicity over transients above those of
    // held tones: a pulse only when the grid's tempo confirms its period.
    bool softPulse = false;
};

// Thresholds of the decision. On the evaluation sets music reaches a transient peak of 60 or
// more and a periodicity of 12 or more; audio without a pulse stays below 7 in one of the two.
inline constexpr double BeatwrightPulseMinimumTransientPeak = 30.0;
inline constexpr double BeatwrightPulseMinimumPeriodicity = 9.0;
// A soft pulse: the pulseless sets stay below 7.5 in periodicity wherever their transient peak
// reaches 10, and below 7.5 in transient peak wherever their periodicity is strong (held chords,
// drones, sweeps beat with a steady period). The periodicity bound lies five standard errors above
// the first of these: soundtrack pieces with a soft steady beat reach 13 (and essentia.js's
// tracker finds the same beat), which a bound of twice the pulseless figure turned down.
inline constexpr double BeatwrightPulseSoftMinimumTransientPeak = 10.0;
inline constexpr double BeatwrightPulseSoftMinimumPeriodicity = 12.5;
// How far the grid's tempo may lie from the soft pulse's period, or from twice or half of it.
inline constexpr double BeatwrightPulseSoftPeriodTolerance = 0.04;

// From mono analysis samples at `sampleRate` Hz (at least 8000).
BeatwrightPulseEvidence BeatwrightMeasurePulse(const std::vector<float>& monoSamples, double sampleRate);

// The slowest soft pulse whose period the grid fit searches as a beat: a period of over a second
// is more often a bar or half a bar, and whether two, three or four beats fill it the pulse
// measure cannot say.
inline constexpr double BeatwrightPulseSoftSlowestSearchedBPM = 60.0;

// The period at which the grid fit searches for a soft pulse's beat when its readings miss it
// (BeatwrightEvaluateMeterPath): the soft pulse's period when it is at least
// BeatwrightPulseSoftSlowestSearchedBPM, else 0 (none), as for evidence without a soft pulse.
double BeatwrightSoftPulseSearchedBPM(const BeatwrightPulseEvidence& evidence);

// Whether a grid at `gridBPM` beats at a pulse of period `periodBPM`: the grid's tempo is the
// period, twice or half of it, within BeatwrightPulseSoftPeriodTolerance. False for a tempo or
// period that is not finite and above 0.
bool BeatwrightBeatsAtPulsePeriod(double periodBPM, double gridBPM);

// Whether a soft pulse (`evidence.softPulse`) is the beat of a grid at `gridBPM`
// (BeatwrightBeatsAtPulsePeriod at its period). False for evidence without a soft pulse.
bool BeatwrightPulseConfirmedByGrid(const BeatwrightPulseEvidence& evidence, double gridBPM);
