#pragma once

// What interrupted writes leave in the managed playlists folders. A managed copy writes its file
// as the hidden ".<name>.<lower-case uuid>.tmp" beside its destination and renames it into place;
// a crash or a kill in between leaves the temporary (as large as the track) for good, as an
// interrupted save of the folder's manifest or track origins leaves "..morvane-playlist.plist.
// XXXXXX" (MVWriteFileAtomically's temporary). Both are found by their exact shape only, never a
// user's file, and removed once they are older than a minute.
// Any thread; file work, so never on the interface thread.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/MVInterruptedSaveLeftovers.h"

// True for "." + name + "." + a canonical lower-case UUID (8-4-4-4-12 hexadecimal digits) +
// ".tmp", where name is not empty and holds no "/".
bool MVIsInterruptedManagedCopyLeftoverName(const std::string& fileName);

// Removes the leftovers of interrupted copies and manifest saves directly inside every folder
// directly inside `root` (the managed playlists folder; folders and files only, never through a
// link) whose modification time is at least `minimumAge` before now. Answers how many were
// removed; a missing root removes none.
size_t MVRemoveInterruptedManagedLibraryLeftovers(
    const std::filesystem::path& root, std::chrono::seconds minimumAge = MVInterruptedSaveLeftoverMinimumAge);
