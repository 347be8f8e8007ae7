#include "library/MVPlaylistStore.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "foundation/MVAppDirectories.h"
#include "foundation/MVFileLocation.h"
#include "platform/MVBinaryPlistReader.h"
#include "platform/MVBinaryPlistWriter.h"
#include "platform/MVDispatchApply.h"
#include "platform/MVFileDescriptor.h"
#include "platform/MVPlist.h"
#include "platform/MVText.h"

const std::string MVPlaylistStoreErrorDomain = "com.morvane.playlist.store";
const std::string MVPlaylistStoreFileName = "playlists.plist";
const std::string MVPlaylistStoreCorruptedBackupPrefix = "playlists-corrupt-";
const std::string MVPlaylistStoreBackupErrorKey = "backupError";

namespace {

namespace fs = std::filesystem;

const std::string kInvalidFormatDescription = "歌单存档格式无效。";
const std::string kBackedUpDescriptionHead = "歌单存档已损坏，已自动备份到“";
const std::string kBackedUpDescriptionTail = "”。";
const std::string kBackupFailedDescription = "歌单存档已损坏，且自动备份失败。";
const std::string kBackupExtension = "plist";

const std::string kIDKey = "id";
const std::string kNameKey = "name";
const std::string kItemsKey = "items";
const std::string kPlaybackModeKey = "playbackMode";
const std::string kManagedKey = "managed";
const std::string kManagedFolderPathKey = "managedFolderPath";

MVError fileError(int code, const std::string& path)
{
    MVError error = MVError::posix(code, std::generic_category().message(code));
    error.userInfo["NSFilePath"] = MVValue(path);
    return error;
}

MVValue dictionaryForError(const MVError& error)
{
    MVValue::Dictionary dictionary;
    dictionary["domain"] = MVValue(error.domain);
    dictionary["code"] = MVValue(error.code);
    dictionary["localizedDescription"] = MVValue(error.localizedDescription);
    return MVValue(std::move(dictionary));
}

// The whole file, or the read error. Only a regular file is read (a FIFO would block, a
// folder is no store); the size on disk only reserves, the bytes read decide.
std::optional<std::vector<uint8_t>> readRegularFile(const std::string& path, MVError* error)
{
    const MVFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        if (error != nullptr) {
            *error = fileError(errno, path);
        }
        return std::nullopt;
    }
    struct stat info { };
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        if (error != nullptr) {
            *error = fileError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, path);
        }
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(std::max<off_t>(info.st_size, 0)));
    uint8_t chunk[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk, sizeof chunk);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (error != nullptr) {
                *error = fileError(errno, path);
            }
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    return bytes;
}

bool pathHasItem(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0;
}

bool pathHasItemOrLink(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

// Local wall-clock time as "yyyyMMdd-HHmmss-SSS".
std::string backupDateText()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long long milliseconds
        = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d-%02d%02d%02d-%03lld", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, milliseconds < 0 ? 0 : milliseconds);
    return buffer;
}

// A random (version 4) UUID in its canonical lower-case form.
std::string randomUUIDText()
{
    static thread_local std::mt19937_64 generator([] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }());
    uint64_t high = generator();
    uint64_t low = generator();
    high = (high & ~0xF000ULL) | 0x4000ULL;
    low = (low & ~(0xC000ULL << 48)) | (0x8000ULL << 48);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(high >> 32),
        static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
        static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return buffer;
}

bool isBackupName(const std::string& name)
{
    if (!name.starts_with(MVPlaylistStoreCorruptedBackupPrefix)) {
        return false;
    }
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    return MVTextLowercase(std::string_view(name).substr(dot + 1)) == kBackupExtension;
}

// Seconds since the Unix epoch of an entry's content modification; none when unreadable.
std::optional<double> modificationTimeOfEntry(const fs::path& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<double>(info.st_mtim.tv_sec) + 1e-9 * static_cast<double>(info.st_mtim.tv_nsec);
}

// What a playlist dictionary says about the playlist itself; its items are read separately.
struct PlaylistHeader {
    std::string playlistID;
    std::string name;
    MVPlaylistPlaybackMode mode = MVPlaylistPlaybackModeSequential;
    bool managed = false;
    std::optional<MVURL> folder;
    const MVValue::Array* storedItems = nullptr; // while reading a parsed file
    size_t itemCount = 0;
};

