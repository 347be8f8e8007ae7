// Chroma features: treble and bass chroma matrices, their robust summaries, triad evidence and
// block-wise key votes, assembled into the 96-value absolute feature.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "analysis/key/key_detector/key_detector_internal.h"
#include "platform/MVCancellation.h"
#include "platform/MVTargetClones.h"

namespace {

// Turns a mono signal into a unit-length treble and bass chroma row per frame, then condenses
// those rows into one feature of 96 values. The feature holds the treble profile at 0, the bass
// profile at 12, summed triad evidence at 24, triad votes at 48 and block-wise key votes at 72.
// Whole signals go through extractFeature, which computes the matrices first, while
// build_absolute_feature_window takes a range of rows from existing matrices. Both end in
// assembleFeature, so their results are comparable. The key and triad templates are built once and
// shared read-only.
constexpr double kMajorProfileKrumhansl[12] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
// In these tables index 0 is the tonic and each step is one semitone, so the minor ones peak at
// index 3 where the major ones peak at 4. dot12_rotated moves them to the other roots.
constexpr double kMinorProfileKrumhansl[12] = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
constexpr double kMajorProfileTemperley[12] = {5.0, 2.0, 3.5, 2.0, 4.5, 4.0, 2.0, 4.5, 2.0, 3.5, 1.5, 4.0};
constexpr double kMinorProfileTemperley[12] = {5.0, 2.0, 3.5, 4.5, 2.0, 4.0, 2.0, 4.5, 3.5, 2.0, 1.5, 4.0};
// The two triad tables stress the chord tones, 0, 4 and 7 in major and 0, 3 and 7 in minor; the
// other entries are 0.25 or less.
constexpr double kMajorProfileTriad[12] = {1.0, 0.05, 0.15, 0.05, 0.7, 0.25, 0.05, 0.55, 0.05, 0.15, 0.05, 0.15};
constexpr double kMinorProfileTriad[12] = {1.0, 0.05, 0.15, 0.65, 0.05, 0.25, 0.05, 0.55, 0.15, 0.05, 0.1, 0.15};

// Checked before buffers are sized by frame count, which also keeps frames x 12 far from
// overflowing 64 bits.
constexpr uint64_t kMaximumFrames = uint64_t(1) << 32;

// Treble summary: frames above the 20 % energy quantile, 70 % weighted mean + 30 % median.
constexpr double kTrebleQuantile = 0.2, kTrebleMeanWeight = 0.7, kTrebleMedianWeight = 0.3;
// Bass summary: frames above the 5 % quantile, mean only.
constexpr double kBassQuantile = 0.05, kBassMeanWeight = 1.0, kBassMedianWeight = 0.0;

key_templates* buildTemplates()
{
    // Zero-initialised, so the triad entries not set below stay 0.
    static key_templates templates = {};
    normalize_profile(kMajorProfileKrumhansl, templates.major_krumhansl);
    normalize_profile(kMinorProfileKrumhansl, templates.minor_krumhansl);
    normalize_profile(kMajorProfileTemperley, templates.major_temperley);
    normalize_profile(kMinorProfileTemperley, templates.minor_temperley);
    normalize_profile(kMajorProfileTriad, templates.major_triad);
    normalize_profile(kMinorProfileTriad, templates.minor_triad);
    for (int c = 0; c < 12; ++c) {
        // Rows 0 to 11 are major triads and 12 to 23 minor ones, with root 1.0, third 0.9 and
        // fifth 0.8. For c = 9 the major row marks classes 9, 1 and 4, and the minor row 9, 0 and
        // 4.
        templates.triads[c][c] = 1.0;
        templates.triads[c][(c + 4) % 12] = 0.9;
        templates.triads[c][(c + 7) % 12] = 0.8;
        templates.triads[12 + c][c] = 1.0;
        templates.triads[12 + c][(c + 3) % 12] = 0.9;
        templates.triads[12 + c][(c + 7) % 12] = 0.8;
    }
    return &templates;
}

// Where each harmonic of one bin lands: a pitch class and weight x closeness to that class's centre.
// Both depend on the bin and the tuning only, so a chroma computation works them out once for all
// its frames; a frame then adds (weight x closeness) x magnitude weight, the product it always added.
struct HarmonicTargets {
    // Slot h - 1 belongs to harmonic h, so a bin's harmonic count must not exceed six.
    int pitch_class[6];
    double weight[6];
};

void harmonicTargets(double pitch, int harmonics, const double* offsets, const double* weights, HarmonicTargets* out)
{
    for (int h = 1; h <= harmonics; ++h) {
        // Subtracting the harmonic's offset gives the fundamental that would place its h-th
        // harmonic on this bin. The offset and weight tables are indexed by harmonic number, so
        // their entry 0 is not read here.
        const double d = pitch - offsets[h];
        const double c = std::rint(d); // round half to even
        // The remainder keeps the sign of its operand in C++, hence the second step: -1 gives -1,
        // then 11.
        out->pitch_class[h - 1] = ((static_cast<int>(c) % 12) + 12) % 12;
        // A Gaussian around the class centre with a deviation of 0.18 semitone, as 2 x 0.18² =
        // 0.0648. On the centre the factor is 1, 0.18 away it is about 0.61, and halfway to the
        // next class about 0.02.
        const double g = std::exp(-((d - c) * (d - c)) / 0.0648);
        out->weight[h - 1] = weights[h] * g;
    }
}

void addChromaContribution(double* chroma, const HarmonicTargets& targets, int harmonics, double magnitudeWeight)
{
    for (int h = 0; h < harmonics; ++h) {
        chroma[targets.pitch_class[h]] += targets.weight[h] * magnitudeWeight;
    }
}

// The frames overlap eight times over; each sample is scaled (divided by the peak) once, into a
// ring of the last frame's length that the frames are windowed from. The values are those the
// signal reads, so a frame's products are those of a copied frame.
class ScaledSampleRing {
public:
    static_assert((kAnalysisFFTSize & (kAnalysisFFTSize - 1)) == 0, "the ring's index wraps by a mask");

