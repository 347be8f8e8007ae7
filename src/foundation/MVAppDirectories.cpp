/*
 * Finds the folders the program uses, and creates or merges them on disk where asked. The
 * program's own environment variables win; otherwise its folders lie below the user's folders,
 * which come from the XDG settings or the home folder. Asking for the support or cache folder can
 * also move files, because a legacy folder found beside the preferred one is merged into it at
 * that moment. Results held in function-local statics are settled by the first call, so later
 * changes to the environment do not affect them. Their initializers call one another in one
 * direction only, from a specific folder to its root and then to the user's folder.
 */
#include "foundation/MVAppDirectories.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/MVRegularFile.h"
#include "platform/MVText.h"

namespace fs = std::filesystem;

namespace {

// Plain literals: work on background queues may still read them while the process exits.
constexpr const char* kAppFolderName = "Morvane";
// Looked for beside `kAppFolderName`, below the same base folder; what it holds is moved into that
// one.
constexpr const char* kLegacyAppFolderName = "Morvane Player";
constexpr const char* kCacheTagName = "CACHEDIR.TAG";
constexpr const char* kCacheTagContents = "Signature: 8a477f597d28d172789f06886806bc55\n"
                                          "# This file is a cache directory tag created by Morvane.\n"
                                          "# For information about cache directory tags, see:\n"
                                          "#\thttps://bford.info/cachedir/\n";

// An empty name means the user running the process. The entry's strings live in `buffer`, so the
// path must be copied into the returned string before the function ends. An unknown user or a
// failed lookup gives an empty string.
std::string homeDirectoryOfUser(const std::string& user)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const int status = user.empty() ? ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)
                                    : ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (status != 0 || found == nullptr || found->pw_dir == nullptr) {
        return std::string();
    }
    return found->pw_dir;
}

// "~" and "~/x" use the home folder, "~name/x" that user's home; anything else is unchanged.
std::string expandTilde(const std::string& path)
{
    if (path.empty() || path.front() != '~') {
        return path;
    }
    const size_t slash = path.find('/');
    const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string home = user.empty() ? MVHomeDirectoryPath() : homeDirectoryOfUser(user);
    // An unknown user leaves the text as it was, as shells do. An empty home for a plain "~" goes
    // on instead: "~/x" becomes "/x", and "~" alone becomes empty, which the caller treats as not
    // set.
    if (home.empty() && !user.empty()) {
        return path;
    }
    const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
    if (home.empty()) {
        return rest;
    }
    // One trailing slash is dropped so that "/home/a/" and "/x" give "/home/a/x". A home of "/"
    // keeps its slash, so "~" still gives a path.
    return (home.size() > 1 && home.back() == '/' ? home.substr(0, home.size() - 1) : home) + rest;
}

std::string absoluteEnvironmentPath(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return std::string(); // the XDG rules ignore relative values
    }
    return value;
}

// Adds a slash only when needed: "/" and "x" give "/x", not "//x".
std::string joinPath(const std::string& base, const std::string& component)
{
    if (base.empty() || base.back() == '/') {
        return base + component;
    }
    return base + "/" + component;
}

