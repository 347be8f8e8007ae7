#pragma once

// The media layer's rules for metadata text: trimming and sanitising (placeholders such as
// "n/a" count as absent), element values of XML segments found by pattern, "key = value" /
// "key: value" lines, and lookups in FFmpeg tag lists by exact key and by key token, stream
// before container. Free functions without state; any thread. Tag lists are only read: the
// caller keeps the FFmpeg contexts that own them open for the duration of a call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
struct AVDictionary;
}

using MVOptionalText = std::optional<std::string>;

// Text cleaning.
MVOptionalText MVFFmpegTrimmedMetadataString(const MVOptionalText& text);
MVOptionalText MVFFmpegSanitizedMetadataCandidate(const MVOptionalText& text);
// Whether the text, trimmed and lower-cased, is one of "-", "—", "n/a", "na", "unknown", "none".
bool MVFFmpegMetadataStringIsPlaceholder(std::string_view text);
// The integer at the start of the text, read as strtoll reads base 10: leading
// whitespace skipped, an optional sign, then decimal digits up to the first other character;
// 0 when there is none (and for no text). Saturates at the 64-bit limits.
int64_t MVFFmpegMetadataIntegerValue(const MVOptionalText& text);

// Tag text is bounded where it is read, so that no later stage (the corruption check, the
// track list, its painting) ever handles more than a person can read: a tag's value is read up
// to 16,384 bytes (four per character) before its encoding is guessed, and the decoded text is
// cut to 4,096 characters (code points), always between two characters. A title or artist that
// long is already far wider than any list column; no real tag comes near it.
inline constexpr size_t MVFFmpegMetadataTextMaximumCharacters = 4096;
inline constexpr size_t MVFFmpegMetadataTextMaximumBytes = 4 * MVFFmpegMetadataTextMaximumCharacters;
// The longest prefix of UTF-8 `text` that holds at most `maximumCharacters` code points.
std::string_view MVFFmpegMetadataTextPrefix(std::string_view text, size_t maximumCharacters);
// The zero-terminated bytes of a tag, decoded (MVMetadataDecodedCString) within the bounds above.
MVOptionalText MVFFmpegDecodedMetadataCString(const char* bytes);

// Patterns and XML element values (case-insensitive; element content may span lines).
size_t MVFFmpegMatchCountInString(const MVOptionalText& text, std::string_view pattern);
std::vector<std::string> MVFFmpegCapturedIXMLTagValues(const MVOptionalText& block, std::string_view tagName);
MVOptionalText MVFFmpegFirstIXMLTagValueInBlock(const MVOptionalText& block, std::string_view tagName);
MVOptionalText MVFFmpegFirstValueForXMLTagNames(
    const std::vector<std::string>& segments, const std::vector<std::string>& tagNames);

// Lines of a key, "=" or ":" and a value; the first matching line wins.
MVOptionalText MVFFmpegMetadataValueForLinePrefixedKeys(
    const MVOptionalText& text, const std::vector<std::string>& keys);
MVOptionalText MVFFmpegMetadataValueForLinePrefixedKeysInMetadataEntries(const AVDictionary* stream,
    const AVDictionary* container, const std::vector<std::string>& entryKeys, const std::vector<std::string>& lineKeys);

// Tag lists, visited in their own order; the first entry that matches wins.
// The first value of a tag that a file carries more than once, which FFmpeg hands over joined
// by a bare ";" ("A;B" gives "A"); text with no such join is returned as it is.
std::string MVFFmpegFirstOfJoinedTagValues(const std::string& text);
MVOptionalText MVFFmpegMetadataValueForExactKeys(const AVDictionary* tags, const std::vector<std::string>& keys);
MVOptionalText MVFFmpegMetadataValueForKeyTokens(const AVDictionary* tags,
    const std::vector<std::string>& includeTokens, const std::vector<std::string>& excludeTokens);
MVOptionalText MVFFmpegMetadataValueFromStreamOrContainer(const AVDictionary* stream, const AVDictionary* container,
    const std::vector<std::string>& exactKeys, const std::vector<std::string>& includeTokens,
    const std::vector<std::string>& excludeTokens);
