#include "library/MVPlaylistItemDictionary.h"

#include <algorithm>
#include <array>

#include "library/MVPlaylistItem.h"
#include "library/MVPlaylistItemNormalization.h"

const std::string MVPlaylistItemUnknownTitle = "未知音频";

namespace {

// The keys of an item dictionary, numbered so that a reader finds all of them in one walk.
enum KeyIndex : size_t {
    KeyPath,
    KeyOriginalPath,
    KeyTitle,
    KeyDuration,
    KeyPlayable,
    KeyErrorMessage,
    KeyManaged,
    KeyManagedPath,
    KeyOriginalLocationDescriptor,
    KeyMetadataSignature,
    KeyPlaybackChannelIndex,
    KeySourceChannelCount,
    KeySampleRate,
    KeyBitDepth,
    KeyBitDepthKind,
    KeyBitRate,
    KeyChannelCount,
    KeySourceChannelRoleKeys,
    KeyFormatDisplayName,
    KeyArtist,
    KeyTrackNote,
    KeyMetadataTempo,
    KeyCodecName,
    KeyTimecodeRange,
    KeyTimecodeFrameRate,
    KeyFinderLabelNumbers,
    KeyRecordingDevice,
    KeyBPM,
    KeyBPMConfidence,
    KeyBPMAlgorithmVersion,
    KeyDetectedMeterNumerator,
    KeyDetectedMeterDenominator,
    KeyPreferredMeterNumerator,
    KeyPreferredMeterDenominator,
    KeyMeterConfidence,
    KeyMeterWasOverridden,
    KeyCount,
};
const std::array<std::string, KeyCount> kKeyNames = {
    "path",
    "originalPath",
    "title",
    "duration",
    "playable",
    "errorMessage",
    "managed",
    "managedPath",
    "originalLocationDescriptor",
    "metadataSignature",
    "playbackChannelIndex",
    "sourceChannelCount",
    "sampleRate",
    "bitDepth",
    "bitDepthKind",
    "bitRate",
    "channelCount",
    "sourceChannelRoleKeys",
    "formatDisplayName",
    "artist",
    "trackNote",
    "metadataTempo",
    "codecName",
    "timecodeRange",
    "timecodeFrameRate",
    "finderLabelNumbers",
    "recordingDevice",
    "bpm",
    "bpmConfidence",
    "bpmAlgorithmVersion",
    "detectedMeterNumerator",
    "detectedMeterDenominator",
    "preferredMeterNumerator",
    "preferredMeterDenominator",
    "meterConfidence",
    "meterWasOverridden",
};

// The key numbers in the order of their names, which is the order of a dictionary's entries.
const std::array<size_t, KeyCount>& keysByName()
{
    static const std::array<size_t, KeyCount> order = [] {
        std::array<size_t, KeyCount> keys{};
        for (size_t i = 0; i < KeyCount; ++i) {
            keys[i] = i;
        }
        std::sort(keys.begin(), keys.end(), [](size_t a, size_t b) { return kKeyNames[a] < kKeyNames[b]; });
        return keys;
    }();
    return order;
}

// The members of an item dictionary under the keys above, found in one walk over both sorted
// lists (a load reads a hundred thousand items, and 36 separate look-ups were a fair part of it).
class ItemMembers {
public:
    explicit ItemMembers(const MVValue::Dictionary& dictionary)
    {
        const std::array<size_t, KeyCount>& byName = keysByName();
        auto entry = dictionary.begin();
        size_t next = 0;
        while (entry != dictionary.end() && next < KeyCount) {
            const int comparison = entry->first.compare(kKeyNames[byName[next]]);
            if (comparison == 0) {
                m_values[byName[next]] = &entry->second;
            }
            if (comparison <= 0) {
                ++entry;
            }
            if (comparison >= 0) {
                ++next;
            }
        }
    }

