#include "app/delegate/MVLockFileSetAside.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/MVSetAsideFile.h"

bool MVSetAsideWhatIsNoLockFile(
    const std::string& path, std::optional<std::filesystem::path>* setAsidePath, std::string* error)
{
    // QLockFile opens whatever stands at the path to read who holds it: a FIFO there waits for a
    // writer for ever, a link to /dev/zero never ends. No lock ever leaves anything but a regular
    // file there, so anything else is set aside (renamed, kept) before the lock is taken.
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) {
        return true;
    }
    const MVResult<std::filesystem::path> moved = MVSetAsideFile(path);
    if (moved) {
        if (setAsidePath != nullptr) {
            *setAsidePath = *moved;
        }
        return true;
    }
    if (moved.error().code == ENOENT) {
        return true; // gone meanwhile
    }
    if (error != nullptr) {
        *error = path + ": not a regular file, and it cannot be set aside: " + moved.error().localizedDescription;
    }
    return false;
}
