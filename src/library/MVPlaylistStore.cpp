#include "library/MVPlaylistStore.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <malloc.h>
#include <memory>
#include <new>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "foundation/MVAppDirectories.h"
#include "foundation/MVFileLocation.h"
#include "foundation/MVLocalization.h"
#include "platform/MVBinaryPlistReader.h"
#include "platform/MVBinaryPlistWriter.h"
#include "platform/MVDispatchApply.h"
#include "platform/MVFileDescriptor.h"
#include "platform/MVFileReplacement.h"
#include "platform/MVPlist.h"
#include "platform/MVRegularFile.h"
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
// Far beyond the largest library; a larger file is refused from its size alone.
constexpr uint64_t kMaximumStoreFileBytes = uint64_t(4) << 30;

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
    MVResult<std::vector<uint8_t>> bytes = MVReadRegularFile(path, kMaximumStoreFileBytes);
    if (!bytes) {
        if (error != nullptr) {
            *error = fileError(static_cast<int>(bytes.error().code), path);
        }
        return std::nullopt;
    }
    return std::move(*bytes);
}

// A file's bytes without a copy of them made first (the load of a large library reads a hundred
// megabytes and more).
struct FileBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
};

// The whole file as readRegularFile reads it, in pieces read side by side on several threads
// straight into place. A file that changes size while it is read is read again in one pass.
std::optional<FileBytes> readRegularFileInParallel(const std::string& path, MVError* error)
{
    constexpr size_t kPiece = size_t(1) << 20;
    const MVFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info { };
    if (file.get() >= 0 && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode)
        && static_cast<uint64_t>(info.st_size) >= kPiece
        && static_cast<uint64_t>(info.st_size) <= kMaximumStoreFileBytes) {
        const size_t size = static_cast<size_t>(info.st_size);
        FileBytes bytes{std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]), size};
        if (bytes.data) {
            std::atomic<bool> whole{true};
            MVDispatchApply((size - 1) / kPiece + 1, [&](size_t piece) {
                const size_t first = piece * kPiece;
                const size_t last = std::min(size, first + kPiece);
                for (size_t at = first; at < last && whole.load(std::memory_order_relaxed);) {
                    const ssize_t count = ::pread(file.get(), bytes.data.get() + at, last - at, static_cast<off_t>(at));
                    if (count < 0 && errno == EINTR) {
                        continue;
                    }
                    if (count <= 0) {
                        whole.store(false, std::memory_order_relaxed);
                        return;
                    }
                    at += static_cast<size_t>(count);
                }
            });
            uint8_t beyond = 0;
            if (whole.load() && ::pread(file.get(), &beyond, 1, static_cast<off_t>(size)) == 0) {
                return bytes;
            }
        }
    }
    // Small, changing, not regular or unreadable: the plain read, with its errors.
    std::optional<std::vector<uint8_t>> plain = readRegularFile(path, error);
    if (!plain.has_value()) {
        return std::nullopt;
    }
    FileBytes bytes{std::make_unique<uint8_t[]>(std::max<size_t>(plain->size(), 1)), plain->size()};
    std::copy(plain->begin(), plain->end(), bytes.data.get());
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
    std::optional<std::string> playlistID; // none: unusable, a new one is given
    std::string name;
    MVPlaylistPlaybackMode mode = MVPlaylistPlaybackModeSequential;
    bool managed = false;
    std::optional<MVURL> folder;
    size_t itemCount = 0;
};

// The name the program gives a playlist that has none.
std::string defaultPlaylistName()
{
    return MVLocalizedPair("未命名歌单", "Untitled Playlist");
}

