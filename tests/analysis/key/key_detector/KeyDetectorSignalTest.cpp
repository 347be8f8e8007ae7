// Audio preparation of the key detector: mixdown and resampling, silence trim, condensing, the
// tuning estimate, the analysis tables and the numeric helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "analysis/key/key_detector/key_detector_internal.h"

namespace {

// Feeds synthetic signals with known answers to the key detector's audio preparation and compares
// the results with hand-worked values or with a slower direct formula. The cases go from mixdown
// to one channel at 22,050 Hz, through cutting silent ends and condensing long signals, to the
// tuning estimate, the spectrum and the small numeric helpers. The last case runs the preparation
// with its trim as one call and checks its status codes. No test depends on another: the one that
// switches vector code off puts the former setting back before it compares anything.
constexpr double kPi = 3.14159265358979323846;

// The sample count is truncated, so a length given as n / 22050 seconds yields at most n samples.
// The phase comes from the index instead of a running sum, so ten seconds of tone gather no drift
// that the tuning estimate could pick up.
std::vector<double> tone(double frequency, double seconds, double amplitude = 0.5)
{
    std::vector<double> samples(size_t(seconds * kAnalysisSampleRate));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = amplitude * std::sin(2.0 * kPi * frequency * double(i) / kAnalysisSampleRate);
    }
    return samples;
}

} // namespace

// The check is a least-squares fit: project the output on a sine and a cosine of 440 Hz, compare
// the amplitude, then subtract the fit and measure what remains.
TEST(KeyDetectorSignal, StereoAt44100IsAveragedAndResampledTo22050)
{
    // The channels' mean of a 440 Hz tone, plus a 15 kHz tone that 22,050 Hz cannot hold: the
    // band-limited resampler keeps the first and removes the second instead of folding it down
    // to 7,050 Hz.
    const uint64_t frames = 44100;
    std::vector<float> interleaved(frames * 2);
    for (uint64_t n = 0; n < frames; ++n) {
        const double t = double(n) / 44100.0;
        const double high = 0.3 * std::sin(2.0 * kPi * 15000.0 * t);
        // Left 0.6 and right 0.2 average to 0.4, which neither channel alone nor their sum of 0.8
        // would give. The high tone is equal in both channels, so averaging leaves it at 0.3 and
        // the resampler alone has to remove it.
        interleaved[2 * n] = float(0.6 * std::sin(2.0 * kPi * 440.0 * t) + high);
        interleaved[2 * n + 1] = float(0.2 * std::sin(2.0 * kPi * 440.0 * t) + high);
    }
    const std::vector<float> out = mixdown_and_resample(interleaved.data(), frames, 2, 44100);
    ASSERT_EQ(out.size(), 22050u);
    // The best-fitting 440 Hz sinusoid over the middle (whole periods), and what is left beside it.
    const size_t first = 2205;
    // A tenth of a second is left out at each end, away from the edges of the resampled signal.
    // Whole periods matter: 17,640 x 440 / 22,050 = 352 exactly, so sine and cosine are orthogonal
    // over the span and neither projection leaks into the other.
    const size_t count = 17640; // 352 periods
    double a = 0.0;
    double b = 0.0;
    for (size_t i = first; i < first + count; ++i) {
        const double phase = 2.0 * kPi * 440.0 * double(i) / 22050.0;
        a += double(out[i]) * std::sin(phase);
        b += double(out[i]) * std::cos(phase);
    }
    // A squared sine averages one half over whole periods, hence the factor 2 / count that turns
    // each sum into an amplitude.
    a *= 2.0 / double(count);
    b *= 2.0 / double(count);
    // Taking the length of the pair (a, b) makes the amplitude independent of phase, so a small
    // delay in the resampler does not fail the test.
    EXPECT_NEAR(std::hypot(a, b), 0.4, 2e-3) << "the mean of the channels";
    double residual = 0.0;
    for (size_t i = first; i < first + count; ++i) {
        const double phase = 2.0 * kPi * 440.0 * double(i) / 22050.0;
        const double left = double(out[i]) - a * std::sin(phase) - b * std::cos(phase);
        residual += left * left;
    }
    // The residual is an RMS value. The 0.3 tone folded down at full strength would leave 0.3 /
    // sqrt(2), about 0.21, a hundred times this limit.
    EXPECT_LT(std::sqrt(residual / double(count)), 2e-3) << "no 15 kHz tone folded down";
}

