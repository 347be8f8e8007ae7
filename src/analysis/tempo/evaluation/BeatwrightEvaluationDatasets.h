#pragma once

// The input of an offline tempo evaluation: a list of dataset entries, each an audio file with,
// when known, its true tempo and meter. Entries come from a folder (the audio files directly in
// it, the truth written into their names: 四128.wav, 三96.5(2).mp3) or from a JSON manifest
// that lists files relative to a base folder and may give the truth per file. Both lists come
// back sorted by target tempo, then by name with digit runs compared by value.
//
// An entry is a JSON object: "filePath", "fileName" and, when the truth is known, "targetMeter"
// (integer), "targetMeterDisplay" ("3/4" or "4/4"), "targetBPM" (number), "variantIndex"
// (integer, 1 or more) and "hasVariant" (integer 1 or 0).
//
// Stateless apart from the compiled name pattern (made once, then only read); any thread.
// Errors are in the engine's domain with Chinese descriptions, or the system's own error of a
// failed listing, read or parse. No function checks that the audio files exist.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/tempo/BeatwrightJSON.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"

// "mp3", "wav", "flac", "m4a", "aif", "aiff", "ogg", "aac".
const std::vector<std::string>& BeatwrightAudioExtensions();
// Whether the lower-cased path extension is one of the audio extensions.
bool BeatwrightIsAudioURL(const std::optional<MVURL>& url);

// The name pattern of the ground truth, matched against the whole file name.
inline constexpr const char* BeatwrightGroundTruthPattern = "^(三|四)(\\d+(?:\\.\\d+)?)(?:\\((\\d+)\\))?\\.[^.]+$";

// The five ground-truth keys of a matching file name; none when the name does not match (or its
// tempo does not fit a double). Digits of any script count by their value.
std::optional<BeatwrightJSON> BeatwrightParseGroundTruth(std::string_view fileName);

// A new list: ascending "targetBPM" (absent counts as 0), then "fileName" in natural order
// (absent counts as ""); entries that compare equal keep their order.
BeatwrightJSON BeatwrightSortedDatasetEntries(const BeatwrightJSON& entries);

// The key's value when `object` is an object and the value a text; none otherwise.
std::optional<std::string> BeatwrightManifestStringValue(const BeatwrightJSON& object, std::string_view key);

// The manifest's base folder: the value of the variable named by "folderEnvironmentVariable"
// (and nothing else when one is named), else "folder" (absolute, or relative to the manifest's
// folder), else "relativeFolder" beside the manifest; standardised ("~" expanded, "." and ".."
// resolved). None when there is no base.
std::optional<std::string> BeatwrightManifestBasePath(
    const BeatwrightJSON& manifest, const std::optional<MVURL>& manifestURL);

// The path of a manifest item's file: an absolute "filePath", else "filePath" or "relativePath"
// joined to the base folder; none when the manifest names a variable that gives no base, or the
// item cannot be placed.
std::optional<std::string> BeatwrightManifestResolvedFilePath(
    const BeatwrightJSON& item, const BeatwrightJSON& manifest, const std::optional<MVURL>& manifestURL);

// The audio files directly inside the folder (hidden files and subfolders skipped), with the
// truth of their names, sorted. An empty list on failure: code 22 for a missing or non-file URL,
// the system's error for a folder that cannot be listed.
BeatwrightJSON BeatwrightDatasetEntriesForFolderURL(const std::optional<MVURL>& folderURL, MVError* error = nullptr);

// The usable items of a manifest (objects with a path that has an audio extension), the truth of
// their names overridden by their own "targetMeter", "targetBPM" and "variantIndex", sorted.
// An empty list on failure: code 22 for a missing or non-file URL, the system's error for a
// file that cannot be read, the parser's error for one that is not JSON; an empty file or a top
// level that is not an object gives an empty list without error.
BeatwrightJSON BeatwrightDatasetEntriesForManifestURL(
    const std::optional<MVURL>& manifestURL, MVError* error = nullptr);

// Reads a whole file of at most 64 MiB; the system's error otherwise. Shared with the batch
// evaluation, which reads its manifests and baselines the same way.
MVResult<std::string> BeatwrightReadWholeFile(const std::string& path);
