/*
 * Turns the row numbers of a drag into text and reads such text back. The track encoder writes a
 * JSON object; the index set encoder writes a plain comma list. The track decoder tries JSON first
 * and hands a text that is no JSON object to the list decoder, so it understands both forms. Both
 * decoders drop negative numbers and collect into a set, so the order and repetition of rows in
 * the text do not matter. Neither knows how long the list is: the upper bound is applied
 * separately, by MVListCoordinatorValidatedDragIndexes.
 */
#include "tracklist/MVTrackDragPayloads.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

namespace {

// A text's integer value: leading white space and one sign allowed, reading stops at the first
// other character, no leading digits read as 0, values beyond the range saturate.
int64_t integerValueOfText(std::string_view text)
{
    size_t start = 0;
    while (start < text.size()
        && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\r'
            || text[start] == '\f' || text[start] == '\v')) {
        ++start;
    }
    bool negative = false;
    if (start < text.size() && (text[start] == '+' || text[start] == '-')) {
        negative = text[start] == '-';
        ++start;
    }
    // Only the run of digits goes to the conversion, since the sign was taken off above. For "
    // -12abc" start ends at 2 and end at 4, so "12" is converted and the result is -12.
    size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    if (end == start) {
        return 0;
    }
    uint64_t magnitude = 0;
    const auto [stop, error] = std::from_chars(text.data() + start, text.data() + end, magnitude);
    (void)stop;
    constexpr uint64_t largest = uint64_t(std::numeric_limits<int64_t>::max());
    // On overflow from_chars leaves magnitude at 0, so the error has to be tested as well as the
    // size. The text "-9223372036854775808" also comes through here, its magnitude being one above
    // the largest, and gets its exact value from the minimum.
    if (error == std::errc::result_out_of_range || magnitude > largest) {
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    return negative ? -int64_t(magnitude) : int64_t(magnitude);
}

// The integer value of a JSON entry: numbers (truncated), true and false as 1 and 0, texts read
// as above; nothing for null, objects and arrays.
std::optional<int64_t> integerValueOfJSON(const nlohmann::json& value)
{
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_integer()) {
        return value.get<int64_t>();
    }
    if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        return number > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                      : int64_t(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // NaN fails both range comparisons below and would reach the cast, which is undefined for
        // it.
        if (std::isnan(number)) {
            return 0;
        }
        // This constant is 2 to the power 63 as a double, one more than int64_t can hold, so
        // equality has to saturate too. Below it the cast drops the fraction: 3.9 gives 3 and -3.9
        // gives -3.
        if (number >= 9.2233720368547758e18) {
            return std::numeric_limits<int64_t>::max();
        }
        if (number <= -9.2233720368547758e18) {
            return std::numeric_limits<int64_t>::min();
        }
        return int64_t(number);
    }
    if (value.is_string()) {
        return integerValueOfText(value.get_ref<const std::string&>());
    }
    return std::nullopt;
}

} // namespace

std::string MVListCoordinatorEncodedIndexSet(const std::set<int64_t>& rows)
{
    std::string text;
    for (const int64_t row : rows) {
        // Each row writes at least one digit, so an empty text means that this is the first row
        // and needs no comma.
        if (!text.empty()) {
            text += ',';
        }
        // An unsigned 64-bit number has at most 20 digits, so the buffer cannot run out. to_chars
        // writes no terminating zero, hence the append up to result.ptr.
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, uint64_t(row));
        text.append(digits, result.ptr);
    }
    return text;
}

std::string MVListCoordinatorEncodedTrackDragPayload(const std::set<int64_t>& rows, int64_t sourcePlaylistIndex)
{
    if (rows.empty()) {
        return {};
    }
    nlohmann::json payload = nlohmann::json::object();
    payload["sourcePlaylistIndex"] = sourcePlaylistIndex;
    nlohmann::json list = nlohmann::json::array();
    for (const int64_t row : rows) {
        list.push_back(row);
    }
    payload["rows"] = std::move(list);
    // The text has no spaces or line breaks: rows 0 and 3 from playlist 2 give
    // {"rows":[0,3],"sourcePlaylistIndex":2}.
    std::string text = payload.dump();
    return text.empty() ? MVListCoordinatorEncodedIndexSet(rows) : text;
}

std::set<int64_t> MVListCoordinatorDecodedIndexSet(std::string_view text)
{
    std::set<int64_t> rows;
    if (text.empty()) {
        return rows;
    }
    size_t start = 0;
    // The piece after the last comma is read too, even when it is empty, and an empty piece counts
    // as 0: "4,2,4," gives the rows 0, 2 and 4.
    for (;;) {
        const size_t comma = text.find(',', start);
        const int64_t value = integerValueOfText(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (value >= 0) {
            rows.insert(value);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return rows;
}

std::set<int64_t> MVListCoordinatorDecodedTrackDragIndexes(std::string_view text, int64_t* sourcePlaylistIndex)
{
    // Set before anything can return, so the caller finds MVNotFound after an empty text, a plain
    // row list, or an object whose index is absent or has no integer value.
    if (sourcePlaylistIndex) {
        *sourcePlaylistIndex = MVNotFound;
    }
    if (text.empty()) {
        return {};
    }
    // With false as the last argument a syntax error gives a discarded value instead of an
    // exception. "0,3,4" is discarded, while "5" is valid JSON but no object; both go on to the
    // list decoder.
    const nlohmann::json payload = nlohmann::json::parse(text, nullptr, false);
    if (payload.is_discarded() || !payload.is_object()) {
        return MVListCoordinatorDecodedIndexSet(text);
    }
    if (sourcePlaylistIndex) {
        if (const auto found = payload.find("sourcePlaylistIndex"); found != payload.end()) {
            if (const std::optional<int64_t> index = integerValueOfJSON(*found)) {
                *sourcePlaylistIndex = *index;
            }
        }
    }
    std::set<int64_t> rows;
    const auto list = payload.find("rows");
    // An object without a usable row array gives no rows, yet the playlist index read above stays
    // set.
    if (list == payload.end() || !list->is_array()) {
        return rows;
    }
    for (const nlohmann::json& entry : *list) {
        // Entries without an integer value, such as null or a nested array, are skipped one by one
        // and the rest of the array still counts.
        if (const std::optional<int64_t> row = integerValueOfJSON(entry); row && *row >= 0) {
            rows.insert(*row);
        }
    }
    return rows;
}

std::set<int64_t> MVListCoordinatorValidatedDragIndexes(const std::set<int64_t>& rows, int64_t count)
{
    std::set<int64_t> kept;
    if (count <= 0) {
        return kept;
    }
    // Only the upper bound is tested here; the decoders have already dropped negative rows. With a
    // count of 4, the rows 1, 3 and 4 become 1 and 3.
    for (const int64_t row : rows) {
        if (row < count) {
            kept.insert(row);
        }
    }
    return kept;
}