// The input rate equals the analysis rate, so three frames in must give three frames out, with no
// filter ringing added to the plain means.
TEST(KeyDetectorSignal, NativeRateIsOnlyMixedDown)
{
    // Three frames of three channels, with sums 0, 1 and 1.25. The divisor is the channel count,
    // so the means are 0, 1/3 and 1.25/3. A mixup of frame and channel order would give other
    // sums.
    const std::vector<float> interleaved = {1.0f, 0.0f, -1.0f, 0.5f, 0.25f, 0.25f, 0.75f, 0.0f, 0.5f};
    const std::vector<float> out = mixdown_and_resample(interleaved.data(), 3, 3, 22050);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0], 0.0, 1e-7);
    EXPECT_NEAR(out[1], 1.0 / 3.0, 1e-7);
    EXPECT_NEAR(out[2], 1.25 / 3.0, 1e-7);
}

// Status 1 stands for each refused argument here: null samples, no frames, no channels, a negative
// rate and a null output. Status 0 is success.
TEST(KeyDetectorSignal, PreparationRefusesInvalidInput)
{
    const float samples[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::vector<double> signal;
    EXPECT_EQ(prepare_normalized_mono_interleaved_f32(nullptr, 4, 1, 44100, &signal), 1);
    EXPECT_EQ(prepare_normalized_mono_interleaved_f32(samples, 0, 1, 44100, &signal), 1);
    EXPECT_EQ(prepare_normalized_mono_interleaved_f32(samples, 4, 0, 44100, &signal), 1);
    EXPECT_EQ(prepare_normalized_mono_interleaved_f32(samples, 4, 1, -1, &signal), 1);
    EXPECT_EQ(prepare_normalized_mono_interleaved_f32(samples, 4, 1, 44100, nullptr), 1);
    // The rate is already 22,050 Hz, so all four samples survive unchanged but for the scaling.
    // The peak 0.4 becomes 1, a factor of 2.5, which takes 0.1 to 0.25.
    ASSERT_EQ(prepare_normalized_mono_interleaved_f32(samples, 4, 1, 22050, &signal), 0);
    ASSERT_EQ(signal.size(), 4u);
    EXPECT_NEAR(signal[3], 1.0, 1e-9) << "peak-normalised";
    EXPECT_NEAR(signal[0], 0.25, 1e-9);
}

// The expected bounds follow from which windows hold loud samples: the start is one hop before the
// first such window, the end one hop after the last one's end, and both are limited to the signal.
TEST(KeyDetectorSignal, SilenceTrimKeepsAHopOfMarginAroundLoudWindows)
{
    // Windows of 4,096 samples every 1,024; window w covers [1024 w, 1024 w + 4096).
    struct Case {
        const char* name;
        uint64_t count;
        // Half-open range of samples alternating between 1 and -1. Equal values mean that no
        // sample is loud.
        uint64_t loudFrom, loudTo; // full-scale samples
        uint64_t start, end;
        bool anyLoud;
    };
    // Loud samples may fill just part of a window. In the third case window 9 ends at 13,312,
    // exactly where the loud part begins, so window 10 is first; window 19 starts at 19,456 and
    // still holds 544 loud samples. In "loud to the end" the last full window is 35, whose end
    // plus a hop is 40,960, cut to 40,000. A signal without a loud window keeps its full length
    // and reports that through the flag, not through the return value.
    const Case cases[] = {
        {"exactly one window, quiet", 4096, 0, 0, 0, 4096, false},
        {"exactly one window, loud", 4096, 0, 4096, 0, 4096, true},
        // First loud window 10, last 19: start 9 x 1024, end 19 x 1024 + 4096 + 1024.
        {"window 10 first loud", 40000, 13312, 20000, 9216, 24576, true},
        {"window 1 first loud", 40000, 4096, 8000, 0, 12288, true},
        {"loud to the end", 40000, 20000, 40000, 15360, 40000, true},
        {"digital silence", 40000, 0, 0, 0, 40000, false},
    };
    for (const Case& test : cases) {
        std::vector<double> signal(test.count, 0.0);
        for (uint64_t i = test.loudFrom; i < test.loudTo; ++i) {
            signal[i] = (i % 2) ? 1.0 : -1.0;
        }
        // The outputs start with values that are wrong for each case, the flag as the opposite of
        // what is expected, so a function that leaves one unwritten fails.
        uint64_t start = 99, end = 99;
        bool anyLoud = !test.anyLoud;
        ASSERT_EQ(find_silence_trim_bounds_with_loudness(signal.data(), test.count, &start, &end, &anyLoud), 1);
        EXPECT_EQ(anyLoud, test.anyLoud) << test.name;
        EXPECT_EQ(start, test.start) << test.name;
        EXPECT_EQ(end, test.end) << test.name;
    }
    uint64_t start = 0, end = 0;
    // A return of 0 means there was nothing to examine, which differs from silence, where 1 is
    // returned with the full range.
    EXPECT_EQ(find_silence_trim_bounds(nullptr, 10, &start, &end), 0);
    const double one = 1.0;
    EXPECT_EQ(find_silence_trim_bounds(&one, 0, &start, &end), 0);
}

// One second of sine between two silent seconds. The bounds come back in seconds of the untrimmed
// signal, so a caller can map positions in the kept samples to the original time.
TEST(KeyDetectorSignal, TrimSilenceCopiesTheKeptSpanWithSecondBounds)
{
    std::vector<double> signal(22050 * 3, 0.0);
    for (size_t i = 22050; i < 44100; ++i) {
        signal[i] = std::sin(double(i) * 0.1);
    }
    float startSeconds = -1, endSeconds = -1;
    const std::vector<double> kept = trim_silence(signal.data(), signal.size(), &startSeconds, &endSeconds);
    const uint64_t count = kept.size();
    // First loud window 18, last 43.
    EXPECT_FLOAT_EQ(startSeconds, float(17408.0 / 22050.0));
    EXPECT_FLOAT_EQ(endSeconds, float(49152.0 / 22050.0));
    ASSERT_EQ(count, 49152u - 17408u);
    // The kept samples are compared for exact equality, since trimming copies them without
    // scaling.
    EXPECT_EQ(kept[22050 - 17408], signal[22050]);
}

TEST(KeyDetectorSignal, LongSignalsAreCondensedToFourExcerpts)
{
    // The limit is 1,234,800 samples, or 56 seconds, made of four excerpts of 308,700 (14
    // seconds). The lengths are the limit itself, one sample more, and one long enough that the
    // excerpts do not overlap.
    for (uint64_t count : {uint64_t(1234800), uint64_t(1234801), uint64_t(3000000)}) {
        std::vector<double> signal(count);
        for (uint64_t i = 0; i < count; ++i) {
            // Each sample holds its own index, so a value in the condensed signal tells which
            // source position it was copied from.
            signal[i] = double(i);
        }
        const std::vector<double> condensed = condense_audio_regions(signal.data(), count);
        ASSERT_EQ(condensed.size(), std::min<uint64_t>(count, 1234800));
        // The view reads a signal that needs no condensing in place, else the copied excerpts.
        std::vector<double> storage(3, 1.0);
        uint64_t viewCount = 0;
        const key_samples view = condensed_audio_view(signal.data(), count, &storage, &viewCount);
        EXPECT_EQ(viewCount, condensed.size());
        // For the uncondensed length the view points into the caller's signal, which must
        // therefore outlive it. Otherwise it points into the storage, which then has to stay alive
        // and unresized.
        EXPECT_EQ(view.address(), count == 1234800 ? static_cast<const void*>(signal.data()) : storage.data());
        EXPECT_EQ(storage.size(), count == 1234800 ? 0u : condensed.size());
        for (const uint64_t i : {uint64_t(0), uint64_t(308700), viewCount - 1}) {
            EXPECT_EQ(view[i], condensed[i]) << count << " at " << i;
        }
        if (count == 1234800) {
            EXPECT_EQ(condensed[1234799], 1234799.0) << "not condensed";
            continue;
        }
        // The excerpts start at 10 %, 36.7 %, 63.3 % and 90 % of the last possible start, so even
        // the last one fits inside the signal. For 1,234,801 samples that range is 926,101 and the
        // first start is 92,610.1, rounded to 92,610; the second is 339,570, so there the excerpts
        // overlap.
        const double range = double(count - 308700);
        for (int i = 0; i < 4; ++i) {
            const double start = double(std::llround((double(i) / 3.0 * 0.8 + 0.1) * range));
            EXPECT_EQ(condensed[uint64_t(i) * 308700], start) << count << " excerpt " << i;
            EXPECT_EQ(condensed[uint64_t(i) * 308700 + 308699], start + 308699.0);
        }
        if (count == 1234801) {
            EXPECT_EQ(condensed[0], 92610.0);
        }
    }
}

// The offset is in semitones from the nearest equal-tempered pitch, so it wraps at half a
// semitone: a tone 70 cents above A is 30 cents below the next pitch and reads -0.30.
TEST(KeyDetectorSignal, TuningOffsetOfPureTones)
{
    const struct {
        double cents;
        double expected;
    } cases[] = {{0.0, 0.0}, {30.0, 0.30}, {-20.0, -0.20}, {70.0, -0.30}};
    for (const auto& test : cases) {
        const auto signal = tone(440.0 * std::pow(2.0, test.cents / 1200.0), 10.0);
        EXPECT_NEAR(estimate_tuning_offset(signal.data(), signal.size()), test.expected, 0.01) << test.cents;
    }
    // 447 Hz is about 27 cents sharp, so an estimate would be near 0.27. The signal is shorter
    // than the 16,384 samples of one analysis window, and the result is exactly 0 instead.
    const auto shortSignal = tone(447.0, 16383.0 / 22050.0);
    EXPECT_EQ(estimate_tuning_offset(shortSignal.data(), shortSignal.size()), 0.0);
}

// Bin k lies at k x 22050 / 16384 Hz, about 1.346 Hz apart. The upper limits 3715, 1486 and 237
// are therefore 4,999.7, 1,999.9 and 319.0 Hz. Moving a limit or the transform size shifts these
// numbers.
TEST(KeyDetectorSignal, AnalysisTables)
{
    const analysis_tables& tables = prepare_analysis_tables();
    EXPECT_TRUE(tables.ready);
    EXPECT_EQ(tables.chroma_low_bin, 41);
    EXPECT_EQ(tables.chroma_high_bin, 3715);
    EXPECT_EQ(tables.bass_high_bin, 237);
    EXPECT_EQ(tables.tuning_low_bin, 45);
    EXPECT_EQ(tables.tuning_high_bin, 1486);
    EXPECT_NEAR(tables.bin_pitch[327], 69.0 + 12.0 * std::log2(327.0 * 22050.0 / 16384.0 / 440.0), 1e-12);
    EXPECT_EQ(tables.harmonic_count[41], 1); // 55.2 Hz
    // Half of bin 82 is bin 41, still at the low limit, while half of bin 41 falls below it, which
    // fits the counts 2 and 1. Bin 8192 has room for many more, yet the table stops at 6.
    EXPECT_EQ(tables.harmonic_count[82], 2); // 110.4 Hz
    EXPECT_EQ(tables.harmonic_count[8192], 6);
    EXPECT_EQ(tables.bass_harmonic_count[237], 2);
    // The harmonic tables are indexed by harmonic number: the second lies 12 semitones above its
    // fundamental, and the sixth has been damped five times by 0.72.
    EXPECT_DOUBLE_EQ(tables.harmonic_offset[2], 12.0);
    EXPECT_NEAR(tables.harmonic_weight[6], std::pow(0.72, 5), 1e-15);
    EXPECT_DOUBLE_EQ(tables.chroma_window[0], 0.0);
    EXPECT_DOUBLE_EQ(tables.chroma_window[16383], 0.0);
    // The same address on a second call shows that callers share one table and may keep the
    // reference.
    EXPECT_EQ(&prepare_analysis_tables(), &tables) << "built once";
}

TEST(KeyDetectorSignal, SpectrumMagnitudesMatchADirectTransform)
{
    // Single precision is enough: every bin the chroma or the tuning reads, DC and Nyquist included,
    // within a millionth of the strongest magnitude of a direct double-precision transform.
    const int n = kAnalysisFFTSize;
    std::vector<double> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        values[size_t(i)] = 0.2 + std::sin(0.013 * i) + 0.25 * std::cos(2.9 * i) + (i % 7 == 0 ? 0.1 : -0.05);
    }
    analysis_spectrum spectrum;
    for (int i = 0; i < n; ++i) {
        spectrum.frame()[i] = float(values[size_t(i)]);
    }
    // The range is inclusive at both ends. The direct sum below uses the raw values, so the
    // transform itself applies no window and no scaling; a caller that wants a window multiplies
    // the frame first.
    spectrum.transform(0, kAnalysisBinCount);
    const auto direct = [&](int k) {
        std::complex<double> sum = 0;
        for (int i = 0; i < n; ++i) {
            sum += values[size_t(i)] * std::polar(1.0, -2.0 * kPi * double(k) * double(i) / double(n));
        }
        return std::abs(sum);
    };
    const int bins[] = {0, 1, 34, 41, 237, 1486, 3715, 7554, 8191, kAnalysisBinCount};
    std::vector<double> expected;
    double peak = 0.0;
    // The direct sum costs one pass over the frame per bin, so a handful of bins is compared. The
    // peak must be known before the first comparison, since the tolerance is relative to it.
    for (const int k : bins) {
        expected.push_back(direct(k));
        peak = std::max(peak, expected.back());
    }
    for (size_t b = 0; b < expected.size(); ++b) {
        EXPECT_NEAR(spectrum.magnitudes()[bins[b]], expected[b], 1e-6 * peak) << bins[b];
    }
}