// Every key but "items", which the caller reads. Nothing of a playlist is dropped for its header:
// a missing, empty or wrong-typed identifier is left for a new one, such a name becomes the name
// of an unnamed playlist, and the other keys read as before. `repaired` is set whenever the
// playlist as read would be written back differently from what the file holds (a value changed or
// left out, a key unknown to the writer), so that the file is copied aside before that happens.
PlaylistHeader playlistHeaderFromDictionary(const MVValue::Dictionary& dictionary, bool& repaired)
{
    const auto find = [&](const std::string& key) -> const MVValue* {
        const auto found = dictionary.find(key);
        return found == dictionary.end() ? nullptr : &found->second;
    };
    for (const auto& entry : dictionary) {
        const std::string& key = entry.first;
        if (key != kIDKey && key != kNameKey && key != kItemsKey && key != kPlaybackModeKey && key != kManagedKey
            && key != kManagedFolderPathKey) {
            repaired = true;
        }
    }
    PlaylistHeader header;
    const std::optional<std::string> playlistID = MVPlaylistStoreStringValue(find(kIDKey));
    if (playlistID.has_value() && !playlistID->empty()) {
        header.playlistID = *playlistID;
    } else {
        repaired = true;
    }
    const std::optional<std::string> name = MVPlaylistStoreStringValue(find(kNameKey));
    if (name.has_value() && !name->empty()) {
        header.name = *name;
    } else {
        header.name = defaultPlaylistName();
        repaired = true;
    }
    const MVValue* modeValue = find(kPlaybackModeKey);
    const MVPlaylistPlaybackMode storedMode = MVPlaylistStoreIntegerValue(modeValue, 0);
    MVPlaylistPlaybackMode mode = storedMode;
    if (mode != MVPlaylistPlaybackModeRepeatOne && mode != MVPlaylistPlaybackModeShuffle
        && mode != MVPlaylistPlaybackModePlayOnce) {
        mode = MVPlaylistPlaybackModeSequential;
    }
    if (modeValue != nullptr && (!(modeValue->isNumber() || modeValue->isString()) || mode != storedMode)) {
        repaired = true;
    }
    header.mode = mode;
    const MVValue* managedValue = find(kManagedKey);
    const bool managedReadable = managedValue != nullptr && (managedValue->isNumber() || managedValue->isString());
    if (managedValue != nullptr && !managedReadable) {
        repaired = true;
    }
    header.managed = managedReadable && managedValue->boolValue();
    const MVValue* folderValue = find(kManagedFolderPathKey);
    const std::optional<std::string> path = MVPlaylistStoreStringValue(folderValue);
    if (folderValue != nullptr && (!path.has_value() || (!header.managed && !path->empty()))) {
        repaired = true; // a folder of another type, or one an unmanaged playlist does not keep
    }
    if (header.managed && path.has_value() && !path->empty()) {
        header.folder = MVNormalizedFileURL(MVURL::fileURLWithPath(*path, true));
    }
    return header;
}

