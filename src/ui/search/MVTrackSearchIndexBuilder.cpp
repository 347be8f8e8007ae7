/*
 * Turns track records into an immutable search index. Each record becomes a document of four
 * fields, and each field keeps several spellings of its text: normalized, without spaces, split
 * into words, and in pinyin. The distinct spellings of a document serve as keys, and every single
 * unit and adjacent pair in them is entered in lists of track ordinals. Those lists are gathered
 * in plain tables for ASCII and in maps for the rest, then merged, checked for order and handed to
 * the index with the documents.
 */
#include "ui/search/MVTrackSearchIndexBuilder.h"

#include <algorithm>
#include <cstdint>

#include "platform/MVText.h"
#include "ui/search/MVTrackSearchText.h"

namespace {

// The file name without its extension, as the platform's path operations give it.
std::string mv_fileNameField(const std::optional<MVURL>& url)
{
    if (!url) {
        return std::string();
    }
    std::string name = url->lastPathComponent();
    std::string extension = url->pathExtension();
    if (!extension.empty()) {
        // The extra 1 removes the dot: "take.01.wav" has 11 characters and the extension 3, which
        // leaves the 7 of "take.01".
        name.resize(name.size() - extension.size() - 1);
    }
    return name;
}

// Collects pointers, not copies, so the strings must stay put and unchanged while the keys are in
// use. Dropping repeats saves scanning the same text again, as when a one-word field has equal
// compact and token forms.
void mv_appendKey(std::vector<const std::u16string*>& keys, const std::u16string& key)
{
    if (key.empty()) {
        return;
    }
    for (const std::u16string* existing : keys) {
        if (*existing == key) {
            return;
        }
    }
    keys.push_back(&key);
}

} // namespace

// A normalized "blue sky" gives the compact form "bluesky" and the tokens "blue" and "sky". The
// pinyin forms are made from the original text, not from the normalized one.
MVTrackSearchFieldIndex MVTrackSearchIndexBuilder::fieldIndexForValue(std::string_view value, int64_t kind)
{
    MVTrackSearchFieldIndex field;
    field.kind = kind;
    field.original = MVTextUTF16FromUTF8(value);
    field.normalized = MVTrackSearchNormalizedStringInternal(field.original);
    field.compact.reserve(field.normalized.size());
    for (char16_t unit : field.normalized) {
        if (unit != u' ') {
            field.compact.push_back(unit);
        }
    }
    // The tokens are the words of the normalized string: split it rather than normalize again.
    for (size_t start = 0; start < field.normalized.size();) {
        size_t end = field.normalized.find(u' ', start);
        if (end == std::u16string::npos) {
            end = field.normalized.size();
        }
        // Two spaces in a row, or one at either end, make an empty stretch, which must not become
        // a token.
        if (end > start) {
            field.tokens.push_back(field.normalized.substr(start, end - start));
        }
        start = end + 1;
    }
    field.compactTokens = MVTrackSearchCompactTokensFromTokens(field.tokens);
    field.pinyinFull = MVTrackSearchPinyinFullString(field.original);
    field.pinyinInitials = MVTrackSearchPinyinInitialsString(field.original);
    return field;
}

