#pragma once

// What the shortcut and appearance preset files share: reading a small JSON file, writing one
// atomically with sorted keys, the "createdAt" and "createdBy" values, and choosing a free name
// when a preset is imported into its folder. Reentrant; callers use it on the main thread.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/MVError.h"
#include "platform/MVURL.h"

// The running program's marketing version ("0.1.0").
std::string MVApplicationMarketingVersion();

// {"app": "Morvane", "version": MVApplicationMarketingVersion()}.
nlohmann::json MVPresetCreatedByObject();

// Now as an ISO 8601 UTC date-time to the second ("2026-12-14T19:30:05Z"), "" when it cannot
// be formatted.
std::string MVPresetCreatedAtTimestamp();

// The whole file, or the file system's error. Only a regular file is read, opened without
// blocking (a FIFO handed over must not freeze the window); files above 16 MiB are refused (no
// preset is near that size), so a stray large file never fills memory.
MVResult<std::string> MVPresetReadFile(const std::filesystem::path& path);

// The JSON value of the text; none when it is not JSON (the root may be any JSON value) or nests
// deeper than 64 levels.
std::optional<nlohmann::json> MVPresetParseJSON(const std::string& text);

// Pretty-printed, keys sorted, written atomically. The encoder's failure (text that is not
// UTF-8) comes back as a Cocoa error 2048.
std::optional<MVError> MVPresetWriteJSONFile(const std::filesystem::path& path, const nlohmann::json& root);

// True when the standardized path of `url` lies inside (or below) the folder.
bool MVPresetURLLiesInsideFolder(const MVURL& url, const MVURL& folder);

// The file name to store an imported file under: its last path component, `fallbackBase`
// with the extension when that is empty, the extension appended when it has none.
std::string MVPresetFilenameFromURL(const MVURL& url, const std::string& fallbackBase, const std::string& extension);

// A name in the folder that no file uses yet: "Base.ext", then "Base 2.ext", "Base 3.ext", …
// The base is trimmed, `fallbackBase` when empty; the extension is the name's own, else
// `defaultExtension`.
MVURL MVPresetUniqueLibraryURLForFilename(const MVURL& folder, const std::string& filename,
    const std::string& fallbackBase, const std::string& defaultExtension);

// Copies a file to a place where nothing exists yet (never overwrites).
std::optional<MVError> MVPresetCopyFile(const std::filesystem::path& source, const std::filesystem::path& destination);

// A POSIX-domain error for errno `code` about `path`.
MVError MVPresetPOSIXError(int code, const std::string& path);