std::optional<PlaylistHeader> playlistHeaderFromDictionary(const MVValue& element)
{
    if (!element.isDictionary()) {
        return std::nullopt;
    }
    const std::optional<std::string> playlistID = MVPlaylistStoreStringValue(element.find(kIDKey));
    const std::optional<std::string> name = MVPlaylistStoreStringValue(element.find(kNameKey));
    const MVValue::Array* storedItems = MVPlaylistStoreArrayValue(element.find(kItemsKey));
    if (!playlistID.has_value() || playlistID->empty() || !name.has_value() || name->empty()
        || storedItems == nullptr) {
        return std::nullopt;
    }
    PlaylistHeader header;
    header.playlistID = *playlistID;
    header.name = *name;
    header.storedItems = storedItems;
    MVPlaylistPlaybackMode mode = MVPlaylistStoreIntegerValue(element.find(kPlaybackModeKey), 0);
    if (mode != MVPlaylistPlaybackModeRepeatOne && mode != MVPlaylistPlaybackModeShuffle
        && mode != MVPlaylistPlaybackModePlayOnce) {
        mode = MVPlaylistPlaybackModeSequential;
    }
    header.mode = mode;
    const MVValue* managedValue = element.find(kManagedKey);
    header.managed = managedValue != nullptr && (managedValue->isNumber() || managedValue->isString())
        && managedValue->boolValue();
    if (header.managed) {
        const std::optional<std::string> path = MVPlaylistStoreStringValue(element.find(kManagedFolderPathKey));
        if (path.has_value() && !path->empty()) {
            header.folder = MVNormalizedFileURL(MVURL::fileURLWithPath(*path, true));
        }
    }
    return header;
}

// The playlists, each with its next `itemCount` items of `items` (none where an item was refused).
std::vector<MVPlaylistPtr> assemblePlaylists(
    std::vector<PlaylistHeader>& headers, std::vector<MVPlaylistItemPtr>& items)
{
    std::vector<MVPlaylistPtr> playlists;
    playlists.reserve(headers.size());
    size_t next = 0;
    for (PlaylistHeader& header : headers) {
        std::vector<MVPlaylistItemPtr> kept;
        kept.reserve(header.itemCount);
        for (size_t i = 0; i < header.itemCount; ++i, ++next) {
            if (items[next]) {
                kept.push_back(std::move(items[next]));
            }
        }
        playlists.push_back(std::make_shared<MVPlaylist>(std::move(header.playlistID), std::move(header.name), false,
            header.managed, header.folder, header.mode, std::move(kept)));
    }
    return playlists;
}

// The playlists of a root array, in order. Every item is read from its dictionary on several
// threads at once: each read asks the file system about the item's file, and a large library
// holds a hundred thousand of them.
std::vector<MVPlaylistPtr> playlistsFromArray(const MVValue::Array& root)
{
    std::vector<PlaylistHeader> headers;
    std::vector<const MVValue*> storedItems;
    for (const MVValue& element : root) {
        if (std::optional<PlaylistHeader> header = playlistHeaderFromDictionary(element)) {
            for (const MVValue& storedItem : *header->storedItems) {
                storedItems.push_back(&storedItem);
            }
            header->itemCount = header->storedItems->size();
            headers.push_back(std::move(*header));
        }
    }
    std::vector<MVPlaylistItemPtr> items(storedItems.size());
    MVDispatchApply(
        storedItems.size(), [&](size_t i) { items[i] = MVPlaylistItem::itemFromDictionary(*storedItems[i]); });
    return assemblePlaylists(headers, items);
}

// What a binary file gives: the playlists, or the damage that makes the file unusable.
struct BinaryLoad {
    std::vector<MVPlaylistPtr> playlists;
    std::optional<MVError> damage;
};

