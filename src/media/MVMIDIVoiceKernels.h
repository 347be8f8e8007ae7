#pragma once

// Block versions of the voice functions of MVMIDIRendererVoice.h, for the renderer's inner
// loop: the same arithmetic in the same order, so that their samples are bit for bit those of
// MVMIDIRendererVoiceEnvelope and MVMIDIRendererVoiceSample called frame by frame, only faster
// (envelope sustain found in one step, eight melodic voices computed side by side).
// They work only on the records they are given, allocate nothing and may run on any thread.

#include <cstddef>
#include <cstdint>

#include "media/MVMIDIRendererVoice.h"

// Eight voices are computed side by side.
inline constexpr size_t MVMIDIVoiceLaneCount = 8;

// The envelope of `voice` at times[0 ..< length] (which only grow) into levels[frame * stride],
// advancing its release state as frame-by-frame calls would. `work` holds 2 x length doubles.
// Returns the first frame after whose call the voice is releasing with its release time run
// out, or `length`.
uint32_t MVMIDIRenderVoiceEnvelopeBlock(
    MVMIDIRendererVoice& voice, const double* times, uint32_t length, double* levels, size_t stride, double* work);

// The kernels use AVX2 where the processor has it, unless this says no (for tests and
// comparisons; the samples are the same either way).
void MVMIDIVoiceKernelsAllowAVX2(bool allowed);

// True when the melodic voice holds its sustain level (0.78) at every one of the times, which
// only grow: its envelope then changes no state over them.
bool MVMIDIVoiceSustainsThroughBlock(const MVMIDIRendererVoice& voice, const double* times, uint32_t length);

// left[i] += samples[i] x leftGain and right[i] += samples[i] x rightGain for i < count.
void MVMIDIMixVoiceSamples(
    double* left, double* right, const double* samples, uint32_t count, double leftGain, double rightGain);

// The oscillators and filter of eight melodic voices over `length` frames, given their envelope
// levels interleaved by lane (levels[frame * 8 + lane]), or, when `levels` is null, all at the
// sustain level. Writes each lane's samples to rows[lane][0 ..< length] and advances the
// voices' phases and filters. A lane whose voice is null (give it levels of 0) only fills its
// row with zeros.
void MVMIDIRenderMelodicVoiceLanes(MVMIDIRendererVoice* const voices[MVMIDIVoiceLaneCount], const double* levels,
    uint32_t length, double* const rows[MVMIDIVoiceLaneCount]);
