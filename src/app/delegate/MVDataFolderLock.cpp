/*
 * Holds a data folder for one window by locking a file inside it. The steps depend on their order:
 * the folder is made, whatever is no lock file is moved off the path, and then the lock is tried
 * once, without waiting.
 */
#include "app/delegate/MVDataFolderLock.h"

#include <filesystem>

#include "app/delegate/MVLockFileSetAside.h"

std::unique_ptr<MVDataFolderLock> MVDataFolderLock::acquire(
    const std::string& folder, std::optional<qint64>* holderPid, std::string* error)
{
    if (holderPid != nullptr) {
        holderPid->reset();
    }
    // A failure here does not end the attempt; its message is kept for the error text below.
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
    // LockFailedError means that someone holds the lock; the pid stays empty when the holder's
    // details cannot be read.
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
