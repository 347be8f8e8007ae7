// Audio preparation of the key detector: mixdown and resampling, silence trim, condensing, the
// tuning estimate, the analysis tables and the numeric helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "analysis/tonal/key_detector/key_detector_internal.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The length is cut to whole samples, and the sine starts at phase zero.
std::vector<double> tone(double frequency, double seconds, double amplitude = 0.5)
{
    std::vector<double> samples(size_t(seconds * kAnalysisSampleRate));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = amplitude * std::sin(2.0 * kPi * frequency * double(i) / kAnalysisSampleRate);
    }
    return samples;
}

} // namespace

TEST(KeyDetectorSignal, StereoAt44100IsAveragedAndInterpolatedTo22050)
{
    const uint64_t frames = 44100;
    std::vector<float> interleaved(frames * 2);
    for (uint64_t n = 0; n < frames; ++n) {
        // The two ramps repeat after 1000 and 700 frames, so taking one channel for both or
        // swapping frames would change the average.
        interleaved[2 * n] = float(n % 1000) / 1000.0f;
        interleaved[2 * n + 1] = float(n % 700) / 700.0f;
    }
    auto mono = [&](uint64_t n) { return (double(interleaved[2 * n]) + double(interleaved[2 * n + 1])) / 2.0; };
    const std::vector<double> out = mixdown_and_resample(interleaved.data(), frames, 2, 44100);
    ASSERT_EQ(out.size(), 22050u);
    EXPECT_DOUBLE_EQ(out[0], mono(0));
    EXPECT_DOUBLE_EQ(out[22049], mono(44099)) << "the last samples map exactly";
    for (uint64_t i : {1u, 2u, 777u, 10000u, 22048u}) {
        // First and last samples map onto each other, so the step is 44099 / 22049, slightly above
        // 2, and not the ratio of the rates. For i = 1, x is about 2.000045: the result is almost
        // frame 2 with a trace of frame 3. At i = 22048 the upper neighbour is 44097, still inside
        // the input.
        const double x = double(i) * 44099.0 / 22049.0;
        const uint64_t i0 = uint64_t(std::floor(x));
        const double t = x - double(i0);
        EXPECT_NEAR(out[i], mono(i0) * (1 - t) + mono(i0 + 1) * t, 1e-12) << i;
    }
}

