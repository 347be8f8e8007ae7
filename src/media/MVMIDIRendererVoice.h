#pragma once

// The built-in MIDI instrument: one voice per sounding note (a pulse wave over a triangle an
// octave below, or for the percussion channel a noise burst over a pulse), a one-pole low-pass,
// a gate envelope with a linear release, and a constant-power pan by key number. Plain
// functions on plain records; the sample functions are inline because the renderer calls them
// once per voice and frame.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "media/MVMIDINoteEvent.h"

struct MVMIDIRendererVoice {
    double startTime = 0; // s, the note's start
    double endTime = 0; // s, the note's end
    double frequency = 0; // Hz
    double amplitude = 0;
    double leftGain = 0;
    double rightGain = 0;
    double pulsePhase = 0; // cycles, in [0, 1)
    double subPhase = 0; // cycles of the triangle at half the frequency, in [0, 1)
    double filterState = 0;
    double releaseLevel = 0; // envelope level when the release began
    double releaseElapsed = 0; // s since the release began
    uint32_t noiseState = 0;
    uint8_t noteNumber = 0;
    uint8_t channel = 0;
    bool releasing = false;
    bool percussion = false; // channel 9
};

inline constexpr double MVMIDIRendererSampleRate = 48000;
inline constexpr uint8_t MVMIDIPercussionChannel = 9;
inline constexpr double MVMIDIMelodicReleaseTime = 0.09;
inline constexpr double MVMIDIPercussionReleaseTime = 0.045;
inline constexpr double MVMIDIPercussionLength = 0.12;
inline constexpr double MVMIDIPulseWidth = 0.23;

double MVMIDINoteFrequency(uint8_t noteNumber);
double MVMIDIVelocityAmplitude(uint8_t velocity, bool percussion);
// 0 on the percussion channel; melodic keys sweep from -0.22 to +0.22 every two octaves.
double MVMIDINotePan(uint8_t noteNumber, uint8_t channel);
// Constant-power gains of the pan; either output may be null.
void MVMIDIPanGainsForNote(uint8_t noteNumber, uint8_t channel, double* leftGain, double* rightGain);

inline double MVMIDIRendererReleaseTime(bool percussion)
{
    return percussion ? MVMIDIPercussionReleaseTime : MVMIDIMelodicReleaseTime;
}

// Where the release starts: the note's end, or for percussion no later than 0.12 s after the start.
inline double MVMIDIRendererReleasePoint(const MVMIDIRendererVoice& voice)
{
    return voice.percussion ? std::min(voice.endTime, voice.startTime + MVMIDIPercussionLength) : voice.endTime;
}

// The gate before the release, `seconds` after the note's start.
inline double MVMIDIRendererGateLevel(bool percussion, double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0) {
        return 0;
    }
    if (percussion) {
        if (seconds <= 0.003) {
            return seconds / 0.003;
        }
        return 1.0 - std::min((seconds - 0.003) / 0.117, 1.0);
    }
    if (seconds < 0.004) {
        return seconds / 0.004;
    }
    const double decay = seconds - 0.004;
    if (decay < 0.06) {
        return 1.0 - 0.22 * decay / 0.06;
    }
    return 0.78;
}

// The voice's level at `time`; from the release point on it starts or continues the release
// and advances the release clock by one frame.
inline double MVMIDIRendererVoiceEnvelope(MVMIDIRendererVoice& voice, double time)
{
    const double releasePoint = MVMIDIRendererReleasePoint(voice);
    if (time < releasePoint) {
        return MVMIDIRendererGateLevel(voice.percussion, time - voice.startTime);
    }
    if (!voice.releasing) {
        voice.releasing = true;
        voice.releaseLevel = std::max(MVMIDIRendererGateLevel(voice.percussion, time - voice.startTime), 0.0);
        voice.releaseElapsed = 0;
    }
    const double level
        = voice.releaseLevel * std::max(1.0 - voice.releaseElapsed / MVMIDIRendererReleaseTime(voice.percussion), 0.0);
    voice.releaseElapsed += 1.0 / MVMIDIRendererSampleRate;
    return level;
}

// One sample of the voice at `time` (before panning); advances its oscillators and filter.
inline double MVMIDIRendererVoiceSample(MVMIDIRendererVoice& voice, double time)
{
    const double envelope = MVMIDIRendererVoiceEnvelope(voice, time);
    if (envelope <= 0.00001) {
        return 0;
    }
    // The waves, written out: the pulse is +1 while the phase's fraction is below the width,
    // else -1; the triangle is 4 x |fraction - 0.5| - 1. The phases stay in [0, 1) (made so
    // and wrapped below), so their fraction is themselves and no floor is taken per sample.
    double raw;
    if (voice.percussion) {
        voice.noiseState = voice.noiseState * 1664525u + 1013904223u;
        const double noise = double(voice.noiseState % 65536) / 32767.5 - 1.0;
        raw = 0.7 * noise + 0.3 * (voice.pulsePhase < MVMIDIPulseWidth ? 1.0 : -1.0);
    } else {
        raw = 0.64 * (voice.pulsePhase < MVMIDIPulseWidth ? 1.0 : -1.0)
            + 0.36 * (4.0 * std::fabs(voice.subPhase - 0.5) - 1.0);
    }
    voice.filterState += (raw - voice.filterState) * 0.24;
    const double sample = voice.filterState * envelope * voice.amplitude;
    // One step is below a cycle (12.5 kHz at most), so wrapping takes 1 off.
    voice.pulsePhase += voice.frequency / MVMIDIRendererSampleRate;
    if (voice.pulsePhase >= 1.0) {
        voice.pulsePhase -= 1.0;
    }
    voice.subPhase += voice.frequency / (2 * MVMIDIRendererSampleRate);
    if (voice.subPhase >= 1.0) {
        voice.subPhase -= 1.0;
    }
    return sample;
}

// A voice for the note as it sounds at `time`: oscillators continue from the note's start, and
// a note already past its release point starts releasing, partly faded.
MVMIDIRendererVoice MVMIDIRendererMakeVoice(const MVMIDINoteEvent& note, double time);
