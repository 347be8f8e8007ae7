/*
 * Turns the places a playlist item may lie into what a subtitle lookup needs: path keys for stored
 * associations, one identity key, and audio URLs beside which a sidecar is sought. The sidecar
 * search takes those URLs in order, lists each new folder and returns the first name that matches.
 * Order carries the priority throughout, so the location list and the sorted folder names decide
 * which file wins.
 */
#include "app/mainwindow/subtitles/MVSubtitleTrackKeys.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "foundation/MVFileLocation.h"
#include "foundation/MVSupportedMediaTypes.h"
#include "platform/MVText.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::optional<MVURL>> itemLocations(const MVPlaylistItemPtr& item)
{
    // The order is a ranking: keys and candidate URLs keep it, so a sidecar beside the original
    // source wins over one beside the item's current file.
    return {item->resolvedOriginalURL(), item->originalURL(), item->resolvedFileURL(), item->fileURL()};
}

// The last path component without its extension, lower-cased.
std::string lowercasedBaseName(const std::string& name)
{
    // Only the last dot counts: "Song.en.srt" gives "song.en", which does not equal "song". A name
    // whose only dot is its first character stays whole.
    const size_t dot = name.rfind('.');
    return MVTextLowercase(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
}

} // namespace

std::vector<std::string> MVSubtitleAssociationKeysForTrackItem(const MVPlaylistItemPtr& item)
{
    std::vector<std::string> keys;
    if (!item) {
        return keys;
    }
    for (const std::optional<MVURL>& location : itemLocations(item)) {
        if (!location) {
            continue;
        }
        std::string key = MVNormalizedPathKeyForURL(location);
        // Several locations may normalise to the same path, so a key is taken only once; with at
        // most four entries a linear search is enough.
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(std::move(key));
        }
    }
    return keys;
}

std::string MVSubtitlePrimaryTrackIdentityKey(const MVPlaylistItemPtr& item)
{
    if (!item) {
        return std::string();
    }
    // Uses only the resolved locations; with neither usable the result is whatever key the second
    // call gives, possibly empty.
    std::string key = MVNormalizedPathKeyForURL(item->resolvedOriginalURL());
    return !key.empty() ? key : MVNormalizedPathKeyForURL(item->resolvedFileURL());
}

std::vector<MVURL> MVSubtitleCandidateAudioURLsForTrackItem(const MVPlaylistItemPtr& item)
{
    std::vector<MVURL> candidates;
    if (!item) {
        return candidates;
    }
    for (const std::optional<MVURL>& location : itemLocations(item)) {
        const std::optional<MVURL> normalized = MVNormalizedFileURL(location);
        if (normalized && normalized->isFileURL()
            && std::find(candidates.begin(), candidates.end(), *normalized) == candidates.end()) {
            candidates.push_back(*normalized);
        }
    }
    return candidates;
}

std::vector<std::string> MVSortedVisibleDirectoryEntryNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return names;
    }
    for (const fs::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        if (!name.empty() && name.front() != '.') {
            names.push_back(std::move(name));
        }
    }
    // Byte order of UTF-8 is code-point order.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<MVURL> MVAutoDetectedSubtitleURLForCandidateAudioURLs(const std::vector<MVURL>& candidates)
{
    std::set<std::string> searched;
    for (const MVURL& candidate : candidates) {
        if (MVFileURLIsInProtectedAppDataLocation(candidate)) {
            continue;
        }
        const MVURL folder = candidate.URLByDeletingLastPathComponent();
        const std::string folderKey = MVNormalizedPathKeyForURL(folder);
        // The insert fails for a folder already searched, so candidates lying side by side cost
        // one listing.
        if (folderKey.empty() || !searched.insert(folderKey).second) {
            continue;
        }
        const std::vector<std::string> names = MVSortedVisibleDirectoryEntryNames(folderKey);
        if (names.empty()) {
            continue;
        }
        const std::string baseName = lowercasedBaseName(candidate.lastPathComponent());
        for (const std::string& name : names) {
            const MVURL entry = folder.URLByAppendingPathComponent(name, false);
            std::error_code statusError;
            // The directory test comes last because it alone asks the file system here. When the
            // status cannot be read it answers false, and the entry is still accepted.
            if (MVSubtitleFileURLHasSupportedExtension(entry) && lowercasedBaseName(name) == baseName
                && !fs::is_directory(entry.path(), statusError)) {
                return MVNormalizedFileURL(entry);
            }
        }
    }
    return std::nullopt;
}
