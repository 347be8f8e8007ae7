// The magnitude spectrum of one analysis frame through FFTW in single precision.

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "analysis/tonal/key_detector/key_detector_internal.h"
#include "platform/MVRealFFT.h"
#include "platform/MVTargetClones.h"

namespace {

// |X[k]| for bins [from, to) of the interleaved half spectrum; a plain loop, so the AVX2 clone and
// the plain one compute the same square roots.
MV_AVX2_CLONES void binMagnitudes(const float* spectrum, size_t from, size_t to, double* out)
{
    for (size_t bin = from; bin < to; ++bin) {
        const double re = double(spectrum[2 * bin]);
        const double im = double(spectrum[2 * bin + 1]);
        out[bin] = std::sqrt(re * re + im * im);
    }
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
