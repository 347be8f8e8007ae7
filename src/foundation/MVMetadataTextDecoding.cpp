#include "foundation/MVMetadataTextDecoding.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/MVText.h"

#include <unicode/utf16.h>

namespace {

constexpr int64_t kLowestScore = std::numeric_limits<int64_t>::min();
// UTF-16 evidence for choosing candidates; the score's own adjustment uses kScoreNulShare.
constexpr double kEvidenceNulShare = 0.08;
constexpr double kScoreNulShare = 0.12;
// Multi-byte characters in valid UTF-8 from which UTF-8 is chosen without scoring.
constexpr size_t kUTF8DecidingSequences = 8;

constexpr std::array<char32_t, 63> kMojibakeMarkers = {
    0x00A1,
    0x00A2,
    0x00A3,
    0x00A5,
    0x00A7,
    0x00A9,
    0x00AB,
    0x00AE,
    0x00B0,
    0x00B1,
    0x00B5,
    0x00B7,
    0x00BB,
    0x00BF,
    0x00C2,
    0x00C3,
    0x00C5,
    0x00C6,
    0x00D8,
    0x00DF,
    0x00E5,
    0x00E6,
    0x00E7,
    0x00F8,
    0x0152,
    0x0153,
    0x0192,
    0x02C6,
    0x02DC,
    0x03A9,
    0x03C0,
    0x2000,
    0x2001,
    0x2002,
    0x2003,
    0x2013,
    0x2014,
    0x2018,
    0x2019,
    0x201A,
    0x201C,
    0x201D,
    0x201E,
    0x2020,
    0x2021,
    0x2022,
    0x2026,
    0x2030,
    0x2039,
    0x203A,
    0x20AC,
    0x2122,
    0x2202,
    0x2206,
    0x220F,
    0x2211,
    0x221A,
    0x221E,
    0x2248,
    0x2260,
    0x2264,
    0x2265,
    0x25CA,
};

bool mv_inRange(char32_t c, char32_t low, char32_t high)
{
    return c >= low && c <= high;
}

bool mv_isRemovable(char16_t unit)
{
    return unit == 0x0000 || unit == 0xFEFF || unit == 0x200B || unit == 0x200C || unit == 0x200D;
}

// What the character statistics and the grapheme walk need of one code point, looked up once
// per process for the Basic Multilingual Plane: whole files are scored, one unit at a time.
enum : uint16_t {
    kWhitespace = 1 << 0,
    kControl = 1 << 1,
    kAlphanumeric = 1 << 2,
    kPunctuation = 1 << 3,
    kSymbol = 1 << 4,
    kPrivateUse = 1 << 5,
    kHan = 1 << 6,
    kKana = 1 << 7,
    kHangul = 1 << 8,
    kLatinExtended = 1 << 9,
    kGreek = 1 << 10,
    kCyrillic = 1 << 11,
    kMojibakeMarker = 1 << 12,
    kReplacement = 1 << 13,
};

// The grapheme break classes that decide where a cluster may end without looking further:
// everything that joins by rules of its own (marks, joiners, prepended marks, flags, lone
// surrogates) is Complex and left to the full segmentation.
enum class BreakKind : uint8_t { Simple, CR, LF, Control, L, V, T, LV, LVT, Complex };

// `statsClass` numbers the distinct flag sets, so that a walk only counts clusters per class
// and works out the statistics once at the end.
struct CodePointFacts {
    uint16_t flags = 0;
    uint16_t statsClass = 0;
    BreakKind kind = BreakKind::Complex;
};

struct CodePointFactsTable {
    std::vector<CodePointFacts> basicPlane; // indexed by UTF-16 unit
    std::vector<uint16_t> flagsOfClass; // indexed by statsClass
    uint16_t supplementaryClass = 0; // a supplementary code point outside private use
    uint16_t supplementaryPrivateUseClass = 0;
};

BreakKind mv_breakKind(char32_t c)
{
    if (c >= 0xD800 && c <= 0xDFFF) {
        return BreakKind::Complex;
    }
    switch (MVTextGraphemeBreakProperty(c)) {
    case MVTextGraphemeBreak::Other:
        return BreakKind::Simple;
    case MVTextGraphemeBreak::CR:
        return BreakKind::CR;
    case MVTextGraphemeBreak::LF:
        return BreakKind::LF;
    case MVTextGraphemeBreak::Control:
        return BreakKind::Control;
    case MVTextGraphemeBreak::L:
        return BreakKind::L;
    case MVTextGraphemeBreak::V:
        return BreakKind::V;
    case MVTextGraphemeBreak::T:
        return BreakKind::T;
    case MVTextGraphemeBreak::LV:
        return BreakKind::LV;
    case MVTextGraphemeBreak::LVT:
        return BreakKind::LVT;
    default:
        return BreakKind::Complex;
    }
}

// Script and marker facts of a code point.
uint16_t mv_scriptFlags(char32_t c)
{
    uint16_t flags = 0;
    if (MVMetadataCodePointIsPrivateUse(c)) {
        flags |= kPrivateUse;
    }
    if (MVMetadataCodePointIsHan(c)) {
        flags |= kHan;
    } else if (MVMetadataCodePointIsKana(c)) {
        flags |= kKana;
    } else if (MVMetadataCodePointIsHangul(c)) {
        flags |= kHangul;
    } else if (MVMetadataCodePointIsLatinExtended(c)) {
        flags |= kLatinExtended;
    } else if (MVMetadataCodePointIsGreek(c)) {
        flags |= kGreek;
    } else if (MVMetadataCodePointIsCyrillic(c)) {
        flags |= kCyrillic;
    }
    if (MVMetadataCodePointIsLikelyMojibakeMarker(c)) {
        flags |= kMojibakeMarker;
    }
    return flags;
}

const CodePointFactsTable& mv_codePointFacts()
{
    static const CodePointFactsTable facts = [] {
        CodePointFactsTable table;
        std::vector<int32_t> classOfFlags(size_t(1) << 14, -1);
        auto classFor = [&](uint16_t flags) {
            if (classOfFlags[flags] < 0) {
                classOfFlags[flags] = static_cast<int32_t>(table.flagsOfClass.size());
                table.flagsOfClass.push_back(flags);
            }
            return static_cast<uint16_t>(classOfFlags[flags]);
        };
        table.basicPlane.resize(0x10000);
        for (char32_t unit = 0; unit < 0x10000; ++unit) {
            uint16_t flags = mv_scriptFlags(unit);
            // The class tests, as the statistics apply them to a cluster's first unit.
            if (MVTextIsWhitespaceOrNewline(unit)) {
                flags |= kWhitespace;
            }
            if (MVTextIsControl(unit)) {
                flags |= kControl;
            }
            if (MVTextIsAlphanumeric(unit)) {
                flags |= kAlphanumeric;
            }
            if (MVTextIsPunctuation(unit)) {
                flags |= kPunctuation;
            }
            if (MVTextIsSymbol(unit)) {
                flags |= kSymbol;
            }
            if (unit == 0xFFFD) {
                flags |= kReplacement;
            }
            table.basicPlane[unit] = CodePointFacts{flags, classFor(flags), mv_breakKind(unit)};
        }
        // Outside the Basic Multilingual Plane the class tests look at a surrogate, which is in
        // none of the classes; of the script ranges only private use reaches that far.
        table.supplementaryClass = classFor(0);
        table.supplementaryPrivateUseClass = classFor(kPrivateUse);
        return table;
    }();
    return facts;
}

const std::vector<CodePointFacts>& mv_basicPlaneFacts()
{
    return mv_codePointFacts().basicPlane;
}

bool mv_isWhitespaceUnit(const std::vector<CodePointFacts>& facts, char16_t unit)
{
    return (facts[unit].flags & kWhitespace) != 0;
}

// The text is its own sanitised form: composed, nothing to remove or replace, nothing to trim.
bool mv_isSanitized(std::u16string_view text)
{
    if (text.empty()) {
        return false;
    }
    const std::vector<CodePointFacts>& facts = mv_basicPlaneFacts();
    if (mv_isWhitespaceUnit(facts, text.front()) || mv_isWhitespaceUnit(facts, text.back())) {
        return false;
    }
    for (const char16_t unit : text) {
        if (unit == 0x00A0 || mv_isRemovable(unit)) {
            return false;
        }
    }
    return MVTextIsNFC(text);
}

// Sanitising on UTF-16: NFC, removal of NUL, BOM and zero-width characters, no-break space
// to space, whitespace trimmed. Empty when nothing is left.
// True when the result is known to be its own sanitised form: the text was composed and
// nothing was removed. (A space in place of a no-break space composes with nothing, and
// trimming takes only characters that start no composition.) Otherwise a removed character
// may have stood between two that now compose, and only sanitising again tells.
bool mv_sanitize(std::u16string& text)
{
    if (text.empty()) {
        return true;
    }
    const bool wasComposed = MVTextIsNFC(text);
    if (!wasComposed) {
        text = MVTextNFC(text);
    }
    size_t kept = 0;
    for (const char16_t unit : text) {
        if (!mv_isRemovable(unit)) {
            text[kept++] = unit == 0x00A0 ? u' ' : unit;
        }
    }
    const bool removedNothing = kept == text.size();
    text.resize(kept);
    // Every whitespace character lies in the Basic Multilingual Plane.
    const std::vector<CodePointFacts>& facts = mv_basicPlaneFacts();
    size_t end = text.size();
    while (end > 0 && mv_isWhitespaceUnit(facts, text[end - 1])) {
        --end;
    }
    text.resize(end);
    size_t start = 0;
    while (start < text.size() && mv_isWhitespaceUnit(facts, text[start])) {
        ++start;
    }
    text.erase(0, start);
    return wasComposed && removedNothing;
}

std::u16string mv_sanitized(std::u16string_view text)
{
    std::u16string result(text);
    mv_sanitize(result);
    return result;
}

struct CodePoint {
    size_t length = 1; // in UTF-16 units
    uint16_t statsClass = 0;
    BreakKind kind = BreakKind::Complex;
};

inline CodePoint mv_codePointAt(std::u16string_view text, size_t offset, const CodePointFactsTable& facts)
{
    const char16_t unit = text[offset];
    if (U16_IS_LEAD(unit) && offset + 1 < text.size() && U16_IS_TRAIL(text[offset + 1])) [[unlikely]] {
        const char32_t c = U16_GET_SUPPLEMENTARY(unit, text[offset + 1]);
        return CodePoint{2,
            MVMetadataCodePointIsPrivateUse(c) ? facts.supplementaryPrivateUseClass : facts.supplementaryClass,
            mv_breakKind(c)};
    }
    const CodePointFacts& known = facts.basicPlane[unit];
    return CodePoint{1, known.statsClass, known.kind};
}

// Whether extended grapheme clusters (UAX #29) always break between two adjacent code points
// of these kinds, whatever stands before or after them.
constexpr bool mv_breaksBetweenKinds(BreakKind before, BreakKind after)
{
    if (before == BreakKind::CR) {
        return after != BreakKind::LF;
    }
    if (before == BreakKind::LF || before == BreakKind::Control) {
        return true;
    }
    if (after == BreakKind::CR || after == BreakKind::LF || after == BreakKind::Control) {
        return true;
    }
    if (before == BreakKind::Complex || after == BreakKind::Complex) {
        return false;
    }
    // Hangul syllable sequences stay together.
    if (before == BreakKind::L
        && (after == BreakKind::L || after == BreakKind::V || after == BreakKind::LV || after == BreakKind::LVT)) {
        return false;
    }
    if ((before == BreakKind::LV || before == BreakKind::V) && (after == BreakKind::V || after == BreakKind::T)) {
        return false;
    }
    if ((before == BreakKind::LVT || before == BreakKind::T) && after == BreakKind::T) {
        return false;
    }
    return true;
}

constexpr size_t kBreakKindCount = static_cast<size_t>(BreakKind::Complex) + 1;
constexpr std::array<std::array<bool, kBreakKindCount>, kBreakKindCount> kBreaksBetween = [] {
    std::array<std::array<bool, kBreakKindCount>, kBreakKindCount> table{};
    for (size_t before = 0; before < kBreakKindCount; ++before) {
        for (size_t after = 0; after < kBreakKindCount; ++after) {
            table[before][after] = mv_breaksBetweenKinds(static_cast<BreakKind>(before), static_cast<BreakKind>(after));
        }
    }
    return table;
}();

inline bool mv_breaksBetween(BreakKind before, BreakKind after)
{
    return kBreaksBetween[static_cast<size_t>(before)][static_cast<size_t>(after)];
}

// Counts `n` clusters whose first code point has these flags.
void mv_countClusters(MVMetadataCharacterStats& stats, uint16_t flags, uint64_t n)
{
    stats.clusters += n;
    if ((flags & kReplacement) != 0) {
        stats.replacement += n;
        return;
    }
    if ((flags & kWhitespace) != 0) {
        stats.whitespace += n;
        return;
    }
    if ((flags & kControl) != 0) {
        stats.control += n;
        return;
    }
    if ((flags & kAlphanumeric) != 0) {
        stats.alphanumeric += n;
    }
    if ((flags & kPunctuation) != 0) {
        stats.punctuation += n;
    } else if ((flags & kSymbol) != 0) {
        stats.symbol += n;
    }
    if ((flags & (kPrivateUse | kHan | kKana | kHangul | kLatinExtended | kGreek | kCyrillic | kMojibakeMarker)) == 0) {
        return;
    }
    if ((flags & kPrivateUse) != 0) {
        stats.privateUse += n;
    }
    if ((flags & kHan) != 0) {
        stats.han += n;
    } else if ((flags & kKana) != 0) {
        stats.kana += n;
    } else if ((flags & kHangul) != 0) {
        stats.hangul += n;
    } else if ((flags & kLatinExtended) != 0) {
        stats.latinExtended += n;
    } else if ((flags & kGreek) != 0) {
        stats.greek += n;
    } else if ((flags & kCyrillic) != 0) {
        stats.cyrillic += n;
    }
    if ((flags & kMojibakeMarker) != 0) {
        stats.mojibakeMarkers += n;
    }
}

// One pass over the text. Where the break between two code points is certain from their own
// classes alone (nearly everywhere in real text), the cluster is decided on the spot; a stretch
// of marks, joiners, flags or prepended characters, from the last certain break to the next,
// goes to the full grapheme segmentation.
MVMetadataCharacterStats mv_characterStats(std::u16string_view text)
{
    const CodePointFactsTable& facts = mv_codePointFacts();
    std::vector<uint64_t> clustersOfClass(facts.flagsOfClass.size(), 0);
    const size_t count = text.size();
    size_t offset = 0;
    CodePoint current = count > 0 ? mv_codePointAt(text, 0, facts) : CodePoint{};
    while (offset < count) {
        const size_t next = offset + current.length;
        if (next >= count) {
            ++clustersOfClass[current.statsClass];
            break;
        }
        CodePoint following = mv_codePointAt(text, next, facts);
        if (mv_breaksBetween(current.kind, following.kind)) {
            ++clustersOfClass[current.statsClass];
            offset = next;
            current = following;
            continue;
        }
        if (current.kind == BreakKind::CR && following.kind == BreakKind::LF) {
            ++clustersOfClass[current.statsClass];
            offset = next + 1;
            if (offset < count) {
                current = mv_codePointAt(text, offset, facts);
            }
            continue;
        }
        size_t end = next;
        for (;;) {
            end += following.length;
            if (end >= count) {
                end = count;
                break;
            }
            const CodePoint after = mv_codePointAt(text, end, facts);
            if (mv_breaksBetween(following.kind, after.kind)) {
                break;
            }
            following = after;
        }
        const std::u16string_view stretch = text.substr(offset, end - offset);
        MVTextForEachGraphemeCluster(stretch, [&](size_t start, size_t length) {
            if (length > 0) {
                ++clustersOfClass[mv_codePointAt(stretch, start, facts).statsClass];
            }
            return true;
        });
        offset = end;
        if (offset < count) {
            current = mv_codePointAt(text, offset, facts);
        }
    }
    MVMetadataCharacterStats stats;
    for (size_t statsClass = 0; statsClass < clustersOfClass.size(); ++statsClass) {
        if (clustersOfClass[statsClass] > 0) {
            mv_countClusters(stats, facts.flagsOfClass[statsClass], clustersOfClass[statsClass]);
        }
    }
    return stats;
}

int64_t mv_signed(uint64_t value)
{
    return static_cast<int64_t>(std::min<uint64_t>(value, static_cast<uint64_t>(INT64_MAX / 256)));
}

std::optional<std::string> mv_utf8OrNone(const std::u16string& text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    return MVTextUTF8FromUTF16(text);
}

// The lead bytes of multi-byte sequences (in bytes known to be valid UTF-8).
size_t mv_multiByteSequenceCount(std::string_view bytes)
{
    size_t count = 0;
    for (const char byte : bytes) {
        count += static_cast<uint8_t>(byte) >= 0xC0 ? 1 : 0;
    }
    return count;
}

// The ASCII bytes that every candidate tried without UTF-16 evidence decodes to the same
// character (Shift_JIS, for one, swaps some control codes).
const std::array<bool, 128>& mv_asciiBytesSameInEveryCandidate()
{
    static const std::array<bool, 128> same = [] {
        std::array<bool, 128> result{};
        std::string ascii(128, '\0');
        for (size_t byte = 0; byte < ascii.size(); ++byte) {
            ascii[byte] = static_cast<char>(byte);
            result[byte] = true;
        }
        for (const MVMetadataDecodingCandidate& candidate : MVMetadataDecodingCandidates()) {
            if (candidate.needsUTF16Evidence || !MVMetadataEncodingIsValid(candidate)) {
                continue;
            }
            const std::optional<std::u16string> decoded = MVTextDecodeBytes(ascii, candidate.encoding);
            for (size_t byte = 0; byte < ascii.size(); ++byte) {
                if (!decoded || decoded->size() != ascii.size() || (*decoded)[byte] != byte) {
                    result[byte] = false;
                }
            }
        }
        return result;
    }();
    return same;
}

// ASCII bytes without UTF-16 evidence, decided in one pass. Every candidate then decodes them
// to the same text, so every score has the same character terms, and UTF-8 wins by its base
// score and its valid-UTF-8 bonus (470 against at most 256). The answer is the sanitised text:
// ASCII is composed already, and of the characters sanitising removes only NUL is ASCII.
// Nothing when the bytes hold a control code some converter maps elsewhere, or when nothing is
// left, so that the candidates decide as usual.
std::optional<std::string> mv_asciiTextIfUTF8MustWin(std::string_view bytes)
{
    const std::array<bool, 128>& same = mv_asciiBytesSameInEveryCandidate();
    const std::vector<CodePointFacts>& facts = mv_basicPlaneFacts();
    std::string text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto value = static_cast<uint8_t>(byte);
        if (value >= 0x80 || !same[value]) {
            return std::nullopt;
        }
        if (value != 0) {
            text.push_back(byte);
        }
    }
    size_t end = text.size();
    while (end > 0 && mv_isWhitespaceUnit(facts, static_cast<uint8_t>(text[end - 1]))) {
        --end;
    }
    text.resize(end);
    size_t start = 0;
    while (start < text.size() && mv_isWhitespaceUnit(facts, static_cast<uint8_t>(text[start]))) {
        ++start;
    }
    text.erase(0, start);
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

// What a single-byte candidate makes of each byte, for a bound on its score worked out from
// the bytes alone. Usable when every byte decodes to one UTF-16 unit that is composed as it
// stands, starts no composition and stands in a grapheme cluster of its own (only CR LF
// joins): then the text is one character per byte, and each character's share of the score
// is known before decoding.
struct SingleByteBound {
    bool usable = false;
    std::array<int64_t, 256> points{}; // every term but the symbols and the CR LF clusters
    std::array<bool, 256> symbol{};
    std::array<bool, 256> decodes{}; // false: the conversion refuses the byte
};

const SingleByteBound& mv_singleByteBound(const MVMetadataDecodingCandidate& candidate)
{
    static const std::vector<SingleByteBound> bounds = [] {
        const CodePointFactsTable& facts = mv_codePointFacts();
        std::vector<SingleByteBound> result;
        for (const MVMetadataDecodingCandidate& c : MVMetadataDecodingCandidates()) {
            SingleByteBound bound;
            bound.usable = c.family == MVMetadataEncodingFamily::WesternSingleByte && MVMetadataEncodingIsValid(c);
            for (size_t byte = 0; byte < 256 && bound.usable; ++byte) {
                const char single = static_cast<char>(byte);
                const std::optional<std::u16string> decoded
                    = MVTextDecodeBytes(std::string_view(&single, 1), c.encoding);
                if (!decoded) {
                    continue; // a file holding this byte gives no text with this candidate
                }
                if (decoded->size() != 1 || (*decoded)[0] == 0xFFFD || !MVTextIsNFC(*decoded)) {
                    bound.usable = false;
                    break;
                }
                const char16_t unit = (*decoded)[0];
                const CodePointFacts& known = facts.basicPlane[unit];
                // Composition partners other than starters that stay as they are would need
                // a quick check of "maybe"; such characters are marks or jamo, refused here.
                if (known.kind == BreakKind::Complex || known.kind == BreakKind::L || known.kind == BreakKind::V
                    || known.kind == BreakKind::T || known.kind == BreakKind::LV || known.kind == BreakKind::LVT
                    || mv_isRemovable(unit) != (unit == 0)) {
                    bound.usable = false;
                    break;
                }
                bound.decodes[byte] = true;
                const uint16_t flags = known.flags;
                int64_t points = 0;
                if (unit == 0) {
                    points = 0; // removed by sanitising
                } else if ((flags & kWhitespace) != 0) {
                    points = 1;
                } else if ((flags & kControl) != 0) {
                    points = -30;
                } else {
                    points += (flags & kAlphanumeric) != 0 ? 4 : 0;
                    points += (flags & kPunctuation) != 0 ? 1 : 0;
                    bound.symbol[byte] = (flags & kPunctuation) == 0 && (flags & kSymbol) != 0;
                    points -= (flags & kPrivateUse) != 0 ? 60 : 0;
                    points += (flags & kLatinExtended) != 0 ? 3 : 0;
                    points += (flags & kCyrillic) != 0 ? 3 : 0;
                    points += (flags & kGreek) != 0 ? 2 : 0;
                    points += (flags & kHan) != 0 ? 10 : 0;
                    points += (flags & (kKana | kHangul)) != 0 ? 9 : 0;
                }
                bound.points[byte] = points;
            }
            result.push_back(bound);
        }
        return result;
    }();
    return bounds[static_cast<size_t>(&candidate - MVMetadataDecodingCandidates().data())];
}

// The most a single-byte candidate's text can score, or nothing when no bound is known. Every
// dropped term can only lower the real score: the punctuation cap, the whitespace trimmed at
// the ends, the family penalties and the final penalties; the family bonus is taken at its
// largest.
std::optional<int64_t> mv_singleByteScoreBound(
    const MVMetadataDecodingCandidate& candidate, const std::array<uint64_t, 256>& byteCounts, uint64_t crLFPairs)
{
    if (&candidate < MVMetadataDecodingCandidates().data()
        || &candidate >= MVMetadataDecodingCandidates().data() + MVMetadataDecodingCandidates().size()) {
        return std::nullopt;
    }
    const SingleByteBound& bound = mv_singleByteBound(candidate);
    if (!bound.usable) {
        return std::nullopt;
    }
    int64_t score = candidate.baseScore + 18;
    int64_t symbols = 0;
    for (size_t byte = 0; byte < 256; ++byte) {
        if (byteCounts[byte] == 0) {
            continue;
        }
        if (!bound.decodes[byte]) {
            return std::nullopt; // no text at all: nothing to bound
        }
        score += bound.points[byte] * mv_signed(byteCounts[byte]);
        symbols += bound.symbol[byte] ? mv_signed(byteCounts[byte]) : 0;
    }
    // A CR LF pair is one whitespace cluster, not two.
    score -= mv_signed(crLFPairs);
    score -= std::max<int64_t>(symbols - 2, 0);
    return score;
}

// Which UTF-16 byte orders unmarked bytes may be in: the order whose high bytes (zero for
// Latin text) fall where the zero bytes are. Both when the zero bytes do not tell.
bool mv_utf16OrderIsPlausible(const MVMetadataDecodingCandidate& candidate, const MVMetadataRawByteStats& raw)
{
    const bool littleEndian = std::string_view(candidate.label) == "utf16le";
    if (raw.nulCountAtOddOffsets > raw.nulCountAtEvenOffsets) {
        return littleEndian;
    }
    if (raw.nulCountAtEvenOffsets > raw.nulCountAtOddOffsets) {
        return !littleEndian;
    }
    return true;
}

} // namespace

