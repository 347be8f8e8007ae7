/*
 * Wraps ICU so that callers see only standard strings. Most UTF-8 functions decode into an
 * icu::UnicodeString, work there and encode the result again, while trimming and code point walks
 * read the bytes in place. Lenient conversions cannot fail; the strict ones answer with an empty
 * optional. Costly ICU objects are shared: the normalizer and the break iterator prototype are
 * process-wide statics that are only read or cloned, and the stateful iterator and collator are
 * kept per thread. If ICU cannot supply one of these objects, the functions that use it fall back
 * to simpler behaviour instead of reporting an error.
 */
#include "platform/MVText.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace {

// ICU counts in int32_t, so the length is narrowed here: text passed to the lenient functions must
// be shorter than 2 GiB.
icu::UnicodeString mv_unicodeFromUTF8(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// An unpaired surrogate has no UTF-8 form; ICU writes U+FFFD in its place.
std::string mv_utf8FromUnicode(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterHandle = std::unique_ptr<UConverter, ConverterCloser>;

// ICU builds some shared data lazily and publishes it with synchronisation of its own, which
// the thread sanitizer cannot see. Reaching that data through C++ statics makes the hand-over
// visible, and costs nothing after the first call.
const icu::Locale& mv_rootLocale()
{
    static const icu::Locale& root = icu::Locale::getRoot();
    return root;
}

// A character break iterator built once; each walk uses a clone of it.
const icu::BreakIterator* mv_characterBreakPrototype()
{
    // The initialiser runs once, even when several threads arrive together. A failure is
    // remembered as null, and every later walk then takes the path that needs no break data.
    static const icu::BreakIterator* const prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::BreakIterator* created = icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status);
        if (U_FAILURE(status)) {
            delete created;
            return static_cast<icu::BreakIterator*>(nullptr);
        }
        return created; // kept for the life of the process
    }();
    return prototype;
}

int8_t mv_category(char32_t c)
{
    return u_charType(static_cast<UChar32>(c));
}

// Whether the general category of `c` is one of `categories` (ICU's U_GC_*_MASK bits).
bool mv_inCategories(char32_t c, uint32_t categories)
{
    // U_MASK turns the category number into a single bit: a decimal digit is category 9, giving
    // 0x200, which is part of U_GC_N_MASK. One AND therefore tests a whole group of categories.
    return (U_MASK(mv_category(c)) & categories) != 0;
}

} // namespace

std::u16string MVTextUTF16FromUTF8(std::string_view text)
{
    icu::UnicodeString unicode = mv_unicodeFromUTF8(text);
    // The length is passed explicitly because getBuffer does not promise a terminating NUL, and
    // the text may itself contain U+0000.
    return std::u16string(unicode.getBuffer(), static_cast<size_t>(unicode.length()));
}

std::string MVTextUTF8FromUTF16(std::u16string_view text)
{
    // The constructor with `false` makes a read-only alias of the caller's units instead of a
    // copy, so `text` must stay alive as long as `unicode` does.
    icu::UnicodeString unicode(false, text.data(), static_cast<int32_t>(text.size()));
    return mv_utf8FromUnicode(unicode);
}