// A fresh identifier as the program gives a new playlist: an upper-case UUID.
std::string newPlaylistIdentifier()
{
    std::string identifier = randomUUIDText();
    for (char& c : identifier) {
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return identifier;
}

// Every playlist keeps one identifier of its own: one that is unusable, the Temporary playlist's
// (which the window drops as its own) or that of an earlier playlist gets a new one.
void assignPlaylistIdentifiers(std::vector<PlaylistHeader>& headers, bool& repaired)
{
    std::unordered_set<std::string> taken;
    std::vector<bool> fresh(headers.size(), false);
    for (size_t i = 0; i < headers.size(); ++i) {
        const std::optional<std::string>& identifier = headers[i].playlistID;
        fresh[i] = !identifier.has_value() || *identifier == MVPlaylistTemporaryPlaylistID
            || !taken.insert(*identifier).second;
    }
    for (size_t i = 0; i < headers.size(); ++i) {
        if (!fresh[i]) {
            continue;
        }
        repaired = true;
        std::string identifier;
        do {
            identifier = newPlaylistIdentifier();
        } while (!taken.insert(identifier).second);
        headers[i].playlistID = std::move(identifier);
    }
}

// The playlists, each with its next `itemCount` items of `items`. An item the reader refused (none)
// is left out and marks `repaired`.
std::vector<MVPlaylistPtr> assemblePlaylists(
    std::vector<PlaylistHeader>& headers, std::vector<MVPlaylistItemPtr>& items, bool& repaired)
{
    assignPlaylistIdentifiers(headers, repaired);
    std::vector<MVPlaylistPtr> playlists;
    playlists.reserve(headers.size());
    size_t next = 0;
    for (PlaylistHeader& header : headers) {
        std::vector<MVPlaylistItemPtr> kept;
        kept.reserve(header.itemCount);
        for (size_t i = 0; i < header.itemCount; ++i, ++next) {
            if (items[next]) {
                kept.push_back(std::move(items[next]));
            } else {
                repaired = true;
            }
        }
        playlists.push_back(std::make_shared<MVPlaylist>(std::move(*header.playlistID), std::move(header.name), false,
            header.managed, header.folder, header.mode, std::move(kept)));
    }
    return playlists;
}

// The entries of an item collection stored as a dictionary instead of an array, in the order of
// their keys (digits by value: "2" before "10"); of a repeated key the last counts.
template <typename Entry> std::vector<Entry> entriesInKeyOrder(std::vector<Entry> entries)
{
    std::stable_sort(entries.begin(), entries.end(),
        [](const Entry& a, const Entry& b) { return MVTextNaturalLess(a.first, b.first); });
    std::vector<Entry> ordered;
    for (Entry& entry : entries) {
        if (!ordered.empty() && ordered.back().first == entry.first) {
            ordered.back() = std::move(entry);
        } else {
            ordered.push_back(std::move(entry));
        }
    }
    return ordered;
}

// The playlists of a root array, in order. Every item is read from its dictionary on several
// threads at once: each read asks the file system about the item's file, and a large library
// holds a hundred thousand of them.
std::vector<MVPlaylistPtr> playlistsFromArray(const MVValue::Array& root, bool& repaired)
{
    std::vector<PlaylistHeader> headers;
    std::vector<const MVValue*> storedItems;
    for (const MVValue& element : root) {
        const MVValue::Dictionary* dictionary = element.dictionaryIf();
        if (dictionary == nullptr) {
            repaired = true; // no playlist: nothing to keep, but the file is copied aside
            continue;
        }
        PlaylistHeader header = playlistHeaderFromDictionary(*dictionary, repaired);
        const size_t before = storedItems.size();
        const MVValue* items = element.find(kItemsKey);
        if (const MVValue::Array* array = items == nullptr ? nullptr : items->arrayIf()) {
            for (const MVValue& storedItem : *array) {
                storedItems.push_back(&storedItem);
            }
        } else if (const MVValue::Dictionary* keyed = items == nullptr ? nullptr : items->dictionaryIf()) {
            repaired = true;
            std::vector<std::pair<std::string, const MVValue*>> entries;
            for (const auto& [key, value] : *keyed) {
                entries.emplace_back(key, &value);
            }
            for (const auto& entry : entriesInKeyOrder(std::move(entries))) {
                storedItems.push_back(entry.second);
            }
        } else {
            repaired = true; // no item collection: kept as an empty playlist
        }
        header.itemCount = storedItems.size() - before;
        headers.push_back(std::move(header));
    }
    std::vector<MVPlaylistItemPtr> items(storedItems.size());
    const MVFileLocationRefreshCache folders;
    std::atomic<bool> incomplete{false};
    MVDispatchApply(storedItems.size(), [&](size_t i) {
        bool lost = false;
        items[i] = MVPlaylistItem::itemFromDictionary(*storedItems[i], &folders, &lost);
        if (lost) {
            incomplete.store(true, std::memory_order_relaxed);
        }
    });
    // A track kept without a value it could not take: the file is copied aside all the same.
    repaired = repaired || incomplete.load();
    return assemblePlaylists(headers, items, repaired);
}

// What a binary file gives: the playlists, or the damage that makes the file unusable.
struct BinaryLoad {
    std::vector<MVPlaylistPtr> playlists;
    std::optional<MVError> damage;
    bool repaired = false;
};

// A binary file read piece by piece: the playlist dictionaries first, then every item
// dictionary decoded and made into an item on several threads, each dropped as soon as its
// item exists. No tree of the whole file is built (for a large library that is hundreds of
// megabytes of small allocations). Every object of the file is still decoded once, so a file
// is damaged exactly when a full read would fail, and the rules for reading are the same.
BinaryLoad playlistsFromBinaryFile(const FileBytes& bytes)
{
    using Reference = MVBinaryPlistDocument::Reference;
    using Kind = MVBinaryPlistDocument::Kind;
    const auto damaged = [](const MVError& error) { return BinaryLoad{{}, error}; };

    MVResult<MVBinaryPlistDocument> opened = MVBinaryPlistDocument::open(bytes.data.get(), bytes.size);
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
        bool kept; // false: decoded for its damage only (a value its repeated key replaced)
    };
    bool repaired = false;
    std::vector<PlaylistHeader> headers;
    std::vector<std::vector<Reference>> ancestry; // per item collection: top, playlist, collection
    std::vector<ItemSource> sources;
    for (const Reference element : *elements) {
        if (document.kind(element) != Kind::Dictionary) {
            // Not a playlist: nothing to keep, but a damaged one still damages the file.
            if (MVResult<MVValue> skipped = document.decode(element, {top}); !skipped.ok()) {
                return damaged(skipped.error());
            }
            repaired = true;
            continue;
        }
        MVResult<std::vector<std::pair<std::string, Reference>>> entries = document.dictionaryEntries(element, {top});
        if (!entries.ok()) {
            return damaged(entries.error());
        }
        // Every value but the item collection (an array, or a dictionary in its place) is decoded
        // (the last of a repeated key counts); the collection is read item by item below.
        size_t itemsEntry = entries->size();
        for (size_t i = 0; i < entries->size(); ++i) {
            if ((*entries)[i].first == kItemsKey) {
                itemsEntry = i;
            }
        }
        const Kind itemsKind
            = itemsEntry < entries->size() ? document.kind((*entries)[itemsEntry].second) : Kind::Other;
        if (itemsKind == Kind::Other) {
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
        PlaylistHeader header = playlistHeaderFromDictionary(shallow, repaired);
        if (itemsEntry == entries->size()) {
            repaired = true; // no item collection: kept as an empty playlist
            headers.push_back(std::move(header));
            continue;
        }
        const Reference collection = (*entries)[itemsEntry].second;
        std::vector<Reference> itemReferences;
        if (itemsKind == Kind::Array) {
            MVResult<std::vector<Reference>> stored = document.arrayElements(collection, {top, element});
            if (!stored.ok()) {
                return damaged(stored.error());
            }
            itemReferences = std::move(stored.value());
        } else {
            MVResult<std::vector<std::pair<std::string, Reference>>> keyed
                = document.dictionaryEntries(collection, {top, element});
            if (!keyed.ok()) {
                return damaged(keyed.error());
            }
            repaired = true;
            const std::vector<std::pair<std::string, Reference>> ordered = entriesInKeyOrder(*keyed);
            for (const auto& entry : ordered) {
                itemReferences.push_back(entry.second);
            }
            // The values of repeated keys are still part of the file: decoded, not kept.
            std::unordered_map<std::string, size_t> lastOfKey;
            for (size_t i = 0; i < keyed->size(); ++i) {
                lastOfKey[(*keyed)[i].first] = i;
            }
            for (size_t i = 0; i < keyed->size(); ++i) {
                if (lastOfKey[(*keyed)[i].first] != i) {
                    sources.push_back({(*keyed)[i].second, ancestry.size(), false});
                }
            }
        }
        for (const Reference item : itemReferences) {
            sources.push_back({item, ancestry.size(), true});
        }
        ancestry.push_back({top, element, collection});
        header.itemCount = itemReferences.size();
        headers.push_back(std::move(header));
    }

    std::vector<MVPlaylistItemPtr> items(sources.size());
    // The error of the first damaged item in file order (not one error slot per item: a large
    // library would pay for a hundred thousand of them).
    std::mutex errorMutex;
    size_t firstFailure = sources.size();
    std::optional<MVError> failure;
    std::atomic<bool> failed{false};
    // Tracks lie many to a folder: each folder is resolved once for all of them.
    const MVFileLocationRefreshCache folders;
    std::atomic<bool> incomplete{false};
    MVDispatchApply(sources.size(), [&](size_t i) {
        if (failed.load(std::memory_order_relaxed)) {
            return;
        }
        bool lost = false;
        std::optional<MVError> error = MVPlaylistItem::itemFromStoredDictionary(document, sources[i].reference,
            ancestry[sources[i].playlist], &folders, sources[i].kept ? &items[i] : nullptr, &lost);
        if (lost) {
            incomplete.store(true, std::memory_order_relaxed);
        }
        if (error.has_value()) {
            std::lock_guard<std::mutex> lock(errorMutex);
            if (i < firstFailure) {
                firstFailure = i;
                failure = std::move(error);
            }
            failed.store(true, std::memory_order_relaxed);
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
    if (failure.has_value()) {
        return damaged(*failure);
    }
    // A track kept without a value it could not take: the file is copied aside all the same.
    repaired = repaired || incomplete.load();
    std::vector<MVPlaylistPtr> playlists = assemblePlaylists(headers, items, repaired);
    return BinaryLoad{std::move(playlists), std::nullopt, repaired};
}

// True when the file at the path is a regular file holding exactly these bytes; read a piece at
// a time, so that comparing a large file costs no second copy of it.
bool fileHoldsBytes(const std::string& path, const uint8_t* bytes, size_t size)
{
    const MVFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        return false;
    }
    struct stat info { };
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) != size) {
        return false;
    }
    std::vector<uint8_t> chunk(1 << 20);
    size_t compared = 0;
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            return compared == size;
        }
        const size_t length = static_cast<size_t>(count);
        if (length > size - compared || std::memcmp(chunk.data(), bytes + compared, length) != 0) {
            return false;
        }
        compared += length;
    }
}