    ScaledSampleRing(key_samples signal, uint64_t count)
        : m_signal(signal)
        , m_count(count)
    {
    }

    // value(first + i) x window[i] for i < available, then 0 x window[i], as kAnalysisFFTSize floats;
    // frames come in increasing order of `first`.
    void windowed(uint64_t first, uint64_t available, const double* window, float* out)
    {
        // `available` must not exceed the transform size, or newer samples would overwrite ones
        // this frame still needs.
        const uint64_t end = std::min(first + available, m_count);
        // With overlapping frames this leaves the position alone, and only new samples are
        // fetched. If a frame starts beyond what has been read, the gap is skipped. The position
        // never moves back, which is why frames must come in increasing order.
        m_scaled = std::max(m_scaled, first);
        while (m_scaled < end) {
            const uint64_t position = m_scaled & kMask;
            // A piece stops at the ring's end. With 100 slots left and 300 samples due, the first
            // round copies 100 and the next 200 from slot 0.
            const uint64_t piece = std::min(end - m_scaled, uint64_t(kAnalysisFFTSize) - position);
            m_signal.copy(m_scaled, piece, m_values.data() + position);
            m_scaled += piece;
        }
        const uint64_t start = first & kMask;
        // The frame may wrap inside the ring: `head` values lie from `start` to the ring's end,
        // and the rest continue from slot 0.
        const uint64_t head = std::min(available, uint64_t(kAnalysisFFTSize) - start);
        const double* values = m_values.data();
        for (uint64_t i = 0; i < head; ++i) {
            out[i] = float(values[start + i] * window[i]);
        }
        for (uint64_t i = head; i < available; ++i) {
            out[i] = float(values[i - head] * window[i]);
        }
        // The output buffer is used again for each frame, so the tail of a short frame has to be
        // overwritten or values of an earlier frame would be transformed.
        for (uint64_t i = available; i < uint64_t(kAnalysisFFTSize); ++i) {
            out[i] = float(0.0 * window[i]);
        }
    }

private:
    static constexpr uint64_t kMask = uint64_t(kAnalysisFFTSize) - 1;
    key_samples m_signal;
    uint64_t m_count;
    uint64_t m_scaled = 0; // samples before this one are in the ring (the last kAnalysisFFTSize of them)
    std::vector<double> m_values = std::vector<double>(kAnalysisFFTSize);
};

// Every pitch class's treble terms in the order a bin-by-bin sum adds them (bins ascending, each
// bin's harmonics ascending), side by side: row r holds each class's r-th term, shorter lists
// padded with terms of weight 0 on a value that is always 0 (they add +0 and change no sum). A
// frame's twelve sums then run as independent chains, each adding what it always added, in order.
struct ChromaTerms {
    size_t rows = 0;
    std::vector<int32_t> bins; // rows x 12, indices into the frame's values
    std::vector<double> weights; // rows x 12
};

// Collects a list of terms per pitch class, then lays the twelve lists side by side. `paddingBin`
// must point at a value that stays 0, since shorter lists are filled up with it.
ChromaTerms chromaTerms(const std::vector<HarmonicTargets>& targets, const analysis_tables& tables, int paddingBin)
{
    // The lists differ in length, because a harmonic goes to whichever class is nearest; the row
    // count is known only once they are complete.
    std::vector<std::pair<int32_t, double>> lists[12];
    const int lowBin = tables.chroma_low_bin;
    for (int bin = lowBin; bin <= tables.chroma_high_bin; ++bin) {
        const HarmonicTargets& target = targets[size_t(bin - lowBin)];
        for (int h = 0; h < tables.harmonic_count[bin]; ++h) {
            lists[target.pitch_class[h]].emplace_back(bin, target.weight[h]);
        }
    }
    ChromaTerms terms;
    for (const auto& list : lists) {
        terms.rows = std::max(terms.rows, list.size());
    }
    // Everything starts as padding and real terms overwrite it. If the longest list has 40 terms
    // and another 38, rows 38 and 39 of the latter keep weight 0.
    terms.bins.assign(terms.rows * 12, paddingBin);
    terms.weights.assign(terms.rows * 12, 0.0);
    for (int k = 0; k < 12; ++k) {
        for (size_t r = 0; r < lists[k].size(); ++r) {
            terms.bins[r * 12 + size_t(k)] = lists[k][r].first;
            terms.weights[r * 12 + size_t(k)] = lists[k][r].second;
        }
    }
    return terms;
}

// Plain arithmetic, each class's products and sums in its own order: the AVX2 clone and the plain
// code give the same bits.
MV_AVX2_CLONES void sumChromaTerms(
    size_t rows, const int32_t* bins, const double* weights, const double* values, double* out12)
{
    double sums[12] = {};
    for (size_t r = 0; r < rows; ++r, bins += 12, weights += 12) {
        for (int k = 0; k < 12; ++k) {
            sums[k] += weights[k] * values[bins[k]];
        }
    }
    std::copy(sums, sums + 12, out12);
}

void normalizeRow(double* row, double epsilon)
{
    double sum = 0.0;
    for (int k = 0; k < 12; ++k) {
        sum += row[k] * row[k];
    }
    // The epsilon is added to the length, so a row of zeros stays zero instead of being divided by
    // zero.
    const double divisor = std::sqrt(sum) + epsilon;
    for (int k = 0; k < 12; ++k) {
        row[k] /= divisor;
    }
}

// Steps shared by the global and the window feature: summaries, selected rows, triads, blocks.
int assembleFeature(
    const double* chroma_a, const double* chroma_b, uint64_t first_frame, uint64_t frame_count, double* out_feature)
{
    chroma_summary treble;
    chroma_summary bass;
    // Treble and bass each choose their own frames by energy, but only the treble choice is kept
    // for the triad and block steps below.
    int status = summarize_chroma_window(
        chroma_a, first_frame, frame_count, &treble, kTrebleQuantile, kTrebleMeanWeight, kTrebleMedianWeight);
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    status = summarize_chroma_window(
        chroma_b, first_frame, frame_count, &bass, kBassQuantile, kBassMeanWeight, kBassMedianWeight);
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    std::vector<double> selected;
    const uint64_t selectedCount = treble.selected_frames.size();
    // The selected indices count from first_frame and not from the start of the matrix, so
    // first_frame is passed again here.
    status
        = build_selected_matrix_window(chroma_a, first_frame, treble.selected_frames.data(), selectedCount, &selected);
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    // Built locally and copied out at the end, so a failing step leaves out_feature unchanged.
    double feature[KEY_DETECTOR_FEATURE_SIZE] = {};
    std::memcpy(feature, treble.profile, sizeof(treble.profile));
    std::memcpy(feature + 12, bass.profile, sizeof(bass.profile));
    // The same selected rows feed both steps. Block votes depend on row order, which the selection
    // keeps ascending.
    compute_triad_features(selected.data(), selectedCount, feature + 24, feature + 48);
    compute_segment_hist(selected.data(), selectedCount, feature + 72);
    std::memcpy(out_feature, feature, sizeof(feature));
    return KEY_DETECTOR_OK;
}

// The feature of a signal (condensed when long). `whole`, when given, receives the chroma matrices
// if they cover the whole signal, and stays empty otherwise.
int extractFeature(key_samples signal, uint64_t count, int estimate_tuning, double* out_feature, double* out_tuning,
    double tuning_offset, chroma_matrices* whole)
{
    if (signal == nullptr || out_feature == nullptr || count == 0) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    if (count < kMinimumAnalysisSamples) {
        return KEY_DETECTOR_TOO_SHORT;
    }
    prepare_templates();
    // The condensed view may read from this buffer, so it has to outlive the chroma computation.
    std::vector<double> storage;
    uint64_t condensedCount = 0;
    const key_samples condensed = condensed_audio_view(signal, count, &storage, &condensedCount);
    // The tuning comes from the same samples as the chroma, and is settled first because the
    // chroma needs it to centre the pitch classes.
    const double tuning = estimate_tuning != 0 ? estimate_tuning_offset(condensed, condensedCount) : tuning_offset;
    chroma_matrices chroma;
    int status = compute_chroma_matrices(condensed, condensedCount, &chroma, tuning);
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    status = assembleFeature(chroma.treble.data(), chroma.bass.data(), 0, chroma.frame_count, out_feature);
    // Equal counts mean that nothing was condensed away. The matrices are moved out only after
    // assembleFeature has read them.
    if (status == KEY_DETECTOR_OK && whole != nullptr && condensedCount == count) {
        *whole = std::move(chroma);
    }
    if (status == KEY_DETECTOR_OK && out_tuning != nullptr) {
        *out_tuning = tuning;
    }
    return status;
}

} // namespace