MVTrackSearchIndexPtr MVTrackSearchIndexBuilder::buildIndexWithSnapshotRecords(
    const std::vector<MVTrackSearchSourceSnapshot>& records)
{
    std::vector<MVTrackSearchDocumentPtr> documents;
    documents.reserve(records.size());
    MVTrackSearchIndex::BigramMap bigrams;
    MVTrackSearchIndex::BigramMap units;
    // Grams of ASCII units, the most frequent by far, go to plain tables first.
    std::vector<MVTrackSearchIndex::OrdinalList> asciiBigrams(128 * 128);
    std::vector<MVTrackSearchIndex::OrdinalList> asciiUnits(128);
    std::vector<const std::u16string*> keys;
    for (const MVTrackSearchSourceSnapshot& record : records) {
        if (record.stableOrdinal < 0 || record.stableOrdinal > INT32_MAX) {
            continue; // never made by a snapshot; an ordinal must index the track tables
        }
        auto document = std::make_shared<MVTrackSearchDocument>();
        document->fields[0] = fieldIndexForValue(record.title, MVTrackSearchFieldKindTitle);
        document->fields[1] = fieldIndexForValue(mv_fileNameField(record.fileURL), MVTrackSearchFieldKindFileName);
        document->fields[2] = fieldIndexForValue(record.playlistName, MVTrackSearchFieldKindPlaylistName);
        document->fields[3] = fieldIndexForValue(record.recordingDevice, MVTrackSearchFieldKindRecordingDevice);

        bool searchable = std::any_of(document->fields.begin(), document->fields.end(), [](const auto& field) {
            return !field.normalized.empty() || !field.pinyinFull.empty() || !field.pinyinInitials.empty();
        });
        // A skipped record leaves a gap in the ordinals, so a document's position in the list can
        // be lower than its stableOrdinal; the two must not be used for each other.
        if (!searchable) {
            continue;
        }
        // The pointers from the previous round refer to another document's fields, so they have to
        // go before this one is scanned.
        keys.clear();
        for (const MVTrackSearchFieldIndex& field : document->fields) {
            mv_appendKey(keys, field.compact);
            mv_appendKey(keys, field.pinyinFull);
            mv_appendKey(keys, field.pinyinInitials);
            for (const std::u16string& token : field.compactTokens) {
                mv_appendKey(keys, token);
            }
        }
        document->title = record.title;
        document->playlistName = record.playlistName;
        document->subtitle = record.subtitle;
        document->playlistIdentifier = record.playlistIdentifier;
        document->fileURL = record.fileURL;
        document->playlistIndex = record.playlistIndex;
        document->trackIndex = record.trackIndex;
        document->stableOrdinal = record.stableOrdinal;
        document->playable = record.playable;

        // Ordinals arrive in increasing order, so each list stays sorted by appending, and a
        // bigram shared by several keys of one track is entered once.
        const auto ordinal = static_cast<uint32_t>(record.stableOrdinal);
        // One document's grams are all entered before the next document's, so comparing with the
        // last entry is enough to catch repeats within a track.
        auto enter = [ordinal](MVTrackSearchIndex::OrdinalList& list) {
            if (list.empty() || list.back() != ordinal) {
                list.push_back(ordinal);
            }
        };
        for (const std::u16string* key : keys) {
            const std::u16string& text = *key;
            // A key of one unit has no pair and is entered only among the single units. Pairs from
            // a compact key also span word boundaries: "bluesky" enters "es".
            for (size_t i = 0; i + 1 < text.size(); ++i) {
                const char16_t first = text[i];
                const char16_t second = text[i + 1];
                // The two 7-bit values form the table slot: "ab" is 97 × 128 + 98 = 12514. A pair
                // with even one unit outside ASCII goes to the map.
                enter(first < 0x80 && second < 0x80 ? asciiBigrams[(first << 7) | second]
                                                    : bigrams[MVTrackSearchBigramKey(first, second)]);
            }
            for (char16_t unit : text) {
                enter(unit < 0x80 ? asciiUnits[unit] : units[unit]);
            }
        }
        documents.push_back(std::move(document));
    }
    for (size_t i = 0; i < asciiBigrams.size(); ++i) {
        if (!asciiBigrams[i].empty()) {
            // Undoes the slot arithmetic: 12514 >> 7 is 97 and 12514 & 0x7F is 98. The scan above
            // sends no ASCII pair to the map, so the list can be moved in whole rather than
            // merged.
            bigrams[MVTrackSearchBigramKey(static_cast<char16_t>(i >> 7), static_cast<char16_t>(i & 0x7F))]
                = std::move(asciiBigrams[i]);
        }
    }
    for (size_t i = 0; i < asciiUnits.size(); ++i) {
        if (!asciiUnits[i].empty()) {
            units[static_cast<uint32_t>(i)] = std::move(asciiUnits[i]);
        }
    }
    for (auto* map : {&bigrams, &units}) {
        for (auto& [gram, list] : *map) {
            // Records out of order can leave a list such as 7, 3, 7, which becomes 3, 7 here. A
            // list already sorted has no duplicates, because entering refuses a repeat of the last
            // ordinal.
            if (!std::is_sorted(list.begin(), list.end())) {
                std::sort(list.begin(), list.end());
                list.erase(std::unique(list.begin(), list.end()), list.end());
            }
            // The lists do not grow after this, so the spare capacity left by appending is given
            // back.
            list.shrink_to_fit();
        }
    }
    return std::make_shared<const MVTrackSearchIndex>(std::move(documents), std::move(bigrams), std::move(units));
}
