/*
 * Reads and writes the two hidden property lists that tie a folder of copied tracks to its
 * playlist, and lists those folders under the root. Reading goes through readHiddenPropertyList,
 * which parses a file, moves a damaged one aside and reports the failure; the methods then check
 * the shape and use the same set-aside step. Writing builds a dictionary, serializes it to binary
 * and hands it to writeIfChanged, which skips identical bytes. The controller caches nothing
 * between calls, so answers come from the disk as it is at that moment. A missing file gives an
 * empty result without an error, so callers need the error to tell absence from damage.
 */
#include "library/MVManagedLibraryController.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <system_error>

#include "foundation/MVAppDirectories.h"
#include "foundation/MVLocalization.h"
#include "platform/MVPlist.h"
#include "platform/MVRegularFile.h"
#include "platform/MVSetAsideFile.h"
#include "platform/MVText.h"

const std::string MVManagedLibraryErrorDomain = "com.morvane.player.managed-library";
// Folders already on disk are recognised by these exact file names; under a changed name their
// manifests and origins would no longer be found.
const std::string MVManagedLibraryManifestFileName = ".morvane-playlist.plist";
const std::string MVManagedLibraryTrackOriginsFileName = ".morvane-track-origins.plist";
const std::string MVManagedLibrarySetAsidePathKey = "setAsidePath";

