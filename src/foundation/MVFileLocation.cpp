/*
 * Finds a file again after its volume or path has changed, using hints stored beside its URL:
 * bookmark data, volume UUID, volume name and the path below the volume root. Hints come from the
 * mount table, or from path conventions when the file cannot be resolved, and fresh ones are
 * merged over stored ones. Resolving tries the bookmark, then the stored path, then the same
 * relative path on each visible volume, and scores what exists. A signature of size and
 * modification time tells a replaced file from the stored one. Bulk refreshes can share a cache
 * that reads a folder once.
 */
#include "foundation/MVFileLocation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

#include "foundation/MVAppDirectories.h"
#include "foundation/MVMountedVolumes.h"
#include "foundation/MVSecurityScopedAccess.h"
#include "platform/MVText.h"

// Also names the one folder under Library/Containers that MVFileURLIsInProtectedAppDataLocation
// does not count as protected.
const std::string MVApplicationBundleIdentifier = "com.morvane.player";

namespace {

// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr int64_t kReferenceDateUnixSeconds = 978307200;

// Keys of the saved dictionary, written by dictionaryValue and read back by
// MVNormalizedFileLocationDescriptor. Renaming one leaves hints saved under the old name unread.
const char* const kBookmarkDataKey = "bookmarkData";
const char* const kVolumeUUIDKey = "volumeUUID";
const char* const kVolumeNameKey = "volumeName";
const char* const kVolumeRelativePathKey = "volumeRelativePath";

bool isFileURLWithPath(const std::optional<MVURL>& url)
{
    return url.has_value() && url->isFileURL() && !url->path().empty();
}

bool pathExists(const std::string& path)
{
    // stat follows symbolic links, so a link whose target is gone counts as absent, as does a path
    // that may not be reached.
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0;
}

std::string joinComponents(const std::vector<std::string>& components, size_t from)
{
    // With {"/", "media", "user", "USB", "a", "b.flac"} and from = 4 the result is "a/b.flac"; a
    // start at or past the end gives "".
    std::string joined;
    for (size_t i = from; i < components.size(); ++i) {
        if (!joined.empty()) {
            joined.push_back('/');
        }
        joined += components[i];
    }
    return joined;
}

// The mount-point conventions of removable volumes: /Volumes/<name> (stored by the macOS
// player), /media/<user>/<name> and /run/media/<user>/<name> (udisks). The number of path
// components that make up the volume root, or 0.
size_t conventionalVolumeRootComponentCount(const std::vector<std::string>& components)
{
    // The counts are strict so that something must lie below the volume root:
    // "/Volumes/USB/a.flac" has four components and gives 3, while "/Volumes/USB" has three and
    // gives 0. The last component counted is the volume's name.
    if (components.size() > 3 && components[0] == "/" && components[1] == "Volumes") {
        return 3;
    }
    if (components.size() > 4 && components[0] == "/" && components[1] == "media") {
        return 4;
    }
    if (components.size() > 5 && components[0] == "/" && components[1] == "run" && components[2] == "media") {
        return 5;
    }
    return 0;
}

// What the mount table says about an existing file: its volume, and its path below the volume
// root (worked out on the path with symbolic links resolved, as the volume is).
struct MountedVolumeFacts {
    MVURL root;
    // Empty when the mount table gives none.
    std::string uuid;
    // May be empty too; the users of these facts then fall back on the name of the mount folder.
    std::string name;
    // Empty for the volume root itself, in which case a refresh stores no relative path.
    std::string relativePath;
};

// The facts of a path with symbolic links resolved, from a mount table.
std::optional<MountedVolumeFacts> mountedVolumeFactsForResolvedPath(
    const std::vector<MVMountedVolume>& volumes, const std::string& resolvedPath)
{
    const std::optional<MVMountedVolume> volume = MVMountedVolumeForPath(volumes, resolvedPath);
    if (!volume.has_value()) {
        return std::nullopt;
    }
    MountedVolumeFacts facts{MVURL::fileURLWithPath(volume->mountPoint, true), volume->uuid, volume->name, {}};
    const MVURL file = MVURL::fileURLWithPath(resolvedPath);
    facts.relativePath = MVRelativePathForFileURLInDirectory(file, facts.root).value_or(std::string());
    return facts;
}

std::optional<MountedVolumeFacts> mountedVolumeFacts(const MVURL& url)
{
    if (!url.isFileURL() || url.path().empty()) {
        return std::nullopt;
    }
    // realpath needs the whole path to exist, so a missing file has no facts and callers turn to
    // the path conventions. The buffer it returns is malloc'ed and has to be freed.
    char* resolved = ::realpath(url.path().c_str(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    const std::string resolvedPath = resolved;
    std::free(resolved);
    // The shared table is held by a temporary until this call ends; the facts are copies and do
    // not refer to it afterwards.
    return mountedVolumeFactsForResolvedPath(*MVCurrentMountedVolumeSource()->sharedMountedVolumes(), resolvedPath);
}

std::optional<std::string> relativePathInVolume(const std::optional<MVURL>& url)
{
    if (!isFileURLWithPath(url)) {
        return std::nullopt;
    }
    if (std::optional<MountedVolumeFacts> facts = mountedVolumeFacts(*url)) {
        return facts->relativePath;
    }
    // Reached when the file does not resolve or no mounted volume holds it. The root then comes
    // from the path's form, so an unplugged volume still yields a relative path.
    return MVRelativePathForFileURLInDirectory(url, MVFileLocationVolumeURLForFileURL(url));
}

// The path is later joined to the mount point of each visible volume and must not lead out of it.
// "Music/../../x" is refused at its second component, while "Music/..old/a.flac" passes because a
// component has to equal ".." exactly. Absolute and empty paths are refused, empty components as
// in "a//b" are not.
bool isSafeVolumeRelativePath(const std::string& path)
{
    if (path.empty() || path.front() == '/') {
        return false;
    }
    size_t start = 0;
    // With "a/" the last round sees the empty component after the slash; start then becomes size +
    // 1 and ends the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string component = path.substr(start, end - start);
        if (component == "." || component == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Copies entry by entry: what `from` has replaces the entry in `into`, and what it lacks leaves
// that entry alone. With several calls in a row the last source that has an entry wins.
void takeEntries(MVFileLocationDescriptor& into, const std::optional<MVFileLocationDescriptor>& from)
{
    if (!from.has_value()) {
        return;
    }
    if (from->bookmarkData) {
        into.bookmarkData = from->bookmarkData;
    }
    if (from->volumeUUID) {
        into.volumeUUID = from->volumeUUID;
    }
    if (from->volumeName) {
        into.volumeName = from->volumeName;
    }
    if (from->volumeRelativePath) {
        into.volumeRelativePath = from->volumeRelativePath;
    }
}

// Callers test only for presence, so a descriptor without a single hint must become none;
// otherwise MVResolvedFileURLForStoredURL would not derive fresh hints.
std::optional<MVFileLocationDescriptor> noneWhenEmpty(const MVFileLocationDescriptor& descriptor)
{
    if (descriptor.isEmpty()) {
        return std::nullopt;
    }
    return descriptor;
}

// What a refresh cache knows of one folder: its path without symbolic links and the names of
// its entries that are no symbolic links, read from the folder once.
struct KnownFolder {
    // None when the folder cannot be resolved; it then has no facts and no listing either.
    std::optional<std::string> resolved;
    // The volume that holds the folder, its path below the volume's root as relative path.
    std::optional<MountedVolumeFacts> facts;
    // The names one after another, and where each lies, in name order: one allocation for a
    // folder of a thousand tracks.
    std::string names;
    // Offsets and not views, because `names` may move its buffer while it grows. Even 65536 names
    // of 255 bytes end near 16.7 million, well within 32 bits.
    std::vector<std::pair<uint32_t, uint32_t>> sorted; // start and length
    bool listed = false; // false: too large or unreadable, every file is looked at alone

    std::string_view nameAt(std::pair<uint32_t, uint32_t> at) const
    {
        return std::string_view(names).substr(at.first, at.second);
    }
    // True means the listing had this exact name and it was no link. False proves nothing about
    // absence: links, entries of unknown type and files made later are missing from the listing,
    // so the caller has to look at the file itself.
    bool holdsPlainEntry(std::string_view name) const
    {
        // The binary search relies on readFolder having sorted the pairs by the same byte order.
        const auto found = std::lower_bound(sorted.begin(), sorted.end(), name,
            [&](std::pair<uint32_t, uint32_t> at, std::string_view wanted) { return nameAt(at) < wanted; });
        return found != sorted.end() && nameAt(*found) == name;
    }
};

// A folder with more entries than this is not listed (a file or two of a huge download folder).
constexpr size_t kMaximumListedEntries = 65536;

// Does not return null. A folder that cannot be resolved or opened gives a record with the failed
// parts left empty, and the cache keeps that record as well, so the folder is not tried again
// during the life of the cache.
std::shared_ptr<const KnownFolder> readFolder(const std::string& folder, const std::vector<MVMountedVolume>& volumes)
{
    auto known = std::make_shared<KnownFolder>();
    if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
        known->resolved = std::string(resolved);
        std::free(resolved);
    }
    if (!known->resolved.has_value()) {
        return known;
    }
    known->facts = mountedVolumeFactsForResolvedPath(volumes, *known->resolved);
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        return known;
    }
    known->listed = true;
    while (const dirent* entry = ::readdir(directory)) {
        // Counts the names kept, not the links passed over. Another entry after 65536 names means
        // the listing would be incomplete.
        if (known->sorted.size() >= kMaximumListedEntries) {
            known->listed = false;
            break;
        }
        // An entry of unknown type may be a link: such a file is looked at alone.
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
            const size_t length = std::strlen(entry->d_name);
            known->sorted.emplace_back(static_cast<uint32_t>(known->names.size()), static_cast<uint32_t>(length));
            known->names.append(entry->d_name, length);
        }
    }
    ::closedir(directory);
    // A partial listing is dropped whole; files of this folder are then checked one by one with
    // lstat.
    if (!known->listed) {
        known->names.clear();
        known->sorted.clear();
    }
    // Only the offset pairs are moved, the text in `names` stays put. This has to come after the
    // last append and use the order holdsPlainEntry searches by.
    std::sort(known->sorted.begin(), known->sorted.end(),
        [&](std::pair<uint32_t, uint32_t> a, std::pair<uint32_t, uint32_t> b) {
            return known->nameAt(a) < known->nameAt(b);
        });
    return known;
}

} // namespace

// Each folder met, in stripes so that the threads of a load seldom wait for each other; and the
// mount table as it was when the cache was made.
struct MVFileLocationRefreshCache::State {
    struct Stripe {
        std::mutex mutex;
        // Keyed by the folder text as it stands in the file path, before links are resolved. An
        // entry is added once and not replaced.
        std::unordered_map<std::string, std::shared_ptr<const KnownFolder>> folders;
    };
    std::shared_ptr<const std::vector<MVMountedVolume>> volumes;
    std::array<Stripe, 16> stripes;
    // Never the same for two caches, so that what a thread remembers of one is not taken for another's.
    uint64_t identity = 0;
};

MVFileLocationRefreshCache::MVFileLocationRefreshCache()
    : m_state(std::make_unique<State>())
{
    static std::atomic<uint64_t> made{0};
    // fetch_add gives the old count, so the first cache is 1 and 0 stays free for a thread that
    // has met no cache yet. Relaxed order is enough, since only uniqueness matters.
    m_state->identity = made.fetch_add(1, std::memory_order_relaxed) + 1;
    m_state->volumes = MVCurrentMountedVolumeSource()->sharedMountedVolumes();
}

// Defined where State is a complete type, which destroying m_state needs.
MVFileLocationRefreshCache::~MVFileLocationRefreshCache() = default;

std::optional<std::string> MVFileLocationRefreshCache::resolvedPathOfExistingFile(const std::string& path) const
{
    std::shared_ptr<const void> folder;
    return resolvedPathOfExistingFile(path, folder);
}

// Resolves the folder part once per folder and appends the file name, sparing a realpath for each
// file. If "/home/user/m" links to "/data/m", then "/home/user/m/a.flac" gives "/data/m/a.flac".
// None can also mean that the file is itself a link, so callers must fall back on a full lookup
// and not take it as missing. `folder` receives the KnownFolder with its type erased, and may be
// set even when the answer is none.
std::optional<std::string> MVFileLocationRefreshCache::resolvedPathOfExistingFile(
    const std::string& path, std::shared_ptr<const void>& folder) const
{
    const size_t slash = path.rfind('/');
    // Without a slash, or with nothing after the last one, the path names no entry of a folder.
    if (slash == std::string::npos || slash + 1 >= path.size()) {
        return std::nullopt;
    }
    // In "/a.flac" the slash is at 0 and the part before it is empty, so the root has to be named
    // outright.
    const std::string_view folderView = slash == 0 ? std::string_view("/") : std::string_view(path).substr(0, slash);
    const std::string name(std::string_view(path).substr(slash + 1));
    // The folder this thread met last (tracks come in file order, a folder's one after another):
    // no lock for it.
    struct Last {
        uint64_t cache = 0;
        std::string folder;
        std::shared_ptr<const KnownFolder> known;
    };
    // Holds its own reference, so this thread's last folder stays in memory until another one
    // replaces it or the thread ends, even if the cache is gone by then.
    thread_local Last last;
    // Caches are told apart by identity because a new cache may lie at the address of a destroyed
    // one.
    if (last.cache != m_state->identity || last.folder != folderView) {
        const std::string folder(folderView);
        State::Stripe& stripe = m_state->stripes[std::hash<std::string>{}(folder) % m_state->stripes.size()];
        std::shared_ptr<const KnownFolder> known;
        {
            std::lock_guard<std::mutex> lock(stripe.mutex);
            if (const auto found = stripe.folders.find(folder); found != stripe.folders.end()) {
                known = found->second;
            }
        }
        if (!known) {
            // The disk is read without the lock, so a slow folder does not block others in its
            // stripe. Two threads may read the same folder at once; emplace keeps the first record
            // stored, and both go on with that one.
            known = readFolder(folder, *m_state->volumes);
            std::lock_guard<std::mutex> lock(stripe.mutex);
            known = stripe.folders.emplace(folder, known).first->second;
        }
        last = Last{m_state->identity, folder, std::move(known)};
    }
    const KnownFolder& known = *last.known;
    folder = last.known;
    if (!known.resolved.has_value()) {
        return std::nullopt;
    }
    // Only a file that is there and no symbolic link itself lies where its folder does. A name
    // the listing does not hold as it stands (a file made since, another letter case on a
    // volume that ignores case) is looked at alone.
    if (!known.listed || !known.holdsPlainEntry(name)) {
        // Only names outside the listing get here; a listed name is answered without a look at the
        // disk, even if the file was removed after the listing. lstat is needed because stat would
        // follow the link this test is meant to notice.
        struct stat info { };
        if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) {
            return std::nullopt;
        }
    }
    // A folder resolved to "/" adds nothing, which gives "/a.flac" and not "//a.flac".
    return (*known.resolved == "/" ? std::string() : *known.resolved) + "/" + name;
}

