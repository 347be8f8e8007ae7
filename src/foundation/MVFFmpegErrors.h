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

// An error of `domain` whose code is `code` unchanged and whose description is `message`
// followed by FFmpeg's text for the code in full-width parentheses: "message（text）".
// When FFmpeg has no text, or its text is not UTF-8, the description is the message alone.
MVError MVFFmpegCreateError(const std::string& domain, int32_t code, const std::string& message);
