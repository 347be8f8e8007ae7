#include "media/MVMIDIVoiceKernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

namespace {

constexpr double kSustainLevel = 0.78;
constexpr double kAttack = 0.004;
constexpr double kDecay = 0.06;

// The melodic gate of MVMIDIRendererGateLevel without branches, so that it vectorizes: every
// candidate is computed, then the one the branches would return is selected.
[[gnu::always_inline]] inline double melodicGate(double seconds)
{
    const double attack = seconds / kAttack;
    const double decay = seconds - kAttack;
    const double decaying = 1.0 - 0.22 * decay / kDecay;
    const double level = seconds < kAttack ? attack : (decay < kDecay ? decaying : kSustainLevel);
    // x - x is 0 exactly for finite x, NaN otherwise.
    return (seconds - seconds == 0.0 && !(seconds < 0)) ? level : 0.0;
}

// The lanes of one vector: two voices in an SSE2 register, four in an AVX2 one. Vectors are
// passed by reference only, so that no function's calling convention depends on AVX.
template <typename Vector, typename Mask> struct Lanes {
    Vector pulsePhase;
    Vector subPhase;
    Vector filter;
    Vector pulseStep;
    Vector subStep;
    Vector amplitude;
};

// How the envelopes of a block are given.
enum class EnvelopeKind {
    Sustained, // all at the melodic sustain level; `levels` is not read
    Audible, // from `levels`, all above the silence threshold
    Any, // from `levels`
};

// One frame of MVMIDIRendererVoiceSample after the envelope, for the voices of one vector.
template <typename Vector, typename Mask, EnvelopeKind Kind>
[[gnu::always_inline]] inline void stepLanes(Lanes<Vector, Mask>& lanes, const double* envelopes, double* samples)
{
    const Vector zero{};
    Vector envelope = zero + kSustainLevel;
    if constexpr (Kind != EnvelopeKind::Sustained) {
        std::memcpy(&envelope, envelopes, sizeof envelope);
    }
    const Mask absoluteBits = Mask{} + 0x7FFFFFFFFFFFFFFFLL;

    // Phases stay in [0, 1), so their fraction is themselves (see MVMIDIRendererVoiceSample).
    // Selecting 2 or 0 and taking 1 off gives +1 or -1 exactly.
    const Vector pulse = (Vector)((Mask)(zero + 2.0) & (Mask)(lanes.pulsePhase < MVMIDIPulseWidth)) - 1.0;
    const Vector centred = lanes.subPhase - 0.5;
    const Vector triangle = 4.0 * (Vector)((Mask)centred & absoluteBits) - 1.0;
    const Vector raw = 0.64 * pulse + 0.36 * triangle;
    const Vector nextFilter = lanes.filter + (raw - lanes.filter) * 0.24;
    Vector sample = nextFilter * envelope * lanes.amplitude;
    // One step is below a cycle: wrapping takes 1 off, and x - 0 is x.
    Vector nextPulse = lanes.pulsePhase + lanes.pulseStep;
    nextPulse = nextPulse - (Vector)((Mask)(zero + 1.0) & (Mask)(nextPulse >= 1.0));
    Vector nextSub = lanes.subPhase + lanes.subStep;
    nextSub = nextSub - (Vector)((Mask)(zero + 1.0) & (Mask)(nextSub >= 1.0));

    if constexpr (Kind == EnvelopeKind::Any) {
        // A silent envelope gives 0 and leaves the oscillators and the filter where they were.
        const Mask audible = envelope > 0.00001;
        lanes.filter = audible ? nextFilter : lanes.filter;
        lanes.pulsePhase = audible ? nextPulse : lanes.pulsePhase;
        lanes.subPhase = audible ? nextSub : lanes.subPhase;
        sample = audible ? sample : zero;
    } else {
        lanes.filter = nextFilter;
        lanes.pulsePhase = nextPulse;
        lanes.subPhase = nextSub;
    }
    std::memcpy(samples, &sample, sizeof sample);
}

template <typename Vector, typename Mask>
[[gnu::always_inline]] inline void runLanes(MVMIDIRendererVoice* const voices[MVMIDIVoiceLaneCount],
    const double* levels, uint32_t length, double* const rows[MVMIDIVoiceLaneCount])
{
    constexpr size_t kWidth = sizeof(Vector) / sizeof(double);
    constexpr size_t kGroups = MVMIDIVoiceLaneCount / kWidth;
    Lanes<Vector, Mask> groups[kGroups] = {};
    for (size_t lane = 0; lane < MVMIDIVoiceLaneCount; ++lane) {
        Lanes<Vector, Mask>& group = groups[lane / kWidth];
        const size_t slot = lane % kWidth;
        if (const MVMIDIRendererVoice* voice = voices[lane]) {
            group.pulsePhase[slot] = voice->pulsePhase;
            group.subPhase[slot] = voice->subPhase;
            group.filter[slot] = voice->filterState;
            group.pulseStep[slot] = voice->frequency / MVMIDIRendererSampleRate;
            group.subStep[slot] = voice->frequency / (2 * MVMIDIRendererSampleRate);
            group.amplitude[slot] = voice->amplitude;
        }
    }
    EnvelopeKind kind = EnvelopeKind::Sustained;
    if (levels != nullptr) {
        kind = EnvelopeKind::Audible;
        for (size_t index = 0; index < size_t(length) * MVMIDIVoiceLaneCount; ++index) {
            if (!(levels[index] > 0.00001)) {
                kind = EnvelopeKind::Any;
                break;
            }
        }
    }
    double* laneRows[MVMIDIVoiceLaneCount];
    std::copy(rows, rows + MVMIDIVoiceLaneCount, laneRows);
    auto loop = [&](auto kindTag) {
        for (uint32_t frame = 0; frame < length; ++frame) {
            double samples[MVMIDIVoiceLaneCount];
#pragma GCC unroll 8
            for (size_t group = 0; group < kGroups; ++group) {
                // Sustained lanes have no levels: no offset may be applied to the null pointer.
                const double* groupLevels
                    = levels != nullptr ? levels + size_t(frame) * MVMIDIVoiceLaneCount + group * kWidth : nullptr;
                stepLanes<Vector, Mask, decltype(kindTag)::value>(groups[group], groupLevels, samples + group * kWidth);
            }
#pragma GCC unroll 8
            for (size_t lane = 0; lane < MVMIDIVoiceLaneCount; ++lane) {
                laneRows[lane][frame] = samples[lane];
            }
        }
    };
    switch (kind) {
    case EnvelopeKind::Sustained:
        loop(std::integral_constant<EnvelopeKind, EnvelopeKind::Sustained>{});
        break;
    case EnvelopeKind::Audible:
        loop(std::integral_constant<EnvelopeKind, EnvelopeKind::Audible>{});
        break;
    case EnvelopeKind::Any:
        loop(std::integral_constant<EnvelopeKind, EnvelopeKind::Any>{});
        break;
    }
    for (size_t lane = 0; lane < MVMIDIVoiceLaneCount; ++lane) {
        if (MVMIDIRendererVoice* voice = voices[lane]) {
            const Lanes<Vector, Mask>& group = groups[lane / kWidth];
            voice->pulsePhase = group.pulsePhase[lane % kWidth];
            voice->subPhase = group.subPhase[lane % kWidth];
            voice->filterState = group.filter[lane % kWidth];
        }
    }
}

typedef double Double2 __attribute__((vector_size(16)));
typedef long long Mask2 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
typedef long long Mask4 __attribute__((vector_size(32)));

void renderLanesSSE2(MVMIDIRendererVoice* const voices[MVMIDIVoiceLaneCount], const double* levels, uint32_t length,
    double* const rows[MVMIDIVoiceLaneCount])
{
    runLanes<Double2, Mask2>(voices, levels, length, rows);
}

// The same instructions on four lanes at once where the processor has AVX2; IEEE arithmetic
// lane by lane (no fused multiply-add), so the samples are identical.
[[gnu::target("avx2")]] void renderLanesAVX2(MVMIDIRendererVoice* const voices[MVMIDIVoiceLaneCount],
    const double* levels, uint32_t length, double* const rows[MVMIDIVoiceLaneCount])
{
    runLanes<Double4, Mask4>(voices, levels, length, rows);
}

std::atomic<bool> avx2Allowed{true};

// Chosen at run time rather than by ifunc, whose resolvers run before the sanitizers start.
bool haveAVX2()
{
    static const bool present = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return present && avx2Allowed.load(std::memory_order_relaxed);
}

[[gnu::always_inline]] inline uint32_t envelopeBlock(
    MVMIDIRendererVoice& voice, const double* times, uint32_t length, double* levels, size_t stride, double* work)
{
    const double releaseTime = MVMIDIRendererReleaseTime(voice.percussion);
    uint32_t retireFrom = length;
    if (voice.percussion) {
        for (uint32_t frame = 0; frame < length; ++frame) {
            levels[frame * stride] = MVMIDIRendererVoiceEnvelope(voice, times[frame]);
            if (retireFrom == length && voice.releasing && voice.releaseElapsed >= releaseTime) {
                retireFrom = frame;
            }
        }
        return retireFrom;
    }

    double* const envelope = work;
    double* const elapsedBefore = work + length;
    uint32_t frame = 0;
    if (!voice.releasing) {
        // Times only grow, so the release point and the end of the decay are crossed once.
        const double releasePoint = voice.endTime;
        const uint32_t releaseFrame = uint32_t(std::lower_bound(times, times + length, releasePoint) - times);
        const double startTime = voice.startTime;
        // Before the sustain: the tests of MVMIDIRendererGateLevel that lead elsewhere than 0.78.
        const auto beforeSustain = [startTime](double time) {
            const double seconds = time - startTime;
            return !(seconds - seconds == 0.0) || seconds < 0 || seconds < kAttack || seconds - kAttack < kDecay;
        };
        const uint32_t sustainFrame
            = uint32_t(std::partition_point(times, times + releaseFrame, beforeSustain) - times);
        // The attack lasts 4 ms; past it only the decay's division is needed.
        const uint32_t decayFrame
            = uint32_t(std::partition_point(times, times + sustainFrame, [startTime](double time) {
                  return !(time - startTime >= kAttack);
              }) - times);
        for (uint32_t index = 0; index < decayFrame; ++index) {
            envelope[index] = melodicGate(times[index] - startTime);
        }
        for (uint32_t index = decayFrame; index < sustainFrame; ++index) {
            // seconds >= 0.004 here, finite: the decay branch of the gate.
            envelope[index] = 1.0 - 0.22 * ((times[index] - startTime) - kAttack) / kDecay;
        }
        std::fill(envelope + sustainFrame, envelope + releaseFrame, kSustainLevel);
        if (releaseFrame < length) {
            voice.releasing = true;
            voice.releaseLevel = std::max(MVMIDIRendererGateLevel(false, times[releaseFrame] - startTime), 0.0);
            voice.releaseElapsed = 0;
        }
        frame = releaseFrame;
    }
    if (frame < length) {
        // The release clock is summed frame by frame, as the per-frame calls sum it.
        double elapsed = voice.releaseElapsed;
        for (uint32_t index = frame; index < length; ++index) {
            elapsedBefore[index] = elapsed;
            elapsed += 1.0 / MVMIDIRendererSampleRate;
        }
        voice.releaseElapsed = elapsed;
        // The clock after the call at a frame is the clock before the next one.
        retireFrom
            = uint32_t(std::lower_bound(elapsedBefore + frame + 1, elapsedBefore + length, releaseTime) - elapsedBefore)
            - 1;
        if (retireFrom == length - 1 && !(elapsed >= releaseTime)) {
            retireFrom = length;
        }
        const double releaseLevel = voice.releaseLevel;
        for (uint32_t index = frame; index < length; ++index) {
            envelope[index] = releaseLevel * std::max(1.0 - elapsedBefore[index] / releaseTime, 0.0);
        }
    }
    for (uint32_t index = 0; index < length; ++index) {
        levels[index * stride] = envelope[index];
    }
    return retireFrom;
}

uint32_t envelopeBlockDefault(
    MVMIDIRendererVoice& voice, const double* times, uint32_t length, double* levels, size_t stride, double* work)
{
    return envelopeBlock(voice, times, length, levels, stride, work);
}

[[gnu::target("avx2")]] uint32_t envelopeBlockAVX2(
    MVMIDIRendererVoice& voice, const double* times, uint32_t length, double* levels, size_t stride, double* work)
{
    return envelopeBlock(voice, times, length, levels, stride, work);
}

[[gnu::always_inline]] inline void mix(double* __restrict left, double* __restrict right,
    const double* __restrict samples, uint32_t count, double leftGain, double rightGain)
{
    for (uint32_t index = 0; index < count; ++index) {
        left[index] += samples[index] * leftGain;
        right[index] += samples[index] * rightGain;
    }
}

void mixDefault(double* left, double* right, const double* samples, uint32_t count, double leftGain, double rightGain)
{
    mix(left, right, samples, count, leftGain, rightGain);
}

[[gnu::target("avx2")]] void mixAVX2(
    double* left, double* right, const double* samples, uint32_t count, double leftGain, double rightGain)
{
    mix(left, right, samples, count, leftGain, rightGain);
}

} // namespace