const std::vector<MVMountedVolume>& MVFileLocationRefreshCache::mountedVolumes() const
{
    return *m_state->volumes;
}

namespace {

// The facts of a file in a folder whose facts are known: those of its folder, one name deeper;
// worked out afresh only for a file that is itself a mount point.
std::optional<MountedVolumeFacts> factsInKnownFolder(
    const KnownFolder& folder, const std::vector<MVMountedVolume>& volumes, const std::string& resolvedPath)
{
    // A file that is a mount point belongs to its own volume, so its folder's facts would name the
    // wrong one.
    for (const MVMountedVolume& volume : volumes) {
        if (volume.mountPoint.size() == resolvedPath.size() && volume.mountPoint == resolvedPath) {
            return mountedVolumeFactsForResolvedPath(volumes, resolvedPath);
        }
    }
    if (!folder.facts.has_value()) {
        return std::nullopt;
    }
    MountedVolumeFacts facts = *folder.facts;
    // In a folder whose relative path is "m", "/data/m/a.flac" becomes "m/a.flac"; in the volume
    // root, where that path is empty, it is just "a.flac".
    const std::string_view name = std::string_view(resolvedPath).substr(resolvedPath.rfind('/') + 1);
    facts.relativePath = facts.relativePath.empty() ? std::string(name) : facts.relativePath + "/" + std::string(name);
    return facts;
}

// Collects the hints anew from what is mounted now, without regard to stored ones;
// MVMergedFileLocationDescriptor combines the two. The cache may be null and changes only how the
// facts are found.
std::optional<MVFileLocationDescriptor> refreshedDescriptor(
    const std::optional<MVURL>& url, const MVFileLocationRefreshCache* cache)
{
    const std::optional<MVURL> prepared = MVPrepareFileURLForPersistentReadAccess(url);
    if (!isFileURLWithPath(prepared)) {
        return std::nullopt;
    }
    MVFileLocationDescriptor descriptor;
    // A file in a folder met before: one look at the file instead of a walk of its whole path.
    std::shared_ptr<const void> folder;
    // An answer here implies that the cache is not null and that `folder` holds a KnownFolder; the
    // cast further down depends on both.
    const std::optional<std::string> resolvedPath
        = cache != nullptr ? cache->resolvedPathOfExistingFile(prepared->path(), folder) : std::nullopt;
    // A bookmark is made only for a file that exists. A path the cache resolved already shows
    // that, so the extra stat is left to the other cases.
    if (resolvedPath.has_value() || pathExists(prepared->path())) {
        std::optional<MVValue::Data> bookmark = MVFileLocationBookmarkDataForFileURL(prepared);
        if (bookmark.has_value() && !bookmark->empty()) {
            descriptor.bookmarkData = std::move(bookmark);
        }
    }
    const auto store = [](std::optional<std::string>& slot, const std::optional<std::string>& value) {
        if (value.has_value() && !value->empty()) {
            slot = value;
        }
    };
    // The file's volume, looked up once (a path resolution and a mount-table read): the three
    // entries below all come from it, as the public functions would give them one by one.
    const std::optional<MountedVolumeFacts> facts = resolvedPath.has_value()
        ? factsInKnownFolder(*static_cast<const KnownFolder*>(folder.get()), cache->mountedVolumes(), *resolvedPath)
        : mountedVolumeFacts(*prepared);
    std::optional<std::string> relative;
    if (facts.has_value()) {
        store(descriptor.volumeUUID, facts->uuid.empty() ? std::nullopt : std::optional<std::string>(facts->uuid));
        // The volume's own name comes first, then the last part of its mount point ("/mnt/usb"
        // gives "usb"), and the general lookup last.
        if (!facts->name.empty()) {
            descriptor.volumeName = facts->name;
        } else if (std::optional<MVURL> root = MVNormalizedFileURL(facts->root); isFileURLWithPath(root)) {
            store(descriptor.volumeName, root->lastPathComponent());
        } else {
            store(descriptor.volumeName, MVFileLocationVolumeNameForFileURL(prepared));
        }
        relative = facts->relativePath;
    } else {
        // No mounted volume is known for the file, so these lookups can draw only on the form of
        // the path; an unplugged "/media/user/USB/a.flac" still gives "USB" and "a.flac".
        store(descriptor.volumeUUID, MVFileLocationVolumeUUIDForFileURL(prepared));
        store(descriptor.volumeName, MVFileLocationVolumeNameForFileURL(prepared));
        relative = relativePathInVolume(prepared);
    }
    // Drops the empty path of a volume root as well, since it would name no file when joined to
    // another mount point.
    if (relative.has_value() && isSafeVolumeRelativePath(*relative)) {
        descriptor.volumeRelativePath = relative;
    }
    if (!descriptor.isEmpty()) {
        return descriptor;
    }
    return MVLegacyFileLocationDescriptorForFileURL(prepared);
}

// Decides by the first evidence that can be compared: the signature, then the volume UUID, then
// volume name and relative path together. Later evidence is not consulted, so a file with the
// right signature matches even on a volume with another UUID.
bool candidateMatchesDescriptor(const MVURL& candidate, const MVFileLocationDescriptor& descriptor,
    const std::optional<std::string>& metadataSignature)
{
    if (!MVFileURLExists(candidate)) {
        return false;
    }
    const std::optional<std::string> expected
        = MVFileLocationComparableSignatureForMetadataSignature(metadataSignature);
    if (expected.has_value()) {
        // A candidate that is no regular file has no signature; the volume hints decide for it.
        if (const std::optional<std::string> actual = MVFileLocationComparableSignatureForFileURL(candidate)) {
            return *actual == *expected;
        }
    }
    if (descriptor.volumeUUID.has_value()) {
        const std::string uuid = MVFileLocationVolumeUUIDForFileURL(candidate).value_or(std::string());
        // A volume without a UUID neither confirms nor refutes the hint, so the name and path are
        // compared next.
        if (!uuid.empty()) {
            return uuid == *descriptor.volumeUUID;
        }
    }
    if (descriptor.volumeName.has_value() && descriptor.volumeRelativePath.has_value()) {
        return MVFileLocationVolumeNameForFileURL(candidate) == descriptor.volumeName
            && relativePathInVolume(candidate) == descriptor.volumeRelativePath;
    }
    // With neither name nor path stored nothing speaks against the candidate. With just one of
    // them the evidence is too thin, and the answer is false.
    return !descriptor.volumeName.has_value() && !descriptor.volumeRelativePath.has_value();
}

// Adds up weighted evidence. A candidate that is neither the stored URL nor the bookmark's target
// reaches at most 4000 + 1200 + 300 + 150 + 25 = 5675, below the 8000 that
// MVResolvedFileURLForStoredURL requires to settle a tie. Changing a weight means checking that
// limit again.
int64_t candidateScore(const MVURL& candidate, const std::optional<MVURL>& storedURL,
    const std::optional<MVURL>& bookmarkURL, const MVFileLocationDescriptor& descriptor,
    const std::optional<std::string>& metadataSignature)
{
    int64_t score = 0;
    if (storedURL.has_value() && candidate == *storedURL) {
        score += 10000;
    }
    if (bookmarkURL.has_value() && candidate == *bookmarkURL) {
        score += 8000;
    }
    const std::optional<std::string> expected
        = MVFileLocationComparableSignatureForMetadataSignature(metadataSignature);
    const std::optional<std::string> actual = MVFileLocationComparableSignatureForFileURL(candidate);
    if (expected.has_value() && actual.has_value() && !expected->empty() && *expected == *actual) {
        score += 4000;
    }
    // The hint's presence is tested first, as two absent UUIDs would compare equal and earn points
    // for nothing.
    if (descriptor.volumeUUID.has_value() && MVFileLocationVolumeUUIDForFileURL(candidate) == descriptor.volumeUUID) {
        score += 1200;
    }
    if (descriptor.volumeName.has_value() && MVFileLocationVolumeNameForFileURL(candidate) == descriptor.volumeName) {
        score += 300;
    }
    if (descriptor.volumeRelativePath.has_value() && relativePathInVolume(candidate) == descriptor.volumeRelativePath) {
        score += 150;
    }
    if (storedURL.has_value() && !storedURL->lastPathComponent().empty()
        && storedURL->lastPathComponent() == candidate.lastPathComponent()) {
        score += 25;
    }
    return score;
}

} // namespace