// The XDG user directory for a key such as "MUSIC": the environment, then user-dirs.dirs,
// then the xdg-user-dirs default name below the home folder.
std::string xdgUserDirectory(const std::string& key, const std::string& defaultName)
{
    const std::string home = MVHomeDirectoryPath();
    const std::string variable = "XDG_" + key + "_DIR";
    if (const std::string fromEnvironment = absoluteEnvironmentPath(variable.c_str()); !fromEnvironment.empty()) {
        return fromEnvironment;
    }
    std::string configHome = absoluteEnvironmentPath("XDG_CONFIG_HOME");
    if (configHome.empty()) {
        configHome = joinPath(home, ".config");
    }
    // Only a regular file of a configuration's size: a FIFO there must not stop the start.
    const MVResult<std::string> contents = MVReadRegularFileText(joinPath(configHome, "user-dirs.dirs"), 1 << 20);
    std::istringstream file(contents ? *contents : std::string());
    std::string line;
    std::string found;
    // There is no early exit, so the last usable line for the key wins. A later line with a
    // relative value does not undo an earlier good one.
    while (std::getline(file, line)) {
        if (line.rfind(variable + "=", 0) != 0) {
            continue;
        }
        std::string value = line.substr(variable.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // The five characters of "$HOME" are replaced by the home folder: "$HOME/Music" with home
        // "/home/a" gives "/home/a/Music". This is plain text replacement; no other variable is
        // expanded.
        if (value.rfind("$HOME", 0) == 0) {
            found = home + value.substr(5);
        } else if (!value.empty() && value.front() == '/') {
            found = value;
        }
    }
    if (!found.empty()) {
        return MVStandardizedPath(found);
    }
    return joinPath(home, defaultName);
}

MVError posixError(int code, const std::string& path)
{
    MVError error = MVError::posix(code, std::strerror(code));
    error.userInfo["NSFilePath"] = MVValue(path);
    return error;
}

// On POSIX systems the filesystem library's system errors carry errno values, so the number can be
// used directly as a POSIX code.
MVError posixError(const std::error_code& code, const std::string& path)
{
    MVError error = MVError::posix(code.value(), code.message());
    error.userInfo["NSFilePath"] = MVValue(path);
    return error;
}

// Looks at the entry itself, so a dangling link counts as present and its name is treated as
// taken.
bool pathExistsNoFollow(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

// A link to a folder is not a real one here. The merge relies on this to avoid walking through a
// link and emptying the folder it points to.
bool isRealDirectory(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isDirectoryFollowingLinks(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Answers true only for two regular files, because the merge deletes the legacy copy on that
// answer. Links, other kinds of entries and files that cannot be opened count as different.
bool filesHaveSameContents(const std::string& a, const std::string& b)
{
    struct stat infoA { };
    struct stat infoB { };
    if (::lstat(a.c_str(), &infoA) != 0 || ::lstat(b.c_str(), &infoB) != 0 || !S_ISREG(infoA.st_mode)
        || !S_ISREG(infoB.st_mode) || infoA.st_size != infoB.st_size) {
        return false;
    }
    std::ifstream streamA(a, std::ios::binary);
    std::ifstream streamB(b, std::ios::binary);
    if (!streamA || !streamB) {
        return false;
    }
    std::vector<char> bufferA(65536);
    std::vector<char> bufferB(65536);
    // For files of exactly 65536 bytes the first read fills both buffers without meeting the end;
    // the second reads 0 bytes, compares nothing and sets the end marks, which finishes the loop.
    while (streamA && streamB) {
        streamA.read(bufferA.data(), static_cast<std::streamsize>(bufferA.size()));
        streamB.read(bufferB.data(), static_cast<std::streamsize>(bufferB.size()));
        if (streamA.gcount() != streamB.gcount()
            || std::memcmp(bufferA.data(), bufferB.data(), static_cast<size_t>(streamA.gcount())) != 0) {
            return false;
        }
    }
    // Both streams must have stopped at their end. One that stopped for another reason counts as
    // different, so the file is kept.
    return streamA.eof() && streamB.eof();
}

// Moves an item without ever replacing one at the target; across file systems it copies and
// then removes the source.
std::optional<MVError> moveItemWithoutReplacing(const std::string& source, const std::string& target)
{
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return std::nullopt;
    }
    int code = errno;
    if (code == EINVAL || code == ENOSYS) {
        // A file system without the no-replace flag: test, then rename.
        if (pathExistsNoFollow(target)) {
            return posixError(EEXIST, target);
        }
        if (::rename(source.c_str(), target.c_str()) == 0) {
            return std::nullopt;
        }
        code = errno;
    }
    // Only a move between file systems goes on to the copy; other errors, such as a taken target
    // or missing permission, are returned with the source's path.
    if (code != EXDEV) {
        return posixError(code, source);
    }
    std::error_code ec;
    // Links are copied as links, so a linked folder's contents are not pulled in.
    fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(target, ignored);
        return posixError(ec, target);
    }
    // The source is removed only after the copy succeeded. If the removal fails, an error is
    // returned although the target is already filled; a merge afterwards can recognize the
    // identical files and remove them.
    fs::remove_all(source, ec);
    if (ec) {
        return posixError(ec, source);
    }
    return std::nullopt;
}

// Conflicts means that the walk went through but something stayed in the source; Failed means that
// it stopped early.
enum class MergeOutcome { Complete, Conflicts, Failed };

// Moves what has no counterpart, descends where both sides have a folder, deletes exact duplicates
// and leaves the rest. Nothing is rolled back: after Failed, items already moved stay in the
// destination. `error` may be null.
MergeOutcome mergeDirectory(const std::string& source, const std::string& destination, MVError* error)
{
    // The names are gathered before anything moves, since renaming entries out of a folder while
    // it is being read can disturb the listing. Sorting makes the order the same each time.
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    if (ec) {
        if (error != nullptr) {
            *error = posixError(ec, source);
        }
        return MergeOutcome::Failed;
    }
    std::sort(names.begin(), names.end());
    MergeOutcome outcome = MergeOutcome::Complete;
    for (const std::string& name : names) {
        const std::string item = joinPath(source, name);
        const std::string target = joinPath(destination, name);
        if (!pathExistsNoFollow(target)) {
            if (std::optional<MVError> moveError = moveItemWithoutReplacing(item, target)) {
                if (error != nullptr) {
                    *error = *moveError;
                }
                return MergeOutcome::Failed;
            }
            continue;
        }
        // The target may be a link to a folder, so a user who moved the folder elsewhere and
        // linked it gets the items there. The source must be a real folder.
        if (isRealDirectory(item) && isDirectoryFollowingLinks(target)) {
            const MergeOutcome inner = mergeDirectory(item, target, error);
            if (inner == MergeOutcome::Failed) {
                return MergeOutcome::Failed;
            }
            // rmdir removes only an empty folder, so an item that arrived during the merge is not
            // lost; the folder then stays and counts as a conflict.
            if (inner == MergeOutcome::Complete && ::rmdir(item.c_str()) == 0) {
                continue;
            }
            outcome = MergeOutcome::Conflicts;
            continue;
        }
        if (filesHaveSameContents(item, target) && ::unlink(item.c_str()) == 0) {
            continue; // an exact duplicate: nothing is lost
        }
        // A clash: the user's legacy item stays where it is.
        outcome = MergeOutcome::Conflicts;
        // A clash does not end the loop, so the remaining items are still handled. A later clash
        // overwrites this error, which leaves the last one for the caller.
        if (error != nullptr) {
            MVError clash(MVCocoaErrorDomain, 516, "目标路径已存在，旧项目保留在原处。");
            clash.userInfo["NSFilePath"] = MVValue(item);
            *error = clash;
        }
    }
    return outcome;
}

// An existing entry with the tag's name is accepted as it is, without reading it.
std::optional<MVError> tagAsExcludedFromBackup(const std::string& folder)
{
    const std::string tag = joinPath(folder, kCacheTagName);
    if (pathExistsNoFollow(tag)) {
        return std::nullopt;
    }
    // The text is written under another name first, so a reader does not find a half-written tag.
    // The process number keeps two running copies of the program from writing to the same
    // temporary file.
    const std::string temporary = tag + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << kCacheTagContents;
        out.flush();
        if (!out) {
            // A failed stream need not have set errno, so a zero code is reported as a general I/O
            // error.
            const int code = errno != 0 ? errno : EIO;
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return posixError(code, tag);
        }
    }
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, tag.c_str(), RENAME_NOREPLACE) != 0) {
        const int code = errno;
        std::error_code ignored;
        fs::remove(temporary, ignored);
        if (code == EEXIST) {
            return std::nullopt; // tagged meanwhile
        }
        if ((code == EINVAL || code == ENOSYS) && ::rename(temporary.c_str(), tag.c_str()) == 0) {
            return std::nullopt;
        }
        return posixError(code, tag);
    }
    return std::nullopt;
}

