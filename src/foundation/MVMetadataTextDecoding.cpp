#include "foundation/MVMetadataTextDecoding.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/MVText.h"

namespace {

constexpr int64_t kLowestScore = std::numeric_limits<int64_t>::min();
// UTF-16 evidence for choosing candidates; the score's own adjustment uses kScoreNulShare.
constexpr double kEvidenceNulShare = 0.08;
constexpr double kScoreNulShare = 0.12;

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

// Sanitising on UTF-16: NFC, removal of NUL, BOM and zero-width characters, no-break space
// to space, whitespace trimmed. Empty when nothing is left.
std::u16string mv_sanitized(std::u16string_view text)
{
    if (text.empty()) {
        return {};
    }
    std::u16string composed = MVTextNFC(text);
    std::u16string cleaned;
    cleaned.reserve(composed.size());
    for (char16_t unit : composed) {
        if (mv_isRemovable(unit)) {
            continue;
        }
        cleaned.push_back(unit == 0x00A0 ? u' ' : unit);
    }
    // Every whitespace character lies in the Basic Multilingual Plane.
    size_t start = 0;
    while (start < cleaned.size() && MVTextIsWhitespaceOrNewline(cleaned[start])) {
        ++start;
    }
    size_t end = cleaned.size();
    while (end > start && MVTextIsWhitespaceOrNewline(cleaned[end - 1])) {
        --end;
    }
    return cleaned.substr(start, end - start);
}

MVMetadataCharacterStats mv_characterStats(std::u16string_view text)
{
    MVMetadataCharacterStats stats;
    MVTextForEachGraphemeCluster(text, [&](size_t offset, size_t length) {
        if (length == 0) {
            return true;
        }
        std::u16string_view cluster = text.substr(offset, length);
        ++stats.clusters;
        const char32_t u = cluster[0];
        const char32_t c = MVTextFirstCodePoint(cluster);
        if (u == 0xFFFD) {
            ++stats.replacement;
            return true;
        }
        if (MVTextIsWhitespaceOrNewline(u)) {
            ++stats.whitespace;
            return true;
        }
        if (MVTextIsControl(u)) {
            ++stats.control;
            return true;
        }
        if (MVTextIsAlphanumeric(u)) {
            ++stats.alphanumeric;
        }
        if (MVTextIsPunctuation(u)) {
            ++stats.punctuation;
        } else if (MVTextIsSymbol(u)) {
            ++stats.symbol;
        }
        if (MVMetadataCodePointIsPrivateUse(c)) {
            ++stats.privateUse;
        }
        if (MVMetadataCodePointIsHan(c)) {
            ++stats.han;
        } else if (MVMetadataCodePointIsKana(c)) {
            ++stats.kana;
        } else if (MVMetadataCodePointIsHangul(c)) {
            ++stats.hangul;
        } else if (MVMetadataCodePointIsLatinExtended(c)) {
            ++stats.latinExtended;
        } else if (MVMetadataCodePointIsGreek(c)) {
            ++stats.greek;
        } else if (MVMetadataCodePointIsCyrillic(c)) {
            ++stats.cyrillic;
        }
        if (MVMetadataCodePointIsLikelyMojibakeMarker(c)) {
            ++stats.mojibakeMarkers;
        }
        return true;
    });
    return stats;
}

int64_t mv_signed(uint64_t value)
{
    return static_cast<int64_t>(std::min<uint64_t>(value, static_cast<uint64_t>(INT64_MAX / 256)));
}

int64_t mv_score(
    std::u16string_view text, const MVMetadataDecodingCandidate& candidate, const MVMetadataRawByteStats& raw)
{
    const std::u16string sanitized = mv_sanitized(text);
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

std::optional<std::u16string> mv_decodeUsingCandidate(
    std::string_view bytes, const MVMetadataDecodingCandidate& candidate)
{
    if (!MVMetadataEncodingIsValid(candidate)) {
        return std::nullopt;
    }
    std::optional<std::u16string> decoded = MVTextDecodeBytes(bytes, candidate.encoding);
    if (!decoded) {
        return std::nullopt;
    }
    return mv_sanitized(*decoded);
}

std::optional<std::string> mv_utf8OrNone(const std::u16string& text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    return MVTextUTF8FromUTF16(text);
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
    stats.validUTF8 = MVTextIsValidUTF8(bytes);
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

std::optional<std::string> MVMetadataDecodeUsingCandidate(
    std::string_view bytes, const MVMetadataDecodingCandidate& candidate)
{
    std::optional<std::u16string> decoded = mv_decodeUsingCandidate(bytes, candidate);
    if (!decoded) {
        return std::nullopt;
    }
    return MVTextUTF8FromUTF16(*decoded);
}

int64_t MVMetadataDecodingScore(const std::optional<std::string>& text, const MVMetadataDecodingCandidate& candidate,
    const MVMetadataRawByteStats& stats)
{
    if (!text) {
        return kLowestScore;
    }
    return mv_score(MVTextUTF16FromUTF8(*text), candidate, stats);
}

std::optional<std::string> MVMetadataDecodedStringFromData(std::string_view bytes)
{
    if (bytes.empty()) {
        return std::nullopt;
    }
    const MVMetadataRawByteStats raw = MVMetadataCollectRawByteStats(bytes);
    if (raw.validUTF8 && raw.hasUTF8Mark) {
        std::optional<std::u16string> utf8 = MVTextStrictUTF16FromUTF8(bytes);
        return utf8 ? mv_utf8OrNone(mv_sanitized(*utf8)) : std::nullopt;
    }

    // A UTF-16 byte-order mark says the order: decode in that order without scoring, as for
    // the UTF-8 mark. Scoring both orders lets the wrong one win with CJK-looking text.
    if (raw.hasUTF16LEMark || raw.hasUTF16BEMark) {
        const MVMetadataDecodingCandidate* marked
            = MVMetadataDecodingCandidateWithLabel(raw.hasUTF16LEMark ? "utf16le" : "utf16be");
        if (marked != nullptr) {
            std::optional<std::u16string> decoded = mv_decodeUsingCandidate(bytes, *marked);
            if (decoded) {
                return mv_utf8OrNone(*decoded);
            }
        }
        // Bytes that are not UTF-16 after all (odd length, broken surrogates) are scored below.
    }

    const bool utf16Evidence = raw.hasUTF16LEMark || raw.hasUTF16BEMark || raw.nulShare() >= kEvidenceNulShare;
    std::optional<std::u16string> bestText;
    int64_t bestScore = kLowestScore;
    auto tryCandidate = [&](const MVMetadataDecodingCandidate& candidate) {
        std::optional<std::u16string> decoded = mv_decodeUsingCandidate(bytes, candidate);
        if (!decoded || decoded->empty()) {
            return;
        }
        const int64_t score = mv_score(*decoded, candidate, raw);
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
