#include "library/MVPlaylistStore.h"

#include <algorithm>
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

#include "foundation/MVAppDirectories.h"
#include "foundation/MVFileLocation.h"
#include "platform/MVBinaryPlistWriter.h"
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

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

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
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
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

MVPlaylistPtr playlistFromDictionary(const MVValue& element)
{
    if (!element.isDictionary()) {
        return nullptr;
    }
    const std::optional<std::string> playlistID = MVPlaylistStoreStringValue(element.find(kIDKey));
    const std::optional<std::string> name = MVPlaylistStoreStringValue(element.find(kNameKey));
    const MVValue::Array* storedItems = MVPlaylistStoreArrayValue(element.find(kItemsKey));
    if (!playlistID.has_value() || playlistID->empty() || !name.has_value() || name->empty()
        || storedItems == nullptr) {
        return nullptr;
    }
    MVPlaylistPlaybackMode mode = MVPlaylistStoreIntegerValue(element.find(kPlaybackModeKey), 0);
    if (mode != MVPlaylistPlaybackModeRepeatOne && mode != MVPlaylistPlaybackModeShuffle
        && mode != MVPlaylistPlaybackModePlayOnce) {
        mode = MVPlaylistPlaybackModeSequential;
    }
    const MVValue* managedValue = element.find(kManagedKey);
    const bool managed = managedValue != nullptr && (managedValue->isNumber() || managedValue->isString())
        && managedValue->boolValue();
    std::optional<MVURL> folder;
    if (managed) {
        const std::optional<std::string> path = MVPlaylistStoreStringValue(element.find(kManagedFolderPathKey));
        if (path.has_value() && !path->empty()) {
            folder = MVNormalizedFileURL(MVURL::fileURLWithPath(*path, true));
        }
    }
    std::vector<MVPlaylistItemPtr> items;
    items.reserve(storedItems->size());
    for (const MVValue& storedItem : *storedItems) {
        if (MVPlaylistItemPtr item = MVPlaylistItem::itemFromDictionary(storedItem)) {
            items.push_back(std::move(item));
        }
    }
    return std::make_shared<MVPlaylist>(*playlistID, *name, false, managed, folder, mode, std::move(items));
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
    MVResult<MVValue> parsed = MVPlist::parse(*bytes);
    std::optional<MVError> damage;
    if (!parsed.ok()) {
        damage = parsed.error();
    } else if (!parsed->isArray()) {
        damage = MVError(MVPlaylistStoreErrorDomain, MVPlaylistStoreErrorInvalidFormat, kInvalidFormatDescription);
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
    for (const MVValue& element : *parsed->arrayIf()) {
        if (MVPlaylistPtr playlist = playlistFromDictionary(element)) {
            playlists.push_back(std::move(playlist));
        }
    }
    return playlists;
}

bool MVPlaylistStore::savePlaylistRepresentations(const std::optional<MVValue::Array>& representations, MVError* error)
{
    MVResult<std::vector<uint8_t>> serialized
        = MVBinaryPlistSerialize(MVValue(representations.value_or(MVValue::Array())));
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
