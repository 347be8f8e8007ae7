/*
 * Turns decoded subtitle text into cues, with one parser each for LRC, for blocks with an arrow
 * line (SRT and VTT) and for ASS. They cut the text into lines or blocks, read the times with the
 * shared clock parser, clean the text and skip whatever they can't use, so an empty result is the
 * sole sign of failure. Much of the work is done on string_views into a local copy of the text,
 * which must outlive them. The interval parsers return cues in file order; the LRC path sorts by
 * time, because a lyric ends where the next one starts.
 */
#include "library/MVSubtitleParsing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr std::string_view kTimingArrow = "-->";
// Field positions counted from 0, used for a field that the Format line does not name and for
// Dialogue lines that come before a Format line.
constexpr size_t kASSDefaultStartIndex = 1;
constexpr size_t kASSDefaultEndIndex = 2;
constexpr size_t kASSDefaultTextIndex = 9;

// Unicode white space and line breaks (the White_Space property).
bool isWhiteSpaceOrNewline(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 sequence at `position`; a malformed byte reads as itself, one byte long,
// and never counts as white space (it is above 0x7F but not a valid sequence start).
char32_t decodeAt(std::string_view text, size_t position, size_t* length)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(position);
    size_t count = 1;
    char32_t value = lead;
    // Lead bytes 0xC0, 0xC1 and those above 0xF4 match no branch, because they begin no valid
    // sequence. Example: E3 80 80 starts with value 3, becomes 0xC0 and then 0x3000, the
    // ideographic space.
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4;
        value = lead & 0x07;
    }
    if (count > 1) {
        if (position + count > text.size()) {
            *length = 1;
            return 0xFFFD;
        }
        for (size_t i = 1; i < count; ++i) {
            if ((byte(position + i) & 0xC0) != 0x80) {
                *length = 1;
                return 0xFFFD;
            }
            value = (value << 6) | (byte(position + i) & 0x3F);
        }
    } else if (lead >= 0x80) {
        // A stray byte must not keep its own value: a lone 0x85 or 0xA0 would then pass for white
        // space and be trimmed off.
        value = 0xFFFD;
    }
    *length = count;
    return value;
}

// Start of the code point that ends just before `end`.
size_t previousCodePointStart(std::string_view text, size_t end)
{
    size_t start = end - 1;
    const size_t floor = end >= 4 ? end - 4 : 0;
    while (start > floor && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    size_t length = 0;
    decodeAt(text, start, &length);
    // The decoded sequence must reach exactly to the end, or else the last byte stands alone. For
    // "A" followed by a stray 0x80, the walk stops at "A", whose length 1 does not reach 2, so the
    // answer is 1.
    return start + length == end ? start : end - 1;
}

} // namespace

// The result is a view into the argument, not a copy, so the caller's storage must outlive it.
// White space at both ends is removed by whole code points, so that no byte of a neighbouring
// character is taken; text of nothing but white space gives an empty view.
std::string_view MVSubtitleTrimmedLine(std::string_view text)
{
    size_t begin = 0;
    while (begin < text.size()) {
        size_t length = 0;
        if (!isWhiteSpaceOrNewline(decodeAt(text, begin, &length))) {
            break;
        }
        begin += length;
    }
    size_t end = text.size();
    while (end > begin) {
        const size_t start = previousCodePointStart(text, end);
        size_t length = 0;
        if (!isWhiteSpaceOrNewline(decodeAt(text, start, &length)) || start + length != end) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

namespace {

// The first white-space separated word of an already trimmed text.
std::string_view firstWord(std::string_view text)
{
    size_t position = 0;
    while (position < text.size()) {
        size_t length = 0;
        if (isWhiteSpaceOrNewline(decodeAt(text, position, &length))) {
            break;
        }
        position += length;
    }
    return text.substr(0, position);
}

// Returns at least one part, even for empty text, so callers may read the first part unchecked.
// Empty parts are kept: "a::b" gives "a", "" and "b", which keeps field positions right. The parts
// are views into the text.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t found = text.find(separator, start);
        if (found == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, found - start));
        start = found + 1;
    }
}

