/*
 * Turns the elapsed-time editor's text into seconds and seconds back into text. The check made
 * while typing and the parser for a committed time both replace the language's decimal separator
 * with a point and then apply the same character and part rules. The parser alone trims the text
 * and also refuses empty parts, which must be tolerated while a time is half typed. Nothing here
 * keeps state between calls.
 */
#include "app/mainwindow/playback/MVPlaybackTimeEditing.h"

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/MVDecimalText.h"
#include "foundation/MVLocalization.h"

namespace {

// The parts are views into `text`, so its characters must outlive them. There is at least one
// part, and empty ones are kept: "" gives one empty part, and "1::2" gives "1", "" and "2".
std::vector<std::string_view> splitAtColons(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t colon = text.find(':', start);
        if (colon == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
}

bool isTrimmedSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Pads to two digits but never cuts: 7 becomes "07" and 100 stays "100", which lets the hours
// grow.
void appendTwoDigits(std::string& out, uint64_t value)
{
    if (value < 10) {
        out.push_back('0');
    }
    out += std::to_string(value);
}

// The text with the interface language's decimal separator as a point.
std::string withPoint(std::string_view text)
{
    return MVDecimalTextWithPoint(text, MVStoredAppLanguage());
}

// Digits, colons and at most one point, after a digit of the last part; the separator is a
// point already.
bool pointedTimeTextIsValid(std::string_view text)
{
    bool point = false;
    char previous = 0;
    for (const char c : text) {
        // `before` is the character ahead of `c`, or 0 at the start, so ".5" and "1:.5" are
        // refused for want of a digit before the point.
        const char before = std::exchange(previous, c);
        if (c == '.') {
            if (point || before < '0' || before > '9') {
                return false;
            }
            point = true;
        } else if (c == ':') {
            // A colon after a point would put the fraction in an earlier part, as in "1.5:30".
            if (point) {
                return false;
            }
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return splitAtColons(text).size() <= 3;
}

// The seconds part: digits, then optionally a point and more digits.
bool parseSecondsPart(std::string_view text, long double* out)
{
    const size_t point = text.find('.');
    uint64_t whole = 0;
    // Without a point, `point` is npos and substr takes the whole text. For "5." the whole part is
    // 5 and the loop below finds no digits to add.
    if (!MVParsePlaybackTimeEditComponent(text.substr(0, point), &whole)) {
        return false;
    }
    long double seconds = static_cast<long double>(whole);
    if (point != std::string_view::npos) {
        // Each digit weighs a tenth of the one before it: "5.25" gives 5 + 2 × 0.1 + 5 × 0.01.
        long double scale = 0.1L;
        for (const char c : text.substr(point + 1)) {
            if (c < '0' || c > '9') {
                return false;
            }
            seconds += scale * static_cast<long double>(c - '0');
            scale /= 10;
        }
    }
    *out = seconds;
    return true;
}

} // namespace

bool MVPlaybackTimeEditTextIsValid(std::string_view text)
{
    return pointedTimeTextIsValid(withPoint(text));
}

bool MVParsePlaybackTimeEditComponent(std::string_view text, uint64_t* out)
{
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return false;
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so the end must be compared as
    // well: "12a" parses 12 but leaves "a". The error covers values beyond 64 bits.
    if (error != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    if (out != nullptr) {
        *out = value;
    }
    return true;
}

bool MVParseCommittedPlaybackTimeString(std::string_view text, double* out)
{
    while (!text.empty() && isTrimmedSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isTrimmedSpace(text.back())) {
        text.remove_suffix(1);
    }
    // Owns the characters that `parts` points into, so it has to live until the loop is done.
    const std::string pointed = withPoint(text);
    if (pointed.empty() || !pointedTimeTextIsValid(pointed)) {
        return false;
    }
    const std::vector<std::string_view> parts = splitAtColons(pointed);
    if (parts.empty() || parts.size() > 3) {
        return false;
    }
    long double total = 0;
    for (size_t index = 0; index < parts.size(); ++index) {
        long double value = 0;
        if (index + 1 == parts.size()) {
            if (!parseSecondsPart(parts[index], &value)) {
                return false;
            }
        } else {
            uint64_t whole = 0;
            if (!MVParsePlaybackTimeEditComponent(parts[index], &whole)) {
                return false;
            }
            value = static_cast<long double>(whole);
        }
        // Each further part moves the earlier ones up by a factor of 60: "1:02:06" goes 1, then 1
        // × 60 + 2 = 62, then 62 × 60 + 6 = 3726.
        total = total * 60.0L + value;
    }
    const double seconds = static_cast<double>(total);
    if (!std::isfinite(seconds) || seconds < 0) {
        return false;
    }
    if (out != nullptr) {
        *out = seconds;
    }
    return true;
}

std::string MVEditablePlaybackTimeString(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0) {
        return "00:00:00";
    }
    // Rounding comes before the split, so a carry reaches the minutes and hours: 59.6 becomes 60
    // and reads "00:01:00", not "00:00:60".
    const double rounded = std::round(seconds);
    // Far beyond any file's length; kept in range of the integer conversion.
    const uint64_t whole = rounded >= 1.8e19 ? UINT64_C(18000000000000000000) : static_cast<uint64_t>(rounded);
    std::string text;
    appendTwoDigits(text, whole / 3600);
    text.push_back(':');
    appendTwoDigits(text, (whole % 3600) / 60);
    text.push_back(':');
    appendTwoDigits(text, whole % 60);
    return text;
}
