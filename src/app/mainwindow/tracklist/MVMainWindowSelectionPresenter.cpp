/*
 * Keeps the selected playlist and the current track row in the list coordinator's two selection
 * models and carries changes of them over to the working set. Reads ask the models each time, so
 * no index is cached here that could go stale. Selections asked for by code go through the
 * coordinator first, and remembering a track in the working set is a separate step. After the
 * playlists change, a refresh checks the playlist side before the track side, because the track
 * rows depend on which playlist is shown.
 */
#include "app/mainwindow/tracklist/MVMainWindowSelectionPresenter.h"

#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"
#include "platform/MVNotFound.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVListSelectionCoordinator.h"

MVMainWindowSelectionPresenter::MVMainWindowSelectionPresenter(
    MVPlaylistWorkingSet& workingSet, MVMainWindowListCoordinator& listCoordinator, QObject* parent)
    : QObject(parent)
    , m_workingSet(workingSet)
    , m_listCoordinator(listCoordinator)
{
}

MVMainWindowSelectionPresenter::~MVMainWindowSelectionPresenter() = default;

MVListSelectionCoordinator& MVMainWindowSelectionPresenter::playlistSelectionCoordinator()
{
    return m_listCoordinator.playlistSelectionCoordinator();
}

MVListSelectionCoordinator& MVMainWindowSelectionPresenter::trackSelectionCoordinator()
{
    return m_listCoordinator.trackSelectionCoordinator();
}

int64_t MVMainWindowSelectionPresenter::selectedPlaylistIndex() const
{
    return m_listCoordinator.playlistSelectionCoordinator().activeOrResolvedRow();
}

void MVMainWindowSelectionPresenter::setSelectedPlaylistIndex(int64_t index)
{
    // The active row must change first: the working set's question for the selected playlist is
    // answered from it, so telling the working set earlier would leave it with the old playlist.
    m_listCoordinator.playlistSelectionCoordinator().setActiveRow(index);
    // The working set's shown rows follow the playlist shown now.
    m_workingSet.shownPlaylistMayHaveChanged();
}

int64_t MVMainWindowSelectionPresenter::currentTrackIndex() const
{
    return m_listCoordinator.trackSelectionCoordinator().activeOrResolvedRow();
}

void MVMainWindowSelectionPresenter::setCurrentTrackIndex(int64_t index)
{
    m_listCoordinator.setCurrentTrackRow(index);
}

int64_t MVMainWindowSelectionPresenter::applyProgrammaticPlaylistSelectionIndexes(
    const MVIndexSet& indexes, int64_t activeRow)
{
    applyActivatedPlaylistSelectionUpdate(
        m_listCoordinator.applyProgrammaticPlaylistSelectionUpdate(indexes, activeRow));
    // Read back from the model, so callers get the row that really became active, which need not
    // be the one they asked for.
    return selectedPlaylistIndex();
}

void MVMainWindowSelectionPresenter::applyActivatedPlaylistSelectionUpdate(
    const std::optional<MVTableListSelectionUpdate>& update)
{
    setSelectedPlaylistIndex(update ? update->activeRow : MVNotFound);
}

MVTableListSelectionUpdate MVMainWindowSelectionPresenter::applyProgrammaticTrackSelectionIndexes(
    const MVIndexSet& indexes, int64_t activeRow, int64_t)
{
    // This only puts the rows into the table; applyResolvedTrackSelectionUpdate is what makes the
    // working set remember them.
    return m_listCoordinator.applyProgrammaticTrackSelectionUpdate(indexes, activeRow);
}

void MVMainWindowSelectionPresenter::applyResolvedTrackSelectionUpdate(
    const std::optional<MVTableListSelectionUpdate>& update, int64_t manualTrackIndex, int64_t playlistIndex)
{
    const int64_t active = update ? update->activeRow : MVNotFound;
    // A given manual index wins over the update. Otherwise, if visible row 0 is active and shows
    // the item at index 7 of the playlist's own order, 7 is stored, which stays meaningful when
    // the sort changes. With neither, not-found is stored.
    if (manualTrackIndex == MVNotFound && active != MVNotFound && playlistIndex != MVNotFound) {
        manualTrackIndex
            = m_workingSet.manualTrackIndexForVisibleRow(active, m_workingSet.playlistAtIndex(playlistIndex).get());
    }
    m_workingSet.storeSelectedTrackIndex(manualTrackIndex, playlistIndex);
}

void MVMainWindowSelectionPresenter::clearProgrammaticTrackSelectionForPlaylistAtIndex(int64_t playlistIndex)
{
    applyProgrammaticTrackSelectionRow(MVNotFound, MVNotFound, playlistIndex);
}

void MVMainWindowSelectionPresenter::selectLoadedPlaylist(int64_t index)
{
    // The playlist goes first, so that the track selection is cleared against the new playlist's
    // rows.
    applyProgrammaticPlaylistSelectionIndexes({index}, index);
    clearProgrammaticTrackSelectionForPlaylistAtIndex(index);
}

void MVMainWindowSelectionPresenter::refreshSelections()
{
    const MVPlaylistPtr shownBefore = m_playlistShownBySelections.lock();
    // The shown playlist's rows taken from its items again, in its sort order (told as a re-sort:
    // nothing when they are in step).
    m_workingSet.resortShownPlaylist();
    MVListSelectionCoordinator& playlists = m_listCoordinator.playlistSelectionCoordinator();
    playlists.validateSelectionForItemCount(m_workingSet.playlists().size(), selectedPlaylistIndex());
    const int64_t selected = selectedPlaylistIndex();
    const MVPlaylistPtr shown = m_workingSet.playlistAtIndex(selected);
    const int64_t shownBeforeIndex
        = shownBefore ? m_workingSet.indexOfPlaylistWithIdentifier(shownBefore->playlistID()) : MVNotFound;
    // With playlist 1 shown before and 3 now, a selection of {1, 3} leaves the track selection
    // alone, while {3} brings back 3's remembered track. A playlist since removed has no index and
    // restores nothing.
    if (shown && shownBefore && shown != shownBefore && shownBeforeIndex != MVNotFound
        && playlists.selectionIndexes().count(shownBeforeIndex) == 0) {
        // The shown playlist left the selection: the one now shown comes back with its remembered track.
        const MVPlaylistItemPtr remembered = MVPlaylistWorkingSet::trackAtIndex(
            m_workingSet.storedSelectedTrackIndexForPlaylistAtIndex(selected), shown.get());
        const int64_t row
            = remembered ? m_workingSet.visibleRowForTrackItem(remembered.get(), shown.get()) : MVNotFound;
        m_listCoordinator.trackSelectionCoordinator().setSelectionIndexes(
            row != MVNotFound ? MVIndexSet{row} : MVIndexSet{});
        setCurrentTrackIndex(row);
    }
    // Replaced only after the comparison above, and held weakly so that a removed playlist is not
    // kept alive.
    m_playlistShownBySelections = shown;
    m_listCoordinator.trackSelectionCoordinator().validateSelectionForItemCount(
        uint64_t(m_listCoordinator.trackSelectionRowCount()), currentTrackIndex());
    emit selectionsDidRefresh();
}
