/*
 * Turns scattered metadata into two texts, a start-to-end range and a frame rate label. The range
 * comes from the first form that can be read: a sample count divided by the sample rate, a clock
 * time with decimal seconds, then a time with a frame field, which alone needs a frame rate; a
 * timecode that fits none of them is returned as found. The rate and the drop-frame flag share one
 * search through tags, comment lines, XML and bext text. Parsers report failure through their bool
 * and write their outputs only on success.
 */
#include "media/MVFFmpegTimecode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/MVRegex.h"
#include "platform/MVText.h"

namespace {

const std::vector<std::string> kSampleReferenceExactKeys = {"time_reference", "timereference", "bext.time_reference"};
const std::vector<std::string> kSampleReferenceTokens = {"time_reference", "timereference"};

const std::vector<std::string> kTimecodeExactKeys = {"timecode", "start_timecode", "source_timecode"};
const std::vector<std::string> kTimecodeTokens = {"timecode"};
// Both names contain "timecode", the token above, but belong to a rate and not to a start time.
const std::vector<std::string> kTimecodeExcludedTokens = {"timecode_rate", "timecode_framerate"};

const std::vector<std::string> kRateExactKeys = {"timecode_rate", "framerate", "frame_rate", "tc_rate",
    "timecode_framerate", "source_timecode_rate", "master_speed", "current_speed", "speed"};
const std::vector<std::string> kRateTokens = {"timecode_rate", "framerate", "frame_rate", "tc_rate",
    "timecode_framerate", "master_speed", "current_speed", "speed"};
const std::vector<std::string> kRateLineKeys = {"dFRAMERATE", "FRAMERATE", "FRAME_RATE", "TIMECODE_RATE",
    "TIMECODE_FRAME_RATE", "dSPEED", "SPEED", "MASTER_SPEED", "CURRENT_SPEED", "zFRAMERATE", "zFRAME_RATE",
    "zTIMECODE_RATE", "zTIMECODE_FRAME_RATE", "zSPEED", "zMASTER_SPEED", "zCURRENT_SPEED"};
const std::vector<std::string> kRateXMLTags = {"TIMECODE_RATE", "TIMECODE_FRAME_RATE", "TC_RATE", "FRAME_RATE",
    "FRAMERATE", "SOURCE_TIMECODE_RATE", "MASTER_SPEED", "CURRENT_SPEED"};

const std::vector<std::string> kFlagExactKeys = {"timecode_flag", "tc_flag", "drop_frame", "timecode_drop_frame"};
const std::vector<std::string> kFlagTokens = {"timecode_flag", "tc_flag", "drop_frame"};
// The speed and frame rate keys stand in the rate list too, since one value such as "29.97 DF" can
// state both the rate and the flag.
const std::vector<std::string> kFlagLineKeys = {"dTIMECODEFLAG", "TIMECODE_FLAG", "DROP_FRAME", "dSPEED", "dFRAMERATE",
    "zTIMECODEFLAG", "zTIMECODE_FLAG", "zDROP_FRAME", "zSPEED", "zFRAMERATE"};
const std::vector<std::string> kFlagXMLTags = {"TIMECODE_FLAG", "TC_FLAG", "DROP_FRAME"};

const std::vector<std::string> kLineEntryKeys = {"comment", "description"};

// "NON DROP" (with a blank) is a common spelling of non-drop frame too; without it,
// "NON DROP FRAME" would read as drop frame through its "DROP FRAME".
const std::vector<std::string> kNonDropTokens = {"NON-DROP", "NONDROP", "NON DROP", "NDF", "-ND", " ND"};
// The short forms need a blank or a hyphen in front: "29.97 DF" and "30-DF" match, "29.97DF" does
// not. Tokens are upper case because the text is upper-cased before the search.
const std::vector<std::string> kDropTokens = {"DROP FRAME", "DROPFRAME", "DROP-FRAME", " DF", "-DF"};

// Pairs a rate as files state it with the whole number of frames counted per timecode second.
struct NominalRate {
    double rate;
    int64_t nominal;
};
// Neighbours such as 23.976 and 24 overlap within the 0.05 tolerance of near(), but they share one
// nominal value, so whichever row matches first gives the same result. A new row must keep that
// true.
constexpr NominalRate kNominalRates[]
    = {{23.976, 24}, {24, 24}, {25, 25}, {29.97, 30}, {30, 30}, {50, 50}, {59.94, 60}, {60, 60}};

// Group 1 spans the whole number or quotient, "29.97" as well as "30000 / 1001". The pattern is
// not anchored, so words around the number, as in "29.97 fps DF", do not matter.
constexpr const char* kRatePattern = "([0-9]+(?:\\.[0-9]+)?(?:\\s*/\\s*[0-9]+(?:\\.[0-9]+)?)?)";
constexpr const char* kRangeSeparator = " → ";

// Absent text becomes an empty string, which the number readers below refuse, so callers need no
// separate check.
std::string trimmed(const MVOptionalText& text)
{
    return text ? MVTextTrimmingWhitespaceAndNewlines(*text) : std::string();
}

bool nonEmpty(const MVOptionalText& text)
{
    return text && !text->empty();
}

// The whole text as one finite decimal number (an optional sign, digits, a fraction, an exponent).
bool readWholeDouble(std::string_view text, double* value)
{
    // from_chars takes no leading "+", so it is removed here. A second sign must then be refused
    // by hand, or "+-5" would read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            return false;
        }
    }
    if (text.empty()) {
        return false;
    }
    double parsed = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars stops quietly at the first character that does not fit, so "25 fps" is refused
    // only because the stop is not the end of the text.
    if (error != std::errc() || stop != text.data() + text.size() || !std::isfinite(parsed)) {
        return false;
    }
    // from_chars reads "inf" and "nan" spellings; a decimal number starts with a digit, a sign or a dot.
    const char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
    if (!(first == '.' || (first >= '0' && first <= '9'))) {
        return false;
    }
    *value = parsed;
    return true;
}

