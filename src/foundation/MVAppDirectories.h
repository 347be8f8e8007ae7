#pragma once

// The player's six folders (app data, caches, the managed-library root and its playlists,
// appearance-preset and shortcut-preset folders), each resolved once per process and movable
// by a MORVANE_* environment variable; defaults follow the XDG Base Directory rules.
// Resolving never creates a folder, except that the first request for the app data or caches
// folder moves or merges a legacy "Morvane Player" folder into place. Writers call
// MVEnsureDirectoryExistsAtURL before they write.
//
// Every function may be called from any thread; the process-wide answers are computed once,
// concurrent first callers wait for the one that computes them.

#include <optional>
#include <string>

#include "platform/MVError.h"
#include "platform/MVURL.h"

// Per-user folder kinds. ApplicationSupport is $XDG_DATA_HOME, Caches $XDG_CACHE_HOME, the
// others the XDG user directories (user-dirs.dirs).
enum class MVUserDirectoryKind { ApplicationSupport, Caches, Music, Documents, Downloads, Desktop, Movies, Pictures };

// The six application folders (folder URLs, fixed for the life of the process).
MVURL MVAppApplicationSupportDirectoryURL(); // MORVANE_APP_SUPPORT_DIR, else $XDG_DATA_HOME/Morvane
MVURL MVAppCachesDirectoryURL(); // MORVANE_CACHE_DIR, else $XDG_CACHE_HOME/Morvane
MVURL MVManagedLibraryRootDirectoryURL(); // parent of MORVANE_MANAGED_PLAYLISTS_DIR, else MORVANE_MANAGED_LIBRARY_DIR,
                                          // else <Music>/Morvane
MVURL MVManagedPlaylistsDirectoryURL(); // MORVANE_MANAGED_PLAYLISTS_DIR, else root/Playlists
MVURL MVAppearancePresetsDirectoryURL(); // MORVANE_APPEARANCE_PRESETS_DIR, else root/Appearance Presets
MVURL MVShortcutPresetsDirectoryURL(); // MORVANE_SHORTCUT_PRESETS_DIR, else root/Shortcut Presets

// Makes sure a folder exists, creating missing intermediate folders. With `excludeFromBackup`
// the folder is tagged as a cache folder (a "CACHEDIR.TAG" file, which backup tools honour).
// False on failure, with the error in `error` when one is given:
//   no URL                        NSPOSIXErrorDomain 22 "目录路径无效。"
//   something not a folder there  NSCocoaErrorDomain 516 "目标路径已存在且不是目录。" (user info NSFilePath)
//   creation or tagging failed    the system's error (NSPOSIXErrorDomain, errno)
bool MVEnsureDirectoryExistsAtURL(const std::optional<MVURL>& url, bool excludeFromBackup, MVError* error = nullptr);

// Moves a legacy folder to the preferred place, or merges its contents into the preferred
// folder, and answers the folder to use. Never deletes a user's file: an item that exists on
// both sides stays in the legacy folder (unless the two are identical files), and the legacy
// folder is then left in place.
std::optional<MVURL> MVResolveDirectoryURLByMergingLegacyDirectory(const std::optional<MVURL>& preferred,
    const std::optional<MVURL>& legacy, bool excludeFromBackup, MVError* error = nullptr);

// Moves every item of `source` (hidden ones included) into `destination`, merging folders
// recursively. True when every item was placed; items that clash with an existing item stay in
// `source`. Stops at the first failed move.
bool MVMergeDirectoryContents(const MVURL& source, const MVURL& destination, MVError* error = nullptr);

// True when a folder (or a symbolic link to one) exists at the URL's path.
bool MVDirectoryExistsAtURL(const std::optional<MVURL>& url);

MVURL MVUserApplicationSupportDirectoryURL();
MVURL MVUserCachesDirectoryURL();
MVURL MVUserMusicDirectoryURL();
// Cached for ApplicationSupport, Caches and Music; other kinds are looked up on every call.
MVURL MVCachedResolvedUserDirectoryURL(MVUserDirectoryKind kind);
MVURL MVResolvedUserDirectoryURL(MVUserDirectoryKind kind);

// The folder an environment variable names: none when unset, empty or not UTF-8; a leading
// "~" (or "~user") is expanded, a relative path is taken against the current folder, and the
// path is standardised. Nothing is tested on disk.
std::optional<MVURL> MVResolvedEnvironmentDirectoryURL(const std::string& name);

// The user's home folder: $HOME, else the password database entry.
std::string MVHomeDirectoryPath();
