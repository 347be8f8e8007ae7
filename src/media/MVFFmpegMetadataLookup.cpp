/*
 * Turns raw FFmpeg tags and blocks of tag text into clean optional strings, where an absent result
 * stands for missing, blank or, on the sanitising paths, placeholder text. Values from a tag list
 * pass through the bounded decoder and are trimmed before their key is compared. Values from XML
 * elements and from key lines go through the stricter sanitising step instead. The wider lookups
 * are chains of the narrower ones, so their precedence comes from the order of the calls and the
 * nesting of the loops. Nothing is kept between calls except the regular expressions that the
 * pattern counter takes from a cache.
 */
#include "media/MVFFmpegMetadataLookup.h"

#include <cstring>
#include <functional>

extern "C" {
#include <libavutil/dict.h>
}

#include "foundation/MVMetadataTextDecoding.h"
#include "media/MVXMLElementScanner.h"
#include "platform/MVRegex.h"
#include "platform/MVText.h"

namespace {

// Entries must be in lower case, because the text is lower-cased before it is compared with them.
const char* const kPlaceholders[] = {"-", "\u2014", "n/a", "na", "unknown", "none"};

bool mv_isTrimmedOrNul(char32_t c)
{
    return c == 0 || MVTextIsWhitespaceOrNewline(c);
}

// Calls `body` with every entry of a tag list in the list's own order; `body` returns false
// to stop.
void mv_forEachEntry(const AVDictionary* tags, const std::function<bool(const AVDictionaryEntry&)>& body)
{
    if (tags == nullptr) {
        return;
    }
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches any entry, and passing the previous entry
    // resumes after it. The body must not change the dictionary, since the entry pointer leads
    // into its storage.
    while ((entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        if (!body(*entry)) {
            return;
        }
    }
}

// The tag name as the element scanner compares it: trimmed, "" for none.
std::string mv_elementName(std::string_view tagName)
{
    return MVTextTrimmingWhitespaceAndNewlines(tagName);
}

// Splits UTF-8 text at every line-break character: U+000A to U+000D, U+0085, U+2028 and
// U+2029 (so a CR LF pair leaves an empty line between its two characters).
std::vector<std::string> mv_linesOf(std::string_view text)
{
    // One line exists from the start, so empty text gives a single empty line and back() is valid
    // below.
    std::vector<std::string> lines(1);
    size_t index = 0;
    while (index < text.size()) {
        const auto byte = static_cast<unsigned char>(text[index]);
        size_t breakLength = 0;
        if (byte >= 0x0A && byte <= 0x0D) {
            breakLength = 1;
        } else if (text.compare(index, 2, "\u0085") == 0) {
            breakLength = 2;
        } else if (text.compare(index, 3, "\u2028") == 0 || text.compare(index, 3, "\u2029") == 0) {
            breakLength = 3;
        }
        if (breakLength > 0) {
            lines.emplace_back();
            index += breakLength;
        } else {
            lines.back().push_back(text[index]);
            ++index;
        }
    }
    return lines;
}

} // namespace

// Blank text becomes nullopt, so callers test one state instead of both absent and empty.
// Placeholders pass through here unchanged.
MVOptionalText MVFFmpegTrimmedMetadataString(const MVOptionalText& text)
{
    if (!text) {
        return std::nullopt;
    }
    std::string trimmed = MVTextTrimmingWhitespaceAndNewlines(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

// The whole text has to match: "Unknown" is a placeholder, "Unknown Artist" is not. Empty text is
// not one either, so callers check for it separately.
bool MVFFmpegMetadataStringIsPlaceholder(std::string_view text)
{
    const std::string lowered = MVTextLowercase(MVTextTrimmingWhitespaceAndNewlines(text));
    for (const char* placeholder : kPlaceholders) {
        if (lowered == placeholder) {
            return true;
        }
    }
    return false;
}

MVOptionalText MVFFmpegSanitizedMetadataCandidate(const MVOptionalText& text)
{
    MVOptionalText trimmed = MVFFmpegTrimmedMetadataString(text);
    if (!trimmed) {
        return std::nullopt;
    }
    // The second pass also strips NULs, alone or mixed with whitespace, which the first pass stops
    // at. It has to precede the placeholder test, or "n/a" followed by a NUL would count as a real
    // value.
    std::string cleaned = MVTextTrimming(*trimmed, mv_isTrimmedOrNul);
    if (cleaned.empty() || MVFFmpegMetadataStringIsPlaceholder(cleaned)) {
        return std::nullopt;
    }
    return cleaned;
}

int64_t MVFFmpegMetadataIntegerValue(const MVOptionalText& text)
{
    if (!text) {
        return 0;
    }
    size_t index = 0;
    const std::string& value = *text;
    while (index < value.size() && (value[index] == ' ' || (value[index] >= '\t' && value[index] <= '\r'))) {
        ++index;
    }
    bool negative = false;
    if (index < value.size() && (value[index] == '+' || value[index] == '-')) {
        negative = value[index] == '-';
        ++index;
    }
    int64_t result = 0;
    for (; index < value.size() && value[index] >= '0' && value[index] <= '9'; ++index) {
        const int digit = value[index] - '0';
        // Tested before multiplying, since signed overflow is undefined. After 922337203685477580
        // the limit for digit 7 is that same number, so the result reaches INT64_MAX exactly; for
        // digit 8 the limit is one lower and the result saturates. With a minus sign that gives
        // INT64_MIN, which is the exact value of those digits.
        if (result > (INT64_MAX - digit) / 10) {
            return negative ? INT64_MIN : INT64_MAX;
        }
        result = result * 10 + digit;
    }
    return negative ? -result : result;
}

std::string_view MVFFmpegMetadataTextPrefix(std::string_view text, size_t maximumCharacters)
{
    size_t characters = 0;
    for (size_t index = 0; index < text.size(); ++index) {
        // Every byte but a continuation byte (10xxxxxx) starts a code point.
        if ((static_cast<unsigned char>(text[index]) & 0xC0) != 0x80 && characters++ == maximumCharacters) {
            // Reached at the lead byte of the first character too many, so the cut falls between
            // characters. With a maximum of 2, "abc" stops at index 2 and gives "ab". The result
            // is a view into the caller's text.
            return text.substr(0, index);
        }
    }
    return text;
}

MVOptionalText MVFFmpegDecodedMetadataCString(const char* bytes)
{
    if (bytes == nullptr || bytes[0] == '\0') {
        return std::nullopt;
    }
    // strnlen never reads past the bound, however long the tag.
    size_t length = ::strnlen(bytes, MVFFmpegMetadataTextMaximumBytes + 1);
    // The extra byte asked of strnlen tells a tag of exactly 16,384 bytes, which is kept whole,
    // from a longer one. It also means that bytes[length] below is inside the tag.
    if (length > MVFFmpegMetadataTextMaximumBytes) {
        length = MVFFmpegMetadataTextMaximumBytes;
        // Back to the start of the code point the bound falls in.
        for (int step = 0; step < 3 && length > 0 && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80;
             ++step) {
            --length;
        }
    }
    MVOptionalText decoded = MVMetadataDecodedStringFromData(std::string_view(bytes, length));
    if (decoded) {
        // The character bound is applied after decoding, when the text can be counted in code
        // points: 16,384 ASCII bytes pass the byte bound whole and are cut here to 4,096. Only the
        // size of the prefix is kept, as the view points into the string being resized.
        const size_t kept = MVFFmpegMetadataTextPrefix(*decoded, MVFFmpegMetadataTextMaximumCharacters).size();
        decoded->resize(kept);
    }
    return decoded;
}

size_t MVFFmpegMatchCountInString(const MVOptionalText& text, std::string_view pattern)
{
    if (!text || text->empty() || pattern.empty()) {
        return 0;
    }
    std::shared_ptr<const MVRegex> regex = MVRegex::cached(pattern, MVRegex::CaseInsensitive);
    // A pattern that yields no regex counts as no matches, so callers cannot tell the two apart.
    return regex ? regex->matchCount(*text) : 0;
}

std::vector<std::string> MVFFmpegCapturedIXMLTagValues(const MVOptionalText& block, std::string_view tagName)
{
    std::vector<std::string> values;
    if (!block || block->empty()) {
        return values;
    }
    const std::string name = mv_elementName(tagName);
    if (name.empty()) {
        return values;
    }
    for (const MVXMLElementMatch& match : MVXMLElementMatches(*block, name)) {
        // Blank and placeholder elements are dropped, so the result may be shorter than the number
        // of elements, and positions in it do not correspond to theirs.
        if (MVOptionalText value = MVFFmpegSanitizedMetadataCandidate(std::string(match.contents))) {
            values.push_back(std::move(*value));
        }
    }
    return values;
}

// Takes the first usable value, not the first element: if the first holds "n/a" and the second
// "Take 2", the result is "Take 2".
MVOptionalText MVFFmpegFirstIXMLTagValueInBlock(const MVOptionalText& block, std::string_view tagName)
{
    std::vector<std::string> values = MVFFmpegCapturedIXMLTagValues(block, tagName);
    if (values.empty()) {
        return std::nullopt;
    }
    return std::move(values.front());
}

MVOptionalText MVFFmpegFirstValueForXMLTagNames(
    const std::vector<std::string>& segments, const std::vector<std::string>& tagNames)
{
    if (segments.empty() || tagNames.empty()) {
        return std::nullopt;
    }
    // The order of the names outranks that of the segments. For names A then B, an A in the second
    // segment wins over a B in the first.
    for (const std::string& tagName : tagNames) {
        const std::string name = mv_elementName(tagName);
        if (name.empty()) {
            continue;
        }
        for (const std::string& segment : segments) {
            // Only the first element of each segment is considered.
            const std::vector<MVXMLElementMatch> match = MVXMLElementMatches(segment, name, 1);
            if (match.empty()) {
                continue;
            }
            if (MVOptionalText value = MVFFmpegSanitizedMetadataCandidate(std::string(match.front().contents))) {
                return value;
            }
        }
    }
    return std::nullopt;
}

MVOptionalText MVFFmpegMetadataValueForLinePrefixedKeys(
    const MVOptionalText& text, const std::vector<std::string>& keys)
{
    MVOptionalText sanitized = MVFFmpegSanitizedMetadataCandidate(text);
    if (!sanitized || keys.empty()) {
        return std::nullopt;
    }
    for (const std::string& rawLine : mv_linesOf(*sanitized)) {
        const std::string line = MVTextTrimmingWhitespaceAndNewlines(rawLine);
        if (line.empty()) {
            continue;
        }
        // An "=" anywhere in the line takes precedence over a colon, even an earlier one.
        // "start=12:30" splits at the "=", and "start: 12:30" at its first colon, both giving
        // "12:30".
        size_t separator = line.find('=');
        if (separator == std::string::npos) {
            separator = line.find(':');
        }
        if (separator == std::string::npos) {
            continue;
        }
        const std::string key = MVTextTrimmingWhitespaceAndNewlines(std::string_view(line).substr(0, separator));
        MVOptionalText value = MVFFmpegSanitizedMetadataCandidate(line.substr(separator + 1));
        // A line without a usable value is passed over, so a later line with the same key can
        // still supply one.
        if (key.empty() || !value) {
            continue;
        }
        // The keys are alternatives of equal rank: the earliest matching line decides, whatever
        // the order of the keys.
        for (const std::string& wanted : keys) {
            if (MVTextEqualsIgnoringCase(key, wanted)) {
                return value;
            }
        }
    }
    return std::nullopt;
}

MVOptionalText MVFFmpegMetadataValueForLinePrefixedKeysInMetadataEntries(const AVDictionary* stream,
    const AVDictionary* container, const std::vector<std::string>& entryKeys, const std::vector<std::string>& lineKeys)
{
    if (entryKeys.empty() || lineKeys.empty()) {
        return std::nullopt;
    }
    for (const std::string& entryKey : entryKeys) {
        // Keys are looked up one at a time so that their order sets the priority; passing them
        // together would let the order of the tag list decide. The container is asked only when
        // the stream has no entry under this key. An entry without a matching line leads on to the
        // next key.
        MVOptionalText entry = MVFFmpegMetadataValueForExactKeys(stream, {entryKey});
        if (!entry) {
            entry = MVFFmpegMetadataValueForExactKeys(container, {entryKey});
        }
        if (!entry) {
            continue;
        }
        if (MVOptionalText value = MVFFmpegMetadataValueForLinePrefixedKeys(entry, lineKeys)) {
            return value;
        }
    }
    return std::nullopt;
}

std::string MVFFmpegFirstOfJoinedTagValues(const std::string& text)
{
    // FFmpeg joins a repeated tag's values with a bare ";"; a semicolon that a person typed
    // into one value has a space beside it ("Act I; Scene 2") and is left alone.
    for (size_t index = 1; index + 1 < text.size(); ++index) {
        if (text[index] != ';') {
            continue;
        }
        // A neighbouring semicolon also rules out a join, so "A;;B" comes back whole. The scan
        // goes on past a spaced semicolon: "A; B;C" gives "A; B".
        const auto spaced = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == ';'; };
        if (spaced(text[index - 1]) || spaced(text[index + 1])) {
            continue;
        }
        return text.substr(0, index);
    }
    return text;
}

MVOptionalText MVFFmpegMetadataValueForExactKeys(const AVDictionary* tags, const std::vector<std::string>& keys)
{
    if (tags == nullptr || keys.empty()) {
        return std::nullopt;
    }
    MVOptionalText result;
    mv_forEachEntry(tags, [&](const AVDictionaryEntry& entry) {
        MVOptionalText key = MVFFmpegTrimmedMetadataString(MVFFmpegDecodedMetadataCString(entry.key));
        // The value is only trimmed, so a placeholder such as "n/a" counts as found here. A blank
        // value is skipped, and a later entry with the same key may still match.
        MVOptionalText value = MVFFmpegTrimmedMetadataString(MVFFmpegDecodedMetadataCString(entry.value));
        if (!key || !value) {
            return true;
        }
        for (const std::string& wanted : keys) {
            if (MVTextEqualsIgnoringCase(*key, wanted)) {
                result = std::move(value);
                return false;
            }
        }
        return true;
    });
    return result;
}

MVOptionalText MVFFmpegMetadataValueForKeyTokens(const AVDictionary* tags,
    const std::vector<std::string>& includeTokens, const std::vector<std::string>& excludeTokens)
{
    if (tags == nullptr || includeTokens.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    for (const std::string& token : includeTokens) {
        // Empty tokens have to go, because find("") succeeds on any key: an empty exclude token
        // would reject all entries and an empty include token would accept the first usable one.
        if (!token.empty()) {
            includes.push_back(MVTextLowercase(token));
        }
    }
    for (const std::string& token : excludeTokens) {
        if (!token.empty()) {
            excludes.push_back(MVTextLowercase(token));
        }
    }
    MVOptionalText result;
    mv_forEachEntry(tags, [&](const AVDictionaryEntry& entry) {
        MVOptionalText decodedKey = MVFFmpegDecodedMetadataCString(entry.key);
        MVOptionalText value = MVFFmpegTrimmedMetadataString(MVFFmpegDecodedMetadataCString(entry.value));
        if (!decodedKey || decodedKey->empty() || !value) {
            return true;
        }
        const std::string key = MVTextLowercase(*decodedKey);
        // Excludes are tested first and win over includes. With include "artist" and exclude
        // "sort", the key "artist-sort" is skipped although it contains "artist".
        for (const std::string& token : excludes) {
            if (key.find(token) != std::string::npos) {
                return true;
            }
        }
        for (const std::string& token : includes) {
            if (key.find(token) != std::string::npos) {
                result = std::move(value);
                return false;
            }
        }
        return true;
    });
    return result;
}

MVOptionalText MVFFmpegMetadataValueFromStreamOrContainer(const AVDictionary* stream, const AVDictionary* container,
    const std::vector<std::string>& exactKeys, const std::vector<std::string>& includeTokens,
    const std::vector<std::string>& excludeTokens)
{
    // Exact keys are tried in both lists before tokens in either, so an exact match in the
    // container beats a looser token match in the stream.
    if (MVOptionalText value = MVFFmpegMetadataValueForExactKeys(stream, exactKeys)) {
        return value;
    }
    if (MVOptionalText value = MVFFmpegMetadataValueForExactKeys(container, exactKeys)) {
        return value;
    }
    if (MVOptionalText value = MVFFmpegMetadataValueForKeyTokens(stream, includeTokens, excludeTokens)) {
        return value;
    }
    return MVFFmpegMetadataValueForKeyTokens(container, includeTokens, excludeTokens);
}
