#include "platform/MVRegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

MVError fileError(int code, const std::filesystem::path& path)
{
    std::string text = "\"" + path.string() + "\": ";
    switch (code) {
    case EINVAL:
        text += "not a regular file";
        break;
    case EFBIG:
        text += "the file is too large to be read";
        break;
    default:
        text += std::strerror(code);
        break;
    }
    MVError error = MVError::posix(code, std::move(text));
    error.userInfo["NSFilePath"] = MVValue(path.string());
    return error;
}

int wrongTypeCode(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}

template <typename Bytes> MVResult<Bytes> readWhole(const std::filesystem::path& path, uint64_t maximumBytes)
{
    MVResult<MVFileDescriptor> opened = MVOpenRegularFile(path);
    if (!opened) {
        return opened.error();
    }
    const int fd = opened->get();
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        return fileError(errno, path);
    }
    if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > maximumBytes) {
        return fileError(EFBIG, path);
    }
    // The size only reserves: the bytes read decide, and they stop at the bound.
    Bytes bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fileError(errno, path);
        }
        if (static_cast<uint64_t>(count) > maximumBytes - bytes.size()) {
            return fileError(EFBIG, path);
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    return bytes;
}

} // namespace

MVResult<MVFileDescriptor> MVOpenRegularFile(const std::filesystem::path& path)
{
    if (path.empty()) {
        return fileError(ENOENT, path);
    }
    // The type first: opening a device may have effects of its own, and a socket fails with ENXIO
    // where it should read as "not a regular file".
    struct stat before { };
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        return fileError(wrongTypeCode(before.st_mode), path);
    }
    // Non-blocking, should the path have become a FIFO since; the descriptor's own type decides.
    MVFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.valid()) {
        return fileError(errno, path);
    }
    struct stat info { };
    if (::fstat(file.get(), &info) != 0) {
        return fileError(errno, path);
    }
    if (!S_ISREG(info.st_mode)) {
        return fileError(wrongTypeCode(info.st_mode), path);
    }
    // Reads of a regular file never block; callers get ordinary read semantics.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) {
        (void)::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return file;
}

MVResult<std::vector<uint8_t>> MVReadRegularFile(const std::filesystem::path& path, uint64_t maximumBytes)
{
    return readWhole<std::vector<uint8_t>>(path, maximumBytes);
}

MVResult<std::string> MVReadRegularFileText(const std::filesystem::path& path, uint64_t maximumBytes)
{
    return readWhole<std::string>(path, maximumBytes);
}

bool MVRegularFileErrorIsWrongType(const MVError& error)
{
    return error.domain == MVPOSIXErrorDomain && (error.code == EISDIR || error.code == EINVAL);
}