const std::vector<MVMetadataDecodingCandidate>& MVMetadataDecodingCandidates()
{
    static const std::vector<MVMetadataDecodingCandidate> candidates = {
        {"UTF-8", "utf8", 320, MVMetadataEncodingFamily::Unicode, false},
        {"UTF-16LE", "utf16le", 280, MVMetadataEncodingFamily::Unicode, true},
        {"UTF-16BE", "utf16be", 280, MVMetadataEncodingFamily::Unicode, true},
        {"GB18030", "gb18030", 250, MVMetadataEncodingFamily::EastAsianMultiByte, false},
        {"Big5", "big5", 240, MVMetadataEncodingFamily::EastAsianMultiByte, false},
        {"Shift_JIS", "shiftjis", 235, MVMetadataEncodingFamily::EastAsianMultiByte, false},
        {"EUC-KR", "euckr", 230, MVMetadataEncodingFamily::EastAsianMultiByte, false},
        {"windows-1252", "cp1252", 150, MVMetadataEncodingFamily::WesternSingleByte, false},
        {"ISO-8859-1", "latin1", 140, MVMetadataEncodingFamily::WesternSingleByte, false},
        {"macintosh", "macroman", 120, MVMetadataEncodingFamily::WesternSingleByte, false},
    };
    return candidates;
}

