#include "analysis/rhythm/MVHPSSTempoEvidenceExtractor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <optional>

#include "analysis/rhythm/MVRhythmTempoGrid.h"
#include "platform/MVTargetClones.h"

const std::string MVHPSSTempoEvidenceErrorDomain = "com.morvane.player.hpss-tempo-evidence";

namespace {

constexpr size_t kTimeRadius = 8; // 17 frames
constexpr size_t kFrequencyRadius = 4; // 9 bins
constexpr size_t kTimeWindow = 2 * kTimeRadius + 1;
constexpr size_t kMaximumMedianWindow = 17;
constexpr float kMaskFloor = 0.000001f;

// Sorts ascending; safe for any values (a NaN ends up somewhere, nothing is read out of range).
void insertionSort(float* values, size_t count)
{
    for (size_t i = 1; i < count; ++i) {
        const float value = values[i];
        size_t position = i;
        while (position > 0 && values[position - 1] > value) {
            values[position] = values[position - 1];
            --position;
        }
        values[position] = value;
    }
}

// Removes `leaving[j]` from every sorted column j (ranks stored rank by rank across the bins) and
// inserts `entering[j]`, a block of bins at a time so that the block's ranks stay in the first-level
// cache through all passes. Only comparisons, minima and maxima, each bin on its own: the AVX2
// clone and the plain one give the same values.
MV_AVX2_CLONES void slideSortedColumns(float* sorted, size_t bins, const float* leaving, const float* entering)
{
    constexpr size_t kBinBlock = 128;
    for (size_t from = 0; from < bins; from += kBinBlock) {
        const size_t to = std::min(from + kBinBlock, bins);
        // Remove: ranks below the leaving value stay, the rest move down one (the first value not
        // below it is the leaving value itself).
        for (size_t k = 0; k + 1 < kTimeWindow; ++k) {
            float* rank = sorted + k * bins;
            const float* next = rank + bins;
            for (size_t j = from; j < to; ++j) {
                // A bitwise select, so the loop has no branch and vectorises.
                const uint32_t keep = 0u - static_cast<uint32_t>(rank[j] < leaving[j]);
                const uint32_t bits
                    = (std::bit_cast<uint32_t>(rank[j]) & keep) | (std::bit_cast<uint32_t>(next[j]) & ~keep);
                rank[j] = std::bit_cast<float>(bits);
            }
        }
        // Insert: rank k becomes the middle of (rank k − 1, entering, rank k), from the top down.
        {
            float* top = sorted + (kTimeWindow - 1) * bins;
            const float* below = top - bins;
            for (size_t j = from; j < to; ++j) {
                top[j] = std::max(below[j], entering[j]);
            }
        }
        for (size_t k = kTimeWindow - 2; k > 0; --k) {
            float* rank = sorted + k * bins;
            const float* below = rank - bins;
            for (size_t j = from; j < to; ++j) {
                rank[j] = std::max(below[j], std::min(entering[j], rank[j]));
            }
        }
        for (size_t j = from; j < to; ++j) {
            sorted[j] = std::min(entering[j], sorted[j]);
        }
    }
}

// The time medians of every bin, frame by frame. Away from the first and last 8 frames each
// bin keeps its 17 values sorted, stored rank by rank across the bins (rank k of bin j at
// k × bins + j), and one step replaces the frame that leaves by the one that enters with
// branch-free min/max passes over whole rows, which the compiler vectorises. Near the ends the
// shortened windows take the plain median. Either way the value is the one sorting the
// window gives.
class TimeMedians {
public:
    TimeMedians(const float* spectrogram, size_t frames, size_t bins)
        : m_spectrogram(spectrogram)
        , m_frames(frames)
        , m_bins(bins)
    {
        if (frames >= kTimeWindow) {
            m_sorted.resize(kTimeWindow * bins);
        }
        m_row.resize(bins);
    }

