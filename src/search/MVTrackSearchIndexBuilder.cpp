#include "search/MVTrackSearchIndexBuilder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/MVText.h"
#include "search/MVTrackSearchText.h"

namespace {

// The file name without its extension (MVURL's lastPathComponent and pathExtension).
std::string mv_fileNameField(const std::optional<MVURL>& url)
{
    if (!url) {
        return std::string();
    }
    std::string name = url->lastPathComponent();
    std::string extension = url->pathExtension();
    if (!extension.empty()) {
        name.resize(name.size() - extension.size() - 1);
    }
    return name;
}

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

namespace {

// Distinct playlist names or devices remembered per chunk while indexing.
constexpr size_t kMaximumRepeatedValues = 4096;

// The documents and posting lists of one run of consecutive records.
struct IndexedChunk {
    std::vector<MVTrackSearchDocumentPtr> documents;
    MVTrackSearchIndex::BigramMap bigrams;
    MVTrackSearchIndex::BigramMap units;
    // Grams of ASCII units, the most frequent by far, go to plain tables first.
    std::vector<MVTrackSearchIndex::OrdinalList> asciiBigrams;
    std::vector<MVTrackSearchIndex::OrdinalList> asciiUnits;
};

void mv_indexRecords(
    const MVTrackSearchSourceSnapshot* begin, const MVTrackSearchSourceSnapshot* end, IndexedChunk& chunk)
{
    chunk.documents.reserve(static_cast<size_t>(end - begin));
    chunk.asciiBigrams.resize(128 * 128);
    chunk.asciiUnits.resize(128);
    std::vector<const std::u16string*> keys;
    // Playlist names and recording devices repeat from track to track: each distinct value is
    // derived once per chunk (a bounded number of them) and copied after that.
    std::array<std::unordered_map<std::string_view, MVTrackSearchFieldIndex>, 2> repeated;
    auto repeatedField = [&repeated](size_t slot, const std::string& value, int64_t kind) {
        auto& known = repeated[slot];
        auto found = known.find(value);
        if (found != known.end()) {
            return found->second;
        }
        MVTrackSearchFieldIndex field = MVTrackSearchIndexBuilder::fieldIndexForValue(value, kind);
        if (known.size() < kMaximumRepeatedValues) {
            known.emplace(value, field);
        }
        return field;
    };
    for (const MVTrackSearchSourceSnapshot* record = begin; record != end; ++record) {
        if (record->stableOrdinal < 0 || record->stableOrdinal > INT32_MAX) {
            continue; // never made by a snapshot; an ordinal must index the track tables
        }
        auto document = std::make_shared<MVTrackSearchDocument>();
        document->fields[0] = MVTrackSearchIndexBuilder::fieldIndexForValue(record->title, MVTrackSearchFieldKindTitle);
        document->fields[1] = MVTrackSearchIndexBuilder::fieldIndexForValue(
            mv_fileNameField(record->fileURL), MVTrackSearchFieldKindFileName);
        document->fields[2] = repeatedField(0, record->playlistName, MVTrackSearchFieldKindPlaylistName);
        document->fields[3] = repeatedField(1, record->recordingDevice, MVTrackSearchFieldKindRecordingDevice);

        bool searchable = std::any_of(document->fields.begin(), document->fields.end(), [](const auto& field) {
            return !field.normalized.empty() || !field.pinyinFull.empty() || !field.pinyinInitials.empty();
        });
        if (!searchable) {
            continue;
        }
        keys.clear();
        for (const MVTrackSearchFieldIndex& field : document->fields) {
            mv_appendKey(keys, field.compact);
            mv_appendKey(keys, field.pinyinFull);
            mv_appendKey(keys, field.pinyinInitials);
            for (const std::u16string& token : field.compactTokens) {
                mv_appendKey(keys, token);
            }
        }
        document->title = record->title;
        document->playlistName = record->playlistName;
        document->subtitle = record->subtitle;
        document->playlistIdentifier = record->playlistIdentifier;
        document->fileURL = record->fileURL;
        document->playlistIndex = record->playlistIndex;
        document->trackIndex = record->trackIndex;
        document->stableOrdinal = record->stableOrdinal;
        document->playable = record->playable;

        // Ordinals arrive in increasing order, so each list stays sorted by appending, and a
        // bigram shared by several keys of one track is entered once.
        const auto ordinal = static_cast<uint32_t>(record->stableOrdinal);
        auto enter = [ordinal](MVTrackSearchIndex::OrdinalList& list) {
            if (list.empty() || list.back() != ordinal) {
                list.push_back(ordinal);
            }
        };
        for (const std::u16string* key : keys) {
            const std::u16string& text = *key;
            for (size_t i = 0; i + 1 < text.size(); ++i) {
                const char16_t first = text[i];
                const char16_t second = text[i + 1];
                enter(first < 0x80 && second < 0x80 ? chunk.asciiBigrams[(first << 7) | second]
                                                    : chunk.bigrams[MVTrackSearchBigramKey(first, second)]);
            }
            for (char16_t unit : text) {
                enter(unit < 0x80 ? chunk.asciiUnits[unit] : chunk.units[unit]);
            }
        }
        // The original text and its words only led to the forms a search compares: ten thousand
        // tracks would keep megabytes of them.
        for (MVTrackSearchFieldIndex& field : document->fields) {
            std::u16string().swap(field.original);
            std::vector<std::u16string>().swap(field.tokens);
        }
        chunk.documents.push_back(std::move(document));
    }
}

// Appends a later chunk's list, entering an ordinal that ends one list and starts the next once,
// as one pass over all records would.
void mv_appendOrdinals(MVTrackSearchIndex::OrdinalList& list, const MVTrackSearchIndex::OrdinalList& later)
{
    auto from = later.begin();
    if (from != later.end() && !list.empty() && list.back() == *from) {
        ++from;
    }
    list.insert(list.end(), from, later.end());
}

// Records per worker below which more threads cost more than they save.
constexpr size_t kRecordsPerThread = 4096;
constexpr size_t kMaximumThreads = 8;

} // namespace

MVTrackSearchIndexPtr MVTrackSearchIndexBuilder::buildIndexWithSnapshotRecords(
    const std::vector<MVTrackSearchSourceSnapshot>& records)
{
    const size_t hardware = std::max<size_t>(1, std::thread::hardware_concurrency());
    return buildIndexWithSnapshotRecords(
        records, std::clamp<size_t>(records.size() / kRecordsPerThread, 1, std::min(hardware, kMaximumThreads)));
}

MVTrackSearchIndexPtr MVTrackSearchIndexBuilder::buildIndexWithSnapshotRecords(
    const std::vector<MVTrackSearchSourceSnapshot>& records, size_t threadCount)
{
    // Records are indexed in consecutive chunks on several threads, then the chunks' lists are
    // joined in record order: the same lists one pass would make.
    const size_t threads = std::max<size_t>(1, std::min(threadCount, std::max<size_t>(1, records.size())));
    std::vector<IndexedChunk> chunks(threads);
    const MVTrackSearchSourceSnapshot* first = records.data();
    auto chunkBounds = [&](size_t index) {
        return std::pair{first + records.size() * index / threads, first + records.size() * (index + 1) / threads};
    };
    {
        std::vector<std::thread> workers;
        for (size_t index = 1; index < threads; ++index) {
            try {
                workers.emplace_back([&, index] {
                    const auto [begin, end] = chunkBounds(index);
                    mv_indexRecords(begin, end, chunks[index]);
                });
            } catch (const std::system_error&) {
                // No thread to be had: this thread indexes that chunk after its own.
                break;
            }
        }
        const auto [begin, end] = chunkBounds(0);
        mv_indexRecords(begin, end, chunks[0]);
        for (size_t index = workers.size() + 1; index < threads; ++index) {
            const auto [restBegin, restEnd] = chunkBounds(index);
            mv_indexRecords(restBegin, restEnd, chunks[index]);
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
    }

    IndexedChunk& joined = chunks[0];
    size_t documentCount = 0;
    size_t bigramCount = 0;
    size_t unitCount = 0;
    for (const IndexedChunk& chunk : chunks) {
        documentCount += chunk.documents.size();
        bigramCount += chunk.bigrams.size();
        unitCount += chunk.units.size();
    }
    joined.documents.reserve(documentCount);
    if (threads > 1) {
        // An upper bound: no rehashing while the chunks' grams come in.
        joined.bigrams.reserve(bigramCount);
        joined.units.reserve(unitCount);
    }
    for (size_t index = 1; index < threads; ++index) {
        IndexedChunk& chunk = chunks[index];
        joined.documents.insert(joined.documents.end(), std::make_move_iterator(chunk.documents.begin()),
            std::make_move_iterator(chunk.documents.end()));
        for (size_t i = 0; i < joined.asciiBigrams.size(); ++i) {
            mv_appendOrdinals(joined.asciiBigrams[i], chunk.asciiBigrams[i]);
        }
        for (size_t i = 0; i < joined.asciiUnits.size(); ++i) {
            mv_appendOrdinals(joined.asciiUnits[i], chunk.asciiUnits[i]);
        }
        for (auto [map, later] : {std::pair{&joined.bigrams, &chunk.bigrams}, std::pair{&joined.units, &chunk.units}}) {
            for (auto& [gram, list] : *later) {
                auto [slot, inserted] = map->try_emplace(gram);
                if (inserted) {
                    slot->second = std::move(list);
                } else {
                    mv_appendOrdinals(slot->second, list);
                }
            }
        }
        chunk = IndexedChunk();
    }
    MVTrackSearchIndex::BigramMap& bigrams = joined.bigrams;
    MVTrackSearchIndex::BigramMap& units = joined.units;
    for (size_t i = 0; i < joined.asciiBigrams.size(); ++i) {
        if (!joined.asciiBigrams[i].empty()) {
            bigrams[MVTrackSearchBigramKey(static_cast<char16_t>(i >> 7), static_cast<char16_t>(i & 0x7F))]
                = std::move(joined.asciiBigrams[i]);
        }
    }
    for (size_t i = 0; i < joined.asciiUnits.size(); ++i) {
        if (!joined.asciiUnits[i].empty()) {
            units[static_cast<uint32_t>(i)] = std::move(joined.asciiUnits[i]);
        }
    }
    for (auto* map : {&bigrams, &units}) {
        for (auto& [gram, list] : *map) {
            if (!std::is_sorted(list.begin(), list.end())) {
                std::sort(list.begin(), list.end());
                list.erase(std::unique(list.begin(), list.end()), list.end());
            }
            list.shrink_to_fit();
        }
    }
    return std::make_shared<const MVTrackSearchIndex>(
        std::move(joined.documents), std::move(bigrams), std::move(units));
}
