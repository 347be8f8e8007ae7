#pragma once

// Turning managed items back into ordinary items that point at the files their copies were made
// from. Pure functions over values: any thread may call them.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/MVFileLocation.h"
#include "library/MVPlaylistItem.h"

std::vector<MVPlaylistItemPtr> MVManagedLibraryItemsByDisablingManagedModeWithTrackOrigins(
    const std::vector<MVPlaylistItemPtr>& items, const std::optional<MVURL>& folderURL,
    const std::map<std::string, MVURL>& originURLsByRelativePath,
    const std::map<std::string, MVFileLocationDescriptor>& descriptorsByRelativePath);
std::vector<MVPlaylistItemPtr> MVManagedLibraryItemsByDisablingManagedMode(const std::vector<MVPlaylistItemPtr>& items);
std::optional<MVURL> MVManagedLibraryResolvedOriginalURL(const MVPlaylistItem& item,
    const std::optional<MVURL>& folderURL, const std::map<std::string, MVURL>& originURLsByRelativePath,
    const std::map<std::string, MVFileLocationDescriptor>& descriptorsByRelativePath);
std::optional<MVFileLocationDescriptor> MVManagedLibraryResolvedOriginalLocationDescriptor(const MVPlaylistItem& item,
    const std::optional<MVURL>& folderURL,
    const std::map<std::string, MVFileLocationDescriptor>& descriptorsByRelativePath,
    const std::optional<MVURL>& resolvedOriginURL);
bool MVManagedLibraryOriginalFileExists(const std::optional<MVURL>& url);

// The files that switching managed mode off would leave in the folder, by the removal's own rule:
// everything but the two hidden files and the copies whose origin still holds the audio outside
// the folder (files dropped in, copies whose original is gone). Relative paths of the folder's
// entries, sorted. Reads the file system; any thread.
std::vector<std::string> MVManagedLibraryFilesKeptByRemovingManagedFolder(
    const std::optional<MVURL>& folderURL, const std::map<std::string, MVURL>& originURLsByRelativePath);
