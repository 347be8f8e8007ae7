// Every code-driven selection of a row goes through one fade: the row is selected with its
// selected look held back, and on the next turn (or after a lead-in) the look fades in. A row
// activated by a single click plays 0.1 s after its fade began.

#include <QItemSelectionModel>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionRowOperations.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/mainwindow/MVLibraryPanel.h"
#include "ui/tracktable/MVTrackColumnLayout.h"
#include "ui/tracktable/MVTrackListTransition.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace {

// Counts from the start of the fade and applies only where a fade did start; the paths without one
// run the follow-up at once.
constexpr double kAfterKickoffDelaySeconds = 0.1;

// A null table, a table without a model, a negative row and a row past the end all count as
// outside. MVNotFound, being the largest index, fails the upper bound, so callers that ask here
// first never narrow it to int.
bool rowIsInside(QTableView* table, int64_t row)
{
    return table != nullptr && table->model() != nullptr && row >= 0 && row < table->model()->rowCount();
}

// The bounds check comes first because `int(row)` would otherwise cut a large index down to some
// row that exists.
bool rowIsSelected(QTableView* table, int64_t row)
{
    return rowIsInside(table, row) && table->selectionModel() != nullptr
        && table->selectionModel()->isRowSelected(int(row), QModelIndex());
}

// Scrolls the row into view so that the row that fades is on screen.
void resolveRowForSelectionAnimation(QTableView* table, int64_t row)
{
    if (table->model() != nullptr) {
        // QTableView's default hint moves the view just far enough, so a row already on screen
        // stays where it is.
        table->scrollTo(table->model()->index(int(row), 0));
    }
}

} // namespace

MVListSelectionCoordinator& MVMainWindowTrackListPresenter::mv_selectionCoordinatorForTable(
    const QTableView* table) const
{
    // The test is for the sidebar's table alone: whatever else is passed falls to the track
    // coordinator, so an unrelated table would read and change the track list's state.
    return table == m_playlistSidebarTable.data() ? m_listCoordinator.playlistSelectionCoordinator()
                                                  : m_listCoordinator.trackSelectionCoordinator();
}

// Selects now and fades later: `selectionBlock` has run by the time this returns, while the fade
// waits for the scheduler. `afterKickoff` runs inside this call when there is nothing to fade, at
// the kickoff when the row is no longer selected, and otherwise 0.1 s after the fade began. It is
// dropped if the presenter is gone by then, or if termination began during those 0.1 s.
void MVMainWindowTrackListPresenter::performProgrammaticSelectionFade(QTableView* table, int64_t row,
    std::function<void()> selectionBlock, double leadInDelay, std::function<void()> afterKickoff)
{
    // Without a selection there is nothing to follow up either, so `afterKickoff` does not run.
    if (!selectionBlock) {
        return;
    }
    // The null test matters: before a table is built its QPointer gives null too, and a null
    // argument would pass for that table.
    const bool sidebar = table != nullptr && table == m_playlistSidebarTable.data();
    const bool tracks = table != nullptr && table == m_trackTable.data();
    // The not-found row (the largest index) counts as no row.
    if ((!sidebar && !tracks) || row < 0 || row == MVNotFound) {
        // A fade that cannot run must not swallow the selection or the play request that waits
        // behind it.
        selectionBlock();
        if (afterKickoff) {
            afterKickoff();
        }
        return;
    }
    MVListSelectionCoordinator& coordinator = mv_selectionCoordinatorForTable(table);
    // Row and style are set before the block, so whatever the selection change sets off already
    // finds them. The style stays pending until the kickoff, which puts it back to 0 on both of
    // its paths.
    coordinator.setLastInteractionRow(row);
    coordinator.setPendingSelectionAnimationStyle(2);
    selectionBlock();
    // Comes after the block, which may have reloaded the table: the row is checked and scrolled to
    // in the rows as they are now.
    prepareSelectionFadeForTableView(table, row);

    QPointer<MVMainWindowTrackListPresenter> weak(this);
    QPointer<QTableView> weakTable(table);
    // Carries the `sidebar` flag instead of comparing tables again, because the table may be gone
    // by then and its coordinator's pending style still has to be reset.
    auto kickoff = [weak, weakTable, sidebar, row, afterKickoff] {
        if (!weak) {
            return;
        }
        MVListSelectionCoordinator& coordinator = sidebar ? weak->m_listCoordinator.playlistSelectionCoordinator()
                                                          : weak->m_listCoordinator.trackSelectionCoordinator();
        // During the lead-in the row may have been deselected or removed, or the table destroyed;
        // the check answers false for each. The prepared fade is then cancelled, yet the follow-up
        // still runs, so a clicked track plays even if the selection has moved on.
        if (!rowIsSelected(weakTable, row)) {
            coordinator.setPendingSelectionAnimationStyle(0);
            if (weakTable && weak->m_selectionRowOperations) {
                weak->m_selectionRowOperations->cancelSelectionFade(weakTable, row);
            }
            if (afterKickoff) {
                afterKickoff();
            }
            return;
        }
        weak->animateSelectionFadeForTableView(weakTable, row);
        coordinator.setPendingSelectionAnimationStyle(0);
        if (afterKickoff) {
            // The delay starts here and not at the call: with a lead-in of 0.2 s the follow-up
            // comes about 0.3 s after the call. Termination is asked when the delay ends, since it
            // may begin meanwhile.
            weak->m_selectionStepScheduler(kAfterKickoffDelaySeconds, [weak, afterKickoff] {
                if (weak && !weak->m_termination.isPreparing()) {
                    afterKickoff();
                }
            });
        }
    };
    // Filled in at the first fade, so a scheduler set before that is kept.
    if (!m_selectionStepScheduler) {
        m_selectionStepScheduler = [](double seconds, std::function<void()> block) {
            if (seconds > 0) {
                MVDispatchQueue::main()->after(seconds, std::move(block));
            } else {
                // A zero delay is still queued, not called inline, so the kickoff runs after the
                // current turn has finished with the selection.
                MVDispatchQueue::main()->async(std::move(block));
            }
        };
    }
    // A negative lead-in counts as 0, the next turn.
    m_selectionStepScheduler(std::max(leadInDelay, 0.0), std::move(kickoff));
}

