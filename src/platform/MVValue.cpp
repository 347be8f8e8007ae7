/*
 * Implements the converting reads of a property-list value. numberValue turns booleans, numbers
 * and numeric text into a double, which doubleValue returns directly; integerValue tries exact
 * routes first, and boolValue uses integerValue for text. Kinds that do not convert fall back to
 * zero, false, an empty string or a null pointer.
 */
#include "platform/MVValue.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Parses the number a text starts with, so numeric text reads as its number: leading
// blanks are skipped, then an optional sign, digits and an optional fraction and exponent.
std::optional<double> parseLeadingNumber(const std::string& text)
{
    size_t start = 0;
    while (start < text.size()
        && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\r')) {
        ++start;
    }
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    // std::from_chars accepts a leading minus but not a plus, so the plus is skipped by hand.
    if (first < last && *first == '+') {
        ++first;
    }
    double value = 0;
    // Parsing stops at the first character that does not fit, so "12abc" gives 12. A number
    // outside the range of a double, such as "1e999", gives nothing.
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<double> MVValue::numberValue() const
{
    switch (kind()) {
    case Kind::Boolean:
        return *booleanIf() ? 1.0 : 0.0;
    case Kind::Integer:
        return static_cast<double>(*integerIf());
    case Kind::Real:
        return *realIf();
    case Kind::String:
        return parseLeadingNumber(*stringIf());
    default:
        return std::nullopt;
    }
}

int64_t MVValue::integerValue() const
{
    if (const int64_t* i = integerIf()) {
        return *i;
    }
    if (const bool* b = booleanIf()) {
        return *b ? 1 : 0;
    }
    if (const std::string* s = stringIf()) {
        // Integer text reads exactly, beyond the 53 bits a double holds.
        size_t start = s->find_first_not_of(" \t\r\n");
        if (start != std::string::npos) {
            const char* first = s->data() + start;
            if (*first == '+') {
                ++first;
            }
            int64_t exact = 0;
            const auto r = std::from_chars(first, s->data() + s->size(), exact);
            // Text that goes on with a fraction or exponent is left to the double route: "1.5e3"
            // would stop at 1 here but reads as 1500 below. Integers too large for 64 bits also go
            // there and are clamped.
            if (r.ec == std::errc()
                && (r.ptr == s->data() + s->size() || (*r.ptr != '.' && *r.ptr != 'e' && *r.ptr != 'E'))) {
                return exact;
            }
        }
    }
    const std::optional<double> number = numberValue();
    if (!number || std::isnan(*number)) {
        return 0;
    }
    // The limit is 2^63, one above the largest int64_t. Converting a double outside the range is
    // undefined, so such values are clamped before the cast.
    if (*number >= 9.2233720368547758e18) {
        return std::numeric_limits<int64_t>::max();
    }
    if (*number <= -9.2233720368547758e18) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(*number);
}

double MVValue::doubleValue() const
{
    return numberValue().value_or(0.0);
}

bool MVValue::boolValue() const
{
    if (const bool* b = booleanIf()) {
        return *b;
    }
    if (const std::string* s = stringIf()) {
        // Text reads as YES for "Y", "y", "T", "t" or a non-zero number at its start.
        const size_t start = s->find_first_not_of(" \t\r\n");
        if (start == std::string::npos) {
            return false;
        }
        const char c = (*s)[start];
        if (c == 'Y' || c == 'y' || c == 'T' || c == 't') {
            return true;
        }
        return integerValue() != 0;
    }
    const std::optional<double> number = numberValue();
    // NaN compares unequal to zero, so it needs its own test to read as false.
    return number && *number != 0.0 && !std::isnan(*number);
}

const std::string& MVValue::stringValue() const
{
    // Static, so the returned reference stays valid after the call.
    static const std::string empty;
    const std::string* s = stringIf();
    return s ? *s : empty;
}

const MVValue* MVValue::find(const std::string& key) const
{
    const Dictionary* d = dictionaryIf();
    if (d == nullptr) {
        return nullptr;
    }
    const auto it = d->find(key);
    // The pointer refers into this value's own dictionary and is valid only while that entry
    // exists.
    return it == d->end() ? nullptr : &it->second;
}
