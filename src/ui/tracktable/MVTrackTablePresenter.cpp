/*
 * Turns selection changes in the three attached tables into calls on the host, and answers what
 * the tables ask about rows, heights and editing. Each change goes to the handler of its table,
 * which for the sidebar and the track table also gets the rows selected before. From these the
 * host works out an update, and the handler activates a playlist, or stores or clears the track
 * selection, before it starts the pending animation. Changes the host is applying itself are
 * ignored. An edited note takes a separate path, through commitTrackNote into the working set.
 */
#include "ui/tracktable/MVTrackTablePresenter.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include "tracklist/MVTrackColumnCatalog.h"
#include "ui/controls/MVFinderLabelColors.h"
#include "ui/tracktable/MVListTableView.h"

namespace {

// The rows a table had selected before a change that selected and deselected these.
MVIndexSet selectionBeforeChange(
    const QTableView& table, const QItemSelection& selected, const QItemSelection& deselected)
{
    // The selection model already holds the new state when its signal arrives, so the change is
    // undone: rows just selected are taken out, rows just deselected put back. Rows 2 and 3 now,
    // with 3 selected and 5 deselected, were rows 2 and 5.
    MVIndexSet rows = MVRowsOfSelection(table.selectionModel()->selection());
    for (const int64_t row : MVRowsOfSelection(selected)) {
        rows.erase(row);
    }
    rows.merge(MVRowsOfSelection(deselected));
    return rows;
}

} // namespace

// The working set and the host are held by reference and have to outlive the presenter.
MVTrackTablePresenter::MVTrackTablePresenter(
    MVPlaylistWorkingSet& workingSet, MVTrackTablePresenterHost& host, QObject* parent)
    : QObject(parent)
    , m_workingSet(workingSet)
    , m_host(host)
{
}

void MVTrackTablePresenter::attachTables(QTableView* sidebar, QTableView* trackTable, QTableView* searchResults)
{
    // The members are set before the loop because heightOfRowInTableView tells the tables apart by
    // them.
    m_sidebar = sidebar;
    m_trackTable = trackTable;
    m_search = searchResults;
    for (QTableView* table : {sidebar, trackTable, searchResults}) {
        if (table == nullptr) {
            continue;
        }
        table->verticalHeader()->setDefaultSectionSize(heightOfRowInTableView(table));
        // A view has no selection model until it has a model, and gets another one with each new
        // model, so the models must be set before the tables are attached.
        if (table->selectionModel() != nullptr) {
            // The selection model is an object apart from the view, so the view is held by a
            // pointer that turns null when it is destroyed.
            const QPointer<QTableView> view(table);
            connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, view](const QItemSelection& selected, const QItemSelection& deselected) {
                    if (view) {
                        tableViewSelectionDidChange(view, selected, deselected);
                    }
                });
        }
    }
}

int64_t MVTrackTablePresenter::numberOfRowsInTableView(const QTableView* table) const
{
    // With null ruled out here, the empty pointer of a table that was not attached cannot match
    // below.
    if (table == nullptr) {
        return 0;
    }
    if (table == m_search.data()) {
        return table->model() != nullptr ? table->model()->rowCount() : 0;
    }
    if (table == m_sidebar.data()) {
        return int64_t(m_workingSet.playlists().size());
    }
    // A table that is neither of the two above is counted as the track table.
    return m_workingSet.visibleTrackCountForPlaylist(m_workingSet.selectedPlaylist().get());
}

// The null checks keep a null table from matching one that is not attached; null and unknown
// tables get the height of a track row.
int MVTrackTablePresenter::heightOfRowInTableView(const QTableView* table) const
{
    if (table != nullptr && table == m_search.data()) {
        return MVTrackSearchResultRowHeight;
    }
    return table != nullptr && table == m_sidebar.data() ? MVPlaylistSidebarRowHeight : MVTrackTableRowHeight;
}

// A null table counts zero rows, so it refuses each row.
bool MVTrackTablePresenter::shouldSelectRow(const QTableView* table, int64_t row) const
{
    return row >= 0 && row < numberOfRowsInTableView(table);
}

// Agrees with the model's flags(), which make the notes column alone editable.
bool MVTrackTablePresenter::shouldEditTableColumn(
    const QTableView* table, const std::string& columnIdentifier, int64_t row) const
{
    return table != nullptr && table == m_trackTable.data() && columnIdentifier == MVTrackNotesColumnIdentifier
        && row >= 0 && row < numberOfRowsInTableView(table);
}

