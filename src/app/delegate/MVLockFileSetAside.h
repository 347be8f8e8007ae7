#pragma once

// Sets aside whatever stands at a lock file's path that is not a regular file (a FIFO, a folder, a
// link), as "<path>.corrupt-<UTC time>", so that QLockFile, which reads what it finds there,
// neither waits on it nor reads it for ever. Used by both locks of the program (the data folder's
// and the single instance's).

#include <filesystem>
#include <optional>
#include <string>

// True when the path is free for a lock (the new name in `setAsidePath` when something was
// moved); false with the reason when it stays blocked.
bool MVSetAsideWhatIsNoLockFile(
    const std::string& path, std::optional<std::filesystem::path>* setAsidePath, std::string* error);
