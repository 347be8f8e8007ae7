#pragma once

// Opening and reading a file whose path a user or a peer may name: a store, a cache, a preset,
// a subtitle file. Such a path may name a FIFO, a socket or a device, directly or through a
// link: opening a FIFO for reading waits for a writer, and /dev/zero never ends. These open
// without blocking (O_NONBLOCK, close-on-exec, no controlling terminal), check the type on the
// descriptor itself and accept only a regular file; a file read whole is bounded by a size
// given by the caller. Reentrant.
//
// Errors are POSIX-domain MVError values: the open's own errno (ENOENT, EACCES, …), EISDIR for a
// folder, EINVAL for anything else that is not a regular file, EFBIG for a file larger than the
// bound (also one that grows past it while it is read). The description names the path.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/MVError.h"
#include "platform/MVFileDescriptor.h"

// The descriptor of the regular file at `path`, opened for reading (ordinary blocking reads).
MVResult<MVFileDescriptor> MVOpenRegularFile(const std::filesystem::path& path);

// The whole regular file, at most `maximumBytes` long.
MVResult<std::vector<uint8_t>> MVReadRegularFile(const std::filesystem::path& path, uint64_t maximumBytes);
MVResult<std::string> MVReadRegularFileText(const std::filesystem::path& path, uint64_t maximumBytes);

// True when the error is one of the refusals above for something that is not a regular file
// (EISDIR or EINVAL).
bool MVRegularFileErrorIsWrongType(const MVError& error);
