#pragma once

// Splits a log-magnitude spectrogram into harmonic (steady in time) and percussive (spread
// across frequency) parts by median filtering: a 17-frame median along time estimates the
// harmonic level, a 9-bin median along frequency the percussive level, and each position gets
// the two soft masks g / h and d / h with h = g + d + 1e-6. Stateless and re-entrant: any
// thread may call; the input is only read.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/MVError.h"

extern const std::string MVHPSSTempoEvidenceErrorDomain; // "com.morvane.player.hpss-tempo-evidence"

// This component's unit clamp: NaN and ±∞ give 0, anything else is limited to 0..1.
double MVHPSSClampUnit(double value);

class MVHPSSEvidence {
public:
    // `percussiveDominance` goes through the unit clamp.
    MVHPSSEvidence(
        std::vector<float> percussiveMaskData, std::vector<float> harmonicMaskData, double percussiveDominance);

    // Same layout as the input: frame after frame, bin within frame.
    const std::vector<float>& percussiveMaskData() const { return m_percussiveMaskData; }
    const std::vector<float>& harmonicMaskData() const { return m_harmonicMaskData; }
    // Sum of the percussive mask over the sum of both masks; 0 when both are 0.
    double percussiveDominance() const { return m_percussiveDominance; }

private:
    std::vector<float> m_percussiveMaskData;
    std::vector<float> m_harmonicMaskData;
    double m_percussiveDominance;
};

using MVHPSSEvidencePtr = std::shared_ptr<const MVHPSSEvidence>;

class MVHPSSTempoEvidenceExtractor {
public:
    // `spectrogram` holds `valueCount` values, frame i bin j at i × binCount + j. Null with code
    // 22 in `error` (when given) for a missing or empty spectrogram, a frame or bin count of 0,
    // or fewer values than frameCount × binCount; code 12 when the masks cannot be allocated.
    static MVHPSSEvidencePtr extract(
        const float* spectrogram, size_t valueCount, uint64_t frameCount, uint64_t binCount, MVError* error = nullptr);
    static MVHPSSEvidencePtr extract(
        const std::vector<float>& spectrogram, uint64_t frameCount, uint64_t binCount, MVError* error = nullptr);
    // The same masks a row at a time, for a caller that needs no more than a frame or two of them
    // at once: `row(frame, percussive, harmonic)` is called for every frame in ascending order,
    // with binCount values each, valid until the next call. False, with the errors of extract(),
    // when nothing was called.
    using MaskRowHandler = std::function<void(size_t frame, const float* percussive, const float* harmonic)>;
    static bool forEachMaskRow(const float* spectrogram, size_t valueCount, uint64_t frameCount, uint64_t binCount,
        const MaskRowHandler& row, MVError* error = nullptr);
};

// The median of the first (at most) 17 values: the value at index count / 2 of the sorted
// copy, so the upper middle one for an even count. 0 for a null or empty window.
float MVHPSSMedianFromWindow(const float* values, size_t count);
