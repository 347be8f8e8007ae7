/*
 * Brings the values given to a playlist item into one normal form and builds the signature of its
 * file. The overloads that take a stored value check its type first, then apply the same rule as
 * the typed overloads. Role keys stand or fall together, while an unusable colour label drops out
 * alone. The only changing state is the last role key answer, kept per thread.
 */
#include "library/MVPlaylistItemNormalization.h"

#include "foundation/MVFileLocation.h"
#include "foundation/MVSecurityScopedAccess.h"
#include "media/MVChannelRoleKeys.h"
#include "platform/MVText.h"

const std::string MVPlaylistItemMetadataSignatureTag = "audio-metadata-v8";

namespace {

constexpr int64_t kFirstFinderLabel = 1;
constexpr int64_t kLastFinderLabel = 7;

// Case and outer white space do not count: " lfe " and "LFE" give the same key.
std::string normalizedKey(std::string_view key)
{
    return MVTextUppercase(MVTextTrimmingWhitespaceAndNewlines(key));
}

// All or nothing: one unusable key empties the whole list.
std::vector<std::string> computeCanonicalRoleKeys(const std::vector<std::string>& keys)
{
    std::vector<std::string> collected;
    collected.reserve(keys.size());
    for (const std::string& key : keys) {
        std::string normalized = normalizedKey(key);
        // The check sees the normalised key, so " ch3 " is caught as "CH3" and empties the list.
        if (normalized.empty() || MVPlaylistItemRoleKeyLooksGeneric(normalized)) {
            return {};
        }
        collected.push_back(std::move(normalized));
    }
    std::vector<std::string> canonical = MVCanonicalSourceRoleKeysForSemanticLayout(collected, collected.size());
    // A result of another length could no longer be matched to the given keys one for one, so it
    // is refused as a whole.
    if (canonical.size() != collected.size()) {
        return {};
    }
    return canonical;
}

// The tracks of a playlist mostly share one layout, and a load reads a hundred thousand of
// them: each thread keeps its last answer (the rules are pure functions of the keys).
std::vector<std::string> canonicalRoleKeys(const std::vector<std::string>& keys)
{
    struct Last {
        std::vector<std::string> keys;
        std::vector<std::string> canonical;
    };
    // Being thread-local, the entry needs no lock.
    thread_local std::optional<Last> last;
    // The raw keys are compared, in order and by exact spelling: {"l"} after {"L"} is worked out
    // again.
    if (!last.has_value() || last->keys != keys) {
        // Keys and answer are replaced together, so the entry cannot pair one list with another's
        // result.
        last = Last{keys, computeCanonicalRoleKeys(keys)};
    }
    // Returned as a copy, so a caller that changes its list leaves the kept answer alone.
    return last->canonical;
}

bool isFinderLabel(int64_t number)
{
    return number >= kFirstFinderLabel && number <= kLastFinderLabel;
}

// Keeps the first occurrence of each number: 3, 9, 3, 1 gives 3, 1. The list holds at most seven
// entries, so a linear search is enough.
void appendLabel(std::vector<int64_t>& labels, int64_t number)
{
    if (!isFinderLabel(number)) {
        return;
    }
    for (const int64_t existing : labels) {
        if (existing == number) {
            return;
        }
    }
    labels.push_back(number);
}

} // namespace

std::optional<MVURL> MVPlaylistItemNormalizedFileURL(const std::optional<MVURL>& url)
{
    return MVNormalizedFileURL(url);
}

std::vector<std::string> MVPlaylistItemNormalizedSourceChannelRoleKeys(const MVValue& value)
{
    const MVValue::Array* array = value.arrayIf();
    if (array == nullptr) {
        return {};
    }
    std::vector<std::string> keys;
    keys.reserve(array->size());
    for (const MVValue& element : *array) {
        const std::string* key = element.stringIf();
        if (key == nullptr) {
            // One element that is not a text empties the whole list; leaving it out would shift
            // the keys after it to other channels.
            return {};
        }
        keys.push_back(*key);
    }
    return canonicalRoleKeys(keys);
}