std::optional<std::u16string> MVTextStrictUTF16FromUTF8(std::string_view bytes)
{
    if (bytes.empty()) {
        return std::u16string();
    }
    // Keeps the casts to int32_t below in range; longer input is refused like ill-formed input.
    if (bytes.size() > static_cast<size_t>(INT32_MAX / 2)) {
        return std::nullopt;
    }
    // UTF-16 never needs more units than UTF-8 needs bytes: "é" is 2 bytes and 1 unit, an emoji 4
    // bytes and 2 units. ASCII text fills the buffer exactly, which ICU reports as a missing
    // terminator; that is a warning, not a failure.
    std::u16string result(bytes.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // No substitution character: any ill-formed sequence (surrogates included) is an error.
    u_strFromUTF8(result.data(), static_cast<int32_t>(result.size()), &length, bytes.data(),
        static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    result.resize(static_cast<size_t>(length));
    return result;
}

bool MVTextIsValidUTF8(std::string_view bytes)
{
    // Validity is whatever the strict conversion accepts, including its size limit. It builds and
    // drops the converted text, so call the conversion itself when the result is needed too.
    return MVTextStrictUTF16FromUTF8(bytes).has_value();
}

bool MVTextIsWhitespaceOrNewline(char32_t c)
{
    // Tab, line feed, carriage return and U+0085 have the general category "control", so the
    // separator categories below would miss them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) {
        return true;
    }
    int8_t category = mv_category(c);
    return category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

bool MVTextIsNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool MVTextIsControl(char32_t c)
{
    int8_t category = mv_category(c);
    // Format characters count as well, so the zero-width joiner and U+FEFF answer true here.
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

bool MVTextIsAlphanumeric(char32_t c)
{
    return mv_inCategories(c, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK);
}

bool MVTextIsPunctuation(char32_t c)
{
    return mv_inCategories(c, U_GC_P_MASK);
}

bool MVTextIsSymbol(char32_t c)
{
    return mv_inCategories(c, U_GC_S_MASK);
}

bool MVTextIsDecimalDigit(char32_t c)
{
    // Narrower than the number test in MVTextIsAlphanumeric: "½" is a number of another category,
    // so it is alphanumeric but not a decimal digit.
    return mv_category(c) == U_DECIMAL_DIGIT_NUMBER;
}

int MVTextDecimalDigitValue(char32_t c)
{
    return u_charDigitValue(static_cast<UChar32>(c));
}

std::string MVTextTrimming(std::string_view text, const std::function<bool(char32_t)>& shouldTrim)
{
    const int32_t length = static_cast<int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t start = 0;
    // Trims whole code points from the front. `start` moves only after a code point has been
    // accepted, so it stays on a character boundary. Ill-formed bytes give a negative `c` and end
    // the trimming, which keeps them in the result.
    while (start < length) {
        int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !shouldTrim(static_cast<char32_t>(c))) {
            break;
        }
        start = next;
    }
    int32_t end = length;
    // The backward scan never passes `start`, so text made up of trimmed characters alone ends
    // with both offsets equal and gives an empty string. With spaces trimmed, "  a " has start 2
    // and end 3.
    while (end > start) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !shouldTrim(static_cast<char32_t>(c))) {
            break;
        }
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

std::string MVTextTrimmingWhitespaceAndNewlines(std::string_view text)
{
    return MVTextTrimming(text, MVTextIsWhitespaceOrNewline);
}

std::string MVTextUppercase(std::string_view text)
{
    icu::UnicodeString unicode = mv_unicodeFromUTF8(text);
    // Full mappings can change the length: "ß" becomes "SS". Offsets into the input are not valid
    // in the result.
    unicode.toUpper(mv_rootLocale());
    return mv_utf8FromUnicode(unicode);
}

std::string MVTextLowercase(std::string_view text)
{
    icu::UnicodeString unicode = mv_unicodeFromUTF8(text);
    unicode.toLower(mv_rootLocale());
    return mv_utf8FromUnicode(unicode);
}

bool MVTextEqualsIgnoringCase(std::string_view a, std::string_view b)
{
    // Full case folding makes "straße" equal to "STRASSE". Nothing is normalised, so a composed
    // "é" and an "e" with a combining accent stay different.
    return mv_unicodeFromUTF8(a).caseCompare(mv_unicodeFromUTF8(b), U_FOLD_CASE_DEFAULT) == 0;
}

bool MVTextContainsIgnoringCase(std::string_view haystack, std::string_view needle)
{
    icu::UnicodeString folded = mv_unicodeFromUTF8(haystack);
    folded.foldCase();
    icu::UnicodeString foldedNeedle = mv_unicodeFromUTF8(needle);
    foldedNeedle.foldCase();
    // An empty needle gives false, because ICU's indexOf reports no match for an empty string.
    return folded.indexOf(foldedNeedle) >= 0;
}

namespace {

// Fetched once through a C++ static, so that every thread sees the instance ICU built (ICU's
// own lazy set-up synchronises in code the thread sanitizer cannot see).
const icu::Normalizer2* mv_nfc()
{
    static const icu::Normalizer2* const normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
        return U_SUCCESS(status) ? instance : nullptr;
    }();
    return normalizer;
}

} // namespace

bool MVTextIsNFC(std::u16string_view text)
{
    const icu::Normalizer2* normalizer = mv_nfc();
    if (normalizer == nullptr) {
        return true; // MVTextNFC leaves every text as it is
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source(false, text.data(), static_cast<int32_t>(text.size()));
    const UBool normalized = normalizer->isNormalized(source, status);
    // A failed check counts as not composed, so a caller that relies on the answer composes the
    // text rather than skipping it.
    return U_SUCCESS(status) && normalized;
}

MVTextGraphemeBreak MVTextGraphemeBreakProperty(char32_t c)
{
    switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_CR:
        return MVTextGraphemeBreak::CR;
    case U_GCB_LF:
        return MVTextGraphemeBreak::LF;
    case U_GCB_CONTROL:
        return MVTextGraphemeBreak::Control;
    case U_GCB_EXTEND:
        return MVTextGraphemeBreak::Extend;
    case U_GCB_ZWJ:
        return MVTextGraphemeBreak::ZWJ;
    case U_GCB_REGIONAL_INDICATOR:
        return MVTextGraphemeBreak::RegionalIndicator;
    case U_GCB_PREPEND:
        return MVTextGraphemeBreak::Prepend;
    case U_GCB_SPACING_MARK:
        return MVTextGraphemeBreak::SpacingMark;
    case U_GCB_L:
        return MVTextGraphemeBreak::L;
    case U_GCB_V:
        return MVTextGraphemeBreak::V;
    case U_GCB_T:
        return MVTextGraphemeBreak::T;
    case U_GCB_LV:
        return MVTextGraphemeBreak::LV;
    case U_GCB_LVT:
        return MVTextGraphemeBreak::LVT;
    case U_GCB_OTHER:
        return MVTextGraphemeBreak::Other;
    default:
        return MVTextGraphemeBreak::Obsolete;
    }
}

std::u16string MVTextNFC(std::u16string_view text)
{
    const icu::Normalizer2* normalizer = mv_nfc();
    if (normalizer == nullptr) {
        return std::u16string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString source(false, text.data(), static_cast<int32_t>(text.size()));
    icu::UnicodeString composed;
    normalizer->normalize(source, composed, status);
    if (U_FAILURE(status)) {
        // Composition is best effort: on failure the caller gets the input back unchanged.
        return std::u16string(text);
    }
    return std::u16string(composed.getBuffer(), static_cast<size_t>(composed.length()));
}

std::string MVTextNFC(std::string_view text)
{
    // Passing through UTF-16 has a side effect: ill-formed bytes come out as U+FFFD, even where
    // there was nothing to compose.
    return MVTextUTF8FromUTF16(MVTextNFC(MVTextUTF16FromUTF8(text)));
}

void MVTextForEachGraphemeCluster(
    std::u16string_view text, const std::function<bool(size_t offset, size_t length)>& body)
{
    if (text.empty()) {
        return;
    }
    // One iterator per thread: creating one costs far more than walking a short text. A walk
    // started from inside another walk's callback gets an iterator of its own.
    thread_local std::unique_ptr<icu::BreakIterator> shared;
    thread_local bool sharedInUse = false;
    std::unique_ptr<icu::BreakIterator> nested;
    auto create = [] {
        const icu::BreakIterator* prototype = mv_characterBreakPrototype();
        // A clone carries its own position and text, so threads and nested walks do not disturb
        // one another; the prototype is never walked itself.
        return std::unique_ptr<icu::BreakIterator>(prototype ? prototype->clone() : nullptr);
    };
    icu::BreakIterator* iterator = nullptr;
    // The flag is set only while this thread is inside a walk. A callback that starts another walk
    // finds it set and takes a clone that lives for that call alone; using the shared iterator
    // would move the outer walk's position and text.
    if (!sharedInUse) {
        if (!shared) {
            shared = create();
        }
        iterator = shared.get();
    } else {
        nested = create();
        iterator = nested.get();
    }
    if (iterator == nullptr) {
        // Without break data, every code point is a cluster of its own.
        size_t offset = 0;
        while (offset < text.size()) {
            // A valid surrogate pair counts as one cluster of two units; a lone surrogate passes
            // as one unit.
            size_t length
                = (U16_IS_LEAD(text[offset]) && offset + 1 < text.size() && U16_IS_TRAIL(text[offset + 1])) ? 2 : 1;
            if (!body(offset, length)) {
                return;
            }
            offset += length;
        }
        return;
    }
    // Only the walk that took the shared iterator may set and clear the flag. If a nested walk
    // cleared it, the next nested one would take the iterator still in use by the outer walk.
    const bool usesShared = iterator == shared.get();
    if (usesShared) {
        sharedInUse = true;
    }
    icu::UnicodeString unicode(false, text.data(), static_cast<int32_t>(text.size()));
    iterator->setText(unicode);
    int32_t start = iterator->first();
    // Each boundary closes one cluster and opens the next. For "e", U+0301, "x" the boundaries are
    // 2 and 3, so the body receives (0, 2) and then (2, 1).
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
        if (!body(static_cast<size_t>(start), static_cast<size_t>(end - start))) {
            break;
        }
    }
    // Drop the alias into `text` before it goes out of scope.
    static const icu::UnicodeString kNoText;
    iterator->setText(kNoText);
    if (usesShared) {
        sharedInUse = false;
    }
}

char32_t MVTextFirstCodePoint(std::u16string_view text)
{
    if (text.empty()) {
        return 0;
    }
    if (U16_IS_LEAD(text[0]) && text.size() > 1 && U16_IS_TRAIL(text[1])) {
        // For example, D83D and DE00 combine to U+1F600.
        return static_cast<char32_t>(U16_GET_SUPPLEMENTARY(text[0], text[1]));
    }
    return text[0];
}

std::optional<std::u16string> MVTextDecodeBytes(std::string_view bytes, const char* encodingName)
{
    if (encodingName == nullptr) {
        return std::nullopt;
    }
    // The buffer below holds two units per byte plus two, and its size must still fit in int32_t.
    if (bytes.size() > static_cast<size_t>(INT32_MAX / 4)) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    ConverterHandle converter(ucnv_open(encodingName, &status));
    if (U_FAILURE(status) || !converter) {
        return std::nullopt;
    }
    // By default ICU replaces bytes it cannot map and carries on. The stop callback turns them
    // into an error, which is what makes this conversion strict.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // Tested only after the converter has opened, so an unknown encoding name gives nothing even
    // for empty input.
    if (bytes.empty()) {
        return std::u16string();
    }
    // A byte never becomes more than two UTF-16 units in any of ICU's converters.
    std::u16string result(bytes.size() * 2 + 2, u'\0');
    int32_t length = ucnv_toUChars(converter.get(), result.data(), static_cast<int32_t>(result.size()), bytes.data(),
        static_cast<int32_t>(bytes.size()), &status);
    // The buffer has room to spare, so a result without a terminator does not fit the expected
    // bound and is refused as well.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) {
        return std::nullopt;
    }
    result.resize(static_cast<size_t>(length));
    return result;
}

