/*
 * Finds a tempo in BPM by trying sources in a fixed order: tags, XML segments, the bext
 * description, the ACID value, and last the length of the audio, with the file name as a
 * tie-breaker. Stated text goes through one number parser, while a length is tested against whole
 * numbers of four-beat bars. Throughout, 0 means that no tempo was found, which is what lets each
 * step hand over to the next.
 */
#include "media/MVFFmpegTempoHint.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "platform/MVRegex.h"
#include "platform/MVText.h"

namespace {

constexpr std::array<int, 5> kBarCounts = {1, 2, 4, 8, 16};
// Longer audio is not treated as a loop. At the limit, 16 bars in 32 s still give 60 * 64 / 32 =
// 120 BPM.
constexpr double kMaximumLoopSeconds = 32.0;
// In BPM: the largest distance between a computed tempo and the whole number it is taken for.
constexpr double kLoopTolerance = 0.02;
// These bounds apply to tempos from the length or the file name. Those read from metadata text
// only have to be above 0 and at most kMaximumTempo.
constexpr int kMinimumDerivedTempo = 70;
constexpr int kMaximumDerivedTempo = 220;
constexpr double kMaximumTempo = 1000.0;

std::shared_ptr<const MVRegex> mv_tempoNumberRegex()
{
    // The sign belongs to the match so that "-120" is read as negative and refused, not taken for
    // 120.
    static const std::shared_ptr<const MVRegex> regex = MVRegex::cached("[-+]?\\d+(?:[\\.,]\\d+)?");
    return regex;
}

std::shared_ptr<const MVRegex> mv_filenameTempoRegex()
{
    // The number must come before "bpm" and have no digit in front, so "1120bpm" does not pass for
    // 120. The pattern admits 40 to 329; the caller narrows that to the derived range.
    static const std::shared_ptr<const MVRegex> regex = MVRegex::cached(
        "(?:^|[^0-9])([4-9][0-9]|[12][0-9]{2}|3[0-2][0-9])\\s*[-_ ]*bpm(?:$|[^A-Za-z])", MVRegex::CaseInsensitive);
    return regex;
}

// Digits of any script become ASCII and "," becomes ".", so that from_chars can read the number.
std::string mv_asciiNumber(std::string_view text)
{
    std::string result;
    MVTextForEachCodePoint(text, [&](char32_t c) {
        const int digit = MVTextDecimalDigitValue(c);
        if (digit >= 0 && digit <= 9 && c > 0x7F) {
            result.push_back(static_cast<char>('0' + digit));
        } else if (c == U',') {
            result.push_back('.');
        } else if (c < 0x80) {
            result.push_back(static_cast<char>(c));
        }
        return true;
    });
    return result;
}

} // namespace

double MVFFmpegParsedMetadataTempoValue(const MVOptionalText& text)
{
    MVOptionalText trimmed = MVFFmpegTrimmedMetadataString(text);
    std::shared_ptr<const MVRegex> regex = mv_tempoNumberRegex();
    if (!trimmed || !regex) {
        return 0;
    }
    // Only the first number counts: if it is out of range the result is 0, even when a usable
    // number follows.
    std::optional<MVRegex::Match> match = regex->firstMatch(*trimmed);
    if (!match || match->text().empty()) {
        return 0;
    }
    std::string number = mv_asciiNumber(match->text());
    const char* begin = number.data();
    if (!number.empty() && number.front() == '+') {
        ++begin; // from_chars takes no plus sign
    }
    double value = 0;
    auto [end, error] = std::from_chars(begin, number.data() + number.size(), value);
    if (error != std::errc() || !std::isfinite(value) || value <= 0 || value > kMaximumTempo) {
        return 0;
    }
    return value;
}

int MVFFmpegRoundedLoopTempoCandidate(double rawBPM)
{
    // NaN would pass both comparisons below, as they are false for it, and converting it to int is
    // undefined.
    if (!std::isfinite(rawBPM)) {
        return 0;
    }
    const double rounded = std::round(rawBPM);
    if (rounded < kMinimumDerivedTempo || rounded > kMaximumDerivedTempo) {
        return 0;
    }
    // 119.99 is accepted as 120, while 119.95 is 0.05 away and gives 0.
    if (std::fabs(rounded - rawBPM) > kLoopTolerance) {
        return 0;
    }
    return static_cast<int>(rounded);
}