void MVTrackTablePresenter::tableViewSelectionDidChange(
    QTableView* table, const QItemSelection& selected, const QItemSelection& deselected)
{
    // A selection the host sets itself raises the same signal; without this test it would be taken
    // for a choice of the user and start another update.
    if (table == nullptr || m_host.presenterIsApplyingTableSelection()) {
        return;
    }
    if (table == m_search.data()) {
        MVIndexSet rows;
        if (table->selectionModel() != nullptr) {
            // Counts a row only when all its columns are selected.
            for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
                rows.insert(index.row());
            }
        }
        m_host.presenterCaptureSearchResultSelection(rows);
        table->viewport()->update();
    } else if (table == m_sidebar.data()) {
        handlePlaylistSidebarSelectionChangeFromTableView(table, selectionBeforeChange(*table, selected, deselected));
    } else if (table == m_trackTable.data()) {
        handleTrackTableSelectionChangeFromTableView(table, selectionBeforeChange(*table, selected, deselected));
    }
}

void MVTrackTablePresenter::handlePlaylistSidebarSelectionChangeFromTableView(
    QTableView* table, const MVIndexSet& previousRows)
{
    if (table == nullptr || table != m_sidebar.data()) {
        return;
    }
    // Read before anything is activated, since the tests below compare the new row with the
    // playlist shown until now.
    const int64_t presented = m_workingSet.selectedPlaylistIndex();
    const std::optional<MVTableListSelectionUpdate> update
        = m_host.presenterSelectionUpdate(table, presented, previousRows);
    if (!update) {
        return;
    }
    const int64_t row = update->activeRow;
    MVListSelectionCoordinator* coordinator = m_host.presenterSelectionCoordinator(table);
    if (row >= 0 && row != MVNotFound && row < int64_t(m_workingSet.playlists().size())) {
        // The active row may stay while the set around it grows: going from row 1 to rows 1 and 4
        // with 1 still active activates again. Only an unchanged set with the same row gets by
        // with a redraw.
        if (update->selectionSetChanged || row != presented) {
            m_host.presenterActivatePlaylist(row, true, presented);
        } else {
            m_host.presenterRefreshVisibleSelectionAppearance(table);
        }
        applyPendingSelectionAnimation(table, coordinator, row, update->addedSelectionIndexes);
        return;
    }
    // The sidebar's selection became empty: no playlist, an empty track table.
    if (coordinator != nullptr) {
        // No row is left to animate, and an intent left pending would be picked up by the next
        // selection change.
        coordinator->clearPendingPresentationIntent();
    }
    m_host.presenterApplyActivatedPlaylistSelectionUpdate(*update);
    // No playlist owns the track selection now, unlike in the track table's handler, which clears
    // it for the playlist still selected.
    m_host.presenterClearTrackSelection(MVNotFound);
    m_host.presenterReloadTrackTableAndRefresh();
}

void MVTrackTablePresenter::handleTrackTableSelectionChangeFromTableView(
    QTableView* table, const MVIndexSet& previousRows)
{
    if (table == nullptr || table != m_trackTable.data()) {
        return;
    }
    const std::optional<MVTableListSelectionUpdate> update
        = m_host.presenterSelectionUpdate(table, m_host.presenterCurrentTrackIndex(), previousRows);
    if (!update) {
        return;
    }
    const int64_t row = update->activeRow;
    const MVPlaylistPtr playlist = m_workingSet.selectedPlaylist();
    const int64_t playlistIndex = m_workingSet.selectedPlaylistIndex();
    if (row >= 0 && row != MVNotFound && row < m_workingSet.visibleTrackCountForPlaylist(playlist.get())) {
        // The table counts rows as they are shown, while the selection is stored by the playlist's
        // manual order. Under a sort the two differ: the top row may be the track at manual index
        // 7.
        m_host.presenterApplyResolvedTrackSelectionUpdate(
            *update, m_workingSet.manualTrackIndexForVisibleRow(row, playlist.get()), playlistIndex);
    } else {
        m_host.presenterClearTrackSelection(playlistIndex);
    }
    m_host.presenterRefreshVisibleSelectionAppearance(table);
    applyPendingSelectionAnimation(
        table, m_host.presenterSelectionCoordinator(table), row, update->addedSelectionIndexes);
    m_host.presenterRefreshInterface();
}