// `userFolder` is a function rather than a value, so the user's folder is not even resolved when
// the variable gives the answer. In that case no legacy folder is looked for and nothing is
// tagged.
MVURL appFolderByMergingLegacy(MVURL (*userFolder)(), const char* variable, bool exclude)
{
    if (std::optional<MVURL> fromEnvironment = MVResolvedEnvironmentDirectoryURL(variable)) {
        return *fromEnvironment;
    }
    const MVURL base = userFolder();
    const MVURL preferred = base.URLByAppendingPathComponent(kAppFolderName, true);
    const MVURL legacy = base.URLByAppendingPathComponent(kLegacyAppFolderName, true);
    // The result can be the legacy folder, when the preferred one cannot be created.
    return MVResolveDirectoryURLByMergingLegacyDirectory(preferred, legacy, exclude).value_or(preferred);
}

// Only works out the path; the folder may not exist yet.
MVURL folderInManagedRoot(const char* variable, const std::string& name)
{
    if (std::optional<MVURL> fromEnvironment = MVResolvedEnvironmentDirectoryURL(variable)) {
        return *fromEnvironment;
    }
    return MVManagedLibraryRootDirectoryURL().URLByAppendingPathComponent(name, true);
}

} // namespace

// HOME comes first, so it can redirect everything below it; the user database is asked only when
// HOME is unset or empty.
std::string MVHomeDirectoryPath()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return home;
    }
    return homeDirectoryOfUser(std::string());
}

