#include "analysis/rhythm/MVHPSSTempoEvidenceExtractor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "analysis/rhythm/MVRhythmTempoGrid.h"

const std::string MVHPSSTempoEvidenceErrorDomain = "com.morvane.player.hpss-tempo-evidence";

namespace {

constexpr size_t kTimeRadius = 8; // 17 frames
constexpr size_t kFrequencyRadius = 4; // 9 bins
constexpr size_t kTimeWindow = 2 * kTimeRadius + 1;
constexpr size_t kFrequencyWindow = 2 * kFrequencyRadius + 1;
constexpr size_t kMaximumMedianWindow = 17;
constexpr float kMaskFloor = 0.000001f;

// A small window kept sorted while values enter and leave, so each position's median is read
// directly instead of sorting the window again: the same value an insertion sort would give.
void insertSorted(float* window, size_t& size, float value)
{
    size_t position = size;
    while (position > 0 && window[position - 1] > value) {
        window[position] = window[position - 1];
        --position;
    }
    window[position] = value;
    ++size;
}

void removeSorted(float* window, size_t& size, float value)
{
    // Found by bit pattern, so a NaN that entered leaves again too.
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (size_t i = 0; i < size; ++i) {
        if (std::bit_cast<uint32_t>(window[i]) == bits) {
            std::copy(window + i + 1, window + size, window + i);
            --size;
            return;
        }
    }
}

MVError inputError()
{
    return MVError(MVHPSSTempoEvidenceErrorDomain, 22, "缺少有效频谱数据，无法执行 HPSS 节奏证据提取。");
}

} // namespace

double MVHPSSClampUnit(double value)
{
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return value < 0 ? 0.0 : (value > 1 ? 1.0 : value);
}

MVHPSSEvidence::MVHPSSEvidence(
    std::vector<float> percussiveMaskData, std::vector<float> harmonicMaskData, double percussiveDominance)
    : m_percussiveMaskData(std::move(percussiveMaskData))
    , m_harmonicMaskData(std::move(harmonicMaskData))
    , m_percussiveDominance(MVHPSSClampUnit(percussiveDominance))
{
}

float MVHPSSMedianFromWindow(const float* values, size_t count)
{
    if (values == nullptr || count == 0) {
        return 0.0f;
    }
    const size_t used = std::min(count, kMaximumMedianWindow);
    float sorted[kMaximumMedianWindow];
    std::copy(values, values + used, sorted);
    for (size_t i = 1; i < used; ++i) {
        const float value = sorted[i];
        size_t position = i;
        while (position > 0 && sorted[position - 1] > value) {
            sorted[position] = sorted[position - 1];
            --position;
        }
        sorted[position] = value;
    }
    return sorted[used / 2];
}

MVHPSSEvidencePtr MVHPSSTempoEvidenceExtractor::extract(
    const std::vector<float>& spectrogram, uint64_t frameCount, uint64_t binCount, MVError* error)
{
    return extract(spectrogram.data(), spectrogram.size(), frameCount, binCount, error);
}

MVHPSSEvidencePtr MVHPSSTempoEvidenceExtractor::extract(
    const float* spectrogram, size_t valueCount, uint64_t frameCount, uint64_t binCount, MVError* error)
{
    if (spectrogram == nullptr || valueCount == 0 || frameCount == 0 || binCount == 0
        || frameCount > valueCount / binCount) {
        if (error != nullptr) {
            *error = inputError();
        }
        return nullptr;
    }
    const size_t frames = static_cast<size_t>(frameCount);
    const size_t bins = static_cast<size_t>(binCount);

    std::vector<float> percussive;
    std::vector<float> harmonic;
    std::vector<float> timeWindows; // one sorted 17-frame window per bin
    std::vector<size_t> timeSizes;
    std::vector<float> harmonicRow; // the time medians of the current frame
    try {
        percussive.resize(frames * bins);
        harmonic.resize(frames * bins);
        timeWindows.resize(bins * kTimeWindow);
        timeSizes.resize(bins, 0);
        harmonicRow.resize(bins);
    } catch (const std::bad_alloc&) {
        if (error != nullptr) {
            *error = MVError(MVHPSSTempoEvidenceErrorDomain, 12, "无法分配 HPSS 掩码缓冲区。");
        }
        return nullptr;
    }

    // Frame 0's time window: frames 0 … 8.
    for (size_t frame = 0; frame <= std::min(kTimeRadius, frames - 1); ++frame) {
        const float* row = spectrogram + frame * bins;
        for (size_t bin = 0; bin < bins; ++bin) {
            insertSorted(&timeWindows[bin * kTimeWindow], timeSizes[bin], row[bin]);
        }
    }

    double percussiveSum = 0.0;
    double harmonicSum = 0.0;
    for (size_t frame = 0; frame < frames; ++frame) {
        const float* row = spectrogram + frame * bins;
        for (size_t bin = 0; bin < bins; ++bin) {
            harmonicRow[bin] = timeWindows[bin * kTimeWindow + timeSizes[bin] / 2];
        }

        float frequencyWindow[kFrequencyWindow];
        size_t frequencySize = 0;
        for (size_t bin = 0; bin <= std::min(kFrequencyRadius, bins - 1); ++bin) {
            insertSorted(frequencyWindow, frequencySize, row[bin]);
        }
        float* percussiveRow = percussive.data() + frame * bins;
        float* harmonicMaskRow = harmonic.data() + frame * bins;
        for (size_t bin = 0; bin < bins; ++bin) {
            const float g = frequencyWindow[frequencySize / 2];
            const float d = harmonicRow[bin];
            const float h = g + d + kMaskFloor;
            percussiveRow[bin] = g / h;
            harmonicMaskRow[bin] = d / h;
            percussiveSum += percussiveRow[bin];
            harmonicSum += harmonicMaskRow[bin];
            if (bin >= kFrequencyRadius) {
                removeSorted(frequencyWindow, frequencySize, row[bin - kFrequencyRadius]);
            }
            if (bin + kFrequencyRadius + 1 < bins) {
                insertSorted(frequencyWindow, frequencySize, row[bin + kFrequencyRadius + 1]);
            }
        }

        // Slide every bin's time window on to the next frame.
        if (frame >= kTimeRadius) {
            const float* leaving = spectrogram + (frame - kTimeRadius) * bins;
            for (size_t bin = 0; bin < bins; ++bin) {
                removeSorted(&timeWindows[bin * kTimeWindow], timeSizes[bin], leaving[bin]);
            }
        }
        if (frame + kTimeRadius + 1 < frames) {
            const float* entering = spectrogram + (frame + kTimeRadius + 1) * bins;
            for (size_t bin = 0; bin < bins; ++bin) {
                insertSorted(&timeWindows[bin * kTimeWindow], timeSizes[bin], entering[bin]);
            }
        }
    }

    const double total = percussiveSum + harmonicSum;
    const double dominance = total > MVRhythmEpsilon ? percussiveSum / total : 0.0;
    return std::make_shared<const MVHPSSEvidence>(std::move(percussive), std::move(harmonic), dominance);
}