// Only a CR directly before an LF is dropped. A lone CR does not split lines here; in cue text
// MVSubtitleNormalizedCueText later makes it a line feed.
std::string withUnixLineEnds(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        result.push_back(text[i]);
    }
    return result;
}

// Changes ASCII letters only, so the bytes of UTF-8 sequences and the length stay as they are.
std::string asciiLowercase(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Integer read leniently: leading white space, an optional sign, the digits up to the first
// other character (0 when there are none). Nothing when the digits overflow 64 bits.
std::optional<int64_t> lenientInteger(std::string_view text)
{
    const std::string_view trimmed = MVSubtitleTrimmedLine(text);
    size_t position = 0;
    bool negative = false;
    if (position < trimmed.size() && (trimmed[position] == '+' || trimmed[position] == '-')) {
        negative = trimmed[position] == '-';
        ++position;
    }
    size_t digitsEnd = position;
    while (digitsEnd < trimmed.size() && trimmed[digitsEnd] >= '0' && trimmed[digitsEnd] <= '9') {
        ++digitsEnd;
    }
    if (digitsEnd == position) {
        return 0;
    }
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(trimmed.data() + position, trimmed.data() + digitsEnd, magnitude);
    // The digits are read unsigned and held to the largest int64_t, so the negation below can't
    // overflow.
    if (error != std::errc() || magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return std::nullopt;
    }
    const auto value = static_cast<int64_t>(magnitude);
    return negative ? -value : value;
}

// The LRC offset of an "[offset:...]" line, or nothing when the line leaves the offset as it is.
std::optional<int64_t> lrcOffsetMilliseconds(std::string_view inner)
{
    // Trimmed first, so that " -500" counts like "-500" (and not as text to ignore).
    const std::string_view value = MVSubtitleTrimmedLine(inner);
    // Text that is not a plain number counts only if it starts with a minus: "-500ms" is read as
    // -500, while "500ms" leaves the offset alone.
    if (!MVSubtitleParseUnsignedInteger(value) && !startsWith(value, "-")) {
        return std::nullopt;
    }
    const std::optional<int64_t> milliseconds = lenientInteger(value);
    if (!milliseconds || *milliseconds > MVSubtitleMaximumLRCOffsetMilliseconds
        || *milliseconds < -MVSubtitleMaximumLRCOffsetMilliseconds) {
        return std::nullopt;
    }
    return milliseconds;
}

// Walks a text and drops everything between `open` and `close`, both included; an unclosed
// `open` drops the rest. A `close` outside a tag stays.
std::string strippingDelimited(std::string_view text, char open, char close)
{
    // Normalized before and after: dropping tags can bare white space at the ends, as "<i> Hi
    // </i>" first becomes " Hi " and then "Hi". Going byte by byte is fine, as ASCII delimiters do
    // not occur inside a UTF-8 sequence.
    const std::string cleaned = MVSubtitleNormalizedCueText(text);
    if (cleaned.empty()) {
        return cleaned;
    }
    std::string result;
    result.reserve(cleaned.size());
    bool insideTag = false;
    for (const char c : cleaned) {
        if (insideTag) {
            if (c == close) {
                insideTag = false;
            }
        } else if (c == open) {
            insideTag = true;
        } else {
            result.push_back(c);
        }
    }
    return MVSubtitleNormalizedCueText(result);
}

} // namespace

