#pragma once

// Showing a polyphonic WAV file either as one item that plays the whole file or as one item per
// source channel, side by side in channel order: when a probe counts as splittable, the channel
// items and the collapsed item made from an item and a fresh probe, the run of channel items
// around a row, and the in-place replacement of such a run in a playlist that keeps the
// selection and the remembered selection on the right items (the playback session follows the
// playing and the queued track itself).
// The split state is the playlist's items themselves; there is no flag.
// The item functions are pure apart from reading the file system (signature, Finder labels,
// resolved locations): any thread. `MVRuvuVARRangeReplacement` belongs to the GUI thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/MVPlaylist.h"
#include "library/MVPlaylistItem.h"
#include "media/MVFFmpegAudioFileInfo.h"
#include "platform/MVError.h"
#include "platform/MVIndexSet.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "tracklist/MVTrackSelection.h"
#include <functional>

class MVPlaylistWorkingSet;

struct MVTrackRange {
    int64_t location = MVNotFound;
    int64_t length = 0;
    bool contains(int64_t index) const
    {
        return location != MVNotFound && index != MVNotFound && index >= location && index - location < length;
    }
};

// A probe with more than one channel and exactly one role key per channel.
bool MVAudioInfoHasSemanticChannelRoleKeys(const MVFFmpegAudioFileInfo* info);
// Splittable by hand: more than one channel marked as independent tracks, or a fully named
// layout of more than two channels (a plain stereo file is not split).
bool MVAudioInfoSupportsChannelSplitManagement(const MVFFmpegAudioFileInfo* info);
// Offered the split at import: a candidate with more than one channel and no complete layout.
bool MVAudioInfoShouldAutomaticallySplit(const MVFFmpegAudioFileInfo* info);

bool MVPlaylistItemIsExpandedRuvuVARChannel(const MVPlaylistItem* item);
// Same file: resolved file, else resolved source, else the first item's descriptor.
bool MVPlaylistItemsShareRuvuVARSource(const MVPlaylistItem* first, const MVPlaylistItem* second);
// The run of consecutive channel items (same count, same source, channel indexes rising by one)
// around the index; {not-found, 0} when the item there is no channel item.
MVTrackRange MVContiguousExpandedRuvuVARRange(int64_t index, const std::vector<MVPlaylistItemPtr>& items);

// The plain title of the file: the file name's title, the whole-file item's own title when the
// name gives none, "Unknown Audio" else; then the probe's title made presentable.
std::string MVResolvedRuvuVARBaseTitle(
    const MVPlaylistItem* item, const MVFFmpegAudioFileInfo& info, const std::optional<MVURL>& fileURL);
// The item with the probe's facts, the given title (unchanged when none), channel index and
// count; playable, no error, tempo and meter results cleared; locations and note kept.
// Null when the item or the URL is missing.
MVPlaylistItemPtr MVPlaylistItemByReconfiguringRuvuVARPresentation(const MVPlaylistItemPtr& item,
    const MVFFmpegAudioFileInfo& info, const std::optional<MVURL>& fileURL, const std::optional<std::string>& title,
    int64_t channelIndex, int64_t sourceChannelCount);
// One item per channel ("<base> · Channel c/n"); empty for fewer than two channels.
std::vector<MVPlaylistItemPtr> MVExpandedRuvuVARItemsFromTrackItem(
    const MVPlaylistItemPtr& item, const MVFFmpegAudioFileInfo& info);
// The whole-file item made from any channel item of the run. Its note gathers the run's notes:
// the distinct non-empty ones in channel order joined by " / ", so that none is lost.
MVPlaylistItemPtr MVCollapsedRuvuVARItemFromTrackItem(
    const MVPlaylistItemPtr& item, const MVFFmpegAudioFileInfo& info, const std::vector<MVPlaylistItemPtr>& run = {});
std::optional<std::string> MVRuvuVARMergedTrackNote(const std::vector<MVPlaylistItemPtr>& run);

// Where a playback index goes when a range is replaced: before it, unchanged; inside, the
// primary replacement index; after it, shifted by the change of length (not-found when out).
int64_t MVResolvedDetachedPlaybackIndexAfterReplacingRange(MVTrackRange range, int64_t replacementCount,
    int64_t preservedIndex, int64_t primaryReplacementIndex, int64_t itemCountAfter);

// What the range replacement asks of the window besides the working set: the running tempo
// analysis. GUI thread.
class MVRuvuVARSplitHost {
public:
    virtual ~MVRuvuVARSplitHost() = default;
    // Cancels a tempo analysis of the playlist (this one, by identity) when one runs.
    virtual void splitCancelTempoAnalysisForPlaylist(const MVPlaylist& playlist) = 0;
};

// What a range replacement did. The window puts `selection` into its track selection (without
// mirroring it into the table) and refreshes, inside one batch with the replacement so that the
// observers hear of it with the selection in place; the remembered selection is stored already.
struct MVTrackRangeReplacement {
    bool replaced = false;
    // The rows that hold the track selection's items now, when the playlist is the shown one: a
    // selected row that was replaced becomes the primary replacement's row, and so does the
    // active row. `manualTrackIndex` is the remembered selection as stored.
    std::optional<MVTrackSelectionRows> selection;
};

// Replaces a range of a playlist's items by new ones. Nothing happens for a missing playlist,
// a range outside the items or no new items. Every replaced item is recorded in the working
// set's successor record with the item at the primary replacement index, so that work begun on
// it finds what took its place. `selection` is the track table's (of the selected playlist).
MVTrackRangeReplacement MVReplaceTrackRange(MVPlaylistWorkingSet& workingSet, MVRuvuVARSplitHost& host,
    MVTrackRange range, int64_t playlistIndex, const std::vector<MVPlaylistItemPtr>& items,
    int64_t primaryReplacementIndex, const MVTrackSelectionSnapshot& selection);

// The file probe the split uses (MVFFmpegDecoder::audioFileInfoForURL by default; tests swap it).
using MVAudioFileProber = std::function<MVResult<std::shared_ptr<const MVFFmpegAudioFileInfo>>(const MVURL&)>;
MVAudioFileProber MVDefaultAudioFileProber();
// The probe of the item's file when it can be split by hand; null otherwise (the probe's error in
// `error` when the file could not be probed, nothing when it probes but cannot be split).
std::shared_ptr<const MVFFmpegAudioFileInfo> MVRuvuVARAudioInfoForTrackItem(
    const MVPlaylistItemPtr& item, const MVAudioFileProber& prober, MVError* error = nullptr);
// The track menu's entry for an item at a manual index: "Collapse Channel Split" for a channel
// item in a run, "Split Channels" for a splittable file, none otherwise (a mono file).
std::optional<std::string> MVRuvuVARContextMenuTitle(
    const MVPlaylistItemPtr& item, int64_t manualIndex, const MVPlaylist& playlist, const MVAudioFileProber& prober);
// The entry's action on the item at a manual index of the playlist: collapses its run or splits
// it. `message` is the text to show when it cannot (none when it did it or there is nothing to
// say); the replacement is as MVReplaceTrackRange's.
struct MVRuvuVARToggle {
    std::optional<std::string> message;
    MVTrackRangeReplacement replacement;
};
MVRuvuVARToggle MVToggleRuvuVARExpansion(MVPlaylistWorkingSet& workingSet, MVRuvuVARSplitHost& host,
    int64_t playlistIndex, int64_t manualIndex, const MVAudioFileProber& prober,
    const MVTrackSelectionSnapshot& selection);