// Removes the mean and scales to unit length. A profile that sums to zero ignores a constant added
// to every value it is multiplied with, so evenly spread energy favours no key.
void normalize_profile(const double* raw12, double* out12)
{
    double mean = 0.0;
    for (int k = 0; k < 12; ++k) {
        mean += raw12[k];
    }
    mean /= 12.0;
    double sum = 0.0;
    for (int k = 0; k < 12; ++k) {
        out12[k] = raw12[k] - mean;
        sum += out12[k] * out12[k];
    }
    // The small term keeps a flat profile, which is all zeros after the mean is removed, from
    // causing a division by zero.
    const double divisor = std::sqrt(sum) + 1e-12;
    for (int k = 0; k < 12; ++k) {
        out12[k] /= divisor;
    }
}

const key_templates& key_detector_templates()
{
    static const key_templates* const templates = buildTemplates(); // built once, thread-safe
    return *templates;
}

// Forces the templates to be built ahead of the work; later calls just get the finished object.
void prepare_templates()
{
    (void)key_detector_templates();
}

// Fills one treble and one bass row of 12 values per frame. Per-bin targets are worked out before
// the frame loop, since they depend on the tuning and not on the frame.
int compute_chroma_matrices(key_samples signal, uint64_t count, chroma_matrices* out, double tuning_offset)
{
    if (signal == nullptr || count == 0 || out == nullptr) {
        return KEY_DETECTOR_TOO_SHORT;
    }
    const analysis_tables& tables = prepare_analysis_tables();
    // A signal shorter than the transform still gives one frame, padded with zeros. Otherwise only
    // full frames count: the transform size plus two and a half hops gives 3 frames, and the last
    // half hop is left out.
    const uint64_t frames = count < uint64_t(kAnalysisFFTSize) ? 1 : (count - kAnalysisFFTSize) / kChromaHopSamples + 1;
    if (frames > kMaximumFrames) {
        return KEY_DETECTOR_OUT_OF_MEMORY;
    }
    const int lowBin = tables.chroma_low_bin;
    const size_t binCount = size_t(tables.chroma_high_bin - lowBin + 1);
    const size_t bassBinCount = size_t(tables.bass_high_bin - lowBin + 1);
    std::vector<double> chromaA(frames * 12);
    std::vector<double> chromaB(frames * 12);
    analysis_spectrum spectrum;
    // The magnitudes^0.8 by bin, 0 where a bin has no energy, and one more value that stays 0.
    constexpr int kPaddingBin = kAnalysisBinCount + 1;
    std::vector<double> compressed(kPaddingBin + 1, 0.0);
    ScaledSampleRing ring(signal, count);
    std::vector<HarmonicTargets> trebleTargets(binCount);
    std::vector<HarmonicTargets> bassTargets(bassBinCount);
    for (int bin = lowBin; bin <= tables.chroma_high_bin; ++bin) {
        // Moves the pitch grid by the tuning. With an offset of 0.3 a bin at 60.3 counts as 60.0
        // and gets closeness 1; without the shift it would get about 0.25.
        const double pitch = tables.bin_pitch[bin] - tuning_offset;
        harmonicTargets(pitch, tables.harmonic_count[bin], tables.harmonic_offset, tables.harmonic_weight,
            &trebleTargets[bin - lowBin]);
        // Bass bins start at the same low bin but end earlier, and their vector has no room for
        // the bins above.
        if (bin <= tables.bass_high_bin) {
            harmonicTargets(pitch, tables.bass_harmonic_count[bin], tables.bass_harmonic_offset,
                tables.bass_harmonic_weight, &bassTargets[bin - lowBin]);
        }
    }
    const ChromaTerms trebleTerms = chromaTerms(trebleTargets, tables, kPaddingBin);
    for (uint64_t frame = 0; frame < frames; ++frame) {
        // Asked once per frame, so a stop waits for one frame at most; the exception passes
        // through to the entry points, which turn it into a status.
        MVThrowIfCancellationRequested();
        const uint64_t start = frame * kChromaHopSamples;
        // Samples past the end of the signal count as 0.
        const uint64_t available = std::min<uint64_t>(count - std::min(start, count), kAnalysisFFTSize);
        // Windowed straight into the transform's input.
        ring.windowed(start, available, tables.chroma_window, spectrum.frame());
        spectrum.transform(lowBin, tables.chroma_high_bin);
        const double* magnitudes = spectrum.magnitudes();
        // The upper bound is exclusive, hence the + 1.
        power_08(magnitudes, size_t(lowBin), size_t(tables.chroma_high_bin) + 1, compressed.data());
        for (int bin = lowBin; bin <= tables.chroma_high_bin; ++bin) {
            if (!(magnitudes[bin] > 0.0)) {
                compressed[size_t(bin)] = 0.0; // a bin without energy adds nothing
            }
        }
        double treble[12];
        sumChromaTerms(
            trebleTerms.rows, trebleTerms.bins.data(), trebleTerms.weights.data(), compressed.data(), treble);
        // The bass sums raw magnitudes, while the treble uses the compressed ones, so strong
        // partials dominate the bass more.
        double bass[12] = {};
        for (int bin = lowBin; bin <= tables.bass_high_bin; ++bin) {
            const double magnitude = magnitudes[bin];
            if (!(magnitude > 0.0)) {
                continue;
            }
            addChromaContribution(bass, bassTargets[bin - lowBin], tables.bass_harmonic_count[bin], magnitude);
        }
        for (int k = 0; k < 12; ++k) {
            // A second compression, applied after summing and before normalising: sums of 32 and 1
            // become 8 and 1. The bass row skips this step.
            treble[k] = std::pow(treble[k], 0.6);
        }
        // With unit-length rows the loudness of a frame no longer matters, only its distribution
        // over the classes; a silent frame stays zero.
        normalizeRow(treble, 1e-9);
        normalizeRow(bass, 1e-9);
        std::copy(treble, treble + 12, chromaA.begin() + std::ptrdiff_t(frame * 12));
        std::copy(bass, bass + 12, chromaB.begin() + std::ptrdiff_t(frame * 12));
    }
    // The results are handed over at the end, so a cancellation or failed allocation leaves *out
    // as it was.
    out->treble = std::move(chromaA);
    out->bass = std::move(chromaB);
    out->frame_count = frames;
    return KEY_DETECTOR_OK;
}

