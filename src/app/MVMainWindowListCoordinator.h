#pragma once

// The selection and drop coordination of the main window's two lists: the playlist sidebar
// (rows are playlist indexes) and the track table (rows are the visible rows of the selected
// playlist). It owns one selection model per list, applies selections that code asks for
// (limited to the rows that exist, optionally mirrored into the table view) and turns a drop of
// dragged rows inside a list into the host's move operation, with the drop index clamped.
// GUI thread only. The host outlives the coordinator (the controller owns it).

#include <QObject>
#include <QPointer>
#include <QTableWidget>
#include <cstdint>

#include "ui/controls/MVListSelectionCoordinator.h"

// What applying a selection did.
struct MVTableListSelectionUpdate {
    MVIndexSet previousSelectionIndexes;
    MVIndexSet selectionIndexes;
    MVIndexSet addedSelectionIndexes;
    int64_t activeRow = MVNotFound;
    bool selectionChanged = false;
};

class MVMainWindowListCoordinatorHost {
public:
    virtual ~MVMainWindowListCoordinatorHost() = default;
    virtual uint64_t listCoordinatorPlaylistCount() const = 0;
    // Rows the track table shows for the selected playlist.
    virtual uint64_t listCoordinatorVisibleTrackCount() const = 0;
    virtual int64_t listCoordinatorSelectedPlaylistIndex() const = 0;
    virtual void movePlaylistsAtIndexes(const MVIndexSet& indexes, int64_t dropIndex) = 0;
    virtual void moveTracksAtIndexes(const MVIndexSet& rows, int64_t playlistIndex, int64_t dropRow) = 0;
};

class MVMainWindowListCoordinator : public QObject {
    Q_OBJECT

public:
    explicit MVMainWindowListCoordinator(MVMainWindowListCoordinatorHost& host);
    ~MVMainWindowListCoordinator() override;

    MVListSelectionCoordinator& playlistSelectionCoordinator() { return m_playlistSelection; }
    MVListSelectionCoordinator& trackSelectionCoordinator() { return m_trackSelection; }
    const MVListSelectionCoordinator& playlistSelectionCoordinator() const { return m_playlistSelection; }
    const MVListSelectionCoordinator& trackSelectionCoordinator() const { return m_trackSelection; }

    // The lists, once built; dragging rows within either becomes a move.
    void attachTables(QTableWidget* playlistSidebarTable, QTableWidget* trackTable);

    MVTableListSelectionUpdate applyProgrammaticPlaylistSelectionUpdate(
        const MVIndexSet& indexes, int64_t activeRow, bool updatesTableSelection);
    MVTableListSelectionUpdate applyProgrammaticTrackSelectionUpdate(
        const MVIndexSet& indexes, int64_t activeRow, bool updatesTableSelection);

    // Drops: the Temporary playlist (row 0) never moves and nothing lands before it; track drop
    // rows are limited to 0 ... visible count.
    void performPlaylistRowsDrop(const MVIndexSet& rows, int64_t dropIndex);
    void performTrackRowsDrop(const MVIndexSet& rows, int64_t dropRow);

    // Ends a drag in progress.
    void stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MVTableListSelectionUpdate mv_apply(MVListSelectionCoordinator& coordinator, QTableWidget* table, uint64_t count,
        const MVIndexSet& indexes, int64_t activeRow, bool updatesTableSelection);
    static int64_t mv_dropRowForPosition(QTableWidget* table, int y);

    MVMainWindowListCoordinatorHost& m_host;
    MVListSelectionCoordinator m_playlistSelection;
    MVListSelectionCoordinator m_trackSelection;
    QPointer<QTableWidget> m_playlistTable;
    QPointer<QTableWidget> m_trackTable;
};