TEST(KeyDetectorSignal, SpectrumMagnitudesAreTheSameBitsWithoutVectorCode)
{
    // Every bin range start and length modulo the four-bin groups, over noise and silence.
    std::vector<float> frame(static_cast<size_t>(kAnalysisFFTSize));
    for (int i = 0; i < kAnalysisFFTSize; ++i) {
        frame[size_t(i)] = float(std::sin(0.37 * i) * std::cos(0.0031 * i * i) * (i % 5 == 0 ? 3.0 : 0.5));
    }
    // At a scale of 1e-20 the squares of the samples are near 1e-40, below the normal range of
    // single precision, where differences in handling tiny numbers would show.
    for (const float scale : {1.0f, 0.0f, 1e-20f}) {
        for (const int first : {0, 1, 2, 3, 41}) {
            for (const int last : {3715, 3716, 3717, kAnalysisBinCount - 1, kAnalysisBinCount}) {
                std::vector<double> results[2];
                for (const bool vector : {true, false}) {
                    // The call returns the previous setting, which is put back after each run so
                    // that later tests do not inherit the scalar path.
                    const bool was = key_detector_allow_vector_code(vector);
                    analysis_spectrum spectrum;
                    for (int i = 0; i < kAnalysisFFTSize; ++i) {
                        spectrum.frame()[i] = frame[size_t(i)] * scale;
                    }
                    spectrum.transform(first, last);
                    results[vector ? 0 : 1].assign(spectrum.magnitudes() + first, spectrum.magnitudes() + last + 1);
                    key_detector_allow_vector_code(was);
                }
                // Comparing bytes is stricter than comparing values: it tells 0.0 from -0.0 and
                // would also accept identical NaNs.
                EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(double)), 0)
                    << scale << " " << first << " " << last;
            }
        }
    }
}

