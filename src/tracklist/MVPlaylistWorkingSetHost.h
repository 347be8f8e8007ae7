#pragma once

// What the playlist working set and the track table model ask of the window that hosts them
// (the main window controller answers through a wiring): the selections kept by the list
// coordinator and the current playback. GUI thread.

#include <cstdint>
#include <string>

#include "library/MVPlaylistItem.h"
#include "platform/MVIndexSet.h"

class MVPlaylistWorkingSetHost {
public:
    virtual ~MVPlaylistWorkingSetHost() = default;

    // The playlist selection coordinator's active row, else the row its selection resolves to.
    virtual int64_t workingSetSelectedPlaylistIndex() const = 0;
    // The track table's active row (a visible row), not-found when none.
    virtual int64_t workingSetCurrentTrackRow() const { return MVNotFound; }
    virtual MVIndexSet workingSetSelectedTrackRows() const { return {}; }
    virtual void workingSetApplyProgrammaticPlaylistSelection(const MVIndexSet& indexes, int64_t activeRow) = 0;
    virtual void workingSetClearProgrammaticTrackSelection(int64_t playlistIndex) = 0;
    // Selects visible rows with an active row without mirroring into the table, then records the
    // selection with the manual index of the active row.
    virtual void workingSetApplyTrackSelection(
        const MVIndexSet& rows, int64_t activeRow, int64_t manualTrackIndex, int64_t playlistIndex)
    {
        (void)rows, (void)activeRow, (void)manualTrackIndex, (void)playlistIndex;
    }
    // The playback session's answers (the now-playing mark).
    virtual int64_t workingSetCurrentPlaybackPlaylistIndex() const { return MVNotFound; }
    virtual int64_t workingSetCurrentPlaybackTrackIndex() const { return MVNotFound; }
    virtual MVPlaylistItemPtr workingSetCurrentPlaybackDetachedItem() const { return nullptr; }
    // Every change reported so far has been told to the observers: `batchEnded` when the
    // outermost batch ended (the caller's work is whole), false after a change outside a batch.
    virtual void workingSetDidDeliverChanges(bool batchEnded) { (void)batchEnded; }
};
