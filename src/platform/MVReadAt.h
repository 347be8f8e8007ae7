#pragma once

// Positional reads that take what they ask for: `pread` again after a short read or a signal.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <unistd.h>

// Exactly `size` bytes of the file at `offset` into `bytes`, or false (an error, or the end of
// the file came first).
inline bool MVReadExactlyAt(int descriptor, int64_t offset, void* bytes, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t count = ::pread(descriptor, static_cast<char*>(bytes) + got, size - got,
            static_cast<off_t>(offset + static_cast<int64_t>(got)));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        got += static_cast<size_t>(count);
    }
    return true;
}
