/*
 * Draws a MIDI sequence as a density curve. Every note adds a weight, set by its velocity, to the
 * slices it covers; the sums are then divided by the largest one, passed through a square root and
 * written once per output channel. Cancellation is checked before each note, and progress goes out
 * without samples until the finished curve is sent.
 */
#include "analysis/waveform/MVWaveformMIDIDensity.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <new>

namespace {

// A report goes out when either limit is reached: 2 % more of the notes done, or 0.08 s passed.
constexpr double kProgressStep = 0.02;
constexpr double kProgressInterval = 0.08;

// floor(value) as a slice index, limited to 0 ... last.
uint64_t mv_sliceIndex(double value, uint64_t last)
{
    const double slice = std::floor(value);
    // Written as a negated test so that NaN is caught here too. The comparison with `last` is then
    // made in double, before the cast, because converting an oversized or infinite value to an
    // integer is undefined.
    if (!(slice >= 0.0)) {
        return std::isnan(slice) ? last : 0;
    }
    if (slice >= static_cast<double>(last)) {
        return last;
    }
    return static_cast<uint64_t>(slice);
}

} // namespace

MVWaveformSamples MVWaveformAnalyzerMIDIDensityData(
    const std::filesystem::path& url, uint64_t n, int64_t layout, MVWaveformProgressContext* context, MVError* error)
{
    auto sequence = MVMIDISequence::sequenceWithContentsOfURL(url);
    if (!sequence) {
        if (error != nullptr) {
            *error = sequence.error();
        }
        return nullptr;
    }
    return MVWaveformAnalyzerMIDIDensityDataForSequence(*sequence.value(), n, layout, context, error);
}

MVWaveformSamples MVWaveformAnalyzerMIDIDensityDataForSequence(
    const MVMIDISequence& sequence, uint64_t n, int64_t layout, MVWaveformProgressContext* context, MVError* error)
{
    const uint64_t channels = layout == 1 ? 2 : 1;
    std::vector<float> output;
    std::vector<double> density;
    try {
        // Dividing instead of multiplying keeps n * channels from overflowing; the throw shares
        // the error path of a failed allocation.
        if (n > output.max_size() / channels) {
            throw std::bad_alloc();
        }
        output.assign(n * channels, 0.0f);
        density.assign(n, 0.0);
    } catch (const std::exception&) {
        if (error != nullptr) {
            *error = MVError::posix(ENOMEM, "MIDI 密度波形缓冲区分配失败。");
        }
        return nullptr;
    }
    const bool hasProgressHandler = context != nullptr && context->progressHandler;
    const double duration = sequence.duration();
    const auto& notes = sequence.notes();
    // With nothing to draw the result is a full-length curve of zeros, reported as finished, not
    // null.
    if (n == 0 || !(duration > 0.0) || notes.empty()) {
        auto result = std::make_shared<const std::vector<float>>(std::move(output));
        if (hasProgressHandler) {
            context->progressHandler(result, 1.0, true);
        }
        return result;
    }
    const double sliceLength = std::max(duration / static_cast<double>(n), DBL_EPSILON);
    const uint64_t last = n - 1;
    double maximum = 0.0;
    for (size_t index = 0; index < notes.size(); ++index) {
        if (MVWaveformAnalyzerShouldCancel(context)) {
            return nullptr;
        }
        const MVMIDINoteEvent& note = notes[index];
        const uint64_t first = mv_sliceIndex(note.startTime() / sliceLength, last);
        // Stepping back from the end keeps a note out of the slice it merely touches: with slices
        // of 0.5 s, a note from 0 to 0.5 s fills slice 0 only. The maximum with the start gives a
        // note of no length one slice.
        const uint64_t final
            = mv_sliceIndex(std::max(note.startTime(), note.endTime() - DBL_EPSILON) / sliceLength, last);
        // Velocity 0 weighs 0.45, 64 about 0.73 and 127 exactly 1, so soft notes stay visible.
        const double weight = static_cast<double>(note.velocity()) / 127.0 * 0.55 + 0.45;
        for (uint64_t slice = first; slice <= final; ++slice) {
            density[slice] += weight;
            maximum = std::max(maximum, density[slice]);
        }
        if (hasProgressHandler) {
            const double progress = std::min(1.0, static_cast<double>(index + 1) / static_cast<double>(notes.size()));
            const double now = context->now();
            if (progress - context->lastProgress >= kProgressStep
                || now - context->lastProgressTime >= kProgressInterval || progress >= 1.0) {
                context->lastProgress = progress;
                context->lastProgressTime = now;
                context->progressHandler(nullptr, progress, false);
            }
        }
    }
    // At least 1, so that a sparse, soft file is not stretched to full height: a lone note of
    // velocity 64 gives sqrt(0.73), about 0.85.
    const double normaliser = std::max(maximum, 1.0);
    for (uint64_t slice = 0; slice < n; ++slice) {
        const float value = static_cast<float>(std::sqrt(std::min(density[slice] / normaliser, 1.0)));
        for (uint64_t channel = 0; channel < channels; ++channel) {
            output[slice * channels + channel] = value;
        }
    }
    auto result = std::make_shared<const std::vector<float>>(std::move(output));
    if (hasProgressHandler) {
        context->progressHandler(result, 1.0, true);
    }
    return result;
}
