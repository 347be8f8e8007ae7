// Audio preparation: mixdown, resampling to 22,050 Hz, peak normalisation, silence trim, condensing
// of long signals, the tuning estimate, the shared analysis tables and small numeric helpers.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "analysis/key/key_detector/key_detector_internal.h"
#include "media/MVFFmpegHandles.h"
#include "platform/MVCancellation.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// At 22,050 Hz the window lasts about 186 ms and moves on by about 46 ms. The hop is also the
// margin kept on either side of the loud part.
constexpr uint64_t kTrimWindow = 4096;
constexpr uint64_t kTrimHop = 1024;
constexpr uint64_t kCondenseLimit = 1234800; // 56 s
// Four excerpts fill kCondenseLimit exactly; condense_audio_regions relies on that when it writes
// them one after another.
constexpr uint64_t kCondenseExcerpt = 308700; // 14 s
constexpr uint64_t kTuningHop = 12288;
// A signal so long that its mono copy could not be addressed is refused rather than wrapped.
constexpr uint64_t kMaximumSamples = uint64_t(1) << 40;

// Fills one static object, so it is meant to run once, through prepare_analysis_tables. Static
// storage starts as zeros, which is what entries not written here keep, such as the pitch of bin
// 0, where the logarithm has no value.
analysis_tables* buildAnalysisTables()
{
    static analysis_tables tables = {};
    tables.chroma_low_bin = std::max(41, 1);
    tables.chroma_high_bin = std::min(3715, kAnalysisBinCount);
    tables.bass_high_bin = std::min(237, tables.chroma_high_bin);
    tables.tuning_low_bin = std::max(45, 1);
    tables.tuning_high_bin = std::min(1486, kAnalysisBinCount);
    build_hann_window(tables.chroma_window, kAnalysisFFTSize);
    build_hann_window(tables.tuning_window, kAnalysisFFTSize);
    for (int bin = 1; bin <= kAnalysisBinCount; ++bin) {
        const double frequency = double(bin) * double(kAnalysisSampleRate) / double(kAnalysisFFTSize);
        // Pitch in semitones with 440 Hz at 69, so an octave is 12: 220 Hz gives 57.
        const double pitch = 69.0 + 12.0 * std::log2(frequency / 440.0);
        tables.bin_pitch[bin] = pitch;
        tables.tuning_bin_pitch[bin] = pitch;
    }
    for (int bin = 1; bin <= kAnalysisBinCount; ++bin) {
        const double frequency = double(bin) * double(kAnalysisSampleRate) / double(kAnalysisFFTSize);
        // The number of harmonics h for which frequency / h stays at or above 55 Hz, kept between
        // 1 and 6. At 200 Hz it is 3, since 200 / 3 is about 66.7 Hz and 200 / 4 falls to 50 Hz;
        // from 330 Hz upwards it is 6.
        const int count = int(std::floor(frequency / 55.0));
        tables.harmonic_count[bin] = std::clamp(count, 1, 6);
        if (bin <= tables.bass_high_bin) {
            tables.bass_harmonic_count[bin] = std::min(tables.harmonic_count[bin], 2);
        }
    }
    // Entry 0 repeats the neutral values of the first harmonic so that the arrays can be indexed
    // by h directly.
    tables.harmonic_offset[0] = 0.0;
    tables.harmonic_weight[0] = 1.0;
    for (int h = 1; h <= 6; ++h) {
        // How far harmonic h lies above its fundamental in semitones: 12 for h = 2, about 19.02
        // for h = 3. The weights fall by a constant factor, 1, 0.72, 0.5184 and so on.
        tables.harmonic_offset[h] = 12.0 * std::log2(double(h));
        tables.harmonic_weight[h] = std::pow(0.72, double(h - 1));
    }
    for (int h = 0; h <= 2; ++h) {
        tables.bass_harmonic_offset[h] = tables.harmonic_offset[h];
        tables.bass_harmonic_weight[h] = tables.harmonic_weight[h];
    }
    tables.ready = true;
    return &tables;
}

// True when values that compare equal are the same bits (no NaN, no negative zero), so that any
// correct selection finds at a rank exactly the value a stable sort would put there.
bool ordersByValueAlone(const double* values, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i) {
        // NaN compares false with everything, which breaks the strict weak ordering
        // std::nth_element requires. Negative zero equals positive zero but has other bits, so
        // which of them lands at a rank would depend on the algorithm.
        if (std::isnan(values[i]) || (values[i] == 0.0 && std::signbit(values[i]))) {
            return false;
        }
    }
    return true;
}