// An empty value or one that is not valid UTF-8 counts as not set, so callers move on to their
// next choice. The folder itself need not exist.
std::optional<MVURL> MVResolvedEnvironmentDirectoryURL(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || value[0] == '\0' || !MVTextIsValidUTF8(value)) {
        return std::nullopt;
    }
    std::string path = expandTilde(value);
    if (path.empty()) {
        return std::nullopt;
    }
    if (path.front() != '/') {
        path = MVURL::fileURLWithPath(path).path(); // against the current folder
    }
    std::string standardized = MVStandardizedPath(path);
    if (standardized.empty()) {
        standardized = path;
    }
    return MVURL::fileURLWithPath(standardized, true);
}

// Resolves afresh on each call. Data and cache folders depend only on the environment and the home
// folder, while the other kinds may also read user-dirs.dirs.
MVURL MVResolvedUserDirectoryURL(MVUserDirectoryKind kind)
{
    const std::string home = MVHomeDirectoryPath();
    std::string path;
    switch (kind) {
    case MVUserDirectoryKind::ApplicationSupport:
        path = absoluteEnvironmentPath("XDG_DATA_HOME");
        if (path.empty()) {
            path = joinPath(home, ".local/share");
        }
        break;
    case MVUserDirectoryKind::Caches:
        path = absoluteEnvironmentPath("XDG_CACHE_HOME");
        if (path.empty()) {
            path = joinPath(home, ".cache");
        }
        break;
    case MVUserDirectoryKind::Music:
        path = xdgUserDirectory("MUSIC", "Music");
        break;
    case MVUserDirectoryKind::Documents:
        path = xdgUserDirectory("DOCUMENTS", "Documents");
        break;
    case MVUserDirectoryKind::Downloads:
        path = xdgUserDirectory("DOWNLOAD", "Downloads");
        break;
    case MVUserDirectoryKind::Desktop:
        path = xdgUserDirectory("DESKTOP", "Desktop");
        break;
    case MVUserDirectoryKind::Movies:
        path = xdgUserDirectory("VIDEOS", "Videos");
        break;
    case MVUserDirectoryKind::Pictures:
        path = xdgUserDirectory("PICTURES", "Pictures");
        break;
    }
    if (path.empty()) {
        path = home.empty() ? "/" : home;
    }
    return MVURL::fileURLWithPath(path, true);
}