    const MVValue* operator[](KeyIndex key) const { return m_values[key]; }

private:
    std::array<const MVValue*, KeyCount> m_values{};
};

// The entries of an item dictionary being written, collected by key and then appended in the
// order of the names, so that no insertion searches the dictionary (a save writes a hundred
// thousand of them). A null value is an absent entry: no key is ever written as null.
class ItemWriter {
public:
    void put(KeyIndex key, MVValue value) { m_values[key] = std::move(value); }
    void putText(KeyIndex key, const std::optional<std::string>& text)
    {
        if (text.has_value() && !text->empty()) {
            m_values[key] = MVValue(*text);
        }
    }
    void putPositive(KeyIndex key, int64_t number)
    {
        if (number > 0) {
            m_values[key] = MVValue(number);
        }
    }

    MVValue finish()
    {
        MVValue::Dictionary dictionary;
        for (const size_t key : keysByName()) {
            if (!m_values[key].isNull()) {
                dictionary.emplace_hint(dictionary.end(), kKeyNames[key], std::move(m_values[key]));
            }
        }
        return MVValue(std::move(dictionary));
    }

private:
    std::array<MVValue, KeyCount> m_values;
};

bool answersNumberQueries(const MVValue* value)
{
    return value != nullptr && (value->isNumber() || value->isString());
}

bool isFileURLWithPath(const std::optional<MVURL>& url)
{
    return url.has_value() && url->isFileURL() && !url->path().empty();
}

} // namespace

std::optional<std::string> MVPlaylistItemStringValue(const MVValue* value)
{
    if (value == nullptr || !value->isString()) {
        return std::nullopt;
    }
    return *value->stringIf();
}

bool MVPlaylistItemBoolValue(const MVValue* value, bool fallback)
{
    return answersNumberQueries(value) ? value->boolValue() : fallback;
}

int64_t MVPlaylistItemIntegerValue(const MVValue* value, int64_t fallback)
{
    return answersNumberQueries(value) ? value->integerValue() : fallback;
}

double MVPlaylistItemDoubleValue(const MVValue* value)
{
    return answersNumberQueries(value) ? value->doubleValue() : 0.0;
}