TEST(KeyDetectorSignal, NativeRateIsOnlyMixedDown)
{
    const std::vector<float> interleaved = {1.0f, 0.0f, -1.0f, 0.5f, 0.25f, 0.25f, 0.75f, 0.0f, 0.5f};
    const std::vector<double> out = mixdown_and_resample(interleaved.data(), 3, 3, 22050);
    ASSERT_EQ(out.size(), 3u);
    // The sum is divided by the channel count: frame 0 is (1 + 0 - 1) / 3, frame 1 is (0.5 + 0.25
    // + 0.25) / 3 and frame 2 is (0.75 + 0 + 0.5) / 3.
    EXPECT_DOUBLE_EQ(out[0], 0.0);
    EXPECT_DOUBLE_EQ(out[1], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(out[2], 1.25 / 3.0);
}

TEST(KeyDetectorSignal, PreparationRefusesInvalidInput)
{
    const float samples[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::vector<double> signal;
    // Each call spoils one argument of an otherwise valid set, and all share status 1: null
    // samples, no frames, no channels, a negative rate, null output.
    EXPECT_EQ(prepare_normalized_mono_interleaved_f32(nullptr, 4, 1, 44100, &signal), 1);
    EXPECT_EQ(prepare_normalized_mono_interleaved_f32(samples, 0, 1, 44100, &signal), 1);
    EXPECT_EQ(prepare_normalized_mono_interleaved_f32(samples, 4, 0, 44100, &signal), 1);
    EXPECT_EQ(prepare_normalized_mono_interleaved_f32(samples, 4, 1, -1, &signal), 1);
    EXPECT_EQ(prepare_normalized_mono_interleaved_f32(samples, 4, 1, 44100, nullptr), 1);
    // The input is already at the target rate, so the four samples survive one to one and only the
    // scaling shows: the peak 0.4 becomes 1, and 0.1 becomes 0.25.
    ASSERT_EQ(prepare_normalized_mono_interleaved_f32(samples, 4, 1, 22050, &signal), 0);
    ASSERT_EQ(signal.size(), 4u);
    EXPECT_NEAR(signal[3], 1.0, 1e-9) << "peak-normalised";
    EXPECT_NEAR(signal[0], 0.25, 1e-9);
}

TEST(KeyDetectorSignal, SilenceTrimKeepsAHopOfMarginAroundLoudWindows)
{
    // Windows of 4,096 samples every 1,024; window w covers [1024 w, 1024 w + 4096).
    struct Case {
        const char* name;
        uint64_t count;
        uint64_t loudFrom, loudTo; // full-scale samples
        uint64_t start, end;
        bool anyLoud;
    };
    // In the first 40,000-sample case the loud part starts at 13312, exactly where window 9 ends,
    // so window 10 is the first to touch it. Window 19 starts at 19456, before 20000, and window
    // 20 at 20480, after it. One hop of margin is added on either side. When the margin reaches
    // past the signal, as in the "loud to the end" case, the bound stops at 40000.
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
        // The outputs start with wrong values, the flag with the opposite of what is expected, so
        // one left unwritten is noticed.
        uint64_t start = 99, end = 99;
        bool anyLoud = !test.anyLoud;
        // The return value tells valid input from invalid, not loud from quiet: silence also
        // returns 1, keeps the whole span and reports itself through the flag.
        ASSERT_EQ(find_silence_trim_bounds_with_loudness(signal.data(), test.count, &start, &end, &anyLoud), 1);
        EXPECT_EQ(anyLoud, test.anyLoud) << test.name;
        EXPECT_EQ(start, test.start) << test.name;
        EXPECT_EQ(end, test.end) << test.name;
    }
    uint64_t start = 0, end = 0;
    EXPECT_EQ(find_silence_trim_bounds(nullptr, 10, &start, &end), 0);
    const double one = 1.0;
    EXPECT_EQ(find_silence_trim_bounds(&one, 0, &start, &end), 0);
}

TEST(KeyDetectorSignal, TrimSilenceCopiesTheKeptSpanWithSecondBounds)
{
    // Three seconds with sound in the middle one, samples 22050 to 44099.
    std::vector<double> signal(22050 * 3, 0.0);
    for (size_t i = 22050; i < 44100; ++i) {
        signal[i] = std::sin(double(i) * 0.1);
    }
    float startSeconds = -1, endSeconds = -1;
    const std::vector<double> kept = trim_silence(signal.data(), signal.size(), &startSeconds, &endSeconds);
    const uint64_t count = kept.size();
    // First loud window 18, last 43.
    EXPECT_FLOAT_EQ(startSeconds, float(17408.0 / 22050.0));
    // Window 18 is the first to reach beyond 22050, so the start is 17 * 1024 = 17408. Window 43
    // starts at 44032, just before the sound stops, so the end is 44032 + 4096 + 1024 = 49152.
    EXPECT_FLOAT_EQ(endSeconds, float(49152.0 / 22050.0));
    ASSERT_EQ(count, 49152u - 17408u);
    // The kept span is a plain copy: sample 22050 of the input is now at 4642.
    EXPECT_EQ(kept[22050 - 17408], signal[22050]);
}

TEST(KeyDetectorSignal, LongSignalsAreCondensedToFourExcerpts)
{
    // The limit is 1,234,800 samples, 56 seconds at 22,050 Hz and four excerpts of 308,700. The
    // counts cover the limit itself, one sample more and a much longer signal.
    for (uint64_t count : {uint64_t(1234800), uint64_t(1234801), uint64_t(3000000)}) {
        std::vector<double> signal(count);
        for (uint64_t i = 0; i < count; ++i) {
            // Each sample holds its own index, so a value in the output names the place it was
            // copied from.
            signal[i] = double(i);
        }
        const std::vector<double> condensed = condense_audio_regions(signal.data(), count);
        ASSERT_EQ(condensed.size(), std::min<uint64_t>(count, 1234800));
        if (count == 1234800) {
            EXPECT_EQ(condensed[1234799], 1234799.0) << "not condensed";
            continue;
        }
        const double range = double(count - 308700);
        for (int i = 0; i < 4; ++i) {
            // Excerpts start at 10 %, about 36.7 %, about 63.3 % and 90 % of the last possible
            // start. For 3,000,000 samples the first is 0.1 * 2691300 = 269130. Just above the
            // limit the starts are only some 246,960 apart, so neighbouring excerpts overlap
            // there.
            const double start = double(std::llround((double(i) / 3.0 * 0.8 + 0.1) * range));
            EXPECT_EQ(condensed[uint64_t(i) * 308700], start) << count << " excerpt " << i;
            EXPECT_EQ(condensed[uint64_t(i) * 308700 + 308699], start + 308699.0);
        }
        if (count == 1234801) {
            EXPECT_EQ(condensed[0], 92610.0);
        }
    }
}

TEST(KeyDetectorSignal, TuningOffsetOfPureTones)
{
    const struct {
        double cents;
        // The offset is in semitones from the nearest one. A tone 70 cents sharp is therefore 30
        // cents below the next semitone and gives -0.30.
        double expected;
    } cases[] = {{0.0, 0.0}, {30.0, 0.30}, {-20.0, -0.20}, {70.0, -0.30}};
    for (const auto& test : cases) {
        const auto signal = tone(440.0 * std::pow(2.0, test.cents / 1200.0), 10.0);
        EXPECT_NEAR(estimate_tuning_offset(signal.data(), signal.size()), test.expected, 0.01) << test.cents;
    }
    // This signal is shorter than 16,384 samples. The tone is about 27 cents sharp, so the 0 comes
    // from the length and not from good tuning.
    const auto shortSignal = tone(447.0, 16383.0 / 22050.0);
    EXPECT_EQ(estimate_tuning_offset(shortSignal.data(), shortSignal.size()), 0.0);
}

TEST(KeyDetectorSignal, AnalysisTables)
{
    const analysis_tables& tables = prepare_analysis_tables();
    EXPECT_TRUE(tables.ready);
    // One bin is 22050 / 16384, about 1.3458 Hz, wide. Bins 41 and 3715 thus lie at 55.2 and
    // 4999.7 Hz, the top bass bin 237 at 319.0 Hz, and the tuning range 45 to 1486 at 60.6 to
    // 1999.9 Hz.
    EXPECT_EQ(tables.chroma_low_bin, 41);
    EXPECT_EQ(tables.chroma_high_bin, 3715);
    EXPECT_EQ(tables.bass_high_bin, 237);
    EXPECT_EQ(tables.tuning_low_bin, 45);
    EXPECT_EQ(tables.tuning_high_bin, 1486);
    // Pitches are fractional MIDI numbers with A4 = 440 Hz at 69; bin 327 is at 440.08 Hz, so its
    // pitch is a hair above 69.
    EXPECT_NEAR(tables.bin_pitch[327], 69.0 + 12.0 * std::log2(327.0 * 22050.0 / 16384.0 / 440.0), 1e-12);
    EXPECT_EQ(tables.harmonic_count[41], 1); // 55.2 Hz
    EXPECT_EQ(tables.harmonic_count[82], 2); // 110.4 Hz
    EXPECT_EQ(tables.harmonic_count[8192], 6);
    EXPECT_EQ(tables.bass_harmonic_count[237], 2);
    // Harmonic h lies 12 * log2(h) semitones above its fundamental, an octave for the second. Its
    // weight is 0.72 to the power h - 1, about 0.19 for the sixth.
    EXPECT_DOUBLE_EQ(tables.harmonic_offset[2], 12.0);
    EXPECT_NEAR(tables.harmonic_weight[6], std::pow(0.72, 5), 1e-15);
    EXPECT_DOUBLE_EQ(tables.chroma_window[0], 0.0);
    EXPECT_DOUBLE_EQ(tables.chroma_window[16383], 0.0);
    // Comparing the addresses shows that a later call hands out the same tables.
    EXPECT_EQ(&prepare_analysis_tables(), &tables) << "built once";
}

TEST(KeyDetectorSignal, FFTMatchesADirectTransform)
{
    const int n = 16;
    std::vector<double> values(2 * n);
    for (int i = 0; i < n; ++i) {
        values[2 * i] = std::cos(0.3 * i) + 0.1 * i;
        values[2 * i + 1] = std::sin(1.7 * i);
    }
    std::vector<double> transformed = values;
    // Works in place on n pairs of real and imaginary part. The sum below fixes the convention:
    // negative exponent, and no scaling by n.
    fft_complex(transformed.data(), n);
    for (int k = 0; k < n; ++k) {
        std::complex<double> sum = 0;
        for (int i = 0; i < n; ++i) {
            sum += std::complex<double>(values[2 * i], values[2 * i + 1]) * std::polar(1.0, -2.0 * kPi * k * i / n);
        }
        EXPECT_NEAR(transformed[2 * k], sum.real(), 1e-9) << k;
        EXPECT_NEAR(transformed[2 * k + 1], sum.imag(), 1e-9) << k;
    }
}

TEST(KeyDetectorSignal, FFTGivesTheBitsOfStepwiseRotatingTwiddles)
{
    // Every key result hangs on these bits: a transform with twiddles rotated step by step in each
    // block, as the chroma was computed when the model was trained. 32,768 points also cover the
    // stages beyond the tabulated size.
    const auto reference = [](std::vector<double> values, int count) {
        // Puts the input into bit-reversed order. j counts upwards with its bits mirrored: for 8
        // points, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j keeps a pair from being
        // exchanged twice, which would undo it.
        for (int i = 1, j = 0; i < count; ++i) {
            int bit = count >> 1;
            for (; j & bit; bit >>= 1) {
                j ^= bit;
            }
            j ^= bit;
            if (i < j) {
                std::swap(values[size_t(2 * i)], values[size_t(2 * j)]);
                std::swap(values[size_t(2 * i + 1)], values[size_t(2 * j + 1)]);
            }
        }
        for (int length = 2; length <= count; length <<= 1) {
            const double stepRe = std::cos(-2.0 * kPi / double(length));
            const double stepIm = std::sin(-2.0 * kPi / double(length));
            for (int start = 0; start < count; start += length) {
                // The twiddle starts again at 1 in every block. Rounding errors therefore build up
                // along k only, and equal k in one stage gets equal bits in every block.
                double wRe = 1.0;
                double wIm = 0.0;
                for (int k = 0; k < length / 2; ++k) {
                    double* a = values.data() + 2 * (start + k);
                    double* b = values.data() + 2 * (start + k + length / 2);
                    const double tRe = b[0] * wRe - b[1] * wIm;
                    const double tIm = b[0] * wIm + b[1] * wRe;
                    // b has to be written first, as it needs the old a.
                    b[0] = a[0] - tRe;
                    b[1] = a[1] - tIm;
                    a[0] += tRe;
                    a[1] += tIm;
                    // The new real part waits in a temporary, because the imaginary part on the
                    // next line still needs the old one.
                    const double nextRe = wRe * stepRe - wIm * stepIm;
                    wIm = wRe * stepIm + wIm * stepRe;
                    wRe = nextRe;
                }
            }
        }
        return values;
    };
    for (const int n : {2, 1024, 16384, 32768}) {
        std::vector<double> values(size_t(2 * n));
        for (int i = 0; i < n; ++i) {
            values[size_t(2 * i)] = std::sin(0.013 * i * i) + 0.25 * std::cos(3.1 * i);
            values[size_t(2 * i + 1)] = i % 3 == 0 ? 0.0 : std::sin(0.7 * i);
        }
        const std::vector<double> expected = reference(values, n);
        fft_complex(values.data(), n);
        // Comparing memory is stricter than comparing numbers: 0.0 and -0.0 are equal as doubles
        // but would fail here.
        EXPECT_EQ(std::memcmp(values.data(), expected.data(), values.size() * sizeof(double)), 0) << n;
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
        // Equal elements keep their input order, which settles whether 0.0 or -0.0 ends up at a
        // given rank.
        std::stable_sort(sorted.begin(), sorted.end());
        for (const double q : {0.0, 0.05, 0.2, 0.5, 0.8, 0.95, 1.0}) {
            const double p = q * double(sorted.size() - 1);
            const double t = p - std::floor(p);
            // The form low * (1 - t) + high * t is part of what is tested; low + t * (high - low)
            // is the same in algebra but may round differently. At a whole rank both indices
            // coincide and t is 0.
            const double expected = sorted[size_t(std::floor(p))] * (1.0 - t) + sorted[size_t(std::ceil(p))] * t;
            const double got = quantile_linear(cases[c].data(), cases[c].size(), q);
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof(double)), 0) << "case " << c << " q " << q;
        }
    }
    const double withNaN[] = {1.0, std::nan(""), 3.0, 2.0};
    (void)quantile_linear(withNaN, 4, 0.5); // no valid order exists; it must still return
}