// The styles differ in when the intent is cleared: at once without an animation, right after the
// start for a modifier fade, one turn later for a reveal.
void MVTrackTablePresenter::applyPendingSelectionAnimation(
    QTableView* table, MVListSelectionCoordinator* coordinator, int64_t activeRow, const MVIndexSet& added)
{
    if (table == nullptr || coordinator == nullptr) {
        return;
    }
    switch (coordinator->pendingSelectionAnimationStyle()) {
    case MVListSelectionCoordinator::AnimationReveal: {
        if (activeRow >= 0 && activeRow != MVNotFound) {
            m_host.presenterAnimateSelectionReveal(table, activeRow);
        }
        // The reveal reads the intent while it starts; it is cleared on the next turn.
        const QPointer<QTableView> view(table);
        // The host is captured instead of this, so the presenter may be gone by the next turn, but
        // the host may not. The coordinator is asked for again then, not kept.
        MVTrackTablePresenterHost* host = &m_host;
        m_host.presenterPerformOnNextTurn([view, host] {
            if (view) {
                if (MVListSelectionCoordinator* current = host->presenterSelectionCoordinator(view)) {
                    current->clearPendingPresentationIntent();
                }
            }
        });
        break;
    }
    case MVListSelectionCoordinator::AnimationFade:
        if (coordinator->pendingModifierSelectionFade()) {
            // When rows were only deselected there is nothing to fade in, but the intent is still
            // used up.
            if (!added.empty()) {
                m_host.presenterAnimateSelectionFadeForRows(table, added);
            }
            coordinator->clearPendingPresentationIntent();
        }
        // Otherwise the programmatic selection fade runs and resets the style itself.
        break;
    case MVListSelectionCoordinator::AnimationNone:
        coordinator->clearPendingPresentationIntent();
        break;
    default:
        break;
    }
}

bool MVTrackTablePresenter::showsLeadingAccentBarForSidebarRow(int64_t row) const
{
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(row);
    return playlist && playlist->isManaged();
}

std::vector<QColor> MVTrackTablePresenter::indicatorColorsForTrackRow(
    int64_t row, const std::string& columnIdentifier) const
{
    if (columnIdentifier != MVTrackFinderTagsColumnIdentifier) {
        return {};
    }
    // Looked up by visible row, so the colours stay with their track when the table is sorted.
    const MVPlaylistItemPtr item = m_workingSet.visibleTrackItemAtRow(row, m_workingSet.selectedPlaylist().get());
    return item ? MVFinderLabelColorsForLabelNumbers(item->finderLabelNumbers()) : std::vector<QColor>();
}

// Finds the playlist by its identifier, not by an index that may have shifted while the editor was
// open, then finds the item, asks it for a version with the note and puts that in its place.
// Answers false as soon as one of these steps fails.
bool MVTrackTablePresenter::commitTrackNote(const std::optional<std::string>& note,
    const std::string& playlistIdentifier, int64_t row, const MVPlaylistItemPtr& pinnedItem)
{
    if (playlistIdentifier.empty() || row < 0 || row == MVNotFound) {
        return false;
    }
    const int64_t playlistIndex = m_workingSet.indexOfPlaylistWithIdentifier(playlistIdentifier);
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
    if (!playlist) {
        return false;
    }
    // The row may show another track by now (a sort, a merge, an insertion): the note belongs to
    // the item the editor was opened for, found by identity or as its successor.
    MVPlaylistItemPtr item;
    if (pinnedItem) {
        item = m_workingSet.currentSuccessorOfTrackItem(pinnedItem);
        // The track may have left this playlist while its note was being edited; the note is then
        // given up, not written to whatever stands in the row.
        if (MVPlaylistWorkingSet::indexOfTrackItem(item.get(), playlist.get()) == MVNotFound) {
            return false;
        }
    } else {
        // Without a pinned item the row is all there is to go by.
        item = m_workingSet.visibleTrackItemAtRow(row, playlist.get());
    }
    if (!item) {
        return false;
    }
    const MVPlaylistItemPtr updated = item->itemByReplacingTrackNote(note);
    if (!updated) {
        return false;
    }
    // Where the stored note reads otherwise than the one typed, the row is reloaded even if the
    // item stayed the same, so the cell shows what was stored.
    const std::string stored = updated->trackNote().value_or("");
    const bool replaced = updated != item;
    // A replaced item's rows follow in the working set (sorted anew while a sort is active).
    const bool needsReload = replaced || stored != note.value_or("");
    const bool selected = playlistIndex == m_workingSet.selectedPlaylistIndex();
    // An item that came back unchanged skips the working set, as there is nothing to swap.
    if (replaced && m_workingSet.replaceTrackItem(item, updated, *playlist) == MVNotFound) {
        return false;
    }
    // The note is already stored here. The reload serves the view alone, so skipping it for a
    // playlist or a column that is not shown still counts as success.
    if (needsReload && selected && m_trackTable && m_host.presenterTrackTableShowsNotesColumn()) {
        m_host.presenterReloadItems({updated});
    }
    return true;
}
