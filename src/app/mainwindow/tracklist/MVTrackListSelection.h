#pragma once

// The window's selections as the track list changes them: which playlist the sidebar selects
// (its active row is the selected playlist) and which visible rows of the track table are
// selected, a track selection remembered in the working set by its index in the playlist's own
// order. The window's is MVMainWindowSelectionPresenter; a test gives the track list a small
// fake. GUI thread only.

#include <cstdint>
#include <optional>

#include "platform/MVIndexSet.h"
#include "platform/MVNotFound.h"
#include "ui/tracktable/MVTableListSelectionUpdate.h"

class MVTrackListSelection {
public:
    virtual ~MVTrackListSelection() = default;

    // The playlist shown: the sidebar's active row, else the row its selection resolves to;
    // not-found when none.
    virtual int64_t selectedPlaylistIndex() const = 0;
    // The active row of the track table (a visible row); not-found when none.
    virtual int64_t currentTrackIndex() const = 0;
    virtual void setCurrentTrackIndex(int64_t index) = 0;
    virtual void setSelectedPlaylistIndex(int64_t index) = 0;
    // Selects playlists in the sidebar; answers the selected playlist.
    virtual int64_t applyProgrammaticPlaylistSelectionIndexes(const MVIndexSet& indexes, int64_t activeRow) = 0;
    // The playlist selection a table applied makes its active row the selected playlist.
    virtual void applyActivatedPlaylistSelectionUpdate(const std::optional<MVTableListSelectionUpdate>& update) = 0;
    // Selects visible rows of the selected playlist in the track table.
    virtual MVTableListSelectionUpdate applyProgrammaticTrackSelectionIndexes(
        const MVIndexSet& indexes, int64_t activeRow, int64_t playlistIndex)
        = 0;
    // Remembers the applied track selection: `manualTrackIndex`, or when not-found the manual
    // index of the update's active row.
    virtual void applyResolvedTrackSelectionUpdate(
        const std::optional<MVTableListSelectionUpdate>& update, int64_t manualTrackIndex, int64_t playlistIndex)
        = 0;
    // Exactly that row (none for not-found or a negative row), remembered as `trackIndex`.
    void applyProgrammaticTrackSelectionRow(int64_t row, int64_t trackIndex, int64_t playlistIndex)
    {
        const bool valid = row != MVNotFound && row >= 0;
        const MVTableListSelectionUpdate update = applyProgrammaticTrackSelectionIndexes(
            valid ? MVIndexSet{row} : MVIndexSet{}, valid ? row : MVNotFound, playlistIndex);
        applyResolvedTrackSelectionUpdate(update, trackIndex, playlistIndex);
    }
    virtual void clearProgrammaticTrackSelectionForPlaylistAtIndex(int64_t playlistIndex) = 0;
    // Brings both selections back in step with the playlists; the lists reload with them.
    virtual void refreshSelections() = 0;
};