// Picks the frames above an energy quantile and blends their weighted mean with their median,
// class by class. The frame indices it returns count from first_frame.
int summarize_chroma_window(const double* matrix, uint64_t first_frame, uint64_t frame_count,
    chroma_summary* out_summary, double quantile, double mean_weight, double median_weight)
{
    if (matrix == nullptr || out_summary == nullptr || frame_count == 0) {
        return KEY_DETECTOR_TOO_SHORT;
    }
    if (frame_count > kMaximumFrames) {
        return KEY_DETECTOR_OUT_OF_MEMORY;
    }
    const double* rows = matrix + first_frame * 12;
    std::vector<double> energy(frame_count);
    std::vector<uint64_t> selected;
    selected.reserve(frame_count);
    std::vector<double> column(frame_count);
    for (uint64_t j = 0; j < frame_count; ++j) {
        double sum = 0.0;
        for (int k = 0; k < 12; ++k) {
            // For the unit-length rows built above this measures spread, not loudness: energy in
            // one class gives 1, an even spread over twelve about 3.46, and silence 0.
            sum += rows[j * 12 + k];
        }
        energy[j] = sum;
    }
    const double threshold = quantile_linear(energy.data(), frame_count, quantile);
    for (uint64_t j = 0; j < frame_count; ++j) {
        // The comparison is strict, so frames exactly at the threshold are left out.
        if (energy[j] > threshold) {
            selected.push_back(j);
        }
    }
    // When the frames all have the same energy none lies above the threshold; all of them are then
    // used, so the profile is never taken from an empty set.
    if (selected.empty()) {
        for (uint64_t j = 0; j < frame_count; ++j) {
            selected.push_back(j);
        }
    }
    const uint64_t selectedCount = selected.size();
    double mean[12] = {};
    double weightSum = 0.0;
    for (uint64_t s = 0; s < selectedCount; ++s) {
        const uint64_t j = selected[s];
        // The power favours frames with more energy, an energy of 2 weighing about 2.3 times as
        // much as 1. The floor keeps each weight above zero, and so their sum.
        const double w = std::pow(std::max(energy[j], 1e-9), 1.2);
        weightSum += w;
        for (int k = 0; k < 12; ++k) {
            mean[k] += w * rows[j * 12 + k];
        }
    }
    const double divisor = weightSum > 0.0 ? weightSum : 1.0;
    for (int k = 0; k < 12; ++k) {
        mean[k] /= divisor;
    }
    for (int k = 0; k < 12; ++k) {
        for (uint64_t s = 0; s < selectedCount; ++s) {
            // Gathers one class's values from the selected rows, as the median needs them next to
            // each other; the buffer is refilled for each class.
            column[s] = rows[selected[s] * 12 + k];
        }
        const double median = median_linear(column.data(), selectedCount);
        out_summary->profile[k] = mean_weight * mean[k] + median_weight * median;
    }
    // After scaling to unit length only the ratio of mean to median weight matters, not their sum.
    normalize_l2(out_summary->profile, 12);
    out_summary->selected_frames = std::move(selected);
    return KEY_DETECTOR_OK;
}