// The folders below are resolved once and never destroyed: work still running on a queue may ask
// for them while the process exits.
MVURL MVCachedResolvedUserDirectoryURL(MVUserDirectoryKind kind)
{
    // Each kept kind needs a static of its own; a single one shared by the cases would hold
    // whichever kind was asked for first. C++ initializes such a static once, even when several
    // threads arrive together.
    switch (kind) {
    case MVUserDirectoryKind::ApplicationSupport: {
        static const MVURL& url = *new MVURL(MVResolvedUserDirectoryURL(kind));
        return url;
    }
    case MVUserDirectoryKind::Caches: {
        static const MVURL& url = *new MVURL(MVResolvedUserDirectoryURL(kind));
        return url;
    }
    case MVUserDirectoryKind::Music: {
        static const MVURL& url = *new MVURL(MVResolvedUserDirectoryURL(kind));
        return url;
    }
    // These kinds are not kept: each call reads the environment again, and perhaps the
    // configuration file.
    default:
        return MVResolvedUserDirectoryURL(kind);
    }
}

MVURL MVUserApplicationSupportDirectoryURL()
{
    return MVCachedResolvedUserDirectoryURL(MVUserDirectoryKind::ApplicationSupport);
}

MVURL MVUserCachesDirectoryURL()
{
    return MVCachedResolvedUserDirectoryURL(MVUserDirectoryKind::Caches);
}

MVURL MVUserMusicDirectoryURL()
{
    return MVCachedResolvedUserDirectoryURL(MVUserDirectoryKind::Music);
}

// The first call may merge the legacy folder and so take time. Other threads asking meanwhile wait
// for the static to be ready and do not see a half-merged folder as the answer.
MVURL MVAppApplicationSupportDirectoryURL()
{
    static const MVURL& url
        = *new MVURL(appFolderByMergingLegacy(MVUserApplicationSupportDirectoryURL, "MORVANE_APP_SUPPORT_DIR", false));
    return url;
}

MVURL MVAppCachesDirectoryURL()
{
    static const MVURL& url = *new MVURL(appFolderByMergingLegacy(MVUserCachesDirectoryURL, "MORVANE_CACHE_DIR", true));
    return url;
}

MVURL MVManagedLibraryRootDirectoryURL()
{
    static const MVURL& url = *new MVURL([] {
        // A set playlists folder decides the root as its parent: with "/data/Playlists" the root
        // is "/data", and preset folders without variables of their own land beside the playlists.
        // The variable is read directly because calling MVManagedPlaylistsDirectoryURL() could
        // come back here while this static is still being initialized.
        if (std::optional<MVURL> playlists = MVResolvedEnvironmentDirectoryURL("MORVANE_MANAGED_PLAYLISTS_DIR")) {
            return playlists->URLByDeletingLastPathComponent();
        }
        if (std::optional<MVURL> root = MVResolvedEnvironmentDirectoryURL("MORVANE_MANAGED_LIBRARY_DIR")) {
            return *root;
        }
        return MVUserMusicDirectoryURL().URLByAppendingPathComponent(kAppFolderName, true);
    }());
    return url;
}

MVURL MVManagedPlaylistsDirectoryURL()
{
    static const MVURL& url = *new MVURL(folderInManagedRoot("MORVANE_MANAGED_PLAYLISTS_DIR", "Playlists"));
    return url;
}

MVURL MVAppearancePresetsDirectoryURL()
{
    static const MVURL& url = *new MVURL(folderInManagedRoot("MORVANE_APPEARANCE_PRESETS_DIR", "Appearance Presets"));
    return url;
}

