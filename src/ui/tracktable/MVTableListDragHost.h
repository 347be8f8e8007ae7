#pragma once

// What the drag and drop between the main window's lists asks of the window (the main window
// controller implements it): its two tables and their selection models, the playlists, the
// moves, and the refreshes after a copy. GUI thread only.

#include <QTableView>
#include <vector>

#include "library/MVPlaylist.h"
#include "ui/controls/MVListSelectionCoordinator.h"

class MVPlaylistWorkingSet;

// Where a drop lands relative to its row: on it (tracks onto a playlist) or above it (a reorder).
enum class MVTableDropPosition { On = 0, Above = 1 };

class MVTableListDragHost {
public:
    virtual ~MVTableListDragHost() = default;

    virtual QTableView* dragHostPlaylistTable() const = 0;
    virtual QTableView* dragHostTrackTable() const = 0;
    virtual MVPlaylistWorkingSet& dragHostWorkingSet() = 0;
    virtual MVListSelectionCoordinator* dragHostSelectionCoordinator(QTableView* table) = 0;

    // Reorders that keep the selection and the current and queued playback, reload and save.
    virtual void movePlaylistsAtIndexes(const MVIndexSet& rows, int64_t dropRow) = 0;
    virtual void moveTracksAtIndexes(const MVIndexSet& rows, int64_t playlistIndex, int64_t dropRow) = 0;
    // Copies into a managed playlist go through its import; the import's result is the drop's.
    virtual bool importCopiedTrackItemsToManagedPlaylist(
        const std::vector<MVPlaylistItemPtr>& items, const MVPlaylistPtr& playlist, int64_t playlistIndex)
        = 0;

    virtual void dragHostReloadPlaylistSidebar() = 0;
    virtual void dragHostReloadTrackTable() = 0;
    virtual void dragHostRefreshSelections() = 0;
    virtual void dragHostRefreshInterface() = 0;

    // The drop indicator of a table changed (row −1: none); the table draws it.
    virtual void dragHostDropIndicatorChanged(QTableView* table) { (void)table; }
    // Row presentation of a visible row that is already painted: hidden while dragged, and the
    // selection look settled at once after a drag.
    virtual void dragHostSetRowHiddenDuringDrag(QTableView* table, int64_t row, bool hidden)
    {
        (void)table, (void)row, (void)hidden;
    }
    virtual void dragHostRestoreSelectionPresentation(QTableView* table, int64_t row) { (void)table, (void)row; }
};
