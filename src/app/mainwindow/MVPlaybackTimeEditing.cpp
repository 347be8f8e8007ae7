/*
 * Converts between the text of a playback time field and a number of seconds. A loose check admits
 * digits and at most two colons, even with empty fields between them; the committed parse trims
 * the text, applies that check and then demands a number in each field. The formatter goes the
 * other way and writes hours, minutes and seconds.
 */
#include "app/mainwindow/MVPlaybackTimeEditing.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace {

std::vector<std::string_view> splitAtColons(std::string_view text)
{
    // The result has at least one part: empty text gives one empty part, and "1::2" gives "1", ""
    // and "2". The parts are views into the caller's text and must not outlive it.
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

void appendTwoDigits(std::string& out, uint64_t value)
{
    // Pads but does not cut: 7 becomes "07", 123 stays "123".
    if (value < 10) {
        out.push_back('0');
    }
    out += std::to_string(value);
}

} // namespace

bool MVPlaybackTimeEditTextIsValid(std::string_view text)
{
    for (const char c : text) {
        if (c != ':' && (c < '0' || c > '9')) {
            return false;
        }
    }
    return splitAtColons(text).size() <= 3;
}

bool MVParsePlaybackTimeEditComponent(std::string_view text, uint64_t* out)
{
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return false;
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 64 bits is refused, as are characters left over after the digits.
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
    if (text.empty() || !MVPlaybackTimeEditTextIsValid(text)) {
        return false;
    }
    const std::vector<std::string_view> parts = splitAtColons(text);
    if (parts.empty() || parts.size() > 3) {
        return false;
    }
    long double total = 0;
    for (const std::string_view part : parts) {
        uint64_t value = 0;
        if (!MVParsePlaybackTimeEditComponent(part, &value)) {
            return false;
        }
        // Each further field moves the earlier ones up by sixty: "1:02:03" goes 1, 62, 3723.
        // Fields are not limited to 59, so "1:90" gives 150.
        total = total * 60.0L + static_cast<long double>(value);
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
    // Rounding comes before the split, so 59.6 becomes 60 and reads "00:01:00", not "00:00:60".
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