// A missing hint writes no key, so an empty descriptor becomes an empty dictionary, which reads
// back as none.
MVValue MVFileLocationDescriptor::dictionaryValue() const
{
    MVValue::Dictionary dictionary;
    if (bookmarkData) {
        dictionary[kBookmarkDataKey] = MVValue(*bookmarkData);
    }
    if (volumeUUID) {
        dictionary[kVolumeUUIDKey] = MVValue(*volumeUUID);
    }
    if (volumeName) {
        dictionary[kVolumeNameKey] = MVValue(*volumeName);
    }
    if (volumeRelativePath) {
        dictionary[kVolumeRelativePathKey] = MVValue(*volumeRelativePath);
    }
    return MVValue(std::move(dictionary));
}

// A missing URL or one that is no file URL comes back unchanged, so callers still have to test the
// result.
std::optional<MVURL> MVNormalizedFileURL(const std::optional<MVURL>& url)
{
    if (!url.has_value() || !url->isFileURL()) {
        return url;
    }
    return url->URLByStandardizingPath();
}

// The text by which paths are compared for equality and containment. A URL without a path is keyed
// by its full text; a missing URL gives "", which those comparisons treat as no match.
std::string MVNormalizedPathKeyForURL(const std::optional<MVURL>& url)
{
    const std::optional<MVURL> normalized = MVNormalizedFileURL(url);
    if (!normalized.has_value()) {
        return std::string();
    }
    if (!normalized->hasPath()) {
        return normalized->absoluteString();
    }
    return normalized->path();
}