// Without row operations the row is still scrolled into view; just the fade is left out.
void MVMainWindowTrackListPresenter::prepareSelectionFadeForTableView(QTableView* table, int64_t row)
{
    if (!rowIsInside(table, row)) {
        return;
    }
    resolveRowForSelectionAnimation(table, row);
    if (m_selectionRowOperations) {
        m_selectionRowOperations->prepareSelectionFade(table, row);
    }
}

void MVMainWindowTrackListPresenter::animateSelectionFadeForTableView(QTableView* table, int64_t row)
{
    if (!rowIsInside(table, row)) {
        return;
    }
    // Scrolls again, because the list may have moved between the preparation and the kickoff.
    resolveRowForSelectionAnimation(table, row);
    if (m_selectionRowOperations) {
        m_selectionRowOperations->animateSelectionFadeIn(table, row);
    }
}

// Starts the reveal at the point of the last interaction, given in the row's own coordinates.
void MVMainWindowTrackListPresenter::animateSelectionRevealForTableView(QTableView* table, int64_t row)
{
    if (!rowIsInside(table, row) || !m_selectionRowOperations) {
        return;
    }
    resolveRowForSelectionAnimation(table, row);
    const MVListSelectionCoordinator& coordinator = mv_selectionCoordinatorForTable(table);
    // Measured after the scroll, which shifts the row's place in the viewport. The first column
    // gives just the height; the row's rectangle spans the viewport. With a row at y 120 and an
    // interaction at (200, 130), the reveal starts at (200, 10).
    const QRect rect = table->visualRect(table->model()->index(int(row), 0));
    const QPointF interaction = coordinator.lastInteractionPointInTable();
    const QRect rowRect(0, table->rowViewportPosition(int(row)), table->viewport()->width(), rect.height());
    double x = interaction.x() - rowRect.x();
    double y = interaction.y() - rowRect.y();
    // A coordinate that is not finite falls back to the middle of the row, each axis by itself:
    // 300 in a row 600 wide, 15 in one 30 high.
    if (!std::isfinite(x)) {
        x = rowRect.width() / 2.0;
    }
    if (!std::isfinite(y)) {
        y = rowRect.height() / 2.0;
    }
    m_selectionRowOperations->animateSelectionReveal(table, row, QPointF(x, y));
}

void MVMainWindowTrackListPresenter::refreshVisibleSelectionAppearance(QTableView* table)
{
    if (m_selectionRowOperations) {
        m_selectionRowOperations->refreshVisibleSelectionAppearance(table);
    }
}

void MVMainWindowTrackListPresenter::presenterRefreshVisibleSelectionAppearance(QTableView* table)
{
    if (table == nullptr) {
        return;
    }
    refreshVisibleSelectionAppearance(table);
    // The viewport is what shows the cells; an update of the table widget itself would not repaint
    // them.
    table->viewport()->update();
}

// Fades several rows without scrolling to them, as scrolling for one row after another would make
// the view jump.
void MVMainWindowTrackListPresenter::presenterAnimateSelectionFadeForRows(QTableView* table, const MVIndexSet& rows)
{
    if (table == nullptr || rows.empty() || table->model() == nullptr || !m_selectionRowOperations) {
        return;
    }
    const int64_t count = table->model()->rowCount();
    for (const int64_t row : rows) {
        // A row the model does not have is skipped, and the others still fade.
        if (row >= 0 && row < count) {
            m_selectionRowOperations->animateSelectionFadeIn(table, row);
        }
    }
}

void MVMainWindowTrackListPresenter::handleTrackRowPrimaryActivationRequestForRow(int64_t row)
{
    if (row >= 0 && m_workingSet.selectedPlaylist()) {
        playTrackRowInSelectedPlaylistWithSelectionAnimationAtIndex(row);
    }
}