// The whole text as a 64-bit integer, an optional sign and digits only.
bool readWholeInteger(std::string_view text, int64_t* value)
{
    // The same "+" handling as in readWholeDouble: "+5" reads as 5, "+-5" is refused.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return false;
        }
    }
    if (text.empty()) {
        return false;
    }
    int64_t parsed = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // Digits beyond the 64-bit range come back as an error, and "12a" or "1.5" stops early; both
    // are refused.
    if (error != std::errc() || stop != text.data() + text.size()) {
        return false;
    }
    *value = parsed;
    return true;
}

// Empty parts are kept, so the number of parts is the number of separators plus one: "01::02"
// gives "01", "" and "02", and an empty text gives one empty part. The parsers rely on this count
// to recognise a format.
std::vector<std::string> splitAt(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t begin = 0;
    while (true) {
        const size_t found = text.find(separator, begin);
        if (found == std::string_view::npos) {
            parts.emplace_back(text.substr(begin));
            return parts;
        }
        parts.emplace_back(text.substr(begin, found - begin));
        begin = found + 1;
    }
}

// The width is a minimum: with width 2, 7 becomes "07" and 123 stays "123", so hours above 99 are
// not cut. A minus sign goes before the padding and does not count towards the width.
std::string zeroPadded(int64_t value, int width)
{
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? -value : value);
    std::string digits(buffer, end);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    }
    return value < 0 ? "-" + digits : digits;
}

