/*
 * Checks the real-input FFT and its normalised Hann window against spectra worked out by hand, a
 * direct double-precision DFT and the transform's own other entry points. forSize() gives the plan
 * for a size, and a Workspace built for that same size goes into each call. forward() takes the
 * frame by pointer, while forwardInput() and forwardMagnitudes() read samples already copied into
 * the workspace's input(). forward() returns size / 2 packed elements holding twice the DFT
 * values, with DC and Nyquist sharing element 0, and the expected magnitudes rest on that
 * doubling. Plans are shared between threads; workspaces are not.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <vector>

#include "platform/MVRealFFT.h"

namespace {

constexpr size_t kSize = 2048;

// Magnitudes of a windowed frame as the rhythm analysis reads them: packed output scaled by
// 1 / size; element 0 combines DC and Nyquist.
std::vector<double> scaledMagnitudes(const std::vector<float>& frame)
{
    const auto fft = MVRealFFT::forSize(frame.size());
    MVRealFFT::Workspace workspace(frame.size());
    std::vector<float> real(frame.size() / 2);
    std::vector<float> imaginary(frame.size() / 2);
    // EXPECT rather than ASSERT, because ASSERT's bare return does not compile in a function that
    // returns a value.
    EXPECT_TRUE(fft->forward(workspace, frame.data(), real.data(), imaginary.data()));
    std::vector<double> magnitudes(real.size());
    const double scale = 1.0 / static_cast<double>(frame.size());
    for (size_t k = 0; k < real.size(); ++k) {
        magnitudes[k] = std::hypot(real[k] * scale, imaginary[k] * scale);
    }
    return magnitudes;
}

std::vector<float> windowed(std::vector<float> frame)
{
    const std::vector<float> window = MVHannWindowNormalized(frame.size());
    for (size_t m = 0; m < frame.size(); ++m) {
        frame[m] *= window[m];
    }
    return frame;
}

} // namespace

// The cosine makes exactly 100 turns in the frame, so only the window spreads it. The window is
// 0.8165 × (1 − cos), which leaves 0.8165 at bin 100 and puts half of that, 0.40825, on bins 99
// and 101. The doubling in forward() makes up for the half that a real cosine leaves in the
// negative frequencies: 2 × (2048 / 2) × 0.8165 / 2048 = 0.8165.
TEST(MVRealFFT, WindowedCosineLandsInItsBinAndTheTwoBesideIt)
{
    std::vector<float> frame(kSize);
    for (size_t m = 0; m < kSize; ++m) {
        frame[m] = static_cast<float>(std::cos(2.0 * M_PI * 100.0 * static_cast<double>(m) / kSize));
    }
    const std::vector<double> magnitudes = scaledMagnitudes(windowed(frame));
    for (size_t k = 0; k < magnitudes.size(); ++k) {
        const double expected = k == 100 ? 0.8165 : (k == 99 || k == 101 ? 0.40825 : 0.0);
        EXPECT_NEAR(magnitudes[k], expected, 1e-4) << "bin " << k;
    }
}

TEST(MVRealFFT, ConstantFramePacksDCAndNyquistIntoElementZero)
{
    // The window's own spectrum: 0.8165 × (2048 at DC, −1024 at bins ±1) before scaling, so
    // element 0 reads 0.8165 × 2 and element 1 reads 0.8165.
    const std::vector<double> magnitudes = scaledMagnitudes(windowed(std::vector<float>(kSize, 1.0f)));
    EXPECT_NEAR(magnitudes[0], 1.6330, 1e-4);
    EXPECT_NEAR(magnitudes[1], 0.8165, 1e-4);
    for (size_t k = 2; k < magnitudes.size(); ++k) {
        EXPECT_NEAR(magnitudes[k], 0.0, 1e-4) << "bin " << k;
    }
    // Nyquist alone: an alternating frame lands in the imaginary part of element 0.
    std::vector<float> alternating(kSize);
    for (size_t m = 0; m < kSize; ++m) {
        alternating[m] = m % 2 == 0 ? 1.0f : -1.0f;
    }
    const auto fft = MVRealFFT::forSize(kSize);
    MVRealFFT::Workspace workspace(kSize);
    std::vector<float> real(kSize / 2);
    std::vector<float> imaginary(kSize / 2);
    ASSERT_TRUE(fft->forward(workspace, alternating.data(), real.data(), imaginary.data()));
    EXPECT_NEAR(real[0], 0.0, 1e-3);
    // The 2048 samples times their alternating signs sum to 2048 at Nyquist, and the packing
    // doubles this to 4096.
    EXPECT_NEAR(imaginary[0], 2.0 * kSize, 1e-2);
}

TEST(MVRealFFT, RandomFramesMatchADoublePrecisionDFT)
{
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (size_t size : {size_t{2}, size_t{8}, size_t{512}, kSize, size_t{4096}}) {
        const auto fft = MVRealFFT::forSize(size);
        ASSERT_NE(fft, nullptr) << size;
        EXPECT_EQ(fft->size(), size);
        MVRealFFT::Workspace workspace(size);
        for (int trial = 0; trial < 2; ++trial) {
            std::vector<float> frame(size);
            for (float& value : frame) {
                value = uniform(generator);
            }
            std::vector<float> real(size / 2);
            std::vector<float> imaginary(size / 2);
            ASSERT_TRUE(fft->forward(workspace, frame.data(), real.data(), imaginary.data()));

            std::vector<std::complex<double>> dft(size / 2 + 1);
            double largest = 0;
            for (size_t k = 0; k <= size / 2; ++k) {
                std::complex<double> sum = 0;
                for (size_t m = 0; m < size; ++m) {
                    // Reducing k × m modulo the size keeps the angle within one turn, where it is
                    // most precise; with size 8, k = 3 and m = 5, 15 becomes 7, the same point on
                    // the circle.
                    const double angle = -2.0 * M_PI * static_cast<double>(k * m % size) / static_cast<double>(size);
                    sum += static_cast<double>(frame[m]) * std::polar(1.0, angle);
                }
                dft[k] = sum;
                largest = std::max(largest, std::abs(sum));
            }
            // The bound follows the largest bin instead of each bin's own value, since float
            // rounding error spreads across the spectrum and a nearly empty bin would fail a
            // relative check. A largest value of 50 allows 0.001.
            const double tolerance = 1e-5 * 2.0 * largest;
            EXPECT_NEAR(real[0], 2.0 * dft[0].real(), tolerance);
            EXPECT_NEAR(imaginary[0], 2.0 * dft[size / 2].real(), tolerance);
            for (size_t k = 1; k < size / 2; ++k) {
                EXPECT_NEAR(real[k], 2.0 * dft[k].real(), tolerance) << size << " bin " << k;
                EXPECT_NEAR(imaginary[k], 2.0 * dft[k].imag(), tolerance) << size << " bin " << k;
            }
        }
    }
}

TEST(MVRealFFT, MagnitudesAreForwardsArithmeticBitForBit)
{
    // Sizes below, at and above the eight- and four-value steps of the magnitude loops (each
    // with a tail for the next); frames of noise, silence, huge and tiny values (products that
    // round to subnormals or overflow).
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (size_t size : {size_t{2}, size_t{4}, size_t{8}, size_t{16}, size_t{32}, size_t{64}, size_t{128}, kSize}) {
        const auto fft = MVRealFFT::forSize(size);
        MVRealFFT::Workspace workspace(size);
        for (const float scale : {1.0f, 0.0f, 1e-30f, 1e30f, 3e38f}) {
            std::vector<float> frame(size);
            for (float& value : frame) {
                value = uniform(generator) * scale;
            }
            std::vector<float> real(size / 2);
            std::vector<float> imaginary(size / 2);
            ASSERT_TRUE(fft->forward(workspace, frame.data(), real.data(), imaginary.data()));
            // forwardMagnitudes() takes its samples from here, so the frame is copied in after
            // forward() has used the same workspace, without relying on what that call left
            // behind.
            std::copy(frame.begin(), frame.end(), workspace.input());
            // No square root gives -1, so an element left unwritten fails the comparison.
            std::vector<float> magnitudes(size / 2, -1.0f);
            ASSERT_TRUE(fft->forwardMagnitudes(workspace, 1.0f / static_cast<float>(size), magnitudes.data()));
            for (size_t k = 0; k < size / 2; ++k) {
                // Each part is scaled before it is squared, because bit-for-bit equality needs the
                // same order of rounding; squaring first could overflow where the scaled value
                // does not.
                const float re = real[k] * (1.0f / static_cast<float>(size));
                const float im = imaginary[k] * (1.0f / static_cast<float>(size));
                const float expected = std::sqrt(re * re + im * im);
                // Frames near the float limit can overflow to infinity inside the transform, and
                // infinity minus infinity gives NaN, which never equals itself, so a pair of NaNs
                // counts as a match.
                EXPECT_TRUE(expected == magnitudes[k] || (std::isnan(expected) && std::isnan(magnitudes[k])))
                    << size << " × " << scale << " bin " << k << ": " << expected << " vs " << magnitudes[k];
            }
        }
    }
    MVRealFFT::Workspace small(1024);
    std::vector<float> magnitudes(kSize / 2);
    EXPECT_FALSE(MVRealFFT::forSize(kSize)->forwardMagnitudes(small, 1.0f, magnitudes.data()));
    EXPECT_EQ(MVRealFFT::Workspace(1000).input(), nullptr);
}

TEST(MVRealFFT, HalfSpectrumIsForwardsPackedValuesHalvedBitForBit)
{
    // forward()'s packed values are the half spectrum doubled (exact in float): X[0] and X[N/2]
    // (both real) in element 0, X[k] in element k. Same sizes and frames as above.
    std::mt19937 generator(12);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    const auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (size_t size : {size_t{2}, size_t{4}, size_t{8}, size_t{16}, size_t{64}, kSize}) {
        const auto fft = MVRealFFT::forSize(size);
        MVRealFFT::Workspace workspace(size);
        for (const float scale : {1.0f, 0.0f, 1e-30f, 1e30f, 3e38f}) {
            std::vector<float> frame(size);
            for (float& value : frame) {
                value = uniform(generator) * scale;
            }
            std::vector<float> real(size / 2);
            std::vector<float> imaginary(size / 2);
            ASSERT_TRUE(fft->forward(workspace, frame.data(), real.data(), imaginary.data()));
            std::copy(frame.begin(), frame.end(), workspace.input());
            // The result interleaves real and imaginary parts, with bin k at 2k and 2k + 1, and
            // reaches at least index size: for size 8, bin 3 sits at 6 and 7 and Nyquist's real
            // part at 8.
            const float* half = fft->forwardInput(workspace);
            ASSERT_NE(half, nullptr);
            EXPECT_TRUE(same(real[0], 2.0f * half[0])) << size << " × " << scale << " DC";
            EXPECT_TRUE(same(imaginary[0], 2.0f * half[size])) << size << " × " << scale << " Nyquist";
            EXPECT_EQ(half[1], 0.0f);
            for (size_t k = 1; k < size / 2; ++k) {
                EXPECT_TRUE(same(real[k], 2.0f * half[2 * k]) && same(imaginary[k], 2.0f * half[2 * k + 1]))
                    << size << " × " << scale << " bin " << k;
            }
        }
    }
    MVRealFFT::Workspace small(1024);
    EXPECT_EQ(MVRealFFT::forSize(kSize)->forwardInput(small), nullptr);
}

TEST(MVRealFFT, OnlyPowersOfTwoAndOnePlanPerSize)
{
    // 1 is refused although it is a power of two; 2 is the smallest size these tests transform.
    for (size_t size : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}, size_t{2049}}) {
        EXPECT_EQ(MVRealFFT::forSize(size), nullptr) << size;
    }
    EXPECT_EQ(MVRealFFT::forSize(kSize), MVRealFFT::forSize(kSize));
    EXPECT_NE(MVRealFFT::forSize(1024), MVRealFFT::forSize(kSize));

    // A workspace of another size is refused, not overrun.
    MVRealFFT::Workspace small(1024);
    std::vector<float> frame(kSize, 0.0f);
    std::vector<float> real(kSize / 2);
    std::vector<float> imaginary(kSize / 2);
    EXPECT_FALSE(MVRealFFT::forSize(kSize)->forward(small, frame.data(), real.data(), imaginary.data()));
    MVRealFFT::Workspace invalid(1000);
    EXPECT_FALSE(invalid.valid());
}

TEST(MVRealFFTConcurrency, ThreadsTransformAtOnceWithTheirOwnWorkspaces)
{
    std::vector<float> frame(kSize);
    for (size_t m = 0; m < kSize; ++m) {
        frame[m] = static_cast<float>(std::sin(0.37 * static_cast<double>(m)));
    }
    const std::vector<double> expected = scaledMagnitudes(frame);
    // Sized before the threads start and not resized while they run, so each thread can write its
    // own element without a lock.
    std::vector<std::vector<double>> results(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        // t is copied because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            // Half the threads also ask for plans of new sizes meanwhile.
            if (t % 2 == 0) {
                // Even t gives 64, 256, 1024 and 4096, so lookups for other sizes can overlap the
                // transforms at 2048.
                MVRealFFT::forSize(size_t{64} << t);
            }
            for (int repeat = 0; repeat < 20; ++repeat) {
                results[t] = scaledMagnitudes(frame);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        // Exact equality is fair because each run does the same arithmetic on the same frame; a
        // difference would point to state shared between threads.
        EXPECT_EQ(result, expected);
    }
}

TEST(MVRealFFT, NormalisedHannWindow)
{
    const std::vector<float> window = MVHannWindowNormalized(kSize);
    ASSERT_EQ(window.size(), kSize);
    EXPECT_EQ(window[0], 0.0f);
    EXPECT_NEAR(window[kSize / 2], 1.633, 1e-6);
    EXPECT_NEAR(window[kSize / 4], 0.8165, 1e-6);
    EXPECT_NEAR(window[1], window[kSize - 1], 1e-7); // periodic, symmetric about the middle
    double squares = 0;
    for (float value : window) {
        squares += static_cast<double>(value) * value;
    }
    // The factor 0.8165 ≈ sqrt(2/3) is what gives a mean square of 1: (1 − cos)² averages 1.5 over
    // a period, and 2/3 × 1.5 = 1.
    EXPECT_NEAR(squares / kSize, 1.0, 1e-4);
}
