/*
 * Turns the tag attributes of a file into label numbers from 1 to 7.
 * MVFinderLabelNumbersForFileURL drives the rest: it fetches raw attribute bytes with getxattr,
 * decodes the first Finder tag attribute it can read as a property list, and turns to the
 * comma-separated XDG attribute when that gives no label. Both decoders use the same number parser
 * and collect through appendOnce, so the first mention of a label fixes its place in the result.
 * Failures end in an empty optional or an empty vector, not in an error.
 */
#include "foundation/MVFinderTags.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <sys/xattr.h>

#include "platform/MVPlist.h"

const char* const MVFinderUserTagsAttributeName = "com.apple.metadata:_kMDItemUserTags";
const char* const MVFinderUserTagsAttributeNames[3] = {"user.com.apple.metadata:_kMDItemUserTags",
    "osx.com.apple.metadata:_kMDItemUserTags", "com.apple.metadata:_kMDItemUserTags"};
const char* const MVXDGTagsAttributeName = "user.xdg.tags";

namespace {

// Attributes larger than this are not tag lists; refuse them rather than allocate.
constexpr ssize_t kMaximumAttributeSize = 1 << 20;

void appendOnce(std::vector<int>& labels, int label)
{
    // A linear search is enough: callers pass only labels 1 to 7, so the list holds at most seven
    // entries.
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) {
        labels.push_back(label);
    }
}

// The integer a text starts with: leading blanks, an optional sign, then digits (saturating).
int64_t leadingIntegerValue(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Stays 0 when no digit follows, as for "Work"; the caller then rejects it as outside 1 to 7.
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The limit leaves room for value * 10 + 9, so the arithmetic cannot overflow. Once at
        // INT64_MAX, further digits keep it there, and its negation still fits.
        value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

std::optional<int> labelForColourName(std::string_view name)
{
    std::string lower;
    for (const char c : name) {
        // The cast is needed where char is signed: std::tolower is undefined for the negative
        // values that non-ASCII bytes would give.
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    static const std::pair<const char*, int> kNames[] = {
        {"gray", 1}, {"grey", 1}, {"green", 2}, {"purple", 3}, {"blue", 4}, {"yellow", 5}, {"red", 6}, {"orange", 7}};
    for (const auto& [colour, label] : kNames) {
        if (lower == colour) {
            return label;
        }
    }
    return std::nullopt;
}

std::string_view trimmedBlanks(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::optional<MVValue::Data> MVFinderExtendedAttributeDataForFileURL(const std::optional<MVURL>& url, const char* name)
{
    if (!url.has_value() || !url->isFileURL() || url->path().empty()) {
        return std::nullopt;
    }
    const ssize_t size = ::getxattr(url->path().c_str(), name, nullptr, 0);
    if (size <= 0 || size > kMaximumAttributeSize) {
        return std::nullopt;
    }
    MVValue::Data data(static_cast<size_t>(size));
    // The attribute can change between the two calls. If it outgrew the buffer, getxattr fails and
    // the result is none; if it shrank, the resize below drops the unused tail.
    const ssize_t read = ::getxattr(url->path().c_str(), name, data.data(), data.size());
    if (read <= 0) {
        return std::nullopt;
    }
    data.resize(static_cast<size_t>(read));
    return data;
}

std::optional<int> MVFinderParsedLabelNumberFromTagString(std::string_view tag)
{
    if (tag.empty()) {
        return std::nullopt;
    }
    // "Work\n6" gives label 6. Without a line feed the whole tag is read, so "3" gives 3, while
    // "Work" and "12" give none.
    const size_t lineFeed = tag.rfind('\n');
    const std::string_view last = lineFeed == std::string_view::npos ? tag : tag.substr(lineFeed + 1);
    const int64_t value = leadingIntegerValue(last);
    if (value < 1 || value > 7) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<std::vector<int>> MVFinderDecodedLabelNumbersFromExtendedAttributeData(
    const std::optional<MVValue::Data>& data)
{
    if (!data.has_value() || data->empty() || data->size() > static_cast<size_t>(kMaximumAttributeSize)) {
        return std::nullopt;
    }
    const MVResult<MVValue> parsed = MVPlist::parse(*data);
    if (!parsed.ok() || !parsed->isArray()) {
        return std::nullopt;
    }
    std::vector<int> labels;
    for (const MVValue& item : *parsed->arrayIf()) {
        if (!item.isString()) {
            continue;
        }
        if (const std::optional<int> label = MVFinderParsedLabelNumberFromTagString(*item.stringIf())) {
            appendOnce(labels, *label);
        }
    }
    // May be empty, which means a readable array without any label; none means the bytes could not
    // be read as an array.
    return labels;
}

std::vector<int> MVFinderLabelNumbersFromXDGTags(std::string_view tags)
{
    std::vector<int> labels;
    size_t start = 0;
    // The bound is inclusive so that an empty tag list or the empty piece after a last comma is a
    // normal pass; start then becomes size + 1 and ends the loop. "red, 3" gives 6, then 3.
    while (start <= tags.size()) {
        size_t end = tags.find(',', start);
        if (end == std::string_view::npos) {
            end = tags.size();
        }
        const std::string_view tag = trimmedBlanks(tags.substr(start, end - start));
        // The number is tried before the colour, and a colour must be the whole trimmed tag: "2
        // red" gives 2, "dark red" gives nothing.
        std::optional<int> label = MVFinderParsedLabelNumberFromTagString(tag);
        if (!label.has_value()) {
            label = labelForColourName(tag);
        }
        if (label.has_value()) {
            appendOnce(labels, *label);
        }
        start = end + 1;
    }
    return labels;
}

std::vector<int> MVFinderLabelNumbersForFileURL(const std::optional<MVURL>& url)
{
    if (!url.has_value() || !url->isFileURL()) {
        return {};
    }
    for (const char* name : MVFinderUserTagsAttributeNames) {
        std::optional<MVValue::Data> data = MVFinderExtendedAttributeDataForFileURL(url, name);
        if (!data.has_value()) {
            continue;
        }
        const std::optional<std::vector<int>> fromFinderTags
            = MVFinderDecodedLabelNumbersFromExtendedAttributeData(data);
        if (fromFinderTags.has_value() && !fromFinderTags->empty()) {
            return *fromFinderTags;
        }
        // Only the first attribute that yields bytes is decoded. When it holds no label, the
        // remaining names are skipped and the XDG tags decide.
        break;
    }
    const std::optional<MVValue::Data> xdgTags = MVFinderExtendedAttributeDataForFileURL(url, MVXDGTagsAttributeName);
    if (!xdgTags.has_value()) {
        return {};
    }
    return MVFinderLabelNumbersFromXDGTags(
        std::string_view(reinterpret_cast<const char*>(xdgTags->data()), xdgTags->size()));
}
