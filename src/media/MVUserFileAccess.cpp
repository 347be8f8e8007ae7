#include "media/MVUserFileAccess.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

MVFileDescriptor MVOpenUserRegularFile(const std::filesystem::path& path, int& errorNumber)
{
    errorNumber = 0;
    if (path.empty()) {
        errorNumber = ENOENT;
        return MVFileDescriptor();
    }
    // The type first, so that a socket or device is refused with the same error as a FIFO
    // (opening a socket fails with ENXIO, a device may have effects of its own).
    struct stat before { };
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        errorNumber = S_ISDIR(before.st_mode) ? EISDIR : EINVAL;
        return MVFileDescriptor();
    }
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, should the
    // path have changed since.
    MVFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) {
        errorNumber = errno;
        return MVFileDescriptor();
    }
    struct stat info { };
    if (::fstat(file.get(), &info) != 0) {
        errorNumber = errno;
        return MVFileDescriptor();
    }
    if (!S_ISREG(info.st_mode)) {
        errorNumber = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return MVFileDescriptor();
    }
    // Reads of a regular file never block anyway; clear the flag so callers see ordinary
    // read semantics.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) {
        (void)::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return file;
}

int MVUserRegularFileCheck(const std::filesystem::path& path)
{
    int errorNumber = 0;
    (void)MVOpenUserRegularFile(path, errorNumber);
    return errorNumber;
}
