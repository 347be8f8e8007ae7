#pragma once

// Forward real FFTs of power-of-two sizes on FFTW (single precision), with the output layout
// and scale of the platform FFT that the analysis code was designed around:
//
//   packed element 0: real = 2·X[0] (DC), imaginary = 2·X[N/2] (Nyquist)
//   packed element k (1 ≤ k < N/2): 2·X[k]
//
// where X is the plain DFT X[k] = Σ x[m]·e^(−2πikm/N). So after scaling by 1/N the magnitude
// of element k is |X[k]| / (N/2).
//
// Plans are made once per size, under a lock (FFTW's planner is not thread-safe), and kept
// for the life of the process. A transform runs on a Workspace: buffers allocated with FFTW's
// alignment, owned by one caller. Any number of threads may transform at once, each on its own
// workspace; a workspace itself is not thread-safe.

#include <cstddef>
#include <memory>
#include <vector>

class MVRealFFT {
public:
    // The transform for `size` points (a power of two, at least 2), or null when the size is
    // not one or FFTW cannot plan it. The same object is returned for the same size.
    static std::shared_ptr<const MVRealFFT> forSize(size_t size);

    size_t size() const { return m_size; }

    // Per-caller transform buffers; `valid()` is false when they could not be allocated.
    class Workspace {
    public:
        explicit Workspace(size_t size);
        ~Workspace();
        Workspace(const Workspace&) = delete;
        Workspace& operator=(const Workspace&) = delete;
        bool valid() const { return m_input != nullptr && m_output != nullptr; }
        // The transform's input buffer (`size` floats), for callers that build a frame in place
        // instead of copying it in; null when the workspace is invalid.
        float* input() { return m_input; }

    private:
        friend class MVRealFFT;
        size_t m_size;
        float* m_input = nullptr;
        void* m_output = nullptr; // fftwf_complex[size / 2 + 1]
    };

    // Transforms `size` real samples into `size / 2` packed complex values (`real`, `imaginary`,
    // layout above). False when the workspace does not fit this size or is invalid.
    bool forward(Workspace& workspace, const float* input, float* real, float* imaginary) const;

    // Transforms the samples already in `workspace.input()` (left undefined) and returns the
    // plain half spectrum X[0] … X[size / 2] as size / 2 + 1 interleaved (real, imaginary) floats:
    // forward()'s packed values are these doubled. It lives in the workspace until its next
    // transform; null when the workspace does not fit this size or is invalid.
    const float* forwardInput(Workspace& workspace) const;

    // Transforms the samples already in `workspace.input()` and writes `size / 2` magnitudes of
    // the packed values scaled by `scale`: magnitudes[k] = √(re² + im²) with re = real[k] · scale
    // and im = imaginary[k] · scale as forward() gives them, every step rounded to float in that
    // order, so the values equal that arithmetic done on forward()'s output. The input buffer is
    // left undefined. False when the workspace does not fit this size or is invalid.
    bool forwardMagnitudes(Workspace& workspace, float scale, float* magnitudes) const;

    struct Plan;
    explicit MVRealFFT(size_t size, std::shared_ptr<Plan> plan);

private:
    size_t m_size;
    std::shared_ptr<Plan> m_plan;
};

// The normalised periodic Hann window: w[m] = 0.8165 × (1 − cos(2πm / size)) for m = 0 … size − 1
// (mean square about 1).
std::vector<float> MVHannWindowNormalized(size_t size);