int summarize_chroma(const double* matrix, uint64_t frame_count, chroma_summary* out_summary, double quantile,
    double mean_weight, double median_weight)
{
    return summarize_chroma_window(matrix, 0, frame_count, out_summary, quantile, mean_weight, median_weight);
}

int build_selected_matrix_window(const double* matrix, uint64_t first_frame, const uint64_t* selected_frames,
    uint64_t selected_count, std::vector<double>* out)
{
    // An empty selection is valid even with null inputs and yields an empty matrix.
    if (out == nullptr || (selected_count > 0 && (matrix == nullptr || selected_frames == nullptr))) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    if (selected_count > kMaximumFrames) {
        return KEY_DETECTOR_OUT_OF_MEMORY;
    }
    std::vector<double> rows(selected_count * 12);
    for (uint64_t s = 0; s < selected_count; ++s) {
        // Selected indices are relative, so the window's first frame is added to reach the row in
        // the full matrix.
        const double* row = matrix + (first_frame + selected_frames[s]) * 12;
        std::copy(row, row + 12, rows.begin() + std::ptrdiff_t(s * 12));
    }
    *out = std::move(rows);
    return KEY_DETECTOR_OK;
}

int build_selected_matrix(
    const double* matrix, const uint64_t* selected_frames, uint64_t selected_count, std::vector<double>* out)
{
    return build_selected_matrix_window(matrix, 0, selected_frames, selected_count, out);
}

