// The magnitude spectrum of one analysis frame through FFTW in single precision.

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "analysis/tonal/key_detector/key_detector_internal.h"
#include "platform/MVRealFFT.h"
#include "platform/MVTargetClones.h"

namespace {

// |X[k]| for bins [from, to) of the packed halves (2·X[k]); a plain loop, so the AVX2 clone and the
// plain one compute the same square roots.
MV_AVX2_CLONES void binMagnitudes(const float* real, const float* imaginary, size_t from, size_t to, double* out)
{
    for (size_t bin = from; bin < to; ++bin) {
        const double re = 0.5 * double(real[bin]);
        const double im = 0.5 * double(imaginary[bin]);
        out[bin] = std::sqrt(re * re + im * im);
    }
}

} // namespace

struct analysis_spectrum::transform_state {
    std::shared_ptr<const MVRealFFT> fft = MVRealFFT::forSize(kAnalysisFFTSize);
    MVRealFFT::Workspace workspace{kAnalysisFFTSize};
    std::vector<float> frame = std::vector<float>(kAnalysisFFTSize);
    std::vector<float> real = std::vector<float>(kAnalysisFFTSize / 2);
    std::vector<float> imaginary = std::vector<float>(kAnalysisFFTSize / 2);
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
    return m_state->frame.data();
}

void analysis_spectrum::transform(int first, int last)
{
    transform_state& state = *m_state;
    state.fft->forward(state.workspace, state.frame.data(), state.real.data(), state.imaginary.data());
    // The transform's packed values are 2·X[k], with X[0] and X[N/2] (both real) in element 0;
    // halving is exact.
    const int from = std::max(first, 0);
    const int to = std::min(last, kAnalysisBinCount);
    if (from > to) {
        return;
    }
    if (from == 0) {
        m_magnitudes[0] = std::fabs(0.5 * double(state.real[0]));
    }
    if (to == kAnalysisBinCount) {
        m_magnitudes[size_t(kAnalysisBinCount)] = std::fabs(0.5 * double(state.imaginary[0]));
    }
    const int innerFrom = std::max(from, 1);
    const int innerTo = std::min(to, kAnalysisBinCount - 1);
    if (innerFrom <= innerTo) {
        binMagnitudes(
            state.real.data(), state.imaginary.data(), size_t(innerFrom), size_t(innerTo) + 1, m_magnitudes.data());
    }
}
