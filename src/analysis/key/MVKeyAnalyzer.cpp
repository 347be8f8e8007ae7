/*
 * Runs one key analysis from file to finished result: load the signal, let the detector fill a
 * record, then turn that record into an MVKeyAnalysisResult. Each step ends the run early with an
 * error, and cancellation is checked again between the steps so that it wins over a result.
 * Progress continues on one scale: loading ends at 0.24, where the detector's share begins.
 */
#include "analysis/key/MVKeyAnalyzer.h"

#include <chrono>
#include <cmath>

#include "analysis/key/MVKeyConfidenceCalibration.h"
#include "analysis/key/key_detector/key_detector_loudness.h"
#include "platform/MVNotFound.h"

namespace {

// Uses the steady clock, which is not affected when the system time is changed during a run.
double mv_elapsedSeconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The detector answers "too short" for a signal with nothing loud in it too; that signal has no
// key to find, which is a different failure from a clip too short to judge.
MVError mv_detectorFailure(int status, const MVKeyPCMData& signal)
{
    if (status == KEY_DETECTOR_TOO_SHORT) {
        bool anyLoud = true;
        // Only a scan that succeeds and finds nothing loud changes the answer. If the scan itself
        // fails, the detector's "too short" stands.
        if (key_detector_signal_has_loud_window(
                signal.samples.data(), signal.frameCount, signal.channelCount, signal.sampleRate, &anyLoud)
                == KEY_DETECTOR_OK
            && !anyLoud) {
            return MVKeyAnalyzerError(MVKeyAnalyzerErrorNoKey, MVKeyAnalyzerMessageForCode(MVKeyAnalyzerErrorNoKey));
        }
    }
    return MVKeyAnalyzerError(MVKeyAnalyzerErrorDetector, MVKeyAnalyzerLocalizedMessageForDetectorStatus(status));
}

// Gives the detector's plain function pointer access to the C++ handler. The context is the
// address of analyzeURL's own argument, which outlives the synchronous detector call.
bool mv_cancelBridge(void* handler)
{
    return MVKeyAnalyzerShouldCancel(*static_cast<const MVKeyCancellationHandler*>(handler));
}

} // namespace

MVResult<std::shared_ptr<const MVKeyAnalysisResult>> MVKeyAnalyzer::analyzeURL(const std::optional<MVURL>& url,
    int64_t selectedChannelIndex, const MVKeyProgressHandler& progressHandler,
    const MVKeyCancellationHandler& cancellationHandler)
{
    if (!url || !url->isFileURL()) {
        return MVKeyAnalyzerError(
            MVKeyAnalyzerErrorNotLocalFile, MVKeyAnalyzerMessageForCode(MVKeyAnalyzerErrorNotLocalFile));
    }
    auto loaded = selectedChannelIndex == MVNotFound
        ? MVKeyLoadReferencePCMData(*url, progressHandler, cancellationHandler)
        : MVKeyLoadPCMData(*url, selectedChannelIndex, progressHandler, cancellationHandler);
    if (!loaded) {
        return loaded.error();
    }
    if (MVKeyAnalyzerShouldCancel(cancellationHandler)) {
        return MVError::userCancelled();
    }
    // 0.24 is both the end of loading and the bridge's value for fraction 0, so the progress does
    // not jump when the detector takes over.
    MVKeyAnalyzerEmitProgress(progressHandler, MVKeyAnalyzerPhaseDescriptionForProgress(true, 0.24), 0.24);

    // The record is about 4 KB: kept off the stack of a queue's worker thread.
    auto record = std::make_unique<key_detector_result>();
    const MVKeyPCMData& signal = *loaded;
    // The clock starts after loading, so the stored duration leaves out reading and decoding.
    const auto start = std::chrono::steady_clock::now();
    // The detector asks the cancellation handler between frames, windows and slices.
    const int status
        = key_detector_detect_interleaved_f32_with_cancel(signal.samples.data(), signal.frameCount, signal.channelCount,
            signal.sampleRate, record.get(), progressHandler ? MVKeyAnalyzerDetectorProgressBridge : nullptr,
            const_cast<MVKeyProgressHandler*>(&progressHandler), cancellationHandler ? mv_cancelBridge : nullptr,
            const_cast<MVKeyCancellationHandler*>(&cancellationHandler));
    const double analysisDuration = mv_elapsedSeconds(start);
    // Has to be tested before the general failure below, which would report a cancellation as an
    // internal error of the detector.
    if (status == KEY_DETECTOR_CANCELLED) {
        return MVError::userCancelled();
    }
    if (status != KEY_DETECTOR_OK) {
        return mv_detectorFailure(status, signal);
    }
    // Catches a cancellation that arrives after the detector last asked, before completion is
    // reported.
    if (MVKeyAnalyzerShouldCancel(cancellationHandler)) {
        return MVError::userCancelled();
    }
    MVKeyAnalyzerEmitProgress(progressHandler, MVKeyAnalyzerPhaseDescriptionForProgress(true, 1.0), 1.0);
    return resultFromDetectorRecord(*record, analysisDuration);
}

MVResult<std::shared_ptr<const MVKeyAnalysisResult>> MVKeyAnalyzer::resultFromDetectorRecord(
    const key_detector_result& record, double analysisDuration)
{
    const key_candidate* best = MVKeyAnalyzerBestCandidate(&record);
    // The range must be checked here: the result's constructor clamps the tonic, so a -1 would
    // otherwise come out as 0 and pass for a found key.
    if (best == nullptr || best->tonic < 0 || best->tonic > 11) {
        return MVKeyAnalyzerError(MVKeyAnalyzerErrorNoKey, MVKeyAnalyzerMessageForCode(MVKeyAnalyzerErrorNoKey));
    }
    // The reported confidence is the calibrated one (it also stands in for the stability of a
    // result without a timeline); the detector's own sharp confidences stay inside the detector.
    const double calibrated = MVKeyCalibratedConfidence(record, *best);
    const double confidence = std::isfinite(calibrated) ? std::clamp(calibrated, 0.0, 1.0) : 0.0;
    // Modulation and stability are worked out from the segments before the list is moved into the
    // result below.
    MVKeyTimelineSegments segments = MVKeyAnalyzerTimelineSegmentsFromDetectorResult(&record);
    const bool hasModulation = MVKeyAnalyzerHasModulation(segments);
    const double stability = MVKeyAnalyzerStabilityFromTimelineSegments(segments, best->class_index, confidence);
    // An unusable reference falls back to 440 Hz here; the constructor alone would store 0.
    const double referenceA = std::isfinite(record.reference_a_hz) && record.reference_a_hz > 0.0f
        ? static_cast<double>(record.reference_a_hz)
        : 440.0;
    const double tuning = std::isfinite(record.tuning_offset) ? static_cast<double>(record.tuning_offset) : 0.0;
    // Trim bounds go in unchecked because the constructor replaces non-finite or reversed ones.
    return MVKeyAnalysisResult::create(true, best->tonic, best->is_minor == 1, confidence, stability, hasModulation,
        referenceA, tuning, static_cast<double>(record.trim_start_seconds),
        static_cast<double>(record.trim_end_seconds), std::move(segments), analysisDuration,
        MVKeyAnalyzerAlgorithmVersion, MVKeyAnalyzerDisplayLabelWithRelativeKeyFromCandidate(*best), std::nullopt);
}
