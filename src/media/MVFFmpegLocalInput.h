#pragma once

// Opens a local file with FFmpeg for reading its container: the file protocol only (paths come
// from stored playlists), through an explicit "file:" so that a colon in a file name is not read
// as a protocol. Any thread; the handle belongs to the caller.

#include <filesystem>

#include "media/MVFFmpegHandles.h"

// FFmpeg's result code; on success `context` holds the opened container.
int MVFFmpegOpenLocalFileInput(const std::filesystem::path& file, MVAVFormatContextHandle& context);
