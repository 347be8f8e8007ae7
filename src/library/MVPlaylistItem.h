#pragma once

// One track of a playlist: where its file is (the source, an optional copy in a managed
// playlist folder, a location descriptor that finds the source again after it moved), what the
// probe learnt about it, the single source channel it plays, the analysed tempo and meter and
// the user's note. Items are immutable and shared as `std::shared_ptr<const MVPlaylistItem>`:
// any thread may read them without a lock. A change makes a new item (`itemByApplyingEditor`),
// and an edit that changes nothing returns the receiver itself, so callers test by identity.
// The URL operations and the signature ask the file system on every call.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/MVFileLocation.h"
#include "platform/MVBinaryPlistReader.h"
#include "platform/MVBinaryPlistWriter.h"
#include "platform/MVError.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "platform/MVValue.h"

class MVPlaylistItem;
struct MVPlaylistItemEditor;
using MVPlaylistItemPtr = std::shared_ptr<const MVPlaylistItem>;

// The item's stored fields, once: the designated initializer's 33 arguments in its order, what
// an item holds (normalised) and what an editor changes. The defaults are those of the shorter
// initializers: the whole file (not-found channel index), every other field 0, none or false.
// So a caller of a shorter initializer fills the fields up to where that one ends. The role
// keys and the note are set apart: the designated initializer takes neither.
struct MVPlaylistItemFields {
    std::optional<MVURL> originalURL;
    std::optional<MVURL> managedURL;
    bool managed = false;
    std::optional<MVFileLocationDescriptor> originalLocationDescriptor;
    std::optional<std::string> title;
    double duration = 0;
    bool playable = false;
    std::optional<std::string> errorMessage;
    std::optional<std::string> metadataSignature;
    int64_t playbackChannelIndex = MVNotFound;
    int64_t sourceChannelCount = 0;
    int64_t sampleRate = 0;
    int64_t bitDepth = 0;
    int64_t bitDepthKind = 0;
    int64_t bitRate = 0;
    int64_t channelCount = 0;
    std::optional<std::string> formatDisplayName;
    std::optional<std::string> artist;
    double metadataTempo = 0;
    std::optional<std::string> codecName;
    std::optional<std::string> timecodeRange;
    std::optional<std::string> timecodeFrameRate;
    std::vector<int64_t> finderLabelNumbers;
    std::optional<std::string> recordingDevice;
    double bpm = 0;
    double bpmConfidence = 0;
    std::optional<std::string> bpmAlgorithmVersion;
    int64_t detectedMeterNumerator = 0;
    int64_t detectedMeterDenominator = 0;
    int64_t preferredMeterNumerator = 0;
    int64_t preferredMeterDenominator = 0;
    double meterConfidence = 0;
    bool meterWasOverridden = false;
};
using MVPlaylistItemArguments = MVPlaylistItemFields;

// What `bitDepth` counts.
inline constexpr int64_t MVPlaylistItemBitDepthKindNone = 0;
inline constexpr int64_t MVPlaylistItemBitDepthKindInteger = 1;
inline constexpr int64_t MVPlaylistItemBitDepthKindFloat = 2;

class MVPlaylistItem : public std::enable_shared_from_this<MVPlaylistItem> {
public:
    // The designated initializer: every normalisation applies (URLs standardised, the location
    // descriptor refreshed from the file system, negative counts 0, tempo and meter rules). The
    // item has no role keys and no note. Never fails.
    static MVPlaylistItemPtr create(const MVPlaylistItemArguments& arguments);
    // The shortest initializers, the only ones that compute the metadata signature: from the
    // managed copy when managed is asked for and a copy is given, else from the source.
    static MVPlaylistItemPtr create(const std::optional<MVURL>& originalURL, const std::optional<MVURL>& managedURL,
        bool managed, const std::optional<std::string>& title, double duration, bool playable,
        const std::optional<std::string>& errorMessage);
    static MVPlaylistItemPtr createWithFileURL(const std::optional<MVURL>& fileURL,
        const std::optional<std::string>& title, double duration, bool playable,
        const std::optional<std::string>& errorMessage);
    // The longer file-URL initializers: the URL becomes the source, with no managed copy and no
    // descriptor; the rest comes from `arguments` (whose URLs, flag and descriptor are ignored).
    static MVPlaylistItemPtr createWithFileURL(const std::optional<MVURL>& fileURL, MVPlaylistItemArguments arguments);

    // The signature of the file now; none for a missing or non-regular file or a non-file URL.
    static std::optional<std::string> metadataSignatureForFileURL(const std::optional<MVURL>& url);

