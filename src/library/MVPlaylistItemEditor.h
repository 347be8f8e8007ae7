#pragma once

// The mutable copy of a playlist item that an edit block changes. It holds every stored field
// of the item under the same name (no `hasBPM`, which is derived from `bpm`, and no `fileURL`),
// normalises nothing and accepts any value: the new item is built by the designated
// initializer, which applies every rule again. An editor lives only inside one
// `MVPlaylistItem::itemByApplyingEditor` call, on the caller's thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/MVPlaylistItem.h"

struct MVPlaylistItemEditor {
    // Every field from the item's property of the same name.
    explicit MVPlaylistItemEditor(const MVPlaylistItem& item);

    std::optional<MVURL> originalURL;
    std::optional<MVURL> managedURL;
    bool managed = false;
    std::optional<MVFileLocationDescriptor> originalLocationDescriptor;
    std::optional<std::string> title;
    double duration = 0;
    bool playable = false;
    std::optional<std::string> errorMessage;
    std::optional<std::string> metadataSignature;
    int64_t playbackChannelIndex = MVNotFound;
    int64_t sourceChannelCount = 0;
    int64_t sampleRate = 0;
    int64_t bitDepth = 0;
    int64_t bitDepthKind = 0;
    int64_t bitRate = 0;
    int64_t channelCount = 0;
    // None is read as the empty list.
    std::optional<std::vector<std::string>> sourceChannelRoleKeys;
    std::optional<std::string> formatDisplayName;
    std::optional<std::string> artist;
    std::optional<std::string> trackNote;
    double metadataTempo = 0;
    std::optional<std::string> codecName;
    std::optional<std::string> timecodeRange;
    std::optional<std::string> timecodeFrameRate;
    std::vector<int64_t> finderLabelNumbers;
    std::optional<std::string> recordingDevice;
    double bpm = 0;
    double bpmConfidence = 0;
    std::optional<std::string> bpmAlgorithmVersion;
    int64_t detectedMeterNumerator = 0;
    int64_t detectedMeterDenominator = 0;
    int64_t preferredMeterNumerator = 0;
    int64_t preferredMeterDenominator = 0;
    double meterConfidence = 0;
    bool meterWasOverridden = false;

    // The designated initializer's arguments taken from the editor, in its order.
    MVPlaylistItemArguments initializerArguments() const;
};

// The editor's note rule, the same as the item's: one line, trimmed, none when empty.
std::optional<std::string> MVPlaylistItemEditorNormalizedTrackNote(const std::optional<std::string>& note);
std::optional<std::string> MVPlaylistItemEditorNormalizedTrackNote(const MVValue* value);
