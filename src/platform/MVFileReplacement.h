#pragma once

// Replaces a file atomically with bytes that arrive piece by piece, and leaves it alone when the
// pieces turn out to be what it already holds. The caller compares pieces with the file as they
// come (`existingMatches`) and writes them (`write`) into a temporary file beside it, made on the
// first write; `commit` then gives the temporary its final
// size, the mode of the file it replaces, flushes it and renames it over the file (as
// MVWriteFileAtomically does). A replacement dropped before its commit removes its temporary.
// One thread at a time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/MVError.h"
#include "platform/MVFileDescriptor.h"

class MVFileReplacement {
public:
    explicit MVFileReplacement(std::filesystem::path path);
    ~MVFileReplacement();
    MVFileReplacement(const MVFileReplacement&) = delete;
    MVFileReplacement& operator=(const MVFileReplacement&) = delete;

    // The size of the file being replaced; none when there is no regular file to compare with.
    std::optional<uint64_t> existingSize() const { return m_existingSize; }
    // True when the file holds exactly these bytes at `offset` (false past its end or when it
    // cannot be read).
    bool existingMatches(uint64_t offset, const void* bytes, size_t length) const;

    // Places bytes at `offset` of the replacement; the first call makes the temporary file.
    std::optional<MVError> write(uint64_t offset, const void* bytes, size_t length);
    bool started() const { return m_temporary.valid(); }
    // Asks the system to start writing out what is written so far, so that the flush of the
    // commit has less left to wait for. Nothing is reported.
    void startWriteBack(uint64_t offset, uint64_t length) const;
    // The temporary, cut to `size` bytes, takes the file's place (made first when nothing was
    // written). Errors as MVWriteFileAtomically's; the file is untouched after a failure.
    std::optional<MVError> commit(uint64_t size);

private:
    std::optional<MVError> fail(int code, const char* what);

    const std::filesystem::path m_path;
    std::filesystem::path m_temporaryPath;
    MVFileDescriptor m_existing;
    std::optional<uint64_t> m_existingSize;
    MVFileDescriptor m_temporary;
    mutable std::vector<uint8_t> m_scratch; // read from the file for comparing
};