std::vector<int> MVFFmpegLoopTempoCandidatesFromDuration(double durationSeconds)
{
    std::vector<int> candidates;
    if (!std::isfinite(durationSeconds) || durationSeconds <= 0 || durationSeconds > kMaximumLoopSeconds) {
        return candidates;
    }
    // Each bar count doubles the previous one, and the accepted range spans less than a factor of
    // four, so at most two candidates result. 8 s gives only 120 (4 bars); 3 s gives 80 (1 bar)
    // and 160 (2 bars).
    for (int bars : kBarCounts) {
        const double raw = 60.0 * (bars * 4) / durationSeconds;
        const int candidate = MVFFmpegRoundedLoopTempoCandidate(raw);
        if (candidate > 0 && std::find(candidates.begin(), candidates.end(), candidate) == candidates.end()) {
            candidates.push_back(candidate);
        }
    }
    return candidates;
}

int MVFFmpegFilenameTempoHint(const std::filesystem::path& file)
{
    const std::string stem = MVTextTrimmingWhitespaceAndNewlines(file.filename().stem().string());
    std::shared_ptr<const MVRegex> regex = mv_filenameTempoRegex();
    if (stem.empty() || !regex) {
        return 0;
    }
    std::optional<MVRegex::Match> match = regex->firstMatch(stem);
    if (!match || !match->hasGroup(1)) {
        return 0;
    }
    int value = 0;
    const std::string digits = match->group(1);
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value >= kMinimumDerivedTempo && value <= kMaximumDerivedTempo ? value : 0;
}

double MVFFmpegResolvedMetadataTempo(const AVDictionary* stream, const AVDictionary* container,
    const std::vector<std::string>& xmlSegments, const MVOptionalText& bextDescription,
    const std::filesystem::path& file, double acidTempo, double durationSeconds)
{
    static const std::vector<std::string> kExactKeys = {"tempo", "bpm", "TBPM", "IBPM", "tmpo", "TMPO"};
    static const std::vector<std::string> kIncludeTokens = {"tempo", "bpm"};
    static const std::vector<std::string> kExcludeTokens = {"sort", "website", "web", "url", "mbid", "grid", "count",
        "start", "end", "range", "map", "phase", "confidence"};
    static const std::vector<std::string> kXMLTagNames = {"tempo", "bpm", "Tempo", "BPM"};
    static const std::vector<std::string> kLineKeys = {"tempo", "bpm"};

    double tempo = MVFFmpegParsedMetadataTempoValue(
        MVFFmpegMetadataValueFromStreamOrContainer(stream, container, kExactKeys, kIncludeTokens, kExcludeTokens));
    // A value that does not parse counts as absent, so an unusable tag does not block the later
    // sources.
    if (tempo > 0) {
        return tempo;
    }
    tempo = MVFFmpegParsedMetadataTempoValue(MVFFmpegFirstValueForXMLTagNames(xmlSegments, kXMLTagNames));
    if (tempo > 0) {
        return tempo;
    }
    tempo = MVFFmpegParsedMetadataTempoValue(MVFFmpegMetadataValueForLinePrefixedKeys(bextDescription, kLineKeys));
    if (tempo > 0) {
        return tempo;
    }
    if (std::isfinite(acidTempo) && acidTempo > 0) {
        return acidTempo;
    }
    const std::vector<int> loopCandidates = MVFFmpegLoopTempoCandidatesFromDuration(durationSeconds);
    // The length alone decides only when it allows a single tempo.
    if (loopCandidates.size() == 1) {
        return loopCandidates.front();
    }
    // The file name can only confirm a candidate from the length: at 3 s, "160bpm" selects 160
    // from 80 and 160, whereas "128bpm" matches neither and the result is 0.
    const int filenameTempo = MVFFmpegFilenameTempoHint(file);
    if (filenameTempo > 0
        && std::find(loopCandidates.begin(), loopCandidates.end(), filenameTempo) != loopCandidates.end()) {
        return filenameTempo;
    }
    return 0;
}
