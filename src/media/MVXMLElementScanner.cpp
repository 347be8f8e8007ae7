/*
 * Finds elements and counts opening tags in XML text by walking from one '<' to the next, without
 * building a tree. The small helpers decode UTF-8 and answer the white space, word and name
 * questions of the patterns, and the three public scanners combine them. Linear time rests on not
 * scanning the same stretch again for each opening tag: ForwardFinder remembers the next '>',
 * MVXMLElementMatches collects the closing tags beforehand, and MVXMLLeafElementMatches remembers
 * its verdict on the contents after a '>'. Names and contents in the results are views into the
 * searched text, which must outlive them.
 */
#include "media/MVXMLElementScanner.h"

#include <cstring>

#include <unicode/uchar.h>

namespace {

// The code point at `position` and its length in bytes; an invalid sequence reads as one
// byte U+FFFD.
char32_t mv_codePointAt(std::string_view text, size_t position, size_t& length)
{
    // Precondition: `position` is inside the text; callers check this first.
    const auto lead = static_cast<unsigned char>(text[position]);
    // Set before any early return, so that a caller stepping by `length` moves on by one byte
    // after a broken sequence and cannot loop in place.
    length = 1;
    if (lead < 0x80) {
        return lead;
    }
    size_t count = 0;
    char32_t value = 0;
    if ((lead & 0xE0) == 0xC0) {
        count = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4;
        value = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    if (position + count > text.size()) {
        return 0xFFFD;
    }
    for (size_t index = 1; index < count; ++index) {
        const auto byte = static_cast<unsigned char>(text[position + index]);
        if ((byte & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: C2 A0 starts as 0x02 and becomes 0x02 << 6 | 0x20
        // = 0xA0, a no-break space of length 2.
        value = (value << 6) | (byte & 0x3F);
    }
    length = count;
    return value;
}

// "\s": [\t\n\f\r\p{Z}].
bool mv_isSpace(char32_t c)
{
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
        return true;
    }
    // The remaining ASCII characters are settled here without a Unicode lookup; the vertical tab
    // is thus not white space.
    if (c < 0x80) {
        return false;
    }
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// "\w": [\p{Alphabetic}\p{Mark}\p{Decimal_Number}\p{Connector_Punctuation}\u200c\u200d].
bool mv_isWordCharacter(char32_t c)
{
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
    if (c == 0x200C || c == 0x200D) {
        return true;
    }
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) {
        return true;
    }
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK
        || type == U_DECIMAL_DIGIT_NUMBER || type == U_CONNECTOR_PUNCTUATION;
}

bool mv_isWordCharacterAt(std::string_view text, size_t position)
{
    // The end of the text counts as a non-word character, so a name that ends the text still ends
    // at a boundary.
    if (position >= text.size()) {
        return false;
    }
    size_t length = 0;
    return mv_isWordCharacter(mv_codePointAt(text, position, length));
}

// The position after any white space at `position`.
size_t mv_skipSpace(std::string_view text, size_t position)
{
    while (position < text.size()) {
        size_t length = 0;
        if (!mv_isSpace(mv_codePointAt(text, position, length))) {
            break;
        }
        position += length;
    }
    return position;
}

// ASCII only and independent of the locale: bytes of multi-byte characters pass unchanged and must
// match exactly.
char mv_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `name` is written at `position` (ASCII case-insensitive).
bool mv_nameAt(std::string_view text, size_t position, std::string_view name)
{
    // The position is tested before the subtraction, which would otherwise wrap around for a
    // position past the end.
    if (name.empty() || position > text.size() || text.size() - position < name.size()) {
        return false;
    }
    for (size_t index = 0; index < name.size(); ++index) {
        if (mv_lower(text[position + index]) != mv_lower(name[index])) {
            return false;
        }
    }
    return true;
}

// "\b" between the character before `position` (known to be `before`) and the one at it.
bool mv_isBoundary(std::string_view text, size_t position, char before)
{
    // `before` is a single byte taken as a code point, which is exact for ASCII. After the name
    // "TRACK", "_LIST" gives no boundary because both sides are word characters, whereas "-LIST"
    // gives one.
    return mv_isWordCharacter(static_cast<unsigned char>(before)) != mv_isWordCharacterAt(text, position);
}

// The first `character` at or after `position`, or npos. Queries that only move forward
// cost linear time in all: the last answer is kept.
class ForwardFinder {
public:
    ForwardFinder(std::string_view text, char character)
        : m_text(text)
        , m_character(character)
    {
    }
    size_t find(size_t position)
    {
        // The last answer holds for any position from the one asked to the answer itself. If it
        // was npos, this covers all later positions too, so a missing character is searched for
        // once. A position before `m_asked` starts a new search.
        if (m_known && position >= m_asked && position <= m_answer) {
            return m_answer;
        }
        m_asked = position;
        m_known = true;
        m_answer = position < m_text.size() ? m_text.find(m_character, position) : std::string_view::npos;
        return m_answer;
    }

private:
    std::string_view m_text;
    char m_character;
    bool m_known = false;
    size_t m_asked = 0;
    size_t m_answer = std::string_view::npos;
};

// A closing tag "<\s*/\s*NAME\s*>" at `position` (a '<'): one past its '>', or npos.
size_t mv_closingTagEnd(std::string_view text, size_t position, std::string_view name)
{
    size_t cursor = mv_skipSpace(text, position + 1);
    if (cursor >= text.size() || text[cursor] != '/') {
        return std::string_view::npos;
    }
    cursor = mv_skipSpace(text, cursor + 1);
    if (!mv_nameAt(text, cursor, name)) {
        return std::string_view::npos;
    }
    cursor = mv_skipSpace(text, cursor + name.size());
    if (cursor >= text.size() || text[cursor] != '>') {
        return std::string_view::npos;
    }
    return cursor + 1;
}

bool mv_isLeafNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'
        || c == '-';
}

} // namespace

std::vector<MVXMLElementMatch> MVXMLElementMatches(std::string_view text, std::string_view name, size_t limit)
{
    std::vector<MVXMLElementMatch> matches;
    if (name.empty()) {
        return matches;
    }
    // Every closing tag, in order: each starts at a '<' and holds no other.
    std::vector<std::pair<size_t, size_t>> closings;
    // White space holds no '<', so the stretches skipped from different '<' do not overlap, apart
    // from the fixed-length name, and this pass stays linear.
    for (size_t position = text.find('<'); position != std::string_view::npos;
         position = text.find('<', position + 1)) {
        const size_t end = mv_closingTagEnd(text, position, name);
        if (end != std::string_view::npos) {
            closings.emplace_back(position, end);
        }
    }
    if (closings.empty()) {
        return matches;
    }
    ForwardFinder nextGreater(text, '>');
    size_t nextClosing = 0;
    size_t position = text.find('<');
    while (position != std::string_view::npos) {
        const size_t nameStart = mv_skipSpace(text, position + 1);
        const size_t nameEnd = nameStart + name.size();
        // The order matters: mv_nameAt also proves that `nameEnd` lies within the text.
        if (!mv_nameAt(text, nameStart, name) || !mv_isBoundary(text, nameEnd, name.back())) {
            position = text.find('<', position + 1);
            continue;
        }
        // The opening tag runs to the first '>', even across another '<' or a '/'. So "<a/>x</a>"
        // is an element with the contents "x".
        const size_t greater = nextGreater.find(nameEnd);
        if (greater == std::string_view::npos) {
            break; // no later opening tag can end either
        }
        const size_t contentsStart = greater + 1;
        // `contentsStart` does not decrease from one opening tag to the next, so the index only
        // moves forward. A closing tag that starts inside the opening tag is passed over here.
        while (nextClosing < closings.size() && closings[nextClosing].first < contentsStart) {
            ++nextClosing;
        }
        if (nextClosing == closings.size()) {
            break; // every later opening tag ends later still: none has a closing tag
        }
        // The nearest closing tag wins, without regard to nesting: "<a>1<a>2</a>3</a>" gives one
        // element with the contents "1<a>2".
        const auto [closingStart, closingEnd] = closings[nextClosing];
        matches.push_back({position, closingEnd, text.substr(nameStart, name.size()),
            text.substr(contentsStart, closingStart - contentsStart)});
        if (limit != 0 && matches.size() >= limit) {
            break;
        }
        // Continuing after the closing tag keeps matches from overlapping; opening tags inside the
        // contents are not reported.
        position = text.find('<', closingEnd);
    }
    return matches;
}

std::vector<MVXMLElementMatch> MVXMLLeafElementMatches(std::string_view text, size_t limit)
{
    std::vector<MVXMLElementMatch> matches;
    ForwardFinder nextGreater(text, '>');
    // The contents after a given '>' are the same for every opening tag that ends there.
    size_t lastGreater = std::string_view::npos;
    size_t lastLess = std::string_view::npos;
    bool lastContentsValid = false;

    size_t position = text.find('<');
    while (position != std::string_view::npos) {
        const size_t nameStart = mv_skipSpace(text, position + 1);
        size_t runEnd = nameStart;
        while (runEnd < text.size() && mv_isLeafNameCharacter(text[runEnd])) {
            ++runEnd;
        }
        const size_t next = text.find('<', position + 1);
        // No name follows, as with a closing tag or a comment.
        if (runEnd == nameStart) {
            position = next;
            continue;
        }
        const size_t greater = nextGreater.find(runEnd);
        if (greater == std::string_view::npos) {
            break;
        }
        // In "<a<a<a>" all three tags end at the same '>'. Without the remembered result, each
        // would scan the same contents again, which is quadratic for long runs of unclosed tags.
        if (greater != lastGreater) {
            lastGreater = greater;
            // "[^<>]+?" then a '<': the contents run to the first '<' and may hold no '>'.
            const size_t contentsStart = greater + 1;
            lastLess = contentsStart < text.size() ? text.find('<', contentsStart) : std::string_view::npos;
            lastContentsValid = lastLess != std::string_view::npos && lastLess > contentsStart
                && text.substr(contentsStart, lastLess - contentsStart).find('>') == std::string_view::npos;
        }
        // Usually an outer element: in "<a><b>x</b></a>" the contents of "a" would start with '<',
        // so the search moves on to "b".
        if (!lastContentsValid) {
            position = next;
            continue;
        }
        const size_t closingStart = lastLess;
        // The closing name must equal a prefix of the run that ends at a word boundary; only
        // the longest prefix the closing tag shares can be followed by "\s*>".
        size_t cursor = mv_skipSpace(text, closingStart + 1);
        size_t closingEnd = std::string_view::npos;
        size_t nameLength = 0;
        if (cursor < text.size() && text[cursor] == '/') {
            cursor = mv_skipSpace(text, cursor + 1);
            size_t shared = 0;
            while (nameStart + shared < runEnd && cursor + shared < text.size()
                && mv_lower(text[cursor + shared]) == mv_lower(text[nameStart + shared])) {
                ++shared;
            }
            // For "<a-b>x</a>" the shared length is 1 and 'a' is followed by '-', so the element
            // matches with the name "a". For "<ab>x</a>" there is no boundary between 'a' and 'b',
            // so it does not. The test for zero also protects the index before it.
            if (shared > 0 && mv_isBoundary(text, nameStart + shared, text[nameStart + shared - 1])) {
                const size_t afterName = mv_skipSpace(text, cursor + shared);
                if (afterName < text.size() && text[afterName] == '>') {
                    closingEnd = afterName + 1;
                    nameLength = shared;
                }
            }
        }
        if (closingEnd == std::string_view::npos) {
            // Go on from the next '<', not from after the '>', because a match may begin inside
            // this tag: in "<x <b>hi</b>" the attempt at "x" fails and the one at "b" succeeds.
            position = next;
            continue;
        }
        matches.push_back({position, closingEnd, text.substr(nameStart, nameLength),
            text.substr(greater + 1, closingStart - greater - 1)});
        if (limit != 0 && matches.size() >= limit) {
            break;
        }
        position = text.find('<', closingEnd);
    }
    return matches;
}

size_t MVXMLOpeningTagCount(std::string_view text, std::string_view name)
{
    size_t count = 0;
    if (name.empty()) {
        return count;
    }
    ForwardFinder nextGreater(text, '>');
    size_t position = text.find('<');
    while (position != std::string_view::npos) {
        // Unlike the two scanners above, this one allows no white space between '<' and the name.
        const size_t nameEnd = position + 1 + name.size();
        size_t resume = position + 1;
        if (mv_nameAt(text, position + 1, name) && nameEnd < text.size()) {
            size_t length = 0;
            if (text[nameEnd] == '>') {
                ++count;
                resume = nameEnd + 1;
            } else if (mv_isSpace(mv_codePointAt(text, nameEnd, length))) {
                const size_t greater = nextGreater.find(nameEnd + length);
                if (greater == std::string_view::npos) {
                    break;
                }
                ++count;
                // Resuming after the '>' makes "<a <a>" count once, the second '<' being part of
                // the first tag.
                resume = greater + 1;
            }
        }
        position = text.find('<', resume);
    }
    return count;
}