void MVMIDIVoiceKernelsAllowAVX2(bool allowed)
{
    avx2Allowed.store(allowed, std::memory_order_relaxed);
}

bool MVMIDIVoiceSustainsThroughBlock(const MVMIDIRendererVoice& voice, const double* times, uint32_t length)
{
    if (voice.percussion || voice.releasing || length == 0 || !(times[length - 1] < voice.endTime)) {
        return false;
    }
    const double seconds = times[0] - voice.startTime;
    return seconds - seconds == 0.0 && !(seconds < 0) && !(seconds < kAttack) && !(seconds - kAttack < kDecay);
}

uint32_t MVMIDIRenderVoiceEnvelopeBlock(
    MVMIDIRendererVoice& voice, const double* times, uint32_t length, double* levels, size_t stride, double* work)
{
    return haveAVX2() ? envelopeBlockAVX2(voice, times, length, levels, stride, work)
                      : envelopeBlockDefault(voice, times, length, levels, stride, work);
}

void MVMIDIMixVoiceSamples(
    double* left, double* right, const double* samples, uint32_t count, double leftGain, double rightGain)
{
    if (haveAVX2()) {
        mixAVX2(left, right, samples, count, leftGain, rightGain);
    } else {
        mixDefault(left, right, samples, count, leftGain, rightGain);
    }
}

void MVMIDIRenderMelodicVoiceLanes(MVMIDIRendererVoice* const voices[MVMIDIVoiceLaneCount], const double* levels,
    uint32_t length, double* const rows[MVMIDIVoiceLaneCount])
{
    if (haveAVX2()) {
        renderLanesAVX2(voices, levels, length, rows);
    } else {
        renderLanesSSE2(voices, levels, length, rows);
    }
}