TEST(KeyDetectorSignal, QuantilesAreThoseOfAStableSortBitForBit)
{
    // Ties, zeros of both signs (equal, yet different bits: the stable order decides which one a
    // rank holds) and plain values, at ranks that land on and between elements.
    const std::vector<std::vector<double>> cases = {
        {5.0, 1.0, 4.0, 2.0, 3.0},
        {2.0, 2.0, 1.0, 2.0, 3.0, 1.0, 2.0},
        {0.0, -0.0, 1.0},
        {-0.0, 0.0, -0.0, 0.5, -1.0},
        {1e-300, 3.5, 1e300, 0.1, 0.1, 0.2, 7.25, 0.3, 2.0},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        std::vector<double> sorted = cases[c];
        std::stable_sort(sorted.begin(), sorted.end());
        for (const double q : {0.0, 0.05, 0.2, 0.5, 0.8, 0.95, 1.0}) {
            const double p = q * double(sorted.size() - 1);
            const double t = p - std::floor(p);
            // The order of operations is part of the expectation, because lower + t x (upper -
            // lower) can round differently. On a whole rank t is 0 and both indices agree, so the
            // sign of a zero survives: {0.0, -0.0, 1.0} at q 0.5 is rank 1 and must give -0.0.
            const double expected = sorted[size_t(std::floor(p))] * (1.0 - t) + sorted[size_t(std::ceil(p))] * t;
            const double got = quantile_linear(cases[c].data(), cases[c].size(), q);
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof(double)), 0) << "case " << c << " q " << q;
        }
    }
    const double withNaN[] = {1.0, std::nan(""), 3.0, 2.0};
    (void)quantile_linear(withNaN, 4, 0.5); // no valid order exists; it must still return
}

