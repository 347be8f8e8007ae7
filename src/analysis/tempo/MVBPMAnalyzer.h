#pragma once

// The program's one entry to tempo analysis: runs the tempo engine on a file with the user's
// preferred meter and turns the engine's dictionary into an MVBPMAnalysisResult, adding localized
// phase texts, cancellation, the exported tempo (snapped to the segments' consensus when that is
// clearly better), the display text, the non-musical test and the user notes.
//
// Threads: a call runs synchronously on its caller's thread (the tempo-analysis queue, never the
// interface thread) and calls both handlers there. Engine runs are one at a time process-wide, so
// a second call waits for the first. Cancellation is polled before the run, at every progress
// event, in the engine's inner loops (decoded chunks, segments, frame blocks: a cancelled run ends
// within milliseconds and lets the next one start) and after the run.
//
// Errors: the engine's and the rhythm components' texts are Chinese only; the ones that reach
// the user (invalid path, no lattice, too-short audio, out of memory, the drift note) are mapped
// by domain and code (the drift note by its reason) to localized pairs. No tempo in the audio is
// not an error: it is a result whose hasBPM is false with a note.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/tempo/BeatwrightAnalyzer.h"
#include "analysis/tempo/MVBPMAnalysisResult.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"

extern const std::string MVBPMAnalyzerErrorDomain; // "com.morvane.player.bpm-analyzer"
inline constexpr int64_t MVBPMAnalyzerErrorInvalidPayload = 22;
inline constexpr int64_t MVBPMAnalyzerErrorUnparsable = 5;

// Fraction 0..1 (never smaller than the previous one of the same call) and phase text (never absent).
using MVBPMProgressHandler = std::function<void(double fraction, const std::string& phase)>;
// Answers true when the analysis is to stop.
using MVBPMCancellationHandler = std::function<bool()>;

class MVBPMAnalyzer {
public:
    MVBPMAnalyzer() = delete;

    static const std::string& algorithmVersion();

    // A tempo result (hasBPM false when no reliable tempo exists), or null: after a cancellation
    // (no error written) or on failure (`error`, when given, holds the engine's or a component's
    // error, localized where known). `selectedChannelIndex` is accepted and has no effect: the
    // whole file is analysed. Only 3 or 4 over 4 (or over 0) is a preference; else automatic.
    // `grid` (may be null) receives the reported fit's beat grid when a tempo result is returned.
    static MVBPMAnalysisResultPtr analyzeURL(const std::optional<MVURL>& url, int64_t selectedChannelIndex,
        int64_t preferredMeterNumerator, int64_t preferredMeterDenominator, const MVBPMProgressHandler& progressHandler,
        const MVBPMCancellationHandler& cancellationHandler, MVError* error = nullptr,
        BeatwrightBeatGrid* grid = nullptr);
    // The same with an automatic meter.
    static MVBPMAnalysisResultPtr analyzeURL(const std::optional<MVURL>& url, int64_t selectedChannelIndex,
        const MVBPMProgressHandler& progressHandler, const MVBPMCancellationHandler& cancellationHandler,
        MVError* error = nullptr);
};

// The numerator when it is 3 or 4 and the denominator 4 or 0; else 0.
int64_t MVBPMAnalyzerSupportedPreferredMeter(int64_t numerator, int64_t denominator);

// Calls the handler (when there is one) with the fraction (NaN or infinite as 0, else clamped to
// 0..1) and the phase ("" when none).
void MVBPMAnalyzerEmitProgress(
    const MVBPMProgressHandler& handler, const std::optional<std::string>& phase, double fraction);

// The localized phase text of an engine stage key; "BPM analysis" for any other key.
std::string MVBPMAnalyzerLocalizedPhaseForStageKey(std::string_view stageKey);

// True when the engine's failure means that the audio has no reliable tempo (no error at all, or
// the engine's code 2), false for every other error. Told by domain and code only.
bool MVBPMAnalyzerShouldTreatCoreFailureAsNoResult(const std::optional<MVError>& engineError);

// The error as the user should read it: the known Chinese-only errors of the engine (codes 22, 2
// and 12) and the segment selector (code 22) get their localized pair; others are returned as
// they are.
MVError MVBPMAnalyzerLocalizedEngineError(const MVError& engineError);

// The record for audio without a reliable tempo; its detail is the (localized) error's
// description, or the no-tempo note.
MVBPMAnalysisResultPtr MVBPMAnalyzerNoResult(
    int64_t supportedMeter, const std::optional<MVError>& engineError, double seconds);

// The result from the engine's dictionary, or null with code 22 of MVBPMAnalyzerErrorDomain
// (written when `error` is given) when the answer is not a dictionary.
MVBPMAnalysisResultPtr MVBPMAnalyzerResultFromCorePayload(
    const BeatwrightJSON& answer, int64_t supportedMeter, MVError* error, double seconds);

// "3/4" or "4/4" give 3 or 4 over 4; anything else 0 over 0. Both outputs may be null.
void MVBPMAnalyzerParseMeterString(std::string_view text, int64_t* numerator, int64_t* denominator);

// The consensus local tempo when the fit is strong, the consensus lies within 0.6 BPM, is
// near-integer and the tempo is not; else the tempo.
double MVBPMAnalyzerResolvedExportedBPM(
    const BeatwrightJSON& result, double bpm, double confidence, double beatConfidence, double gridResidual);
// The mean of the segments' selected routes' local tempi when they agree within 0.35 BPM; else 0.
double MVBPMAnalyzerConsensusDominantLocalBPM(const BeatwrightJSON& result);
// "" for no tempo; no decimals within 0.045 of an integer, one within 0.005 of a tenth, else two.
std::string MVBPMAnalyzerDisplayStringForBPM(double bpm);
// True for audio without musical rhythm (weak segment metrics, and no low risk to outweigh them).
bool MVBPMAnalyzerPayloadLooksNonMusical(const BeatwrightJSON& answer);
// False only when the engine measured the audio and found no pulse in it ("pulseEvidence"
// "hasPulse" false); such a result is reported as no tempo.
bool MVBPMAnalyzerPayloadHasPulse(const BeatwrightJSON& answer);
// The value's double reading (numbers, booleans, leading decimal text); else 0.
double MVBPMAnalyzerPayloadDouble(const BeatwrightJSON& dictionary, std::string_view key);
// The largest finite value of `key` over the segment diagnostics, at least 0.
double MVBPMAnalyzerMaxSegmentMetric(const BeatwrightJSON& result, std::string_view key);