bool MVFileURLExists(const std::optional<MVURL>& url)
{
    // Access is prepared before the test, and the prepared URL is the one looked at.
    const std::optional<MVURL> prepared = MVPrepareFileURLForPersistentReadAccess(url);
    return isFileURLWithPath(prepared) && pathExists(prepared->path());
}

// Compares standardised text only. The folder itself counts as inside.
bool MVFileURLIsEqualOrDescendantOfDirectory(const std::optional<MVURL>& file, const std::optional<MVURL>& directory)
{
    const std::string f = MVNormalizedPathKeyForURL(file);
    std::string d = MVNormalizedPathKeyForURL(directory);
    if (f.empty() || d.empty()) {
        return false;
    }
    if (f == d) {
        return true;
    }
    // The separator keeps "/music2/a.flac" from counting as inside "/music". The root "/" already
    // ends in one and must not get a second.
    if (d.back() != '/') {
        d.push_back('/');
    }
    return f.compare(0, d.size(), d) == 0;
}

// Three outcomes to keep apart: the rest of the path when the file lies below the folder, "" when
// both are the same, and none when it lies elsewhere or either key is empty.
// "/media/user/USB/a/b.flac" in "/media/user/USB" gives "a/b.flac".
std::optional<std::string> MVRelativePathForFileURLInDirectory(
    const std::optional<MVURL>& file, const std::optional<MVURL>& directory)
{
    const std::string f = MVNormalizedPathKeyForURL(file);
    std::string d = MVNormalizedPathKeyForURL(directory);
    if (f.empty() || d.empty()) {
        return std::nullopt;
    }
    if (f == d) {
        return std::string();
    }
    if (d.back() != '/') {
        d.push_back('/');
    }
    if (f.compare(0, d.size(), d) == 0 && f.size() > d.size()) {
        return f.substr(d.size());
    }
    return std::nullopt;
}