namespace {

// One message in both languages; MVLocalizedPair receives the two when the error is built.
struct ErrorText {
    const char* chinese;
    const char* english;
};

// The position is the error code: code 3 reads kErrorTexts[2], the invalid metadata file, and code
// 12 reads the last row. New texts go at the end, since a row inserted earlier would shift the
// codes after it.
const ErrorText kErrorTexts[] = {
    {"歌单对象无效。", "The playlist object is invalid."},
    {"当前歌单名称不适合作为本地托管文件夹名，请先重命名歌单。",
        "The current playlist name cannot be used as a managed folder name. Rename the playlist first."},
    {"托管目录的元数据文件无效。", "The managed folder metadata file is invalid."},
    {"目标托管文件夹名已存在且不属于当前歌单，请先调整歌单名称。",
        "A managed folder with this name already exists and belongs to another playlist. Rename the playlist first."},
    {"新的歌单名称不适合作为托管文件夹名。", "The new playlist name cannot be used as a managed folder name."},
    {"目标托管文件夹已存在，无法重命名。",
        "The destination managed folder already exists, so the playlist cannot be renamed."},
    {"无法创建托管文件的临时副本。", "Unable to create the temporary managed file copy."},
    {"复制托管音频文件时发生异常。", "An unexpected error occurred while copying the managed audio file."},
    {"目标托管文件已存在，已停止复制以避免覆盖现有文件。",
        "The managed destination file already exists, so the copy was stopped to avoid overwriting an existing file."},
    {"目标托管目录无效，无法删除。", "The managed folder is invalid and cannot be removed."},
    {"目标托管目录不属于当前歌单，已停止删除。",
        "The managed folder belongs to a different playlist, so deletion was stopped."},
    {"托管来源索引文件无效。", "The managed track origins file is invalid."},
};

// Lets the functions below report failures without testing for a caller that passed no error
// pointer.
void setError(MVError* error, const MVError& value)
{
    if (error) {
        *error = value;
    }
}

// Joins the caller's description and the system's text for the errno value, as in "Unable to list
// /x: Permission denied".
MVError posixError(int code, const std::string& what)
{
    return MVError::posix(code, what + ": " + std::generic_category().message(code));
}

bool pathExists(const std::string& path)
{
    // symlink_status does not follow a link, so a dangling link counts as present and is examined
    // as something in the way instead of being taken for a missing file. An empty path counts as
    // absent.
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// A manifest's bytes: only a regular file of a store's size is read, opened without blocking
// (a FIFO named like a manifest must not freeze the sync).
std::optional<std::vector<uint8_t>> readBytes(const std::string& path, MVError* error)
{
    MVResult<std::vector<uint8_t>> bytes = MVReadRegularFile(path, MVPlistMaximumStoredFileBytes);
    if (!bytes) {
        setError(error, bytes.error());
        return std::nullopt;
    }
    return std::move(*bytes);
}

// A hidden file of a folder (manifest or track origins) that can never be read as it stands (not
// a regular file, too large, not a property list, not of the shape it has) is set aside byte for
// byte beside itself, as every damaged store is: the next one written neither replaces it nor
// meets it again. One that cannot be read just now (no permission, an I/O error) stays where it
// is. The error gets the new path under MVManagedLibrarySetAsidePathKey.
void setAsideDamaged(const std::string& path, MVError* error)
{
    // When the move fails the error simply lacks the path key, and the original failure is still
    // what the caller sees.
    const MVResult<std::filesystem::path> moved = MVSetAsideFile(path);
    if (moved && error) {
        error->userInfo[MVManagedLibrarySetAsidePathKey] = moved->string();
    }
}

bool isLastingReadFailure(const MVError& error)
{
    // EFBIG stands for a file over the size limit, which stays unreadable on every retry just like
    // a wrong file type. Other codes, such as EACCES, may pass, so they must not lead to the file
    // being moved.
    return MVRegularFileErrorIsWrongType(error) || (error.domain == MVPOSIXErrorDomain && error.code == EFBIG);
}

// Whether something stands at the path that no reader could take.
bool holdsDamage(const std::string& path)
{
    if (!pathExists(path)) {
        return false;
    }
    MVError failure;
    const auto bytes = readBytes(path, &failure);
    // Bytes that were read are judged by whether they parse; without bytes, only a lasting failure
    // counts, so a file that is merely unreadable for now is not reported as damage.
    return bytes ? !MVPlist::parse(*bytes).ok() : isLastingReadFailure(failure);
}

// The hidden file's property list: none when there is no file (no error) or it cannot be used
// (the error; a damaged one set aside).
std::optional<MVValue> readHiddenPropertyList(const std::optional<MVURL>& file, MVError* error)
{
    // Covers both an unusable folder URL and a folder without the file; neither sets an error.
    if (!file || !pathExists(file->path())) {
        return std::nullopt;
    }
    MVError failure;
    auto bytes = readBytes(file->path(), &failure);
    if (!bytes) {
        if (isLastingReadFailure(failure)) {
            // The move comes before the error is handed out, because it adds the new path to
            // `failure` and setError copies the error as it stands.
            setAsideDamaged(file->path(), &failure);
        }
        setError(error, failure);
        return std::nullopt;
    }
    auto parsed = MVPlist::parse(*bytes);
    if (!parsed) {
        failure = parsed.error();
        // Bytes that do not parse are lasting damage whatever the parser's error is, so no check
        // of the failure's kind is needed here.
        setAsideDamaged(file->path(), &failure);
        setError(error, failure);
        return std::nullopt;
    }
    return std::move(parsed.value());
}

// Writes atomically unless the file already holds exactly these bytes. A file in the way that
// no reader could take is set aside first rather than replaced.
bool writeIfChanged(const std::string& path, const std::vector<uint8_t>& bytes, MVError* error, bool* wrote)
{
    if (wrote) {
        *wrote = false;
    }
    if (pathExists(path)) {
        MVError failure;
        auto existing = readBytes(path, &failure);
        // Identical bytes end the call with success while `wrote` stays false, so success alone
        // does not mean that the file was touched.
        if (existing && *existing == bytes) {
            return true;
        }
        // Readable bytes count as damage when they do not parse; unreadable ones only when the
        // failure is lasting. A valid property list with other contents is not set aside, just
        // replaced by the write below.
        if (existing ? !MVPlist::parse(*existing).ok() : isLastingReadFailure(failure)) {
            setAsideDamaged(path, nullptr);
        }
    }
    if (auto failure = MVWriteFileAtomically(path, bytes)) {
        setError(error, *failure);
        return false;
    }
    if (wrote) {
        *wrote = true;
    }
    return true;
}

// The folder exists as a folder, made first when that is allowed. Without it a write made by
// path would fail anyway (the atomic write's temporary goes beside its file); this says why.
bool folderIsReadyForWriting(const std::optional<MVURL>& folder, MVManagedFolderCreation creation, MVError* error)
{
    if (creation == MVManagedFolderCreation::Allowed) {
        return MVEnsureDirectoryExistsAtURL(folder, false, error);
    }
    struct stat info { };
    // stat follows links, so a link to a folder is accepted. Whatever the reason for refusal, even
    // a plain file in the folder's place, the caller gets ENOENT.
    if (!folder || ::stat(folder->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        setError(error, posixError(ENOENT, "The managed folder is no longer there"));
        return false;
    }
    return true;
}

// Builds the path of a hidden file inside a folder without touching the disk. None when the folder
// is absent, is not a file URL or has an empty path.
std::optional<MVURL> folderFileURL(const std::optional<MVURL>& folderURL, const std::string& name)
{
    auto folder = MVNormalizedFileURL(folderURL);
    if (!folder || !folder->isFileURL() || folder->path().empty()) {
        return std::nullopt;
    }
    return folder->URLByAppendingPathComponent(name, false);
}

} // namespace

// Builds the localized error for a code from 1 to 12. A code outside that range, such as 0 or 13,
// keeps its number but gets an empty text, and the table is not indexed.
MVError MVManagedLibraryError(int64_t code)
{
    if (code < 1 || code > static_cast<int64_t>(std::size(kErrorTexts))) {
        return MVError(MVManagedLibraryErrorDomain, code, "");
    }
    const auto& text = kErrorTexts[code - 1];
    MVError error(MVManagedLibraryErrorDomain, code, MVLocalizedPair(text.chinese, text.english));
    // The text is also stored under Cocoa's description key, for readers that look in the user
    // info instead of the field.
    error.userInfo["NSLocalizedDescription"] = error.localizedDescription;
    return error;
}

// Only the folder URL is normalized; the destination URLs are kept as the caller gave them, in the
// same order.
MVManagedLibraryCopyResult::MVManagedLibraryCopyResult(
    const std::optional<MVURL>& managedFolderURL, std::vector<MVURL> destinationURLs)
    : m_managedFolderURL(MVNormalizedFileURL(managedFolderURL))
    , m_destinationURLs(std::move(destinationURLs))
{
}

// Leaves the descriptor key out when there is nothing to store, which the reader takes as an entry
// with a path alone.
MVValue MVManagedLibraryTrackOriginEntry::dictionaryValue() const
{
    MVValue::Dictionary dictionary{{"path", path}};
    if (locationDescriptor && !locationDescriptor->isEmpty()) {
        dictionary["locationDescriptor"] = locationDescriptor->dictionaryValue();
    }
    return dictionary;
}

// A missing identifier is stored as an empty string, and playlistIdentifierFromManagedFolderURL
// reads an empty string back as no identifier, so the two cases are the same once written.
MVValue::Dictionary MVManagedLibraryManifestDictionary(
    const std::optional<std::string>& playlistID, const std::optional<std::string>& playlistName)
{
    return {
        {"version", 1},
        {"playlistID", playlistID.value_or("")},
        {"playlistName", playlistName.value_or("")},
    };
}

// The one place where entries are made for both writing and reading, which is what keeps the
// stored path trimmed and non-empty. A path of blanks alone gives none, and callers drop the
// entry.
std::optional<MVManagedLibraryTrackOriginEntry> MVManagedLibraryTrackOriginEntryForStoredPath(
    const std::string& path, const std::optional<MVFileLocationDescriptor>& descriptor)
{
    auto trimmed = MVTextTrimmingWhitespaceAndNewlines(path);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return MVManagedLibraryTrackOriginEntry{trimmed, MVNormalizedFileLocationDescriptor(descriptor)};
}

std::optional<MVURL> MVManagedLibraryTrackOriginsFileURL(const std::optional<MVURL>& folderURL)
{
    return folderFileURL(folderURL, MVManagedLibraryTrackOriginsFileName);
}

MVValue::Dictionary MVManagedLibraryTrackOriginsDictionary(
    const std::map<std::string, MVManagedLibraryTrackOriginEntry>& entries)
{
    MVValue::Dictionary stored;
    for (const auto& [key, entry] : entries) {
        stored[key] = entry.dictionaryValue();
    }
    // Entries are written as dictionaries. The reader here does not look at the version number; it
    // tells the entry forms apart by the type of each value.
    return {{"version", 2}, {"entries", std::move(stored)}};
}

bool MVManagedLibraryPlaylistFolderNameIsValid(const std::string& name)
{
    // The checks run on the trimmed name, so " .mix" is refused for its leading dot although the
    // raw text starts with a space. Dot names must stay out because managedPlaylistDirectoryURLs
    // skips them.
    auto trimmed = MVTextTrimmingWhitespaceAndNewlines(name);
    if (trimmed.empty() || trimmed.front() == '.') {
        return false;
    }
    // The explicit length 3 keeps the NUL in the set; built from the bare literal, the string
    // would end after the colon.
    return trimmed.find_first_of(std::string("/:\0", 3)) == std::string::npos;
}

// Compares resolved paths as text, adding a separator check. With root "/a/b", "/a/b/c" is inside,
// "/a/bcd" fails because the character after the prefix is "c", and "/a/b" itself is too short. If
// either path cannot be resolved the answer is false.
bool MVManagedLibraryFolderLiesStrictlyInsideRoot(const std::optional<MVURL>& folder, const MVURL& root)
{
    auto normalized = MVNormalizedFileURL(folder);
    if (!normalized || !normalized->isFileURL() || normalized->path().empty() || root.path().empty()) {
        return false;
    }
    std::error_code ec;
    // weakly_canonical resolves the part of the path that exists and keeps the rest, so a folder
    // that is not there yet can still be judged.
    auto resolvedRoot = std::filesystem::weakly_canonical(root.path(), ec);
    if (ec) {
        return false;
    }
    auto resolvedFolder = std::filesystem::weakly_canonical(normalized->path(), ec);
    if (ec) {
        return false;
    }
    auto rootText = resolvedRoot.lexically_normal().string();
    auto folderText = resolvedFolder.lexically_normal().string();
    // lexically_normal keeps a trailing slash, which would upset the length and separator tests
    // below. The size check leaves a bare "/" intact.
    while (rootText.size() > 1 && rootText.back() == '/') {
        rootText.pop_back();
    }
    while (folderText.size() > 1 && folderText.back() == '/') {
        folderText.pop_back();
    }
    // The root "/" already ends in the separator, so the general test would look for a second
    // slash: for "/a" it would find "a" at index 1 and refuse.
    if (rootText == "/") {
        return folderText.size() > 1 && folderText.front() == '/';
    }
    return folderText.size() > rootText.size() + 1 && folderText.compare(0, rootText.size(), rootText) == 0
        && folderText[rootText.size()] == '/';
}

// The queue is serial, so work put on it runs one piece at a time; setQueue can replace it.
MVManagedLibraryController::MVManagedLibraryController()
    : m_queue(MVDispatchQueue::createSerial("com.morvane.player.managed-library"))
{
}

MVURL MVManagedLibraryController::managedPlaylistsRootURL() const
{
    return MVManagedPlaylistsDirectoryURL();
}

bool MVManagedLibraryController::ensureManagedPlaylistsRootExists(MVError* error) const
{
    return MVEnsureDirectoryExistsAtURL(managedPlaylistsRootURL(), false, error);
}

bool MVManagedLibraryController::isManagedLibraryURL(const std::optional<MVURL>& url) const
{
    return MVFileURLIsEqualOrDescendantOfDirectory(url, managedPlaylistsRootURL());
}

// Lists the visible folders in the root, making the root first if needed. An empty result may mean
// no playlists, a failure or a new root, so callers need both output values to tell these apart.
std::vector<MVURL> MVManagedLibraryController::managedPlaylistDirectoryURLs(MVError* error, bool* rootWasCreated) const
{
    auto root = managedPlaylistsRootURL();
    // Sampled before the root is ensured, because afterwards it exists either way.
    bool existed = MVDirectoryExistsAtURL(root);
    if (rootWasCreated) {
        *rootWasCreated = false;
    }
    if (!ensureManagedPlaylistsRootExists(error)) {
        return {};
    }
    if (rootWasCreated) {
        *rootWasCreated = !existed;
    }
    std::vector<MVURL> folders;
    std::error_code ec;
    std::filesystem::directory_iterator it(root.path(), ec);
    if (ec) {
        setError(error, posixError(ec.value(), "Unable to list " + root.path()));
        return {};
    }
    // On failure increment sets `ec` and makes the iterator the end one, so the loop stops by
    // itself and the check after it catches the error.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        auto name = it->path().filename().string();
        // Dot names are hidden entries, not playlists.
        if (name.empty() || name.front() == '.') {
            continue;
        }
        // A separate error code, so that one entry whose type cannot be read is skipped without
        // being taken for a failed listing.
        std::error_code typeError;
        if (!it->is_directory(typeError) || typeError) {
            continue;
        }
        if (auto url = MVNormalizedFileURL(root.URLByAppendingPathComponent(name, true))) {
            folders.push_back(*url);
        }
    }
    if (ec) {
        setError(error, posixError(ec.value(), "Unable to list " + root.path()));
        // The folders found so far are dropped: a partial list would look like playlists having
        // disappeared.
        return {};
    }
    std::stable_sort(folders.begin(), folders.end(),
        [](const MVURL& a, const MVURL& b) { return MVTextNaturalLess(a.lastPathComponent(), b.lastPathComponent()); });
    return folders;
}

std::optional<MVValue::Dictionary> MVManagedLibraryController::manifestDictionaryForManagedFolderURL(
    const std::optional<MVURL>& folderURL, MVError* error) const
{
    auto manifest = folderFileURL(folderURL, MVManagedLibraryManifestFileName);
    auto parsed = readHiddenPropertyList(manifest, error);
    if (!parsed) {
        return std::nullopt;
    }
    // An identifier of another kind names no playlist, and the next manifest would replace it.
    const MVValue* identifier = parsed->find("playlistID");
    // A dictionary without an identifier is still returned; one whose identifier is a number or
    // other non-string is treated as damage, with code 3.
    if (auto dictionary = parsed->dictionaryIf(); dictionary && (identifier == nullptr || identifier->isString())) {
        return *dictionary;
    }
    MVError invalid = MVManagedLibraryError(3);
    // `manifest` holds a value here, since readHiddenPropertyList returns none for an absent URL.
    // The set-aside path must be in the error before setError copies it.
    setAsideDamaged(manifest->path(), &invalid);
    setError(error, invalid);
    return std::nullopt;
}

// Gives the owning playlist's identifier. No manifest, no identifier key and an empty identifier
// all give none without an error; only a manifest that cannot be used sets one.
std::optional<std::string> MVManagedLibraryController::playlistIdentifierFromManagedFolderURL(
    const std::optional<MVURL>& folderURL, MVError* error) const
{
    auto manifest = manifestDictionaryForManagedFolderURL(folderURL, error);
    if (!manifest) {
        return std::nullopt;
    }
    auto found = manifest->find("playlistID");
    if (found == manifest->end()) {
        return std::nullopt;
    }
    auto text = found->second.stringIf();
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return *text;
}

bool MVManagedLibraryController::writeManifestForPlaylistID(const std::optional<std::string>& playlistID,
    const std::optional<std::string>& playlistName, const std::optional<MVURL>& folderURL, MVError* error, bool* wrote,
    MVManagedFolderCreation creation) const
{
    // Cleared before the first possible return, so a caller never reads a stale value after a
    // failure.
    if (wrote) {
        *wrote = false;
    }
    auto folder = MVNormalizedFileURL(folderURL);
    // The folder is checked, or made, before the file's path is built, since the atomic write
    // needs it to exist for its temporary file.
    if (!folderIsReadyForWriting(folder, creation, error)) {
        return false;
    }
    auto manifest = folderFileURL(folder, MVManagedLibraryManifestFileName);
    if (!manifest) {
        setError(error, posixError(EINVAL, "Invalid managed folder"));
        return false;
    }
    auto bytes = MVPlist::serializeBinary(MVManagedLibraryManifestDictionary(playlistID, playlistName));
    if (!bytes) {
        setError(error, bytes.error());
        return false;
    }
    return writeIfChanged(manifest->path(), bytes.value(), error, wrote);
}

// The playlist is read only after the preparing call has returned a folder, so that call has to
// refuse a null playlist.
bool MVManagedLibraryController::ensureManifestForPlaylist(const MVPlaylist* playlist, MVError* error) const
{
    auto folder = preparedManagedFolderURLForPlaylist(playlist, error);
    if (!folder) {
        return false;
    }
    return writeManifestForPlaylistID(playlist->playlistID(), playlist->name(), folder, error);
}

// Rebuilds the whole origins file from the items instead of merging with the stored one, so an
// item left out of `items` loses its record. A folder that is not a usable file URL counts as
// nothing to do and returns true.
bool MVManagedLibraryController::writeTrackOriginsForPlaylistItems(const std::vector<MVPlaylistItemPtr>& items,
    const std::optional<MVURL>& folderURL, MVError* error, bool* wrote, const std::atomic<bool>* cancelled,
    MVManagedFolderCreation creation) const
{
    if (wrote) {
        *wrote = false;
    }
    auto folder = MVNormalizedFileURL(folderURL);
    if (!folder || !folder->isFileURL() || folder->path().empty()) {
        return true;
    }
    if (!folderIsReadyForWriting(folder, creation, error)) {
        return false;
    }
    std::map<std::string, MVManagedLibraryTrackOriginEntry> entries;
    for (const auto& item : items) {
        if (cancelled && cancelled->load(std::memory_order_relaxed)) {
            // Cancelling returns false without setting an error, so the caller has to look at its
            // own flag to tell it from a failure.
            return false;
        }
        if (!item) {
            continue;
        }
        // The managed copy is what gets located; the file URL serves when no managed one is set.
        // Items with no relative path in this folder are skipped.
        auto copy = MVNormalizedFileURL(item->managedURL() ? item->managedURL() : item->fileURL());
        auto relative = MVRelativePathForFileURLInDirectory(copy, folder);
        if (!relative || relative->empty()) {
            continue;
        }
        // With no recorded original the copy is stored as its own origin.
        auto origin = MVNormalizedFileURL(item->originalURL() ? item->originalURL() : copy);
        if (!origin || origin->path().empty()) {
            continue;
        }
        auto descriptor = MVMergedFileLocationDescriptor(item->originalLocationDescriptor(), origin);
        if (auto entry = MVManagedLibraryTrackOriginEntryForStoredPath(origin->path(), descriptor)) {
            // Entries are keyed by relative path, so when two items share one copy the later
            // item's origin wins.
            entries[*relative] = *entry;
        }
    }
    auto file = MVManagedLibraryTrackOriginsFileURL(folder);
    // `file` has a value because the folder was checked above with the same conditions.
    if (entries.empty()) {
        // Nothing to record: the file goes, but one no reader could take is set aside instead.
        std::error_code ec;
        bool removed
            = holdsDamage(file->path()) ? MVSetAsideFile(file->path()).ok() : std::filesystem::remove(file->path(), ec);
        // Removing a file that was not there gives false, so `wrote` is true only when something
        // actually went.
        if (wrote) {
            *wrote = removed;
        }
        return true;
    }
    auto bytes = MVPlist::serializeBinary(MVManagedLibraryTrackOriginsDictionary(entries));
    if (!bytes) {
        setError(error, bytes.error());
        return false;
    }
    return writeIfChanged(file->path(), bytes.value(), error, wrote);
}

// Reads the stored origins keyed by the copy's path relative to the folder. A root that is not a
// dictionary is set aside with code 12, while a missing or mistyped "entries" gives an empty map
// and leaves the file alone.
std::map<std::string, MVManagedLibraryTrackOriginEntry>
MVManagedLibraryController::trackOriginEntriesByRelativeManagedPathAtManagedFolderURL(
    const std::optional<MVURL>& folderURL, MVError* error) const
{
    std::map<std::string, MVManagedLibraryTrackOriginEntry> result;
    auto file = MVManagedLibraryTrackOriginsFileURL(folderURL);
    auto parsed = readHiddenPropertyList(file, error);
    if (!parsed) {
        return result;
    }
    auto root = parsed->dictionaryIf();
    if (!root) {
        MVError invalid = MVManagedLibraryError(12);
        setAsideDamaged(file->path(), &invalid);
        setError(error, invalid);
        return result;
    }
    auto found = root->find("entries");
    if (found == root->end() || !found->second.isDictionary()) {
        return result;
    }
    for (const auto& [key, value] : *found->second.dictionaryIf()) {
        std::optional<MVManagedLibraryTrackOriginEntry> entry;
        // An entry may be a bare path string or a dictionary with a path and an optional
        // descriptor; values of other types are ignored.
        if (auto path = value.stringIf()) {
            entry = MVManagedLibraryTrackOriginEntryForStoredPath(*path, std::nullopt);
        } else if (auto dictionary = value.dictionaryIf()) {
            auto pathValue = value.find("path");
            // A missing or non-string path becomes an empty string, which makes the entry function
            // return none, so one bad entry is dropped and the rest survive.
            std::string path = pathValue && pathValue->isString() ? pathValue->stringValue() : std::string();
            entry = MVManagedLibraryTrackOriginEntryForStoredPath(
                path, MVNormalizedFileLocationDescriptor(value.find("locationDescriptor")));
            (void)dictionary;
        }
        if (entry) {
            result[key] = *entry;
        }
    }
    return result;
}

// Turns the stored origins into URLs, resolving each from its path and descriptor. The origins
// file is read in full before the first cancel check, and a cancelled run returns a partial map
// that looks like a complete one, so the caller must check the flag.
std::map<std::string, MVURL> MVManagedLibraryController::trackOriginalURLsByRelativeManagedPathAtManagedFolderURL(
    const std::optional<MVURL>& folderURL, MVError* error, const std::atomic<bool>* cancelled) const
{
    std::map<std::string, MVURL> result;
    for (const auto& [key, entry] : trackOriginEntriesByRelativeManagedPathAtManagedFolderURL(folderURL, error)) {
        if (cancelled && cancelled->load(std::memory_order_relaxed)) {
            break;
        }
        auto stored = MVNormalizedFileURL(MVURL::fileURLWithPath(entry.path));
        auto resolved = MVResolvedFileURLForStoredURL(
            stored, MVNormalizedFileLocationDescriptor(entry.locationDescriptor), std::nullopt);
        // When resolving yields nothing the stored path is used, so an origin that cannot be
        // located still appears in the result.
        auto url = resolved ? resolved : stored;
        if (url && url->isFileURL() && !url->path().empty()) {
            result.insert_or_assign(key, *url);
        }
    }
    return result;
}

// Entries without a usable descriptor are left out, so this map can hold fewer keys than the
// entries it is drawn from.
std::map<std::string, MVFileLocationDescriptor>
MVManagedLibraryController::trackOriginalLocationDescriptorsByRelativeManagedPathAtManagedFolderURL(
    const std::optional<MVURL>& folderURL, MVError* error) const
{
    std::map<std::string, MVFileLocationDescriptor> result;
    for (const auto& [key, entry] : trackOriginEntriesByRelativeManagedPathAtManagedFolderURL(folderURL, error)) {
        if (auto descriptor = MVNormalizedFileLocationDescriptor(entry.locationDescriptor)) {
            result[key] = *descriptor;
        }
    }
    return result;
}