const MVMetadataDecodingCandidate* MVMetadataDecodingCandidateWithLabel(std::string_view label)
{
    for (const MVMetadataDecodingCandidate& candidate : MVMetadataDecodingCandidates()) {
        if (label == candidate.label) {
            return &candidate;
        }
    }
    return nullptr;
}

bool MVMetadataEncodingIsValid(const MVMetadataDecodingCandidate& candidate)
{
    // Availability of each converter is settled once per process.
    static const std::vector<bool> available = [] {
        std::vector<bool> result;
        for (const MVMetadataDecodingCandidate& c : MVMetadataDecodingCandidates()) {
            result.push_back(MVTextEncodingIsAvailable(c.encoding));
        }
        return result;
    }();
    const auto& candidates = MVMetadataDecodingCandidates();
    for (size_t index = 0; index < candidates.size(); ++index) {
        if (candidates[index].encoding == candidate.encoding) {
            return available[index];
        }
    }
    return MVTextEncodingIsAvailable(candidate.encoding);
}

MVMetadataRawByteStats MVMetadataCollectRawByteStats(std::string_view bytes)
{
    MVMetadataRawByteStats stats;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t count = bytes.size();
    stats.byteCount = count;
    for (size_t index = 0; index < count; ++index) {
        const uint8_t byte = data[index];
        if (byte >= 0x80) {
            ++stats.highByteCount;
            if (index + 1 < count) {
                const uint8_t next = data[index + 1];
                if ((next >= 0x40 && next <= 0xFE && next != 0x7F) || (next >= 0x30 && next <= 0x39)) {
                    ++stats.leadTrailPairCount;
                }
            }
        } else if (byte == 0) {
            ++stats.nulCount;
            if (index % 2 == 0) {
                ++stats.nulCountAtEvenOffsets;
            } else {
                ++stats.nulCountAtOddOffsets;
            }
        }
    }
    // ASCII is UTF-8 as it stands.
    stats.validUTF8 = stats.highByteCount == 0 || MVTextIsValidUTF8(bytes);
    stats.hasUTF8Mark = count >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
    stats.hasUTF16LEMark = count >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    stats.hasUTF16BEMark = count >= 2 && data[0] == 0xFE && data[1] == 0xFF;
    return stats;
}