// Accepts surrounding white space and one sign, then digits to the end. "+5" gives 5 and "-0"
// gives 0, but "-5", "5x", a lone sign, empty text and a value beyond int64_t give nothing.
std::optional<int64_t> MVSubtitleParseUnsignedInteger(std::string_view text)
{
    const std::string_view trimmed = MVSubtitleTrimmedLine(text);
    size_t position = 0;
    bool negative = false;
    if (position < trimmed.size() && (trimmed[position] == '+' || trimmed[position] == '-')) {
        negative = trimmed[position] == '-';
        ++position;
    }
    if (position == trimmed.size()) {
        return std::nullopt;
    }
    for (size_t i = position; i < trimmed.size(); ++i) {
        if (trimmed[i] < '0' || trimmed[i] > '9') {
            return std::nullopt;
        }
    }
    int64_t value = 0;
    // Starts behind the sign, because from_chars takes no plus; the value is therefore not
    // negative here, and the sign is judged afterwards.
    const auto [end, error] = std::from_chars(trimmed.data() + position, trimmed.data() + trimmed.size(), value);
    if (error != std::errc() || end != trimmed.data() + trimmed.size()) {
        return std::nullopt;
    }
    if (negative && value != 0) {
        return std::nullopt;
    }
    return value;
}

namespace {

// "[h:]mm:ss[.f]": the hours may be left out when allowed, the fraction separator is '.' (or
// ',' when allowed) and the fraction has 1 to `fractionDigits` digits.
std::optional<double> parseClockTime(
    std::string_view text, bool permitsMissingHours, bool permitsCommaFraction, size_t fractionDigits)
{
    const std::string_view trimmed = MVSubtitleTrimmedLine(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    const std::vector<std::string_view> parts = split(trimmed, ':');
    // Two parts are mm:ss and three are h:mm:ss. Minutes and seconds are not held below 60, so
    // "75:30" is 4530 seconds.
    if (parts.size() < 2 || parts.size() > 3 || (parts.size() == 2 && !permitsMissingHours)) {
        return std::nullopt;
    }
    int64_t hours = 0;
    size_t index = 0;
    if (parts.size() == 3) {
        const std::optional<int64_t> value = MVSubtitleParseUnsignedInteger(parts[index++]);
        if (!value) {
            return std::nullopt;
        }
        hours = *value;
    }
    const std::optional<int64_t> minutes = MVSubtitleParseUnsignedInteger(parts[index++]);
    if (!minutes) {
        return std::nullopt;
    }
    const std::string_view last = parts[index];
    // Once a comma is present, the dot no longer separates: "1.5,2" splits into "1.5" and "2" and
    // fails on the seconds.
    const char separator = permitsCommaFraction && last.find(',') != std::string_view::npos ? ',' : '.';
    const std::vector<std::string_view> pieces = split(last, separator);
    if (pieces.size() > 2) {
        return std::nullopt;
    }
    const std::optional<int64_t> seconds = MVSubtitleParseUnsignedInteger(pieces[0]);
    if (!seconds) {
        return std::nullopt;
    }
    // The fraction in units of the last allowed digit (milliseconds for three, centiseconds for two).
    int64_t units = 0;
    int64_t unitsPerSecond = 1;
    for (size_t digit = 0; digit < fractionDigits; ++digit) {
        unitsPerSecond *= 10;
    }
    if (pieces.size() == 2) {
        const std::string_view fraction = MVSubtitleTrimmedLine(pieces[1]);
        const std::optional<int64_t> value = MVSubtitleParseUnsignedInteger(fraction);
        // A separator needs digits after it, so "1." is refused. The length limit also keeps the
        // scaling below small.
        if (fraction.empty() || fraction.size() > fractionDigits || !value) {
            return std::nullopt;
        }
        units = *value;
        // Pads a short fraction with zeros: with three digits allowed, ".5" becomes 500 units of
        // 1000, which is 0.5 and not 0.005.
        for (size_t digit = fraction.size(); digit < fractionDigits; ++digit) {
            units *= 10;
        }
    }
    // Each part is converted to double before it is multiplied, so a huge hour count can't
    // overflow an integer.
    return static_cast<double>(hours) * 3600.0 + static_cast<double>(*minutes) * 60.0 + static_cast<double>(*seconds)
        + static_cast<double>(units) / static_cast<double>(unitsPerSecond);
}

} // namespace

std::optional<double> MVSubtitleParseClockTime(std::string_view text, bool permitsMissingHours)
{
    return parseClockTime(text, permitsMissingHours, true, 3);
}

// Also serves to tell stamps from other bracketed tags: "00:12.34" gives 12.34, while "ar:Name"
// gives nothing because "ar" is not a number.
std::optional<double> MVSubtitleParseLRCTimestamp(std::string_view text)
{
    return MVSubtitleParseClockTime(text, true);
}

// Stricter than the other formats: hours are required, the separator is a dot and at most two
// fraction digits pass. "0:01:02.50" gives 62.5, "0:01:02.500" nothing.
std::optional<double> MVSubtitleParseASSClockTime(std::string_view text)
{
    return parseClockTime(text, false, false, 2);
}

// Blocks are separated by one or more lines that are empty or hold only white space. Such lines
// are left out, so a returned block is never empty and its first line has visible text. The blocks
// own their text, unlike the parts that split returns.
std::vector<std::string> MVSubtitleSplitIntoBlocks(std::string_view text)
{
    const std::string unix = withUnixLineEnds(text);
    std::vector<std::string> blocks;
    std::string current;
    bool hasLines = false;
    for (const std::string_view line : split(unix, '\n')) {
        if (MVSubtitleTrimmedLine(line).empty()) {
            if (hasLines) {
                blocks.push_back(std::move(current));
                // A moved-from string has an unspecified value, so it is emptied before the next
                // block is collected.
                current.clear();
                hasLines = false;
            }
            continue;
        }
        if (hasLines) {
            current.push_back('\n');
        }
        current.append(line);
        hasLines = true;
    }
    if (hasLines) {
        blocks.push_back(std::move(current));
    }
    return blocks;
}

std::string MVSubtitleNormalizedCueText(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // CRLF and a lone CR both become one line feed; for CRLF the extra step skips the LF,
        // which would otherwise give a second one.
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            result.push_back('\n');
        } else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == 'N' || text[i + 1] == 'n')) {
            result.push_back('\n');
            ++i;
        } else {
            result.push_back(c);
        }
    }
    const std::string_view trimmed = MVSubtitleTrimmedLine(result);
    if (trimmed.size() == result.size()) {
        return result;
    }
    return std::string(trimmed);
}

