#pragma once

// One loudness measurement over interleaved 32-bit float audio fed in pieces of any size:
// K-weighted 100 ms blocks, momentary (400 ms) and short-term (3 s) windows with a 100 ms hop,
// the true peak, and at the end the gated integrated loudness, both maxima and the loudness
// range. The analyzer feeds it decoded chunks; benchmarks and tests feed it buffers directly.
// Not thread safe: one measurement belongs to one thread at a time; separate measurements are
// independent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/loudness/MVLoudnessAnalyzerSupport.h"
#include "analysis/loudness/MVLoudnessTruePeak.h"
#include "platform/MVError.h"

struct MVLoudnessFigures {
    double integratedLoudnessLUFS = 0.0;
    double shortTermMaxLUFS = 0.0;
    double momentaryMaxLUFS = 0.0;
    double truePeakDBTP = 0.0;
    double loudnessRangeLU = 0.0;
};

class MVLoudnessMeasurement {
public:
    // `roleKeys` name the channels (missing ones become "CH<n>") and choose their weights,
    // each within `layoutKeys`, the keys of the whole source layout when the channels are only
    // part of it (one selected channel); empty `layoutKeys` mean `roleKeys` are the layout. So
    // the back pair of a layout without a side pair weighs as its surround pair.
    // `expectedDuration` (seconds, 0 when unknown) only sizes the power lists up front.
    // Errors: 1002 for a rate that is not positive, 1003 when the state cannot be allocated,
    // 1004, 1018 or 1019 when the true-peak resampler cannot be set up.
    static MVResult<std::unique_ptr<MVLoudnessMeasurement>> create(int64_t channelCount, int32_t sampleRate,
        const std::vector<std::string>& roleKeys, double expectedDuration = 0.0,
        const std::vector<std::string>& layoutKeys = {});

    // Measures `frameCount` frames of `channelCount()` interleaved samples. An error of the
    // true-peak resampler ends the measurement. Digital silence after silence costs one scan of
    // the samples: the filters and the resampler are at rest, so only blocks are counted.
    std::optional<MVError> process(const float* samples, int64_t frameCount);
    // Drains the resampler and computes the figures; call once, after the last piece.
    // Errors: 1006 (no 400 ms window with weighted power), 1007 (all windows at or below
    // -70 LUFS), 1008 (a figure that is not finite), 1021 (resampler).
    MVResult<MVLoudnessFigures> finish();

    int64_t channelCount() const { return m_channelCount; }
    int32_t sampleRate() const { return m_sampleRate; }
    int64_t blockFrames() const { return m_blockFrames; }
    int32_t truePeakSampleRate() const { return m_truePeakSampleRate; }
    const std::vector<std::string>& roleKeys() const { return m_roleKeys; }
    const std::vector<double>& weights() const { return m_weights; }
    const MVLoudnessWindowState& windowState() const { return m_window; }
    const MVLoudnessTruePeakState& truePeakState() const { return m_truePeak; }
    const std::vector<double>& momentaryPowers() const { return m_momentaryPowers; }
    const std::vector<double>& shortTermPowers() const { return m_shortTermPowers; }
    // Frames of silence counted without filtering them (see process).
    int64_t silentFramesSkipped() const { return m_silentFramesSkipped; }

private:
    MVLoudnessMeasurement() = default;

    int64_t m_channelCount = 1;
    int32_t m_sampleRate = 0;
    int64_t m_blockFrames = 0;
    int32_t m_truePeakSampleRate = 0;
    std::vector<std::string> m_roleKeys;
    std::vector<double> m_weights;
    std::vector<MVLoudnessFilterState> m_filters;
    MVLoudnessWindowState m_window;
    MVLoudnessTruePeakState m_truePeak;
    std::vector<double> m_momentaryPowers;
    std::vector<double> m_shortTermPowers;
    // Frames of digital silence fed last to the true-peak resampler, in a row: once its whole
    // history is silent, more silence changes neither it nor the peak and is not fed to it.
    int64_t m_silentFramesFed = 0;
    int64_t m_silentFramesSkipped = 0;
};