// Compares each row with the 24 triads and reports the outcome twice: the profile adds up how well
// every triad fits, while the histogram counts only the best one per row.
void compute_triad_features(const double* matrix, uint64_t frame_count, double* out_profile24, double* out_histogram24)
{
    const key_templates& templates = key_detector_templates();
    std::fill(out_profile24, out_profile24 + 24, 0.0);
    std::fill(out_histogram24, out_histogram24 + 24, 0.0);
    for (uint64_t row = 0; row < frame_count; ++row) {
        const double* values = matrix + row * 12;
        // Scores are at least 0, so starting at -1 lets triad 0 take the lead first. Ties go to
        // the lower index, and a row of zeros votes for triad 0.
        double best = -1.0;
        int winner = 0;
        for (int j = 0; j < 24; ++j) {
            double dot = 0.0;
            for (int k = 0; k < 12; ++k) {
                dot += templates.triads[j][k] * values[k];
            }
            const double s = std::max(0.0, dot);
            out_profile24[j] += s;
            if (s > best) {
                best = s;
                winner = j;
            }
        }
        out_histogram24[winner] += 1.0;
    }
    // Scaling to unit length keeps the values comparable between long and short inputs.
    normalize_l2(out_profile24, 24);
    normalize_l2(out_histogram24, 24);
}

