/*
 * Expands a printf-like format by scanning for '%', parsing one directive at a time into a small
 * record and handing it, with the argument it selects, to an integer, float or text writer. The
 * writers first convert the argument to the kind they need, then build a sign or base prefix and a
 * body, and meet again in one padding step that appends to the output. A second entry point runs
 * the same parser but only reports which argument each directive takes, so both must number
 * arguments by the same rule. Nothing is kept between calls, and numbers go through to_chars and
 * from_chars, which ignore the locale.
 */
#include "foundation/MVStringFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Widths and precisions beyond these come only from a broken format; they are capped so that a
// format can never ask for a huge allocation.
constexpr int kMaximumWidth = 4096;
// Tighter than the width cap because floats are written into a fixed stack buffer: the longest
// fixed result is 309 + 1 + 100 = 410 characters, inside its 512. Raising this means growing that
// buffer too.
constexpr int kMaximumFloatPrecision = 100;

// One parsed directive. The defaults carry meaning: precision -1 means none was given, which
// differs from an explicit 0, and position -1 means the caller's running counter picks the
// argument.
struct Directive {
    size_t end = 0; // index just past the directive
    bool percent = false;
    int64_t position = -1; // 0-based explicit argument, or -1
    bool leftAlign = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool alternate = false;
    bool zeroPad = false;
    int width = 0;
    int precision = -1;
    // Only reported by MVFormatDirectives. The writers ignore it, since an argument already holds
    // its full 64-bit value: "%hhd" with 300 prints 300.
    std::string length;
    char conversion = 0;
};

// Compares against ASCII directly, so neither the locale nor a negative char can affect the
// answer, as they could with std::isdigit.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a run of digits at `i`, saturating at `cap`.
int readNumber(std::string_view format, size_t& i, int cap)
{
    int64_t value = 0;
    while (i < format.size() && isDigit(format[i])) {
        // Clamping after each digit keeps the next multiplication far below the int64_t limit,
        // however long the run is. With cap 4096, "99999" goes 9, 99, 999, 4096, 4096, and all its
        // digits are still consumed.
        value = std::min<int64_t>(value * 10 + (format[i] - '0'), cap);
        ++i;
    }
    return static_cast<int>(value);
}

// Parses the directive that starts with the '%' at `start`; nothing when it is not one we know.
std::optional<Directive> parseDirective(std::string_view format, size_t start)
{
    Directive d;
    size_t i = start + 1;
    if (i < format.size() && format[i] == '%') {
        d.percent = true;
        d.end = i + 1;
        return d;
    }
    // "%n$": an explicit argument position.
    {
        // Works on a copy of the index, because digits here may just as well be flags and a width.
        // In "%05d" no '$' follows the 05, so `i` stays put and the same characters are read again
        // as the zero flag and width 5.
        size_t j = i;
        const int number = readNumber(format, j, std::numeric_limits<int>::max());
        if (j > i && j < format.size() && format[j] == '$' && number > 0) {
            // Positions are 1-based in the format and 0-based here: "%2$@" stores 1. A position of
            // 0 is not accepted as one, and the '$' then makes the whole directive unknown.
            d.position = number - 1;
            i = j + 1;
        }
    }
    // Flags may come in any order and may repeat. The loop must run before the width is read, so
    // that a leading 0 becomes a flag and not a digit of the width.
    for (; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '-') {
            d.leftAlign = true;
        } else if (c == '+') {
            d.plusSign = true;
        } else if (c == ' ') {
            d.spaceSign = true;
        } else if (c == '#') {
            d.alternate = true;
        } else if (c == '0') {
            d.zeroPad = true;
        } else if (c == '\'') {
            // Thousands grouping depends on the locale; we never group.
        } else {
            break;
        }
    }
    d.width = readNumber(format, i, kMaximumWidth);
    if (i < format.size() && format[i] == '.') {
        ++i;
        // A '.' with no digits after it gives precision 0, not the "none" value -1.
        d.precision = readNumber(format, i, kMaximumWidth);
    }
    // Two-letter modifiers stand before their one-letter beginnings because the first match wins.
    // Were "l" tried first, "%lld" would leave an "l" where the conversion is expected and be
    // rejected.
    static constexpr std::array<std::string_view, 9> kLengths = {"hh", "ll", "h", "l", "q", "z", "t", "j", "L"};
    for (std::string_view length : kLengths) {
        if (format.substr(i, length.size()) == length) {
            d.length = std::string(length);
            i += length.size();
            break;
        }
    }
    // A format that ends in the middle of a directive, such as "50%" or "%-5", lands here and is
    // treated like an unknown one.
    if (i >= format.size()) {
        return std::nullopt;
    }
    static constexpr std::string_view kConversions = "diuoxXfFeEgGcCsS@";
    if (kConversions.find(format[i]) == std::string_view::npos) {
        return std::nullopt;
    }
    d.conversion = format[i];
    d.end = i + 1;
    return d;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", two bytes long,