MVMetadataCharacterStats MVMetadataCollectCharacterStats(std::string_view text)
{
    return mv_characterStats(MVTextUTF16FromUTF8(text));
}

std::optional<std::string> MVMetadataSanitizedDecodedString(const std::optional<std::string>& text)
{
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return mv_utf8OrNone(mv_sanitized(MVTextUTF16FromUTF8(*text)));
}

int64_t MVMetadataDecodingScore(std::u16string_view text, const MVMetadataDecodingCandidate& candidate,
    const MVMetadataRawByteStats& raw, bool settled)
{
    // Decoded candidates arrive sanitised already; sanitising again changes them only in rare
    // cases (a removed zero-width character between a letter and its mark).
    std::u16string storage;
    std::u16string_view sanitized = text;
    if (!settled && !mv_isSanitized(text)) {
        storage = mv_sanitized(text);
        sanitized = storage;
    }
    if (sanitized.empty()) {
        return kLowestScore;
    }
    const MVMetadataCharacterStats s = mv_characterStats(sanitized);
    if (s.clusters == 0) {
        return kLowestScore;
    }
    const int64_t cjk = mv_signed(s.cjk());
    int64_t score = candidate.baseScore;
    score += 4 * mv_signed(s.alphanumeric);
    score += mv_signed(s.whitespace);
    score += std::min(mv_signed(s.punctuation), mv_signed(s.clusters / 2));
    score -= std::max<int64_t>(mv_signed(s.symbol) - 2, 0);
    score += 3 * mv_signed(s.latinExtended);
    score += 3 * mv_signed(s.cyrillic);
    score += 2 * mv_signed(s.greek);
    score += 10 * mv_signed(s.han);
    score += 9 * mv_signed(s.kana);
    score += 9 * mv_signed(s.hangul);
    score -= 30 * mv_signed(s.control);
    score -= 120 * mv_signed(s.replacement);
    score -= 60 * mv_signed(s.privateUse);

    const double nulShare = raw.nulShare();
    const double highShare = raw.highByteShare();
    if (candidate.needsUTF16Evidence) {
        if (nulShare >= kScoreNulShare) {
            score += 40;
        } else {
            score -= 45;
            if (raw.leadTrailPairCount == 0 && highShare < 0.35) {
                score -= 120;
            }
        }
    } else if (nulShare >= kScoreNulShare) {
        score -= 22;
    }

    switch (candidate.family) {
    case MVMetadataEncodingFamily::Unicode:
        if (cjk > 0) {
            score += 12;
        }
        if (std::string_view(candidate.label) == "utf8" && raw.validUTF8) {
            score += 150;
        }
        break;
    case MVMetadataEncodingFamily::EastAsianMultiByte:
        if (raw.validUTF8 && raw.highByteCount > 0) {
            score -= 140;
        }
        if (cjk > 0) {
            if (raw.leadTrailPairCount > 0) {
                score += 40 + std::min<int64_t>(4 * mv_signed(raw.leadTrailPairCount), 40);
            } else {
                score -= 110;
            }
        } else if (highShare > 0.2) {
            score -= 14;
        }
        break;
    case MVMetadataEncodingFamily::WesternSingleByte:
        if (raw.highByteCount == 0) {
            score += 6;
        } else if (raw.leadTrailPairCount == 0) {
            score += 18;
        }
        if (highShare > 0.25 && cjk == 0 && s.mojibakeMarkers >= 2) {
            score -= 95;
        }
        if (highShare > 0.35 && cjk == 0 && s.greek + s.symbol >= 3) {
            score -= 55;
        }
        break;
    }

    if (s.alphanumeric == 0 && cjk == 0) {
        score -= 120;
    }
    if (s.mojibakeMarkers >= 3 && cjk == 0 && (s.greek > 0 || s.symbol > 0)) {
        score -= 120;
    }
    return score;
}

