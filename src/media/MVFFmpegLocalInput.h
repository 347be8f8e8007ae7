#pragma once

// Opens a local file with FFmpeg for reading its container: the file protocol only (paths come
// from stored playlists), through an explicit "file:" so that a colon in a file name is not read
// as a protocol. Any thread; the handle belongs to the caller.

#include <filesystem>

#include "media/MVFFmpegHandles.h"
#include "platform/MVError.h"

// FFmpeg's result code; on success `context` holds the opened container.
int MVFFmpegOpenLocalFileInput(const std::filesystem::path& file, MVAVFormatContextHandle& context);

// Opens the file and reads its stream information, as the probe and the artwork reader do.
// Errors (FFmpeg domain, FFmpeg's code): "FFmpeg 无法打开这个文件。" when the file cannot be
// opened, "无法读取媒体流信息。" when its streams cannot be read.
MVResult<MVAVFormatContextHandle> MVFFmpegOpenLocalFileWithStreamInfo(const std::filesystem::path& file);
