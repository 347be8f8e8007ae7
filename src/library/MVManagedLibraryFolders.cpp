// Preparing and renaming a managed playlist's folder.

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <QUuid>

#include "foundation/MVAppDirectories.h"
#include "library/MVManagedLibraryController.h"
#include "platform/MVText.h"

namespace {

void setFoldersError(MVError* error, const MVError& value)
{
    if (error) {
        *error = value;
    }
}

bool urlExists(const std::optional<MVURL>& url)
{
    return url && url->isFileURL() && !url->path().empty() && MVFileURLExists(url);
}

// Both names lead to one folder itself (not through a link): on a volume that ignores letter
// case, two names that differ only in case.
bool isSameFolder(const MVURL& a, const MVURL& b)
{
    struct stat first { };
    struct stat second { };
    if (::lstat(a.path().c_str(), &first) != 0 || ::lstat(b.path().c_str(), &second) != 0) {
        return false;
    }
    return S_ISDIR(first.st_mode) && S_ISDIR(second.st_mode) && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

bool moveWithoutReplacing(const std::string& from, const std::string& to, int* code)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    *code = errno;
    return false;
}

} // namespace

bool MVManagedLibraryMoveFolderThroughTemporaryName(const MVURL& from, const MVURL& to, MVError* error)
{
    auto parent = from.URLByDeletingLastPathComponent();
    auto temporary = parent.URLByAppendingPathComponent(
        ".morvane-rename-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString(), true);
    int code = 0;
    if (!moveWithoutReplacing(from.path(), temporary.path(), &code)) {
        setFoldersError(error, MVError::posix(code, std::generic_category().message(code)));
        return false;
    }
    if (!moveWithoutReplacing(temporary.path(), to.path(), &code)) {
        // Put the folder back under its old name; nothing else was touched.
        int ignored = 0;
        moveWithoutReplacing(temporary.path(), from.path(), &ignored);
        setFoldersError(error,
            code == EEXIST ? MVManagedLibraryError(6) : MVError::posix(code, std::generic_category().message(code)));
        return false;
    }
    return true;
}

std::optional<MVURL> MVManagedLibraryController::preparedManagedFolderURLForPlaylist(
    const MVPlaylist* playlist, MVError* error) const
{
    if (!playlist) {
        setFoldersError(error, MVManagedLibraryError(1));
        return std::nullopt;
    }
    auto name = MVTextTrimmingWhitespaceAndNewlines(playlist->name());
    if (!MVManagedLibraryPlaylistFolderNameIsValid(name)) {
        setFoldersError(error, MVManagedLibraryError(2));
        return std::nullopt;
    }
    if (!ensureManagedPlaylistsRootExists(error)) {
        return std::nullopt;
    }
    auto root = managedPlaylistsRootURL();
    auto current = MVNormalizedFileURL(playlist->managedFolderURL());
    const auto& identifier = playlist->playlistID();
    auto namesPlaylist = [&](const std::optional<MVURL>& folder) {
        auto owner = playlistIdentifierFromManagedFolderURL(folder);
        return owner && *owner == identifier;
    };
    // A recorded folder is used only when it lies inside the root: a stored playlist must never
    // lead the program to write into, move or empty a folder elsewhere.
    bool currentUsable = urlExists(current) && MVManagedLibraryFolderLiesStrictlyInsideRoot(current, root);
    if (currentUsable) {
        auto owner = playlistIdentifierFromManagedFolderURL(current);
        if ((!owner || *owner == identifier) && current->lastPathComponent() == name) {
            if (!writeManifestForPlaylistID(identifier, playlist->name(), current, error)) {
                return std::nullopt;
            }
            return current;
        }
    }
    auto target = MVNormalizedFileURL(root.URLByAppendingPathComponent(name, true));
    if (!MVManagedLibraryFolderLiesStrictlyInsideRoot(target, root)) {
        setFoldersError(error, MVManagedLibraryError(2));
        return std::nullopt;
    }
    bool currentOwned = currentUsable && namesPlaylist(current);
    if (urlExists(target)) {
        if (namesPlaylist(target)) {
            if (!writeManifestForPlaylistID(identifier, playlist->name(), target, error)) {
                return std::nullopt;
            }
            return target;
        }
        if (currentOwned) {
            return MVNormalizedFileURL(renameManagedFolderForPlaylist(*playlist, name, error));
        }
        setFoldersError(error, MVManagedLibraryError(4));
        return std::nullopt;
    }
    if (currentOwned) {
        return MVNormalizedFileURL(renameManagedFolderForPlaylist(*playlist, name, error));
    }
    if (!MVEnsureDirectoryExistsAtURL(target, false, error)) {
        return std::nullopt;
    }
    if (!writeManifestForPlaylistID(identifier, playlist->name(), target, error)) {
        // Take the new folder back (only while it is still empty): left without a manifest, it
        // would come back as a second playlist of this name and stand in the way of a retry.
        ::rmdir(target->path().c_str());
        return std::nullopt;
    }
    return target;
}

std::optional<MVURL> MVManagedLibraryController::renameManagedFolderForPlaylist(
    const MVPlaylist& playlist, const std::string& newName, MVError* error) const
{
    auto name = MVTextTrimmingWhitespaceAndNewlines(newName);
    if (!MVManagedLibraryPlaylistFolderNameIsValid(name)) {
        setFoldersError(error, MVManagedLibraryError(5));
        return std::nullopt;
    }
    auto root = managedPlaylistsRootURL();
    auto current = MVNormalizedFileURL(playlist.managedFolderURL());
    // The recorded folder moves only when it lies inside the root and is this playlist's (or
    // names no playlist, as after a lost manifest): another playlist's folder is never taken.
    bool currentUsable = urlExists(current) && MVManagedLibraryFolderLiesStrictlyInsideRoot(current, root);
    if (currentUsable) {
        auto owner = playlistIdentifierFromManagedFolderURL(current);
        currentUsable = !owner || *owner == playlist.playlistID();
    }
    if (!currentUsable) {
        MVPlaylist copy(playlist.playlistID(), name, playlist.isTemporary(), true, playlist.managedFolderURL(),
            playlist.playbackMode(), playlist.items());
        return preparedManagedFolderURLForPlaylist(&copy, error);
    }
    auto destination = MVNormalizedFileURL(root.URLByAppendingPathComponent(name, true));
    if (!MVManagedLibraryFolderLiesStrictlyInsideRoot(destination, root)) {
        setFoldersError(error, MVManagedLibraryError(5));
        return std::nullopt;
    }
    if (MVNormalizedPathKeyForURL(current) == MVNormalizedPathKeyForURL(destination)) {
        if (!writeManifestForPlaylistID(playlist.playlistID(), newName, destination, error)) {
            return std::nullopt;
        }
        return destination;
    }
    if (isSameFolder(*current, *destination)) {
        // A volume that ignores letter case: the new name differs only in case and finds the
        // folder itself. Move it through a temporary name so that it takes the new case, or the
        // next synchronization would give the playlist its old name back.
        if (!MVManagedLibraryMoveFolderThroughTemporaryName(*current, *destination, error)) {
            return std::nullopt;
        }
        if (!writeManifestForPlaylistID(playlist.playlistID(), newName, destination, error)) {
            return std::nullopt;
        }
        return destination;
    }
    if (urlExists(destination)) {
        auto owner = playlistIdentifierFromManagedFolderURL(destination);
        if (owner && *owner == playlist.playlistID()) {
            return destination;
        }
        setFoldersError(error, MVManagedLibraryError(6));
        return std::nullopt;
    }
    if (!MVEnsureDirectoryExistsAtURL(root, false, error)) {
        return std::nullopt;
    }
    // Never replace a folder that appeared at the destination after the check above.
    if (::renameat2(AT_FDCWD, current->path().c_str(), AT_FDCWD, destination->path().c_str(), RENAME_NOREPLACE) != 0) {
        int code = errno;
        if (code == EEXIST) {
            setFoldersError(error, MVManagedLibraryError(6));
        } else {
            setFoldersError(error, MVError::posix(code, std::generic_category().message(code)));
        }
        return std::nullopt;
    }
    if (!writeManifestForPlaylistID(playlist.playlistID(), newName, destination, error)) {
        return std::nullopt;
    }
    return destination;
}
