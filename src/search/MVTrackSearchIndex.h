#pragma once

// The immutable search snapshot and index. A snapshot record is one playlist item as the search
// sees it, taken on the thread that owns the playlists; the index gives each record its four
// searchable fields in every derived form and maps each bigram of the searchable keys to the
// stable ordinals of the tracks holding it. Built whole, replaced whole, read by any number of
// searches at once.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/MVURL.h"

// Field kinds, in the order every document lists its fields.
inline constexpr int64_t MVTrackSearchFieldKindTitle = 0;
inline constexpr int64_t MVTrackSearchFieldKindFileName = 1;
inline constexpr int64_t MVTrackSearchFieldKindPlaylistName = 2;
inline constexpr int64_t MVTrackSearchFieldKindRecordingDevice = 3;
inline constexpr size_t MVTrackSearchFieldCount = 4;

struct MVTrackSearchSourceSnapshot {
    std::string title;
    std::string playlistName;
    std::string subtitle;
    std::string playlistIdentifier;
    std::optional<MVURL> fileURL;
    int64_t playlistIndex = 0;
    int64_t trackIndex = 0;
    int64_t stableOrdinal = 0;
    bool playable = false;
    std::string recordingDevice;
};
using MVTrackSearchSnapshotRecords = std::shared_ptr<const std::vector<MVTrackSearchSourceSnapshot>>;

// One field in every form. `original` and `tokens` lead to the others: an indexed document keeps
// neither (empty), only what a search compares.
struct MVTrackSearchFieldIndex {
    int64_t kind = 0;
    std::u16string original;
    std::u16string normalized;
    std::u16string compact;
    std::vector<std::u16string> tokens;
    std::vector<std::u16string> compactTokens;
    std::u16string pinyinFull;
    std::u16string pinyinInitials;
};

struct MVTrackSearchDocument {
    std::string title;
    std::string playlistName;
    std::string subtitle;
    std::string playlistIdentifier;
    std::optional<MVURL> fileURL;
    int64_t playlistIndex = 0;
    int64_t trackIndex = 0;
    int64_t stableOrdinal = 0;
    bool playable = false;
    std::array<MVTrackSearchFieldIndex, MVTrackSearchFieldCount> fields;
};
using MVTrackSearchDocumentPtr = std::shared_ptr<const MVTrackSearchDocument>;

class MVTrackSearchIndex {
public:
    // Sorted, distinct stable ordinals of the documents whose keys hold one bigram.
    using OrdinalList = std::vector<uint32_t>;
    using BigramMap = std::unordered_map<uint32_t, OrdinalList>;

    MVTrackSearchIndex() = default;
    // `units` maps each UTF-16 unit of the keys as `bigrams` maps their bigrams: it narrows the
    // tracks a query of one-unit words can match.
    MVTrackSearchIndex(std::vector<MVTrackSearchDocumentPtr> documents, BigramMap bigrams, BigramMap units = {});

    // In snapshot order; a record without searchable content has none, so positions and ordinals
    // can differ.
    const std::vector<MVTrackSearchDocumentPtr>& documents() const { return m_documents; }
    // The document bearing a stable ordinal; null when that record had none.
    const MVTrackSearchDocumentPtr& documentWithStableOrdinal(int64_t ordinal) const;
    // One above the highest stable ordinal of a document (0 without documents).
    size_t ordinalLimit() const { return m_positionByOrdinal.size(); }

    // The four compared forms of one field of the document at `position` (normalized, compact,
    // romanised full, initials), read from one buffer in document order so that a scan over every
    // document reads memory in sequence.
    struct FieldForms {
        std::u16string_view normalized;
        std::u16string_view compact;
        std::u16string_view pinyinFull;
        std::u16string_view pinyinInitials;
    };
    FieldForms fieldForms(size_t position, size_t field) const;
    // The position in `documents()` of a stable ordinal; -1 when it has no document.
    int64_t positionForOrdinal(int64_t ordinal) const;

    // The ordinals for a bigram key (see MVTrackSearchBigramKey); null when no key holds it.
    const OrdinalList* documentOrdinalsForBigramKey(uint32_t key) const;
    // The same for a two-unit string; empty when absent or not two units long.
    std::vector<int64_t> documentOrdinalsForBigram(std::u16string_view bigram) const;
    size_t bigramCount() const { return m_bigrams.size(); }
    // The ordinals of the documents whose keys hold one unit; null when none does.
    const OrdinalList* documentOrdinalsForUnit(char16_t unit) const;

private:
    std::vector<MVTrackSearchDocumentPtr> m_documents;
    std::vector<int64_t> m_positionByOrdinal; // -1 where an ordinal has no document
    BigramMap m_bigrams;
    BigramMap m_units;
    std::u16string m_forms;
    std::vector<uint32_t> m_formOffsets; // 16 per document and one past the end
};
using MVTrackSearchIndexPtr = std::shared_ptr<const MVTrackSearchIndex>;
