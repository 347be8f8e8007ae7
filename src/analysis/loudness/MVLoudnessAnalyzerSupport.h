#pragma once

// The steps of a loudness measurement, as free functions that the analyzer and the
// measurement (MVLoudnessMeasurement.h) are built from, exposed for tests and benchmarks.
// K-weighting (two biquads, double precision, direct form I, the 48 kHz coefficients at every
// rate), 100 ms blocks, momentary (4 blocks) and short-term (30 blocks) windows with running
// sums, and the lists of window powers that the gating and the loudness range read.
// Pure functions over caller-owned state; any thread, nothing shared.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/MVAudioDecodeContract.h"
#include "platform/MVError.h"

extern const std::string MVLoudnessAnalyzerAlgorithmVersion; // "itu-bs1770-5-ebumode-2026.04.21-momentary-lra"
extern const std::string MVLoudnessAnalyzerErrorDomain; // "com.morvane.player.loudness-analyzer"

enum MVLoudnessAnalyzerErrorCode : int64_t {
    MVLoudnessAnalyzerErrorNotLocalFile = 1000,
    MVLoudnessAnalyzerErrorDecoderOpen = 1001,
    MVLoudnessAnalyzerErrorInvalidSampleRate = 1002,
    MVLoudnessAnalyzerErrorStateAllocation = 1003,
    MVLoudnessAnalyzerErrorResamplerAllocation = 1004,
    MVLoudnessAnalyzerErrorDecode = 1005,
    // No 400 ms window with weighted power: too short, digital silence or only weight-0 channels.
    MVLoudnessAnalyzerErrorTooShort = 1006,
    // Every window at or below -70 LUFS.
    MVLoudnessAnalyzerErrorNoGatedBlocks = 1007,
    MVLoudnessAnalyzerErrorNonFiniteFigure = 1008,
    MVLoudnessAnalyzerErrorUnknown = 1009,
    MVLoudnessAnalyzerErrorInvalidBuffer = 1016,
    MVLoudnessAnalyzerErrorBufferAllocation = 1017,
    MVLoudnessAnalyzerErrorInvalidResamplerParameters = 1018,
    MVLoudnessAnalyzerErrorResamplerInit = 1019,
    MVLoudnessAnalyzerErrorOversampling = 1020,
    MVLoudnessAnalyzerErrorResamplerFlush = 1021,
};

struct MVLoudnessBiquadCoefficients {
    double b0;
    double b1;
    double b2;
    double a1;
    double a2;
};

