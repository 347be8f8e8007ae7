#include "platform/MVRealFFT.h"

#include <algorithm>
#include <cmath>
#include <fftw3.h>
#include <map>
#include <mutex>

#if defined(__SSE2__) || defined(__x86_64__)
#include <immintrin.h>
#endif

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

// magnitudes[k] = √(re² + im²) of the packed values (2·X scaled by `scale`) of FFTW's half
// spectrum `output` (N/2 + 1 interleaved complex values), for k < half. The square root is the
// correctly rounded one either way; the vector forms only avoid the C library's errno path, which
// keeps the compiler from vectorising std::sqrt. Bins from `k` on, returning where it stopped.
size_t packedMagnitudesSSE(const float* output, size_t k, size_t half, float scale, float* magnitudes)
{
#if defined(__SSE2__)
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 factor = _mm_set1_ps(scale);
    for (; k + 4 <= half; k += 4) {
        // Four complex values: (re, im) pairs at output[2k …].
        const __m128 first = _mm_loadu_ps(output + 2 * k);
        const __m128 second = _mm_loadu_ps(output + 2 * k + 4);
        const __m128 real = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 imaginary = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 re = _mm_mul_ps(_mm_mul_ps(two, real), factor);
        const __m128 im = _mm_mul_ps(_mm_mul_ps(two, imaginary), factor);
        _mm_storeu_ps(magnitudes + k, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))));
    }
#endif
    return k;
}

#if defined(__x86_64__)
// Eight bins at once, the same operations lane by lane (no fused multiply-add).
[[gnu::target("avx2")]] size_t packedMagnitudesAVX2(
    const float* output, size_t k, size_t half, float scale, float* magnitudes)
{
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 factor = _mm256_set1_ps(scale);
    for (; k + 8 <= half; k += 8) {
        // Eight complex values; the halves regrouped so that each 128-bit lane holds four
        // consecutive values' parts after the shuffles.
        const __m256 first = _mm256_loadu_ps(output + 2 * k);
        const __m256 second = _mm256_loadu_ps(output + 2 * k + 8);
        const __m256 low = _mm256_permute2f128_ps(first, second, 0x20);
        const __m256 high = _mm256_permute2f128_ps(first, second, 0x31);
        const __m256 real = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 imaginary = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 re = _mm256_mul_ps(_mm256_mul_ps(two, real), factor);
        const __m256 im = _mm256_mul_ps(_mm256_mul_ps(two, imaginary), factor);
        _mm256_storeu_ps(magnitudes + k, _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im))));
    }
    return k;
}

// Chosen at run time rather than by ifunc, whose resolvers run before the sanitizers start.
bool haveAVX2()
{
    static const bool present = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return present;
}
#endif

void packedMagnitudes(const float* output, size_t half, float scale, float* magnitudes)
{
    const auto magnitude = [scale](float real, float imaginary) {
        const float re = (2.0f * real) * scale;
        const float im = (2.0f * imaginary) * scale;
        return std::sqrt(re * re + im * im);
    };
    // Element 0 packs DC (real) and Nyquist (real part of element N/2).
    magnitudes[0] = magnitude(output[0], output[2 * half]);
    size_t k = 1;
#if defined(__x86_64__)
    if (haveAVX2()) {
        k = packedMagnitudesAVX2(output, k, half, scale, magnitudes);
    }
#endif
    k = packedMagnitudesSSE(output, k, half, scale, magnitudes);
    for (; k < half; ++k) {
        magnitudes[k] = magnitude(output[2 * k], output[2 * k + 1]);
    }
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

const float* MVRealFFT::forwardInput(Workspace& workspace) const
{
    if (!workspace.valid() || workspace.m_size != m_size) {
        return nullptr;
    }
    auto* output = static_cast<fftwf_complex*>(workspace.m_output);
    fftwf_execute_dft_r2c(m_plan->plan, workspace.m_input, output);
    return reinterpret_cast<const float*>(output);
}

bool MVRealFFT::forwardMagnitudes(Workspace& workspace, float scale, float* magnitudes) const
{
    if (!workspace.valid() || workspace.m_size != m_size || magnitudes == nullptr) {
        return false;
    }
    auto* output = static_cast<fftwf_complex*>(workspace.m_output);
    fftwf_execute_dft_r2c(m_plan->plan, workspace.m_input, output);
    packedMagnitudes(reinterpret_cast<const float*>(output), m_size / 2, scale, magnitudes);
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
