#pragma once

// What the playlist working set and the track table model ask of the window that hosts them
// (the main window controller answers through a wiring): the current playback, and that the
// changes were told. Nothing about selections: the selected playlist is the working set's own
// state, which the window keeps in step, and track selections are handed in and answered back
// by the operations themselves (MVTrackSelection.h). GUI thread.

#include <cstdint>
#include <string>

#include "library/MVPlaylistItem.h"
#include "platform/MVNotFound.h"

class MVPlaylistWorkingSetHost {
public:
    virtual ~MVPlaylistWorkingSetHost() = default;

    // The playback session's answers (the now-playing mark).
    virtual int64_t workingSetCurrentPlaybackPlaylistIndex() const { return MVNotFound; }
    virtual int64_t workingSetCurrentPlaybackTrackIndex() const { return MVNotFound; }
    virtual MVPlaylistItemPtr workingSetCurrentPlaybackDetachedItem() const { return nullptr; }
    // Every change reported so far has been told to the observers: `batchEnded` when the
    // outermost batch ended (the caller's work is whole), false after a change outside a batch.
    virtual void workingSetDidDeliverChanges(bool batchEnded) { (void)batchEnded; }
};