bool MVFileURLIsInProtectedAppDataLocation(const std::optional<MVURL>& url)
{
    const std::optional<MVURL> normalized = MVNormalizedFileURL(url);
    if (!isFileURLWithPath(normalized)) {
        return false;
    }
    const std::string& path = normalized->path();
    // The folders follow the home folder, which may change (tests move it); each thread keeps
    // them for the last home it saw, as this runs for every track of every playlist.
    struct Folders {
        std::string homeSetting;
        std::string home;
        std::string containers;
        std::string groupContainers;
        std::string ownContainer;
    };
    thread_local std::optional<Folders> cached;
    const std::string homeSetting = MVHomeDirectoryPath();
    // The raw home setting is compared, so the paths are standardised again only when it changes.
    if (!cached.has_value() || cached->homeSetting != homeSetting) {
        Folders folders;
        folders.homeSetting = homeSetting;
        folders.home = MVStandardizedPath(homeSetting);
        if (!folders.home.empty()) {
            folders.containers = MVStandardizedPath(folders.home + "/Library/Containers");
            folders.groupContainers = MVStandardizedPath(folders.home + "/Library/Group Containers");
            folders.ownContainer = MVApplicationBundleIdentifier.empty()
                ? std::string()
                : MVStandardizedPath(folders.containers + "/" + MVApplicationBundleIdentifier);
        }
        cached = std::move(folders);
    }
    if (cached->home.empty()) {
        return false;
    }
    const std::string& containers = cached->containers;
    const std::string& groupContainers = cached->groupContainers;
    const std::string& ownContainer = cached->ownContainer;
    const auto liesIn = [&](const std::string& folder) {
        if (folder.empty()) {
            return false;
        }
        if (path == folder) {
            return true;
        }
        // Below the folder: its path and a separator (no text is built: this runs for every track).
        if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) {
            return false;
        }
        // "/h/Library/Containers2/x" begins with "/h/Library/Containers", but the next character
        // is "2" and not a separator, so it lies outside.
        return folder.back() == '/' || (path.size() > folder.size() && path[folder.size()] == '/');
    };
    // Has to come first: the program's own container lies inside the containers folder and would
    // otherwise be reported as protected.
    if (liesIn(ownContainer)) {
        return false;
    }
    return liesIn(containers) || liesIn(groupContainers);
}

