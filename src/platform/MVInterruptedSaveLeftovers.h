#pragma once

// Temporary files that an interrupted save left behind. Every atomic write (MVWriteFileAtomically,
// MVFileReplacement) writes "." + name + "." + six random letters or digits beside the file and
// renames it over the file; a crash or a kill between the two leaves the temporary, which no
// later save reuses. These are found by that exact shape, for the stores we keep in a folder
// (names ending in ".plist" or ".json"), and removed once they are older than a minute, so a
// save running in another instance right now is never touched. Any thread; file work, so
// never on the interface thread.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

inline constexpr std::chrono::seconds MVInterruptedSaveLeftoverMinimumAge{60};

// True for ".<name>.XXXXXX" where <name> ends in ".plist" or ".json" and XXXXXX is six ASCII
// letters or digits.
bool MVIsInterruptedSaveLeftoverName(const std::string& fileName);

// Removes the leftovers directly inside `folder` (regular files only, never through a link)
// whose modification time is at least `minimumAge` before now. Answers how many were removed;
// a missing folder removes none.
size_t MVRemoveInterruptedSaveLeftovers(
    const std::filesystem::path& folder, std::chrono::seconds minimumAge = MVInterruptedSaveLeftoverMinimumAge);