// A lone switch that guards no other data, so a relaxed load is enough where it is read.
std::atomic<bool> gVectorCodeAllowed{true};

} // namespace

// The processor is asked once and the answer kept, while the switch is read on each call, so a
// change made by key_detector_allow_vector_code takes effect at the next call.
bool key_detector_uses_vector_code()
{
#if defined(__x86_64__)
    // Asked at run time rather than by ifunc, whose resolvers run before the sanitizers start.
    static const bool present = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return present && gVectorCodeAllowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

// Returns the previous setting, which lets a caller switch vector code off for a while and then
// put back what was there.
bool key_detector_allow_vector_code(bool allowed)
{
    return gVectorCodeAllowed.exchange(allowed);
}

const analysis_tables& prepare_analysis_tables()
{
    static const analysis_tables* const tables = buildAnalysisTables(); // built once, thread-safe
    return *tables;
}

// Floats are divided by the peak divisor as they are read, while doubles are taken as already
// scaled and copied unchanged. There is no range check: first + count has to lie within the
// signal, and out needs room for count values.
void key_samples::copy(uint64_t first, uint64_t count, double* out) const
{
    if (m_floats != nullptr) {
        const float* values = m_floats + first;
        for (uint64_t i = 0; i < count; ++i) {
            out[i] = double(values[i]) / m_divisor;
        }
    } else if (m_doubles != nullptr) {
        std::copy(m_doubles + first, m_doubles + first + count, out);
    }
}

// Returns mono floats at the analysis rate, not yet normalised. An empty vector means refused
// arguments or a failed conversion, since an input too short for the filter still yields one
// sample.
std::vector<float> mixdown_and_resample(const float* samples, uint64_t frame_count, int channel_count, int sample_rate)
{
    // The limit is divided by the channel count instead of multiplying the frames by it, as the
    // product could overflow before it was compared.
    if (samples == nullptr || frame_count == 0 || channel_count <= 0 || sample_rate <= 0
        || frame_count > kMaximumSamples / uint64_t(channel_count)) {
        return {};
    }
    // libswresample, as the file reader converts: every channel weighs the same, the rate changes
    // through its band-limited filter.
    MVChannelLayout source;
    source.setDefault(channel_count);
    MVChannelLayout mono;
    mono.setDefault(1);
    SwrContext* allocated = nullptr;
    if (swr_alloc_set_opts2(&allocated, mono.get(), AV_SAMPLE_FMT_FLT, kAnalysisSampleRate, source.get(),
            AV_SAMPLE_FMT_FLT, sample_rate, 0, nullptr)
        < 0) {
        swr_free(&allocated);
        return {};
    }
    MVSwrContextHandle context(allocated);
    // One output row with equal weights that add up to 1, such as 0.5 and 0.5 for stereo, so the
    // mix cannot exceed the loudest channel. libswresample takes a custom matrix before swr_init,
    // hence the order of the two calls.
    const std::vector<double> matrix(size_t(channel_count), 1.0 / double(channel_count));
    if (swr_set_matrix(context.get(), matrix.data(), channel_count) < 0 || swr_init(context.get()) < 0) {
        return {};
    }
    // The expected length after the rate change, 441,000 frames at 44,100 Hz becoming 220,500. It
    // is checked again because a low input rate makes the output longer than the input.
    const double expected = std::ceil(double(frame_count) * double(kAnalysisSampleRate) / double(sample_rate));
    if (!(expected < double(kMaximumSamples))) {
        return {};
    }
    std::vector<float> out;
    out.reserve(uint64_t(expected) + 64);
    // Fed in blocks: libswresample sizes its buffers by the counts of one call.
    constexpr uint64_t kBlockFrames = 65536;
    // Once the input is used up, the loop goes on with a null input, which makes libswresample
    // hand out the samples its filter still holds. It ends when such a call gives nothing;
    // stopping at the last block would lose the tail.
    for (uint64_t first = 0;; first += kBlockFrames) {
        const bool draining = first >= frame_count;
        const int frames = draining ? 0 : int(std::min(kBlockFrames, frame_count - first));
        const uint8_t* in
            = draining ? nullptr : reinterpret_cast<const uint8_t*>(samples + first * uint64_t(channel_count));
        // An upper bound rather than the exact count: out grows by it, swr_convert writes into the
        // new part, and the surplus is cut off afterwards. The target pointer is taken after the
        // resize because that may move the data.
        const int bound = swr_get_out_samples(context.get(), frames);
        if (bound < 0) {
            return {};
        }
        const size_t kept = out.size();
        out.resize(kept + size_t(bound));
        uint8_t* target = reinterpret_cast<uint8_t*>(out.data() + kept);
        const int converted = swr_convert(context.get(), &target, bound, draining ? nullptr : &in, frames);
        if (converted < 0) {
            return {};
        }
        out.resize(kept + size_t(converted));
        if (draining && converted == 0) {
            break;
        }
    }
    if (out.empty()) {
        // Too short for the filter to give anything: one sample, the first frame's mean, as a
        // signal of any length has at least one (the detector then finds it too short).
        double sum = 0.0;
        for (int channel = 0; channel < channel_count; ++channel) {
            sum += double(samples[channel]);
        }
        out.push_back(float(sum / double(channel_count)));
    }
    return out;
}

// Scales in place so that the largest magnitude becomes 1; a peak of 0.5 doubles each sample. The
// tiny addend keeps a silent signal at zero instead of dividing by zero.
void normalize_peak(double* signal, uint64_t count)
{
    if (signal == nullptr) {
        return;
    }
    double peak = 0.0;
    for (uint64_t i = 0; i < count; ++i) {
        peak = std::max(peak, std::fabs(signal[i]));
    }
    const double divisor = peak + 1e-12;
    for (uint64_t i = 0; i < count; ++i) {
        signal[i] /= divisor;
    }
}

// The same divisor normalize_peak uses, but the samples stay untouched: key_samples applies it on
// reading, so a long input need not be copied. samples must not be null when count is above zero.
double peak_normalization_divisor(const float* samples, uint64_t count)
{
    double peak = 0.0;
    for (uint64_t i = 0; i < count; ++i) {
        peak = std::max(peak, std::fabs(double(samples[i])));
    }
    return peak + 1e-12;
}

// Leaves in out a view that reads as peak-normalised mono at the analysis rate. The view points
// either into the caller's samples, which then have to outlive it, or into out->storage.
int prepare_canonical_signal(
    const float* samples, uint64_t frame_count, int channel_count, int sample_rate, canonical_signal* out)
{
    if (samples == nullptr || out == nullptr || frame_count == 0 || channel_count <= 0 || sample_rate <= 0) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    if (channel_count == 1 && sample_rate == kAnalysisSampleRate) {
        // Already the analysis signal but for its scale: read in place.
        out->storage.clear();
        out->samples = key_samples(samples, peak_normalization_divisor(samples, frame_count));
        out->count = frame_count;
        return KEY_DETECTOR_OK;
    }
    // Any other input is converted once to mono 22,050 Hz floats, read the same way.
    out->storage = mixdown_and_resample(samples, frame_count, channel_count, sample_rate);
    if (out->storage.empty()) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    out->samples
        = key_samples(out->storage.data(), peak_normalization_divisor(out->storage.data(), out->storage.size()));
    out->count = out->storage.size();
    return KEY_DETECTOR_OK;
}

// The variant that hands out an independent copy as doubles with the scale applied. out_signal is
// written on success and left alone on an error.
int prepare_normalized_mono_interleaved_f32(
    const float* samples, uint64_t frame_count, int channel_count, int sample_rate, std::vector<double>* out_signal)
{
    if (out_signal == nullptr) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    canonical_signal signal;
    const int status = prepare_canonical_signal(samples, frame_count, channel_count, sample_rate, &signal);
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    out_signal->resize(signal.count);
    signal.samples.copy(0, signal.count, out_signal->data());
    return KEY_DETECTOR_OK;
}

// Slides an energy window over the signal and keeps everything from the first loud window to the
// last, plus one hop on each side. Quiet passages in between stay. Returns 0 on unusable
// arguments, otherwise 1.
int find_silence_trim_bounds_with_loudness(
    key_samples signal, uint64_t count, uint64_t* out_start, uint64_t* out_end, bool* out_any_loud)
{
    if (signal == nullptr || count == 0 || out_start == nullptr || out_end == nullptr) {
        return 0;
    }
    bool anyLoud = false;
    // Too short for one window: the whole signal is kept, and here any energy above zero counts as
    // loud instead of the threshold used below.
    if (count < kTrimWindow) {
        *out_start = 0;
        *out_end = count;
        if (out_any_loud != nullptr) {
            double energy = 0.0;
            for (uint64_t i = 0; i < count; ++i) {
                energy += signal[i] * signal[i];
            }
            *out_any_loud = energy > 0.0;
        }
        return 1;
    }
    // A mean power of -46 dB relative to full scale, multiplied by the window length so that it
    // compares with a plain sum of squares: about 2.51e-5 x 4096 = 0.103.
    const double threshold = std::pow(10.0, -46.0 / 10.0) * double(kTrimWindow);
    // Only whole windows count: 10,240 samples give 6144 / 1024 + 1 = 7.
    const uint64_t windows = (count - kTrimWindow) / kTrimHop + 1;
    double energy = 0.0;
    for (uint64_t i = 0; i < kTrimWindow; ++i) {
        energy += signal[i] * signal[i];
    }
    // The starting values cover the whole signal, so if no window is loud nothing is trimmed and
    // out_any_loud is what tells the caller.
    uint64_t first = 0;
    uint64_t last = windows - 1;
    for (uint64_t w = 0; w < windows; ++w) {
        // Each step adds the hop that enters the window and takes off the one that leaves it,
        // instead of summing 4096 squares again.
        if (w > 0) {
            const uint64_t entering = (w - 1) * kTrimHop + kTrimWindow;
            const uint64_t leaving = (w - 1) * kTrimHop;
            for (uint64_t i = 0; i < kTrimHop; ++i) {
                energy += signal[entering + i] * signal[entering + i];
                energy -= signal[leaving + i] * signal[leaving + i];
            }
        }
        if (energy > threshold) {
            if (!anyLoud) {
                first = w;
            }
            last = w;
            anyLoud = true;
        }
    }
    // The comparison comes before the subtraction because the values are unsigned and would wrap
    // below zero. With first = 5 the start is 5120 - 1024 = 4096; with first at 0 or 1 it is 0.
    uint64_t start = first * kTrimHop <= kTrimHop ? 0 : first * kTrimHop - kTrimHop;
    uint64_t end = std::min(last * kTrimHop + kTrimWindow + kTrimHop, count);
    if (end <= start) {
        start = 0;
        end = count;
    }
    *out_start = start;
    *out_end = end;
    if (out_any_loud != nullptr) {
        *out_any_loud = anyLoud;
    }
    return 1;
}

int find_silence_trim_bounds(key_samples signal, uint64_t count, uint64_t* out_start, uint64_t* out_end)
{
    return find_silence_trim_bounds_with_loudness(signal, count, out_start, out_end, nullptr);
}

// Returns a copy of the kept part and its bounds in seconds from the start of the untrimmed
// signal, so that times found in the copy can be shifted back. Empty when the bounds search
// refuses its arguments.
std::vector<double> trim_silence(key_samples signal, uint64_t count, float* out_start_seconds, float* out_end_seconds)
{
    uint64_t start = 0;
    uint64_t end = 0;
    if (!find_silence_trim_bounds(signal, count, &start, &end)) {
        return {};
    }
    std::vector<double> kept(end - start);
    signal.copy(start, end - start, kept.data());
    if (out_start_seconds != nullptr) {
        *out_start_seconds = float(double(start) / double(kAnalysisSampleRate));
    }
    if (out_end_seconds != nullptr) {
        *out_end_seconds = float(double(end) / double(kAnalysisSampleRate));
    }
    return kept;
}

int prepare_trimmed_audio_interleaved_f32(const float* samples, uint64_t frame_count, int channel_count,
    int sample_rate, std::vector<double>* out_signal, float* out_start_seconds, float* out_end_seconds)
{
    if (out_signal == nullptr || out_start_seconds == nullptr || out_end_seconds == nullptr) {
        return KEY_DETECTOR_INVALID_ARGUMENT;
    }
    canonical_signal signal;
    const int status = prepare_canonical_signal(samples, frame_count, channel_count, sample_rate, &signal);
    if (status != KEY_DETECTOR_OK) {
        return status;
    }
    std::vector<double> trimmed = trim_silence(signal.samples, signal.count, out_start_seconds, out_end_seconds);
    if (trimmed.empty()) {
        return KEY_DETECTOR_OUT_OF_MEMORY;
    }
    // Length is judged after trimming. The two times have already been written by then, whereas
    // out_signal is set on success alone.
    if (trimmed.size() < kMinimumAnalysisSamples) {
        return KEY_DETECTOR_TOO_SHORT;
    }
    *out_signal = std::move(trimmed);
    return KEY_DETECTOR_OK;
}

// Up to 56 s come back whole; anything longer is reduced to four 14 s excerpts joined in time
// order without a crossfade.
std::vector<double> condense_audio_regions(key_samples signal, uint64_t count)
{
    if (signal == nullptr || count == 0) {
        return {};
    }
    if (count <= kCondenseLimit) {
        std::vector<double> copy(count);
        signal.copy(0, count, copy.data());
        return copy;
    }
    std::vector<double> condensed(kCondenseLimit);
    const double range = double(count - kCondenseExcerpt);
    for (int i = 0; i < 4; ++i) {
        // Starts lie at 10, 36.7, 63.3 and 90 percent of the latest possible start, so the last
        // excerpt still fits. For 114 s that range is 100 s and the starts are 10, 36.7, 63.3 and
        // 90 s. Below about 66.5 s neighbouring excerpts overlap.
        const uint64_t start = uint64_t(std::llround((double(i) / 3.0 * 0.8 + 0.1) * range));
        signal.copy(start, kCondenseExcerpt, condensed.data() + uint64_t(i) * kCondenseExcerpt);
    }
    return condensed;
}

// The returned view points into the input or into storage, so both have to stay alive and
// unchanged while it is used.
key_samples condensed_audio_view(key_samples signal, uint64_t count, std::vector<double>* storage, uint64_t* out_count)
{
    // A signal short enough is read where it lies: a copy would hold the same values.
    if (count <= kCondenseLimit) {
        storage->clear();
        *out_count = count;
        return signal;
    }
    *storage = condense_audio_regions(signal, count);
    *out_count = storage->size();
    // Storage holds values that were scaled while being copied, so the view over them carries
    // doubles, which copy passes on as they are.
    return key_samples(storage->data());
}

// Averages the magnitude spectra of frames spread over the signal, then measures how far the
// strong bins lie from whole semitones. The result is a fraction of a semitone: a lone peak at 446
// Hz would give about 0.23. Signals shorter than one frame give 0.
double estimate_tuning_offset(key_samples signal, uint64_t count)
{
    if (signal == nullptr || count < uint64_t(kAnalysisFFTSize)) {
        return 0.0;
    }
    const analysis_tables& tables = prepare_analysis_tables();
    std::vector<double> frameValues(kAnalysisFFTSize);
    analysis_spectrum spectrum;
    std::vector<double> mean(kAnalysisBinCount + 1, 0.0);
    const uint64_t frames = (count - kAnalysisFFTSize) / kTuningHop + 1;
    for (uint64_t frame = 0; frame < frames; ++frame) {
        // Asked once per frame, so that a cancelled run leaves a long signal early; the buffers
        // are local objects and are released on the way out.
        MVThrowIfCancellationRequested();
        signal.copy(frame * kTuningHop, kAnalysisFFTSize, frameValues.data());
        float* windowed = spectrum.frame();
        for (int i = 0; i < kAnalysisFFTSize; ++i) {
            windowed[i] = float(frameValues[size_t(i)] * tables.tuning_window[i]);
        }
        spectrum.transform(0, kAnalysisBinCount);
        const double* magnitudes = spectrum.magnitudes();
        for (int bin = 0; bin <= kAnalysisBinCount; ++bin) {
            mean[size_t(bin)] += magnitudes[bin];
        }
    }
    for (int bin = 0; bin <= kAnalysisBinCount; ++bin) {
        mean[bin] /= double(frames);
    }
    // Only bins at or above the 80 percent quantile of the averaged spectrum take part, so that
    // the many weak bins do not blur the estimate. The quantile is taken over all bins, the sum
    // below over the tuning range.
    const double threshold = quantile_linear(mean.data(), kAnalysisBinCount + 1, 0.8);
    double x = 0.0;
    double y = 0.0;
    for (int bin = tables.tuning_low_bin; bin <= tables.tuning_high_bin; ++bin) {
        const double m = mean[bin];
        if (!(m >= threshold)) {
            continue;
        }
        const double pitch = tables.tuning_bin_pitch[bin];
        const double d = pitch - std::rint(pitch);
        // Deviations wrap around at half a semitone, so they are averaged as angles: 0.45 and
        // -0.45 meet at the half-semitone point, where a plain mean would say 0.
        const double angle = 2.0 * kPi * d;
        // The square root lets a strong peak count for more without drowning out the others: a
        // hundred times the magnitude weighs ten times as much.
        const double weight = std::sqrt(std::max(m, 1e-12));
        x += weight * std::cos(angle);
        y += weight * std::sin(angle);
    }
    // No direction at all, for example when no bin passed, is reported as standard tuning.
    if (x == 0.0 && y == 0.0) {
        return 0.0;
    }
    return clamp_double(std::atan2(y, x) / (2.0 * kPi), -0.5, 0.5);
}

// The symmetric form, with both ends at zero: five points give 0, 0.5, 1, 0.5, 0. A single point
// is set apart because count - 1 would be a division by zero.
void build_hann_window(double* values, int count)
{
    if (values == nullptr || count <= 0) {
        return;
    }
    if (count == 1) {
        values[0] = 1.0;
        return;
    }
    for (int i = 0; i < count; ++i) {
        values[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(count - 1));
    }
}

// Comparator for qsort. It compares instead of returning the difference, which would lose
// fractions when converted to int. A NaN is reported as equal to whatever it meets.
int compare_double_ascending(const void* a, const void* b)
{
    const double x = *static_cast<const double*>(a);
    const double y = *static_cast<const double*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Interpolates between the two sorted values around the wanted position. For 1, 2, 3, 4 and q =
// 0.8 the position is 2.4, so the result is 3 x 0.6 + 4 x 0.4 = 3.4. An empty or null input gives
// 0.
double quantile_linear(const double* values, uint64_t count, double q)
{
    if (values == nullptr || count == 0) {
        return 0.0;
    }
    if (count == 1) {
        return values[0];
    }
    // The selection reorders its data, so it works on a copy and the caller's values keep their
    // order.
    std::vector<double> copy(values, values + count);
    double* sorted = copy.data();
    q = clamp_double(q, 0.0, 1.0);
    const double p = q * double(count - 1);
    const double lower = std::floor(p);
    const double t = p - lower;
    const uint64_t below = uint64_t(lower);
    const uint64_t above = uint64_t(std::ceil(p));
    double low = 0.0;
    double high = 0.0;
    if (ordersByValueAlone(sorted, count)) {
        // Only the two order statistics are needed, and they are the values a full sort puts there.
        std::nth_element(sorted, sorted + below, sorted + count);
        low = sorted[below];
        // After nth_element nothing to the right of below is smaller than it, so the least of that
        // part is the next value in sorted order. The range is not empty here, since above exceeds
        // below only when another element follows.
        high = above == below ? low : *std::min_element(sorted + below + 1, sorted + count);
    } else {
        std::qsort(sorted, count, sizeof(double), compare_double_ascending);
        low = sorted[below];
        high = sorted[above];
    }
    return low * (1.0 - t) + high * t;
}

// With an even count this is the mean of the two middle values: 1, 2, 3, 4 give 2.5.
double median_linear(const double* values, uint64_t count)
{
    return quantile_linear(values, count, 0.5);
}

// Both comparisons are false for NaN, so a NaN comes back unchanged rather than as one of the
// limits.
double clamp_double(double v, double lo, double hi)
{
    if (v < lo) {
        return lo;
    }
    if (v > hi) {
        return hi;
    }
    return v;
}

// Scales the vector in place to length 1: 3 and 4 become 0.6 and 0.8. The small addend leaves an
// all-zero vector at zero instead of turning it into NaN.
void normalize_l2(double* values, int count)
{
    if (values == nullptr || count <= 0) {
        return;
    }
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        sum += values[i] * values[i];
    }
    const double divisor = std::sqrt(sum) + 1e-12;
    for (int i = 0; i < count; ++i) {
        values[i] /= divisor;
    }
}
