
/*
 * Builds new playlist items from existing ones and compares items field by field. An edit copies
 * the item into an editor, lets the caller's block change it, and makes a new item from the
 * editor's arguments; the note and the role keys are applied afterwards in steps of their own. The
 * finished item is then compared with the original, and an edit that changed nothing hands back
 * the original object.
 */
#include "library/MVPlaylistItemComparison.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVPlaylistItemNormalization.h"

// The inherited fields are copied as one block; the role keys and the note are members of the
// editor itself and are copied separately.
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

// Returns this same object when the edit makes no difference. For an item whose note is "Take 2",
// an edit that sets " Take 2 " is trimmed to "Take 2", compares equal and yields the original.
MVPlaylistItemPtr MVPlaylistItem::itemByApplyingEditor(const std::function<void(MVPlaylistItemEditor&)>& block) const
{
    MVPlaylistItemEditor editor(*this);
    // Calling an empty std::function throws, and itemByCloning passes one.
    if (block) {
        block(editor);
    }
    std::shared_ptr<MVPlaylistItem> edited = makeItem(editor.initializerArguments());
    const std::optional<std::string> note = MVPlaylistItemEditorNormalizedTrackNote(editor.trackNote);
    edited->mv_applyNormalizedTrackNote(note);
    edited->mv_applySourceChannelRoleKeys(editor.sourceChannelRoleKeys.value_or(std::vector<std::string>()));
    // This has to follow both apply steps, because the comparison reads the note and the role keys
    // of the new item.
    if (isSemanticallyEqualToPlaylistItem(edited.get()) && MVPlaylistItemStringsEqual(trackNote(), note)) {
        // The item must already be owned by a shared_ptr, or this call throws.
        return shared_from_this();
    }
    return edited;
}

// Skips the comparison that ends itemByApplyingEditor, so the caller gets a separate object even
// though its fields match.
MVPlaylistItemPtr MVPlaylistItem::itemAsDistinctCopy() const
{
    MVPlaylistItemEditor editor(*this);
    std::shared_ptr<MVPlaylistItem> copy = makeItem(editor.initializerArguments());
    copy->mv_applyNormalizedTrackNote(MVPlaylistItemEditorNormalizedTrackNote(editor.trackNote));
    copy->mv_applySourceChannelRoleKeys(editor.sourceChannelRoleKeys.value_or(std::vector<std::string>()));
    return copy;
}

// Without a block the result is this very item, unless rebuilding it changes a field;
// itemAsDistinctCopy gives a second object.
MVPlaylistItemPtr MVPlaylistItem::itemByCloning() const
{
    return itemByApplyingEditor(nullptr);
}

MVPlaylistItemPtr MVPlaylistItem::itemByReplacingTrackNote(const std::optional<std::string>& note) const
{
    // Capturing by reference is enough, since the block runs before the call returns.
    return itemByApplyingEditor([&](MVPlaylistItemEditor& editor) { editor.trackNote = note; });
}

// A field added to the item has to be added here too: itemByApplyingEditor would otherwise discard
// an edit that changes only that field.
bool MVPlaylistItem::isSemanticallyEqualToPlaylistItem(const MVPlaylistItem* other) const
{
    if (other == this) {
        return true;
    }
    if (other == nullptr) {
        return false;
    }
    const MVPlaylistItem& o = *other;
    return MVPlaylistItemURLsEqual(originalURL(), o.originalURL())
        && MVPlaylistItemURLsEqual(managedURL(), o.managedURL()) && isManaged() == o.isManaged()
        && MVPlaylistItemDictionariesEqual(originalLocationDescriptor(), o.originalLocationDescriptor())
        && MVPlaylistItemStringsEqual(title(), o.title()) && MVPlaylistItemDoublesEqual(duration(), o.duration())
        && isPlayable() == o.isPlayable() && MVPlaylistItemStringsEqual(errorMessage(), o.errorMessage())
        && MVPlaylistItemStringsEqual(metadataSignature(), o.metadataSignature())
        && playbackChannelIndex() == o.playbackChannelIndex() && sourceChannelCount() == o.sourceChannelCount()
        && sampleRate() == o.sampleRate() && bitDepth() == o.bitDepth() && bitDepthKind() == o.bitDepthKind()
        && bitRate() == o.bitRate() && channelCount() == o.channelCount()
        && MVPlaylistItemArraysEqual(sourceChannelRoleKeys(), o.sourceChannelRoleKeys())
        && MVPlaylistItemStringsEqual(formatDisplayName(), o.formatDisplayName())
        && MVPlaylistItemStringsEqual(artist(), o.artist()) && MVPlaylistItemStringsEqual(trackNote(), o.trackNote())
        && MVPlaylistItemDoublesEqual(metadataTempo(), o.metadataTempo())
        && MVPlaylistItemStringsEqual(codecName(), o.codecName())
        && MVPlaylistItemStringsEqual(timecodeRange(), o.timecodeRange())
        && MVPlaylistItemStringsEqual(timecodeFrameRate(), o.timecodeFrameRate())
        && MVPlaylistItemArraysEqual(finderLabelNumbers(), o.finderLabelNumbers())
        && MVPlaylistItemStringsEqual(recordingDevice(), o.recordingDevice()) && m_hasBPM == o.m_hasBPM
        && MVPlaylistItemDoublesEqual(bpm(), o.bpm()) && MVPlaylistItemDoublesEqual(bpmConfidence(), o.bpmConfidence())
        && MVPlaylistItemStringsEqual(bpmAlgorithmVersion(), o.bpmAlgorithmVersion())
        && detectedMeterNumerator() == o.detectedMeterNumerator()
        && detectedMeterDenominator() == o.detectedMeterDenominator()
        && preferredMeterNumerator() == o.preferredMeterNumerator()
        && preferredMeterDenominator() == o.preferredMeterDenominator()
        && MVPlaylistItemDoublesEqual(meterConfidence(), o.meterConfidence())
        && meterWasOverridden() == o.meterWasOverridden();
}