void MVMainWindowTrackListPresenter::handleTrackRowSecondaryActivationRequestForRow(int64_t row)
{
    const int64_t playlistIndex = m_workingSet.selectedPlaylistIndex();
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
    if (row < 0 || !playlist) {
        return;
    }
    // A visible row is not a playlist position: under a sort, row 0 may be the track at manual
    // index 7, and the request carries the 7.
    const int64_t track = m_workingSet.manualTrackIndexForVisibleRow(row, playlist.get());
    if (track != MVNotFound) {
        emit trackPlayRequested(track, playlistIndex);
    }
}

// Plays through the fade: the item is marked as pending in the session, the row is selected with
// the fade, and the follow-up asks for playback.
void MVMainWindowTrackListPresenter::playTrackRowInSelectedPlaylistWithSelectionAnimationAtIndex(int64_t row)
{
    const int64_t playlistIndex = m_workingSet.selectedPlaylistIndex();
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
    if (row < 0 || !playlist) {
        return;
    }
    // Item and index are taken now, since after the delay the same row may show another track.
    const MVPlaylistItemPtr item = m_workingSet.visibleTrackItemAtRow(row, playlist.get());
    const int64_t track = m_workingSet.manualTrackIndexForVisibleRow(row, playlist.get());
    if (!item || track == MVNotFound) {
        return;
    }
    // Set before the fade, ahead of the play request; the follow-up clears it again if the track
    // has gone by then.
    m_playbackSession.setPendingImmediate(item, playlist->playlistID());
    QPointer<MVMainWindowTrackListPresenter> weak(this);
    performProgrammaticSelectionFade(
        m_trackTable, row,
        [weak, row, track, playlistIndex] {
            if (!weak) {
                return;
            }
            weak->m_selection.applyProgrammaticTrackSelectionRow(row, track, playlistIndex);
            weak->m_host.trackListRefreshInterface(true);
        },
        0,
        [weak, item, playlist] {
            // Asks about termination itself, because without a fade, or with the row deselected,
            // this runs without the delayed step's check.
            if (!weak || weak->m_termination.isPreparing()) {
                return;
            }
            // The clicked track where it is now, in the playlist it was clicked in: the
            // selection may have moved to another playlist meanwhile, or the track away.
            const auto& playlists = weak->m_workingSet.playlists();
            // Looks for the playlist itself, not its old index: if another was inserted ahead of
            // it, 2 has become 3 and the request goes to 3.
            const auto found = std::find(playlists.begin(), playlists.end(), playlist);
            const int64_t index = found == playlists.end() ? MVNotFound : int64_t(found - playlists.begin());
            const int64_t current
                = index == MVNotFound ? MVNotFound : MVPlaylistWorkingSet::indexOfTrackItem(item.get(), playlist.get());
            if (current == MVNotFound) {
                weak->m_playbackSession.clearPendingImmediate();
                return;
            }
            emit weak->trackPlayRequested(current, index);
        });
}

// Makes two fades in a fixed order, the playlist in the sidebar and then the track. The first
// call's selection block has run when it returns, so the second finds the playlist selected and
// the table reloaded.
void MVMainWindowTrackListPresenter::revealTrackAtIndex(int64_t trackIndex, int64_t playlistIndex)
{
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
    if (!playlist || trackIndex < 0 || trackIndex >= int64_t(playlist->items().size())) {
        return;
    }
    const MVPlaylistItemPtr item = MVPlaylistWorkingSet::trackAtIndex(trackIndex, playlist.get());
    // Stays not found when another playlist has to be shown first, as its rows are not in the
    // table yet. The track is then selected at once, without a fade.
    int64_t row = MVNotFound;
    if (playlistIndex == m_workingSet.selectedPlaylistIndex()) {
        row = m_workingSet.visibleRowForTrackItem(item.get(), playlist.get());
        if (row == MVNotFound) {
            return; // hidden in the shown playlist
        }
    }
    QPointer<MVMainWindowTrackListPresenter> weak(this);
    performProgrammaticSelectionFade(m_playlistSidebarTable.data(), playlistIndex, [weak, playlistIndex] {
        if (!weak) {
            return;
        }
        // Starts from the current selection so that the other selected playlists stay selected;
        // the revealed one becomes the active one.
        MVIndexSet selection = weak->m_listCoordinator.playlistSelectionCoordinator().selectionIndexes();
        selection.insert(playlistIndex);
        weak->m_selection.applyProgrammaticPlaylistSelectionIndexes(selection, playlistIndex);
        weak->reloadTrackTable();
    });
    performProgrammaticSelectionFade(m_trackTable, row, [weak, item, trackIndex, playlistIndex] {
        if (!weak) {
            return;
        }
        const MVPlaylistPtr shown = weak->m_workingSet.playlistAtIndex(playlistIndex);
        // Worked out again after the playlist switch, because the row found above exists only if
        // the playlist was already shown.
        const int64_t visible = weak->m_workingSet.visibleRowForTrackItem(item.get(), shown.get());
        weak->m_selection.applyProgrammaticTrackSelectionRow(visible, trackIndex, playlistIndex);
        weak->m_host.trackListRefreshInterface(true);
    });
}