TEST(KeyDetectorSignal, NumericHelpers)
{
    const double values[] = {5.0, 1.0, 4.0, 2.0, 3.0};
    EXPECT_DOUBLE_EQ(quantile_linear(values, 5, 0.5), 3.0);
    // Rank 0.2 * 4 = 0.8 lies between the sorted values 1 and 2, which gives 1 * 0.2 + 2 * 0.8 =
    // 1.8.
    EXPECT_DOUBLE_EQ(quantile_linear(values, 5, 0.2), 1.8);
    EXPECT_DOUBLE_EQ(quantile_linear(values, 5, 7.0), 5.0) << "q is limited to 1";
    EXPECT_DOUBLE_EQ(quantile_linear(values, 1, 0.9), 5.0);
    // An empty input has no quantile; 0 is returned and nothing is read.
    EXPECT_DOUBLE_EQ(quantile_linear(values, 0, 0.9), 0.0);
    // Only the first four values count: sorted they are 1, 2, 4, 5, and the median is the mean of
    // 2 and 4.
    EXPECT_DOUBLE_EQ(median_linear(values, 4), 3.0);
    EXPECT_DOUBLE_EQ(clamp_double(2.0, -1.0, 1.0), 1.0);
    double hann[5];
    // The window is symmetric, with its peak in the middle, so n - 1 is the divisor. A single
    // point would divide by zero, and the one-point window is 1 instead.
    build_hann_window(hann, 5);
    EXPECT_DOUBLE_EQ(hann[2], 1.0);
    EXPECT_DOUBLE_EQ(hann[1], 0.5);
    build_hann_window(hann, 1);
    EXPECT_DOUBLE_EQ(hann[0], 1.0);
    double zeros[3] = {0, 0, 0};
    // A vector of length zero must stay as it is; dividing by its norm would fill it with NaN.
    normalize_l2(zeros, 3);
    EXPECT_EQ(zeros[0], 0.0);
    double v[2] = {3, 4};
    normalize_l2(v, 2);
    EXPECT_NEAR(v[0], 0.6, 1e-12);
}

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
    // 8,000 samples at 48 kHz become about 3,675 at 22,050 Hz, fewer than the 4,096 of one window,
    // and that has its own status, 3.
    EXPECT_EQ(prepare_trimmed_audio_interleaved_f32(music.data(), 8000, 1, 48000, &signal, &start, &end), 3);
    ASSERT_EQ(prepare_trimmed_audio_interleaved_f32(music.data(), 48000, 1, 48000, &signal, &start, &end), 0);
    // One second of steady sound leaves nothing to trim, so all 22,050 samples remain and the
    // bounds are 0 and 1 second.
    EXPECT_EQ(signal.size(), 22050u);
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(end, 1.0f);
}
