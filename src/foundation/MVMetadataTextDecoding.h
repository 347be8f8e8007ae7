#pragma once

// Decoding of metadata text whose encoding nobody declares (tags, WAV chunk fields, subtitle
// files): the bytes are decoded with each of ten candidate encodings and the most plausible
// text wins. Also answers whether a decoded text looks garbled, so that callers can fall back
// to another source such as the file name.
// Every function is pure and may be called from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MVMetadataRawByteStats {
    uint64_t byteCount = 0;
    uint64_t highByteCount = 0; // bytes of 0x80 or more
    uint64_t nulCount = 0;
    // High bytes followed by a byte 0x40..0xFE other than 0x7F, or by an ASCII digit; pairs overlap.
    uint64_t leadTrailPairCount = 0;
    bool validUTF8 = false;
    bool hasUTF8Mark = false;
    bool hasUTF16LEMark = false;
    bool hasUTF16BEMark = false;
    // Where the zero bytes fall, which tells the byte order of unmarked UTF-16.
    uint64_t nulCountAtEvenOffsets = 0;
    uint64_t nulCountAtOddOffsets = 0;

    double nulShare() const { return byteCount == 0 ? 0.0 : double(nulCount) / double(byteCount); }
    double highByteShare() const { return byteCount == 0 ? 0.0 : double(highByteCount) / double(byteCount); }
};

struct MVMetadataCharacterStats {
    uint64_t clusters = 0;
    uint64_t alphanumeric = 0;
    uint64_t whitespace = 0;
    uint64_t punctuation = 0;
    uint64_t symbol = 0;
    uint64_t control = 0;
    uint64_t replacement = 0;
    uint64_t privateUse = 0;
    uint64_t latinExtended = 0;
    uint64_t han = 0;
    uint64_t kana = 0;
    uint64_t hangul = 0;
    uint64_t greek = 0;
    uint64_t cyrillic = 0;
    uint64_t mojibakeMarkers = 0;

    uint64_t cjk() const { return han + kana + hangul; }
    uint64_t letters() const { return alphanumeric + han + kana + hangul + latinExtended + greek + cyrillic; }
};

enum class MVMetadataEncodingFamily : int { Unicode = 0, EastAsianMultiByte = 1, WesternSingleByte = 2 };

struct MVMetadataDecodingCandidate {
    const char* encoding; // the converter's name
    const char* label;
    int64_t baseScore;
    MVMetadataEncodingFamily family;
    bool needsUTF16Evidence;
};

// The ten candidates in the order they are tried: utf8, utf16le, utf16be, gb18030, big5,
// shiftjis, euckr, cp1252, latin1, macroman.
const std::vector<MVMetadataDecodingCandidate>& MVMetadataDecodingCandidates();
// The candidate with this label, or nullptr.
const MVMetadataDecodingCandidate* MVMetadataDecodingCandidateWithLabel(std::string_view label);

// Public operations.
std::optional<std::string> MVMetadataDecodedStringFromData(std::string_view bytes);
inline std::optional<std::string> MVMetadataDecodedStringFromData(const std::vector<uint8_t>& bytes)
{
    return MVMetadataDecodedStringFromData(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
std::optional<std::string> MVMetadataDecodedCString(const char* bytes);
bool MVMetadataStringLooksCorrupted(const std::optional<std::string>& text);
std::optional<std::string> MVMetadataSanitizedDecodedString(const std::optional<std::string>& text);

// The steps of the choice, in UTF-16 where the choice works in it.
MVMetadataRawByteStats MVMetadataCollectRawByteStats(std::string_view bytes);
MVMetadataCharacterStats MVMetadataCollectCharacterStats(std::string_view text);
bool MVMetadataEncodingIsValid(const MVMetadataDecodingCandidate& candidate);
// The text of all bytes converted strictly with the candidate's encoding, sanitised; none when
// the encoding is unavailable or rejects the bytes. `settled`, when given, is set to whether
// the text is known to be its own sanitised form, which spares the score a second check.
std::optional<std::u16string> MVMetadataDecodeUsingCandidate(
    std::string_view bytes, const MVMetadataDecodingCandidate& candidate, bool* settled = nullptr);
// INT64_MIN when nothing is left of the text after sanitising. Pass `settled` as the decoding
// step reported it; false always gives the right score.
int64_t MVMetadataDecodingScore(std::u16string_view text, const MVMetadataDecodingCandidate& candidate,
    const MVMetadataRawByteStats& stats, bool settled = false);

bool MVMetadataCodePointIsPrivateUse(char32_t c);
bool MVMetadataCodePointIsHan(char32_t c);
bool MVMetadataCodePointIsKana(char32_t c);
bool MVMetadataCodePointIsHangul(char32_t c);
bool MVMetadataCodePointIsLatinExtended(char32_t c);
bool MVMetadataCodePointIsGreek(char32_t c);
bool MVMetadataCodePointIsCyrillic(char32_t c);
bool MVMetadataCodePointIsLikelyMojibakeMarker(char32_t c);