    // The medians of `frame`; frames must be asked for in ascending order.
    const float* medians(size_t frame)
    {
        const bool steady = frames() >= kTimeWindow && frame >= kTimeRadius && frame + kTimeRadius < frames();
        if (!steady) {
            const size_t first = frame >= kTimeRadius ? frame - kTimeRadius : 0;
            const size_t last = std::min(frame + kTimeRadius, frames() - 1);
            float column[kTimeWindow];
            for (size_t bin = 0; bin < m_bins; ++bin) {
                for (size_t i = first; i <= last; ++i) {
                    column[i - first] = m_spectrogram[i * m_bins + bin];
                }
                m_row[bin] = MVHPSSMedianFromWindow(column, last - first + 1);
            }
            return m_row.data();
        }
        if (frame == kTimeRadius) {
            fill();
        } else {
            slide(m_spectrogram + (frame - kTimeRadius - 1) * m_bins, m_spectrogram + (frame + kTimeRadius) * m_bins);
        }
        return m_sorted.data() + kTimeRadius * m_bins;
    }

private:
    size_t frames() const { return m_frames; }

    // Frames 0 … 16, each bin's column sorted.
    void fill()
    {
        for (size_t bin = 0; bin < m_bins; ++bin) {
            float column[kTimeWindow];
            for (size_t i = 0; i < kTimeWindow; ++i) {
                column[i] = m_spectrogram[i * m_bins + bin];
            }
            insertionSort(column, kTimeWindow);
            for (size_t k = 0; k < kTimeWindow; ++k) {
                m_sorted[k * m_bins + bin] = column[k];
            }
        }
    }

    void slide(const float* leaving, const float* entering)
    {
        slideSortedColumns(m_sorted.data(), m_bins, leaving, entering);
    }

