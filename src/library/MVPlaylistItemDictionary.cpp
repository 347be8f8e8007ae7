#include "library/MVPlaylistItemDictionary.h"

#include "library/MVPlaylistItem.h"
#include "library/MVPlaylistItemNormalization.h"

const std::string MVPlaylistItemUnknownTitle = "未知音频";

namespace {

const std::string kPathKey = "path";
const std::string kOriginalPathKey = "originalPath";
const std::string kTitleKey = "title";
const std::string kDurationKey = "duration";
const std::string kPlayableKey = "playable";
const std::string kErrorMessageKey = "errorMessage";
const std::string kManagedKey = "managed";
const std::string kManagedPathKey = "managedPath";
const std::string kOriginalLocationDescriptorKey = "originalLocationDescriptor";
const std::string kMetadataSignatureKey = "metadataSignature";
const std::string kPlaybackChannelIndexKey = "playbackChannelIndex";
const std::string kSourceChannelCountKey = "sourceChannelCount";
const std::string kSampleRateKey = "sampleRate";
const std::string kBitDepthKey = "bitDepth";
const std::string kBitDepthKindKey = "bitDepthKind";
const std::string kBitRateKey = "bitRate";
const std::string kChannelCountKey = "channelCount";
const std::string kSourceChannelRoleKeysKey = "sourceChannelRoleKeys";
const std::string kFormatDisplayNameKey = "formatDisplayName";
const std::string kArtistKey = "artist";
const std::string kTrackNoteKey = "trackNote";
const std::string kMetadataTempoKey = "metadataTempo";
const std::string kCodecNameKey = "codecName";
const std::string kTimecodeRangeKey = "timecodeRange";
const std::string kTimecodeFrameRateKey = "timecodeFrameRate";
const std::string kFinderLabelNumbersKey = "finderLabelNumbers";
const std::string kRecordingDeviceKey = "recordingDevice";
const std::string kBPMKey = "bpm";
const std::string kBPMConfidenceKey = "bpmConfidence";
const std::string kBPMAlgorithmVersionKey = "bpmAlgorithmVersion";
const std::string kDetectedMeterNumeratorKey = "detectedMeterNumerator";
const std::string kDetectedMeterDenominatorKey = "detectedMeterDenominator";
const std::string kPreferredMeterNumeratorKey = "preferredMeterNumerator";
const std::string kPreferredMeterDenominatorKey = "preferredMeterDenominator";
const std::string kMeterConfidenceKey = "meterConfidence";
const std::string kMeterWasOverriddenKey = "meterWasOverridden";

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

const MVValue* member(const MVValue::Dictionary& dictionary, const std::string& key)
{
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : &found->second;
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
    const MVValue::Dictionary& d = *dictionary;
    const std::string path = MVPlaylistItemStringValue(member(d, kPathKey)).value_or(std::string());
    const std::string originalPath = MVPlaylistItemStringValue(member(d, kOriginalPathKey)).value_or(std::string());
    const std::string managedPath = MVPlaylistItemStringValue(member(d, kManagedPathKey)).value_or(std::string());
    const std::optional<MVFileLocationDescriptor> descriptor
        = MVNormalizedFileLocationDescriptor(member(d, kOriginalLocationDescriptorKey));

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
    a.managed = MVPlaylistItemBoolValue(member(d, kManagedKey), managedURL.has_value());
    a.originalLocationDescriptor = descriptor;
    a.duration = MVPlaylistItemDoubleValue(member(d, kDurationKey));
    a.playable = MVPlaylistItemBoolValue(member(d, kPlayableKey), true);
    a.errorMessage = MVPlaylistItemStringValue(member(d, kErrorMessageKey));
    a.playbackChannelIndex = MVPlaylistItemIntegerValue(member(d, kPlaybackChannelIndexKey), MVNotFound);
    a.sourceChannelCount = MVPlaylistItemIntegerValue(member(d, kSourceChannelCountKey), 0);
    a.sampleRate = MVPlaylistItemIntegerValue(member(d, kSampleRateKey), 0);
    a.bitDepth = MVPlaylistItemIntegerValue(member(d, kBitDepthKey), 0);
    a.bitDepthKind = MVPlaylistItemIntegerValue(member(d, kBitDepthKindKey), 0);
    a.bitRate = MVPlaylistItemIntegerValue(member(d, kBitRateKey), 0);
    a.channelCount = MVPlaylistItemIntegerValue(member(d, kChannelCountKey), 0);
    const MVValue* roleKeysValue = member(d, kSourceChannelRoleKeysKey);
    std::vector<std::string> roleKeys = roleKeysValue == nullptr
        ? std::vector<std::string>()
        : MVPlaylistItemNormalizedSourceChannelRoleKeys(*roleKeysValue);
    a.formatDisplayName = MVPlaylistItemStringValue(member(d, kFormatDisplayNameKey));
    a.artist = MVPlaylistItemStringValue(member(d, kArtistKey));
    const std::optional<std::string> note = MVPlaylistItemNormalizedTrackNote(member(d, kTrackNoteKey));
    a.metadataTempo = MVPlaylistItemDoubleValue(member(d, kMetadataTempoKey));
    a.codecName = MVPlaylistItemStringValue(member(d, kCodecNameKey));
    a.timecodeRange = MVPlaylistItemStringValue(member(d, kTimecodeRangeKey));
    a.timecodeFrameRate = MVPlaylistItemStringValue(member(d, kTimecodeFrameRateKey));
    const MVValue* labelsValue = member(d, kFinderLabelNumbersKey);
    if (labelsValue != nullptr) {
        a.finderLabelNumbers = MVPlaylistItemNormalizedFinderLabelNumbers(*labelsValue);
    }
    a.recordingDevice = MVPlaylistItemStringValue(member(d, kRecordingDeviceKey));
    a.bpm = MVPlaylistItemDoubleValue(member(d, kBPMKey));
    a.bpmConfidence = MVPlaylistItemDoubleValue(member(d, kBPMConfidenceKey));
    a.bpmAlgorithmVersion = MVPlaylistItemStringValue(member(d, kBPMAlgorithmVersionKey));
    a.detectedMeterNumerator = MVPlaylistItemIntegerValue(member(d, kDetectedMeterNumeratorKey), 0);
    a.detectedMeterDenominator = MVPlaylistItemIntegerValue(member(d, kDetectedMeterDenominatorKey), 0);
    a.preferredMeterNumerator = MVPlaylistItemIntegerValue(member(d, kPreferredMeterNumeratorKey), 0);
    a.preferredMeterDenominator = MVPlaylistItemIntegerValue(member(d, kPreferredMeterDenominatorKey), 0);
    a.meterConfidence = MVPlaylistItemDoubleValue(member(d, kMeterConfidenceKey));
    a.meterWasOverridden = MVPlaylistItemBoolValue(member(d, kMeterWasOverriddenKey), false);

    // The file that defaults come from: the managed copy when the item reads as managed.
    const std::optional<MVURL>& defaultsFile = (a.managed && managedURL.has_value()) ? managedURL : sourceURL;
    const std::optional<std::string> storedTitle = MVPlaylistItemStringValue(member(d, kTitleKey));
    a.title = (storedTitle.has_value() && !storedTitle->empty()) ? *storedTitle : defaultsFile->lastPathComponent();
    const std::optional<std::string> storedSignature = MVPlaylistItemStringValue(member(d, kMetadataSignatureKey));
    a.metadataSignature = (storedSignature.has_value() && !storedSignature->empty())
        ? storedSignature
        : metadataSignatureForFileURL(defaultsFile);

    std::shared_ptr<MVPlaylistItem> item = makeItem(a);
    item->mv_applyNormalizedTrackNote(note);
    // Normalised once above: a second pass would change nothing.
    item->mv_applyNormalizedSourceChannelRoleKeys(std::move(roleKeys));
    return item;
}