std::string MVSubtitleCueTextByStrippingInlineTags(std::string_view text)
{
    return strippingDelimited(text, '<', '>');
}

std::string MVSubtitleCueTextByStrippingASSTags(std::string_view text)
{
    return strippingDelimited(text, '{', '}');
}

std::vector<MVSubtitleCue> MVSubtitleCuesByResolvingOpenEndedLRCEntries(std::vector<MVSubtitleLRCEntry> entries)
{
    // A NaN time would break the sort; the cue would start at 0 anyway.
    for (MVSubtitleLRCEntry& entry : entries) {
        if (std::isnan(entry.time)) {
            entry.time = 0;
        }
    }
    // Stable, so lyrics with the same time keep their given order. The earlier one then gets its
    // own start as its end and covers nothing, and the last one is shown.
    std::stable_sort(entries.begin(), entries.end(),
        [](const MVSubtitleLRCEntry& a, const MVSubtitleLRCEntry& b) { return a.time < b.time; });
    std::vector<MVSubtitleCue> cues;
    cues.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // An entry without text makes no cue but still ends the one before it: "A" at 5, an empty
        // entry at 8 and "B" at 12 give [5, 8) for A, and B from 12 on.
        if (entries[i].lyric.text().empty()) {
            continue;
        }
        // The last lyric has nothing to end it and stays up for the rest of the track. Times below
        // 0, which an offset can cause, are clamped by withTimes: -1 followed by 3 gives [0, 3).
        const double end = i + 1 < entries.size() ? entries[i + 1].time : std::numeric_limits<double>::max();
        // Moving the lyric out is fine because later steps read just the times and texts of
        // entries further on.
        cues.push_back(std::move(entries[i].lyric).withTimes(entries[i].time, end));
    }
    return cues;
}