bool fileHoldsBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return fileHoldsBytes(path, bytes.data(), bytes.size());
}

// A backup beside the store that already holds exactly these bytes (a launch that repaired the
// file and ended before its save): named again rather than copied again, so that repeated
// launches never push older backups out.
std::optional<MVURL> backupHoldingBytes(const MVURL& folder, const uint8_t* bytes, size_t size)
{
    std::error_code error;
    for (fs::directory_iterator it(folder.path(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!isBackupName(name)) {
            continue;
        }
        struct stat info { };
        if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode)
            && static_cast<uint64_t>(info.st_size) == size && fileHoldsBytes(it->path().string(), bytes, size)) {
            return folder.URLByAppendingPathComponent(name, false);
        }
    }
    return std::nullopt;
}

// Item dictionaries are built a batch at a time, about a sixteenth of the items, within these
// bounds: enough to keep every thread busy and to start their threads seldom (a save that started
// them for every 2,048 of 300,000 items spent most of its time waiting on the system's memory
// map), few enough that the batch stays small beside the file.
constexpr size_t kSmallestItemBatch = 2048;
constexpr size_t kLargestItemBatch = 16384;
// More objects than any item dictionary has: the 36 keys and values, the location descriptor's
// four entries and the dictionary itself; its two arrays are counted apart.
constexpr uint64_t kItemObjectBound = 96;