// The input array is const and unsorted, so the quantile and median functions have to order a copy
// and leave the caller's data alone.
TEST(KeyDetectorSignal, NumericHelpers)
{
    const double values[] = {5.0, 1.0, 4.0, 2.0, 3.0};
    EXPECT_DOUBLE_EQ(quantile_linear(values, 5, 0.5), 3.0);
    // The rank is 0.2 x 4 = 0.8, between the sorted values 1 and 2, giving 1 x 0.2 + 2 x 0.8 =
    // 1.8.
    EXPECT_DOUBLE_EQ(quantile_linear(values, 5, 0.2), 1.8);
    EXPECT_DOUBLE_EQ(quantile_linear(values, 5, 7.0), 5.0) << "q is limited to 1";
    EXPECT_DOUBLE_EQ(quantile_linear(values, 1, 0.9), 5.0);
    // An empty input gives 0 rather than reading an element.
    EXPECT_DOUBLE_EQ(quantile_linear(values, 0, 0.9), 0.0);
    // An even count averages the two middle values: 5, 1, 4, 2 sorts to 1, 2, 4, 5, and (2 + 4) /
    // 2 = 3.
    EXPECT_DOUBLE_EQ(median_linear(values, 4), 3.0);
    EXPECT_DOUBLE_EQ(clamp_double(2.0, -1.0, 1.0), 1.0);
    double hann[5];
    build_hann_window(hann, 5);
    EXPECT_DOUBLE_EQ(hann[2], 1.0);
    EXPECT_DOUBLE_EQ(hann[1], 0.5);
    // The symmetric window divides by the length minus one, so length 1 needs its own answer, 1.0,
    // to avoid dividing by zero.
    build_hann_window(hann, 1);
    EXPECT_DOUBLE_EQ(hann[0], 1.0);
    double zeros[3] = {0, 0, 0};
    // A zero vector has no direction, and it stays zero instead of turning into NaN.
    normalize_l2(zeros, 3);
    EXPECT_EQ(zeros[0], 0.0);
    double v[2] = {3, 4};
    normalize_l2(v, 2);
    EXPECT_NEAR(v[0], 0.6, 1e-12);
}