// Takes each entry on its own: one of the wrong type or empty is passed over and the rest still
// count. None when the value is no dictionary or no entry is usable.
std::optional<MVFileLocationDescriptor> MVNormalizedFileLocationDescriptor(const MVValue* value)
{
    if (value == nullptr || !value->isDictionary()) {
        return std::nullopt;
    }
    MVFileLocationDescriptor descriptor;
    if (const MVValue* bookmark = value->find(kBookmarkDataKey);
        bookmark != nullptr && bookmark->isData() && !bookmark->dataIf()->empty()) {
        descriptor.bookmarkData = *bookmark->dataIf();
    }
    const auto takeString = [&](const char* key, std::optional<std::string>& slot) {
        const MVValue* entry = value->find(key);
        if (entry != nullptr && entry->isString() && !entry->stringIf()->empty()) {
            slot = *entry->stringIf();
        }
    };
    takeString(kVolumeUUIDKey, descriptor.volumeUUID);
    takeString(kVolumeNameKey, descriptor.volumeName);
    takeString(kVolumeRelativePathKey, descriptor.volumeRelativePath);
    // A refused path costs only this hint; bookmark, UUID and name remain usable.
    if (descriptor.volumeRelativePath.has_value() && !isSafeVolumeRelativePath(*descriptor.volumeRelativePath)) {
        descriptor.volumeRelativePath.reset();
    }
    return noneWhenEmpty(descriptor);
}

// What counts as a valid entry must change in both overloads together, or a descriptor read from
// storage would differ from the same one kept in memory.
std::optional<MVFileLocationDescriptor> MVNormalizedFileLocationDescriptor(
    const std::optional<MVFileLocationDescriptor>& descriptor)
{
    // The rules of the dictionary form, applied to the fields directly (this runs for every
    // track of a playlist while loading).
    if (!descriptor.has_value()) {
        return std::nullopt;
    }
    MVFileLocationDescriptor normalized;
    if (descriptor->bookmarkData.has_value() && !descriptor->bookmarkData->empty()) {
        normalized.bookmarkData = descriptor->bookmarkData;
    }
    const auto takeString = [](const std::optional<std::string>& from, std::optional<std::string>& slot) {
        if (from.has_value() && !from->empty()) {
            slot = from;
        }
    };
    takeString(descriptor->volumeUUID, normalized.volumeUUID);
    takeString(descriptor->volumeName, normalized.volumeName);
    takeString(descriptor->volumeRelativePath, normalized.volumeRelativePath);
    if (normalized.volumeRelativePath.has_value() && !isSafeVolumeRelativePath(*normalized.volumeRelativePath)) {
        normalized.volumeRelativePath.reset();
    }
    return noneWhenEmpty(normalized);
}

// Works from the text of the path without touching the disk, so it also serves a volume that is
// not mounted. "/run/media/user/USB/a/b.flac" gives the name "USB" and the path "a/b.flac";
// bookmark and UUID stay unset.
std::optional<MVFileLocationDescriptor> MVLegacyFileLocationDescriptorForFileURL(const std::optional<MVURL>& url)
{
    const std::optional<MVURL> normalized = MVNormalizedFileURL(url);
    if (!isFileURLWithPath(normalized)) {
        return std::nullopt;
    }
    // Only a path below one of the conventional volume folders has one (most paths are not).
    const std::string& path = normalized->path();
    if (!path.starts_with("/Volumes/") && !path.starts_with("/media/") && !path.starts_with("/run/media/")) {
        return std::nullopt;
    }
    const std::vector<std::string> components = MVPathComponents(path);
    const size_t rootCount = conventionalVolumeRootComponentCount(components);
    if (rootCount == 0 || components[rootCount - 1].empty()) {
        return std::nullopt;
    }
    MVFileLocationDescriptor descriptor;
    descriptor.volumeName = components[rootCount - 1];
    const std::string relative = joinComponents(components, rootCount);
    if (!relative.empty()) {
        descriptor.volumeRelativePath = relative;
    }
    return descriptor;
}

