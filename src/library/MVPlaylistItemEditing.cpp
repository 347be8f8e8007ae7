
#include "library/MVPlaylistItemComparison.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVPlaylistItemNormalization.h"

MVPlaylistItemEditor::MVPlaylistItemEditor(const MVPlaylistItem& item)
    : MVPlaylistItemFields(item.fields())
    , sourceChannelRoleKeys(item.sourceChannelRoleKeys())
    , trackNote(item.trackNote())
{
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
    return MVPlaylistItemURLsEqual(m_fields.originalURL, o.m_fields.originalURL)
        && MVPlaylistItemURLsEqual(m_fields.managedURL, o.m_fields.managedURL) && m_fields.managed == o.m_fields.managed
        && MVPlaylistItemDictionariesEqual(m_fields.originalLocationDescriptor, o.m_fields.originalLocationDescriptor)
        && MVPlaylistItemStringsEqual(m_fields.title, o.m_fields.title)
        && MVPlaylistItemDoublesEqual(m_fields.duration, o.m_fields.duration)
        && m_fields.playable == o.m_fields.playable
        && MVPlaylistItemStringsEqual(m_fields.errorMessage, o.m_fields.errorMessage)
        && MVPlaylistItemStringsEqual(m_fields.metadataSignature, o.m_fields.metadataSignature)
        && m_fields.playbackChannelIndex == o.m_fields.playbackChannelIndex
        && m_fields.sourceChannelCount == o.m_fields.sourceChannelCount && m_fields.sampleRate == o.m_fields.sampleRate
        && m_fields.bitDepth == o.m_fields.bitDepth && m_fields.bitDepthKind == o.m_fields.bitDepthKind
        && m_fields.bitRate == o.m_fields.bitRate && m_fields.channelCount == o.m_fields.channelCount
        && MVPlaylistItemArraysEqual(m_sourceChannelRoleKeys, o.m_sourceChannelRoleKeys)
        && MVPlaylistItemStringsEqual(m_fields.formatDisplayName, o.m_fields.formatDisplayName)
        && MVPlaylistItemStringsEqual(m_fields.artist, o.m_fields.artist)
        && MVPlaylistItemStringsEqual(m_trackNote, o.m_trackNote)
        && MVPlaylistItemDoublesEqual(m_fields.metadataTempo, o.m_fields.metadataTempo)
        && MVPlaylistItemStringsEqual(m_fields.codecName, o.m_fields.codecName)
        && MVPlaylistItemStringsEqual(m_fields.timecodeRange, o.m_fields.timecodeRange)
        && MVPlaylistItemStringsEqual(m_fields.timecodeFrameRate, o.m_fields.timecodeFrameRate)
        && MVPlaylistItemArraysEqual(m_fields.finderLabelNumbers, o.m_fields.finderLabelNumbers)
        && MVPlaylistItemStringsEqual(m_fields.recordingDevice, o.m_fields.recordingDevice) && m_hasBPM == o.m_hasBPM
        && MVPlaylistItemDoublesEqual(m_fields.bpm, o.m_fields.bpm)
        && MVPlaylistItemDoublesEqual(m_fields.bpmConfidence, o.m_fields.bpmConfidence)
        && MVPlaylistItemStringsEqual(m_fields.bpmAlgorithmVersion, o.m_fields.bpmAlgorithmVersion)
        && m_fields.detectedMeterNumerator == o.m_fields.detectedMeterNumerator
        && m_fields.detectedMeterDenominator == o.m_fields.detectedMeterDenominator
        && m_fields.preferredMeterNumerator == o.m_fields.preferredMeterNumerator
        && m_fields.preferredMeterDenominator == o.m_fields.preferredMeterDenominator
        && MVPlaylistItemDoublesEqual(m_fields.meterConfidence, o.m_fields.meterConfidence)
        && m_fields.meterWasOverridden == o.m_fields.meterWasOverridden;
}