// Counts the UTF-8 bytes that are not continuation bytes (binary 10xxxxxx), so a three-byte
// character counts once.
size_t codePointCount(std::string_view text)
{
    size_t count = 0;
    for (const char byte : text) {
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

bool near(double value, double target)
{
    return std::fabs(value - target) <= 0.05;
}

// Searches in a fixed order and returns the first text that is not empty: tags by key, "key=value"
// lines in comment and description tags, XML elements, then lines of the bext description. A value
// found early hides a later one even when it turns out not to parse. A null waveProbe ends the
// search after the tags.
MVOptionalText firstValue(const AVDictionary* stream, const AVDictionary* container,
    const MVFFmpegWaveMetadataProbeResult* waveProbe, const std::vector<std::string>& exactKeys,
    const std::vector<std::string>& tokens, const std::vector<std::string>& lineKeys,
    const std::vector<std::string>& xmlTags)
{
    const MVOptionalText candidates[] = {
        MVFFmpegMetadataValueFromStreamOrContainer(stream, container, exactKeys, tokens, {}),
        MVFFmpegMetadataValueForLinePrefixedKeysInMetadataEntries(stream, container, kLineEntryKeys, lineKeys),
    };
    for (const MVOptionalText& candidate : candidates) {
        if (nonEmpty(candidate)) {
            return candidate;
        }
    }
    if (waveProbe == nullptr) {
        return std::nullopt;
    }
    if (MVOptionalText fromXML = MVFFmpegFirstValueForXMLTagNames(waveProbe->xmlSegments, xmlTags); nonEmpty(fromXML)) {
        return fromXML;
    }
    if (MVOptionalText fromBext = MVFFmpegMetadataValueForLinePrefixedKeys(waveProbe->bextDescription, lineKeys);
        nonEmpty(fromBext)) {
        return fromBext;
    }
    return std::nullopt;
}

// The clock text of `seconds`, or none when it is beyond the 64-bit millisecond range.
bool clockRange(double startSeconds, double durationSeconds, std::string* range)
{
    const double end = startSeconds + durationSeconds;
    // The limit keeps the rounded milliseconds below the 64-bit maximum of about 9.22e18. Checking
    // the end alone is enough, because callers pass a start and a duration that are not negative.
    if (!std::isfinite(end) || end * 1000.0 >= 9.0e18) {
        return false;
    }
    *range = MVFFmpegFormattedClockTimecodeFromSeconds(startSeconds) + kRangeSeparator
        + MVFFmpegFormattedClockTimecodeFromSeconds(end);
    return true;
}

} // namespace

MVOptionalText MVFFmpegDetectedTimecodeText(const AVDictionary* stream, const AVDictionary* container)
{
    return MVFFmpegMetadataValueFromStreamOrContainer(
        stream, container, kTimecodeExactKeys, kTimecodeTokens, kTimecodeExcludedTokens);
}

MVOptionalText MVFFmpegDetectedTimecodeRange(const AVDictionary* stream, const AVDictionary* container,
    const MVFFmpegWaveMetadataProbeResult* waveProbe, int64_t sampleRate, double durationSeconds)
{
    // An unknown or negative duration counts as 0, which gives a range whose start and end are
    // equal.
    const double duration = std::isfinite(durationSeconds) ? std::max(durationSeconds, 0.0) : 0.0;

    const MVOptionalText reference = MVFFmpegMetadataValueFromStreamOrContainer(
        stream, container, kSampleReferenceExactKeys, kSampleReferenceTokens, {});
    // The sample reference is tried first, as it needs only the sample rate and no frame rate.
    if (MVOptionalText range = MVFFmpegTimecodeRangeFromSampleReference(reference, sampleRate, duration);
        nonEmpty(range)) {
        return range;
    }

    const MVOptionalText timecode = MVFFmpegDetectedTimecodeText(stream, container);
    if (!nonEmpty(timecode)) {
        return std::nullopt;
    }
    double seconds = 0;
    std::string range;
    // Frame timecodes fall through this test: "01:00:00:00" splits into four parts, and in
    // "01:00:00;00" the seconds part "00;00" is no number.
    if (MVFFmpegParseWallClockTimecodeString(timecode, &seconds) && clockRange(seconds, duration, &range)) {
        return range;
    }

    // A rate is looked up only now, since the forms above do not use it. 0 means no usable rate
    // and skips the frame branch.
    const int64_t fps = MVFFmpegNominalFramesPerSecondFromMetadataValue(
        MVFFmpegDetectedTimecodeRateValue(stream, container, waveProbe));
    int64_t frames = 0;
    std::string separator;
    if (fps > 0 && MVFFmpegParseFrameTimecodeString(timecode, fps, &frames, &separator)) {
        // The span is counted at the nominal rate, the same one the start was parsed with: 10 s at
        // 30 gives 300 frames, so "01:00:00;00" ends at "01:00:10;00".
        const double spanFrames = std::llround(duration * static_cast<double>(fps));
        const double endFrames = static_cast<double>(frames) + spanFrames;
        // Compared as doubles before the integer addition below, which would otherwise overflow
        // for a huge start.
        if (endFrames < 9.0e18) {
            return MVFFmpegFormattedFrameTimecodeFromFrames(frames, fps, separator) + kRangeSeparator
                + MVFFmpegFormattedFrameTimecodeFromFrames(frames + static_cast<int64_t>(spanFrames), fps, separator);
        }
    }
    // Without a usable rate, or with a text that does not parse, the tag's own text is returned: a
    // start with no end.
    return timecode;
}

MVOptionalText MVFFmpegDetectedTimecodeFrameRateDisplayString(const AVDictionary* stream, const AVDictionary* container,
    const MVFFmpegWaveMetadataProbeResult* waveProbe, const MVOptionalText& timecodeText)
{
    const MVOptionalText rateText
        = MVFFmpegSanitizedMetadataCandidate(MVFFmpegDetectedTimecodeRateValue(stream, container, waveProbe));
    if (!nonEmpty(rateText)) {
        return std::nullopt;
    }
    const MVFFmpegParsedTimecodeRate parsed = MVFFmpegParseTimecodeRateMetadataValue(rateText);
    const double rate = parsed.hasRate ? parsed.rate : 0.0;
    // A quotient is shown as its value, so "30000/1001" becomes "29.97". When no positive number
    // can be read, the rate text itself goes in front of " fps".
    const std::string number = rate > 0 ? MVFFmpegFormattedTrimmedDecimalString(rate) : *rateText;
    // A ";" before the frames is how drop-frame timecode is written, at the two NTSC rates.
    const bool semicolonSuggestsDrop = timecodeText && timecodeText->find(';') != std::string::npos && rate > 0
        && (near(rate, 29.97) || near(rate, 59.94));

    bool drop = false;
    // Three sources decide in turn. A hint inside the rate text comes first, though a ";" still
    // turns its non-drop into drop. The separate flag is looked up only when the rate text has no
    // hint, and then it decides alone. The ";" decides by itself when neither says anything.
    if (parsed.hasDropFrameHint) {
        drop = parsed.dropFrame || semicolonSuggestsDrop;
    } else if (bool flag = false; MVFFmpegResolveDropFrameHintFromString(
                   MVFFmpegDetectedTimecodeFlagValue(stream, container, waveProbe), &flag)) {
        drop = flag;
    } else {
        drop = semicolonSuggestsDrop;
    }
    return number + (drop ? " fps DF" : " fps");
}

// Divides the sample count by the sample rate to get the start: 172800000 samples at 48000 Hz are
// 3600 s, shown as "01:00:00.000". The text must be one whole number that is not negative; a unit
// after it or a fraction gives no range.
MVOptionalText MVFFmpegTimecodeRangeFromSampleReference(
    const MVOptionalText& text, int64_t sampleRate, double durationSeconds)
{
    int64_t samples = 0;
    if (sampleRate <= 0 || !text || !readWholeInteger(trimmed(text), &samples) || samples < 0) {
        return std::nullopt;
    }
    const double duration = std::isfinite(durationSeconds) ? std::max(durationSeconds, 0.0) : 0.0;
    std::string range;
    if (!clockRange(static_cast<double>(samples) / static_cast<double>(sampleRate), duration, &range)) {
        return std::nullopt;
    }
    return range;
}

// Needs exactly three parts between colons. Only the seconds may have a fraction, with a point or
// a comma: "01:02:03,5" gives 3600 + 120 + 3.5 = 3723.5. Minutes and seconds are not limited to
// 59, so "00:90:00" reads as 5400. `seconds` may be null when only the check is wanted.
bool MVFFmpegParseWallClockTimecodeString(const MVOptionalText& text, double* seconds)
{
    const std::vector<std::string> parts = splitAt(trimmed(text), ':');
    if (parts.size() != 3) {
        return false;
    }
    const int64_t hours = MVFFmpegMetadataIntegerValue(parts[0]);
    const int64_t minutes = MVFFmpegMetadataIntegerValue(parts[1]);
    std::string secondsText = parts[2];
    for (char& character : secondsText) {
        if (character == ',') {
            character = '.';
        }
    }
    double wholeSeconds = 0;
    if (!readWholeDouble(secondsText, &wholeSeconds) || hours < 0 || minutes < 0 || wholeSeconds < 0) {
        return false;
    }
    const double total = static_cast<double>(hours) * 3600.0 + static_cast<double>(minutes) * 60.0 + wholeSeconds;
    if (!std::isfinite(total)) {
        return false;
    }
    if (seconds != nullptr) {
        *seconds = total;
    }
    return true;
}

bool MVFFmpegParseFrameTimecodeString(
    const MVOptionalText& text, int64_t nominalFramesPerSecond, int64_t* frameCount, std::string* separator)
{
    const std::string value = trimmed(text);
    // Eleven characters is the length of "hh:mm:ss:ff", so "1:00:00:00" with its single hour digit
    // is refused.
    if (codePointCount(value) < 11 || nominalFramesPerSecond <= 0) {
        return false;
    }
    // Only the last separator may be a ";". What stands before it must split at ":" into hours,
    // minutes and seconds, and what follows is the frame number.
    const size_t separatorAt = value.find_last_of(":;");
    if (separatorAt == std::string::npos) {
        return false;
    }
    const std::vector<std::string> clock = splitAt(std::string_view(value).substr(0, separatorAt), ':');
    if (clock.size() != 3) {
        return false;
    }
    int64_t fields[4] = {};
    for (size_t index = 0; index < 3; ++index) {
        if (!readWholeInteger(clock[index], &fields[index])) {
            return false;
        }
    }
    if (!readWholeInteger(std::string_view(value).substr(separatorAt + 1), &fields[3])) {
        return false;
    }
    for (const int64_t field : fields) {
        if (field < 0) {
            return false;
        }
    }
    // Frames count from 0, so at 25 the highest frame is 24. A larger number shows that the rate
    // does not belong to this timecode.
    if (fields[3] >= nominalFramesPerSecond) {
        return false;
    }
    // (h × 3600 + m × 60 + s) × r + f, refused when it does not fit 64 bits.
    int64_t total = 0;
    int64_t minutesSeconds = 0;
    // The total is built up in place, each step running only if the one before fitted:
    // "01:00:00;10" at 30 gives 3600 seconds, then 108000 frames, then 108010.
    if (__builtin_mul_overflow(fields[0], int64_t{3600}, &total)
        || __builtin_mul_overflow(fields[1], int64_t{60}, &minutesSeconds)
        || __builtin_add_overflow(total, minutesSeconds, &total) || __builtin_add_overflow(total, fields[2], &total)
        || __builtin_mul_overflow(total, nominalFramesPerSecond, &total)
        || __builtin_add_overflow(total, fields[3], &total)) {
        return false;
    }
    if (frameCount != nullptr) {
        *frameCount = total;
    }
    // Handed back so that the formatted range keeps the file's own ";" or ":".
    if (separator != nullptr) {
        *separator = value.substr(separatorAt, 1);
    }
    return true;
}

// Rounds to whole milliseconds before splitting into fields, so 59.9996 becomes "00:01:00.000" and
// never shows 60 seconds. Hours do not wrap at 24.
std::string MVFFmpegFormattedClockTimecodeFromSeconds(double seconds)
{
    // The upper bound times 1000 is 9.0e18, which still fits the 64-bit result of llround. A value
    // that is not finite becomes 0.
    const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 9.0e15) : 0.0;
    const int64_t milliseconds = std::llround(clamped * 1000.0);
    return zeroPadded(milliseconds / 3600000, 2) + ":" + zeroPadded((milliseconds / 60000) % 60, 2) + ":"
        + zeroPadded((milliseconds / 1000) % 60, 2) + "." + zeroPadded(milliseconds % 1000, 3);
}