std::optional<std::u16string> MVMetadataDecodeUsingCandidate(
    std::string_view bytes, const MVMetadataDecodingCandidate& candidate, bool* settled)
{
    if (!MVMetadataEncodingIsValid(candidate)) {
        return std::nullopt;
    }
    std::optional<std::u16string> decoded = MVTextDecodeBytes(bytes, candidate.encoding);
    if (decoded) {
        const bool isSettled = mv_sanitize(*decoded);
        if (settled != nullptr) {
            *settled = isSettled;
        }
    }
    return decoded;
}

std::optional<std::string> MVMetadataDecodedStringFromData(std::string_view bytes)
{
    if (bytes.empty()) {
        return std::nullopt;
    }
    const MVMetadataRawByteStats raw = MVMetadataCollectRawByteStats(bytes);
    if (raw.validUTF8 && raw.hasUTF8Mark) {
        std::optional<std::u16string> utf8 = MVTextStrictUTF16FromUTF8(bytes);
        if (!utf8) {
            return std::nullopt;
        }
        mv_sanitize(*utf8);
        return mv_utf8OrNone(*utf8);
    }

    // A UTF-16 byte-order mark says the order: decode in that order without scoring, as for
    // the UTF-8 mark. Scoring both orders lets the wrong one win with CJK-looking text.
    if (raw.hasUTF16LEMark || raw.hasUTF16BEMark) {
        const MVMetadataDecodingCandidate* marked
            = MVMetadataDecodingCandidateWithLabel(raw.hasUTF16LEMark ? "utf16le" : "utf16be");
        if (marked != nullptr) {
            std::optional<std::u16string> decoded = MVMetadataDecodeUsingCandidate(bytes, *marked);
            if (decoded) {
                return mv_utf8OrNone(*decoded);
            }
        }
        // Bytes that are not UTF-16 after all (odd length, broken surrogates) are scored below.
    }

    const bool utf16Evidence = raw.hasUTF16LEMark || raw.hasUTF16BEMark || raw.nulShare() >= kEvidenceNulShare;
    if (!utf16Evidence && raw.highByteCount == 0) {
        if (std::optional<std::string> text = mv_asciiTextIfUTF8MustWin(bytes)) {
            return text;
        }
    }
    // Valid UTF-8 with several multi-byte characters is UTF-8. The scores grow with every
    // character, so beyond a few words the fixed valid-UTF-8 bonus no longer decides: a
    // Russian sentence scored higher as GB 18030 ideographs, a Japanese or Chinese subtitle
    // file as Mac Roman letters. Legacy multi-byte text is valid UTF-8 only by accident, and
    // that accident does not repeat for long.
    if (!utf16Evidence && raw.validUTF8 && mv_multiByteSequenceCount(bytes) >= kUTF8DecidingSequences) {
        std::optional<std::u16string> utf8 = MVTextStrictUTF16FromUTF8(bytes);
        if (utf8) {
            mv_sanitize(*utf8);
            if (!utf8->empty()) {
                return MVTextUTF8FromUTF16(*utf8);
            }
        }
    }
    std::optional<std::u16string> bestText;
    int64_t bestScore = kLowestScore;
    std::optional<std::array<uint64_t, 256>> byteCounts;
    uint64_t crLFPairs = 0;
    auto tryCandidate = [&](const MVMetadataDecodingCandidate& candidate) {
        // A single-byte candidate that cannot beat the best text so far is not decoded: for a
        // long file in a multi-byte encoding these are the longest texts to score.
        if (bestText && candidate.family == MVMetadataEncodingFamily::WesternSingleByte) {
            if (!byteCounts) {
                byteCounts.emplace();
                byteCounts->fill(0);
                for (size_t index = 0; index < bytes.size(); ++index) {
                    ++(*byteCounts)[static_cast<uint8_t>(bytes[index])];
                    crLFPairs += bytes[index] == '\r' && index + 1 < bytes.size() && bytes[index + 1] == '\n' ? 1 : 0;
                }
            }
            const std::optional<int64_t> bound = mv_singleByteScoreBound(candidate, *byteCounts, crLFPairs);
            if (bound && *bound <= bestScore) {
                return;
            }
        }
        bool settled = false;
        std::optional<std::u16string> decoded = MVMetadataDecodeUsingCandidate(bytes, candidate, &settled);
        if (!decoded || decoded->empty()) {
            return;
        }
        const int64_t score = MVMetadataDecodingScore(*decoded, candidate, raw, settled);
        if (score > bestScore) {
            bestScore = score;
            bestText = std::move(decoded);
        }
    };

    for (const MVMetadataDecodingCandidate& candidate : MVMetadataDecodingCandidates()) {
        if (candidate.needsUTF16Evidence && (!utf16Evidence || !mv_utf16OrderIsPlausible(candidate, raw))) {
            continue;
        }
        tryCandidate(candidate);
    }
    if ((!bestText || bestText->empty()) && raw.byteCount % 2 == 0) {
        for (const MVMetadataDecodingCandidate& candidate : MVMetadataDecodingCandidates()) {
            if (candidate.needsUTF16Evidence && mv_utf16OrderIsPlausible(candidate, raw)) {
                tryCandidate(candidate);
            }
        }
    }
    if (!bestText) {
        return std::nullopt;
    }
    return mv_utf8OrNone(*bestText);
}

