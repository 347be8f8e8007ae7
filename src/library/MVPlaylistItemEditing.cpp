
#include "library/MVPlaylistItemComparison.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVPlaylistItemNormalization.h"

MVPlaylistItemEditor::MVPlaylistItemEditor(const MVPlaylistItem& item)
    : originalURL(item.originalURL())
    , managedURL(item.managedURL())
    , managed(item.isManaged())
    , originalLocationDescriptor(item.originalLocationDescriptor())
    , title(item.title())
    , duration(item.duration())
    , playable(item.isPlayable())
    , errorMessage(item.errorMessage())
    , metadataSignature(item.metadataSignature())
    , playbackChannelIndex(item.playbackChannelIndex())
    , sourceChannelCount(item.sourceChannelCount())
    , sampleRate(item.sampleRate())
    , bitDepth(item.bitDepth())
    , bitDepthKind(item.bitDepthKind())
    , bitRate(item.bitRate())
    , channelCount(item.channelCount())
    , sourceChannelRoleKeys(item.sourceChannelRoleKeys())
    , formatDisplayName(item.formatDisplayName())
    , artist(item.artist())
    , trackNote(item.trackNote())
    , metadataTempo(item.metadataTempo())
    , codecName(item.codecName())
    , timecodeRange(item.timecodeRange())
    , timecodeFrameRate(item.timecodeFrameRate())
    , finderLabelNumbers(item.finderLabelNumbers())
    , recordingDevice(item.recordingDevice())
    , bpm(item.bpm())
    , bpmConfidence(item.bpmConfidence())
    , bpmAlgorithmVersion(item.bpmAlgorithmVersion())
    , detectedMeterNumerator(item.detectedMeterNumerator())
    , detectedMeterDenominator(item.detectedMeterDenominator())
    , preferredMeterNumerator(item.preferredMeterNumerator())
    , preferredMeterDenominator(item.preferredMeterDenominator())
    , meterConfidence(item.meterConfidence())
    , meterWasOverridden(item.meterWasOverridden())
{
}

MVPlaylistItemArguments MVPlaylistItemEditor::initializerArguments() const
{
    MVPlaylistItemArguments a;
    a.originalURL = originalURL;
    a.managedURL = managedURL;
    a.managed = managed;
    a.originalLocationDescriptor = originalLocationDescriptor;
    a.title = title;
    a.duration = duration;
    a.playable = playable;
    a.errorMessage = errorMessage;
    a.metadataSignature = metadataSignature;
    a.playbackChannelIndex = playbackChannelIndex;
    a.sourceChannelCount = sourceChannelCount;
    a.sampleRate = sampleRate;
    a.bitDepth = bitDepth;
    a.bitDepthKind = bitDepthKind;
    a.bitRate = bitRate;
    a.channelCount = channelCount;
    a.formatDisplayName = formatDisplayName;
    a.artist = artist;
    a.metadataTempo = metadataTempo;
    a.codecName = codecName;
    a.timecodeRange = timecodeRange;
    a.timecodeFrameRate = timecodeFrameRate;
    a.finderLabelNumbers = finderLabelNumbers;
    a.recordingDevice = recordingDevice;
    a.bpm = bpm;
    a.bpmConfidence = bpmConfidence;
    a.bpmAlgorithmVersion = bpmAlgorithmVersion;
    a.detectedMeterNumerator = detectedMeterNumerator;
    a.detectedMeterDenominator = detectedMeterDenominator;
    a.preferredMeterNumerator = preferredMeterNumerator;
    a.preferredMeterDenominator = preferredMeterDenominator;
    a.meterConfidence = meterConfidence;
    a.meterWasOverridden = meterWasOverridden;
    return a;
}

std::optional<std::string> MVPlaylistItemEditorNormalizedTrackNote(const std::optional<std::string>& note)
{
    return MVPlaylistItemNormalizedTrackNote(note);
}

std::optional<std::string> MVPlaylistItemEditorNormalizedTrackNote(const MVValue* value)
{
    return MVPlaylistItemNormalizedTrackNote(value);
}

