/*
 * Builds playlist items that play from copies in a managed folder and keeps their URLs in step
 * with it. An import probes each copy into an immutable result first, and whole-file or channel
 * items are made from that result. Items that exist already are cloned through one function
 * instead, which replaces source, copy, managed flag and signature together. No input item is
 * changed; new lists are returned. Lists of unequal length raise no error: depending on the
 * function the result is cut short, empty or the list as it came.
 */
#include "tracklist/MVManagedLibraryItems.h"

#include <algorithm>

#include "foundation/MVFileLocation.h"
#include "foundation/MVFinderTags.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVRuvuVARChannelTitle.h"
#include "library/MVTrackDisplayTitles.h"
#include "tracklist/MVAudioFileInfoArguments.h"

namespace {

// The probe result stores an absent signature as ""; this turns it back into an absent one for the
// item.
std::optional<std::string> nonEmptyItemText(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

MVPlaylistItemPtr managedItem(
    const MVManagedImportedTrackProbeResult& result, const std::string& title, int64_t channel, int64_t count)
{
    const MVFFmpegAudioFileInfo* info = result.audioInfo().get();
    MVPlaylistItemArguments arguments;
    arguments.originalURL = result.originalURL();
    arguments.managedURL = result.destinationURL();
    arguments.managed = true;
    arguments.title = title;
    arguments.playable = info != nullptr;
    // No info means the copy was not probed with success, perhaps because there was no prober at
    // all. The probe's own description is shown when it has text, else the general message, so an
    // unplayable item carries a reason.
    if (!info) {
        const std::string description = result.probeError() ? result.probeError()->localizedDescription : "";
        arguments.errorMessage
            = description.empty() ? MVLocalizedPair("文件丢失/损坏", "File Missing/Damaged") : description;
    }
    arguments.metadataSignature = nonEmptyItemText(result.metadataSignature());
    arguments.playbackChannelIndex = channel;
    arguments.sourceChannelCount = count;
    arguments.finderLabelNumbers = result.finderLabelNumbers();
    if (info) {
        MVApplyAudioFileInfoToItemArguments(*info, arguments);
    }
    MVPlaylistItemPtr item = MVPlaylistItem::create(arguments);
    if (info && !info->sourceChannelRoleKeys().empty()) {
        item = item->itemByApplyingEditor(
            [&](MVPlaylistItemEditor& editor) { editor.sourceChannelRoleKeys = info->sourceChannelRoleKeys(); });
    }
    return item;
}

std::optional<MVURL> movedIntoFolder(
    const std::optional<MVURL>& url, const std::optional<MVURL>& oldFolder, const std::optional<MVURL>& newFolder)
{
    // Only URLs inside the old folder move: with /Lists/Old renamed to /Lists/New,
    // /Lists/Old/a.wav becomes /Lists/New/a.wav, while /Music/a.wav comes back unchanged.
    if (!url || !newFolder || !MVFileURLIsEqualOrDescendantOfDirectory(url, oldFolder)) {
        return url;
    }
    return newFolder->URLByAppendingPathComponent(url->lastPathComponent(), false);
}

} // namespace

MVPlaylistItemPtr MVManagedLibraryPlaylistItemClone(const MVPlaylistItemPtr& item,
    const std::optional<MVURL>& originalURL, const std::optional<MVURL>& managedURL, bool managed,
    const std::optional<std::string>& metadataSignature)
{
    if (!item || !originalURL) {
        return nullptr;
    }
    return item->itemByApplyingEditor([&](MVPlaylistItemEditor& editor) {
        editor.originalURL = originalURL;
        editor.managedURL = managedURL;
        editor.managed = managed;
        // Written even when absent: a caller that passes none clears the signature the item had.
        editor.metadataSignature = metadataSignature;
    });
}

std::string MVManagedLibraryDisplayTitleForRuvuVARChannel(
    const std::string& baseTitle, int64_t channelIndex, int64_t channelCount)
{
    return MVDisplayTitleForRuvuVARChannel(baseTitle, channelIndex, channelCount);
}

MVManagedImportedTrackProbeResult::MVManagedImportedTrackProbeResult(MVURL destinationURL, MVURL originalURL,
    std::shared_ptr<const MVFFmpegAudioFileInfo> audioInfo, std::optional<MVError> probeError,
    std::vector<int64_t> finderLabelNumbers, std::string resolvedTitle, std::string metadataSignature)
    : m_destinationURL(std::move(destinationURL))
    , m_originalURL(std::move(originalURL))
    , m_audioInfo(std::move(audioInfo))
    , m_probeError(std::move(probeError))
    , m_finderLabelNumbers(std::move(finderLabelNumbers))
    , m_resolvedTitle(std::move(resolvedTitle))
    , m_metadataSignature(std::move(metadataSignature))
{
}

std::vector<MVManagedImportedTrackProbeResultPtr> MVManagedImportProbeResultsForDestinationURLs(
    const std::vector<MVURL>& destinationURLs, const std::vector<MVURL>& originalURLs, const MVAudioFileProber& prober)
{
    std::vector<MVManagedImportedTrackProbeResultPtr> results;
    const size_t count = std::min(destinationURLs.size(), originalURLs.size());
    for (size_t index = 0; index < count; ++index) {
        const MVURL destination = MVNormalizedFileURL(destinationURLs[index]).value_or(destinationURLs[index]);
        // A source that cannot be normalised is replaced by the copy, which then counts as its own
        // source; the binding function below has a case for such items.
        const MVURL original = MVNormalizedFileURL(originalURLs[index]).value_or(destination);
        std::shared_ptr<const MVFFmpegAudioFileInfo> info;
        std::optional<MVError> error;
        if (prober) {
            auto probe = prober(destination);
            if (probe.ok()) {
                info = probe.value();
            } else {
                error = probe.error();
            }
        }
        const std::vector<int> labels = MVFinderLabelNumbersForFileURL(destination);
        std::string fileTitle = MVTrackDisplayTitleForFileURL(destination);
        if (fileTitle.empty()) {
            fileTitle = MVLocalizedPair("未知音频", "Unknown Audio");
        }
        // The name found by the probe wins, then the title made from the file URL, then the
        // placeholder. A failed probe therefore still yields a title.
        const std::string raw = info && !info->displayName().empty() ? info->displayName() : fileTitle;
        results.push_back(std::make_shared<MVManagedImportedTrackProbeResult>(destination, original, info, error,
            std::vector<int64_t>(labels.begin(), labels.end()), MVTrackDisplayTitleForRawTitle(raw, destination),
            MVPlaylistItem::metadataSignatureForFileURL(destination).value_or("")));
    }
    return results;
}

MVPlaylistItemPtr MVManagedImportWholeFileItem(const MVManagedImportedTrackProbeResult& result)
{
    // MVNotFound with a count of 0 marks the item as playing the whole file, not one channel.
    return managedItem(result, result.resolvedTitle(), MVNotFound, 0);
}

MVPlaylistItemPtr MVManagedImportChannelItem(const MVManagedImportedTrackProbeResult& result, int64_t channelIndex)
{
    // An unprobed copy gives 0, as does a negative channel count; the index is used as given, so
    // the caller keeps it in range.
    const int64_t count = result.audioInfo() ? std::max<int64_t>(0, result.audioInfo()->channelCount()) : 0;
    return managedItem(result,
        MVManagedLibraryDisplayTitleForRuvuVARChannel(result.resolvedTitle(), channelIndex, count), channelIndex,
        count);
}

std::vector<MVPlaylistItemPtr> MVManagedCopiedItemsFromSourceItems(
    const std::vector<MVPlaylistItemPtr>& items, const std::vector<MVURL>& destinationURLs)
{
    std::vector<MVPlaylistItemPtr> result;
    if (items.size() != destinationURLs.size()) {
        return result;
    }
    for (size_t index = 0; index < items.size(); ++index) {
        const MVPlaylistItemPtr& item = items[index];
        // Missing items and those without a source URL are left out, so the result can be shorter
        // than the input and must not be paired with it by position.
        if (!item) {
            continue;
        }
        const auto managedURL = MVNormalizedFileURL(destinationURLs[index]);
        const auto original = item->originalURL() ? item->originalURL() : item->fileURL();
        if (auto clone = MVManagedLibraryPlaylistItemClone(
                item, original, managedURL, true, MVPlaylistItem::metadataSignatureForFileURL(managedURL))) {
            result.push_back(std::move(clone));
        }
    }
    return result;
}

std::vector<MVPlaylistItemPtr> MVPlaylistItemsByBindingManagedCopiesFromItems(
    const std::vector<MVPlaylistItemPtr>& items, const std::vector<MVURL>& destinationURLs)
{
    if (items.empty() || items.size() != destinationURLs.size()) {
        return items;
    }
    std::vector<MVPlaylistItemPtr> result;
    for (size_t index = 0; index < items.size(); ++index) {
        const MVPlaylistItemPtr& item = items[index];
        const auto managedURL = MVNormalizedFileURL(destinationURLs[index]);
        std::optional<MVURL> original = item->originalURL() ? item->originalURL() : item->fileURL();
        // An item whose source was its own old copy has to follow the new one. With both at
        // /A/a.wav and a new copy at /B/a.wav, both become /B/a.wav; otherwise the source would
        // still name the old copy.
        if (item->isManaged() && item->originalURL() && item->originalURL() == item->managedURL()) {
            original = managedURL;
        }
        auto clone = MVManagedLibraryPlaylistItemClone(
            item, original, managedURL, true, MVPlaylistItem::metadataSignatureForFileURL(managedURL));
        // An item that cannot be cloned stays as it was, so entries keep their number and order.
        result.push_back(clone ? clone : item);
    }
    return result;
}

std::vector<MVPlaylistItemPtr> MVPlaylistItemsByRenamingManagedFolderFromItems(
    const std::vector<MVPlaylistItemPtr>& items, const std::optional<MVURL>& oldFolderURL,
    const std::optional<MVURL>& newFolderURL)
{
    std::vector<MVPlaylistItemPtr> result;
    for (const MVPlaylistItemPtr& item : items) {
        if (!item) {
            continue;
        }
        const auto managedURL = movedIntoFolder(item->managedURL(), oldFolderURL, newFolderURL);
        const auto original = movedIntoFolder(item->originalURL(), oldFolderURL, newFolderURL);
        // Read at the new place, so the folder should already be renamed on disk. If no signature
        // can be read, the old one is passed on, because the clone would otherwise lose it.
        auto signature = MVPlaylistItem::metadataSignatureForFileURL(managedURL ? managedURL : original);
        if (!signature) {
            signature = item->metadataSignature();
        }
        auto clone = MVManagedLibraryPlaylistItemClone(item, original, managedURL, item->isManaged(), signature);
        result.push_back(clone ? clone : item);
    }
    return result;
}

std::vector<MVPlaylistItemPtr> MVManagedLibraryItemsPlayingKeptCopies(const std::vector<MVPlaylistItemPtr>& before,
    const std::vector<MVPlaylistItemPtr>& after, const std::optional<MVURL>& folderURL,
    const std::vector<std::string>& keptFiles)
{
    std::vector<MVPlaylistItemPtr> result = after;
    const auto folder = MVNormalizedFileURL(folderURL);
    if (!folder || keptFiles.empty() || before.size() != after.size()) {
        return result;
    }
    for (size_t index = 0; index < result.size(); ++index) {
        const MVPlaylistItemPtr& old = before[index];
        if (!old || !result[index] || MVFileURLExists(result[index]->originalURL())) {
            continue;
        }
        // The copy is taken from the item before the switch, because the reverted item may no
        // longer name it.
        const auto copy = MVNormalizedFileURL(old->managedURL() ? old->managedURL() : old->fileURL());
        // Kept files are listed by path relative to the folder and must match exactly:
        // /Lists/A/a.wav in /Lists/A is looked up as "a.wav".
        const auto relative = MVRelativePathForFileURLInDirectory(copy, folder);
        if (!relative || relative->empty()
            || std::find(keptFiles.begin(), keptFiles.end(), *relative) == keptFiles.end()) {
            continue;
        }
        result[index] = result[index]->itemByApplyingEditor([&](MVPlaylistItemEditor& editor) {
            editor.originalURL = copy;
            // The descriptor belongs to the lost source and must not stand beside the new URL.
            editor.originalLocationDescriptor.reset();
            // Playability and error describe the copy, so they come from the item that played it.
            editor.playable = old->isPlayable();
            editor.errorMessage = old->errorMessage();
            editor.metadataSignature = MVPlaylistItem::metadataSignatureForFileURL(copy);
        });
    }
    return result;
}

bool MVManagedLibraryItemIsUsable(const MVPlaylistItemPtr& item)
{
    if (!item || !item->isPlayable()) {
        return false;
    }
    // Existence is checked afresh on each call, so the answer can change when the file is moved or
    // deleted.
    const auto url = item->resolvedFileURL();
    return url && url->isFileURL() && !url->path().empty() && MVFileURLExists(url);
}