std::optional<std::string> MVMetadataDecodedCString(const char* bytes)
{
    if (bytes == nullptr || bytes[0] == '\0') {
        return std::nullopt;
    }
    return MVMetadataDecodedStringFromData(std::string_view(bytes));
}

bool MVMetadataStringLooksCorrupted(const std::optional<std::string>& text)
{
    std::optional<std::string> sanitized = MVMetadataSanitizedDecodedString(text);
    if (!sanitized) {
        return true;
    }
    const MVMetadataCharacterStats s = MVMetadataCollectCharacterStats(*sanitized);
    if (s.clusters == 0) {
        return true;
    }
    if (s.replacement > 0 || s.control > 0 || s.privateUse > 0) {
        return true;
    }
    const uint64_t letters = s.letters();
    if (letters == 0) {
        return true;
    }
    if (s.mojibakeMarkers >= 3 && s.cjk() == 0 && (s.greek > 0 || s.symbol > 0)) {
        return true;
    }
    if (s.punctuation + s.symbol > letters && letters < 6) {
        return true;
    }
    return false;
}

bool MVMetadataCodePointIsPrivateUse(char32_t c)
{
    return mv_inRange(c, 0xE000, 0xF8FF) || mv_inRange(c, 0xF0000, 0xFFFFD) || mv_inRange(c, 0x100000, 0x10FFFD);
}