MVPlaylistItemPtr MVPlaylistItem::itemByApplyingEditor(const std::function<void(MVPlaylistItemEditor&)>& block) const
{
    MVPlaylistItemEditor editor(*this);
    if (block) {
        block(editor);
    }
    std::shared_ptr<MVPlaylistItem> edited = makeItem(editor.initializerArguments());
    const std::optional<std::string> note = MVPlaylistItemEditorNormalizedTrackNote(editor.trackNote);
    edited->mv_applyNormalizedTrackNote(note);
    edited->mv_applySourceChannelRoleKeys(editor.sourceChannelRoleKeys.value_or(std::vector<std::string>()));
    if (isSemanticallyEqualToPlaylistItem(edited.get()) && MVPlaylistItemStringsEqual(m_trackNote, note)) {
        return shared_from_this();
    }
    return edited;
}

MVPlaylistItemPtr MVPlaylistItem::itemByCloning() const
{
    return itemByApplyingEditor(nullptr);
}

MVPlaylistItemPtr MVPlaylistItem::itemByReplacingTrackNote(const std::optional<std::string>& note) const
{
    return itemByApplyingEditor([&](MVPlaylistItemEditor& editor) { editor.trackNote = note; });
}

bool MVPlaylistItem::isSemanticallyEqualToPlaylistItem(const MVPlaylistItem* other) const
{
    if (other == this) {
        return true;
    }
    if (other == nullptr) {
        return false;
    }
    const MVPlaylistItem& o = *other;
    return MVPlaylistItemURLsEqual(m_originalURL, o.m_originalURL)
        && MVPlaylistItemURLsEqual(m_managedURL, o.m_managedURL) && m_managed == o.m_managed
        && MVPlaylistItemDictionariesEqual(m_originalLocationDescriptor, o.m_originalLocationDescriptor)
        && MVPlaylistItemStringsEqual(m_title, o.m_title) && MVPlaylistItemDoublesEqual(m_duration, o.m_duration)
        && m_playable == o.m_playable && MVPlaylistItemStringsEqual(m_errorMessage, o.m_errorMessage)
        && MVPlaylistItemStringsEqual(m_metadataSignature, o.m_metadataSignature)
        && m_playbackChannelIndex == o.m_playbackChannelIndex && m_sourceChannelCount == o.m_sourceChannelCount
        && m_sampleRate == o.m_sampleRate && m_bitDepth == o.m_bitDepth && m_bitDepthKind == o.m_bitDepthKind
        && m_bitRate == o.m_bitRate && m_channelCount == o.m_channelCount
        && MVPlaylistItemArraysEqual(m_sourceChannelRoleKeys, o.m_sourceChannelRoleKeys)
        && MVPlaylistItemStringsEqual(m_formatDisplayName, o.m_formatDisplayName)
        && MVPlaylistItemStringsEqual(m_artist, o.m_artist) && MVPlaylistItemStringsEqual(m_trackNote, o.m_trackNote)
        && MVPlaylistItemDoublesEqual(m_metadataTempo, o.m_metadataTempo)
        && MVPlaylistItemStringsEqual(m_codecName, o.m_codecName)
        && MVPlaylistItemStringsEqual(m_timecodeRange, o.m_timecodeRange)
        && MVPlaylistItemStringsEqual(m_timecodeFrameRate, o.m_timecodeFrameRate)
        && MVPlaylistItemArraysEqual(m_finderLabelNumbers, o.m_finderLabelNumbers)
        && MVPlaylistItemStringsEqual(m_recordingDevice, o.m_recordingDevice) && m_hasBPM == o.m_hasBPM
        && MVPlaylistItemDoublesEqual(m_bpm, o.m_bpm) && MVPlaylistItemDoublesEqual(m_bpmConfidence, o.m_bpmConfidence)
        && MVPlaylistItemStringsEqual(m_bpmAlgorithmVersion, o.m_bpmAlgorithmVersion)
        && m_detectedMeterNumerator == o.m_detectedMeterNumerator
        && m_detectedMeterDenominator == o.m_detectedMeterDenominator
        && m_preferredMeterNumerator == o.m_preferredMeterNumerator
        && m_preferredMeterDenominator == o.m_preferredMeterDenominator
        && MVPlaylistItemDoublesEqual(m_meterConfidence, o.m_meterConfidence)
        && m_meterWasOverridden == o.m_meterWasOverridden;
}
