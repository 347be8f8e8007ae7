#include "analysis/rhythm/MVMultiBandRhythmExtractor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "analysis/rhythm/MVBPMProfiling.h"
#include "analysis/rhythm/MVFloatLog1p.h"
#include "analysis/rhythm/MVHPSSTempoEvidenceExtractor.h"
#include "analysis/rhythm/MVLocalPulseEstimator.h"
#include "analysis/rhythm/MVMultiBandCurveShaping.h"
#include "platform/MVTargetClones.h"

const std::string MVMultiBandRhythmExtractorErrorDomain = "com.morvane.player.multiband-rhythm-extractor";

namespace {

constexpr size_t kFrameLength = 2048;
constexpr size_t kHop = 128;
constexpr size_t kBinCount = kFrameLength / 2;
constexpr size_t kMinimumRhythmFrames = 16;
// Bins 0 (DC and Nyquist packed together) and 1 never enter a band.
constexpr size_t kFirstBandBin = 2;
constexpr size_t kLastLowBin = 27; // 290.7 Hz at 22,050 Hz
constexpr size_t kLastMidBin = 119; // 1,281.2 Hz at 22,050 Hz
constexpr float kTransformScale = 0.00048828125f; // 1 / 2,048
// Frames whose band sums are worked out side by side.
constexpr size_t kFrameBlock = 8;

struct BandSpec {
    const char* name;
    double factor;
};
constexpr BandSpec kFastBands[] = {{"core-low", 1.0}, {"core-mid", 1.02}, {"core-high", 0.9}, {"core-full", 1.08}};
constexpr float kFastActivationFusion[] = {0.2f, 0.26f, 0.2f, 0.34f};
constexpr float kFastAccentFusion[] = {0.18f, 0.22f, 0.18f, 0.42f};
constexpr BandSpec kEnhancedBands[] = {{"perc-low", 1.2}, {"perc-mid", 1.08}, {"perc-high", 0.95}, {"perc-full", 1.0},
    {"mix-full", 0.58}, {"harm-full", 0.35}};
constexpr float kEnhancedActivationFusion[] = {0.18f, 0.24f, 0.18f, 0.26f, 0.09f, 0.05f};
constexpr float kEnhancedAccentFusion[] = {0.15f, 0.2f, 0.14f, 0.24f, 0.11f, 0.16f};

MVError inputError(const char* description)
{
    return MVError(MVMultiBandRhythmExtractorErrorDomain, 22, description);
}

MVError bufferError()
{
    return MVError(MVMultiBandRhythmExtractorErrorDomain, 12, "无法分配 BPM 多带缓冲区。");
}

void setError(MVError* slot, MVError error)
{
    if (slot != nullptr) {
        *slot = std::move(error);
    }
}

// Band curves before shaping: one activation and one accent per band, F values each.
struct BandCurves {
    std::vector<std::vector<float>> activations;
    std::vector<std::vector<float>> accents;

