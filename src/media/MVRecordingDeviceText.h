#pragma once

// Text handling of the recording-device detector: cleaning a metadata value into a display
// value (or nothing), the tests for corrupted, opaque-identifier and human-readable text,
// serial-number normalisation, and case-insensitive pattern matching through the shared
// compiled-pattern cache of MVRegex (one compiled pattern per text, a matcher per call).
// Character classes are tested per UTF-16 code unit, as the detector's rules are written.
// Pure functions; any thread, several at once.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class MVRegex;

std::optional<std::string> MVRecordingDeviceTrimmedString(const std::optional<std::string>& text);
// Every run of white space made one blank, on UTF-16 code units; trimming is the caller's.
std::u16string MVRecordingDeviceCollapseWhitespace(std::u16string_view text);
// Trimmed, NFC, invisible and separator characters ("|", bullet, no-break space, zero-width
// space, byte-order mark, NUL) removed or made blanks, white space collapsed; nothing for an
// empty result or a placeholder word ("n/a", "unknown", "ffmpeg", …).
std::optional<std::string> MVRecordingDeviceSanitizedValue(const std::optional<std::string>& text);
bool MVRecordingDeviceStringLooksCorrupted(const std::optional<std::string>& text);
// An unbroken run of 12 or more letters and digits of both kinds (a hash, a material id).
bool MVRecordingDeviceStringLooksLikeOpaqueIdentifier(const std::optional<std::string>& text);
bool MVRecordingDeviceStringLooksHumanReadable(const std::optional<std::string>& text);
// "QD 1234-5678" → "QD12345678"; other serials upper-cased (ASCII letters) with blanks kept.
std::optional<std::string> MVRecordingDeviceNormalizedSerialCandidate(const std::optional<std::string>& text);

// The pattern compiled case-insensitively, from the shared cache; nullptr for an empty
// pattern or one that does not compile (which is not cached, so it is tried again).
std::shared_ptr<const MVRegex> MVRecordingDeviceCompiledRegex(std::string_view pattern);
bool MVRecordingDeviceValueMatchesRegex(std::string_view value, std::string_view pattern);
// The first match rendered through the template (or, without one, the whole match when the
// pattern has no group, else group 1), then cleaned; nothing when there is no match.
std::optional<std::string> MVRecordingDeviceFirstRegexCapture(
    std::string_view value, std::string_view pattern, const std::optional<std::string>& displayTemplate);
