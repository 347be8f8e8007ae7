#pragma once

// How the audible scrubber maps a drag onto sound: the clamp of a scrub time into the media,
// the varispeed rate and the stream rate for a normalized drag velocity, the preview level
// and the crossfade shape, and the frame counts that follow from the output sample rate.
// Pure functions; any thread.

#include <cstdint>

// The time clamped into 0 ... duration (a duration of 0 or less leaves the upper end open);
// NaN or anything past the end becomes the end; never negative, never NaN.
double MVClampScrubTime(double time, double duration);

// 0.46 × (3.05 / 0.46)^(s^1.35) with s = min(|v| / 0.11, 1): 0.46 at rest, 3.05 from |v| = 0.11 on.
double MVScrubVarispeedRateForVelocity(double velocity);
// Signed source frames per output frame: 1.0 when idle or for |v| ≤ 0.0005, else the varispeed
// rate with the sign of v.
double MVScrubStreamRateForVelocity(double velocity, bool idle);
// 0.68 − 0.24 × sqrt(min(|v| / 1.1, 1)), within 0 ... 1: quieter as the drag gets faster.
double MVScrubPreviewVolumeFactorForVelocity(double velocity);
// The preview level for a volume setting (clamped to 0 ... 1) and a velocity.
float MVScrubEffectivePreviewVolume(float volume, double velocity);
// A crossfade's linear progress clamped to 0 ... 1 and raised to 0.42.
double MVShapedScrubCrossfadeProgress(double progress);
// The velocity as the scrubber keeps it: within −3 ... 3, NaN as 0.
double MVClampedScrubVelocity(double velocity);

// Frame counts at an output sample rate (48,000 Hz values in parentheses).
uint32_t MVScrubRetargetCrossfadeFrameCount(uint32_t sampleRate); // max(96, 1 %) (480)
uint32_t MVScrubQueuedPreviewTargetFrameCount(uint32_t sampleRate); // max(256, 2.2 %) (1,056)
uint32_t MVScrubSourceCacheFrameCount(uint32_t sampleRate); // max(2048, 1.6 s) (76,800)
uint32_t MVScrubSourceCacheLeadInFrameCount(uint32_t sampleRate); // 0.45 s (21,600)
uint32_t MVScrubTransientHighCutFrameCount(uint32_t sampleRate); // 1.8 ms (86), at least 1

// Blocks handed to the scrubber's engine are at most this long.
inline constexpr uint32_t MVScrubPreviewBlockFrameCount = 256;
