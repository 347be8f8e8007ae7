#include "app/delegate/MVDataFolderLock.h"

#include <cerrno>
#include <filesystem>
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

std::unique_ptr<MVDataFolderLock> MVDataFolderLock::acquire(
    const std::string& folder, std::optional<qint64>* holderPid, std::string* error)
{
    if (holderPid != nullptr) {
        holderPid->reset();
    }
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    const std::string path = (std::filesystem::path(folder) / "window.lock").string();
    std::optional<std::filesystem::path> setAside;
    if (!MVSetAsideWhatIsNoLockFile(path, &setAside, error)) {
        return nullptr;
    }
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(path));
    // A lock whose process no longer runs is taken over at once, however recent.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        return std::unique_ptr<MVDataFolderLock>(new MVDataFolderLock(path, std::move(lock), std::move(setAside)));
    }
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString hostname;
        QString application;
        if (holderPid != nullptr && lock->getLockInfo(&pid, &hostname, &application)) {
            *holderPid = pid;
        }
        if (error != nullptr) {
            *error = path + ": held by another window";
        }
    } else if (error != nullptr) {
        *error = path + ": " + (made ? made.message() : std::string("the lock file cannot be written"));
    }
    return nullptr;
}
