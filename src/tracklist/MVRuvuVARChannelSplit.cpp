/*
 * Turns a playlist item that plays a whole multichannel file into one item per channel, and a run
 * of such items back into one. MVToggleRuvuVARExpansion probes the file, then builds either the
 * channel items or the collapsed item of the run around the row; both go through
 * MVReplaceTrackRange, which swaps them into the playlist in place. Both directions shape their
 * items in the same reconfiguring step, with another title, channel index and channel count. The
 * run is worked out afresh from the items at each toggle. Selection and remembered index are taken
 * before the swap and resolved again after it.
 */
#include "tracklist/MVRuvuVARChannelSplit.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/MVFileLocation.h"
#include "foundation/MVFinderTags.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVMetadataTextDecoding.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVRuvuVARChannelTitle.h"
#include "library/MVTrackDisplayTitles.h"
#include "media/MVFFmpegDecoder.h"
#include "tracklist/MVPlaylistWorkingSet.h"

namespace {

bool sameStandardizedURL(const std::optional<MVURL>& first, const std::optional<MVURL>& second)
{
    // Two missing URLs do not count as equal, otherwise unrelated items without a resolved
    // location would pass as one file.
    return first && second && first->URLByStandardizingPath() == second->URLByStandardizingPath();
}

std::optional<std::string> nonEmpty(const std::string& text)
{
    // The editor's optional text fields get no value rather than an empty string.
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

} // namespace

bool MVAudioInfoHasSemanticChannelRoleKeys(const MVFFmpegAudioFileInfo* info)
{
    // A partly named layout counts as unnamed: six channels with five role keys give false.
    return info && info->channelCount() > 1 && int64_t(info->sourceChannelRoleKeys().size()) == info->channelCount();
}

bool MVAudioInfoSupportsChannelSplitManagement(const MVFFmpegAudioFileInfo* info)
{
    // A speaker layout is worth splitting only beyond a plain left/right pair: a stereo file's
    // two sides are one recording, not tracks of their own.
    return info && info->channelCount() > 1
        && (info->isRuvuVARCandidate() || (info->channelCount() > 2 && MVAudioInfoHasSemanticChannelRoleKeys(info)));
}

bool MVAudioInfoShouldAutomaticallySplit(const MVFFmpegAudioFileInfo* info)
{
    // A candidate with a complete set of role keys can still be split by hand, but not
    // automatically. Two channels with two keys, for example, pass the check above and fail here.
    return info && info->isRuvuVARCandidate() && info->channelCount() > 1
        && !MVAudioInfoHasSemanticChannelRoleKeys(info);
}

bool MVPlaylistItemIsExpandedRuvuVARChannel(const MVPlaylistItem* item)
{
    // Both fields must agree. A collapsed item carries MVNotFound and a count of 0, so it fails
    // here and can be split again.
    return item && item->playbackChannelIndex() != MVNotFound && item->sourceChannelCount() > 1;
}

bool MVPlaylistItemsShareRuvuVARSource(const MVPlaylistItem* first, const MVPlaylistItem* second)
{
    if (!first || !second) {
        return false;
    }
    // One matching pair of URLs is enough: the resolved files may differ while the originals
    // agree, or the other way round.
    if (first == second || sameStandardizedURL(first->resolvedFileURL(), second->resolvedFileURL())
        || sameStandardizedURL(first->resolvedOriginalURL(), second->resolvedOriginalURL())) {
        return true;
    }
    // Reached only when neither URL pair matched, for instance because a location did not resolve.
    // An empty descriptor identifies nothing, so it must not match another empty one.
    const auto descriptor = first->originalLocationDescriptor();
    if (!descriptor || descriptor->isEmpty()) {
        return false;
    }
    // A missing second descriptor becomes an empty one, which cannot equal the non-empty first.
    const auto other = second->originalLocationDescriptor();
    return *descriptor == other.value_or(MVFileLocationDescriptor{});
}

MVTrackRange MVContiguousExpandedRuvuVARRange(int64_t index, const std::vector<MVPlaylistItemPtr>& items)
{
    if (index < 0 || index >= int64_t(items.size()) || !MVPlaylistItemIsExpandedRuvuVARChannel(items[index].get())) {
        return {};
    }
    // Serves both directions, as `to - from` is 1 or -1 and the channel index must change by the
    // same amount. If four rows hold channels 0, 1, 0, 1 of one file, the step from the second to
    // the third wants channel 2 and finds 0, so two splits of the same file side by side stay two
    // runs.
    auto continues = [&](int64_t from, int64_t to) {
        const MVPlaylistItem* current = items[size_t(from)].get();
        const MVPlaylistItem* next = items[size_t(to)].get();
        return MVPlaylistItemIsExpandedRuvuVARChannel(next)
            && next->sourceChannelCount() == current->sourceChannelCount()
            && next->playbackChannelIndex() == current->playbackChannelIndex() + (to - from)
            && MVPlaylistItemsShareRuvuVARSource(next, current);
    };
    // Example: row 5 holds channel 2 of 4 and its neighbours are in order. `first` walks back to
    // 3, `last` walks on to 6, and the result is {3, 4}. A run may be shorter than the channel
    // count when some of its items were removed or moved away.
    int64_t first = index;
    while (first > 0 && continues(first, first - 1)) {
        --first;
    }
    int64_t last = index;
    while (last + 1 < int64_t(items.size()) && continues(last, last + 1)) {
        ++last;
    }
    return {first, last - first + 1};
}

std::string MVResolvedRuvuVARBaseTitle(
    const MVPlaylistItem* item, const MVFFmpegAudioFileInfo& info, const std::optional<MVURL>& fileURL)
{
    std::string title = MVTrackDisplayTitleForFileURL(fileURL);
    // Only a whole-file item may lend its title. A channel item's title already names its channel,
    // and using it as the base would put a second channel suffix on top when the file is split
    // again.
    if (title.empty() && item && item->playbackChannelIndex() == MVNotFound && item->title() && !item->title()->empty()
        && !MVMetadataStringLooksCorrupted(item->title())) {
        title = *item->title();
    }
    if (title.empty()) {
        title = MVLocalizedPair("未知音频", "Unknown Audio");
    }
    // The probe's display name wins over the title found so far, which remains the fallback both
    // for an empty display name and for a display title that comes out empty.
    const std::string raw = info.displayName().empty() ? title : info.displayName();
    const std::string resolved = MVTrackDisplayTitleForRawTitle(raw, fileURL);
    return resolved.empty() ? title : resolved;
}

MVPlaylistItemPtr MVPlaylistItemByReconfiguringRuvuVARPresentation(const MVPlaylistItemPtr& item,
    const MVFFmpegAudioFileInfo& info, const std::optional<MVURL>& fileURL, const std::optional<std::string>& title,
    int64_t channelIndex, int64_t sourceChannelCount)
{
    if (!item || !fileURL) {
        return nullptr;
    }
    // Read from the file as it is now; when that gives nothing, the item keeps the signature it
    // had.
    std::optional<std::string> signature = MVPlaylistItem::metadataSignatureForFileURL(fileURL);
    if (!signature || signature->empty()) {
        signature = item->metadataSignature();
    }
    const std::vector<int> labels = MVFinderLabelNumbersForFileURL(fileURL);
    std::vector<int64_t> finderLabels(labels.begin(), labels.end());
    if (finderLabels.empty()) {
        finderLabels = item->finderLabelNumbers();
    }
    // The edit works on the given item, so whatever the lambda does not set, such as the track
    // note, comes from that item. This is why collapsing has to merge the notes of the other
    // channels separately.
    return item->itemByApplyingEditor([&](MVPlaylistItemEditor& editor) {
        if (title) {
            editor.title = title;
        }
        editor.duration = info.duration();
        editor.sampleRate = info.sampleRate();
        editor.bitDepth = info.bitDepth();
        editor.bitDepthKind = info.bitDepthKind();
        editor.bitRate = info.bitRate();
        editor.channelCount = info.channelCount();
        editor.sourceChannelRoleKeys = info.sourceChannelRoleKeys();
        editor.formatDisplayName = nonEmpty(info.formatDisplayName());
        editor.artist = info.artist();
        editor.metadataTempo = info.metadataTempo();
        editor.codecName = nonEmpty(info.codecName());
        editor.timecodeRange = info.timecodeRange();
        editor.timecodeFrameRate = info.timecodeFrameRate();
        editor.recordingDevice = info.recordingDevice();
        editor.playable = true;
        editor.errorMessage.reset();
        editor.metadataSignature = signature;
        // These two values alone decide whether MVPlaylistItemIsExpandedRuvuVARChannel sees a
        // channel item: a channel and the full count when splitting, MVNotFound and 0 when
        // collapsing.
        editor.playbackChannelIndex = channelIndex;
        editor.sourceChannelCount = sourceChannelCount;
        editor.finderLabelNumbers = finderLabels;
        // The item plays other audio from now on, so results measured on the former audio are
        // dropped. The preferred meter and its override flag go with them, so neither direction of
        // the toggle carries a meter over.
        editor.bpm = 0;
        editor.bpmConfidence = 0;
        editor.meterConfidence = 0;
        editor.bpmAlgorithmVersion.reset();
        editor.detectedMeterNumerator = 0;
        editor.detectedMeterDenominator = 0;
        editor.preferredMeterNumerator = 0;
        editor.preferredMeterDenominator = 0;
        editor.meterWasOverridden = false;
    });
}

std::vector<MVPlaylistItemPtr> MVExpandedRuvuVARItemsFromTrackItem(
    const MVPlaylistItemPtr& item, const MVFFmpegAudioFileInfo& info)
{
    // A negative count is treated as zero, and both zero and one channel give an empty result.
    const int64_t count = std::max<int64_t>(0, info.channelCount());
    std::vector<MVPlaylistItemPtr> items;
    if (!item || count <= 1) {
        return items;
    }
    const std::optional<MVURL> fileURL = item->resolvedFileURL();
    const std::string base = MVResolvedRuvuVARBaseTitle(item.get(), info, fileURL);
    for (int64_t channel = 0; channel < count; ++channel) {
        // A null result is skipped. It comes from a missing URL, which is the same for all
        // channels, so the list then ends up empty and the toggle reports that it cannot split.
        if (auto expanded = MVPlaylistItemByReconfiguringRuvuVARPresentation(
                item, info, fileURL, MVDisplayTitleForRuvuVARChannel(base, channel, count), channel, count)) {
            items.push_back(std::move(expanded));
        }
    }
    return items;
}

std::optional<std::string> MVRuvuVARMergedTrackNote(const std::vector<MVPlaylistItemPtr>& run)
{
    std::vector<std::string> notes;
    for (const MVPlaylistItemPtr& item : run) {
        // A null item counts as one without a note. Notes are compared after normalizing, so two
        // that differ only in what normalizing removes are listed once.
        const auto note = MVPlaylistItemEditorNormalizedTrackNote(item ? item->trackNote() : std::nullopt);
        // The linear search keeps the order of first appearance: the notes "a", "b", "a" give "a /
        // b".
        if (note && std::find(notes.begin(), notes.end(), *note) == notes.end()) {
            notes.push_back(*note);
        }
    }
    if (notes.empty()) {
        return std::nullopt;
    }
    std::string joined = notes.front();
    for (size_t index = 1; index < notes.size(); ++index) {
        joined += " / " + notes[index];
    }
    return joined;
}

MVPlaylistItemPtr MVCollapsedRuvuVARItemFromTrackItem(
    const MVPlaylistItemPtr& item, const MVFFmpegAudioFileInfo& info, const std::vector<MVPlaylistItemPtr>& run)
{
    if (!item) {
        return nullptr;
    }
    const std::optional<MVURL> fileURL = item->resolvedFileURL();
    MVPlaylistItemPtr collapsed = MVPlaylistItemByReconfiguringRuvuVARPresentation(
        item, info, fileURL, MVResolvedRuvuVARBaseTitle(item.get(), info, fileURL), MVNotFound, 0);
    // Without a run the note of the source item stays. With one, the merged note replaces it, even
    // when no item of the run has a note.
    if (collapsed && !run.empty()) {
        collapsed = collapsed->itemByReplacingTrackNote(MVRuvuVARMergedTrackNote(run));
    }
    return collapsed;
}

int64_t MVResolvedDetachedPlaybackIndexAfterReplacingRange(MVTrackRange range, int64_t replacementCount,
    int64_t preservedIndex, int64_t primaryReplacementIndex, int64_t itemCountAfter)
{
    if (preservedIndex == MVNotFound) {
        return MVNotFound;
    }
    if (preservedIndex < range.location) {
        return preservedIndex;
    }
    if (range.contains(preservedIndex)) {
        return primaryReplacementIndex;
    }
    // Splitting one item into four at {2, 1} moves index 5 to 5 + 4 - 1 = 8; collapsing {2, 4}
    // into one moves index 7 to 7 + 1 - 4 = 4.
    const int64_t shifted = preservedIndex + replacementCount - range.length;
    return shifted >= 0 && shifted < itemCountAfter ? shifted : MVNotFound;
}

MVTrackRangeReplacement MVReplaceTrackRange(MVPlaylistWorkingSet& workingSet, MVRuvuVARSplitHost& host,
    MVTrackRange range, int64_t playlistIndex, const std::vector<MVPlaylistItemPtr>& items,
    int64_t primaryReplacementIndex, const MVTrackSelectionSnapshot& selection)
{
    MVTrackRangeReplacement outcome;
    const MVPlaylistPtr playlist = workingSet.playlistAtIndex(playlistIndex);
    // Checked before anything is touched, so a refused call leaves the playlist and the running
    // tempo analysis alone. A length of zero passes and amounts to an insertion.
    if (!playlist || range.location == MVNotFound || range.location < 0 || range.length < 0
        || range.location + range.length > int64_t(playlist->items().size()) || items.empty()) {
        return outcome;
    }
    // Everything that points at items is taken before the change, as items, and found again after.
    const std::vector<MVPlaylistItemPtr> oldItems = playlist->items();
    // A set for quick lookup by identity. The raw pointers stay valid after the swap because
    // `oldItems` keeps its own copies of the item pointers.
    std::unordered_set<const MVPlaylistItem*> replacedItems;
    for (int64_t index = range.location; index < range.location + range.length; ++index) {
        replacedItems.insert(oldItems[size_t(index)].get());
    }
    // The selection passed in belongs to the shown playlist, so for another playlist it is left
    // out and the outcome carries none.
    const bool selected = workingSet.selectedPlaylistIndex() == playlistIndex;
    MVTrackSelectionSnapshot surviving;
    bool selectionTouchedRange = false;
    if (selected) {
        surviving.active = selection.active;
        for (const MVTrackRowReference& reference : selection.selected) {
            if (!reference.item) {
                continue;
            }
            // Has to run before the swap, while the replaced items can still be found in the
            // playlist. References inside the range are dropped here and stand for one row later.
            if (range.contains(playlist->indexOfItem(reference.item.get()))) {
                selectionTouchedRange = true;
            } else {
                surviving.selected.push_back(reference);
            }
        }
    }
    const int64_t rememberedIndex = workingSet.storedSelectedTrackIndexForPlaylistAtIndex(playlistIndex);

    // Comes before the swap, while the playlist still holds the items the analysis was started on.
    host.splitCancelTempoAnalysisForPlaylist(*playlist);

    // Lives until the function returns, so the replacement, the successor records and the stored
    // index all fall into one batch.
    MVPlaylistChangeBatch batch(workingSet);
    workingSet.replaceItemRange(*playlist, range.location, range.length, items);
    outcome.replaced = true;
    // Read after the swap, so the index already refers to the new items.
    const MVPlaylistItemPtr primaryItem = MVPlaylistWorkingSet::trackAtIndex(primaryReplacementIndex, playlist.get());
    for (int64_t index = range.location; index < range.location + range.length; ++index) {
        workingSet.recordTrackItemReplacement(oldItems[size_t(index)], primaryItem);
    }

    if (selected) {
        // The active row may lie in the range without being among the selected ones, so it is
        // redirected on its own.
        if (surviving.active.item && replacedItems.contains(surviving.active.item.get())) {
            surviving.active = {primaryItem, 0};
        }
        MVTrackSelectionRows rows = workingSet.rowsForTrackSelection(surviving);
        // However many rows of the range were selected, they become this one row: three selected
        // channels collapse into one selected item. When the new item has no visible row, nothing
        // is added.
        if (selectionTouchedRange && primaryReplacementIndex != MVNotFound) {
            const int64_t row = workingSet.visibleRowForTrackItem(primaryItem.get(), playlist.get());
            if (row != MVNotFound) {
                rows.rows.insert(row);
            }
        }
        outcome.selection = std::move(rows);
    }
    // By position, not by item: of an item listed twice the remembered one stays remembered.
    workingSet.storeSelectedTrackIndex(MVResolvedDetachedPlaybackIndexAfterReplacingRange(range, int64_t(items.size()),
                                           rememberedIndex, primaryReplacementIndex, int64_t(playlist->items().size())),
        playlistIndex);
    // Read back only after the index was stored above; earlier it would still be the position from
    // before the swap.
    if (outcome.selection) {
        outcome.selection->manualTrackIndex = workingSet.storedSelectedTrackIndexForPlaylistAtIndex(playlistIndex);
    }
    return outcome;
}

MVAudioFileProber MVDefaultAudioFileProber()
{
    return [](const MVURL& url) { return MVFFmpegDecoder::audioFileInfoForURL(url); };
}

std::shared_ptr<const MVFFmpegAudioFileInfo> MVRuvuVARAudioInfoForTrackItem(
    const MVPlaylistItemPtr& item, const MVAudioFileProber& prober, MVError* error)
{
    // These cases return null without setting `error`, so the toggle falls back to its general
    // message.
    const std::optional<MVURL> url = item ? item->resolvedFileURL() : std::nullopt;
    if (!url || !url->isFileURL() || !prober) {
        return nullptr;
    }
    auto result = prober(*url);
    if (!result.ok()) {
        if (error) {
            *error = result.error();
        }
        return nullptr;
    }
    // A readable file that cannot be split also gives null, with `error` left as it was.
    return MVAudioInfoSupportsChannelSplitManagement(result.value().get()) ? result.value() : nullptr;
}

std::optional<std::string> MVRuvuVARContextMenuTitle(
    const MVPlaylistItemPtr& item, int64_t manualIndex, const MVPlaylist& playlist, const MVAudioFileProber& prober)
{
    if (!item) {
        return std::nullopt;
    }
    // A channel item is recognised from its own fields, so its menu title needs no probe; only a
    // whole-file item has its file read here.
    if (MVPlaylistItemIsExpandedRuvuVARChannel(item.get())) {
        const MVTrackRange run = MVContiguousExpandedRuvuVARRange(manualIndex, playlist.items());
        if (run.location == MVNotFound || run.length == 0) {
            return std::nullopt;
        }
        return MVLocalizedPair("收起通道拆分", "Collapse Channel Split");
    }
    if (!MVRuvuVARAudioInfoForTrackItem(item, prober)) {
        return std::nullopt;
    }
    return MVLocalizedPair("拆开通道", "Split Channels");
}

MVRuvuVARToggle MVToggleRuvuVARExpansion(MVPlaylistWorkingSet& workingSet, MVRuvuVARSplitHost& host,
    int64_t playlistIndex, int64_t manualIndex, const MVAudioFileProber& prober,
    const MVTrackSelectionSnapshot& selection)
{
    const MVPlaylistPtr playlist = workingSet.playlistAtIndex(playlistIndex);
    const MVPlaylistItemPtr item = MVPlaylistWorkingSet::trackAtIndex(manualIndex, playlist.get());
    if (!item) {
        return {};
    }
    MVError error;
    const auto info = MVRuvuVARAudioInfoForTrackItem(item, prober, &error);
    // Collapsing needs the probe too, because the whole-file item takes its facts from it. When
    // the file cannot be read, the run stays as it is and the probe's message is shown.
    if (!info) {
        return {error.localizedDescription.empty() ? MVLocalizedPair("这个文件当前不支持通道拆分管理。",
                    "This file does not currently support channel split management.")
                                                   : error.localizedDescription,
            {}};
    }
    if (MVPlaylistItemIsExpandedRuvuVARChannel(item.get())) {
        const MVTrackRange run = MVContiguousExpandedRuvuVARRange(manualIndex, playlist->items());
        if (run.location == MVNotFound || run.length == 0) {
            return {};
        }
        // Copied out before the swap, since the notes of these items are merged into the collapsed
        // one.
        const std::vector<MVPlaylistItemPtr> runItems(
            playlist->items().begin() + run.location, playlist->items().begin() + run.location + run.length);
        const MVPlaylistItemPtr collapsed = MVCollapsedRuvuVARItemFromTrackItem(item, *info, runItems);
        if (!collapsed) {
            return {};
        }
        // The collapsed item takes the first row of the run, whichever channel was chosen: for a
        // run {3, 4} toggled at row 5 it lands at 3.
        return {std::nullopt,
            MVReplaceTrackRange(workingSet, host, run, playlistIndex, {collapsed}, run.location, selection)};
    }
    const std::vector<MVPlaylistItemPtr> channels = MVExpandedRuvuVARItemsFromTrackItem(item, *info);
    if (channels.empty()) {
        return {MVLocalizedPair("无法拆开这个 RuvuVAR。", "Unable to split this RuvuVAR."), {}};
    }
    // The first channel takes the row of the old item and is the primary replacement, so selection
    // and remembered index land on it.
    return {std::nullopt,
        MVReplaceTrackRange(workingSet, host, {manualIndex, 1}, playlistIndex, channels, manualIndex, selection)};
}