    BandCurves(size_t bands, size_t frames)
        : activations(bands, std::vector<float>(frames, 0.0f))
        , accents(bands, std::vector<float>(frames, 0.0f))
    {
    }
};

struct FusedCurves {
    std::vector<float> activation;
    std::vector<float> accent;
};

// Normalises every activation, lifts every accent (wider and stronger for later bands), then
// fuses them with the given weights and shapes the fused curves the same way.
FusedCurves shapeAndFuse(BandCurves& curves, const float* activationWeights, const float* accentWeights)
{
    const size_t bands = curves.activations.size();
    const size_t frames = curves.activations.front().size();
    for (size_t b = 0; b < bands; ++b) {
        MVMultiBandNormalizeBuffer(curves.activations[b].data(), frames);
        MVMultiBandLiftBuffer(
            curves.accents[b].data(), frames, b + 2, static_cast<float>(0.42 + 0.02 * static_cast<double>(b)));
    }
    FusedCurves fused{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    for (size_t i = 0; i < frames; ++i) {
        float activation = 0.0f;
        float accent = 0.0f;
        for (size_t b = 0; b < bands; ++b) {
            activation += activationWeights[b] * curves.activations[b][i];
            accent += accentWeights[b] * curves.accents[b][i];
        }
        fused.activation[i] = activation;
        fused.accent[i] = accent;
    }
    MVMultiBandNormalizeBuffer(fused.activation.data(), frames);
    MVMultiBandLiftBuffer(fused.accent.data(), frames, 3, 0.44f);
    return fused;
}

MVRhythmEvidenceBundlePtr buildBundle(BandCurves& curves, FusedCurves fused, const BandSpec* specs,
    const std::string& prefix, double evidenceWeight, double frameRate)
{
    const size_t bands = curves.activations.size();
    std::vector<MVRhythmBandFeaturesPtr> records;
    records.reserve(bands);
    for (size_t b = 0; b < bands; ++b) {
        const std::vector<float>& activation = curves.activations[b];
        double peak = 0;
        double salience = 0;
        std::vector<double> profile
            = MVMultiBandBuildPeriodicityData(activation.data(), activation.size(), &peak, &salience, frameRate);
        const double strength = MVMultiBandActivationStrengthFromData(activation.data(), activation.size());
        records.push_back(MVRhythmBandFeatures::create(prefix + "-" + specs[b].name, std::move(curves.activations[b]),
            std::move(curves.accents[b]), std::move(profile), evidenceWeight * specs[b].factor, strength, peak,
            salience));
    }
    double peak = 0;
    double salience = 0;
    MVMultiBandBuildPeriodicityData(fused.activation.data(), fused.activation.size(), &peak, &salience, frameRate);
    return MVRhythmEvidenceBundle::create(
        std::move(records), std::move(fused.activation), std::move(fused.accent), peak, salience);
}

// Writes the frame at `source` times the window to `frame`.
MV_AVX2_CLONES void windowedFrame(const float* source, const float* window, float* frame)
{
    for (size_t m = 0; m < kFrameLength; ++m) {
        frame[m] = source[m] * window[m];
    }
}

// The sums of the raw samples' squares of `count` frames from frame `first` (in double, each on
// four partial sums: lane q adds the squares of samples m + q in order). One frame's sums form
// four chains of dependent additions; a block of frames side by side gives eight times as many.
MV_AVX2_CLONES void frameSquares(const float* samples, size_t first, size_t count, double* squares)
{
    using Doubles = double __attribute__((vector_size(32)));
    using Floats = float __attribute__((vector_size(16)));
    size_t frame = first;
    for (; frame + kFrameBlock <= first + count; frame += kFrameBlock) {
        Doubles partial[kFrameBlock] = {};
        const float* source = samples + frame * kHop;
        for (size_t m = 0; m < kFrameLength; m += 4) {
            for (size_t f = 0; f < kFrameBlock; ++f) {
                Floats values;
                std::memcpy(&values, source + f * kHop + m, sizeof values);
                const Doubles value = __builtin_convertvector(values, Doubles);
                partial[f] += value * value;
            }
        }
        for (size_t f = 0; f < kFrameBlock; ++f) {
            squares[frame + f - first] = (partial[f][0] + partial[f][1]) + (partial[f][2] + partial[f][3]);
        }
    }
    for (; frame < first + count; ++frame) {
        Doubles partial = {};
        const float* source = samples + frame * kHop;
        for (size_t m = 0; m < kFrameLength; m += 4) {
            Floats values;
            std::memcpy(&values, source + m, sizeof values);
            const Doubles value = __builtin_convertvector(values, Doubles);
            partial += value * value;
        }
        squares[frame - first] = (partial[0] + partial[1]) + (partial[2] + partial[3]);
    }
}

// What the fast bands are made of, one value per frame: the sums over bins 2 … 1,023 of the flux
// (the rise from the frame before; 0 for frame 0) and of the level, in total and per band.
enum BandSum : size_t { kTotalFlux, kTotalLevel, kLowFlux, kMidFlux, kHighFlux, kLowLevel, kMidLevel, kHighLevel };
constexpr size_t kBandSumCount = 8;
using FrameBandSums = std::array<std::vector<float>, kBandSumCount>;

// The sums of one frame (row `s`, the frame before `sPrevious`) into sums[·][frame], each added
// in bin order; low bins end at lowEnd, mid bins at midEnd.
void oneFrameBandSums(const float* s, const float* sPrevious, size_t bins, size_t lowEnd, size_t midEnd,
    FrameBandSums& sums, size_t frame)
{
    float total = 0, level = 0, lowFlux = 0, midFlux = 0, highFlux = 0, lowLevel = 0, midLevel = 0, highLevel = 0;
    // One loop per band (no branch per bin); the totals still add up in bin order.
    for (size_t k = kFirstBandBin; k < lowEnd; ++k) {
        const float flux = std::max(s[k] - sPrevious[k], 0.0f);
        total += flux;
        level += s[k];
        lowFlux += flux;
        lowLevel += s[k];
    }
    for (size_t k = lowEnd; k < midEnd; ++k) {
        const float flux = std::max(s[k] - sPrevious[k], 0.0f);
        total += flux;
        level += s[k];
        midFlux += flux;
        midLevel += s[k];
    }
    for (size_t k = midEnd; k < bins; ++k) {
        const float flux = std::max(s[k] - sPrevious[k], 0.0f);
        total += flux;
        level += s[k];
        highFlux += flux;
        highLevel += s[k];
    }
    const float values[kBandSumCount] = {total, level, lowFlux, midFlux, highFlux, lowLevel, midLevel, highLevel};
    for (size_t sum = 0; sum < kBandSumCount; ++sum) {
        sums[sum][frame] = values[sum];
    }
}

// oneFrameBandSums for kFrameBlock consecutive frames at once, one frame per vector lane: each
// lane adds its frame's bins in the same order with the same float operations, so every sum is
// the one-frame value. A frame's sums are chains of a thousand dependent additions; side by side,
// eight chains take the time of one. rows[0] is the frame before the block, rows[1 …] the
// block's frames; `tile` holds (kFrameBlock + 1) × bins floats; out[sum][lane].
MV_AVX2_CLONES void blockBandSums(const float* const* rows, size_t bins, size_t lowEnd, size_t midEnd, float* tile,
    float (&out)[kBandSumCount][kFrameBlock])
{
    using Lanes = float __attribute__((vector_size(kFrameBlock * sizeof(float))));
    constexpr size_t kRows = kFrameBlock + 1;
    // Bin-major, so that one bin of the nine frames lies side by side: rows 0 … 7 eight bins at a
    // time through an 8 × 8 transpose, row 8 and the last bins one value at a time. The lane
    // picks index the two operands as one 16-lane vector (__builtin_shufflevector: GCC 12 and
    // clang alike).
    static_assert(kFrameBlock == 8);
    size_t first = kFirstBandBin;
    for (; first + 8 <= bins; first += 8) {
        Lanes r[8];
        for (size_t row = 0; row < 8; ++row) {
            std::memcpy(&r[row], rows[row] + first, sizeof r[row]);
        }
        Lanes t[8];
        for (size_t pair = 0; pair < 4; ++pair) {
            t[2 * pair] = __builtin_shufflevector(r[2 * pair], r[2 * pair + 1], 0, 8, 1, 9, 4, 12, 5, 13);
            t[2 * pair + 1] = __builtin_shufflevector(r[2 * pair], r[2 * pair + 1], 2, 10, 3, 11, 6, 14, 7, 15);
        }
        Lanes u[8];
        for (size_t half = 0; half < 2; ++half) {
            const size_t at = 4 * half;
            u[at] = __builtin_shufflevector(t[at], t[at + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            u[at + 1] = __builtin_shufflevector(t[at], t[at + 2], 2, 3, 10, 11, 6, 7, 14, 15);
            u[at + 2] = __builtin_shufflevector(t[at + 1], t[at + 3], 0, 1, 8, 9, 4, 5, 12, 13);
            u[at + 3] = __builtin_shufflevector(t[at + 1], t[at + 3], 2, 3, 10, 11, 6, 7, 14, 15);
        }
        // u[j] holds bin j (rows 0 … 3) and bin j + 4 (rows 0 … 3) for rows 0 … 3 in u[0 … 3],
        // rows 4 … 7 in u[4 … 7].
        for (size_t j = 0; j < 4; ++j) {
            const Lanes low = __builtin_shufflevector(u[j], u[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
            const Lanes high = __builtin_shufflevector(u[j], u[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
            std::memcpy(tile + (first + j) * kRows, &low, sizeof low);
            std::memcpy(tile + (first + j + 4) * kRows, &high, sizeof high);
        }
        for (size_t k = first; k < first + 8; ++k) {
            tile[k * kRows + 8] = rows[8][k];
        }
    }
    for (size_t row = 0; row < kRows; ++row) {
        for (size_t k = first; k < bins; ++k) {
            tile[k * kRows + row] = rows[row][k];
        }
    }
    const Lanes zero = {};
    Lanes total = zero, level = zero, flux[3] = {zero, zero, zero}, bandLevel[3] = {zero, zero, zero};
    const size_t ends[3] = {lowEnd, midEnd, bins};
    size_t k = kFirstBandBin;
    for (size_t band = 0; band < 3; ++band) {
        Lanes bandFlux = zero;
        Lanes levelSum = zero;
        for (; k < ends[band]; ++k) {
            Lanes previous;
            Lanes current;
            std::memcpy(&previous, tile + k * kRows, sizeof previous);
            std::memcpy(&current, tile + k * kRows + 1, sizeof current);
            const Lanes rise = current - previous;
            const Lanes kept = rise < zero ? zero : rise; // std::max(rise, 0), NaN kept as it is
            total += kept;
            level += current;
            bandFlux += kept;
            levelSum += current;
        }
        flux[band] = bandFlux;
        bandLevel[band] = levelSum;
    }
    for (size_t lane = 0; lane < kFrameBlock; ++lane) {
        out[kTotalFlux][lane] = total[lane];
        out[kTotalLevel][lane] = level[lane];
        out[kLowFlux][lane] = flux[0][lane];
        out[kMidFlux][lane] = flux[1][lane];
        out[kHighFlux][lane] = flux[2][lane];
        out[kLowLevel][lane] = bandLevel[0][lane];
        out[kMidLevel][lane] = bandLevel[1][lane];
        out[kHighLevel][lane] = bandLevel[2][lane];
    }
}

// Band sums of frames first … first + count − 1 (count ≤ kFrameBlock) into `sums`; row(j) gives
// the log spectrum of frame j, for first − 1 ≤ j < first + count (frame 0 compares with itself).
template <typename RowOf>
void addBandSums(size_t first, size_t count, size_t bins, const RowOf& row, float* tile, FrameBandSums& sums)
{
    const size_t lowEnd = std::min(kLastLowBin + 1, bins);
    const size_t midEnd = std::min(kLastMidBin + 1, bins);
    const float* before = first > 0 ? row(first - 1) : row(first);
    if (count == kFrameBlock) {
        const float* rows[kFrameBlock + 1];
        rows[0] = before;
        for (size_t lane = 0; lane < kFrameBlock; ++lane) {
            rows[lane + 1] = row(first + lane);
        }
        float out[kBandSumCount][kFrameBlock];
        blockBandSums(rows, bins, lowEnd, midEnd, tile, out);
        for (size_t sum = 0; sum < kBandSumCount; ++sum) {
            std::copy(out[sum], out[sum] + kFrameBlock, sums[sum].begin() + static_cast<ptrdiff_t>(first));
        }
        return;
    }
    for (size_t lane = 0; lane < count; ++lane) {
        const float* current = row(first + lane);
        oneFrameBandSums(current, before, bins, lowEnd, midEnd, sums, first + lane);
        before = current;
    }
}

// The fast four-band bundle from the frames' band sums and RMS curve.
MVRhythmEvidenceBundlePtr fastBundleFromSums(FrameBandSums& sums, const float* rmsCurve, size_t frames,
    const std::string& identifierPrefix, double sampleRate, double evidenceWeight);

// The shared transform and window for `frames` frames, or false with `error` set.
bool spectrumResources(
    size_t frames, std::shared_ptr<const MVRealFFT>& fft, const std::vector<float>*& window, MVError* error)
{
    fft = MVMultiBandSharedFFTSetup();
    if (fft == nullptr) {
        setError(error, MVError(MVMultiBandRhythmExtractorErrorDomain, 12, "无法创建 BPM 多带 FFT 资源。"));
        return false;
    }
    window = MVMultiBandSharedFFTWindow();
    if (window == nullptr || frames > std::numeric_limits<size_t>::max() / kBinCount) {
        setError(error, bufferError());
        return false;
    }
    return true;
}

// The ln(1 + magnitude) spectrum of the frame at `source` into `row` (kBinCount values); returns
// the frame's RMS.
float logSpectrumFrame(const MVRealFFT& fft, MVRealFFT::Workspace& workspace, const float* window, const float* source,
    double squares, float* row)
{
    // The windowed frame goes straight into the transform's input.
    windowedFrame(source, window, workspace.input());
    // Magnitudes are square roots, never negative, so ln(1 + max(m, 0)) is ln(1 + m).
    fft.forwardMagnitudes(workspace, kTransformScale, row);
    MVFloatLog1pInPlace(row, kBinCount);
    const float meanSquare = static_cast<float>(squares / static_cast<double>(kFrameLength));
    return std::sqrt(std::max(meanSquare, 0.0f));
}

// The frames' RMS and band sums, with the spectra made a block of frames at a time and summed
// while they are still in the cache. The whole spectrogram is kept in `spectrogram` when one is
// given; otherwise only one block of spectra lives at a time.
bool buildSpectraAndBandSums(const float* samples, size_t frames, std::vector<float>* spectrogram,
    std::vector<float>& rms, FrameBandSums& sums, MVError* error)
{
    std::shared_ptr<const MVRealFFT> fft;
    const std::vector<float>* window = nullptr;
    if (!spectrumResources(frames, fft, window, error)) {
        return false;
    }
    MVRealFFT::Workspace workspace(kFrameLength);
    // Without a whole spectrogram: the frame before the block, then the block's frames.
    std::vector<float> block;
    std::vector<float> tile;
    try {
        if (spectrogram != nullptr) {
            spectrogram->resize(frames * kBinCount);
        } else {
            block.resize((kFrameBlock + 1) * kBinCount);
        }
        tile.resize((kFrameBlock + 1) * kBinCount);
        rms.resize(frames);
        for (std::vector<float>& sum : sums) {
            sum.resize(frames);
        }
    } catch (const std::bad_alloc&) {
        setError(error, bufferError());
        return false;
    }
    if (!workspace.valid()) {
        setError(error, bufferError());
        return false;
    }
    for (size_t first = 0; first < frames; first += kFrameBlock) {
        const size_t count = std::min(kFrameBlock, frames - first);
        const auto row = [&](size_t j) {
            if (spectrogram != nullptr) {
                return spectrogram->data() + j * kBinCount;
            }
            return block.data() + (j + 1 - first) * kBinCount;
        };
        double squares[kFrameBlock];
        frameSquares(samples, first, count, squares);
        for (size_t j = first; j < first + count; ++j) {
            rms[j] = logSpectrumFrame(*fft, workspace, window->data(), samples + j * kHop, squares[j - first], row(j));
        }
        addBandSums(first, count, kBinCount, row, tile.data(), sums);
        if (spectrogram == nullptr) {
            // The block's last frame is the next block's frame before.
            std::copy(row(first + count - 1), row(first + count - 1) + kBinCount, block.begin());
        }
    }
    return true;
}

} // namespace

bool MVMultiBandBuildLogSpectrogram(
    const float* samples, uint64_t frameCount, std::vector<float>& spectrogram, std::vector<float>& rms, MVError* error)
{
    const size_t frames = static_cast<size_t>(frameCount);
    if (samples == nullptr) {
        setError(error, inputError("分段音频不足，无法提取多带节奏证据。"));
        return false;
    }
    std::shared_ptr<const MVRealFFT> fft;
    const std::vector<float>* window = nullptr;
    if (!spectrumResources(frames, fft, window, error)) {
        return false;
    }
    MVRealFFT::Workspace workspace(kFrameLength);
    try {
        spectrogram.resize(frames * kBinCount);
        rms.resize(frames);
    } catch (const std::bad_alloc&) {
        setError(error, bufferError());
        return false;
    }
    if (!workspace.valid()) {
        setError(error, bufferError());
        return false;
    }
    for (size_t j = 0; j < frames; ++j) {
        double squares = 0.0;
        frameSquares(samples, j, 1, &squares);
        rms[j] = logSpectrumFrame(
            *fft, workspace, window->data(), samples + j * kHop, squares, spectrogram.data() + j * kBinCount);
    }
    return true;
}

namespace {

float energyRise(const float* rms, size_t frame)
{
    const float previous = frame > 0 ? rms[frame - 1] : 0.0f;
    return std::max(rms[frame] - previous, 0.0f);
}

MVRhythmEvidenceBundlePtr buildEnhancedBundle(const std::vector<float>& spectrogram, const std::vector<float>& rms,
    size_t frames, const std::string& prefix, double evidenceWeight, double frameRate, MVError* error)
{
    // The masks are used a frame and the one before at a time, so they are taken row by row
    // instead of being held whole (twice the spectrogram's size).
    BandCurves curves(6, frames);
    std::vector<float> percussiveRowBefore;
    std::vector<float> harmonicRowBefore;
    try {
        percussiveRowBefore.resize(kBinCount);
        harmonicRowBefore.resize(kBinCount);
    } catch (const std::bad_alloc&) {
        setError(error, bufferError());
        return nullptr;
    }
    const auto addFrame = [&](size_t j, const float* p, const float* h) {
        const size_t previous = j > 0 ? j - 1 : 0;
        const float* s = spectrogram.data() + j * kBinCount;
        const float* sPrevious = spectrogram.data() + previous * kBinCount;
        // Frame 0 compares with itself, so its flux is 0.
        const float* pPrevious = j > 0 ? percussiveRowBefore.data() : p;
        const float* hPrevious = j > 0 ? harmonicRowBefore.data() : h;
        float total = 0, percussiveTotal = 0, harmonicTotal = 0, percussiveLevel = 0, harmonicLevel = 0;
        float low = 0, mid = 0, high = 0;
        // One pass per band (no branch per bin); the totals still add up in bin order.
        const auto accumulate = [&](size_t first, size_t end, float& bandFlux) {
            for (size_t k = first; k < end; ++k) {
                const float percussive = s[k] * p[k];
                const float harmonic = s[k] * h[k];
                const float percussiveBefore = sPrevious[k] * pPrevious[k];
                const float harmonicBefore = sPrevious[k] * hPrevious[k];
                const float flux = std::max(s[k] - sPrevious[k], 0.0f);
                const float percussiveFlux = std::max(percussive - percussiveBefore, 0.0f);
                const float harmonicFlux = std::max(harmonic - harmonicBefore, 0.0f);
                total += flux;
                percussiveTotal += percussiveFlux;
                harmonicTotal += harmonicFlux;
                percussiveLevel += percussive;
                harmonicLevel += harmonic;
                bandFlux += percussiveFlux;
            }
        };
        accumulate(kFirstBandBin, kLastLowBin + 1, low);
        accumulate(kLastLowBin + 1, kLastMidBin + 1, mid);
        accumulate(kLastMidBin + 1, kBinCount, high);
        const float d = energyRise(rms.data(), j);
        const float r = rms[j];
        curves.activations[0][j] = 0.82f * low + 0.18f * d;
        curves.accents[0][j] = 0.68f * low + 0.32f * percussiveLevel;
        curves.activations[1][j] = 0.66f * mid + 0.14f * low + 0.2f * d;
        curves.accents[1][j] = 0.56f * mid + 0.22f * low + 0.22f * percussiveLevel;
        curves.activations[2][j] = 0.62f * high + 0.18f * mid + 0.2f * d;
        curves.accents[2][j] = 0.56f * high + 0.2f * mid + 0.24f * percussiveLevel;
        curves.activations[3][j] = 0.7f * percussiveTotal + 0.18f * total + 0.12f * d;
        curves.accents[3][j] = 0.52f * percussiveTotal + 0.48f * percussiveLevel;
        curves.activations[4][j] = 0.48f * total + 0.36f * percussiveTotal + 0.16f * d;
        curves.accents[4][j] = 0.46f * total + 0.3f * percussiveLevel + 0.24f * r;
        curves.activations[5][j] = 0.5f * harmonicTotal + 0.25f * mid + 0.25f * d;
        curves.accents[5][j] = 0.58f * harmonicLevel + 0.18f * percussiveLevel + 0.24f * r;
        std::copy(p, p + kBinCount, percussiveRowBefore.begin());
        std::copy(h, h + kBinCount, harmonicRowBefore.begin());
    };
    {
        MVBPMProfileScope stage("multiband_hpss");
        if (!MVHPSSTempoEvidenceExtractor::forEachMaskRow(
                spectrogram.data(), spectrogram.size(), frames, kBinCount, addFrame, error)) {
            return nullptr;
        }
    }
    FusedCurves fused;
    {
        MVBPMProfileScope stage("multiband_band_activation");
        fused = shapeAndFuse(curves, kEnhancedActivationFusion, kEnhancedAccentFusion);
    }
    MVBPMProfileScope stage("multiband_periodicity");
    return buildBundle(curves, std::move(fused), kEnhancedBands, prefix, evidenceWeight, frameRate);
}

bool startsWithSide(const std::string& prefix)
{
    return prefix.rfind("side", 0) == 0;
}

} // namespace

std::shared_ptr<const MVRealFFT> MVMultiBandSharedFFTSetup()
{
    static std::once_flag once;
    static std::shared_ptr<const MVRealFFT>* setup = nullptr;
    std::call_once(once, [] { setup = new std::shared_ptr<const MVRealFFT>(MVRealFFT::forSize(kFrameLength)); });
    return *setup;
}

const std::vector<float>* MVMultiBandSharedFFTWindow()
{
    static std::once_flag once;
    static const std::vector<float>* window = nullptr;
    std::call_once(once, [] {
        try {
            window = new std::vector<float>(MVHannWindowNormalized(kFrameLength));
        } catch (const std::bad_alloc&) {
            window = nullptr;
        }
    });
    return window;
}

namespace {

MVRhythmEvidenceBundlePtr fastBundleFromSums(FrameBandSums& sums, const float* rmsCurve, size_t frames,
    const std::string& identifierPrefix, double sampleRate, double evidenceWeight)
{
    BandCurves curves(4, frames);
    for (size_t j = 0; j < frames; ++j) {
        const float total = sums[kTotalFlux][j];
        const float level = sums[kTotalLevel][j];
        const float lowFlux = sums[kLowFlux][j];
        const float midFlux = sums[kMidFlux][j];
        const float highFlux = sums[kHighFlux][j];
        const float lowLevel = sums[kLowLevel][j];
        const float midLevel = sums[kMidLevel][j];
        const float highLevel = sums[kHighLevel][j];
        const float d = energyRise(rmsCurve, j);
        curves.activations[0][j] = 0.84f * lowFlux + 0.16f * d;
        curves.accents[0][j] = 0.58f * lowFlux + 0.42f * lowLevel;
        curves.activations[1][j] = 0.72f * midFlux + 0.1f * lowFlux + 0.18f * d;
        curves.accents[1][j] = 0.5f * midFlux + 0.18f * lowFlux + 0.32f * midLevel;
        curves.activations[2][j] = 0.68f * highFlux + 0.1f * midFlux + 0.22f * d;
        curves.accents[2][j] = 0.5f * highFlux + 0.16f * midFlux + 0.34f * highLevel;
        curves.activations[3][j]
            = 0.7f * total + 0.18f * (0.28f * lowFlux + 0.36f * midFlux + 0.36f * highFlux) + 0.12f * d;
        curves.accents[3][j] = 0.44f * total + 0.56f * level;
    }
    FusedCurves fused = shapeAndFuse(curves, kFastActivationFusion, kFastAccentFusion);
    return buildBundle(curves, std::move(fused), kFastBands, identifierPrefix, evidenceWeight, sampleRate / kHop);
}

} // namespace

bool MVMultiBandFastEvidenceIsClear(const MVRhythmEvidenceBundle& bundle)
{
    return bundle.periodicityStrength() >= 0.68 && bundle.pulseSalience() >= 0.46;
}

bool MVMultiBandShouldEstimateLocalPulse(bool allowEnhancedAnalysis, const MVRhythmEvidenceBundle& bundle)
{
    const double p = bundle.periodicityStrength();
    const double s = bundle.pulseSalience();
    if (allowEnhancedAnalysis) {
        return !(p >= 0.78 && s >= 0.52 && MVMultiBandClampUnit(0.56 * p + 0.44 * s) >= 0.7);
    }
    return !(p >= 0.7 && s >= 0.48);
}

MVRhythmEvidenceBundlePtr MVMultiBandRhythmExtractor::extractEvidence(const float* samples, uint64_t sampleCount,
    double sampleRate, const std::optional<std::string>& identifierPrefix, double evidenceWeight,
    bool allowEnhancedAnalysis, MVError* error)
{
    if (samples == nullptr || sampleCount < kFrameLength || !(sampleRate > 0) || !std::isfinite(sampleRate)) {
        setError(error, inputError("分段音频不足，无法提取多带节奏证据。"));
        return nullptr;
    }
    const uint64_t frames = (sampleCount - kFrameLength) / kHop + 1;
    if (frames < kMinimumRhythmFrames) {
        setError(error, inputError("分析段长度不足以建立稳定节奏证据。"));
        return nullptr;
    }
    const std::string prefix = identifierPrefix.value_or("signal");
    const double frameRate = sampleRate / kHop;

    // Only the enhanced level reads the whole spectrogram again; without it, a block of spectra
    // at a time is enough.
    const bool mayEnhance = allowEnhancedAnalysis && !startsWithSide(prefix);
    std::vector<float> spectrogram;
    std::vector<float> rms;
    FrameBandSums sums;
    {
        MVBPMProfileScope stage("multiband_fft_spectrogram");
        if (!buildSpectraAndBandSums(
                samples, static_cast<size_t>(frames), mayEnhance ? &spectrogram : nullptr, rms, sums, error)) {
            return nullptr;
        }
    }
    MVRhythmEvidenceBundlePtr fast;
    {
        MVBPMProfileScope stage("multiband_fast_evidence");
        fast = fastBundleFromSums(sums, rms.data(), static_cast<size_t>(frames), prefix, sampleRate, evidenceWeight);
    }
    if (startsWithSide(prefix)) {
        MVBPMProfileAddCount("fast_path_returned", 1);
        return fast;
    }
    if (!allowEnhancedAnalysis) {
        MVBPMProfileAddCount("core_fast_path_returned", 1);
        return fast;
    }
    if (MVMultiBandFastEvidenceIsClear(*fast)) {
        MVBPMProfileAddCount("fast_path_returned", 1);
        return fast;
    }
    MVBPMProfileAddCount("enhanced_hpss_path_used", 1);
    fast.reset();
    return buildEnhancedBundle(spectrogram, rms, static_cast<size_t>(frames), prefix, evidenceWeight, frameRate, error);
}

MVSegmentRhythmFeaturesPtr MVMultiBandRhythmExtractor::extractFeatures(const float* samples, uint64_t sampleCount,
    double sampleRate, MVRhythmicSegmentPtr segment, bool allowEnhancedAnalysis, MVError* error)
{
    const MVRhythmEvidenceBundlePtr bundle
        = extractEvidence(samples, sampleCount, sampleRate, std::string("mono"), 1.0, allowEnhancedAnalysis, error);
    if (bundle == nullptr) {
        return nullptr;
    }
    const double frameRate = sampleRate / kHop;
    const double p = bundle->periodicityStrength();
    const double s = bundle->pulseSalience();
    MVLocalPulseEstimatePtr estimate;
    if (MVMultiBandShouldEstimateLocalPulse(allowEnhancedAnalysis, *bundle)) {
        MVBPMProfileScope stage("multiband_local_pulse");
        estimate = MVLocalPulseEstimator::estimate(
            bundle->fusedActivationData(), frameRate, MVMultiBandClampUnit(0.58 * p + 0.42 * s));
    } else {
        MVBPMProfileAddCount("core_local_pulse_skipped", 1);
    }
    const double onsetDensity = segment != nullptr ? segment->onsetDensity() : 0.0;
    return MVSegmentRhythmFeatures::create(std::move(segment), frameRate, bundle->bandFeatures(),
        bundle->fusedActivationData(), bundle->fusedAccentData(),
        estimate != nullptr ? estimate->tempoCurveData() : std::vector<double>(),
        estimate != nullptr ? estimate->pulseCurveData() : std::vector<float>(), onsetDensity, p,
        estimate != nullptr ? estimate->dominantBPM() : 0.0, estimate != nullptr ? estimate->tempoStability() : 0.0);
}