// Status 1 marks a bad argument and status 3 a signal too short to analyse after preparation.
TEST(KeyDetectorSignal, TrimmedPreparationStatuses)
{
    std::vector<float> quiet(48000, 0.0f);
    std::vector<float> burst = quiet;
    for (size_t i = 20000; i < 21000; ++i) {
        burst[i] = (i % 2) ? 0.5f : -0.5f; // about 460 samples at 22,050 Hz, plus the trim's margins
    }
    std::vector<float> music(48000);
    for (size_t i = 0; i < music.size(); ++i) {
        music[i] = float(0.4 * std::sin(double(i) * 0.05));
    }
    std::vector<double> signal;
    float start = -1, end = -1;
    EXPECT_EQ(prepare_trimmed_audio_interleaved_f32(music.data(), 48000, 1, 48000, nullptr, &start, &end), 1);
    EXPECT_EQ(prepare_trimmed_audio_interleaved_f32(nullptr, 48000, 1, 48000, &signal, &start, &end), 1);
    EXPECT_EQ(prepare_trimmed_audio_interleaved_f32(burst.data(), 48000, 1, 48000, &signal, &start, &end), 0)
        << "a short burst keeps a window and two hops of margin, more than 4,096 samples";
    // 8,000 samples at 48 kHz become 3,675 at 22,050 Hz, fewer than the 4,096 of one trim window.
    EXPECT_EQ(prepare_trimmed_audio_interleaved_f32(music.data(), 8000, 1, 48000, &signal, &start, &end), 3);
    ASSERT_EQ(prepare_trimmed_audio_interleaved_f32(music.data(), 48000, 1, 48000, &signal, &start, &end), 0);
    // The sine is loud throughout, so nothing is cut: the margin after the last window is limited
    // to the signal, and the bounds are the full second.
    EXPECT_EQ(signal.size(), 22050u);
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(end, 1.0f);
}