MVValue MVPlaylistItem::persistentRepresentation() const
{
    ItemWriter w;
    // The stored URLs are normalised already, so the file's path is written as it stands.
    const std::optional<MVURL>& file = currentFileURL();
    w.put(KeyPath, MVValue(file.has_value() ? file->path() : std::string()));
    w.put(KeyOriginalPath, MVValue(originalURL().has_value() ? originalURL()->path() : std::string()));
    std::string title = this->title().value_or(std::string());
    if (title.empty() && file.has_value()) {
        title = file->lastPathComponent();
    }
    w.put(KeyTitle, title.empty() ? MVValue(MVPlaylistItemUnknownTitle) : MVValue(std::move(title)));
    w.put(KeyDuration, MVValue(duration()));
    w.put(KeyPlayable, MVValue(isPlayable()));
    w.put(KeyErrorMessage, MVValue(errorMessage().value_or(std::string())));
    if (isManaged()) {
        w.put(KeyManaged, MVValue(true));
        if (isFileURLWithPath(managedURL())) {
            w.put(KeyManagedPath, MVValue(managedURL()->path()));
        }
    }
    if (const std::optional<MVFileLocationDescriptor> descriptor = originalLocationDescriptor();
        descriptor.has_value() && !descriptor->isEmpty()) {
        w.put(KeyOriginalLocationDescriptor, descriptor->dictionaryValue());
    }
    w.putText(KeyMetadataSignature, metadataSignature());
    if (playbackChannelIndex() != MVNotFound) {
        w.put(KeyPlaybackChannelIndex, MVValue(playbackChannelIndex()));
        w.put(KeySourceChannelCount, MVValue(sourceChannelCount() < 0 ? int64_t{0} : sourceChannelCount()));
    }
    w.putPositive(KeySampleRate, sampleRate());
    if (bitDepth() > 0) {
        w.put(KeyBitDepth, MVValue(bitDepth()));
        if (bitDepthKind() != 0) {
            w.put(KeyBitDepthKind, MVValue(bitDepthKind()));
        }
    }
    w.putPositive(KeyBitRate, bitRate());
    w.putPositive(KeyChannelCount, channelCount());
    if (!sourceChannelRoleKeys().empty()) {
        MVValue::Array keys(sourceChannelRoleKeys().begin(), sourceChannelRoleKeys().end());
        w.put(KeySourceChannelRoleKeys, MVValue(std::move(keys)));
    }
    w.putText(KeyFormatDisplayName, formatDisplayName());
    w.putText(KeyArtist, artist());
    w.putText(KeyTrackNote, trackNote());
    if (metadataTempo() > 0) {
        w.put(KeyMetadataTempo, MVValue(metadataTempo()));
    }
    w.putText(KeyCodecName, codecName());
    w.putText(KeyTimecodeRange, timecodeRange());
    w.putText(KeyTimecodeFrameRate, timecodeFrameRate());
    if (!finderLabelNumbers().empty()) {
        MVValue::Array labels(finderLabelNumbers().begin(), finderLabelNumbers().end());
        w.put(KeyFinderLabelNumbers, MVValue(std::move(labels)));
    }
    w.putText(KeyRecordingDevice, recordingDevice());
    if (m_hasBPM) {
        w.put(KeyBPM, MVValue(bpm()));
        w.put(KeyBPMConfidence, MVValue(bpmConfidence()));
        w.putText(KeyBPMAlgorithmVersion, bpmAlgorithmVersion());
    }
    w.putPositive(KeyDetectedMeterNumerator, detectedMeterNumerator());
    w.putPositive(KeyDetectedMeterDenominator, detectedMeterDenominator());
    w.putPositive(KeyPreferredMeterNumerator, preferredMeterNumerator());
    w.putPositive(KeyPreferredMeterDenominator, preferredMeterDenominator());
    if (meterConfidence() > 0) {
        w.put(KeyMeterConfidence, MVValue(meterConfidence()));
    }
    if (meterWasOverridden()) {
        w.put(KeyMeterWasOverridden, MVValue(true));
    }
    return w.finish();
}