    const float* m_spectrogram;
    size_t m_frames;
    size_t m_bins;
    std::vector<float> m_sorted;
    std::vector<float> m_row;
};

inline void sortPair(float& a, float& b)
{
    const float low = std::min(a, b);
    b = std::max(a, b);
    a = low;
}

// The median of nine values with a 19-exchange network: no branches, the same value as sorting.
inline float medianOfNine(const float* values)
{
    float p0 = values[0], p1 = values[1], p2 = values[2], p3 = values[3], p4 = values[4], p5 = values[5],
          p6 = values[6], p7 = values[7], p8 = values[8];
    sortPair(p1, p2);
    sortPair(p4, p5);
    sortPair(p7, p8);
    sortPair(p0, p1);
    sortPair(p3, p4);
    sortPair(p6, p7);
    sortPair(p1, p2);
    sortPair(p4, p5);
    sortPair(p7, p8);
    sortPair(p0, p3);
    sortPair(p5, p8);
    sortPair(p4, p7);
    sortPair(p3, p6);
    sortPair(p1, p4);
    sortPair(p2, p5);
    sortPair(p4, p7);
    sortPair(p4, p2);
    sortPair(p6, p4);
    sortPair(p4, p2);
    return p4;
}

// The plain median of the shortened window around `bin`.
float edgeFrequencyMedian(const float* row, size_t bins, size_t bin)
{
    const size_t first = bin >= kFrequencyRadius ? bin - kFrequencyRadius : 0;
    const size_t last = std::min(bin + kFrequencyRadius, bins - 1);
    return MVHPSSMedianFromWindow(row + first, last - first + 1);
}

// The frequency medians of one frame's row: the network in the middle (a plain loop the
// compiler vectorises), the plain median of the shortened windows at both ends.
MV_AVX2_CLONES void frequencyMedians(const float* row, size_t bins, float* medians)
{
    const size_t lowEdgeEnd = std::min(kFrequencyRadius, bins);
    const size_t highEdgeStart = std::max(bins > kFrequencyRadius ? bins - kFrequencyRadius : 0, lowEdgeEnd);
    for (size_t bin = 0; bin < lowEdgeEnd; ++bin) {
        medians[bin] = edgeFrequencyMedian(row, bins, bin);
    }
    for (size_t bin = lowEdgeEnd; bin < highEdgeStart; ++bin) {
        medians[bin] = medianOfNine(row + bin - kFrequencyRadius);
    }
    for (size_t bin = highEdgeStart; bin < bins; ++bin) {
        medians[bin] = edgeFrequencyMedian(row, bins, bin);
    }
}

// One frame's soft masks from its frequency medians `g` and time medians `d`, bin by bin.
MV_AVX2_CLONES void maskRows(const float* g, const float* d, size_t bins, float* percussive, float* harmonic)
{
    for (size_t bin = 0; bin < bins; ++bin) {
        const float h = g[bin] + d[bin] + kMaskFloor;
        percussive[bin] = g[bin] / h;
        harmonic[bin] = d[bin] / h;
    }
}

MVError inputError()
{
    return MVError(MVHPSSTempoEvidenceErrorDomain, 22, "缺少有效频谱数据，无法执行 HPSS 节奏证据提取。");
}

MVError allocationError()
{
    return MVError(MVHPSSTempoEvidenceErrorDomain, 12, "无法分配 HPSS 掩码缓冲区。");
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
    insertionSort(sorted, used);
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
    std::vector<float> percussive;
    std::vector<float> harmonic;
    if (spectrogram != nullptr && frameCount > 0 && binCount > 0 && frameCount <= valueCount / binCount) {
        try {
            percussive.resize(static_cast<size_t>(frameCount * binCount));
            harmonic.resize(static_cast<size_t>(frameCount * binCount));
        } catch (const std::bad_alloc&) {
            if (error != nullptr) {
                *error = allocationError();
            }
            return nullptr;
        }
    }
    const size_t bins = static_cast<size_t>(binCount);
    double percussiveSum = 0.0;
    double harmonicSum = 0.0;
    const bool made = forEachMaskRow(
        spectrogram, valueCount, frameCount, binCount,
        [&](size_t frame, const float* percussiveRow, const float* harmonicRow) {
            std::copy(percussiveRow, percussiveRow + bins, percussive.begin() + static_cast<ptrdiff_t>(frame * bins));
            std::copy(harmonicRow, harmonicRow + bins, harmonic.begin() + static_cast<ptrdiff_t>(frame * bins));
            for (size_t bin = 0; bin < bins; ++bin) {
                percussiveSum += percussiveRow[bin];
                harmonicSum += harmonicRow[bin];
            }
        },
        error);
    if (!made) {
        return nullptr;
    }
    const double total = percussiveSum + harmonicSum;
    const double dominance = total > MVRhythmEpsilon ? percussiveSum / total : 0.0;
    return std::make_shared<const MVHPSSEvidence>(std::move(percussive), std::move(harmonic), dominance);
}

bool MVHPSSTempoEvidenceExtractor::forEachMaskRow(const float* spectrogram, size_t valueCount, uint64_t frameCount,
    uint64_t binCount, const MaskRowHandler& row, MVError* error)
{
    if (spectrogram == nullptr || valueCount == 0 || frameCount == 0 || binCount == 0
        || frameCount > valueCount / binCount) {
        if (error != nullptr) {
            *error = inputError();
        }
        return false;
    }
    const size_t frames = static_cast<size_t>(frameCount);
    const size_t bins = static_cast<size_t>(binCount);

    std::vector<float> percussiveRow;
    std::vector<float> harmonicMaskRow;
    std::vector<float> frequencyRow;
    std::optional<TimeMedians> timeMedians;
    try {
        percussiveRow.resize(bins);
        harmonicMaskRow.resize(bins);
        frequencyRow.resize(bins);
        timeMedians.emplace(spectrogram, frames, bins);
    } catch (const std::bad_alloc&) {
        if (error != nullptr) {
            *error = allocationError();
        }
        return false;
    }

    for (size_t frame = 0; frame < frames; ++frame) {
        const float* harmonicRow = timeMedians->medians(frame);
        frequencyMedians(spectrogram + frame * bins, bins, frequencyRow.data());
        maskRows(frequencyRow.data(), harmonicRow, bins, percussiveRow.data(), harmonicMaskRow.data());
        row(frame, percussiveRow.data(), harmonicMaskRow.data());
    }
    return true;
}
