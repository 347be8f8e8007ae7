/*
 * Answers subtitle lookups from an in-memory map that is read from disk on first use and written
 * back as a whole. Each public operation enters the serial queue through `performLockedSync`;
 * those that use or change the map call `ensureLoadedLocked` first. Changes go through
 * `mapWithKeys`, which builds a new map to replace the shared one, then set the dirty flag and
 * queue one write. `persistAssociationsLocked` is the single place that writes, reached from that
 * queued task or from a flush. Methods ending in `Locked` touch the shared state without any lock,
 * so they must run on the queue.
 */
#include "library/MVSubtitleAssociationStore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <random>
#include <sys/stat.h>

#include "foundation/MVAppDirectories.h"
#include "foundation/MVFileLocation.h"
#include "platform/MVPlist.h"
#include "platform/MVRegularFile.h"

// Stored in the map where a path would otherwise stand, and written to the file as it is. Changing
// this text would make entries already on disk read as ordinary paths.
const std::string MVSubtitleAssociationDisabledSentinel = "__MORVANE_SUBTITLE_DISABLED__";
const std::string MVSubtitleAssociationStoreFileName = "subtitle-associations.plist";

namespace {

constexpr const char* kQueueLabel = "com.morvane.player.subtitle-associations";
constexpr const char* kSetAsidePrefix = "subtitle-associations-corrupt-";
constexpr size_t kKeptSetAsideFiles = 8;
// Far beyond any real association file; a bigger one is treated as damaged.
constexpr uintmax_t kMaximumStoreFileSize = 64 * 1024 * 1024;

using AssociationMap = std::map<std::string, std::string>;

// Only `Deleted` lets the lookup forget an association; `Unknown` gives no answer for that key but
// keeps its entry.
enum class Presence { Exists, Deleted, Unknown };

bool isEmptyDirectory(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_empty(path, error) && !error;
}

// Whether a file is there, known to be deleted, or out of reach. A missing file counts as
// deleted only when its folder is there and holds something: a missing or empty folder is what
// an unmounted volume leaves behind, and its associations must survive until it returns.
Presence presenceOfFile(const MVURL& url)
{
    if (MVFileURLExists(url)) {
        return Presence::Exists;
    }
    const std::string& path = url.path();
    struct stat info { };
    if (::stat(path.c_str(), &info) == 0) {
        return Presence::Unknown; // it appeared meanwhile
    }
    // Other errors, such as a denied permission, say nothing about whether the file exists.
    // `errno` must be read before another call can change it.
    if (errno != ENOENT && errno != ENOTDIR) {
        return Presence::Unknown;
    }
    // For a missing "/Volumes/X/a.srt", the folder "/Volumes/X" decides: gone or empty gives
    // `Unknown`, holding other files gives `Deleted`.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || isEmptyDirectory(folder)) {
        return Presence::Unknown;
    }
    return Presence::Deleted;
}

// `Missing` starts an empty store and touches nothing on disk, while `Failed` makes the loader
// move the file aside.
enum class ReadOutcome { Read, Missing, Failed };

ReadOutcome readWholeFile(const std::string& path, std::vector<uint8_t>* bytes)
{
    // Anything but a regular file of sane size (a FIFO would block) cannot be the store.
    MVResult<std::vector<uint8_t>> read = MVReadRegularFile(path, kMaximumStoreFileSize);
    if (!read) {
        const int64_t code = read.error().code;
        // The domain is compared as well as the code, because the same number can mean something
        // else in another error domain.
        return read.error().domain == MVPOSIXErrorDomain && (code == ENOENT || code == ENOTDIR) ? ReadOutcome::Missing
                                                                                                : ReadOutcome::Failed;
    }
    *bytes = std::move(*read);
    return ReadOutcome::Read;
}