// A binary file read piece by piece: the playlist dictionaries first, then every item
// dictionary decoded and made into an item on several threads, each dropped as soon as its
// item exists. No tree of the whole file is built (for a large library that is hundreds of
// megabytes of small allocations). Every object of the file is still decoded once, so a file
// is damaged exactly when a full read would fail, and the rules for reading are the same.
BinaryLoad playlistsFromBinaryFile(const std::vector<uint8_t>& bytes)
{
    using Reference = MVBinaryPlistDocument::Reference;
    using Kind = MVBinaryPlistDocument::Kind;
    const auto damaged = [](const MVError& error) { return BinaryLoad{{}, error}; };

    MVResult<MVBinaryPlistDocument> opened = MVBinaryPlistDocument::open(bytes.data(), bytes.size());
    if (!opened.ok()) {
        return damaged(opened.error());
    }
    const MVBinaryPlistDocument& document = *opened;
    const Reference top = document.topObject();
    if (document.kind(top) != Kind::Array) {
        MVResult<MVValue> whole = document.decode(top, {});
        return damaged(whole.ok()
                ? MVError(MVPlaylistStoreErrorDomain, MVPlaylistStoreErrorInvalidFormat, kInvalidFormatDescription)
                : whole.error());
    }
    MVResult<std::vector<Reference>> elements = document.arrayElements(top, {});
    if (!elements.ok()) {
        return damaged(elements.error());
    }

    struct ItemSource {
        Reference reference;
        size_t playlist; // index into `ancestry`
        bool kept; // false: an item of a dropped playlist
    };
    std::vector<PlaylistHeader> headers;
    std::vector<std::vector<Reference>> ancestry; // per item array: top, playlist, items array
    std::vector<ItemSource> sources;
    for (const Reference element : *elements) {
        if (document.kind(element) != Kind::Dictionary) {
            // Not a playlist: skipped, but a damaged one still damages the file.
            if (MVResult<MVValue> skipped = document.decode(element, {top}); !skipped.ok()) {
                return damaged(skipped.error());
            }
            continue;
        }
        MVResult<std::vector<std::pair<std::string, Reference>>> entries = document.dictionaryEntries(element, {top});
        if (!entries.ok()) {
            return damaged(entries.error());
        }
        // Every value but the item array is decoded (the last of a repeated key counts); the
        // item array stands in the dictionary as an empty array for the tolerant reader.
        size_t itemsEntry = entries->size();
        for (size_t i = 0; i < entries->size(); ++i) {
            if ((*entries)[i].first == kItemsKey) {
                itemsEntry = i;
            }
        }
        if (itemsEntry < entries->size() && document.kind((*entries)[itemsEntry].second) != Kind::Array) {
            itemsEntry = entries->size();
        }
        MVValue::Dictionary shallow;
        for (size_t i = 0; i < entries->size(); ++i) {
            const auto& [key, value] = (*entries)[i];
            if (i == itemsEntry) {
                shallow[key] = MVValue(MVValue::Array());
                continue;
            }
            MVResult<MVValue> decoded = document.decode(value, {top, element});
            if (!decoded.ok()) {
                return damaged(decoded.error());
            }
            shallow[key] = std::move(decoded.value());
        }
        std::optional<PlaylistHeader> header = playlistHeaderFromDictionary(MVValue(std::move(shallow)));
        if (itemsEntry == entries->size()) {
            continue; // no item array: the reader has dropped the playlist
        }
        const Reference itemsArray = (*entries)[itemsEntry].second;
        MVResult<std::vector<Reference>> itemReferences = document.arrayElements(itemsArray, {top, element});
        if (!itemReferences.ok()) {
            return damaged(itemReferences.error());
        }
        // The items of a dropped playlist are still part of the file: decoded, not kept.
        const bool kept = header.has_value();
        for (const Reference item : *itemReferences) {
            sources.push_back({item, ancestry.size(), kept});
        }
        ancestry.push_back({top, element, itemsArray});
        if (kept) {
            header->storedItems = nullptr;
            header->itemCount = itemReferences->size();
            headers.push_back(std::move(*header));
        }
    }

    std::vector<MVPlaylistItemPtr> items(sources.size());
    std::vector<std::optional<MVError>> errors(sources.size());
    std::atomic<bool> failed{false};
    MVDispatchApply(sources.size(), [&](size_t i) {
        if (failed.load(std::memory_order_relaxed)) {
            return;
        }
        MVResult<MVValue> dictionary = document.decode(sources[i].reference, ancestry[sources[i].playlist]);
        if (!dictionary.ok()) {
            errors[i] = dictionary.error();
            failed.store(true, std::memory_order_relaxed);
            return;
        }
        if (sources[i].kept) {
            items[i] = MVPlaylistItem::itemFromDictionary(*dictionary);
        }
    });
    // Only the items of kept playlists, in order.
    size_t keptCount = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].kept) {
            items[keptCount++] = std::move(items[i]);
        }
    }
    items.resize(keptCount);
    for (const std::optional<MVError>& error : errors) {
        if (error.has_value()) {
            return damaged(*error);
        }
    }
    return BinaryLoad{assemblePlaylists(headers, items), std::nullopt};
}