    // Stored properties, in their declared order. `fields` and the descriptor are put together
    // on every call; everything else is a reference into the item.
    MVPlaylistItemFields fields() const;
    const std::optional<MVURL>& originalURL() const { return m_originalURL; }
    const std::optional<MVURL>& managedURL() const { return rare().managedURL; }
    bool isManaged() const { return m_managed; }
    std::optional<MVFileLocationDescriptor> originalLocationDescriptor() const;
    const std::optional<std::string>& title() const { return m_title; }
    double duration() const { return m_duration; }
    bool isPlayable() const { return m_playable; }
    const std::optional<std::string>& errorMessage() const { return m_shared->errorMessage; }
    const std::optional<std::string>& metadataSignature() const { return m_metadataSignature; }
    int64_t playbackChannelIndex() const { return m_playbackChannelIndex; }
    int64_t sourceChannelCount() const { return m_shared->sourceChannelCount; }
    int64_t sampleRate() const { return m_shared->sampleRate; }
    int64_t bitDepth() const { return m_shared->bitDepth; }
    int64_t bitDepthKind() const { return m_shared->bitDepthKind; }
    int64_t bitRate() const { return m_bitRate; }
    int64_t channelCount() const { return m_shared->channelCount; }
    const std::vector<std::string>& sourceChannelRoleKeys() const { return m_shared->sourceChannelRoleKeys; }
    const std::optional<std::string>& formatDisplayName() const { return m_shared->formatDisplayName; }
    const std::optional<std::string>& artist() const { return m_shared->artist; }
    const std::optional<std::string>& trackNote() const { return rare().trackNote; }
    double metadataTempo() const { return m_metadataTempo; }
    const std::optional<std::string>& codecName() const { return m_shared->codecName; }
    const std::optional<std::string>& timecodeRange() const { return rare().timecodeRange; }
    const std::optional<std::string>& timecodeFrameRate() const { return m_shared->timecodeFrameRate; }
    const std::vector<int64_t>& finderLabelNumbers() const { return m_shared->finderLabelNumbers; }
    const std::optional<std::string>& recordingDevice() const { return m_shared->recordingDevice; }
    bool hasBPM() const { return m_hasBPM; }
    double bpm() const { return m_bpm; }
    double bpmConfidence() const { return m_bpmConfidence; }
    const std::optional<std::string>& bpmAlgorithmVersion() const { return m_shared->bpmAlgorithmVersion; }
    int64_t detectedMeterNumerator() const { return m_detectedMeterNumerator; }
    int64_t detectedMeterDenominator() const { return m_detectedMeterDenominator; }
    int64_t preferredMeterNumerator() const { return m_preferredMeterNumerator; }
    int64_t preferredMeterDenominator() const { return m_preferredMeterDenominator; }
    double meterConfidence() const { return m_meterConfidence; }
    bool meterWasOverridden() const { return m_meterWasOverridden; }

    // The file to open as far as the item knows: the managed copy when the item is managed and
    // the copy exists, else the source.
    std::optional<MVURL> fileURL() const;
    // The source followed to where it is now (bookmark, stored path, volume search); the stored
    // source when it cannot be found.
    std::optional<MVURL> resolvedOriginalURL() const;
    // The file to play, analyse and show: the managed copy when it exists, else the resolved source.
    std::optional<MVURL> resolvedFileURL() const;

    // Editing. The block receives a copy of every field; the result is built by the designated
    // initializer, so every rule applies again. Nothing changed: the receiver itself.
    MVPlaylistItemPtr itemByApplyingEditor(const std::function<void(MVPlaylistItemEditor&)>& block) const;
    MVPlaylistItemPtr itemByCloning() const;
    // A new item with every field of this one, never the receiver: a track copied into another
    // playlist gets an identity of its own (what plays, a pinned note edit, an analysis result).
    MVPlaylistItemPtr itemAsDistinctCopy() const;
    MVPlaylistItemPtr itemByReplacingTrackNote(const std::optional<std::string>& note) const;
    // Equal in every stored property (doubles within 2^-52, texts as exact code units).
    bool isSemanticallyEqualToPlaylistItem(const MVPlaylistItem* other) const;
    bool isSemanticallyEqualToPlaylistItem(const MVPlaylistItemPtr& other) const
    {
        return isSemanticallyEqualToPlaylistItem(other.get());
    }

    // The stored form: the item dictionary, and the tolerant reader of one (none for a value that
    // is not a dictionary or names no path). Reading touches the file system (descriptor refresh,
    // a missing signature computed); writing asks whether a managed copy exists, since "path"
    // names the file to play, so the dictionary is built afresh on every call. Any thread.
    MVValue persistentRepresentation() const;
    static MVPlaylistItemPtr itemFromDictionary(const MVValue& value);
    // The same for a load of many items: the descriptor refresh reuses what `cache` learnt. With
    // `incomplete`, it is set when the dictionary holds what the item cannot keep as stored (a key
    // no writer writes, a value of another kind than the writer's: a number for a path, a text for
    // a duration, an array for a note), so that a store can set its file aside before a save drops
    // it; it is never cleared. A refused item counts too.
    static MVPlaylistItemPtr itemFromDictionary(
        const MVValue& value, const MVFileLocationRefreshCache* cache, bool* incomplete = nullptr);
    // The same read straight from a stored dictionary in a binary property list, without building
    // the dictionary; the object is decoded with every check of a full decode. The decode's error,
    // or none with the item (none where the reader refuses it) in `item` unless that is nullptr.
    static std::optional<MVError> itemFromStoredDictionary(const MVBinaryPlistDocument& document,
        MVBinaryPlistDocument::Reference reference, const std::vector<MVBinaryPlistDocument::Reference>& ancestors,
        const MVFileLocationRefreshCache* cache, MVPlaylistItemPtr* item, bool* incomplete = nullptr);
    // The same dictionary written straight into a part of a property-list run, byte for byte what
    // `persistentRepresentation` gives there, without building it (a save writes every item).
    MVBinaryPlistStreamWriter::Number writePersistentRepresentation(
        MVBinaryPlistStreamWriter::PartWriter& writer) const;