// The inverse of MVFFmpegParseFrameTimecodeString when rate and separator are the same: 108010
// frames at 30 are 3600 s and frame 10, "01:00:00;10". No frame numbers are skipped, whatever the
// separator.
std::string MVFFmpegFormattedFrameTimecodeFromFrames(
    int64_t frameCount, int64_t nominalFramesPerSecond, const MVOptionalText& separator)
{
    const int64_t count = std::max<int64_t>(frameCount, 0);
    // At least 1, because the rate is a divisor below.
    const int64_t rate = std::max<int64_t>(nominalFramesPerSecond, 1);
    const int64_t seconds = count / rate;
    const int64_t frame = count % rate;
    return zeroPadded(seconds / 3600, 2) + ":" + zeroPadded((seconds / 60) % 60, 2) + ":" + zeroPadded(seconds % 60, 2)
        + (separator && !separator->empty() ? *separator : std::string(":")) + zeroPadded(frame, 2);
}

MVOptionalText MVFFmpegDetectedTimecodeRateValue(
    const AVDictionary* stream, const AVDictionary* container, const MVFFmpegWaveMetadataProbeResult* waveProbe)
{
    return firstValue(stream, container, waveProbe, kRateExactKeys, kRateTokens, kRateLineKeys, kRateXMLTags);
}