MVURL MVShortcutPresetsDirectoryURL()
{
    static const MVURL& url = *new MVURL(folderInManagedRoot("MORVANE_SHORTCUT_PRESETS_DIR", "Shortcut Presets"));
    return url;
}

// A link to a folder counts as a folder; no URL or an empty path gives false.
bool MVDirectoryExistsAtURL(const std::optional<MVURL>& url)
{
    return url.has_value() && !url->path().empty() && isDirectoryFollowingLinks(url->path());
}

bool MVEnsureDirectoryExistsAtURL(const std::optional<MVURL>& url, bool excludeFromBackup, MVError* error)
{
    if (!url.has_value() || !url->isFileURL() || url->path().empty()) {
        if (error != nullptr) {
            *error = MVError(MVPOSIXErrorDomain, 22, "目录路径无效。");
        }
        return false;
    }
    const std::string& path = url->path();
    struct stat info { };
    // stat follows links, so a link to a folder is accepted. When it fails for whatever reason,
    // creation is tried and supplies the error to report.
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            if (error != nullptr) {
                MVError notFolder(MVCocoaErrorDomain, 516, "目标路径已存在且不是目录。");
                notFolder.userInfo["NSFilePath"] = MVValue(path);
                notFolder.userInfo["NSLocalizedDescription"] = MVValue(notFolder.localizedDescription);
                *error = notFolder;
            }
            return false;
        }
    } else {
        std::error_code ec;
        fs::create_directories(path, ec);
        // If another process created the folder in the meantime, an error from the creation does
        // not matter; what counts is that a folder is there now.
        if (ec && !isDirectoryFollowingLinks(path)) {
            if (error != nullptr) {
                *error = posixError(ec, path);
            }
            return false;
        }
    }
    if (excludeFromBackup) {
        if (std::optional<MVError> tagError = tagAsExcludedFromBackup(path)) {
            if (error != nullptr) {
                *error = *tagError;
                return false;
            }
        }
    }
    return true;
}

// False covers both a failure and leftover conflicts, and items may have been moved in either
// case. The source folder itself is not removed here.
bool MVMergeDirectoryContents(const MVURL& source, const MVURL& destination, MVError* error)
{
    return mergeDirectory(source.path(), destination.path(), error) == MergeOutcome::Complete;
}

// Chooses the folder to use and brings the legacy contents into it where possible. Without a
// legacy folder the preferred URL is returned at once, neither created nor tagged, so the caller
// cannot assume that it exists.
std::optional<MVURL> MVResolveDirectoryURLByMergingLegacyDirectory(
    const std::optional<MVURL>& preferred, const std::optional<MVURL>& legacy, bool excludeFromBackup, MVError* error)
{
    if (!preferred.has_value()) {
        return legacy;
    }
    const bool preferredExists = MVDirectoryExistsAtURL(preferred);
    const bool legacyExists = legacy.has_value() && MVDirectoryExistsAtURL(legacy);
    if (!legacyExists) {
        return preferred;
    }
    // The quick way is to move the whole legacy folder. If that fails, for example because the
    // preferred folder's parent is missing, the steps below create the folder and merge item by
    // item.
    if (!preferredExists && !moveItemWithoutReplacing(legacy->path(), preferred->path()).has_value()) {
        if (excludeFromBackup) {
            tagAsExcludedFromBackup(preferred->path());
        }
        return preferred;
    }
    // If a file occupies the preferred path, the move above fails and this check refuses it too,
    // so the legacy folder with its contents stays in use.
    if (!MVEnsureDirectoryExistsAtURL(preferred, excludeFromBackup, error)) {
        return legacy;
    }
    if (MVMergeDirectoryContents(*legacy, *preferred, error)) {
        // Everything was placed, so the legacy folder is empty: remove only an empty folder.
        ::rmdir(legacy->path().c_str());
    }
    // Returned even after clashes or a failed merge. The legacy folder then remains, and the next
    // start of the program finds it and tries the merge again.
    return preferred;
}
