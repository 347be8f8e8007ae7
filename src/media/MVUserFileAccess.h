#pragma once

// Opening a file a user handed us (dropped, listed in a playlist, named on a command line).
// Such a path may name a FIFO, a socket or a device, directly or through a link: opening one
// blocks, or reading it never ends. Every reader of user files opens through here, which
// follows links, never blocks on the open and accepts only a regular file.

#include <filesystem>

#include "platform/MVFileDescriptor.h"

// The open descriptor (blocking reads, close-on-exec), or an invalid one with `errorNumber`
// set: the open's own errno, EISDIR for a folder, EINVAL for anything else that is not a
// regular file.
MVFileDescriptor MVOpenUserRegularFile(const std::filesystem::path& path, int& errorNumber);

// 0 when `path` is a regular file that can be opened for reading, else the errno above. For
// libraries that open the path themselves (FFmpeg): called just before they do.
int MVUserRegularFileCheck(const std::filesystem::path& path);
