#pragma once

// Which recorder or camera made a file, read from its text metadata. The detector cleans and
// classifies the fields of a metadata snapshot, builds scored candidates from the vendor
// rules, from manufacturer / model / serial fields read together, and from single fields
// that name a device, and keeps the best: a display name with a confidence, a resolution
// kind, the source keys it rests on, the matched rule, a reason when the answer is partial
// or missing, and a trace of the decision.
//
// Entry point for the file probe: `MVFFmpegDetectedRecordingDeviceResult` with the opened
// format context and the WAV chunk probe result. Detection never fails, keeps no state of its
// own (the rule list and the compiled-pattern cache are shared and thread-safe) and runs on
// the caller's thread; several files may be examined at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/MVRecordingDeviceMetadataSnapshot.h"
#include "media/MVRecordingDeviceVendorRules.h"

enum MVRecordingDeviceResolutionKind : int64_t {
    MVRecordingDeviceResolutionKindUnresolved = 0,
    // Vendor only, a single field other than a device field, or manufacturer or model alone.
    MVRecordingDeviceResolutionKindPartial = 1,
    // A model found by a rule, manufacturer and model together, or a device field.
    MVRecordingDeviceResolutionKindExact = 2,
    // Competing models of one vendor.
    MVRecordingDeviceResolutionKindAmbiguous = 3,
};

// A metadata field that survived cleaning.
struct MVRecordingDeviceCleanField {
    std::string source;
    std::string key;
    std::string normalizedKey;
    std::string rawValue;
    std::string cleanedValue; // never empty
    MVRecordingDeviceFieldKind kind = MVRecordingDeviceFieldKindOther;
};

// One match of a model or serial pattern. `field` points into the clean-field list the
// evidence was made from, which must outlive it.
struct MVRecordingDevicePatternEvidence {
    const MVRecordingDeviceCleanField* field = nullptr;
    std::string displayValue;
    std::string patternIdentifier;
    int64_t score = 0;
};

// All evidence of one pattern identifier within one rule.
struct MVRecordingDeviceEvidenceBucket {
    std::string patternIdentifier;
    std::string displayValue;
    int64_t totalScore = 0;
    int64_t bestFieldScore = 0;
    int64_t bestFieldKind = MVRecordingDeviceFieldKindOther;
    std::vector<std::string> sourceKeys;
};

struct MVRecordingDeviceCandidate {
    std::optional<std::string> displayName;
    std::optional<std::string> modelIdentifier;
    int64_t score = 0;
    int64_t confidence = 0;
    int64_t resolutionKind = MVRecordingDeviceResolutionKindUnresolved;
    std::vector<std::string> sourceKeys;
    std::optional<std::string> matchedRuleIdentifier;
    std::optional<std::string> fallbackReason;
    std::vector<std::string> decisionTrace;
};

struct MVRecordingDeviceDetectionResult {
    std::optional<std::string> displayName; // none when nothing was found
    int64_t confidence = 0; // 0 to 3
    int64_t resolutionKind = MVRecordingDeviceResolutionKindUnresolved;
    std::vector<std::string> sourceKeys;
    std::optional<std::string> matchedRuleIdentifier;
    std::optional<std::string> fallbackReason;
    std::vector<std::string> decisionTrace;

    // A result whose resolution kind follows from the rest: 0 without a name, 2 at
    // confidence 3, 1 otherwise; empty trace.
    static MVRecordingDeviceDetectionResult withDerivedResolutionKind(std::optional<std::string> displayName,
        int64_t confidence, std::vector<std::string> sourceKeys, std::optional<std::string> matchedRuleIdentifier,
        std::optional<std::string> fallbackReason);

    bool operator==(const MVRecordingDeviceDetectionResult&) const = default;
};

class MVRecordingDeviceDetector {
public:
    MVRecordingDeviceDetector() = delete;
    static MVRecordingDeviceDetectionResult detectFromSnapshot(const MVRecordingDeviceMetadataSnapshot& snapshot);
};

// Gathers the snapshot of an opened file and detects its recording device. `context` is the
// open demuxer (may be null), `waveProbe` the WAV chunk probe result for WAV-family files
// (null for others), the names the container's short and long names.
MVRecordingDeviceDetectionResult MVFFmpegDetectedRecordingDeviceResult(const MVURL& url, const AVFormatContext* context,
    const MVFFmpegWaveMetadataProbeResult* waveProbe, std::string_view containerFormatName,
    std::string_view containerFormatLongName);

// The steps of detection, each a function of its arguments only.
std::vector<MVRecordingDeviceCleanField> MVRecordingDeviceCleanSnapshotFields(
    const MVRecordingDeviceMetadataSnapshot& snapshot);
bool MVRecordingDeviceFieldValueShouldBeIgnored(const MVRecordingDeviceCleanField& field);
std::string MVRecordingDeviceSourceKeyForField(const MVRecordingDeviceCleanField& field);
std::optional<std::string> MVRecordingDeviceMatchedVendorDisplayNameForRule(
    const MVRecordingDeviceVendorRule& rule, const MVRecordingDeviceCleanField& field);
std::vector<MVRecordingDevicePatternEvidence> MVRecordingDevicePatternEvidenceFromFields(
    const std::vector<MVRecordingDeviceCleanField>& fields, const std::vector<MVRecordingDevicePatternEntry>& entries,
    bool serial);
std::vector<MVRecordingDeviceEvidenceBucket> MVRecordingDeviceBucketsFromPatternEvidence(
    const std::vector<MVRecordingDevicePatternEvidence>& evidence);
std::optional<MVRecordingDevicePatternEvidence> MVRecordingDeviceBestSerialEvidence(
    const std::vector<MVRecordingDevicePatternEvidence>& evidence);
std::optional<std::string> MVRecordingDeviceDisplayNameCombiningVendor(const std::optional<std::string>& vendor,
    const std::optional<std::string>& model, const std::optional<std::string>& serial);
std::optional<MVRecordingDeviceCandidate> MVRecordingDeviceCandidateFromRule(
    const MVRecordingDeviceVendorRule& rule, const std::vector<MVRecordingDeviceCleanField>& fields);
std::optional<std::string> MVRecordingDeviceCanonicalFieldValue(
    const std::vector<MVRecordingDeviceCleanField>& fields, int64_t kind);
std::optional<MVRecordingDeviceCandidate> MVRecordingDeviceGenericManufacturerModelCandidate(
    const std::vector<MVRecordingDeviceCleanField>& fields);
std::optional<MVRecordingDeviceCandidate> MVRecordingDeviceCandidateFromExplicitField(
    const MVRecordingDeviceCleanField& field);
std::optional<MVRecordingDeviceCandidate> MVRecordingDeviceBestCandidate(
    const std::vector<MVRecordingDeviceCandidate>& candidates);
std::string MVRecordingDeviceFallbackReason(const std::vector<MVRecordingDeviceCleanField>& fields);
// All candidates in ranking order (rules, generic, explicit fields), for diagnostics and tests.
std::vector<MVRecordingDeviceCandidate> MVRecordingDeviceCandidatesFromFields(
    const std::vector<MVRecordingDeviceCleanField>& fields);
