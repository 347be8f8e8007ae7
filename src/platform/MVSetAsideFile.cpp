/*
 * Builds one time-stamped name, then walks numbered candidates until a rename succeeds. The rename
 * call itself refuses a taken name, so test and move are one step in the kernel; a taken name
 * leads to the next candidate, and an error that has nothing to do with the name ends the walk as
 * an MVError.
 */
#include "platform/MVSetAsideFile.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// "20261214T132041Z", the time a file was set aside.
std::string timestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

MVError moveError(int code, const std::filesystem::path& path)
{
    return MVError::posix(
        code, "Unable to set \"" + path.string() + "\" aside: " + std::generic_category().message(code));
}

} // namespace

MVResult<std::filesystem::path> MVSetAsideFile(const std::filesystem::path& path)
{
    const std::string base = path.string() + ".corrupt-" + timestamp();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string target = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            return std::filesystem::path(target);
        }
        // Saved at once, because later library calls may overwrite errno.
        const int code = errno;
        if (code == EEXIST) {
            continue;
        }
        // EINVAL and ENOSYS are taken to mean that the flag or the call is unsupported, so they
        // fall through to the plain rename.
        if (code != EINVAL && code != ENOSYS) {
            return moveError(code, path);
        }
        // A file system without no-replace renames: check, then rename.
        if (::access(target.c_str(), F_OK) == 0) {
            continue;
        }
        if (::rename(path.c_str(), target.c_str()) == 0) {
            return std::filesystem::path(target);
        }
        return moveError(errno, path);
    }
    return moveError(EEXIST, path);
}