// "yyyyMMdd-HHmmss-SSS" in local time, then a random UUID in lower case.
std::string setAsideName()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds
        = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // Two 32-bit draws form the 64-bit seed, and two generator outputs then supply the 128 bits of
    // the UUID.
    std::random_device device;
    std::mt19937_64 generator((static_cast<uint64_t>(device()) << 32) ^ device());
    uint64_t high = generator();
    uint64_t low = generator();
    // The version sits in the top four bits of the last 16 of `high`: 0xABCD there becomes 0x4BCD.
    high = (high & ~0xF000ULL) | 0x4000ULL; // version 4
    // The variant takes the top two bits of `low`: a leading 0xF234 becomes 0xB234.
    low = (low & ~(0xC000ULL << 48)) | (0x8000ULL << 48); // RFC 4122 variant
    char buffer[160];
    // `tm_year` counts from 1900 and `tm_mon` from 0, hence the two additions. Zero padding gives
    // each field a fixed width, which the sorting by name in `pruneSetAsideFiles` relies on.
    std::snprintf(buffer, sizeof buffer, "%s%04d%02d%02d-%02d%02d%02d-%03d-%08x-%04x-%04x-%04x-%012llx.plist",
        kSetAsidePrefix, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
        local.tm_sec, static_cast<int>(milliseconds), static_cast<unsigned>(high >> 32),
        static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
        static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return buffer;
}

// Keeps the newest set-aside files of a folder (names sort by date).
void pruneSetAsideFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    // A folder that cannot be opened gives an empty range here, so nothing is removed.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kSetAsidePrefix) && name.ends_with(".plist") && entry.is_regular_file(error)) {
            candidates.push_back(entry.path());
        }
    }
    if (candidates.size() <= kKeptSetAsideFiles) {
        return;
    }
    std::sort(candidates.begin(), candidates.end());
    // With 10 candidates, `i + 8 < 10` holds for 0 and 1, so the two lowest names go and eight
    // stay. A failed removal is ignored.
    for (size_t i = 0; i + kKeptSetAsideFiles < candidates.size(); ++i) {
        std::filesystem::remove(candidates[i], error);
    }
}

// Returns a changed copy and leaves `base` untouched: a non-null `value` is stored under each key,
// replacing what was there, and a null one erases the keys. Erasing an absent key does nothing.
std::shared_ptr<const AssociationMap> mapWithKeys(
    const AssociationMap& base, const std::vector<std::string>& keys, const std::string* value)
{
    auto copy = std::make_shared<AssociationMap>(base);
    for (const std::string& key : keys) {
        if (key.empty()) {
            continue;
        }
        if (value != nullptr) {
            (*copy)[key] = *value;
        } else {
            copy->erase(key);
        }
    }
    return copy;
}

} // namespace

MVSubtitleAssociationStore& MVSubtitleAssociationStore::sharedStore()
{
    // Never destroyed: a write may still be queued when the process ends (the application
    // flushes at termination).
    static MVSubtitleAssociationStore* const store = new MVSubtitleAssociationStore(
        MVAppApplicationSupportDirectoryURL().URLByAppendingPathComponent(MVSubtitleAssociationStoreFileName, false));
    return *store;
}

// The constructor is private, so `std::make_unique` could not call it; hence the plain `new`.
std::unique_ptr<MVSubtitleAssociationStore> MVSubtitleAssociationStore::createWithStorageURL(MVURL storageURL)
{
    return std::unique_ptr<MVSubtitleAssociationStore>(new MVSubtitleAssociationStore(std::move(storageURL)));
}

// The file is not touched here. The map starts empty but never null, so it can be dereferenced
// before the first load.
MVSubtitleAssociationStore::MVSubtitleAssociationStore(MVURL storageURL)
    : m_storageURL(std::move(storageURL))
    , m_queue(MVDispatchQueue::createSerial(kQueueLabel))
    , m_subtitlePathByTrackKey(std::make_shared<const AssociationMap>())
{
}

MVSubtitleAssociationStore::~MVSubtitleAssociationStore()
{
    // The queued write task holds `this`; it runs before this block, and nothing follows it.
    flushPendingPersistence();
}

void MVSubtitleAssociationStore::performLockedSync(const std::function<void()>& block)
{
    if (!block) {
        return;
    }
    // Runs inline when the caller already runs on the queue.
    m_queue->sync(block);
}