std::vector<MVSubtitleCue> MVParseLRCCues(std::string_view text)
{
    const std::string unix = withUnixLineEnds(text);
    // One cue per lyric line, its text shared by all of its time stamps: a hostile line with
    // thousands of stamps must not multiply its text.
    std::vector<MVSubtitleLRCEntry> entries;
    // Holds for the lines after the offset tag until another valid one replaces it; stamps already
    // collected keep their times.
    int64_t offsetMilliseconds = 0;
    std::vector<double> stamps;
    for (const std::string_view line : split(unix, '\n')) {
        if (line.empty()) {
            continue;
        }
        const std::string_view trimmed = MVSubtitleTrimmedLine(line);
        if (startsWith(trimmed, "[offset:") && trimmed.back() == ']') {
            // The prefix has 8 characters and ends in a colon, so the closing bracket is a ninth
            // and the length can't go below 0.
            const std::string_view inner = trimmed.substr(8, trimmed.size() - 9);
            if (const std::optional<int64_t> offset = lrcOffsetMilliseconds(inner)) {
                offsetMilliseconds = *offset;
            }
            continue;
        }
        stamps.clear();
        size_t position = 0;
        while (position < line.size() && line[position] == '[') {
            const size_t close = line.find(']', position + 1);
            if (close == std::string_view::npos) {
                break;
            }
            // A bracket group that is no time is passed over but still consumed, so "[00:10][x]la"
            // gives one stamp and the text "la". With an offset of 500, a stamp of 12 seconds is
            // stored as 11.5.
            if (const std::optional<double> stamp
                = MVSubtitleParseLRCTimestamp(line.substr(position + 1, close - position - 1))) {
                // A positive offset shows the lyrics sooner.
                stamps.push_back(*stamp - static_cast<double>(offsetMilliseconds) / 1000.0);
            }
            position = close + 1;
        }
        if (stamps.empty()) {
            continue;
        }
        MVSubtitleCue lyric(0, 0, line.substr(position));
        if (lyric.text().empty()) {
            continue;
        }
        // Copies for all stamps but the last, which takes the original; the copies share one text.
        for (size_t index = 0; index + 1 < stamps.size(); ++index) {
            entries.push_back({stamps[index], lyric});
        }
        entries.push_back({stamps.back(), std::move(lyric)});
    }
    return MVSubtitleCuesByResolvingOpenEndedLRCEntries(std::move(entries));
}

std::vector<MVSubtitleCue> MVParseIntervalSubtitleBlocks(std::string_view text, bool webVTTMode)
{
    std::vector<MVSubtitleCue> cues;
    for (const std::string& block : MVSubtitleSplitIntoBlocks(text)) {
        const std::vector<std::string_view> lines = split(block, '\n');
        const std::string_view head = MVSubtitleTrimmedLine(lines[0]);
        // Matched by prefix on the block's first line, and the whole block is skipped, whatever
        // its other lines hold.
        if (webVTTMode && (startsWith(head, "WEBVTT") || startsWith(head, "NOTE") || startsWith(head, "STYLE"))) {
            continue;
        }
        // The timing is on the first line, or on the second when the first has no arrow, as with
        // an SRT number or a VTT cue identifier. A block of one line is tested as it is.
        const size_t timingIndex = head.find(kTimingArrow) == std::string_view::npos && lines.size() > 1 ? 1 : 0;
        const std::string_view timing = MVSubtitleTrimmedLine(lines[timingIndex]);
        const size_t arrow = timing.find(kTimingArrow);
        if (arrow == std::string_view::npos) {
            continue;
        }
        const std::optional<double> start = MVSubtitleParseClockTime(timing.substr(0, arrow), true);
        // Only the first word after the arrow is the end time; VTT may put settings such as
        // "align:start" behind it, which would make the parse fail.
        const std::optional<double> end = MVSubtitleParseClockTime(
            firstWord(MVSubtitleTrimmedLine(timing.substr(arrow + kTimingArrow.size()))), true);
        if (!start || !end || *end < *start) {
            continue;
        }
        std::string body;
        for (size_t i = timingIndex + 1; i < lines.size(); ++i) {
            if (i > timingIndex + 1) {
                body.push_back('\n');
            }
            body.append(lines[i]);
        }
        // Tags are stripped after the lines are joined, so one that runs over a line break is
        // still removed whole.
        std::string cueText = MVSubtitleCueTextByStrippingInlineTags(body);
        if (cueText.empty()) {
            continue;
        }
        cues.emplace_back(*start, *end, cueText);
    }
    return cues;
}