uint64_t objectBound(const MVValue& value)
{
    uint64_t count = 1;
    if (const MVValue::Array* array = value.arrayIf()) {
        for (const MVValue& element : *array) {
            count += objectBound(element);
        }
    } else if (const MVValue::Dictionary* dictionary = value.dictionaryIf()) {
        for (const auto& entry : *dictionary) {
            count += 1 + objectBound(entry.second);
        }
    }
    return count;
}

// The item dictionaries of the snapshots in file order, built and flattened a batch at a time on
// several threads; the next batch is made while the current one is written. A batch is cut into
// segments that never reach across a playlist, since the writer adds each playlist's items
// between the playlist's other values.
class ItemBatches {
public:
    struct Segment {
        size_t playlist;
        size_t first; // index into the playlist's items
        size_t count;
    };
    struct Batch {
        size_t firstSegment = 0;
        size_t segmentCount = 0;
        MVBinaryPlistStreamWriter::Runs runs;
    };

    explicit ItemBatches(const std::vector<MVPlaylistSnapshot>& snapshots)
        : m_snapshots(snapshots)
    {
        size_t itemCount = 0;
        for (const MVPlaylistSnapshot& snapshot : snapshots) {
            itemCount += snapshot.items.size();
        }
        const size_t batchSize = std::clamp(itemCount / 16, kSmallestItemBatch, kLargestItemBatch);
        size_t inBatch = 0;
        for (size_t p = 0; p < snapshots.size(); ++p) {
            const size_t count = snapshots[p].items.size();
            for (size_t first = 0; first < count;) {
                if (inBatch == batchSize) {
                    m_batchStarts.push_back(m_segments.size());
                    inBatch = 0;
                }
                if (m_batchStarts.empty()) {
                    m_batchStarts.push_back(0);
                }
                const size_t take = std::min(count - first, batchSize - inBatch);
                m_segments.push_back({p, first, take});
                first += take;
                inBatch += take;
            }
        }
        m_batchStarts.push_back(m_segments.size());
        if (batchCount() > 0) {
            fill(m_current, 0);
            startNext(1);
        }
    }

    ~ItemBatches()
    {
        if (m_builder.joinable()) {
            m_builder.join();
        }
        release(m_current);
        release(m_next);
    }

    size_t segmentCount() const { return m_segments.size(); }
    const Segment& segment(size_t index) const { return m_segments[index]; }

    // The batch that holds the segment; segments are asked for in order.
    const Batch& batchFor(size_t segment)
    {
        while (segment >= m_current.firstSegment + m_current.segmentCount) {
            m_builder.join();
            std::swap(m_current, m_next);
            startNext(m_currentBatch + 2);
            ++m_currentBatch;
        }
        return m_current;
    }

private:
    size_t batchCount() const { return m_batchStarts.size() - 1; }

    void fill(Batch& batch, size_t index)
    {
        batch.firstSegment = m_batchStarts[index];
        batch.segmentCount = m_batchStarts[index + 1] - batch.firstSegment;
        std::vector<const MVPlaylistItem*> items;
        std::vector<size_t> sizes;
        for (size_t s = batch.firstSegment; s < batch.firstSegment + batch.segmentCount; ++s) {
            const Segment& segment = m_segments[s];
            for (size_t i = 0; i < segment.count; ++i) {
                items.push_back(m_snapshots[segment.playlist].items[segment.first + i].get());
            }
            sizes.push_back(segment.count);
        }
        // An item dictionary is written straight from the item, a few dozen items to a part.
        batch.runs = MVBinaryPlistStreamWriter::Runs();
        batch.runs
            = MVBinaryPlistStreamWriter::Runs(sizes, [&](size_t i, MVBinaryPlistStreamWriter::PartWriter& writer) {
                  return items[i]->writePersistentRepresentation(writer);
              });
    }

    void startNext(size_t index)
    {
        if (index >= batchCount()) {
            return;
        }
        m_builder = std::thread([this, index] { fill(m_next, index); });
    }

    static void release(Batch& batch) { batch.runs = MVBinaryPlistStreamWriter::Runs(); }

    const std::vector<MVPlaylistSnapshot>& m_snapshots;
    std::vector<Segment> m_segments;
    std::vector<size_t> m_batchStarts; // per batch its first segment, and one past the last
    Batch m_current;
    Batch m_next;
    size_t m_currentBatch = 0;
    std::thread m_builder;
};

// A save written to the file while the writer makes it: a thread of its own takes the bytes as
// they are finished, compares them with the file until the first difference, and writes them into
// the temporary that replaces it, so that the file's bytes are mostly out (and, once they differ,
// on their way to the disk) when the last object is written. An unchanged file is left alone and
// the temporary dropped.
// The references of the containers still being filled (the root array, a playlist's dictionary
// and its item array) are holes: they are taken at the end.
class StreamedSave {
public:
    StreamedSave(const std::string& path, const MVBinaryPlistStreamWriter& writer, std::mutex& moveLock)
        : m_writer(writer)
        , m_moveLock(moveLock)
        , m_replacement(path)
        , m_same(m_replacement.existingSize().has_value())
    {
        m_thread = std::thread([this] { run(); });
    }

