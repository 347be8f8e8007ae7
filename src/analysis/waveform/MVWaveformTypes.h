#pragma once

// Values shared by the waveform analysis: its samples, handlers, layout codes and error domain.
//
// Samples are 32-bit floats from 0 to 1: one per slice of the file for mono, left and right
// interleaved per slice for stereo. Null means "no result"; an empty vector is a valid, empty
// result. Immutable once made, so they are shared between threads freely.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using MVWaveformSamples = std::shared_ptr<const std::vector<float>>;

// (samples so far or null, progress 0...1, isFinal). Samples, when given, have the full result's
// length. Called synchronously on the requesting thread.
using MVWaveformProgressHandler = std::function<void(const MVWaveformSamples& samples, double progress, bool isFinal)>;
// Asked before every decoder step; true stops the request. Must be cheap.
using MVWaveformCancellationHandler = std::function<bool()>;

// Layout codes: 0 mono, 1 stereo, 2 automatic (stereo for two or more source channels).
// Any other code is analysed as mono but keeps its own value in the cache signature.
inline constexpr int64_t MVWaveformChannelLayoutMono = 0;
inline constexpr int64_t MVWaveformChannelLayoutStereo = 1;
inline constexpr int64_t MVWaveformChannelLayoutAutomatic = 2;

extern const std::string MVWaveformAnalyzerErrorDomain; // "com.morvane.waveform"

// Code 2 becomes 1 for two or more channels, else 0; other codes stay as they are.
int64_t MVWaveformAnalyzerResolvedChannelLayout(int64_t layout, int64_t channelCount);
// 2n for stereo, n for every code but 1 and 2, 0 for the automatic code (whose count is only
// known once resolved).
uint64_t MVWaveformAnalyzerExpectedFloatCount(uint64_t sampleCount, int64_t layout);