    MVPlaylistItem(const MVPlaylistItem&) = delete;
    MVPlaylistItem& operator=(const MVPlaylistItem&) = delete;

    // What many items have in common (the format of an album, the volume its files lie on, the
    // analysis that ran), held once for all of them: a large library pays for each such
    // combination once rather than per item. Immutable; interned by `sharedFieldsFor`.
    struct SharedFields {
        std::optional<std::string> errorMessage;
        int64_t sourceChannelCount = 0;
        int64_t sampleRate = 0;
        int64_t bitDepth = 0;
        int64_t bitDepthKind = 0;
        int64_t channelCount = 0;
        std::vector<std::string> sourceChannelRoleKeys;
        std::optional<std::string> formatDisplayName;
        std::optional<std::string> artist;
        std::optional<std::string> codecName;
        std::optional<std::string> timecodeFrameRate;
        std::vector<int64_t> finderLabelNumbers;
        std::optional<std::string> recordingDevice;
        std::optional<std::string> bpmAlgorithmVersion;
        std::optional<std::string> volumeUUID; // of the location descriptor
        std::optional<std::string> volumeName;
        bool operator==(const SharedFields&) const = default;
    };
    // What few items have: absent for most, so it costs them one pointer.
    struct RareFields {
        std::optional<MVURL> managedURL;
        std::optional<std::string> trackNote;
        std::optional<std::string> timecodeRange;
        std::optional<MVValue::Data> bookmarkData; // of the location descriptor
        bool empty() const { return !managedURL && !trackNote && !timecodeRange && !bookmarkData; }
    };

private:
    MVPlaylistItem() = default;

    // The reader of a stored dictionary, over its members by key.
    template <typename Members>
    static MVPlaylistItemPtr itemFromMembers(
        const Members& members, const MVFileLocationRefreshCache* cache, bool* incomplete);
    // The entries of the stored form, gathered once for either way of writing it.
    struct StoredForm;
    void mv_collectStoredForm(StoredForm& form) const;

    // Built but not yet handed out, so that the completion steps may still run.
    // `roleKeys`: role keys already normalised, taken into what the item shares from the start.
    static std::shared_ptr<MVPlaylistItem> makeItem(const MVPlaylistItemArguments& arguments,
        const MVFileLocationRefreshCache* cache = nullptr, std::vector<std::string>* roleKeys = nullptr);
    // The one shared instance equal to `fields`.
    static std::shared_ptr<const SharedFields> sharedFieldsFor(SharedFields&& fields);
    const RareFields& rare() const;
    // Replaces what the item shares, or its rare fields, with a changed copy (completion steps).
    void changeShared(const std::function<void(SharedFields&)>& change);
    void changeRare(const std::function<void(RareFields&)>& change);
    // `fileURL` without the copy.
    const std::optional<MVURL>& currentFileURL() const;
    // Completion steps, only on an item that nobody else has seen yet.
    void mv_applySourceChannelRoleKeys(const std::vector<std::string>& keys);
    // The same for keys that have already been through the normalisation (it changes them no further).
    void mv_applyNormalizedSourceChannelRoleKeys(std::vector<std::string> keys);
    void mv_applyNormalizedTrackNote(const std::optional<std::string>& note);

    // Normalised by the designated initializer.
    std::optional<MVURL> m_originalURL;
    std::optional<std::string> m_title;
    std::optional<std::string> m_metadataSignature;
    std::optional<std::string> m_volumeRelativePath; // of the location descriptor
    std::shared_ptr<const SharedFields> m_shared;
    std::unique_ptr<const RareFields> m_rare; // none when every rare field is absent
    double m_duration = 0;
    double m_metadataTempo = 0;
    double m_bpm = 0;
    double m_bpmConfidence = 0;
    double m_meterConfidence = 0;
    int64_t m_playbackChannelIndex = MVNotFound;
    int64_t m_bitRate = 0;
    int64_t m_detectedMeterNumerator = 0;
    int64_t m_detectedMeterDenominator = 0;
    int64_t m_preferredMeterNumerator = 0;
    int64_t m_preferredMeterDenominator = 0;
    bool m_managed = false;
    bool m_playable = false;
    bool m_hasBPM = false;
    bool m_meterWasOverridden = false;
};
