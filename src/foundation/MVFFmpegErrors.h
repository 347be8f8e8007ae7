#pragma once

// FFmpeg's console logging and FFmpeg error codes as error values.
// Both functions may be called from any thread; the logging setup runs once per process.

#include <cstdint>
#include <string>

#include "platform/MVError.h"

// Silences FFmpeg's console output (log level "fatal") the first time it is called; later calls do nothing.
void MVFFmpegConfigureLogging();

// An error of `domain` whose code is `code` unchanged and whose description is `message`
// followed by FFmpeg's text for the code in full-width parentheses: "message（text）".
// When FFmpeg has no text, or its text is not UTF-8, the description is the message alone.
MVError MVFFmpegCreateError(const std::string& domain, int32_t code, const std::string& message);