std::vector<MVSubtitleCue> MVParseASSCues(std::string_view text)
{
    const std::string unix = withUnixLineEnds(text);
    std::vector<MVSubtitleCue> cues;
    bool inEvents = false;
    size_t startIndex = kASSDefaultStartIndex;
    size_t endIndex = kASSDefaultEndIndex;
    size_t textIndex = kASSDefaultTextIndex;
    size_t formatNameCount = 0;
    for (const std::string_view rawLine : split(unix, '\n')) {
        const std::string_view line = MVSubtitleTrimmedLine(rawLine);
        if (line.empty()) {
            continue;
        }
        // Any bracketed line is a section header, and one other than [Events] ends the reading of
        // events until the next [Events].
        if (line.front() == '[' && line.back() == ']') {
            inEvents = asciiLowercase(line) == "[events]";
            continue;
        }
        if (!inEvents) {
            continue;
        }
        // Nine bytes are enough for the longer of the two keywords, "dialogue:", so the long text
        // of a line is not copied just to be compared.
        const std::string lower = asciiLowercase(line.substr(0, 9));
        if (startsWith(lower, "format:")) {
            std::vector<std::string> names;
            for (const std::string_view name : split(line.substr(7), ',')) {
                names.push_back(asciiLowercase(MVSubtitleTrimmedLine(name)));
            }
            const auto positionOf = [&](std::string_view wanted, size_t fallback) {
                const auto found = std::find(names.begin(), names.end(), wanted);
                return found == names.end() ? fallback : static_cast<size_t>(found - names.begin());
            };
            startIndex = positionOf("start", kASSDefaultStartIndex);
            endIndex = positionOf("end", kASSDefaultEndIndex);
            textIndex = positionOf("text", kASSDefaultTextIndex);
            formatNameCount = names.size();
            continue;
        }
        if (!startsWith(lower, "dialogue:")) {
            continue;
        }
        // The count covers the text field even when no Format line has come or it names fewer
        // fields.
        const size_t fieldCount = std::max(formatNameCount, textIndex + 1);
        std::vector<std::string_view> fields;
        std::string_view rest = line.substr(9);
        // Stops one short of the field count, so the last field takes the rest, commas included.
        // With the default ten fields, nine commas are cut and a text "Hi, you" arrives whole.
        while (fields.size() + 1 < fieldCount) {
            const size_t comma = rest.find(',');
            if (comma == std::string_view::npos) {
                break;
            }
            fields.push_back(rest.substr(0, comma));
            rest = rest.substr(comma + 1);
        }
        fields.push_back(rest);
        // A line with too few commas is skipped here, before the three positions are used as
        // indexes.
        if (fields.size() < std::max({startIndex, endIndex, textIndex}) + 1) {
            continue;
        }
        const std::optional<double> start = MVSubtitleParseASSClockTime(fields[startIndex]);
        const std::optional<double> end = MVSubtitleParseASSClockTime(fields[endIndex]);
        if (!start || !end || *end < *start) {
            continue;
        }
        std::string cueText = MVSubtitleCueTextByStrippingASSTags(fields[textIndex]);
        if (cueText.empty()) {
            continue;
        }
        cues.emplace_back(*start, *end, cueText);
    }
    return cues;
}
