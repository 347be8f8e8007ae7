// Preparing and renaming a managed playlist's folder.

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <system_error>

#include "foundation/MVAppDirectories.h"
#include "library/MVManagedLibraryController.h"
#include "platform/MVText.h"

namespace {

void setError(MVError* error, const MVError& value)
{
    if (error) {
        *error = value;
    }
}

bool urlExists(const std::optional<MVURL>& url)
{
    return url && url->isFileURL() && !url->path().empty() && MVFileURLExists(url);
}

} // namespace

std::optional<MVURL> MVManagedLibraryController::preparedManagedFolderURLForPlaylist(
    const MVPlaylist* playlist, MVError* error) const
{
    if (!playlist) {
        setError(error, MVManagedLibraryError(1));
        return std::nullopt;
    }
    auto name = MVTextTrimmingWhitespaceAndNewlines(playlist->name());
    if (!MVManagedLibraryPlaylistFolderNameIsValid(name)) {
        setError(error, MVManagedLibraryError(2));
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
        setError(error, MVManagedLibraryError(2));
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
        setError(error, MVManagedLibraryError(4));
        return std::nullopt;
    }
    if (currentOwned) {
        return MVNormalizedFileURL(renameManagedFolderForPlaylist(*playlist, name, error));
    }
    if (!MVEnsureDirectoryExistsAtURL(target, false, error)) {
        return std::nullopt;
    }
    if (!writeManifestForPlaylistID(identifier, playlist->name(), target, error)) {
        return std::nullopt;
    }
    return target;
}

std::optional<MVURL> MVManagedLibraryController::renameManagedFolderForPlaylist(
    const MVPlaylist& playlist, const std::string& newName, MVError* error) const
{
    auto name = MVTextTrimmingWhitespaceAndNewlines(newName);
    if (!MVManagedLibraryPlaylistFolderNameIsValid(name)) {
        setError(error, MVManagedLibraryError(5));
        return std::nullopt;
    }
    auto root = managedPlaylistsRootURL();
    auto current = MVNormalizedFileURL(playlist.managedFolderURL());
    if (!urlExists(current) || !MVManagedLibraryFolderLiesStrictlyInsideRoot(current, root)) {
        MVPlaylist copy(playlist.playlistID(), name, playlist.isTemporary(), true, playlist.managedFolderURL(),
            playlist.playbackMode(), playlist.items());
        return preparedManagedFolderURLForPlaylist(&copy, error);
    }
    auto destination = MVNormalizedFileURL(root.URLByAppendingPathComponent(name, true));
    if (!MVManagedLibraryFolderLiesStrictlyInsideRoot(destination, root)) {
        setError(error, MVManagedLibraryError(5));
        return std::nullopt;
    }
    if (MVNormalizedPathKeyForURL(current) == MVNormalizedPathKeyForURL(destination)) {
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
        setError(error, MVManagedLibraryError(6));
        return std::nullopt;
    }
    if (!MVEnsureDirectoryExistsAtURL(root, false, error)) {
        return std::nullopt;
    }
    // Never replace a folder that appeared at the destination after the check above.
    if (::renameat2(AT_FDCWD, current->path().c_str(), AT_FDCWD, destination->path().c_str(), RENAME_NOREPLACE) != 0) {
        int code = errno;
        if (code == EEXIST) {
            setError(error, MVManagedLibraryError(6));
        } else {
            setError(error, MVError::posix(code, std::generic_category().message(code)));
        }
        return std::nullopt;
    }
    if (!writeManifestForPlaylistID(playlist.playlistID(), newName, destination, error)) {
        return std::nullopt;
    }
    return destination;
}