std::optional<MVURL> MVFileLocationVolumeURLForFileURL(const std::optional<MVURL>& url)
{
    if (!isFileURLWithPath(url)) {
        return std::nullopt;
    }
    // The mount table comes first; the path conventions answer for files that do not resolve or
    // whose volume is unknown.
    if (std::optional<MountedVolumeFacts> facts = mountedVolumeFacts(*url)) {
        std::optional<MVURL> root = MVNormalizedFileURL(facts->root);
        if (isFileURLWithPath(root)) {
            return root;
        }
    }
    const std::vector<std::string> components = MVPathComponents(url->path());
    const size_t rootCount = conventionalVolumeRootComponentCount(components);
    if (rootCount == 0) {
        return std::nullopt;
    }
    std::string root;
    // Component 0 is the "/" itself and is skipped. For "/media/user/USB/a.flac" rootCount is 4,
    // and components 1 to 3 build "/media/user/USB".
    for (size_t i = 1; i < rootCount; ++i) {
        root += "/" + components[i];
    }
    return MVNormalizedFileURL(MVURL::fileURLWithPath(root, true));
}

std::optional<std::string> MVFileLocationVolumeNameForFileURL(const std::optional<MVURL>& url)
{
    const std::optional<MVURL> normalized = MVNormalizedFileURL(url);
    if (!isFileURLWithPath(normalized)) {
        return std::nullopt;
    }
    if (std::optional<MountedVolumeFacts> facts = mountedVolumeFacts(*normalized); facts && !facts->name.empty()) {
        return facts->name;
    }
    // Without a name in the mount table, the last part of the volume root serves as one.
    if (std::optional<MVURL> root = MVFileLocationVolumeURLForFileURL(normalized)) {
        std::string last = root->lastPathComponent();
        if (!last.empty()) {
            return last;
        }
    }
    return std::nullopt;
}

// Only the mount table knows UUIDs; a path's form carries none, so a file that does not resolve
// has no UUID here.
std::optional<std::string> MVFileLocationVolumeUUIDForFileURL(const std::optional<MVURL>& url)
{
    if (!isFileURLWithPath(url)) {
        return std::nullopt;
    }
    std::optional<MountedVolumeFacts> facts = mountedVolumeFacts(*url);
    if (!facts.has_value() || facts->uuid.empty()) {
        return std::nullopt;
    }
    return facts->uuid;
}

std::optional<MVFileLocationDescriptor> MVMergedFileLocationDescriptor(
    const std::optional<MVFileLocationDescriptor>& stored, const std::optional<MVURL>& url)
{
    return MVMergedFileLocationDescriptor(stored, url, nullptr);
}

// The order sets the priority: stored hints, then those read from the path, then fresh ones, each
// replacing what came before. While a volume is unplugged the fresh lookup finds no UUID or
// bookmark, so the stored ones survive. A null cache means that each lookup is done on its own.
std::optional<MVFileLocationDescriptor> MVMergedFileLocationDescriptor(
    const std::optional<MVFileLocationDescriptor>& stored, const std::optional<MVURL>& url,
    const MVFileLocationRefreshCache* cache)
{
    const std::optional<MVFileLocationDescriptor> refreshed = refreshedDescriptor(url, cache);
    MVFileLocationDescriptor merged;
    takeEntries(merged, MVNormalizedFileLocationDescriptor(stored));
    takeEntries(merged, MVLegacyFileLocationDescriptorForFileURL(url));
    takeEntries(merged, MVNormalizedFileLocationDescriptor(refreshed));
    return noneWhenEmpty(merged);
}

std::optional<MVFileLocationDescriptor> MVFileLocationDescriptorForFileURL(const std::optional<MVURL>& url)
{
    return MVMergedFileLocationDescriptor(std::nullopt, url);
}

double MVTimeIntervalSinceReferenceDate(int64_t unixSeconds, int64_t nanoseconds)
{
    // The seconds are subtracted as integers, before rounding to double can affect them. 978307201
    // seconds and 500000000 nanoseconds give 1.5.
    return static_cast<double>(unixSeconds - kReferenceDateUnixSeconds) + 1.0e-9 * static_cast<double>(nanoseconds);
}

std::optional<MVFileSizeAndModificationTime> MVRegularFileSizeAndModificationTime(const std::string& path)
{
    struct stat info { };
    // Links are followed, so size and time are the target's. A folder, a device or a missing file
    // gives none.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        return std::nullopt;
    }
    return MVFileSizeAndModificationTime{static_cast<uint64_t>(info.st_size),
        MVTimeIntervalSinceReferenceDate(info.st_mtim.tv_sec, info.st_mtim.tv_nsec)};
}

std::string MVFormatFileSizeAndModificationTime(uint64_t size, double modificationTime)
{
    // Large enough for any input, which is why the results of to_chars are not tested: up to 20
    // digits of size, the bar, and at most 317 characters for a double in fixed notation with six
    // decimals. Size 1234 and time 1.5 give "1234|1.500000", whatever the locale.
    char buffer[400];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, size).ptr;
    *end++ = '|';
    end = std::to_chars(end, buffer + sizeof buffer, modificationTime, std::chars_format::fixed, 6).ptr;
    return std::string(buffer, end);
}

// Keeps the first two fields, size and time, the part that can be computed from a file alone:
// "1234|1.500000|x" becomes "1234|1.500000". Text with fewer than two bars is kept whole, and
// blank text gives none. Signatures are compared as text, so the number format must match that of
// MVFormatFileSizeAndModificationTime.
std::optional<std::string> MVFileLocationComparableSignatureForMetadataSignature(
    const std::optional<std::string>& signature)
{
    if (!signature.has_value()) {
        return std::nullopt;
    }
    const std::string text = MVTextTrimmingWhitespaceAndNewlines(*signature);
    if (text.empty()) {
        return std::nullopt;
    }
    const size_t first = text.find('|');
    if (first == std::string::npos) {
        return text;
    }
    const size_t second = text.find('|', first + 1);
    return text.substr(0, second == std::string::npos ? std::string::npos : second);
}

