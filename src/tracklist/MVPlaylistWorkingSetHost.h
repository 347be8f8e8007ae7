#pragma once

// What the playlist working set and the track table model ask of the window that hosts them
// (the main window controller answers through a wiring): the playlist it shows, the current
// playback, and that the changes were told. The shown playlist is the sidebar's selection, kept
// by the window alone and asked for each time, so that it can never be out of step; track
// selections are handed in and answered back by the operations themselves (MVTrackSelection.h).
// GUI thread.

#include <cstdint>
#include <string>

#include "library/MVPlaylistItem.h"
#include "platform/MVNotFound.h"

class MVPlaylistWorkingSetHost {
public:
    virtual ~MVPlaylistWorkingSetHost() = default;

    // The playlist the window shows: its sidebar's active row, else the row its selection
    // resolves to; not-found when none.
    virtual int64_t workingSetSelectedPlaylistIndex() const { return MVNotFound; }
    // The playback session's answers (the now-playing mark).
    virtual int64_t workingSetCurrentPlaybackPlaylistIndex() const { return MVNotFound; }
    virtual int64_t workingSetCurrentPlaybackTrackIndex() const { return MVNotFound; }
    virtual MVPlaylistItemPtr workingSetCurrentPlaybackDetachedItem() const { return nullptr; }
    // Every change reported so far has been told to the observers: `batchEnded` when the
    // outermost batch ended (the caller's work is whole), false after a change outside a batch.
    virtual void workingSetDidDeliverChanges(bool batchEnded) { (void)batchEnded; }
};