// Frees many values on several threads: a hundred thousand item dictionaries take a noticeable
// part of a load or a save to free on one thread (and they were made on several).
void releaseInParallel(MVValue::Array& array)
{
    MVDispatchApply(array.size(), [&](size_t i) { MVValue released = std::move(array[i]); });
    array.clear();
}

void releaseInParallel(MVValue&& value)
{
    if (MVValue::Array* array = value.arrayIf()) {
        releaseInParallel(*array);
    }
    value = MVValue();
}

} // namespace

MVPlaylistStore::MVPlaylistStore()
    : MVPlaylistStore(MVAppApplicationSupportDirectoryURL().URLByAppendingPathComponent(MVPlaylistStoreFileName, false))
{
}

MVPlaylistStore::MVPlaylistStore(MVURL storageURL)
    : m_storageURL(std::move(storageURL))
{
}

bool MVPlaylistStore::needsSetAsideBeforeSaving() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pendingSetAsideCause.has_value();
}

void MVPlaylistStore::requireSetAsideBeforeSaving(const MVError& cause)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pendingSetAsideCause = cause;
}

std::vector<MVPlaylistPtr> MVPlaylistStore::loadPlaylists(MVError* error)
{
    std::vector<MVPlaylistPtr> playlists;
    const std::string path = m_storageURL.path();
    if (!pathHasItem(path)) {
        return playlists;
    }
    MVError readError;
    const std::optional<std::vector<uint8_t>> bytes = readRegularFile(path, &readError);
    if (!bytes.has_value()) {
        // Left in place, but never to be replaced by a save that knows nothing of its contents.
        requireSetAsideBeforeSaving(readError);
        if (error != nullptr) {
            *error = readError;
        }
        return playlists;
    }
    std::optional<MVError> damage;
    std::optional<MVResult<MVValue>> parsed;
    if (MVBinaryPlistHasHeader(bytes->data(), bytes->size())) {
        BinaryLoad load = playlistsFromBinaryFile(*bytes);
        damage = std::move(load.damage);
        playlists = std::move(load.playlists);
    } else {
        parsed = MVPlist::parse(*bytes);
        if (!parsed->ok()) {
            damage = parsed->error();
        } else if (!(*parsed)->isArray()) {
            damage = MVError(MVPlaylistStoreErrorDomain, MVPlaylistStoreErrorInvalidFormat, kInvalidFormatDescription);
        }
    }
    if (damage.has_value()) {
        if (error == nullptr) {
            requireSetAsideBeforeSaving(*damage);
            return playlists;
        }
        // Setting aside clears the protection only when the move succeeded.
        requireSetAsideBeforeSaving(*damage);
        *error = quarantineCorruptedStoreAtURL(m_storageURL, damage);
        return playlists;
    }
    if (parsed.has_value()) {
        playlists = playlistsFromArray(*(*parsed)->arrayIf());
        releaseInParallel(std::move(parsed->value()));
    }
    return playlists;
}

bool MVPlaylistStore::savePlaylistRepresentations(const std::optional<MVValue::Array>& representations, MVError* error)
{
    if (representations.has_value()) {
        return savePlaylistRepresentations(*representations, error); // no copy of the caller's list
    }
    return savePlaylistRepresentations(MVValue::Array(), error);
}

bool MVPlaylistStore::savePlaylistRepresentations(MVValue::Array&& representations, MVError* error)
{
    MVValue::Array taken = std::move(representations);
    const bool saved = savePlaylistRepresentations(std::as_const(taken), error);
    releaseInParallel(taken);
    return saved;
}

bool MVPlaylistStore::savePlaylistRepresentations(const MVValue::Array& representations, MVError* error)
{
    MVResult<std::vector<uint8_t>> serialized = MVBinaryPlistSerializeArray(representations);
    if (!serialized.ok()) {
        if (error != nullptr) {
            *error = serialized.error();
        }
        return false;
    }
    const MVURL folder = m_storageURL.URLByDeletingLastPathComponent();
    MVError folderError;
    if (!MVEnsureDirectoryExistsAtURL(folder, false, &folderError)) {
        if (error != nullptr) {
            *error = folderError;
        }
        return false;
    }
    std::optional<MVError> pendingCause;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pendingCause = m_pendingSetAsideCause;
    }
    if (pendingCause.has_value()) {
        // A file that could not be loaded is moved aside before anything replaces it.
        if (pathHasItemOrLink(m_storageURL.path())) {
            const MVError outcome = quarantineCorruptedStoreAtURL(m_storageURL, pendingCause);
            if (outcome.userInfo.contains(MVPlaylistStoreBackupErrorKey)) {
                if (error != nullptr) {
                    *error = outcome;
                }
                return false;
            }
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pendingSetAsideCause.reset();
    }
    const std::optional<std::vector<uint8_t>> existing = MVPlaylistStoreExistingDataForURL(m_storageURL);
    if (existing.has_value() && *existing == *serialized) {
        return true;
    }
    if (const std::optional<MVError> writeError = MVWriteFileAtomically(m_storageURL.path(), *serialized)) {
        if (error != nullptr) {
            *error = *writeError;
        }
        return false;
    }
    MVPlaylistStorePruneCorruptedBackups(folder);
    return true;
}

