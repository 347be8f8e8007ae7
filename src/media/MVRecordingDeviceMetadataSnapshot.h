#pragma once

// The text metadata of one opened file, flattened for the recording-device detector: every
// entry of the container, its streams (with their strings-metadata side data), chapters and
// programs, the XML and bext chunks of WAV-family files and the file's own name, as ordered
// (source, key, value) fields. Gathering judges nothing; the detector does.
// Built on the prober's thread from FFmpeg contexts it keeps open for the call; the snapshot
// is a plain value afterwards, safe to share read-only between threads.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/MVFFmpegWaveMetadataProbe.h"
#include "platform/MVURL.h"

extern "C" {
struct AVDictionary;
struct AVFormatContext;
struct AVPacketSideData;
}

// One raw metadata entry. Sources: "format", "stream.N", "stream.N.strings_metadata",
// "chapter.N", "program.N", "riff.ixml", "riff.bext", "file".
struct MVRecordingDeviceMetadataField {
    std::string source;
    std::string key;
    std::string rawValue;

    bool operator==(const MVRecordingDeviceMetadataField&) const = default;
};

struct MVRecordingDeviceMetadataSnapshot {
    std::string containerFormatName;
    std::string containerFormatLongName;
    std::optional<std::string> fileName; // the file name without its extension, trimmed
    std::vector<MVRecordingDeviceMetadataField> fields; // in gathering order

    bool operator==(const MVRecordingDeviceMetadataSnapshot&) const = default;
};

// What one file may contribute from its tags and XML documents: no recorder writes a tenth of
// this, and detection runs every vendor rule over every field. The file-name fields come on top.
inline constexpr size_t MVRecordingDeviceMaximumGatheredFields = 512;
// Of one element name in one XML document, only the first this many count: a track list's
// repeated elements cannot crowd out the unique ones that follow it.
inline constexpr size_t MVRecordingDeviceMaximumFieldsPerXMLElementName = 32;

// Gathers the snapshot. `context` may be null (no FFmpeg fields), `waveProbe` is null for
// files outside the WAV family (no "riff.*" fields); the names are passed through.
MVRecordingDeviceMetadataSnapshot MVFFmpegRecordingDeviceMetadataSnapshotForURL(const MVURL& url,
    const AVFormatContext* context, const MVFFmpegWaveMetadataProbeResult* waveProbe,
    std::string_view containerFormatName, std::string_view containerFormatLongName);

// Steps of the gathering, exposed for tests. Each stops adding once `fields` holds
// MVRecordingDeviceMaximumGatheredFields.
void MVFFmpegAppendRecordingDeviceFieldsFromDictionary(
    std::vector<MVRecordingDeviceMetadataField>& fields, const AVDictionary* dictionary, std::string_view source);
// Only entries of type strings-metadata; their source is `source` + ".strings_metadata".
void MVFFmpegAppendRecordingDeviceFieldsFromSideData(std::vector<MVRecordingDeviceMetadataField>& fields,
    const AVPacketSideData* sideData, int count, std::string_view source);
// One field per leaf element (tag name, text) of each segment, left to right.
void MVFFmpegAppendRecordingDeviceFieldsFromXMLSegments(std::vector<MVRecordingDeviceMetadataField>& fields,
    const std::vector<std::string>& segments, std::string_view source);
// Trims the three texts; appends only when none is empty.
void MVFFmpegAppendRecordingDeviceField(std::vector<MVRecordingDeviceMetadataField>& fields,
    const std::optional<std::string>& source, const std::optional<std::string>& key,
    const std::optional<std::string>& value);
