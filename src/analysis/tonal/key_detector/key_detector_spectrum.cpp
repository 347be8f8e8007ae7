// The magnitude spectrum of one analysis frame through FFTW in single precision.

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "analysis/tonal/key_detector/key_detector_internal.h"
#include "platform/MVRealFFT.h"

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
    for (int bin = std::max(first, 0); bin <= std::min(last, kAnalysisBinCount); ++bin) {
        if (bin == 0 || bin == kAnalysisBinCount) {
            const float packed = bin == 0 ? state.real[0] : state.imaginary[0];
            m_magnitudes[size_t(bin)] = std::fabs(0.5 * double(packed));
            continue;
        }
        const double re = 0.5 * double(state.real[size_t(bin)]);
        const double im = 0.5 * double(state.imaginary[size_t(bin)]);
        m_magnitudes[size_t(bin)] = std::sqrt(re * re + im * im);
    }
}