MVError MVPlaylistStore::quarantineCorruptedStoreAtURL(const MVURL& url, const std::optional<MVError>& underlying)
{
    const MVURL backup = backupURLForCorruptedStoreAtURL(url);
    std::optional<MVError> moveError;
    if (::rename(url.path().c_str(), backup.path().c_str()) != 0) {
        moveError = fileError(errno, url.path());
    }
    MVError result(MVPlaylistStoreErrorDomain, MVPlaylistStoreErrorCorrupted,
        moveError.has_value() ? kBackupFailedDescription
                              : kBackedUpDescriptionHead + backup.lastPathComponent() + kBackedUpDescriptionTail);
    if (underlying.has_value()) {
        result.underlying = std::make_shared<const MVError>(*underlying);
    }
    if (moveError.has_value()) {
        result.userInfo[MVPlaylistStoreBackupErrorKey] = dictionaryForError(*moveError);
    } else if (url.path() == m_storageURL.path()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pendingSetAsideCause.reset();
    }
    MVPlaylistStorePruneCorruptedBackups(url.URLByDeletingLastPathComponent());
    return result;
}

MVURL MVPlaylistStore::backupURLForCorruptedStoreAtURL(const MVURL& url)
{
    const std::string name
        = MVPlaylistStoreCorruptedBackupPrefix + backupDateText() + "-" + randomUUIDText() + "." + kBackupExtension;
    return url.URLByDeletingLastPathComponent().URLByAppendingPathComponent(name, false);
}

std::optional<std::string> MVPlaylistStoreStringValue(const MVValue* value)
{
    if (value == nullptr || !value->isString()) {
        return std::nullopt;
    }
    return *value->stringIf();
}

const MVValue::Array* MVPlaylistStoreArrayValue(const MVValue* value)
{
    return value == nullptr ? nullptr : value->arrayIf();
}

int64_t MVPlaylistStoreIntegerValue(const MVValue* value, int64_t fallback)
{
    if (value == nullptr || !(value->isNumber() || value->isString())) {
        return fallback;
    }
    return value->integerValue();
}

std::optional<std::vector<uint8_t>> MVPlaylistStoreExistingDataForURL(const std::optional<MVURL>& url)
{
    if (!url.has_value() || !url->isFileURL() || url->path().empty()) {
        return std::nullopt;
    }
    return readRegularFile(url->path(), nullptr);
}

void MVPlaylistStorePruneCorruptedBackups(const std::optional<MVURL>& folderURL)
{
    if (!folderURL.has_value() || !folderURL->isFileURL() || folderURL->path().empty()) {
        return;
    }
    struct Candidate {
        fs::path path;
        std::optional<double> modified;
    };
    std::vector<Candidate> candidates;
    std::error_code error;
    fs::directory_iterator entries(folderURL->path(), error);
    if (error) {
        return;
    }
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") || !isBackupName(name)) {
            continue;
        }
        std::error_code statusError;
        if (!entry.is_regular_file(statusError) || entry.is_symlink(statusError)) {
            continue;
        }
        candidates.push_back({entry.path(), modificationTimeOfEntry(entry.path())});
    }
    if (candidates.size() <= MVPlaylistStoreKeptCorruptedBackups) {
        return;
    }
    // Newest first; an unreadable date counts as the most distant past. Equal dates: by name,
    // which begins with the date text.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        const double left = a.modified.value_or(-std::numeric_limits<double>::infinity());
        const double right = b.modified.value_or(-std::numeric_limits<double>::infinity());
        if (left != right) {
            return left > right;
        }
        return a.path.filename() > b.path.filename();
    });
    for (size_t i = MVPlaylistStoreKeptCorruptedBackups; i < candidates.size(); ++i) {
        std::error_code removeError;
        fs::remove(candidates[i].path, removeError);
    }
}