// counts as 1. Widths and precisions rest on this count, not on the byte size.
size_t codePointCount(std::string_view text)
{
    size_t count = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// The first `count` code points of `text`.
std::string_view codePointPrefix(std::string_view text, size_t count)
{
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // The cut falls just before the lead byte of the code point after the last wanted one,
            // so a multi-byte character is never split. With count 0 it falls at the first lead
            // byte.
            if (seen == count) {
                return text.substr(0, i);
            }
            ++seen;
        }
    }
    return text;
}

// Surrogates and values past U+10FFFF have no valid UTF-8 form and become U+FFFD. Example for
// three bytes: 0x20AC gives E2 82 AC, from its top 4, middle 6 and low 6 bits.
void appendUTF8(std::string& out, uint32_t codePoint)
{
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        codePoint = 0xFFFD;
    }
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

std::string shortestDouble(double value)
{
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    char buffer[64];
    // With no precision given, to_chars writes the fewest digits that read back as the same
    // double, so 0.1 gives "0.1". This is what "%@" shows for a double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Numeric text as its number (C locale), after blanks and one '+'; 0 where none can be read.
template <typename Number> Number parsedNumber(const std::string& text)
{
    Number parsed = 0;
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return 0;
    }
    // from_chars accepts a leading '-' but not a '+', so one '+' is stepped over here. Reading
    // stops at the first character that does not fit: "12 dB" gives 12.
    const char* begin = text.data() + first + (text[first] == '+' ? 1 : 0);
    // The result code can go unread because `parsed` is left at 0 when nothing matches or the
    // number is out of range.
    std::from_chars(begin, text.data() + text.size(), parsed);
    return parsed;
}

// Argument conversions: a number of another kind converts, numeric text reads as its number
// (C locale), anything else reads as 0.
int64_t signedValue(const MVFormatArgument* argument)
{
    if (argument == nullptr) {
        return 0;
    }
    return std::visit(
        [](const auto& value) -> int64_t {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return parsedNumber<int64_t>(value);
            } else if constexpr (std::is_same_v<T, double>) {
                if (!std::isfinite(value)) {
                    return 0;
                }
                // This literal is 2^63, the first double above the int64_t range. Casting a double
                // that is out of range is undefined, so both ends clamp before the cast, which
                // itself drops the fraction: -2.9 gives -2.
                if (value >= 9.2233720368547758e18) {
                    return std::numeric_limits<int64_t>::max();
                }
                if (value <= -9.2233720368547758e18) {
                    return std::numeric_limits<int64_t>::min();
                }
                return static_cast<int64_t>(value);
            } else {
                return static_cast<int64_t>(value);
            }
        },
        argument->storage());
}

// Unsigned integers and non-negative doubles are handled here, as values above the int64_t maximum
// would not survive the signed path. The rest goes through signedValue and wraps modulo 2^64, so
// -1 under "%u" prints 18446744073709551615.
uint64_t unsignedValue(const MVFormatArgument* argument)
{
    if (argument != nullptr) {
        if (const auto* value = std::get_if<uint64_t>(&argument->storage())) {
            return *value;
        }
        if (const auto* value = std::get_if<double>(&argument->storage())) {
            if (std::isfinite(*value) && *value >= 0) {
                return *value >= 1.8446744073709552e19 ? std::numeric_limits<uint64_t>::max()
                                                       : static_cast<uint64_t>(*value);
            }
        }
    }
    return static_cast<uint64_t>(signedValue(argument));
}

double doubleValue(const MVFormatArgument* argument)
{
    if (argument == nullptr) {
        return 0;
    }
    return std::visit(
        [](const auto& value) -> double {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return parsedNumber<double>(value);
            } else {
                return static_cast<double>(value);
            }
        },
        argument->storage());
}