// Returns the text as found; whether it means drop or non-drop is left to
// MVFFmpegResolveDropFrameHintFromString.
MVOptionalText MVFFmpegDetectedTimecodeFlagValue(
    const AVDictionary* stream, const AVDictionary* container, const MVFFmpegWaveMetadataProbeResult* waveProbe)
{
    return firstValue(stream, container, waveProbe, kFlagExactKeys, kFlagTokens, kFlagLineKeys, kFlagXMLTags);
}

// Reads the drop-frame hint and the rate independently, so either can be present without the
// other. "30000/1001 DF" gives a rate of about 29.97 and drop frame; a text with only "NDF" gives
// a hint and no rate.
MVFFmpegParsedTimecodeRate MVFFmpegParseTimecodeRateMetadataValue(const MVOptionalText& text)
{
    MVFFmpegParsedTimecodeRate parsed;
    const MVOptionalText sanitized = MVFFmpegSanitizedMetadataCandidate(text);
    if (!nonEmpty(sanitized)) {
        return parsed;
    }
    bool drop = false;
    if (MVFFmpegResolveDropFrameHintFromString(sanitized, &drop)) {
        parsed.hasDropFrameHint = true;
        parsed.dropFrame = drop;
    }
    static const std::shared_ptr<const MVRegex> pattern = MVRegex::cached(kRatePattern, MVRegex::CaseInsensitive);
    if (pattern == nullptr) {
        return parsed;
    }
    if (const std::optional<MVRegex::Match> match = pattern->firstMatch(*sanitized)) {
        static const std::shared_ptr<const MVRegex> blanks = MVRegex::cached("\\s+");
        // The blanks inside a quotient go, so "30000 / 1001" becomes "30000/1001". If that pattern
        // is not available, the raw match still parses, because MVFFmpegScanDouble trims both
        // sides of the "/".
        const std::string number = blanks ? blanks->replacingMatches(match->group(1), "") : match->group(1);
        double rate = 0;
        // "25/0" fails to scan and "0" is not above 0; both leave hasRate false.
        if (MVFFmpegScanDouble(number, &rate) && rate > 0) {
            parsed.hasRate = true;
            parsed.rate = rate;
        }
    }
    return parsed;
}