void compute_segment_hist(const double* matrix, uint64_t frame_count, double* out_histogram24)
{
    // Cleared before the input is checked, so an empty or null matrix yields a histogram of zeros.
    std::fill(out_histogram24, out_histogram24 + 24, 0.0);
    if (matrix == nullptr || frame_count == 0) {
        return;
    }
    const uint64_t n = frame_count;
    // From 36 rows on, blocks of 36 start every 10 rows: 100 rows give starts 0, 10 and so on to
    // 60, which makes 7 votes. With fewer rows a single block covers them all, whatever the step.
    const uint64_t length = n >= 36 ? 36 : n;
    const uint64_t step = n >= 36 ? 10 : std::max<uint64_t>(n / 3, 1);
    // The bound cannot wrap below zero, because length is never greater than n.
    for (uint64_t start = 0; start < n - length + 1; start += step) {
        const uint64_t end = std::min(start + length, n);
        double block[12] = {};
        for (uint64_t row = start; row < end; ++row) {
            for (int k = 0; k < 12; ++k) {
                block[k] += matrix[row * 12 + k];
            }
        }
        for (int k = 0; k < 12; ++k) {
            block[k] /= double(end - start);
        }
        // Averaging over the block smooths out single chords, and unit length puts the blocks on
        // one scale before they are scored.
        normalize_l2(block, 12);
        double scores[24];
        compute_similarity_scores(block, scores);
        // Each block gives one vote to its best key; on a tie the lower index wins, so major comes
        // before minor.
        int vote = 0;
        for (int j = 1; j < 24; ++j) {
            if (scores[j] > scores[vote]) {
                vote = j;
            }
        }
        out_histogram24[vote] += 1.0;
    }
    normalize_l2(out_histogram24, 24);
}

