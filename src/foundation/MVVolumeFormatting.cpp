#include "foundation/MVVolumeFormatting.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace {

// Gains at or below 2^-52 have no finite decibel value.
constexpr double kSilenceGain = 2.220446049250313e-16;
constexpr double kMaximumAttenuation = 120.0;
const std::string kInfinity = "∞";

icu::UnicodeString unicodeFromUTF8(std::string_view text)
{
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
        icu::UnicodeString bogus;
        bogus.setToBogus();
        return bogus;
    }
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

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

bool isDecimalDigit(UChar32 c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }

// Trims Unicode white space and line breaks from both ends.
icu::UnicodeString trimmed(const icu::UnicodeString& text)
{
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && u_isUWhiteSpace(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    while (end > start) {
        const int32_t previous = text.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(text.char32At(previous))) {
            break;
        }
        end = previous;
    }
    return icu::UnicodeString(text, start, end - start);
}

// The text with every decimal digit (of any script) as its ASCII digit.
std::string asciiDigits(const icu::UnicodeString& text)
{
    std::string out;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        if (isDecimalDigit(c)) {
            out.push_back(static_cast<char>('0' + u_charDigitValue(c)));
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('?');
        }
    }
    return out;
}

bool isInfinityText(const icu::UnicodeString& text)
{
    if (text == icu::UnicodeString::fromUTF8(kInfinity)) {
        return true;
    }
    icu::UnicodeString lower(text);
    lower.toLower(icu::Locale::getRoot());
    return lower == icu::UnicodeString(u"inf");
}

std::unique_ptr<icu::RegexPattern> compile(const char16_t* pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString(pattern), UREGEX_CASE_INSENSITIVE, parseError, status));
    return U_SUCCESS(status) ? std::move(compiled) : nullptr;
}

// Whether the pattern matches the whole text (a "$" before a final line break is not enough).
bool matchesWhole(const icu::RegexPattern* pattern, const icu::UnicodeString& text)
{
    if (pattern == nullptr) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status) || !matcher) {
        return false;
    }
    const bool matched = matcher->matches(status);
    return U_SUCCESS(status) && matched;
}

const icu::RegexPattern* decibelEditPattern()
{
    static const std::unique_ptr<icu::RegexPattern> pattern = compile(u"^\\d+(?:\\.\\d?)?$|^\\d+\\.$");
    return pattern.get();
}

const icu::RegexPattern* committedDecibelPattern()
{
    static const std::unique_ptr<icu::RegexPattern> pattern = compile(u"^\\d+(?:\\.\\d)?$");
    return pattern.get();
}

bool percentTextIsValid(const icu::UnicodeString& text)
{
    const int32_t length = text.countChar32();
    if (length == 0) {
        return true;
    }
    if (length > 3) {
        return false;
    }
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        if (!isDecimalDigit(text.char32At(i))) {
            return false;
        }
    }
    return true;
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
    if (magnitude.size() < 4) {
        magnitude.insert(0, 4 - magnitude.size(), '0');
    }
    return (decibels < 0 ? "-" : " ") + magnitude;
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
    const icu::UnicodeString unicode = unicodeFromUTF8(text);
    return !unicode.isBogus() && percentTextIsValid(unicode);
}

bool MVVolumeDecibelEditTextIsValid(std::string_view text)
{
    if (text.empty()) {
        return true;
    }
    const icu::UnicodeString unicode = unicodeFromUTF8(text);
    if (unicode.isBogus()) {
        return false;
    }
    return isInfinityText(unicode) || matchesWhole(decibelEditPattern(), unicode);
}

bool MVParseCommittedVolumePercent(std::string_view text, int64_t* out)
{
    const icu::UnicodeString unicode = unicodeFromUTF8(text);
    if (unicode.isBogus()) {
        return false;
    }
    const icu::UnicodeString value = trimmed(unicode);
    if (value.isEmpty() || !percentTextIsValid(value)) {
        return false;
    }
    const std::string digits = asciiDigits(value);
    int64_t percent = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), percent);
    if (out != nullptr) {
        *out = std::clamp<int64_t>(percent, 0, 100);
    }
    return true;
}

bool MVParseCommittedVolumeDecibels(std::string_view text, double* out)
{
    const icu::UnicodeString unicode = unicodeFromUTF8(text);
    if (unicode.isBogus()) {
        return false;
    }
    const icu::UnicodeString value = trimmed(unicode);
    if (value.isEmpty()) {
        return false;
    }
    if (isInfinityText(value)) {
        if (out != nullptr) {
            *out = std::numeric_limits<double>::infinity();
        }
        return true;
    }
    if (!matchesWhole(committedDecibelPattern(), value)) {
        return false;
    }
    const std::string digits = asciiDigits(value);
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
