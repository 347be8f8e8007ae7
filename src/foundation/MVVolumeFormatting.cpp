#include "foundation/MVVolumeFormatting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include <unicode/uchar.h>

#include "foundation/MVDecimalText.h"
#include "foundation/MVLocalization.h"
#include "platform/MVRegex.h"
#include "platform/MVText.h"

namespace {

// Gains at or below 2^-52 have no finite decibel value.
constexpr double kSilenceGain = 2.220446049250313e-16;
constexpr double kMaximumAttenuation = 120.0;
const std::string kInfinity = "∞";

std::string formatFixedOneDecimal(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

std::string formatInteger(int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The text with every decimal digit (of any script) as its ASCII digit; used only on text that
// a pattern has already limited to digits and a point.
std::string asciiDigits(std::string_view text)
{
    std::string out;
    MVTextForEachCodePoint(text, [&out](char32_t c) {
        if (MVTextIsDecimalDigit(c)) {
            out.push_back(static_cast<char>('0' + u_charDigitValue(static_cast<UChar32>(c))));
        } else {
            out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
        return true;
    });
    return out;
}

bool isInfinityText(std::string_view text)
{
    return text == kInfinity || MVTextLowercase(text) == "inf";
}

// Each pattern is compiled once per process and then shared.
const MVRegex* decibelEditPattern()
{
    static const std::shared_ptr<const MVRegex> pattern
        = MVRegex::cached("^\\d+(?:\\.\\d?)?$|^\\d+\\.$", MVRegex::CaseInsensitive);
    return pattern.get();
}

const MVRegex* committedDecibelPattern()
{
    static const std::shared_ptr<const MVRegex> pattern
        = MVRegex::cached("^\\d+(?:\\.\\d)?$", MVRegex::CaseInsensitive);
    return pattern.get();
}

// Whether the pattern matches the whole text (a "$" before a final line break is not enough).
bool matchesWhole(const MVRegex* pattern, std::string_view text)
{
    return pattern != nullptr && pattern->matchesEntirely(text);
}

// A typed number with the interface language's decimal separator as a point.
std::string withPoint(std::string_view text)
{
    return MVDecimalTextWithPoint(text, MVStoredAppLanguage());
}

// One to three digits, then optionally a point and at most one digit; the text has its
// separator as a point already.
bool percentTextIsValid(std::string_view text)
{
    size_t whole = 0;
    size_t fraction = 0;
    bool point = false;
    bool valid = true;
    MVTextForEachCodePoint(text, [&](char32_t c) {
        if (c == U'.' && !point) {
            point = true;
        } else if (MVTextIsDecimalDigit(c)) {
            ++(point ? fraction : whole);
        } else {
            valid = false;
        }
        valid = valid && whole <= 3 && fraction <= 1;
        return valid;
    });
    return valid && (text.empty() || whole >= 1);
}

} // namespace

double MVClampVolumeGain(double gain)
{
    if (gain > 1) {
        gain = 1;
    }
    if (!(gain > 0)) {
        gain = 0;
    }
    return gain;
}

double MVVolumeDecibelsForGain(double gain)
{
    const double clamped = MVClampVolumeGain(gain);
    if (clamped <= kSilenceGain) {
        return -std::numeric_limits<double>::infinity();
    }
    return 20.0 * std::log10(clamped);
}

double MVVolumeGainForDecibels(double decibels)
{
    if (!std::isfinite(decibels)) {
        return 0;
    }
    return MVClampVolumeGain(std::pow(10.0, decibels / 20.0));
}

int64_t MVVolumePercentForGain(double gain)
{
    return std::llround(MVClampVolumeGain(gain) * 100.0);
}

std::string MVVolumePercentageString(double gain)
{
    return formatInteger(MVVolumePercentForGain(gain)) + "%";
}

std::string MVVolumeDecibelDisplayString(double gain)
{
    const double decibels = MVVolumeDecibelsForGain(gain);
    if (!std::isfinite(decibels)) {
        return " -" + kInfinity;
    }
    std::string magnitude = formatFixedOneDecimal(std::fabs(decibels));
    // A hair below full volume shows as full volume, not as "-00.0".
    const bool negative = decibels < 0 && magnitude != "0.0";
    if (magnitude.size() < 4) {
        magnitude.insert(0, 4 - magnitude.size(), '0');
    }
    return (negative ? "-" : " ") + magnitude;
}

std::string MVEditableVolumePercentageString(double gain)
{
    return formatInteger(MVVolumePercentForGain(gain));
}

std::string MVEditableVolumeDecibelString(double gain)
{
    const double decibels = MVVolumeDecibelsForGain(gain);
    if (!std::isfinite(decibels)) {
        return kInfinity;
    }
    return formatFixedOneDecimal(std::fabs(decibels));
}

bool MVVolumePercentEditTextIsValid(std::string_view text)
{
    return percentTextIsValid(withPoint(text));
}

bool MVVolumeDecibelEditTextIsValid(std::string_view text)
{
    if (text.empty()) {
        return true;
    }
    if (isInfinityText(text)) {
        return true;
    }
    // "inf" is typed a letter at a time: its first letters must pass on the way.
    const std::string lowered = MVTextLowercase(text);
    if (lowered == "i" || lowered == "in") {
        return true;
    }
    return matchesWhole(decibelEditPattern(), withPoint(text));
}

bool MVParseCommittedVolumePercent(std::string_view text, double* out)
{
    const std::string value = withPoint(MVTextTrimmingWhitespaceAndNewlines(text));
    if (value.empty() || !percentTextIsValid(value)) {
        return false;
    }
    const std::string digits = asciiDigits(value);
    double percent = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), percent, std::chars_format::fixed);
    if (out != nullptr) {
        *out = std::clamp(percent, 0.0, 100.0);
    }
    return true;
}

bool MVParseCommittedVolumeDecibels(std::string_view text, double* out)
{
    const std::string value = MVTextTrimmingWhitespaceAndNewlines(text);
    if (value.empty()) {
        return false;
    }
    if (isInfinityText(value)) {
        if (out != nullptr) {
            *out = std::numeric_limits<double>::infinity();
        }
        return true;
    }
    const std::string pointed = withPoint(value);
    if (!matchesWhole(committedDecibelPattern(), pointed)) {
        return false;
    }
    const std::string digits = asciiDigits(pointed);
    double attenuation = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), attenuation);
    if (result.ec == std::errc::result_out_of_range) {
        attenuation = kMaximumAttenuation;
    }
    if (out != nullptr) {
        *out = std::clamp(attenuation, 0.0, kMaximumAttenuation);
    }
    return true;
}
