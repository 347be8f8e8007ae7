#pragma once

// FFmpeg's console logging and FFmpeg error codes as error values.
// Both functions may be called from any thread; the logging setup runs once per process.

#include <cstdint>
#include <string>

#include "platform/MVError.h"

// Silences FFmpeg's console output (log level "fatal") and caps any single FFmpeg allocation at
// `MVFFmpegMaximumAllocation`, the first time it is called; later calls do nothing. The cap keeps a
// hostile header (a chunk size claiming gigabytes) from sizing one allocation: FFmpeg then fails
// with "out of memory" instead.
void MVFFmpegConfigureLogging();
inline constexpr size_t MVFFmpegMaximumAllocation = size_t(512) << 20;

// A library's message is no sentence of ours (FFmpeg says "Invalid argument" in English
// whatever the interface language): it only follows our sentence as a detail. The description
// is `message` (one of our Chinese sentences) in the interface language, then the library's
// text in parentheses as that language sets them: "FFmpeg 无法打开这个文件。（Invalid argument）",
// "FFmpeg could not open this file. (Invalid argument)". Without a library text (or one that is
// not UTF-8) it is the sentence alone; a sentence we do not know stays as it is.
std::string MVFFmpegErrorDescription(const std::string& message, const std::string& libraryText);

// An error of `domain` whose code is `code` unchanged and whose description is
// MVFFmpegErrorDescription of `message` and FFmpeg's text for the code; that text is also kept
// under MVLibraryErrorTextKey.
MVError MVFFmpegCreateError(const std::string& domain, int32_t code, const std::string& message);