    ~StreamedSave() { stop(); }

    StreamedSave(const StreamedSave&) = delete;
    StreamedSave& operator=(const StreamedSave&) = delete;

    // References that are filled in after the bytes around them are finished.
    void hole(size_t at, size_t length)
    {
        if (length == 0) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holes.emplace_back(at, length);
    }

    // The bytes before `end`, holes aside, are final.
    void publish(size_t end)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_published = end;
        }
        m_changed.notify_one();
    }

    // After the last object: the trailer follows the bytes. Sets `unchanged` when the file already
    // holds exactly these bytes (and is left alone); else the file is replaced.
    std::optional<MVError> finish(const std::vector<uint8_t>& trailer, bool& unchanged)
    {
        const size_t end = m_writer.byteCount();
        publish(end);
        stop();
        unchanged = false;
        if (m_error.has_value()) {
            return m_error;
        }
        const uint8_t* bytes = m_writer.bytes();
        const uint64_t size = end + trailer.size();
        if (m_same && m_replacement.existingSize() == size) {
            bool same = m_replacement.existingMatches(end, trailer.data(), trailer.size());
            for (size_t h = 0; h < m_holes.size() && same; ++h) {
                same = m_replacement.existingMatches(m_holes[h].first, bytes + m_holes[h].first, m_holes[h].second);
            }
            if (same) {
                unchanged = true;
                return std::nullopt;
            }
        }
        for (const auto& [at, length] : m_holes) {
            if (std::optional<MVError> error = m_replacement.write(at, bytes + at, length)) {
                return error;
            }
        }
        if (std::optional<MVError> error = m_replacement.write(end, trailer.data(), trailer.size())) {
            return error;
        }
        return m_replacement.commit(size);
    }

private:
    // Finished bytes are taken this many at a time, so that the writer seldom waits for the lock.
    static constexpr size_t kPiece = size_t(1) << 20;
    // Written bytes are sent on to the disk this many at a time.
    static constexpr size_t kWriteBack = size_t(8) << 20;

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_one();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    using Holes = std::vector<std::pair<size_t, size_t>>;

    // Calls `use` with each stretch of [from, to) that is no hole.
    template <typename Use> static bool forEachStretch(const Holes& holes, size_t from, size_t to, const Use& use)
    {
        size_t at = from;
        for (const auto& [start, length] : holes) {
            if (at >= to) {
                break;
            }
            if (start + length <= at) {
                continue;
            }
            if (start > at && !use(at, std::min(start, to))) {
                return false;
            }
            at = std::max(at, start + length);
        }
        return at >= to || use(at, to);
    }

    // Compares and writes [from, to), a piece at a time under the move lock.
    bool take(const Holes& holes, size_t from, size_t to)
    {
        return forEachStretch(holes, from, to, [&](size_t start, size_t end) {
            for (size_t at = start; at < end;) {
                const size_t last = std::min(end, at + kPiece);
                std::lock_guard<std::mutex> lock(m_moveLock);
                const uint8_t* bytes = m_writer.bytes();
                if (m_same && !m_replacement.existingMatches(at, bytes + at, last - at)) {
                    // The first difference: what was written so far goes on to the disk.
                    m_same = false;
                    m_replacement.startWriteBack(0, at);
                }
                // Written even while the same so far: a difference near the end (a large
                // playlist's name comes after its items) must not leave the whole file to write
                // after the last object. An unchanged file's temporary is dropped unflushed.
                if ((m_error = m_replacement.write(at, bytes + at, last - at))) {
                    return false;
                }
                if (!m_same && last / kWriteBack != at / kWriteBack) {
                    const size_t mark = last / kWriteBack * kWriteBack;
                    m_replacement.startWriteBack(mark - kWriteBack, kWriteBack);
                }
                at = last;
            }
            return true;
        });
    }

    void run()
    {
        for (;;) {
            size_t target = 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stopping || m_published > m_done; });
                if (m_published <= m_done) {
                    return; // stopping, and all taken
                }
                target = m_published;
                // The holes up to `target` are all known: each was made before the bytes after
                // it were published.
                m_takenHoles.insert(m_takenHoles.end(),
                    m_holes.begin() + static_cast<std::ptrdiff_t>(m_takenHoles.size()), m_holes.end());
            }
            if (!take(m_takenHoles, m_done, target)) {
                return;
            }
            m_done = target;
        }
    }

    const MVBinaryPlistStreamWriter& m_writer;
    std::mutex& m_moveLock;
    MVFileReplacement m_replacement;
    bool m_same; // every byte taken so far is the file's
    std::optional<MVError> m_error;
    size_t m_done = 0; // bytes taken by the thread

    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_published = 0;
    bool m_stopping = false;
    Holes m_holes; // (start, length), in order
    Holes m_takenHoles; // the thread's copy
    std::thread m_thread;
};