MVPlaylistItemPtr MVPlaylistItem::itemFromDictionary(const MVValue& value)
{
    const MVValue::Dictionary* dictionary = value.dictionaryIf();
    if (dictionary == nullptr) {
        return nullptr;
    }
    const ItemMembers members(*dictionary);
    const std::string path = MVPlaylistItemStringValue(members[KeyPath]).value_or(std::string());
    const std::string originalPath = MVPlaylistItemStringValue(members[KeyOriginalPath]).value_or(std::string());
    const std::string managedPath = MVPlaylistItemStringValue(members[KeyManagedPath]).value_or(std::string());
    const std::optional<MVFileLocationDescriptor> descriptor
        = MVNormalizedFileLocationDescriptor(members[KeyOriginalLocationDescriptor]);

    const std::string& sourcePath = originalPath.empty() ? path : originalPath;
    if (sourcePath.empty()) {
        return nullptr;
    }
    const std::optional<MVURL> sourceURL = MVPlaylistItemNormalizedFileURL(MVURL::fileURLWithPath(sourcePath));
    const std::optional<MVURL> managedURL
        = managedPath.empty() ? std::nullopt : MVPlaylistItemNormalizedFileURL(MVURL::fileURLWithPath(managedPath));

    MVPlaylistItemArguments a;
    a.originalURL = sourceURL;
    a.managedURL = managedURL;
    a.managed = MVPlaylistItemBoolValue(members[KeyManaged], managedURL.has_value());
    a.originalLocationDescriptor = descriptor;
    a.duration = MVPlaylistItemDoubleValue(members[KeyDuration]);
    a.playable = MVPlaylistItemBoolValue(members[KeyPlayable], true);
    a.errorMessage = MVPlaylistItemStringValue(members[KeyErrorMessage]);
    a.playbackChannelIndex = MVPlaylistItemIntegerValue(members[KeyPlaybackChannelIndex], MVNotFound);
    a.sourceChannelCount = MVPlaylistItemIntegerValue(members[KeySourceChannelCount], 0);
    a.sampleRate = MVPlaylistItemIntegerValue(members[KeySampleRate], 0);
    a.bitDepth = MVPlaylistItemIntegerValue(members[KeyBitDepth], 0);
    a.bitDepthKind = MVPlaylistItemIntegerValue(members[KeyBitDepthKind], 0);
    a.bitRate = MVPlaylistItemIntegerValue(members[KeyBitRate], 0);
    a.channelCount = MVPlaylistItemIntegerValue(members[KeyChannelCount], 0);
    const MVValue* roleKeysValue = members[KeySourceChannelRoleKeys];
    std::vector<std::string> roleKeys = roleKeysValue == nullptr
        ? std::vector<std::string>()
        : MVPlaylistItemNormalizedSourceChannelRoleKeys(*roleKeysValue);
    a.formatDisplayName = MVPlaylistItemStringValue(members[KeyFormatDisplayName]);
    a.artist = MVPlaylistItemStringValue(members[KeyArtist]);
    const std::optional<std::string> note = MVPlaylistItemNormalizedTrackNote(members[KeyTrackNote]);
    a.metadataTempo = MVPlaylistItemDoubleValue(members[KeyMetadataTempo]);
    a.codecName = MVPlaylistItemStringValue(members[KeyCodecName]);
    a.timecodeRange = MVPlaylistItemStringValue(members[KeyTimecodeRange]);
    a.timecodeFrameRate = MVPlaylistItemStringValue(members[KeyTimecodeFrameRate]);
    const MVValue* labelsValue = members[KeyFinderLabelNumbers];
    if (labelsValue != nullptr) {
        a.finderLabelNumbers = MVPlaylistItemNormalizedFinderLabelNumbers(*labelsValue);
    }
    a.recordingDevice = MVPlaylistItemStringValue(members[KeyRecordingDevice]);
    a.bpm = MVPlaylistItemDoubleValue(members[KeyBPM]);
    a.bpmConfidence = MVPlaylistItemDoubleValue(members[KeyBPMConfidence]);
    a.bpmAlgorithmVersion = MVPlaylistItemStringValue(members[KeyBPMAlgorithmVersion]);
    a.detectedMeterNumerator = MVPlaylistItemIntegerValue(members[KeyDetectedMeterNumerator], 0);
    a.detectedMeterDenominator = MVPlaylistItemIntegerValue(members[KeyDetectedMeterDenominator], 0);
    a.preferredMeterNumerator = MVPlaylistItemIntegerValue(members[KeyPreferredMeterNumerator], 0);
    a.preferredMeterDenominator = MVPlaylistItemIntegerValue(members[KeyPreferredMeterDenominator], 0);
    a.meterConfidence = MVPlaylistItemDoubleValue(members[KeyMeterConfidence]);
    a.meterWasOverridden = MVPlaylistItemBoolValue(members[KeyMeterWasOverridden], false);

    // The file that defaults come from: the managed copy when the item reads as managed.
    const std::optional<MVURL>& defaultsFile = (a.managed && managedURL.has_value()) ? managedURL : sourceURL;
    const std::optional<std::string> storedTitle = MVPlaylistItemStringValue(members[KeyTitle]);
    a.title = (storedTitle.has_value() && !storedTitle->empty()) ? *storedTitle : defaultsFile->lastPathComponent();
    const std::optional<std::string> storedSignature = MVPlaylistItemStringValue(members[KeyMetadataSignature]);
    a.metadataSignature = (storedSignature.has_value() && !storedSignature->empty())
        ? storedSignature
        : metadataSignatureForFileURL(defaultsFile);

    std::shared_ptr<MVPlaylistItem> item = makeItem(a);
    item->mv_applyNormalizedTrackNote(note);
    // Normalised once above: a second pass would change nothing.
    item->mv_applyNormalizedSourceChannelRoleKeys(std::move(roleKeys));
    return item;
}
