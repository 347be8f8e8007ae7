// The magnitude spectrum of one analysis frame through FFTW in single precision.

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "analysis/key/key_detector/key_detector_internal.h"
#include "platform/MVRealFFT.h"

namespace {

// |X[k]| for bins [from, to) of the interleaved half spectrum.
void binMagnitudesPlain(const float* spectrum, size_t from, size_t to, double* out)
{
    for (size_t bin = from; bin < to; ++bin) {
        const double re = double(spectrum[2 * bin]);
        const double im = double(spectrum[2 * bin + 1]);
        out[bin] = std::sqrt(re * re + im * im);
    }
}

#if defined(__x86_64__)
// Four bins at once, the same operations lane by lane; the square root is the correctly rounded
// one either way (the plain loop's std::sqrt keeps the compiler from vectorising it).
[[gnu::target("avx2")]] void binMagnitudesAVX2(const float* spectrum, size_t from, size_t to, double* out)
{
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    size_t bin = from;
    for (; bin + 4 <= to; bin += 4) {
        const __m256 pairs = _mm256_permutevar8x32_ps(_mm256_loadu_ps(spectrum + 2 * bin), split);
        const __m256d re = _mm256_cvtps_pd(_mm256_castps256_ps128(pairs));
        const __m256d im = _mm256_cvtps_pd(_mm256_extractf128_ps(pairs, 1));
        _mm256_storeu_pd(out + bin, _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(re, re), _mm256_mul_pd(im, im))));
    }
    binMagnitudesPlain(spectrum, bin, to, out);
}
#endif

void binMagnitudes(const float* spectrum, size_t from, size_t to, double* out)
{
#if defined(__x86_64__)
    if (key_detector_uses_vector_code()) {
        binMagnitudesAVX2(spectrum, from, to, out);
        return;
    }
#endif
    binMagnitudesPlain(spectrum, from, to, out);
}

} // namespace

struct analysis_spectrum::transform_state {
    std::shared_ptr<const MVRealFFT> fft = MVRealFFT::forSize(kAnalysisFFTSize);
    MVRealFFT::Workspace workspace{kAnalysisFFTSize};
};

analysis_spectrum::analysis_spectrum()
    : m_state(std::make_unique<transform_state>())
    , m_magnitudes(kAnalysisBinCount + 1, 0.0)
{
    if (m_state->fft == nullptr || !m_state->workspace.valid()) {
        throw std::bad_alloc();
    }
}

analysis_spectrum::~analysis_spectrum() = default;

float* analysis_spectrum::frame()
{
    // The frame is built in the transform's own input: nothing is copied.
    return m_state->workspace.input();
}

void analysis_spectrum::transform(int first, int last)
{
    transform_state& state = *m_state;
    const float* spectrum = state.fft->forwardInput(state.workspace);
    const int from = std::max(first, 0);
    const int to = std::min(last, kAnalysisBinCount);
    if (from > to) {
        return;
    }
    if (from == 0) {
        m_magnitudes[0] = std::fabs(double(spectrum[0]));
    }
    if (to == kAnalysisBinCount) {
        m_magnitudes[size_t(kAnalysisBinCount)] = std::fabs(double(spectrum[2 * kAnalysisBinCount]));
    }
    const int innerFrom = std::max(from, 1);
    const int innerTo = std::min(to, kAnalysisBinCount - 1);
    if (innerFrom <= innerTo) {
        binMagnitudes(spectrum, size_t(innerFrom), size_t(innerTo) + 1, m_magnitudes.data());
    }
}