bool MVMetadataCodePointIsHan(char32_t c)
{
    return mv_inRange(c, 0x3400, 0x4DBF) || mv_inRange(c, 0x4E00, 0x9FFF) || mv_inRange(c, 0xF900, 0xFAFF);
}

bool MVMetadataCodePointIsKana(char32_t c)
{
    return mv_inRange(c, 0x3040, 0x309F) || mv_inRange(c, 0x30A0, 0x30FF) || mv_inRange(c, 0x31F0, 0x31FF)
        || mv_inRange(c, 0xFF66, 0xFF9D);
}

bool MVMetadataCodePointIsHangul(char32_t c)
{
    return mv_inRange(c, 0x1100, 0x11FF) || mv_inRange(c, 0x3130, 0x318F) || mv_inRange(c, 0xAC00, 0xD7AF);
}

bool MVMetadataCodePointIsLatinExtended(char32_t c)
{
    return mv_inRange(c, 0x00C0, 0x024F) || mv_inRange(c, 0x1E00, 0x1EFF);
}

bool MVMetadataCodePointIsGreek(char32_t c)
{
    return mv_inRange(c, 0x0370, 0x03FF);
}

bool MVMetadataCodePointIsCyrillic(char32_t c)
{
    return mv_inRange(c, 0x0400, 0x04FF) || mv_inRange(c, 0x0500, 0x052F);
}

bool MVMetadataCodePointIsLikelyMojibakeMarker(char32_t c)
{
    return std::binary_search(kMojibakeMarkers.begin(), kMojibakeMarkers.end(), c);
}