std::vector<std::string> MVPlaylistItemNormalizedSourceChannelRoleKeys(
    const std::optional<std::vector<std::string>>& keys)
{
    if (!keys.has_value()) {
        return {};
    }
    return canonicalRoleKeys(*keys);
}

bool MVPlaylistItemRoleKeyLooksGeneric(std::string_view key)
{
    // Normalised here as well, since callers may pass a key as it was given.
    const std::string normalized = normalizedKey(key);
    // At least one character must follow the prefix: "CH" alone is not generic, "CH1" is.
    if (normalized.size() < 3 || !normalized.starts_with("CH")) {
        return false;
    }
    bool allDigits = true;
    // Walks code points, not bytes, because digits of other scripts take several bytes in UTF-8.
    // Each step overwrites allDigits, so the walk has to end at the first non-digit: in "CHA1" the
    // later 1 would otherwise turn the answer back to true.
    MVTextForEachCodePoint(std::string_view(normalized).substr(2), [&](char32_t c) {
        allDigits = MVTextIsDecimalDigit(c);
        return allDigits;
    });
    return allDigits;
}

std::vector<int64_t> MVPlaylistItemNormalizedFinderLabelNumbers(const MVValue& value)
{
    const MVValue::Array* array = value.arrayIf();
    if (array == nullptr) {
        return {};
    }
    std::vector<int64_t> labels;
    for (const MVValue& element : *array) {
        // Numbers and texts answer an integer value; anything else counts as 0 and drops out.
        const int64_t number = (element.isNumber() || element.isString()) ? element.integerValue() : 0;
        appendLabel(labels, number);
    }
    return labels;
}

std::vector<int64_t> MVPlaylistItemNormalizedFinderLabelNumbers(const std::vector<int64_t>& numbers)
{
    std::vector<int64_t> labels;
    for (const int64_t number : numbers) {
        appendLabel(labels, number);
    }
    return labels;
}

std::optional<std::string> MVPlaylistItemNormalizedTrackNote(const MVValue* value)
{
    // The null test comes first, so an absent value reads like one of the wrong type.
    if (value == nullptr || !value->isString()) {
        return std::nullopt;
    }
    return MVPlaylistItemNormalizedTrackNote(std::optional<std::string>(*value->stringIf()));
}

// Line breaks are replaced first and the ends trimmed afterwards, so "Solo\nquiet\n" becomes "Solo
// quiet", and a note of line breaks alone ends up as none.
std::optional<std::string> MVPlaylistItemNormalizedTrackNote(const std::optional<std::string>& note)
{
    if (!note.has_value()) {
        return std::nullopt;
    }
    std::string joined;
    joined.reserve(note->size());
    MVTextForEachCodePoint(*note, [&](char32_t c) {
        MVTextAppendUTF8(joined, MVTextIsNewline(c) ? U' ' : c);
        return true;
    });
    std::string trimmed = MVTextTrimmingWhitespaceAndNewlines(joined);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<std::string> MVPlaylistItemResolvedMetadataSignatureForFileURL(const std::optional<MVURL>& url)
{
    // The path is normalised before access is prepared, and the facts below are read from the
    // prepared URL, not from the one passed in.
    const std::optional<MVURL> prepared = MVPrepareFileURLForPersistentReadAccess(MVPlaylistItemNormalizedFileURL(url));
    if (!prepared.has_value() || !prepared->isFileURL()) {
        return std::nullopt;
    }
    const std::optional<MVFileSizeAndModificationTime> facts = MVRegularFileSizeAndModificationTime(prepared->path());
    if (!facts.has_value()) {
        return std::nullopt;
    }
    // The content itself is not read: a change of size or modification time gives a new signature,
    // and so does a new tag.
    return MVFormatFileSizeAndModificationTime(facts->size, facts->modificationTime) + "|"
        + MVPlaylistItemMetadataSignatureTag;
}