void MVSubtitleAssociationStore::ensureLoadedLocked()
{
    if (m_loadedFromDisk) {
        return;
    }
    // Set before reading, so the file is tried once per store, whatever the outcome.
    m_loadedFromDisk = true;
    std::vector<uint8_t> bytes;
    const ReadOutcome outcome = readWholeFile(m_storageURL.path(), &bytes);
    // A file of zero bytes holds no associations to preserve and is treated like a missing one,
    // not as damaged.
    if (outcome == ReadOutcome::Missing || (outcome == ReadOutcome::Read && bytes.empty())) {
        return;
    }
    if (outcome == ReadOutcome::Failed) {
        setAsideDamagedStoreLocked();
        return;
    }
    const MVResult<MVValue> root = MVPlist::parse(bytes);
    if (!root) {
        setAsideDamagedStoreLocked();
        return;
    }
    auto map = std::make_shared<AssociationMap>();
    if (const MVValue::Dictionary* dictionary = root->dictionaryIf()) {
        for (const auto& [key, value] : *dictionary) {
            const std::string* path = value.stringIf();
            // Entries with an empty key, or a value that is not a non-empty text, are left out;
            // the rest of the dictionary still loads.
            if (!key.empty() && path != nullptr && !path->empty()) {
                map->emplace(key, *path);
            }
        }
    }
    m_subtitlePathByTrackKey = std::move(map);
}

void MVSubtitleAssociationStore::setAsideDamagedStoreLocked()
{
    const std::filesystem::path folder = std::filesystem::path(m_storageURL.path()).parent_path();
    // The target is in the same folder, so the rename stays on one volume and moves the file
    // without copying it.
    const std::filesystem::path target = folder / setAsideName();
    if (::rename(m_storageURL.path().c_str(), target.c_str()) != 0) {
        // Nothing clears this flag again. Lookups and changes go on in memory, but
        // `persistAssociationsLocked` returns before writing.
        m_writesBlocked = true;
        return;
    }
    pruneSetAsideFiles(folder);
}

void MVSubtitleAssociationStore::markDirtyAndSchedulePersistLocked()
{
    m_dirty = true;
    // A task already waiting will write the map as it stands when it runs, so three quick changes
    // can share one write.
    if (m_persistScheduled) {
        return;
    }
    m_persistScheduled = true;
    m_queue->async([this] { persistAssociationsLocked(); });
}

void MVSubtitleAssociationStore::persistAssociationsLocked()
{
    // Off the queue, the call repeats itself on it, so the state below is read there alone.
    if (!m_queue->isCurrent()) {
        performLockedSync([this] { persistAssociationsLocked(); });
        return;
    }
    // Cleared before the early returns; otherwise a write that gave up would stop later changes
    // from scheduling another. When a flush has already written everything, the task still queued
    // finds nothing dirty and ends here.
    m_persistScheduled = false;
    if (!m_dirty || m_writesBlocked) {
        return;
    }
    // Returning here or after a failed serialization leaves `m_dirty` set, so the next change or
    // flush tries again.
    if (!MVEnsureDirectoryExistsAtURL(m_storageURL.URLByDeletingLastPathComponent(), false)) {
        return;
    }
    MVValue::Dictionary dictionary;
    for (const auto& [key, value] : *m_subtitlePathByTrackKey) {
        dictionary.emplace(key, MVValue(value));
    }
    const MVResult<std::vector<uint8_t>> bytes = MVPlist::serializeBinary(MVValue(std::move(dictionary)));
    if (!bytes) {
        return;
    }
    if (!MVWriteFileAtomically(m_storageURL.path(), *bytes)) {
        m_dirty = false;
    }
}

std::optional<MVURL> MVSubtitleAssociationStore::subtitleFileURLForTrackAssociationKeys(
    const std::vector<std::string>& keys)
{
    std::optional<MVURL> answer;
    performLockedSync([&] {
        ensureLoadedLocked();
        const AssociationMap& map = *m_subtitlePathByTrackKey;
        std::vector<std::string> deletedKeys;
        // Suppose the first key's file is deleted, the second's is out of reach and the third's
        // exists: the third is answered, the first is forgotten and the second stays.
        for (const std::string& key : keys) {
            if (key.empty()) {
                continue;
            }
            const auto found = map.find(key);
            if (found == map.end()) {
                continue;
            }
            if (found->second == MVSubtitleAssociationDisabledSentinel) {
                // Ends the search without an answer, even if a later key has an existing file.
                // Deleted keys collected before this point are still removed below.
                break;
            }
            const std::optional<MVURL> url = MVNormalizedFileURL(MVURL::fileURLWithPath(found->second));
            const Presence presence = url->path().empty() ? Presence::Unknown : presenceOfFile(*url);
            if (presence == Presence::Exists) {
                answer = url;
                break;
            }
            if (presence == Presence::Deleted) {
                deletedKeys.push_back(key);
            }
        }
        if (!deletedKeys.empty()) {
            // `map` refers to the object being replaced. The copy is complete before the
            // assignment releases the old one, and `map` must not be used afterwards.
            m_subtitlePathByTrackKey = mapWithKeys(map, deletedKeys, nullptr);
            markDirtyAndSchedulePersistLocked();
        }
    });
    return answer;
}