// Multiplies the values with a profile moved up to root `shift`. For shift 7, class 7 meets
// profile entry 0 and class 2 meets entry 7. The added 12 keeps the index from going negative for
// shifts up to 12.
double dot12_rotated(const double* values12, const double* profile12, int shift)
{
    double sum = 0.0;
    for (int k = 0; k < 12; ++k) {
        sum += values12[k] * profile12[(k - shift + 12) % 12];
    }
    return sum;
}

// Scores the 24 keys, major at 0 to 11 and minor at 12 to 23, as a weighted mix of three template
// matches plus small bonuses for the root and the fifth above it. The input is expected at unit
// length, since the scores grow with it.
void compute_similarity_scores(const double* profile12, double* out_scores24)
{
    const key_templates& t = key_detector_templates();
    const double* c = profile12;
    for (int i = 0; i < 12; ++i) {
        out_scores24[i] = 0.5 * dot12_rotated(c, t.major_krumhansl, i) + 0.35 * dot12_rotated(c, t.major_temperley, i)
            + 0.15 * dot12_rotated(c, t.major_triad, i) + 0.1 * c[i] + 0.05 * c[(i + 7) % 12];
        // Root and fifth bonuses equal those of the major key on the same root, so those two are
        // told apart by the templates and the extra 0.02 term. For i = 9 the bonuses read classes
        // 9, 4 and 6.
        out_scores24[12 + i] = 0.5 * dot12_rotated(c, t.minor_krumhansl, i)
            + 0.35 * dot12_rotated(c, t.minor_temperley, i) + 0.15 * dot12_rotated(c, t.minor_triad, i) + 0.1 * c[i]
            + 0.05 * c[(i + 7) % 12] + 0.02 * c[(i + 9) % 12];
    }
}

int extract_absolute_feature_from_mono_audio(key_samples signal, uint64_t count, int estimate_tuning,
    double* out_feature, double* out_tuning, double tuning_offset)
{
    return extractFeature(signal, count, estimate_tuning, out_feature, out_tuning, tuning_offset, nullptr);
}

// out_whole is emptied before the work starts, so an empty matrix afterwards tells the caller that
// the signal was condensed or that the call failed.
int extract_absolute_feature_keeping_chroma(
    key_samples signal, uint64_t count, double* out_feature, double* out_tuning, chroma_matrices* out_whole)
{
    if (out_whole == nullptr) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    *out_whole = chroma_matrices();
    return extractFeature(signal, count, 1, out_feature, out_tuning, 0.0, out_whole);
}

// Computes a feature from rows first_frame onward without new transforms. The caller must keep
// first_frame + frame_count within both matrices, as their sizes are not known here. The tuning is
// already contained in the rows.
int build_absolute_feature_window(
    const double* chroma_a, const double* chroma_b, uint64_t first_frame, uint64_t frame_count, double* out_feature)
{
    if (chroma_a == nullptr || chroma_b == nullptr || out_feature == nullptr) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    if (frame_count == 0) {
        return KEY_DETECTOR_TOO_SHORT;
    }
    prepare_templates();
    return assembleFeature(chroma_a, chroma_b, first_frame, frame_count, out_feature);
}