std::optional<std::string> MVFileLocationComparableSignatureForFileURL(const std::optional<MVURL>& url)
{
    const std::optional<MVURL> normalized = MVNormalizedFileURL(url);
    // This test also prepares read access, so it comes before the size and time are read.
    if (!MVFileURLExists(normalized)) {
        return std::nullopt;
    }
    const std::optional<MVFileSizeAndModificationTime> facts = MVRegularFileSizeAndModificationTime(normalized->path());
    if (!facts.has_value()) {
        return std::nullopt;
    }
    return MVFormatFileSizeAndModificationTime(facts->size, facts->modificationTime);
}

// First tries two quick answers, the bookmark's target and the stored path, each taken only if it
// fits the hints. Failing that, it gathers the places where the file may lie, drops those that
// contradict the signature or UUID, and takes the highest score. None means that nothing exists or
// that the candidates cannot be told apart.
std::optional<MVURL> MVResolvedFileURLForStoredURL(const std::optional<MVURL>& storedURL,
    const std::optional<MVFileLocationDescriptor>& givenDescriptor, const std::optional<std::string>& metadataSignature)
{
    const std::optional<MVURL> stored = MVNormalizedFileURL(storedURL);
    if (!isFileURLWithPath(stored)) {
        return std::nullopt;
    }
    std::optional<MVFileLocationDescriptor> descriptor = MVNormalizedFileLocationDescriptor(givenDescriptor);
    // Without usable hints they are derived from the stored path itself, which still allows a
    // search of other volumes.
    if (!descriptor.has_value()) {
        descriptor = MVFileLocationDescriptorForFileURL(stored);
    }
    const MVFileLocationDescriptor entries = descriptor.value_or(MVFileLocationDescriptor());

    std::optional<MVURL> bookmarkURL;
    if (entries.bookmarkData.has_value()) {
        std::optional<MVURL> resolved = MVFileLocationResolvedURLFromBookmarkData(entries.bookmarkData);
        MVFileLocationActivateSecurityScopedAccessForURL(resolved);
        if (resolved.has_value() && MVFileURLExists(resolved)) {
            // Remembered even if it does not fit the hints, because it then competes among the
            // candidates with its 8000 points.
            bookmarkURL = resolved;
            if (candidateMatchesDescriptor(*resolved, entries, metadataSignature)) {
                return resolved;
            }
        }
    }
    if (MVFileURLExists(stored) && candidateMatchesDescriptor(*stored, entries, metadataSignature)) {
        return MVPrepareFileURLForPersistentReadAccess(stored);
    }

    std::vector<MVURL> candidates;
    const auto consider = [&](const std::optional<MVURL>& url) {
        const std::optional<MVURL> normalized = MVNormalizedFileURL(url);
        if (!isFileURLWithPath(normalized) || !MVFileURLExists(normalized)) {
            return;
        }
        // Bookmark, stored path and volume search can lead to one path. Listed twice, it would tie
        // with itself and could be rejected as ambiguous.
        for (const MVURL& earlier : candidates) {
            if (earlier.path() == normalized->path()) {
                return;
            }
        }
        candidates.push_back(*normalized);
    };
    // On equal scores the earlier candidate is kept, so this order ranks the bookmark above the
    // stored path and both above the volume search.
    consider(bookmarkURL);
    consider(stored);
    if (entries.volumeRelativePath.has_value()) {
        for (const MVMountedVolume& volume : MVCurrentMountedVolumeSource()->mountedVolumes()) {
            if (!volume.hidden) {
                // The relative path "a/b.flac" and a volume now mounted at "/media/user/USB1" give
                // "/media/user/USB1/a/b.flac".
                consider(MVURL::fileURLWithPath(volume.mountPoint, true)
                             .URLByAppendingPathComponent(*entries.volumeRelativePath, false));
            }
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }

    const std::optional<std::string> expected
        = MVFileLocationComparableSignatureForMetadataSignature(metadataSignature);
    const std::string expectedUUID = entries.volumeUUID.value_or(std::string());
    const MVURL* best = nullptr;
    int64_t bestScore = INT64_MIN;
    bool tie = false;
    for (const MVURL& candidate : candidates) {
        // Only a known difference rules a candidate out; one whose signature cannot be read stays
        // and merely earns no points for it. The UUID test below works the same way.
        if (expected.has_value() && !expected->empty()) {
            const std::optional<std::string> actual = MVFileLocationComparableSignatureForFileURL(candidate);
            if (actual.has_value() && !actual->empty() && *actual != *expected) {
                continue;
            }
        }
        if (!expectedUUID.empty()) {
            const std::string uuid = MVFileLocationVolumeUUIDForFileURL(candidate).value_or(std::string());
            if (!uuid.empty() && uuid != expectedUUID) {
                continue;
            }
        }
        const int64_t score = candidateScore(candidate, stored, bookmarkURL, entries, metadataSignature);
        if (best == nullptr || score > bestScore) {
            // The pointer leads into `candidates`, which must not grow from here on.
            best = &candidate;
            bestScore = score;
            tie = false;
        } else if (score == bestScore) {
            tie = true;
        }
    }
    // Two volumes holding equal copies may both score 4000 + 150 + 25 = 4175, and neither can be
    // preferred, so the answer is none. From 8000 points on the leader is the stored path or the
    // bookmark's target, and the first one found is kept despite a tie.
    if (best == nullptr || (tie && bestScore < 8000)) {
        return std::nullopt;
    }
    return MVPrepareFileURLForPersistentReadAccess(*best);
}
