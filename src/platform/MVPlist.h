#pragma once

// Property-list files and bytes, binary and XML. Reading accepts either format: binary files
// through MVBinaryPlistReader, anything else through libplist. Binary writing goes through
// MVBinaryPlistWriter (linear time; libplist's own writer is quadratic), XML through libplist.
// Every function is reentrant and reports failures as MVError values (domain "com.morvane.plist").

#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/MVError.h"
#include "platform/MVValue.h"

extern const std::string MVPlistErrorDomain; // "com.morvane.plist"
inline constexpr int64_t MVPlistErrorUnreadable = 1;
inline constexpr int64_t MVPlistErrorMalformed = 2;
inline constexpr int64_t MVPlistErrorUnsupportedValue = 3;
inline constexpr int64_t MVPlistErrorTooDeep = 4;
inline constexpr int64_t MVPlistErrorSerialization = 5;
inline constexpr int64_t MVPlistErrorTooLarge = 6;

// The largest file a store reads whole (256 MB): anything larger is refused from its size alone
// (MVPlistErrorTooLarge), before a byte is read, and the store sets it aside as damaged.
inline constexpr uint64_t MVPlistMaximumStoredFileBytes = uint64_t(256) << 20;

namespace MVPlist {

MVResult<MVValue> parse(const std::vector<uint8_t>& bytes);
MVResult<MVValue> parse(const uint8_t* bytes, size_t size);
// At most `maximumBytes` (MVPlistMaximumStoredFileBytes unless given) are read: a larger file, or
// one that grows past it while it is read, gives MVPlistErrorTooLarge.
MVResult<MVValue> readFile(const std::filesystem::path& path, uint64_t maximumBytes = MVPlistMaximumStoredFileBytes);

// Whether the value can be written: no null anywhere, text and keys valid UTF-8 without NUL,
// dates within the range libplist keeps (32-bit seconds, to the microsecond).
std::optional<MVError> checkWritable(const MVValue& value);
// The parts of that check: one text (`what` names it in the error: "string" or "key"), one date.
std::optional<MVError> checkWritableText(std::string_view text, const char* what);
bool isWritableDate(double secondsSinceReferenceDate);

MVResult<std::vector<uint8_t>> serializeBinary(const MVValue& value);
MVResult<std::vector<uint8_t>> serializeXML(const MVValue& value);

// Binary plist written atomically: a temporary file beside the target, fsync, rename.
// The folder must exist.
std::optional<MVError> writeFileAtomically(const std::filesystem::path& path, const MVValue& value);

} // namespace MVPlist

// Writes bytes atomically (temporary file in the same folder, fsync, rename, fsync of the folder).
// Returns the error, or nothing on success.
std::optional<MVError> MVWriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// The same for `length` bytes at `bytes` (no copy is made). With `mode` the new file gets exactly
// that mode; without, it keeps the mode of the file it replaces (a new one: 0666 under the umask).
std::optional<MVError> MVWriteFileAtomically(
    const std::filesystem::path& path, const void* bytes, size_t length, std::optional<mode_t> mode = std::nullopt);
// The process's file-mode creation mask, read without changing it.
mode_t MVProcessUmask();
