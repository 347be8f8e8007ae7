#pragma once

// Setting a damaged stored file aside: whatever stands at the path (a file, a FIFO, a folder, a
// link) is renamed to "<path>.corrupt-<UTC time>" beside it ("20261214T132041Z", with "-1", "-2",
// … added when that name is taken), never replacing anything. Only the name changes, so what the
// user had stays byte for byte, and no reader meets it again. Reentrant.

#include <filesystem>

#include "platform/MVError.h"

// The new path, or the POSIX-domain error of the move (ENOENT when nothing is there any more).
MVResult<std::filesystem::path> MVSetAsideFile(const std::filesystem::path& path);
