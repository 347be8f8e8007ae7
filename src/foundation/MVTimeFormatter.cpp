/*
 * Turns a time in seconds into colon-separated text by rounding once to whole seconds and then
 * splitting that total into fields.
 */
#include "foundation/MVTimeFormatter.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// Beyond this llround cannot give a 64-bit result.
constexpr double kLargestRoundableSeconds = 9.2233720368547748e18;

// The value must not be negative: -5 would come out as "0-5". The caller's range check ensures
// this.
void appendTwoDigits(std::string& out, int64_t value)
{
    if (value < 10) {
        out.push_back('0');
    }
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

} // namespace

std::string MVTimeFormatter::stringFromTimeInterval(double seconds)
{
    return stringFromTimeInterval(seconds, false);
}

std::string MVTimeFormatter::stringFromTimeInterval(double seconds, bool alwaysShowingHours)
{
    // Negative zero is not negative.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= kLargestRoundableSeconds) {
        return alwaysShowingHours ? "--:--:--" : "--:--";
    }
    // Rounding before the split lets a carry reach the higher fields: 59.6 becomes 60 and reads
    // "01:00", and 3599.5 becomes 3600, which brings in the hours field.
    const int64_t total = std::llround(seconds);
    const int64_t hours = total / 3600;
    const int64_t minutes = (total % 3600) / 60;
    const int64_t secs = total % 60;
    std::string out;
    if (alwaysShowingHours || hours > 0) {
        appendTwoDigits(out, hours);
        out.push_back(':');
    }
    appendTwoDigits(out, minutes);
    out.push_back(':');
    appendTwoDigits(out, secs);
    return out;
}
