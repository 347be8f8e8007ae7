#pragma once

// The managed playlists root of a test. The process resolves the root once, from the first
// MORVANE_MANAGED_PLAYLISTS_DIR it sees, so in a process that runs many tests every test gets
// that same folder: it is removed before each use, so that each test starts, as in a process of
// its own, without a root.

#include <filesystem>
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/MVAppDirectories.h"

namespace MVTest {

inline std::filesystem::path processManagedPlaylistsRoot(const std::filesystem::path& wanted)
{
    namespace fs = std::filesystem;
    ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", wanted.c_str(), 1);
    const fs::path resolved = MVManagedPlaylistsDirectoryURL().path();
    // Never remove a folder that is not a test's own.
    const fs::path temporary = fs::weakly_canonical(fs::temp_directory_path());
    const fs::path relative = fs::weakly_canonical(resolved).lexically_relative(temporary);
    if (relative.empty() || *relative.begin() == "..") {
        ADD_FAILURE() << "the managed root " << resolved << " lies outside " << temporary;
        return wanted;
    }
    std::error_code ignored;
    fs::remove_all(resolved, ignored);
    return resolved;
}

} // namespace MVTest