std::string textValue(const MVFormatArgument* argument)
{
    if (argument == nullptr) {
        return {};
    }
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return value;
            } else if constexpr (std::is_same_v<T, double>) {
                return shortestDouble(value);
            } else {
                return std::to_string(value);
            }
        },
        argument->storage());
}

// Pads `body` (preceded by `prefix`: a sign or "0x") to the directive's width.
void appendPadded(
    std::string& out, const Directive& d, std::string_view prefix, std::string_view body, bool allowZeroPad)
{
    // Measured in code points, so accented or non-Latin text lines up by characters and not by
    // bytes.
    const size_t length = codePointCount(prefix) + codePointCount(body);
    const size_t width = static_cast<size_t>(d.width);
    // The comparison guards the unsigned subtraction, which would wrap to a huge count whenever
    // the text is wider than the field.
    const size_t padding = width > length ? width - length : 0;
    // Left alignment is tested first and so overrides the zero flag. For -42 in width 6 the three
    // branches give "-42   ", "-00042" and "   -42"; the prefix is passed separately so that zeros
    // can go between it and the digits.
    if (d.leftAlign) {
        out.append(prefix);
        out.append(body);
        out.append(padding, ' ');
    } else if (d.zeroPad && allowZeroPad) {
        out.append(prefix);
        out.append(padding, '0');
        out.append(body);
    } else {
        out.append(padding, ' ');
        out.append(prefix);
        out.append(body);
    }
}

void appendInteger(std::string& out, const Directive& d, const MVFormatArgument* argument)
{
    const char c = d.conversion;
    const bool isSigned = c == 'd' || c == 'i';
    bool negative = false;
    uint64_t magnitude = 0;
    if (isSigned) {
        const int64_t value = signedValue(argument);
        negative = value < 0;
        // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude
        // 2^63 has no signed counterpart.
        magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    } else {
        magnitude = unsignedValue(argument);
    }
    const int base = (c == 'x' || c == 'X') ? 16 : (c == 'o' ? 8 : 10);
    char buffer[72];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, base);
    std::string digits(buffer, result.ptr);
    if (c == 'X') {
        std::transform(digits.begin(), digits.end(), digits.begin(),
            [](char ch) { return ch >= 'a' && ch <= 'f' ? static_cast<char>(ch - 'a' + 'A') : ch; });
    }
    if (d.precision >= 0) {
        // As in C, an explicit precision of 0 prints the value 0 as no digits at all, though sign
        // and padding still apply.
        if (d.precision == 0 && magnitude == 0) {
            digits.clear();
        }
        // For integers the precision is a minimum digit count: "%.3d" with 7 gives "007".
        if (digits.size() < static_cast<size_t>(d.precision)) {
            digits.insert(0, static_cast<size_t>(d.precision) - digits.size(), '0');
        }
    }
    std::string prefix;
    if (isSigned) {
        if (negative) {
            prefix = "-";
        } else if (d.plusSign) {
            prefix = "+";
        } else if (d.spaceSign) {
            prefix = " ";
        }
    } else if (d.alternate && magnitude != 0) {
        if (c == 'x') {
            prefix = "0x";
        } else if (c == 'X') {
            // Octal has no separate prefix: its marker is a leading zero digit, added only if the
            // precision has not already put one there. Both "%#o" and "%#.3o" turn 8 into "010".
            prefix = "0X";
        } else if (c == 'o' && (digits.empty() || digits[0] != '0')) {
            digits.insert(0, 1, '0');
        }
    }
    // Any explicit precision switches zero padding off, so "%08.3d" with 7 gives five blanks and
    // "007".
    appendPadded(out, d, prefix, digits, d.precision < 0);
}