// The file for the snapshots, as MVBinaryPlistSerializeArray writes their full dictionaries.
// With `streamTo`, the bytes go to that file as they are made (see StreamedSave) and none are
// returned; `unchanged` then tells whether the file already held them.
MVResult<std::vector<uint8_t>> serializeSnapshots(
    const std::vector<MVPlaylistSnapshot>& snapshots, const std::string* streamTo = nullptr, bool* unchanged = nullptr)
{
    using Writer = MVBinaryPlistStreamWriter;
    uint64_t bound = 1;
    size_t itemCount = 0;
    for (const MVPlaylistSnapshot& snapshot : snapshots) {
        bound += objectBound(snapshot.representation);
        for (const MVPlaylistItemPtr& item : snapshot.items) {
            bound += kItemObjectBound + item->sourceChannelRoleKeys().size() + item->finderLabelNumbers().size();
        }
        itemCount += snapshot.items.size();
    }
    // The reference size follows from the object count, known only at the end: the bound's size
    // is right for every large file; a smaller file is written again with the size it needs.
    uint8_t referenceSize = Writer::referenceSizeFor(bound);
    std::vector<Writer::Number> numbers;
    for (;;) {
        // Room reserved, not touched: the pages a file does not need are never made.
        Writer writer(referenceSize, 4096 + itemCount * 2048, static_cast<size_t>(bound));
        std::mutex moveLock;
        std::optional<StreamedSave> stream;
        if (streamTo != nullptr) {
            writer.setMoveLock(&moveLock);
            stream.emplace(*streamTo, writer, moveLock);
        }
        const auto hole = [&](const Writer::Container& container, size_t references) {
            if (stream) {
                stream->hole(container.referencesAt, references * referenceSize);
            }
        };
        ItemBatches batches(snapshots);
        size_t nextSegment = 0;
        Writer::Container root;
        writer.beginArray(snapshots.size(), root);
        hole(root, snapshots.size());
        for (size_t p = 0; p < snapshots.size() && !writer.error().has_value(); ++p) {
            const MVPlaylistSnapshot& snapshot = snapshots[p];
            const MVValue::Dictionary* dictionary = snapshot.representation.dictionaryIf();
            if (dictionary == nullptr) {
                writer.setReference(root, p, writer.addValue(snapshot.representation, 1));
                continue;
            }
            Writer::Container playlist;
            writer.setReference(root, p, writer.beginDictionary(dictionary->size(), playlist));
            hole(playlist, 2 * dictionary->size());
            size_t slot = 0;
            for (const auto& entry : *dictionary) {
                writer.setReference(playlist, slot++, writer.addText(entry.first, "key"));
            }
            for (const auto& entry : *dictionary) {
                if (entry.first != kItemsKey) {
                    writer.setReference(playlist, slot++, writer.addValue(entry.second, 2));
                    continue;
                }
                Writer::Container items;
                writer.setReference(playlist, slot++, writer.beginArray(snapshot.items.size(), items));
                hole(items, snapshot.items.size());
                while (nextSegment < batches.segmentCount() && batches.segment(nextSegment).playlist == p
                    && !writer.error().has_value()) {
                    const ItemBatches::Segment& segment = batches.segment(nextSegment);
                    const ItemBatches::Batch& batch = batches.batchFor(nextSegment);
                    numbers.resize(segment.count);
                    writer.addRun(batch.runs, nextSegment - batch.firstSegment, numbers.data());
                    for (size_t i = 0; i < segment.count; ++i) {
                        writer.setReference(items, segment.first + i, numbers[i]);
                    }
                    ++nextSegment;
                    if (stream) {
                        stream->publish(writer.byteCount());
                    }
                }
            }
        }
        if (writer.error().has_value()) {
            return *writer.error();
        }
        if (writer.referenceSizeFits() && stream) {
            MVResult<std::vector<uint8_t>> trailer = writer.finishTrailer();
            if (!trailer.ok()) {
                return trailer.error();
            }
            if (std::optional<MVError> error = stream->finish(*trailer, *unchanged)) {
                return *error;
            }
            return std::vector<uint8_t>();
        }
        if (writer.referenceSizeFits()) {
            return writer.finish();
        }
        referenceSize = Writer::referenceSizeFor(writer.objectCount());
    }
}

