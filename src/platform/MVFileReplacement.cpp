/*
 * Replaces a file by writing its new contents to a temporary sibling and renaming that over the
 * old path, so the old contents stay in place until commit succeeds. The constructor keeps the old
 * file open for existingMatches, which compares ranges without touching the temporary. The first
 * write creates the temporary, commit finishes and renames it, and the destructor removes one that
 * was never committed.
 */
#include "platform/MVFileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/MVPlist.h"

namespace {

MVError replacementError(int code, const std::string& what, const std::filesystem::path& path)
{
    return MVError::posix(code, what + " \"" + path.string() + "\": " + std::strerror(code));
}

} // namespace

MVFileReplacement::MVFileReplacement(std::filesystem::path path)
    : m_path(std::move(path))
{
    // Only a regular file is compared with (a FIFO would block).
    m_existing.reset(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info { };
    // The check is made on the open descriptor, not the path, so it describes the very file that
    // is read later. Otherwise m_existingSize stays empty and existingMatches returns false.
    if (m_existing.valid() && ::fstat(m_existing.get(), &info) == 0 && S_ISREG(info.st_mode)) {
        m_existingSize = static_cast<uint64_t>(info.st_size);
    } else {
        m_existing.reset();
    }
}

MVFileReplacement::~MVFileReplacement()
{
    // A valid descriptor means an uncommitted temporary; commit and fail both give it up first.
    if (m_temporary.valid()) {
        m_temporary.reset();
        ::unlink(m_temporaryPath.c_str());
    }
}

bool MVFileReplacement::existingMatches(uint64_t offset, const void* bytes, size_t length) const
{
    // Subtracting after the offset check avoids overflow in offset + length. With size 100, offset
    // 90 and length 20, 20 > 10 gives false.
    if (!m_existingSize.has_value() || offset > *m_existingSize || length > *m_existingSize - offset) {
        return false;
    }
    const uint8_t* expected = static_cast<const uint8_t*>(bytes);
    // One buffer for every comparison: a large file is compared a megabyte at a time, and a
    // fresh buffer for each would be mapped and unmapped again and again.
    std::vector<uint8_t>& chunk = m_scratch;
    // The buffer only grows, up to 1 MiB; longer ranges take several passes.
    chunk.resize(std::max(chunk.size(), std::min<size_t>(length, size_t(1) << 20)));
    size_t compared = 0;
    while (compared < length) {
        const size_t want = std::min(chunk.size(), length - compared);
        const ssize_t count = ::pread(m_existing.get(), chunk.data(), want, static_cast<off_t>(offset + compared));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes means the file has shrunk since it was opened, which counts as a mismatch. A
        // short read compares just what arrived and goes on.
        if (count <= 0 || std::memcmp(chunk.data(), expected + compared, static_cast<size_t>(count)) != 0) {
            return false;
        }
        compared += static_cast<size_t>(count);
    }
    return true;
}

// Callers pass errno by value, so the close and unlink here cannot change the reported code.
std::optional<MVError> MVFileReplacement::fail(int code, const char* what)
{
    m_temporary.reset();
    ::unlink(m_temporaryPath.c_str());
    return replacementError(code, what, m_path);
}

std::optional<MVError> MVFileReplacement::write(uint64_t offset, const void* bytes, size_t length)
{
    if (!m_temporary.valid()) {
        // The temporary sits in the target's folder because rename cannot cross file systems. For
        // "a/b.db" the pattern is "a/.b.db.XXXXXX", which mkostemp fills in place.
        const std::filesystem::path folder = m_path.has_parent_path() ? m_path.parent_path() : ".";
        std::string name = m_path.filename().string();
        name.insert(name.begin(), '.');
        name.append(".XXXXXX");
        std::string pattern = (folder / name).string();
        m_temporary.reset(::mkostemp(pattern.data(), O_CLOEXEC));
        if (!m_temporary.valid()) {
            return replacementError(errno, "Cannot create a temporary file for", m_path);
        }
        m_temporaryPath = pattern;
    }
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    size_t written = 0;
    while (written < length) {
        const ssize_t n
            = ::pwrite(m_temporary.get(), data + written, length - written, static_cast<off_t>(offset + written));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno, "Cannot write");
        }
        written += static_cast<size_t>(n);
    }
    return std::nullopt;
}

// Only starts the write-out and ignores its result; durability comes from the fsync in commit.
void MVFileReplacement::startWriteBack(uint64_t offset, uint64_t length) const
{
    if (m_temporary.valid()) {
        ::sync_file_range(
            m_temporary.get(), static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
    }
}

std::optional<MVError> MVFileReplacement::commit(uint64_t size)
{
    if (!m_temporary.valid()) {
        // Nothing was written, so an empty write creates the temporary and commit can still
        // produce a file.
        if (std::optional<MVError> error = write(0, nullptr, 0)) {
            return error;
        }
    }
    // Sets the exact final length: bytes beyond size are cut, and a shortfall is filled with
    // zeros.
    if (::ftruncate(m_temporary.get(), static_cast<off_t>(size)) != 0) {
        return fail(errno, "Cannot write");
    }
    // Keep the mode of the file being replaced; a new file gets the usual mode under the umask.
    struct stat existing { };
    // mkostemp creates the file as 0600, so the mode must be set explicitly. With umask 022 a new
    // file gets 0644.
    const mode_t mode
        = ::stat(m_path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~MVProcessUmask());
    if (::fchmod(m_temporary.get(), mode) != 0) {
        return fail(errno, "Cannot set the mode of");
    }
    // Flush before the rename, or a crash could leave the new name pointing at incomplete data.
    if (::fsync(m_temporary.get()) != 0) {
        return fail(errno, "Cannot flush");
    }
    // release() empties the member, so the destructor no longer cleans up; the failure paths from
    // here on unlink the temporary themselves.
    if (::close(m_temporary.release()) != 0) {
        const int code = errno;
        ::unlink(m_temporaryPath.c_str());
        return replacementError(code, "Cannot close", m_path);
    }
    if (::rename(m_temporaryPath.c_str(), m_path.c_str()) != 0) {
        // Save errno before unlink can overwrite it.
        const int code = errno;
        ::unlink(m_temporaryPath.c_str());
        return replacementError(code, "Cannot replace", m_path);
    }
    // Make the rename itself durable.
    const std::filesystem::path folder = m_path.has_parent_path() ? m_path.parent_path() : ".";
    const MVFileDescriptor folderFile(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFile.valid()) {
        ::fsync(folderFile.get());
    }
    return std::nullopt;
}
