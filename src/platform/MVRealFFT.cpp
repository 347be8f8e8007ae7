#include "platform/MVRealFFT.h"

#include <algorithm>
#include <cmath>
#include <fftw3.h>
#include <map>
#include <mutex>

struct MVRealFFT::Plan {
    fftwf_plan plan = nullptr;
    ~Plan()
    {
        if (plan != nullptr) {
            fftwf_destroy_plan(plan);
        }
    }
};

namespace {

bool isPowerOfTwo(size_t size)
{
    return size >= 2 && (size & (size - 1)) == 0;
}

// FFTW's planner and plan destruction share global state: every call into them holds this lock.
std::mutex& plannerLock()
{
    static std::mutex* const lock = new std::mutex();
    return *lock;
}

} // namespace

MVRealFFT::MVRealFFT(size_t size, std::shared_ptr<Plan> plan)
    : m_size(size)
    , m_plan(std::move(plan))
{
}

std::shared_ptr<const MVRealFFT> MVRealFFT::forSize(size_t size)
{
    if (!isPowerOfTwo(size) || size > (size_t{1} << 30)) {
        return nullptr;
    }
    // Transforms live for the whole process (never destroyed, also not during exit).
    static auto* const transforms = new std::map<size_t, std::shared_ptr<const MVRealFFT>>();
    std::lock_guard<std::mutex> guard(plannerLock());
    if (auto found = transforms->find(size); found != transforms->end()) {
        return found->second;
    }
    // Plan on arrays from fftwf_malloc, so every workspace (allocated the same way) has the
    // alignment the plan expects.
    float* input = fftwf_alloc_real(size);
    fftwf_complex* output = fftwf_alloc_complex(size / 2 + 1);
    std::shared_ptr<const MVRealFFT> transform;
    if (input != nullptr && output != nullptr) {
        auto plan = std::make_shared<Plan>();
        plan->plan = fftwf_plan_dft_r2c_1d(static_cast<int>(size), input, output, FFTW_ESTIMATE);
        if (plan->plan != nullptr) {
            transform = std::make_shared<const MVRealFFT>(size, std::move(plan));
            transforms->emplace(size, transform);
        }
    }
    fftwf_free(input);
    fftwf_free(output);
    return transform;
}

MVRealFFT::Workspace::Workspace(size_t size)
    : m_size(size)
{
    if (!isPowerOfTwo(size)) {
        return;
    }
    m_input = fftwf_alloc_real(size);
    m_output = fftwf_alloc_complex(size / 2 + 1);
}

MVRealFFT::Workspace::~Workspace()
{
    fftwf_free(m_input);
    fftwf_free(m_output);
}

bool MVRealFFT::forward(Workspace& workspace, const float* input, float* real, float* imaginary) const
{
    if (!workspace.valid() || workspace.m_size != m_size || input == nullptr || real == nullptr
        || imaginary == nullptr) {
        return false;
    }
    std::copy(input, input + m_size, workspace.m_input);
    auto* output = static_cast<fftwf_complex*>(workspace.m_output);
    // The new-array execute is thread-safe; the plan is only read.
    fftwf_execute_dft_r2c(m_plan->plan, workspace.m_input, output);
    const size_t half = m_size / 2;
    real[0] = 2.0f * output[0][0];
    imaginary[0] = 2.0f * output[half][0];
    for (size_t k = 1; k < half; ++k) {
        real[k] = 2.0f * output[k][0];
        imaginary[k] = 2.0f * output[k][1];
    }
    return true;
}

std::vector<float> MVHannWindowNormalized(size_t size)
{
    std::vector<float> window(size);
    for (size_t m = 0; m < size; ++m) {
        const double phase = 2.0 * M_PI * static_cast<double>(m) / static_cast<double>(size);
        window[m] = static_cast<float>(0.8165 * (1.0 - std::cos(phase)));
    }
    return window;
}
