/*
 * Turns raw metadata text into values that can be shown or matched, and gives nothing where no
 * usable text is left. The text functions decode UTF-8 to UTF-16 code units, sort the units with
 * the small class helpers, and encode any resulting text back. MVRecordingDeviceSanitizedValue is
 * the common cleaner: serial normalisation starts with it and regex capture ends with it. The
 * readability test builds on the corruption and opaque-identifier tests. No state is kept here;
 * compiled patterns come from the MVRegex cache.
 */
#include "media/MVRecordingDeviceText.h"

#include <array>

#include <unicode/uchar.h>

#include "platform/MVRegex.h"
#include "platform/MVText.h"

namespace {

// Values that stand for no value; compared lower-cased.
constexpr std::array<std::string_view, 10> kIgnoredValues
    = {"-", "\u2014", "n/a", "na", "unknown", "none", "null", "nil", "lavf", "ffmpeg"};

constexpr size_t kOpaqueIdentifierMinimumLength = 12;
constexpr size_t kMinimumAlphanumericsForPunctuation = 6;
constexpr size_t kMinimumReadableLetters = 2;
// Counts the "QD" prefix too, so one digit after it is enough.
constexpr size_t kMinimumSerialLength = 3;

// The halves of a surrogate pair belong to no character class.
bool mv_isSurrogate(char16_t unit)
{
    // Covers high and low halves alike, so a character outside the Basic Multilingual Plane is
    // seen as two units of no class: it is not trimmed, and it counts neither as a letter nor as
    // punctuation.
    return unit >= 0xD800 && unit <= 0xDFFF;
}

bool mv_isWhitespace(char16_t unit)
{
    return !mv_isSurrogate(unit) && MVTextIsWhitespaceOrNewline(unit);
}

bool mv_isAlphanumeric(char16_t unit)
{
    return !mv_isSurrogate(unit) && MVTextIsAlphanumeric(unit);
}

// L* and M*.
bool mv_isLetter(char16_t unit)
{
    return !mv_isSurrogate(unit) && (U_GET_GC_MASK(unit) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool mv_isDecimalDigit(char16_t unit)
{
    return !mv_isSurrogate(unit) && MVTextIsDecimalDigit(unit);
}

bool mv_isPunctuation(char16_t unit)
{
    return !mv_isSurrogate(unit) && MVTextIsPunctuation(unit);
}

bool mv_isControl(char16_t unit)
{
    return !mv_isSurrogate(unit) && MVTextIsControl(unit);
}

// For text that is all white space the first loop moves start up to end, the second does not run,
// and the result is empty.
std::u16string mv_trimmed(std::u16string_view text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && mv_isWhitespace(text[start])) {
        ++start;
    }
    while (end > start && mv_isWhitespace(text[end - 1])) {
        --end;
    }
    return std::u16string(text.substr(start, end - start));
}

// The target must not be empty: an empty one is found at every position and the loop would not
// end.
void mv_replaceAll(std::u16string& text, std::u16string_view target, std::u16string_view replacement)
{
    size_t position = 0;
    while ((position = text.find(target, position)) != std::u16string::npos) {
        text.replace(position, target.size(), replacement);
        // Continues behind the inserted text, so a replacement is not searched again.
        position += replacement.size();
    }
}

// Compares the whole value, so "Unknown" is ignored while "Unknown Recorder" and "Lavf58" are
// kept.
bool mv_isIgnoredValue(std::string_view text)
{
    const std::string lowered = MVTextLowercase(text);
    for (std::string_view ignored : kIgnoredValues) {
        if (lowered == ignored) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::string> MVRecordingDeviceTrimmedString(const std::optional<std::string>& text)
{
    if (!text) {
        return std::nullopt;
    }
    const std::u16string trimmed = mv_trimmed(MVTextUTF16FromUTF8(*text));
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return MVTextUTF8FromUTF16(trimmed);
}

// A run at either end also leaves one blank, which is why the cleaner trims again after calling
// this.
std::u16string MVRecordingDeviceCollapseWhitespace(std::u16string_view text)
{
    std::u16string result;
    result.reserve(text.size());
    bool previousWasWhitespace = false;
    for (char16_t unit : text) {
        const bool whitespace = mv_isWhitespace(unit);
        if (whitespace) {
            if (!previousWasWhitespace) {
                result.push_back(u' ');
            }
        } else {
            result.push_back(unit);
        }
        previousWasWhitespace = whitespace;
    }
    return result;
}

// Absent text is handled as empty text. For example " |N/A| " is trimmed to "|N/A|", the bars
// become blanks, the second trim leaves "N/A", and the placeholder test then drops it.
std::optional<std::string> MVRecordingDeviceSanitizedValue(const std::optional<std::string>& text)
{
    std::u16string value = mv_trimmed(MVTextUTF16FromUTF8(text.value_or(std::string())));
    if (value.empty()) {
        return std::nullopt;
    }
    value = MVTextNFC(value);
    // The explicit length is needed: built from the pointer alone, the view would end at the NUL
    // and be empty.
    mv_replaceAll(value, std::u16string_view(u"\u0000", 1), u"");
    mv_replaceAll(value, u"\u00A0", u" ");
    // Zero-width characters are removed without leaving a blank, so a word they split is joined
    // again; visible separators become blanks to keep their neighbours apart.
    mv_replaceAll(value, u"\u200B", u"");
    mv_replaceAll(value, u"\uFEFF", u"");
    mv_replaceAll(value, u"\u2022", u" ");
    mv_replaceAll(value, u"|", u" ");
    // Must follow the replacements, since they can create new blanks: "A | B" has three in a row
    // by now.
    value = mv_trimmed(MVRecordingDeviceCollapseWhitespace(value));
    if (value.empty()) {
        return std::nullopt;
    }
    std::string result = MVTextUTF8FromUTF16(value);
    // Tested last, on the cleaned text, so a placeholder wrapped in separators is still
    // recognised.
    if (mv_isIgnoredValue(result)) {
        return std::nullopt;
    }
    return result;
}

// Works on the text as given, without cleaning it, and counts absent or empty text as corrupted.
// One replacement character or control is enough, as is having no alphanumeric at all. Heavy
// punctuation condemns only short texts: "((A1))" has four marks against two alphanumerics and
// fails, while a text with six or more alphanumerics passes however many marks it has.
bool MVRecordingDeviceStringLooksCorrupted(const std::optional<std::string>& text)
{
    if (!text || text->empty()) {
        return true;
    }
    size_t replacementCharacters = 0;
    size_t controls = 0;
    size_t alphanumerics = 0;
    size_t punctuation = 0;
    for (char16_t unit : MVTextUTF16FromUTF8(*text)) {
        if (unit == 0xFFFD) {
            ++replacementCharacters;
        }
        // Tabs and line breaks are controls as well as white space, and are ordinary in metadata,
        // so they do not count.
        if (mv_isControl(unit) && !mv_isWhitespace(unit)) {
            ++controls;
        }
        if (mv_isAlphanumeric(unit)) {
            ++alphanumerics;
        } else if (mv_isPunctuation(unit)) {
            ++punctuation;
        }
    }
    return replacementCharacters > 0 || controls > 0 || alphanumerics == 0
        || (punctuation > alphanumerics && alphanumerics < kMinimumAlphanumericsForPunctuation);
}

// The length is taken after trimming. "ABCDEF123456" qualifies with 6 letters + 6 digits = 12
// units; "SoundDevices" has 12 units but no digit, and "ABCDEF-12345" contains a separator.
bool MVRecordingDeviceStringLooksLikeOpaqueIdentifier(const std::optional<std::string>& text)
{
    const std::u16string trimmed = mv_trimmed(MVTextUTF16FromUTF8(text.value_or(std::string())));
    if (trimmed.size() < kOpaqueIdentifierMinimumLength) {
        return false;
    }
    size_t letters = 0;
    size_t digits = 0;
    size_t separators = 0;
    for (char16_t unit : trimmed) {
        if (mv_isLetter(unit)) {
            ++letters;
        } else if (mv_isDecimalDigit(unit)) {
            ++digits;
        } else if (mv_isWhitespace(unit) || unit == u'-' || unit == u'_' || unit == u':') {
            ++separators;
        }
    }
    // The sum must cover the whole text, so a single dot, slash or surrogate half also
    // disqualifies it.
    return separators == 0 && letters > 0 && digits > 0 && letters + digits == trimmed.size();
}

// Absent text leaves at the first test, because the corruption test returns true for it; the
// dereference below depends on that order. "833" and "F8" have fewer than two letters and fail,
// "F8n" passes.
bool MVRecordingDeviceStringLooksHumanReadable(const std::optional<std::string>& text)
{
    if (MVRecordingDeviceStringLooksCorrupted(text) || MVRecordingDeviceStringLooksLikeOpaqueIdentifier(text)) {
        return false;
    }
    size_t letters = 0;
    for (char16_t unit : MVTextUTF16FromUTF8(*text)) {
        if (mv_isLetter(unit)) {
            ++letters;
        }
    }
    return letters >= kMinimumReadableLetters;
}

// Text starting with "QD" is reduced to that prefix and its digits; other text keeps its
// characters and blanks. For example "serial no. 12ab" becomes "SERIAL NO. 12AB" and then "Serial
// NO. 12AB".
std::optional<std::string> MVRecordingDeviceNormalizedSerialCandidate(const std::optional<std::string>& text)
{
    const std::optional<std::string> cleaned = MVRecordingDeviceSanitizedValue(text);
    if (!cleaned) {
        return std::nullopt;
    }
    std::u16string rebuilt;
    bool previousWasWhitespace = false;
    for (char16_t unit : MVTextUTF16FromUTF8(*cleaned)) {
        const bool whitespace = mv_isWhitespace(unit);
        if (whitespace) {
            if (!previousWasWhitespace) {
                rebuilt.push_back(u' ');
            }
        } else if (unit >= u'a' && unit <= u'z') {
            // Upper-casing in the C locale changes only ASCII letters.
            rebuilt.push_back(static_cast<char16_t>(unit - u'a' + u'A'));
        } else {
            rebuilt.push_back(unit);
        }
        previousWasWhitespace = whitespace;
    }
    rebuilt = MVRecordingDeviceCollapseWhitespace(rebuilt);
    // Used for the prefix test and the digits only. The other path returns the rebuilt text, where
    // letters beyond ASCII keep their case.
    const std::u16string upper = MVTextUTF16FromUTF8(MVTextUppercase(MVTextUTF8FromUTF16(rebuilt)));

    if (upper.size() >= 2 && upper[0] == u'Q' && upper[1] == u'D') {
        std::u16string serial = u"QD";
        for (size_t index = 2; index < upper.size(); ++index) {
            if (mv_isDecimalDigit(upper[index])) {
                serial.push_back(upper[index]);
            }
        }
        // With no digit after the prefix the text falls through and is treated like any other
        // serial.
        if (serial.size() >= kMinimumSerialLength) {
            return MVTextUTF8FromUTF16(serial);
        }
    }

    std::string result = MVTextUTF8FromUTF16(rebuilt);
    if (auto serialWord = MVRecordingDeviceCompiledRegex("serial")) {
        result = serialWord->replacingMatches(result, "Serial");
    }
    return MVRecordingDeviceTrimmedString(result);
}

// An empty expression would match at every position of any text; null lets the callers treat it as
// no match instead.
std::shared_ptr<const MVRegex> MVRecordingDeviceCompiledRegex(std::string_view pattern)
{
    if (pattern.empty()) {
        return nullptr;
    }
    return MVRegex::cached(pattern, MVRegex::CaseInsensitive);
}

bool MVRecordingDeviceValueMatchesRegex(std::string_view value, std::string_view pattern)
{
    if (value.empty()) {
        return false;
    }
    const auto regex = MVRecordingDeviceCompiledRegex(pattern);
    return regex != nullptr && regex->isFoundIn(value);
}

// An empty template counts as none. A match does not guarantee a result, because the final
// cleaning can still reject the captured text, for instance when it is "unknown".
std::optional<std::string> MVRecordingDeviceFirstRegexCapture(
    std::string_view value, std::string_view pattern, const std::optional<std::string>& displayTemplate)
{
    if (value.empty()) {
        return std::nullopt;
    }
    const auto regex = MVRecordingDeviceCompiledRegex(pattern);
    if (regex == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> produced;
    if (displayTemplate && !displayTemplate->empty()) {
        produced = regex->firstMatchRenderedWithTemplate(value, *displayTemplate);
    } else if (const auto match = regex->firstMatch(value)) {
        // Entry 0 of the groups is the whole match, so a size above 1 means the pattern has a
        // group of its own.
        produced = match->groups.size() > 1 ? match->group(1) : match->text();
    }
    if (!produced) {
        return std::nullopt;
    }
    return MVRecordingDeviceSanitizedValue(produced);
}
