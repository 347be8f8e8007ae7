#pragma once

// The steps of a key analysis, as free functions that MVKeyAnalyzer is built from, open to tests:
// errors and their texts, progress and its phase texts, the two ways of loading the signal, and
// the turning of the detector's record into labels, a timeline, a modulation flag and stability.
// Any thread; nothing shared. Loaders run synchronously and call the handlers on their thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/key/MVKeyTimelineSegment.h"
#include "analysis/key/key_detector/key_detector.h"
#include "media/MVAudioDecodeContract.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"

class MVFFmpegDecoder;

extern const std::string MVKeyAnalyzerErrorDomain; // "com.morvane.player.key-analyzer"
extern const std::string MVKeyAnalyzerAlgorithmVersion; // "tonewright-detector-2026.04.20-key2-reference-input"

enum MVKeyAnalyzerErrorCode : int64_t {
    MVKeyAnalyzerErrorMissingBuffer = 1000,
    MVKeyAnalyzerErrorNoSamples = 1001,
    MVKeyAnalyzerErrorBufferLength = 1002,
    MVKeyAnalyzerErrorInvalidSampleRate = 1003,
    MVKeyAnalyzerErrorNotLocalFile = 1004,
    MVKeyAnalyzerErrorDetector = 1005,
    MVKeyAnalyzerErrorNoKey = 1006,
};

using MVKeyProgressHandler = std::function<void(double progress, const std::string& phase)>;
using MVKeyCancellationHandler = std::function<bool()>;

// The signal handed to the detector: interleaved 32-bit floats.
struct MVKeyPCMData {
    std::vector<float> samples;
    uint64_t frameCount = 0;
    int32_t channelCount = 0;
    int32_t sampleRate = 0;
};

// An error of the domain with the message; without one, "Key analysis failed.".
MVError MVKeyAnalyzerError(int64_t code, std::optional<std::string> message = std::nullopt);
// The localized text of one of the codes 1000 to 1004 and 1006 (1005 takes a detector status).
std::string MVKeyAnalyzerMessageForCode(int64_t code);
// The text of code 1005 for a detector or reader status.
std::string MVKeyAnalyzerLocalizedMessageForDetectorStatus(int status);
// Why a file's audio cannot be read, from what its header declares (no audio channels, more
// than can be decoded, a sample rate outside the bounds), in the interface language; none when
// the header declares nothing wrong.
std::optional<std::string> MVKeyAnalyzerUnreadableFormatMessage(const MVURL& url);
// The most channels a file may declare and still be decoded.
inline constexpr int64_t MVKeyAnalyzerMaximumSourceChannelCount = 512;

bool MVKeyAnalyzerShouldCancel(const MVKeyCancellationHandler& handler);
// Calls the handler (when there is one) with the value clamped to 0..1 (not finite: 0).
void MVKeyAnalyzerEmitProgress(
    const MVKeyProgressHandler& handler, const std::optional<std::string>& phase, double value);
// Loading: "Reading file metadata" below 0.1, then "Decoding audio". Analysing: "Preprocessing
// and trim analysis" below 0.36, "Estimating key and A reference" below 0.82, then "Finalizing
// result".
std::string MVKeyAnalyzerPhaseDescriptionForProgress(bool analysing, double value);
// The detector's progress callback: `context` is a const MVKeyProgressHandler* (or null); the
// detector's fraction p is reported as 0.24 + 0.72 p with the analysing text.
void MVKeyAnalyzerDetectorProgressBridge(void* context, double fraction);

// The whole file at 22,050 Hz through the detector's file reader.
MVResult<MVKeyPCMData> MVKeyLoadReferencePCMData(
    const MVURL& url, const MVKeyProgressHandler& progress, const MVKeyCancellationHandler& cancellation);
// One source channel at the decoder's rate through the media decoder.
MVResult<MVKeyPCMData> MVKeyLoadPCMData(const MVURL& url, int64_t channelIndex, const MVKeyProgressHandler& progress,
    const MVKeyCancellationHandler& cancellation);

MVAudioOutputMode MVKeyAnalyzerDecoderOutputModeForSelectedChannel(int64_t channelIndex);
std::shared_ptr<const MVAudioDecodeContract> MVKeyAnalyzerDecodeContractForSelectedChannel(int64_t channelIndex);
// The decoder's duration when finite and > 0, else 0.
double MVKeyAnalyzerResolvedDecoderDuration(const MVFFmpegDecoder* decoder);
// Floats to reserve before decoding: ceil(duration x rate) x channels, the duration capped at one
// hour (a longer file grows the buffer as it decodes); 0 when the product is not finite and > 0.
uint64_t MVKeyAnalyzerReservedSampleCount(double duration, int32_t sampleRate, int32_t channelCount);

// The first candidate (within candidate_count) whose class is best_class; the first candidate
// when none matches; null for no record or no candidates.
const key_candidate* MVKeyAnalyzerBestCandidate(const key_detector_result* record);
// "A minor" and its relative "C major"; "" for a tonic outside 0..11.
std::string MVKeyAnalyzerDisplayLabelFromCandidate(const key_candidate& candidate);
std::string MVKeyAnalyzerRelativeLabelFromCandidate(const key_candidate& candidate);
// "A minor / C major", the label alone when the relative label is empty.
std::string MVKeyAnalyzerDisplayLabelWithRelativeKeyFromCandidate(const key_candidate& candidate);
// One segment per record segment with a finite start and end, in order.
MVKeyTimelineSegments MVKeyAnalyzerTimelineSegmentsFromDetectorResult(const key_detector_result* record);
// More than one segment and two classes (MVNotFound ignored) that differ.
bool MVKeyAnalyzerHasModulation(const MVKeyTimelineSegments& segments);
// The share of the timeline's duration in `classIndex`; `fallback` without segments, for
// MVNotFound, or when the total is not finite and > 0.
double MVKeyAnalyzerStabilityFromTimelineSegments(
    const MVKeyTimelineSegments& segments, int64_t classIndex, double fallback);