void appendFloat(std::string& out, const Directive& d, const MVFormatArgument* argument)
{
    const double value = doubleValue(argument);
    const char c = d.conversion;
    const bool upper = c == 'F' || c == 'E' || c == 'G';
    // signbit also catches negative zero, which prints as "-0.000000", while a NaN never shows a
    // minus. Sign and magnitude are split so that zero padding can go between them.
    const bool negative = std::signbit(value) && !std::isnan(value);
    const double magnitude = std::fabs(value);
    std::string body;
    if (std::isnan(value) || std::isinf(value)) {
        body = std::isnan(value) ? "nan" : "inf";
    } else {
        const int precision = std::min(d.precision < 0 ? 6 : d.precision, kMaximumFloatPrecision);
        std::chars_format style = std::chars_format::fixed;
        if (c == 'e' || c == 'E') {
            style = std::chars_format::scientific;
        } else if (c == 'g' || c == 'G') {
            style = std::chars_format::general;
        }
        // 309 integer digits at most, then the point and the capped precision.
        char buffer[512];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, style, precision);
        body.assign(buffer, result.ptr);
    }
    if (upper) {
        std::transform(body.begin(), body.end(), body.begin(),
            [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; });
    }
    std::string prefix;
    if (negative) {
        prefix = "-";
    } else if (d.plusSign) {
        prefix = "+";
    } else if (d.spaceSign) {
        prefix = " ";
    }
    // Zeros in front of "inf" or "nan" would make no sense, so those are padded with blanks even
    // under the zero flag.
    appendPadded(out, d, prefix, body, std::isfinite(value));
}

void appendText(std::string& out, const Directive& d, const MVFormatArgument* argument)
{
    std::string text;
    if (d.conversion == 'c' || d.conversion == 'C') {
        // For "%c" a text argument gives its first code point, while a number is taken as the code
        // point itself: 65 gives "A".
        if (argument != nullptr && std::holds_alternative<std::string>(argument->storage())) {
            text = std::string(codePointPrefix(std::get<std::string>(argument->storage()), 1));
        } else {
            appendUTF8(text, static_cast<uint32_t>(unsignedValue(argument) & 0xFFFFFFFFu));
        }
    } else {
        text = textValue(argument);
        if (d.precision >= 0) {
            // For text the precision is a maximum length in code points: "%.2s" cuts "été" to
            // "ét".
            text = std::string(codePointPrefix(text, static_cast<size_t>(d.precision)));
        }
    }
    appendPadded(out, d, {}, text, false);
}

} // namespace

std::string MVFormatString(std::string_view format, std::span<const MVFormatArgument> arguments)
{
    std::string out;
    out.reserve(format.size() + 16);
    size_t nextArgument = 0;
    size_t i = 0;
    while (i < format.size()) {
        const size_t percent = format.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, percent - i));
        const std::optional<Directive> directive = parseDirective(format, percent);
        if (!directive) {
            // Not a directive we know: keep the '%' and go on after it.
            out.push_back('%');
            // Only the '%' is consumed, so what follows is scanned afresh: in "%y%d" the "%y" is
            // copied and "%d" still takes the first argument.
            i = percent + 1;
            continue;
        }
        i = directive->end;
        if (directive->percent) {
            out.push_back('%');
            continue;
        }
        // An explicit position does not advance the counter. In "%2$@ %@" the second directive
        // therefore takes the first argument.
        const size_t index = directive->position >= 0 ? static_cast<size_t>(directive->position) : nextArgument++;
        // An index past the end becomes a null pointer, which the value conversions accept.
        const MVFormatArgument* argument = index < arguments.size() ? &arguments[index] : nullptr;
        switch (directive->conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            appendInteger(out, *directive, argument);
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            appendFloat(out, *directive, argument);
            break;
        default:
            appendText(out, *directive, argument);
            break;
        }
    }
    return out;
}

std::vector<MVFormatDirective> MVFormatDirectives(std::string_view format)
{
    std::vector<MVFormatDirective> directives;
    int64_t nextArgument = 0;
    size_t i = 0;
    while ((i = format.find('%', i)) != std::string_view::npos) {
        const std::optional<Directive> directive = parseDirective(format, i);
        if (!directive) {
            // An unknown directive is recorded as "?" with no argument, so it remains visible when
            // two formats are compared.
            directives.push_back({-1, "?"});
            ++i;
            continue;
        }
        i = directive->end;
        if (directive->percent) {
            directives.push_back({-1, "%"});
            continue;
        }
        // Must follow the numbering in MVFormatString, or the reported indexes would not be the
        // arguments really used. "%2$ld of %lu" yields {1, "ld"} and {0, "lu"}.
        const int64_t index = directive->position >= 0 ? directive->position : nextArgument++;
        directives.push_back({index, directive->length + directive->conversion});
    }
    return directives;
}
