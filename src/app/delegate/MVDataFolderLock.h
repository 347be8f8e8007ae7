#pragma once

// One window per data folder. Every window holds a lock file in its data folder for as long as
// it runs; a launch that finds it held by a live process opens no window of its own. The socket
// of MVSingleInstance normally hands such a launch's files over before it gets here; the lock is
// what still holds when that socket cannot be used (no runtime folder, a folder of another user,
// two launches with different runtime folders). A lock left by a process that ended is taken
// over; anything but a regular file found where the lock file belongs (a FIFO, a folder, a link)
// is set aside first under "window.lock.corrupt-<UTC time>". Any thread; the lock is released
// when the object goes.

#include <QLockFile>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class MVDataFolderLock {
public:
    // Takes the lock in `folder` (made when missing). None when another live process holds it
    // (its process id in `holderPid`) or the folder cannot hold a lock file (the reason in `error`).
    static std::unique_ptr<MVDataFolderLock> acquire(
        const std::string& folder, std::optional<qint64>* holderPid = nullptr, std::string* error = nullptr);

    const std::string& lockFilePath() const { return m_path; }
    // Where what stood at the lock file's path was moved to; none when nothing was moved.
    const std::optional<std::filesystem::path>& setAsidePath() const { return m_setAsidePath; }

private:
    MVDataFolderLock(
        std::string path, std::unique_ptr<QLockFile> lock, std::optional<std::filesystem::path> setAsidePath)
        : m_path(std::move(path))
        , m_lock(std::move(lock))
        , m_setAsidePath(std::move(setAsidePath))
    {
    }

    std::string m_path;
    std::unique_ptr<QLockFile> m_lock;
    std::optional<std::filesystem::path> m_setAsidePath;
};
