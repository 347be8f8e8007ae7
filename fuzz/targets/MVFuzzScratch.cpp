/*
 * Puts fuzz input on disk for parsers that need a path. The folder is made on the first call and
 * serves the whole process, so inputs of the same name replace one another. Failing to make the
 * folder or write the file aborts, so no target runs on a partial input.
 */
#include "MVFuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

const std::filesystem::path& scratchFolder()
{
    static const std::filesystem::path folder = [] {
        std::error_code error;
        std::filesystem::path base = std::filesystem::exists("/dev/shm", error)
            ? std::filesystem::path("/dev/shm")
            : std::filesystem::temp_directory_path();
        std::string pattern = (base / "morvane-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        const std::filesystem::path made = pattern;
        // Removed when the process ends normally; a crash leaves it for the post-mortem.
        std::atexit([] { std::filesystem::remove_all(scratchFolder()); });
        return made;
    }();
    return folder;
}

} // namespace

std::filesystem::path MVFuzzWriteScratchFile(const std::string& name, const uint8_t* data, size_t size)
{
    const std::filesystem::path path = scratchFolder() / name;
    // O_TRUNC keeps the tail of a longer earlier input out of this one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror("open");
        std::abort();
    }
    size_t written = 0;
    // write() may take fewer bytes than asked, so the loop continues from there; size 0 leaves an
    // empty file.
    while (written < size) {
        const ssize_t count = ::write(fd, data + written, size - written);
        if (count <= 0) {
            std::perror("write");
            std::abort();
        }
        written += static_cast<size_t>(count);
    }
    ::close(fd);
    return path;
}