bool MVSubtitleAssociationStore::subtitleAssociationIsExplicitlyDisabledForTrackAssociationKeys(
    const std::vector<std::string>& keys)
{
    bool disabled = false;
    performLockedSync([&] {
        ensureLoadedLocked();
        const AssociationMap& map = *m_subtitlePathByTrackKey;
        // Order does not matter here, unlike in the lookup: a sentinel under the second key counts
        // even when the first has an existing file.
        disabled = std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
            const auto found = key.empty() ? map.end() : map.find(key);
            return found != map.end() && found->second == MVSubtitleAssociationDisabledSentinel;
        });
    });
    return disabled;
}

void MVSubtitleAssociationStore::setSubtitleFileURL(
    const std::optional<MVURL>& fileURL, const std::vector<std::string>& keys)
{
    const std::optional<MVURL> url = MVNormalizedFileURL(fileURL);
    if (!url || !url->isFileURL() || url->path().empty()) {
        return;
    }
    // Taken before entering the queue; the block captures it by reference, which holds because the
    // call returns only after the block has run.
    const std::string value = url->path();
    performLockedSync([&] {
        ensureLoadedLocked();
        m_subtitlePathByTrackKey = mapWithKeys(*m_subtitlePathByTrackKey, keys, &value);
        markDirtyAndSchedulePersistLocked();
    });
}

void MVSubtitleAssociationStore::disableSubtitleAssociationForTrackAssociationKeys(const std::vector<std::string>& keys)
{
    performLockedSync([&] {
        ensureLoadedLocked();
        // Replaces any path held under these keys, so enabling subtitles again means setting a
        // file anew.
        m_subtitlePathByTrackKey = mapWithKeys(*m_subtitlePathByTrackKey, keys, &MVSubtitleAssociationDisabledSentinel);
        markDirtyAndSchedulePersistLocked();
    });
}

void MVSubtitleAssociationStore::removeSubtitleAssociationForTrackAssociationKeys(const std::vector<std::string>& keys)
{
    performLockedSync([&] {
        ensureLoadedLocked();
        m_subtitlePathByTrackKey = mapWithKeys(*m_subtitlePathByTrackKey, keys, nullptr);
        markDirtyAndSchedulePersistLocked();
    });
}

void MVSubtitleAssociationStore::flushPendingPersistence()
{
    performLockedSync([this] {
        // Loading first means that even a flush with no earlier operation reads the file, and may
        // set it aside.
        ensureLoadedLocked();
        persistAssociationsLocked();
    });
}

std::map<std::string, std::string> MVSubtitleAssociationStore::subtitlePathByTrackKey()
{
    std::map<std::string, std::string> snapshot;
    // Copies the map without loading it, so the result is empty until another operation has
    // triggered the load.
    performLockedSync([&] { snapshot = *m_subtitlePathByTrackKey; });
    return snapshot;
}

bool MVSubtitleAssociationStore::loadedFromDisk()
{
    bool value = false;
    // True once a load was attempted, even if the file was missing or unusable.
    performLockedSync([&] { value = m_loadedFromDisk; });
    return value;
}

bool MVSubtitleAssociationStore::dirty()
{
    bool value = false;
    performLockedSync([&] { value = m_dirty; });
    return value;
}

bool MVSubtitleAssociationStore::persistScheduled()
{
    bool value = false;
    performLockedSync([&] { value = m_persistScheduled; });
    return value;
}