bool MVTextEncodingIsAvailable(const char* encodingName)
{
    if (encodingName == nullptr) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    ConverterHandle converter(ucnv_open(encodingName, &status));
    return U_SUCCESS(status) && converter != nullptr;
}

void MVTextForEachCodePoint(std::string_view text, const std::function<bool(char32_t)>& body)
{
    const int32_t length = static_cast<int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t offset = 0;
    while (offset < length) {
        UChar32 c = 0;
        // U8_NEXT moves on by at least one byte even over ill-formed input, so the loop always
        // ends.
        U8_NEXT(bytes, offset, length, c);
        if (!body(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c))) {
            return;
        }
    }
}

void MVTextAppendUTF8(std::string& text, char32_t c)
{
    // Surrogates and values above U+10FFFF have no UTF-8 encoding; replacing them first keeps the
    // appended bytes well formed.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
    if (c < 0x80) {
        text.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (c >> 6)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // The lead byte holds the top bits and each following byte six more: U+20AC gives 0xE2,
        // then 0x82, then 0xAC.
        text.push_back(static_cast<char>(0xE0 | (c >> 12)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (c >> 18)));
        text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

namespace {

// Root-locale collator with numeric collation at secondary strength: case ignored, accents kept.
// ICU collators are not safe for concurrent use, so each thread keeps its own.
class NaturalCollator {
public:
    NaturalCollator()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            // Without a collator, less() compares bytes only.
            m_collator.reset();
            return;
        }
        m_collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        m_collator->setStrength(icu::Collator::SECONDARY);
    }

    bool less(std::string_view a, std::string_view b) const
    {
        if (m_collator) {
            UErrorCode status = U_ZERO_ERROR;
            const auto result = m_collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
            // Only a clear difference is settled by the collator. "Track" and "track" collate as
            // equal, so the byte comparison below decides and puts "Track" first. Without that
            // step a sorted container would treat the two names as one.
            if (U_SUCCESS(status) && result != UCOL_EQUAL) {
                return result == UCOL_LESS;
            }
        }
        return a < b;
    }

private:
    std::unique_ptr<icu::Collator> m_collator;
};

} // namespace

bool MVTextNaturalLess(std::string_view a, std::string_view b)
{
    // Built on a thread's first comparison and reused afterwards, since opening a collator is far
    // too costly to repeat for each pair in a sort.
    thread_local const NaturalCollator collator;
    return collator.less(a, b);
}
