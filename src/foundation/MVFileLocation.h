#pragma once

// File locations: the normal form of file URLs and their path keys, containment tests, the
// file location descriptor that finds a file again after its volume was mounted at another
// place or under another name, and the resolver that turns a stored URL back into the file that
// is there now. Volumes come from MVCurrentMountedVolumeSource().
// Free functions without state: every call asks the file system again. Any thread may call them.
// Nothing here reports errors: unusable input gives none, false or "".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVURL.h"
#include "platform/MVValue.h"

// What is stored beside a file URL. Every present entry is non-empty; a descriptor without
// entries is represented as none.
struct MVFileLocationDescriptor {
    std::optional<MVValue::Data> bookmarkData; // "bookmarkData"
    std::optional<std::string> volumeUUID; // "volumeUUID"
    std::optional<std::string> volumeName; // "volumeName"
    std::optional<std::string> volumeRelativePath; // "volumeRelativePath": below the volume root, no leading "/"

    bool isEmpty() const { return !bookmarkData && !volumeUUID && !volumeName && !volumeRelativePath; }
    // The stored form: a dictionary with the present entries.
    MVValue dictionaryValue() const;
    bool operator==(const MVFileLocationDescriptor&) const = default;
};

// "." and ".." components and doubled separators removed; symbolic links are not resolved and
// letter case is kept. A URL that is not a file URL is returned unchanged.
std::optional<MVURL> MVNormalizedFileURL(const std::optional<MVURL>& url);
// The path of the normalised URL; its text when it has no path; "" for none. Compared exactly.
std::string MVNormalizedPathKeyForURL(const std::optional<MVURL>& url);
// True when something exists at the URL's path (after preparing it for reading).
bool MVFileURLExists(const std::optional<MVURL>& url);
bool MVFileURLIsEqualOrDescendantOfDirectory(const std::optional<MVURL>& file, const std::optional<MVURL>& directory);
// The path below the directory, "" for the directory itself, none otherwise.
std::optional<std::string> MVRelativePathForFileURLInDirectory(
    const std::optional<MVURL>& file, const std::optional<MVURL>& directory);
// True for a path in another application's container or in a group container
// (~/Library/Containers/<other id>, ~/Library/Group Containers).
bool MVFileURLIsInProtectedAppDataLocation(const std::optional<MVURL>& url);
// The application's own identifier, whose container is not protected.
extern const std::string MVApplicationBundleIdentifier; // "com.morvane.player"

// Keeps the four known entries of a dictionary when they have the right kind and are not
// empty; a "volumeRelativePath" that is absolute or has "." or ".." components is dropped, so
// a descriptor never points outside its volume. None for anything else or an empty result.
std::optional<MVFileLocationDescriptor> MVNormalizedFileLocationDescriptor(const MVValue* value);
std::optional<MVFileLocationDescriptor> MVNormalizedFileLocationDescriptor(
    const std::optional<MVFileLocationDescriptor>& descriptor);
std::optional<MVFileLocationDescriptor> MVFileLocationDescriptorForFileURL(const std::optional<MVURL>& url);
// The stored descriptor, then the path's legacy descriptor, then what the file tells now.
std::optional<MVFileLocationDescriptor> MVMergedFileLocationDescriptor(
    const std::optional<MVFileLocationDescriptor>& stored, const std::optional<MVURL>& url);

struct MVMountedVolume;

// What a run of many refreshes (a load that refreshes the descriptor of every track of a
// library) learns once and reuses: the mount table, and each folder's path without symbolic
// links. A file in a folder met before then costs one lstat instead of a walk of its whole path;
// a file that is missing or is a symbolic link is looked at as without the cache. Keep it only
// for the run: it does not see folders renamed or volumes mounted after it learnt them.
// Any number of threads may use one at once.
class MVFileLocationRefreshCache {
public:
    MVFileLocationRefreshCache();
    ~MVFileLocationRefreshCache();
    MVFileLocationRefreshCache(const MVFileLocationRefreshCache&) = delete;
    MVFileLocationRefreshCache& operator=(const MVFileLocationRefreshCache&) = delete;

    // For an existing file that is no symbolic link, in a folder that resolves: its path without
    // symbolic links. None when the file must be looked at whole.
    std::optional<std::string> resolvedPathOfExistingFile(const std::string& path) const;
    // The same, with what the cache knows of the file's folder (for the refresh itself).
    std::optional<std::string> resolvedPathOfExistingFile(
        const std::string& path, std::shared_ptr<const void>& folder) const;
    const std::vector<MVMountedVolume>& mountedVolumes() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// The same, with what the cache knows (none: as above).
std::optional<MVFileLocationDescriptor> MVMergedFileLocationDescriptor(
    const std::optional<MVFileLocationDescriptor>& stored, const std::optional<MVURL>& url,
    const MVFileLocationRefreshCache* cache);
// The file a stored URL stands for now, prepared for reading, or none when it cannot be told.
std::optional<MVURL> MVResolvedFileURLForStoredURL(const std::optional<MVURL>& storedURL,
    const std::optional<MVFileLocationDescriptor>& descriptor, const std::optional<std::string>& metadataSignature);

// Size and content modification time of a regular file (symbolic links followed).
struct MVFileSizeAndModificationTime {
    uint64_t size = 0;
    double modificationTime = 0; // seconds since 2001-01-01 00:00:00 UTC
};
std::optional<MVFileSizeAndModificationTime> MVRegularFileSizeAndModificationTime(const std::string& path);
// Seconds since 2001-01-01 00:00:00 UTC for a time since the Unix epoch.
double MVTimeIntervalSinceReferenceDate(int64_t unixSeconds, int64_t nanoseconds);
// "%llu|%.6f" of size and time, independent of the locale: the head of every metadata signature.
std::string MVFormatFileSizeAndModificationTime(uint64_t size, double modificationTime);

// Inner steps, exposed for the playlists and for tests.
std::optional<std::string> MVFileLocationComparableSignatureForMetadataSignature(
    const std::optional<std::string>& signature);
std::optional<std::string> MVFileLocationComparableSignatureForFileURL(const std::optional<MVURL>& url);
std::optional<MVFileLocationDescriptor> MVLegacyFileLocationDescriptorForFileURL(const std::optional<MVURL>& url);
std::optional<MVURL> MVFileLocationVolumeURLForFileURL(const std::optional<MVURL>& url);
std::optional<std::string> MVFileLocationVolumeNameForFileURL(const std::optional<MVURL>& url);
std::optional<std::string> MVFileLocationVolumeUUIDForFileURL(const std::optional<MVURL>& url);
