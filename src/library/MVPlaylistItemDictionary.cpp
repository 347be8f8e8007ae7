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
const std::string& kPathKey = kKeyNames[KeyPath];
const std::string& kOriginalPathKey = kKeyNames[KeyOriginalPath];
const std::string& kTitleKey = kKeyNames[KeyTitle];
const std::string& kDurationKey = kKeyNames[KeyDuration];
const std::string& kPlayableKey = kKeyNames[KeyPlayable];
const std::string& kErrorMessageKey = kKeyNames[KeyErrorMessage];
const std::string& kManagedKey = kKeyNames[KeyManaged];
const std::string& kManagedPathKey = kKeyNames[KeyManagedPath];
const std::string& kOriginalLocationDescriptorKey = kKeyNames[KeyOriginalLocationDescriptor];
const std::string& kMetadataSignatureKey = kKeyNames[KeyMetadataSignature];
const std::string& kPlaybackChannelIndexKey = kKeyNames[KeyPlaybackChannelIndex];
const std::string& kSourceChannelCountKey = kKeyNames[KeySourceChannelCount];
const std::string& kSampleRateKey = kKeyNames[KeySampleRate];
const std::string& kBitDepthKey = kKeyNames[KeyBitDepth];
const std::string& kBitDepthKindKey = kKeyNames[KeyBitDepthKind];
const std::string& kBitRateKey = kKeyNames[KeyBitRate];
const std::string& kChannelCountKey = kKeyNames[KeyChannelCount];
const std::string& kSourceChannelRoleKeysKey = kKeyNames[KeySourceChannelRoleKeys];
const std::string& kFormatDisplayNameKey = kKeyNames[KeyFormatDisplayName];
const std::string& kArtistKey = kKeyNames[KeyArtist];
const std::string& kTrackNoteKey = kKeyNames[KeyTrackNote];
const std::string& kMetadataTempoKey = kKeyNames[KeyMetadataTempo];
const std::string& kCodecNameKey = kKeyNames[KeyCodecName];
const std::string& kTimecodeRangeKey = kKeyNames[KeyTimecodeRange];
const std::string& kTimecodeFrameRateKey = kKeyNames[KeyTimecodeFrameRate];
const std::string& kFinderLabelNumbersKey = kKeyNames[KeyFinderLabelNumbers];
const std::string& kRecordingDeviceKey = kKeyNames[KeyRecordingDevice];
const std::string& kBPMKey = kKeyNames[KeyBPM];
const std::string& kBPMConfidenceKey = kKeyNames[KeyBPMConfidence];
const std::string& kBPMAlgorithmVersionKey = kKeyNames[KeyBPMAlgorithmVersion];
const std::string& kDetectedMeterNumeratorKey = kKeyNames[KeyDetectedMeterNumerator];
const std::string& kDetectedMeterDenominatorKey = kKeyNames[KeyDetectedMeterDenominator];
const std::string& kPreferredMeterNumeratorKey = kKeyNames[KeyPreferredMeterNumerator];
const std::string& kPreferredMeterDenominatorKey = kKeyNames[KeyPreferredMeterDenominator];
const std::string& kMeterConfidenceKey = kKeyNames[KeyMeterConfidence];
const std::string& kMeterWasOverriddenKey = kKeyNames[KeyMeterWasOverridden];

