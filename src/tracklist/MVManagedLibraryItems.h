#pragma once

// The items of managed playlists: clones bound to managed copies, items rebound after a folder
// rename, the probe results of copied files and the tracks made from them, and the rows whose
// copies stay in the folder after managed mode is switched off. Pure functions over immutable
// values (they read the file system for signatures, labels and probes): any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/MVPlaylistItem.h"
#include "media/MVFFmpegAudioFileInfo.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"
#include "tracklist/MVRuvuVARChannelSplit.h"

// The item with exactly these four fields set; null without an item or a source URL.
MVPlaylistItemPtr MVManagedLibraryPlaylistItemClone(const MVPlaylistItemPtr& item,
    const std::optional<MVURL>& originalURL, const std::optional<MVURL>& managedURL, bool managed,
    const std::optional<std::string>& metadataSignature);
// The channel title rule of every channel track (MVDisplayTitleForRuvuVARChannel).
std::string MVManagedLibraryDisplayTitleForRuvuVARChannel(
    const std::string& baseTitle, int64_t channelIndex, int64_t channelCount);

// What probing one copied file found. Immutable; made on a background queue.
class MVManagedImportedTrackProbeResult {
public:
    MVManagedImportedTrackProbeResult(MVURL destinationURL, MVURL originalURL,
        std::shared_ptr<const MVFFmpegAudioFileInfo> audioInfo, std::optional<MVError> probeError,
        std::vector<int64_t> finderLabelNumbers, std::string resolvedTitle, std::string metadataSignature);
    const MVURL& destinationURL() const { return m_destinationURL; }
    const MVURL& originalURL() const { return m_originalURL; }
    const std::shared_ptr<const MVFFmpegAudioFileInfo>& audioInfo() const { return m_audioInfo; }
    const std::optional<MVError>& probeError() const { return m_probeError; }
    const std::vector<int64_t>& finderLabelNumbers() const { return m_finderLabelNumbers; }
    const std::string& resolvedTitle() const { return m_resolvedTitle; }
    const std::string& metadataSignature() const { return m_metadataSignature; }

private:
    MVURL m_destinationURL;
    MVURL m_originalURL;
    std::shared_ptr<const MVFFmpegAudioFileInfo> m_audioInfo;
    std::optional<MVError> m_probeError;
    std::vector<int64_t> m_finderLabelNumbers;
    std::string m_resolvedTitle;
    std::string m_metadataSignature;
};
using MVManagedImportedTrackProbeResultPtr = std::shared_ptr<const MVManagedImportedTrackProbeResult>;

// One result per pair (up to the shorter list), everything read from the copy.
std::vector<MVManagedImportedTrackProbeResultPtr> MVManagedImportProbeResultsForDestinationURLs(
    const std::vector<MVURL>& destinationURLs, const std::vector<MVURL>& originalURLs, const MVAudioFileProber& prober);
// The whole-file track of a result: unplayable with the probe's error when the copy could not be probed.
MVPlaylistItemPtr MVManagedImportWholeFileItem(const MVManagedImportedTrackProbeResult& result);
// The track of one channel of a split copy.
MVPlaylistItemPtr MVManagedImportChannelItem(const MVManagedImportedTrackProbeResult& result, int64_t channelIndex);

// Clones of existing tracks pointing at their copies (empty when the counts differ).
std::vector<MVPlaylistItemPtr> MVManagedCopiedItemsFromSourceItems(
    const std::vector<MVPlaylistItemPtr>& items, const std::vector<MVURL>& destinationURLs);
// The items bound to their managed copies (unchanged when the counts differ).
std::vector<MVPlaylistItemPtr> MVPlaylistItemsByBindingManagedCopiesFromItems(
    const std::vector<MVPlaylistItemPtr>& items, const std::vector<MVURL>& destinationURLs);
// Copies and sources that lay in the old folder moved into the new one, under the same names.
std::vector<MVPlaylistItemPtr> MVPlaylistItemsByRenamingManagedFolderFromItems(
    const std::vector<MVPlaylistItemPtr>& items, const std::optional<MVURL>& oldFolderURL,
    const std::optional<MVURL>& newFolderURL);
// After managed mode was switched off: a reverted item whose source is gone but whose copy was
// kept in the folder plays the kept copy instead of showing as missing. `before` and `after`
// pair up by position.
std::vector<MVPlaylistItemPtr> MVManagedLibraryItemsPlayingKeptCopies(const std::vector<MVPlaylistItemPtr>& before,
    const std::vector<MVPlaylistItemPtr>& after, const std::optional<MVURL>& folderURL,
    const std::vector<std::string>& keptFiles);
// Usable for playback: playable, and a file exists at its resolved file.
bool MVManagedLibraryItemIsUsable(const MVPlaylistItemPtr& item);