// A large load decodes every item dictionary on several threads and frees it at once: the
// allocator keeps those pages for later unless asked, and they would stay resident beside the
// playlists for the life of the program.
void returnFreedMemory(size_t fileSize)
{
#ifdef __GLIBC__
    if (fileSize >= (size_t(1) << 22)) {
        ::malloc_trim(0);
    }
#else
    (void)fileSize;
#endif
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
    // A store larger than any library writes is set aside from its size alone: reading it whole
    // first would cost its size in memory.
    struct stat info { };
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
        && static_cast<uint64_t>(info.st_size) > MVPlaylistStoreMaximumFileBytes) {
        const MVError damage(MVPlistErrorDomain, MVPlistErrorTooLarge, "The property list is too large.");
        requireSetAsideBeforeSaving(damage);
        if (error != nullptr) {
            *error = quarantineCorruptedStoreAtURL(m_storageURL, damage);
        }
        return playlists;
    }
    MVError readError;
    const std::optional<FileBytes> bytes = readRegularFileInParallel(path, &readError);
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
    bool repaired = false;
    if (MVBinaryPlistHasHeader(bytes->data.get(), bytes->size)) {
        BinaryLoad load = playlistsFromBinaryFile(*bytes);
        damage = std::move(load.damage);
        playlists = std::move(load.playlists);
        repaired = load.repaired;
    } else {
        parsed = MVPlist::parse(bytes->data.get(), bytes->size);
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
        playlists = playlistsFromArray(*(*parsed)->arrayIf(), repaired);
        releaseInParallel(std::move(parsed->value()));
    }
    if (repaired) {
        // What was read is what the user had: copied aside before a save writes the repaired list.
        const MVError notice = setAsideRepairedStore(bytes->data.get(), bytes->size);
        if (error != nullptr) {
            *error = notice;
        }
    }
    returnFreedMemory(bytes->size);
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
    return saveSerialized(*serialized, error);
}

bool MVPlaylistStore::savePlaylists(const std::vector<MVPlaylistSnapshot>& snapshots, MVError* error)
{
    if (needsSetAsideBeforeSaving()) {
        // A file that could not be loaded is set aside before anything is written: no streaming.
        MVResult<std::vector<uint8_t>> serialized = serializeSnapshots(snapshots);
        if (!serialized.ok()) {
            if (error != nullptr) {
                *error = serialized.error();
            }
            return false;
        }
        return saveSerialized(*serialized, error);
    }
    MVError folderError;
    if (!MVEnsureDirectoryExistsAtURL(m_storageURL.URLByDeletingLastPathComponent(), false, &folderError)) {
        if (error != nullptr) {
            *error = folderError;
        }
        return false;
    }
    const std::string path = m_storageURL.path();
    bool unchanged = false;
    MVResult<std::vector<uint8_t>> streamed = serializeSnapshots(snapshots, &path, &unchanged);
    if (!streamed.ok()) {
        if (error != nullptr) {
            *error = streamed.error();
        }
        return false;
    }
    if (!unchanged) {
        MVPlaylistStorePruneCorruptedBackups(m_storageURL.URLByDeletingLastPathComponent());
    }
    return true;
}

bool MVPlaylistStore::saveSerialized(const std::vector<uint8_t>& serialized, MVError* error)
{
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
    if (fileHoldsBytes(m_storageURL.path(), serialized)) {
        return true;
    }
    if (const std::optional<MVError> writeError = MVWriteFileAtomically(m_storageURL.path(), serialized)) {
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

MVError MVPlaylistStore::setAsideRepairedStore(const uint8_t* bytes, size_t size)
{
    const MVURL folder = m_storageURL.URLByDeletingLastPathComponent();
    const std::optional<MVURL> existing = backupHoldingBytes(folder, bytes, size);
    const MVURL backup = existing.value_or(backupURLForCorruptedStoreAtURL(m_storageURL));
    std::optional<MVError> copyError;
    if (existing.has_value()) {
        // Set aside again now: it counts as the newest backup when they are pruned.
        ::utimensat(AT_FDCWD, existing->path().c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    } else {
        struct stat info { };
        const mode_t mode = ::stat(m_storageURL.path().c_str(), &info) == 0 ? (info.st_mode & 07777) : mode_t(0600);
        copyError = MVWriteFileAtomically(backup.path(), bytes, size, mode);
    }
    MVError notice(MVPlaylistStoreErrorDomain, MVPlaylistStoreErrorRepaired,
        copyError.has_value()
            ? MVLocalizedPair("歌单存档中有无法读取的内容，已尽量保留，但原文件备份失败。",
                "Part of the saved playlist file could not be read as it was; what could be kept was kept, "
                "but the original file could not be backed up.")
            : MVLocalizedFormat("歌单存档中有无法读取的内容，已尽量保留，原文件已备份到“%@”。",
                "Part of the saved playlist file could not be read as it was; what could be kept was kept, and "
                "the original file was backed up to \"%@\".",
                backup.lastPathComponent()));
    if (copyError.has_value()) {
        notice.userInfo[MVPlaylistStoreBackupErrorKey] = dictionaryForError(*copyError);
        // The original must not be replaced before it is set aside: the next save moves it first.
        requireSetAsideBeforeSaving(notice);
    }
    MVPlaylistStorePruneCorruptedBackups(folder);
    return notice;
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