// The members of an item dictionary under the keys above, found in one walk over both sorted
// lists (a load reads a hundred thousand items, and 36 separate look-ups were a fair part of it).
class ItemMembers {
public:
    explicit ItemMembers(const MVValue::Dictionary& dictionary)
    {
        static const std::array<size_t, KeyCount> byName = [] {
            std::array<size_t, KeyCount> order{};
            for (size_t i = 0; i < KeyCount; ++i) {
                order[i] = i;
            }
            std::sort(order.begin(), order.end(), [](size_t a, size_t b) { return kKeyNames[a] < kKeyNames[b]; });
            return order;
        }();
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

bool answersNumberQueries(const MVValue* value)
{
    return value != nullptr && (value->isNumber() || value->isString());
}

bool isFileURLWithPath(const std::optional<MVURL>& url)
{
    return url.has_value() && url->isFileURL() && !url->path().empty();
}

void putNonEmpty(MVValue::Dictionary& dictionary, const std::string& key, const std::optional<std::string>& text)
{
    if (text.has_value() && !text->empty()) {
        dictionary[key] = MVValue(*text);
    }
}

void putPositive(MVValue::Dictionary& dictionary, const std::string& key, int64_t number)
{
    if (number > 0) {
        dictionary[key] = MVValue(number);
    }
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
    MVValue::Dictionary d;
    const std::optional<MVURL> file = MVPlaylistItemNormalizedFileURL(fileURL());
    const std::string filePath = file.has_value() ? file->path() : std::string();
    d[kPathKey] = MVValue(filePath);
    d[kOriginalPathKey] = MVValue(m_originalURL.has_value() ? m_originalURL->path() : std::string());
    std::string title = m_title.value_or(std::string());
    if (title.empty() && file.has_value()) {
        title = file->lastPathComponent();
    }
    d[kTitleKey] = MVValue(title.empty() ? MVPlaylistItemUnknownTitle : title);
    d[kDurationKey] = MVValue(m_duration);
    d[kPlayableKey] = MVValue(m_playable);
    d[kErrorMessageKey] = MVValue(m_errorMessage.value_or(std::string()));
    if (m_managed) {
        d[kManagedKey] = MVValue(true);
        if (isFileURLWithPath(m_managedURL)) {
            d[kManagedPathKey] = MVValue(m_managedURL->path());
        }
    }
    if (m_originalLocationDescriptor.has_value() && !m_originalLocationDescriptor->isEmpty()) {
        d[kOriginalLocationDescriptorKey] = m_originalLocationDescriptor->dictionaryValue();
    }
    putNonEmpty(d, kMetadataSignatureKey, m_metadataSignature);
    if (m_playbackChannelIndex != MVNotFound) {
        d[kPlaybackChannelIndexKey] = MVValue(m_playbackChannelIndex);
        d[kSourceChannelCountKey] = MVValue(m_sourceChannelCount < 0 ? int64_t{0} : m_sourceChannelCount);
    }
    putPositive(d, kSampleRateKey, m_sampleRate);
    if (m_bitDepth > 0) {
        d[kBitDepthKey] = MVValue(m_bitDepth);
        if (m_bitDepthKind != 0) {
            d[kBitDepthKindKey] = MVValue(m_bitDepthKind);
        }
    }
    putPositive(d, kBitRateKey, m_bitRate);
    putPositive(d, kChannelCountKey, m_channelCount);
    if (!m_sourceChannelRoleKeys.empty()) {
        MVValue::Array keys;
        for (const std::string& key : m_sourceChannelRoleKeys) {
            keys.emplace_back(key);
        }
        d[kSourceChannelRoleKeysKey] = MVValue(std::move(keys));
    }
    putNonEmpty(d, kFormatDisplayNameKey, m_formatDisplayName);
    putNonEmpty(d, kArtistKey, m_artist);
    putNonEmpty(d, kTrackNoteKey, m_trackNote);
    if (m_metadataTempo > 0) {
        d[kMetadataTempoKey] = MVValue(m_metadataTempo);
    }
    putNonEmpty(d, kCodecNameKey, m_codecName);
    putNonEmpty(d, kTimecodeRangeKey, m_timecodeRange);
    putNonEmpty(d, kTimecodeFrameRateKey, m_timecodeFrameRate);
    if (!m_finderLabelNumbers.empty()) {
        MVValue::Array labels;
        for (const int64_t label : m_finderLabelNumbers) {
            labels.emplace_back(label);
        }
        d[kFinderLabelNumbersKey] = MVValue(std::move(labels));
    }
    putNonEmpty(d, kRecordingDeviceKey, m_recordingDevice);
    if (m_hasBPM) {
        d[kBPMKey] = MVValue(m_bpm);
        d[kBPMConfidenceKey] = MVValue(m_bpmConfidence);
        putNonEmpty(d, kBPMAlgorithmVersionKey, m_bpmAlgorithmVersion);
    }
    putPositive(d, kDetectedMeterNumeratorKey, m_detectedMeterNumerator);
    putPositive(d, kDetectedMeterDenominatorKey, m_detectedMeterDenominator);
    putPositive(d, kPreferredMeterNumeratorKey, m_preferredMeterNumerator);
    putPositive(d, kPreferredMeterDenominatorKey, m_preferredMeterDenominator);
    if (m_meterConfidence > 0) {
        d[kMeterConfidenceKey] = MVValue(m_meterConfidence);
    }
    if (m_meterWasOverridden) {
        d[kMeterWasOverriddenKey] = MVValue(true);
    }
    return MVValue(std::move(d));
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