// K-weighting stage 1 (high shelf) and stage 2 (RLB high-pass), for 48 kHz.
inline constexpr MVLoudnessBiquadCoefficients MVLoudnessShelvingCoefficients
    = {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
inline constexpr MVLoudnessBiquadCoefficients MVLoudnessHighPassCoefficients
    = {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};

inline constexpr int64_t MVLoudnessMomentaryWindowBlocks = 4;
inline constexpr int64_t MVLoudnessShortTermWindowBlocks = 30;

// Filter memories of one channel, all zero at the start.
struct MVLoudnessFilterState {
    double stage1X1 = 0.0;
    double stage1X2 = 0.0;
    double stage1Y1 = 0.0;
    double stage1Y2 = 0.0;
    double stage2X1 = 0.0;
    double stage2X2 = 0.0;
    double stage2Y1 = 0.0;
    double stage2Y2 = 0.0;
};

// Block and window state of one measurement, all zero at the start.
struct MVLoudnessWindowState {
    double shortTermBlocks[MVLoudnessShortTermWindowBlocks] = {};
    double momentaryBlocks[MVLoudnessMomentaryWindowBlocks] = {};
    uint64_t shortTermPosition = 0;
    uint64_t shortTermCount = 0;
    uint64_t momentaryPosition = 0;
    uint64_t momentaryCount = 0;
    double shortTermSum = 0.0;
    double momentarySum = 0.0;
    double blockSum = 0.0;
    uint64_t blockFrameCount = 0;
    double shortTermMaxPower = 0.0;
    double momentaryMaxPower = 0.0;
    bool hasShortTermMax = false;
    bool hasMomentaryMax = false;
    // Complete blocks measured so far (tells "too short" from "nothing to measure").
    uint64_t completeBlockCount = 0;
};

using MVLoudnessProgressHandler = std::function<void(double progress, const std::string& phase)>;
using MVLoudnessCancellationHandler = std::function<bool()>;

// An error of MVLoudnessAnalyzerErrorDomain; without a message, "Loudness analysis failed.".
MVError MVLoudnessAnalyzerError(int64_t code, std::optional<std::string> message = std::nullopt);
// The localized text of one of the codes above (1009's text for an unknown code).
std::string MVLoudnessAnalyzerMessageForCode(int64_t code);
std::string MVLoudnessAnalyzerNoMeasurementMessage();

// Calls the handler (when there is one) with the progress clamped to 0..1 (non-finite: 0).
void MVLoudnessAnalyzerEmitProgress(
    const MVLoudnessProgressHandler& handler, const std::optional<std::string>& phase, double progress);
std::string MVLoudnessAnalyzerPhaseDescriptionForProgress(double progress);

// The whole file in its own layout for MVAudioNoSelectedChannelIndex, else that one channel.
std::shared_ptr<const MVAudioDecodeContract> MVLoudnessAnalyzerDecodeContractForSelectedChannel(int64_t channelIndex);

// Trimmed of white space and new lines, upper-cased; "" for none.
std::string MVLoudnessAnalyzerNormalizedRoleKey(std::optional<std::string_view> key);
// The normalized key at the index; "" when the index is outside the list.
std::string MVLoudnessAnalyzerRoleKeyAtIndex(const std::vector<std::string>& keys, int64_t index);
// One key per channel; "CH<n>" (1-based) where the list gives none.
std::vector<std::string> MVLoudnessAnalyzerResolvedRoleKeys(const std::vector<std::string>& keys, int64_t channelCount);

// Frames in 100 ms: llround(rate x 0.1), at least 1; 4800 for a rate that is not positive.
int64_t MVLoudnessAnalyzerMeasurementBlockFrames(int32_t sampleRate);
bool MVLoudnessAnalyzerShouldCancel(const MVLoudnessCancellationHandler& handler);

// K-weights the frames, collects blocks and windows, raises the maxima and appends the window
// powers to the lists. `weights` and `filters` hold one entry per channel. Does nothing when
// a pointer is missing or a count is not positive.
void MVLoudnessAnalyzerProcessMeasurementFrames(const float* samples, int64_t frameCount, int64_t channelCount,
    int64_t blockFrames, const double* weights, MVLoudnessFilterState* filters, MVLoudnessWindowState* window,
    std::vector<double>* momentaryPowers, std::vector<double>* shortTermPowers);
// The same for `frameCount` frames of digital silence through filters at rest (every state
// value 0): they add no energy and leave the filters at rest, so only the blocks are counted.
void MVLoudnessAnalyzerProcessSilentFrames(int64_t frameCount, int64_t blockFrames, MVLoudnessWindowState* window,
    std::vector<double>* momentaryPowers, std::vector<double>* shortTermPowers);
// Whether every state value of the filters is 0 (a signal has died away or never began).
bool MVLoudnessAnalyzerFiltersAtRest(const MVLoudnessFilterState* filters, int64_t channelCount);
// Appends a power that is finite and positive; ignores any other.
void MVLoudnessAnalyzerAppendWindowMeanPower(std::vector<double>* powers, double power);
// -0.691 + 10 log10(P) for a finite positive P, minus infinity otherwise.
double MVLoudnessAnalyzerLoudnessFromMeanPower(double power);

// Entries reserved up front for the two power lists from a file's duration (0 when unknown):
// ten per second, at least 4 (short-term: 29 fewer, at least 1), at most one hour's worth.
int64_t MVLoudnessAnalyzerReservedMomentaryPowers(double duration);
int64_t MVLoudnessAnalyzerReservedShortTermPowers(double duration);

// BS.1770 gating of the momentary powers: the absolute gate (> -70 LUFS), then the relative
// gate (> mean - 10 LU). 1006 for an empty list (said as "too short" only when fewer than 4
// complete blocks were measured, otherwise as "no reliable result"), 1007 when nothing passes
// the absolute gate.
MVResult<double> MVLoudnessAnalyzerIntegratedLoudness(
    const std::vector<double>& momentaryPowers, uint64_t completeBlockCount);
