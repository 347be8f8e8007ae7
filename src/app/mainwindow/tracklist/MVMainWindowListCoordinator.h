#pragma once

// The selection coordination of the main window's lists: the playlist sidebar (rows are playlist
// indexes) and the track table (rows are the visible rows of the selected playlist). The tables'
// own selection models hold the selected rows; it owns one selection coordinator per list, bound
// to its table (the press, anchor, active-row and drag bookkeeping, shared with the tables, which
// record presses in it), decides the selection a press really makes (the click rules of
// MVListSelectionPolicy: Shift and Ctrl clicks, a press inside a multi-row selection, validation
// against the list's length), reports every selection a table applied as an
// MVTableListSelectionUpdate, puts selections that code asks for into the tables (held until a
// table shows the rows they speak of), makes a right-click select the row under the pointer and
// show its playlist, and tells which track row a click activates. Drags and drops
// are the drag coordinator's (MVTableListDragCoordinator). The lists' lengths are the working
// set's; the selected playlist and the current track are its own models' active rows. GUI thread
// only; the working set outlives it.

#include <QObject>
#include <QPointer>
#include <QTableView>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/controls/MVListSelectionCoordinator.h"
#include "ui/controls/MVListSelectionPolicy.h"
#include "ui/tracktable/MVListTableView.h"
#include "ui/tracktable/MVTableListSelectionUpdate.h"

class MVPlaylistWorkingSet;

class MVMainWindowListCoordinator : public QObject {
    Q_OBJECT

public:
    explicit MVMainWindowListCoordinator(const MVPlaylistWorkingSet& workingSet, QObject* parent = nullptr);
    ~MVMainWindowListCoordinator() override;

    MVListSelectionCoordinator& playlistSelectionCoordinator() { return *m_playlistSelection; }
    MVListSelectionCoordinator& trackSelectionCoordinator() { return *m_trackSelection; }
    const std::shared_ptr<MVListSelectionCoordinator>& sharedPlaylistSelectionCoordinator() const
    {
        return m_playlistSelection;
    }
    const std::shared_ptr<MVListSelectionCoordinator>& sharedTrackSelectionCoordinator() const
    {
        return m_trackSelection;
    }

    // The lists, once built; dragging rows within either becomes a move. Context-menu tables
    // share the selection models and get the modifier and right-click handlers; list tables
    // have their proposals resolved by the click rules.
    void attachTables(QTableView* playlistSidebarTable, QTableView* trackTable);

    // The selection model of the sidebar or the track table; null for another table.
    MVListSelectionCoordinator* selectionCoordinatorForTableView(const QTableView* table);

    // Records the table's applied selection and reports it: `previousRows` is the selection the
    // table's change replaced. While a drag runs the table goes back to that one.
    std::optional<MVTableListSelectionUpdate> selectionUpdateForTableView(
        const QTableView* table, int64_t fallbackActiveRow, const MVIndexSet& previousRows);

    MVTableListSelectionUpdate applyProgrammaticPlaylistSelectionUpdate(const MVIndexSet& indexes, int64_t activeRow);
    MVTableListSelectionUpdate applyProgrammaticTrackSelectionUpdate(const MVIndexSet& indexes, int64_t activeRow);
    // The current track row, put by code (as the selections above, in the rows as they are now).
    void setCurrentTrackRow(int64_t row);
    // The length of the track list the track selection speaks of: inside a batch, until code puts
    // a selection, the rows the table has been told so far; else the shown playlist's rows.
    int64_t trackSelectionRowCount() const;
    // A selection is being put into a table by code: its change handlers stand aside.
    bool isApplyingTableSelection() const { return m_applyingTableSelection > 0; }

    // The track row a click activates: the clicked row, else the selected row; else not-found.
    int64_t resolvedActivatedRowForTrackTableView(const QTableView* table) const;
    // The release of the second click of a double click fires the single-click action again.
    bool shouldIgnorePrimaryTrackActivationForCurrentEvent() const;
    // A click in the notes column edits the note and never plays.
    bool shouldIgnoreTrackActivationForClickedColumnInTableView(const QTableView* table) const;

    // Ends a drag in progress.
    void stop();

signals:
    // A right-click on a sidebar row shows that playlist, keeping the other selected rows;
    // `presentedBefore` is the playlist shown before the click.
    void playlistActivationRequested(int64_t index, bool preserving, int64_t presentedBefore);

private:
    class TableSelectionView;

    // Binds the coordinator to the table's own selection; the table shows the list's rows while
    // its model (a `Model`) answers `showsListRows`. None for no table.
    template <typename Model>
    std::unique_ptr<TableSelectionView> bindTable(
        MVListSelectionCoordinator& coordinator, QTableView* table, bool (Model::*showsListRows)() const);
    // Selects exactly these rows in the table when it shows others, without reporting it as the
    // user's change.
    void mirrorSelectionIntoTable(QTableView* table, const MVIndexSet& rows);
    // Which list a table is; none of them for null.
    bool mv_isPlaylistTableView(const QTableView* table) const;
    bool mv_isTrackTableView(const QTableView* table) const;
    // Sidebar: the selected playlist; track table: the current track row; else not-found.
    int64_t mv_fallbackAnchorRowForTableView(const QTableView* table) const;
    // The list's length; -1 for a table that is neither list.
    int64_t mv_itemCountForTableView(const QTableView* table) const;
    // The selection a Shift or Ctrl click makes; none when the click makes none of its own.
    std::optional<MVIndexSet> mv_resolvedModifierSelectionForTableView(
        const QTableView* table, int64_t row, Qt::KeyboardModifiers modifiers, const MVIndexSet& currentSelection);
    // The selection the table may apply for its proposal while `event` is handled.
    MVIndexSet mv_resolvedSelectionIndexesForProposedSelection(
        const MVIndexSet& proposed, const QTableView* table, const std::optional<MVListTableEvent>& event);
    std::optional<MVTableListSelectionUpdate> mv_applyProgrammaticSelectionUpdate(
        MVListSelectionCoordinator* coordinator, int64_t itemCount, const MVIndexSet& indexes, int64_t activeRow);
    // A right-click on a row, before its menu opens.
    void mv_handleContextMenuSelectionForTableView(QTableView* table, int64_t row);
    static MVIndexSet mv_selectedRows(const QTableView* table);
    // The list a press in `table` lands in, as the click rules see it.
    MVListSelectionState mv_selectionState(const QTableView* table, MVListSelectionCoordinator& coordinator) const;
    // The track table's notes column; -1 for another table or when it has none.
    int64_t mv_notesColumn(const QTableView* table) const;
    // The track selection follows the rows the table's model inserts, removes, moves and
    // rearranges (a new order, or the same playlist's rows told anew).
    void mv_followRowsOfTrackTable(const QTableView* table);

    const MVPlaylistWorkingSet& m_workingSet;
    std::shared_ptr<MVListSelectionCoordinator> m_playlistSelection;
    std::shared_ptr<MVListSelectionCoordinator> m_trackSelection;
    QPointer<QTableView> m_playlistTable;
    QPointer<QTableView> m_trackTable;
    // The tables' own selections hold the selected playlists and tracks.
    std::unique_ptr<TableSelectionView> m_playlistView;
    std::unique_ptr<TableSelectionView> m_trackView;
    // The track table's selected rows when its model began a reset.
    std::optional<MVIndexSet> m_trackRowsBeforeReset;
    int m_applyingTableSelection = 0;
    // The attached tables' context clicks; tables attached anew are heard only once.
    std::vector<QMetaObject::Connection> m_contextMenuConnections;
};