int64_t MVFFmpegNominalFramesPerSecondFromMetadataValue(const MVOptionalText& text)
{
    const MVFFmpegParsedTimecodeRate parsed = MVFFmpegParseTimecodeRateMetadataValue(text);
    if (!parsed.hasRate || !(parsed.rate > 0)) {
        return 0;
    }
    for (const NominalRate& row : kNominalRates) {
        if (near(parsed.rate, row.rate)) {
            return row.nominal;
        }
    }
    // Keeps llround within range and the frame arithmetic of the callers small.
    if (parsed.rate > 1.0e9) {
        return 0;
    }
    const int64_t rounded = std::llround(parsed.rate);
    // Rates outside the table must lie within 0.1 of a whole number: 47.952 gives 48, while 12.5
    // rounds to 13, is 0.5 away and gives 0.
    return rounded > 0 && std::fabs(static_cast<double>(rounded) - parsed.rate) <= 0.1 ? rounded : 0;
}

// A false result means that the text says nothing either way, and `dropFrame` is then left as it
// was.
bool MVFFmpegResolveDropFrameHintFromString(const MVOptionalText& text, bool* dropFrame)
{
    const MVOptionalText sanitized = MVFFmpegSanitizedMetadataCandidate(text);
    if (!nonEmpty(sanitized)) {
        return false;
    }
    const std::string upper = MVTextUppercase(*sanitized);
    const auto containsAny = [&](const std::vector<std::string>& tokens) {
        for (const std::string& token : tokens) {
            if (upper.find(token) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    bool drop = false;
    // Non-drop must be tested first, because "NON-DROP FRAME" also contains "DROP FRAME".
    if (containsAny(kNonDropTokens)) {
        drop = false;
    } else if (containsAny(kDropTokens)) {
        drop = true;
    } else {
        return false;
    }
    if (dropFrame != nullptr) {
        *dropFrame = drop;
    }
    return true;
}

bool MVFFmpegScanDouble(const MVOptionalText& text, double* value)
{
    const std::string whole = trimmed(text);
    const std::vector<std::string> parts = splitAt(whole, '/');
    // The parts of a two-part split hold no "/" themselves, so the recursion goes one level deep.
    if (parts.size() == 2) {
        double dividend = 0;
        double divisor = 0;
        if (MVFFmpegScanDouble(parts[0], &dividend) && MVFFmpegScanDouble(parts[1], &divisor)
            && std::fabs(divisor) > std::numeric_limits<double>::epsilon()) {
            const double quotient = dividend / divisor;
            if (std::isfinite(quotient)) {
                if (value != nullptr) {
                    *value = quotient;
                }
                return true;
            }
        }
    }
    // A quotient that failed above ends here too and is refused, since a "/" is no part of a
    // decimal number. The same holds for "1/2/3".
    double parsed = 0;
    if (!readWholeDouble(whole, &parsed)) {
        return false;
    }
    if (value != nullptr) {
        *value = parsed;
    }
    return true;
}

std::string MVFFmpegFormattedTrimmedDecimalString(double value)
{
    // Room for the largest double in fixed notation: 309 digits, a sign, the point and three
    // decimals.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    std::string text = error == std::errc() ? std::string(buffer, end) : std::string("0");
    // Zeros go only while they are last, so "100.000" stops at "100." and keeps the zeros of its
    // whole part; the point is removed afterwards.
    while (text.find('.') != std::string::npos && !text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}
