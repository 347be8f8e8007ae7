// Every code-driven selection of a row goes through one fade: the row is selected with its
// selected look held back, and on the next turn (or after a lead-in) the look fades in. A row
// activated by a single click plays 0.1 s after its fade began.

#include <QItemSelectionModel>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "app/MVMainWindowController.h"

namespace {

constexpr double kAfterKickoffDelaySeconds = 0.1;

// Guards the row before it is narrowed to int for Qt. A null table, a missing model and the
// not-found row all count as outside.
bool rowIsInside(QTableView* table, int64_t row)
{
    return table != nullptr && table->model() != nullptr && row >= 0 && row < table->model()->rowCount();
}

// Qt reports a row as selected only when all its columns are. A table that has been deleted gives
// false here.
bool rowIsSelected(QTableView* table, int64_t row)
{
    return rowIsInside(table, row) && table->selectionModel() != nullptr
        && table->selectionModel()->isRowSelected(int(row), QModelIndex());
}

// Scrolls the row into view so that the row that fades is on screen.
void resolveRowForSelectionAnimation(QTableView* table, int64_t row)
{
    if (table->model() != nullptr) {
        table->scrollTo(table->model()->index(int(row), 0));
    }
}

} // namespace

void MVMainWindowController::performProgrammaticSelectionFade(QTableView* table, int64_t row,
    std::function<void()> selectionBlock, double leadInDelay, std::function<void()> afterKickoff)
{
    if (!selectionBlock) {
        return;
    }
    // Only the sidebar and the track table have a coordinator; another table, or none, gets the
    // plain selection without a fade.
    MVListSelectionCoordinator* coordinator = table == nullptr ? nullptr
        : table == playlistSidebarTable()                      ? &playlistSelectionCoordinator()
        : table == m_trackTable.data()                         ? &trackSelectionCoordinator()
                                                               : nullptr;
    // The not-found row (the largest index) counts as no row.
    if (coordinator == nullptr || row < 0 || row == MVNotFound) {
        selectionBlock();
        if (afterKickoff) {
            afterKickoff();
        }
        return;
    }
    coordinator->setLastInteractionRow(row);
    // Set before the selection changes, so that code reacting to the change already finds it. The
    // kickoff sets it back to 0 on both of its paths.
    coordinator->setPendingSelectionAnimationStyle(2);
    selectionBlock();
    prepareSelectionFadeForTableView(table, row);

    QPointer<MVMainWindowController> weak(this);
    QPointer<QTableView> weakTable(table);
    // Decided now, because the table may be gone at the kickoff while the right coordinator still
    // has to be reset.
    const bool sidebar = table == playlistSidebarTable();
    auto kickoff = [weak, weakTable, sidebar, row, afterKickoff] {
        if (!weak) {
            return;
        }
        MVListSelectionCoordinator& coordinator
            = sidebar ? weak->playlistSelectionCoordinator() : weak->trackSelectionCoordinator();
        // The selection may have moved on during the wait. The fade is then skipped, but the
        // follow-up still runs, so a requested playback is not lost.
        if (!rowIsSelected(weakTable, row)) {
            coordinator.setPendingSelectionAnimationStyle(0);
            if (afterKickoff) {
                afterKickoff();
            }
            return;
        }
        weak->animateSelectionFadeForTableView(weakTable, row);
        coordinator.setPendingSelectionAnimationStyle(0);
        if (afterKickoff) {
            // This delay counts from the start of the fade and adds to the lead-in: with a lead-in
            // of 0.2 s the follow-up comes about 0.3 s after the selection.
            weak->m_selectionStepScheduler(kAfterKickoffDelaySeconds, [weak, afterKickoff] {
                if (weak && !weak->m_preparingForTermination) {
                    afterKickoff();
                }
            });
        }
    };
    // A scheduler that is already set is kept. The default one queues even a zero delay instead of
    // calling the block inline, so the kickoff comes after the current turn.
    if (!m_selectionStepScheduler) {
        m_selectionStepScheduler = [](double seconds, std::function<void()> block) {
            if (seconds > 0) {
                MVDispatchQueue::main()->after(seconds, std::move(block));
            } else {
                MVDispatchQueue::main()->async(std::move(block));
            }
        };
    }
    // A negative lead-in counts as none: -0.5 becomes 0 and the kickoff is queued for the next
    // turn.
    m_selectionStepScheduler(std::max(leadInDelay, 0.0), std::move(kickoff));
}

void MVMainWindowController::prepareSelectionFadeForTableView(QTableView* table, int64_t row)
{
    if (!rowIsInside(table, row)) {
        return;
    }
    // Scrolling comes first, so that the row operations work on the row where it will be seen. It
    // happens even if no row operations are set.
    resolveRowForSelectionAnimation(table, row);
    if (m_selectionRowOperations) {
        m_selectionRowOperations->prepareSelectionFade(table, row);
    }
}

void MVMainWindowController::animateSelectionFadeForTableView(QTableView* table, int64_t row)
{
    if (!rowIsInside(table, row)) {
        return;
    }
    resolveRowForSelectionAnimation(table, row);
    if (m_selectionRowOperations) {
        m_selectionRowOperations->animateSelectionFadeIn(table, row);
    }
}

// Starts the reveal from the point of the last interaction, converted from table to row
// coordinates. For a row whose top is at 48, an interaction at y 60 gives 12.
void MVMainWindowController::animateSelectionRevealForTableView(QTableView* table, int64_t row)
{
    if (!rowIsInside(table, row) || !m_selectionRowOperations) {
        return;
    }
    resolveRowForSelectionAnimation(table, row);
    const MVListSelectionCoordinator& coordinator
        = table == playlistSidebarTable() ? playlistSelectionCoordinator() : trackSelectionCoordinator();
    const QRect rect = table->visualRect(table->model()->index(int(row), 0));
    const QPointF interaction = coordinator.lastInteractionPointInTable();
    // Spans the full viewport width, not just the first column; only the height comes from that
    // column's cell.
    const QRect rowRect(0, table->rowViewportPosition(int(row)), table->viewport()->width(), rect.height());
    double x = interaction.x() - rowRect.x();
    double y = interaction.y() - rowRect.y();
    // A coordinate that is not finite is replaced by the middle of the row, each axis on its own:
    // a width of 300 gives x 150.
    if (!std::isfinite(x)) {
        x = rowRect.width() / 2.0;
    }
    if (!std::isfinite(y)) {
        y = rowRect.height() / 2.0;
    }
    m_selectionRowOperations->animateSelectionReveal(table, row, QPointF(x, y));
}

void MVMainWindowController::handleTrackRowPrimaryActivationRequestForRow(int64_t row)
{
    if (row >= 0 && selectedPlaylist()) {
        playTrackRowInSelectedPlaylistWithSelectionAnimationAtIndex(row);
    }
}

// Plays without the selection fade. The visible row is first turned into the track's index in the
// playlist, because the two differ when the view is sorted.
void MVMainWindowController::handleTrackRowSecondaryActivationRequestForRow(int64_t row)
{
    const int64_t playlistIndex = selectedPlaylistIndex();
    if (row < 0 || !playlistAtIndex(playlistIndex)) {
        return;
    }
    const int64_t track = manualTrackIndexForVisibleRow(row, playlistAtIndex(playlistIndex));
    if (track != MVNotFound) {
        playTrackAtIndex(track, playlistIndex, true);
    }
}

void MVMainWindowController::playTrackRowInSelectedPlaylistWithSelectionAnimationAtIndex(int64_t row)
{
    const int64_t playlistIndex = selectedPlaylistIndex();
    const MVPlaylistPtr playlist = playlistAtIndex(playlistIndex);
    if (row < 0 || !playlist) {
        return;
    }
    // Both are needed: the item finds the track again after the delay, and the index goes with the
    // selection update made now.
    const MVPlaylistItemPtr item = visibleTrackItemAtRow(row, playlist);
    const int64_t track = manualTrackIndexForVisibleRow(row, playlist);
    if (!item || track == MVNotFound) {
        return;
    }
    // Set before the fade, so the chosen track is already known during the time until playback is
    // asked for.
    m_playbackSession.setPendingImmediate(item, playlist->playlistID());
    QPointer<MVMainWindowController> weak(this);
    performProgrammaticSelectionFade(
        m_trackTable, row,
        [weak, row, track, playlistIndex] {
            if (!weak) {
                return;
            }
            // The selection works with the visible row, while the resolved update takes the
            // track's index in the playlist.
            const MVTableListSelectionUpdate update
                = weak->applyProgrammaticTrackSelectionIndexes(MVIndexSet{row}, row, playlistIndex, true);
            weak->applyResolvedTrackSelectionUpdate(update, track, playlistIndex);
            weak->refreshSelections();
            weak->refreshInterface();
        },
        0,
        [weak, item, playlist] {
            if (!weak || weak->m_preparingForTermination) {
                return;
            }
            // The clicked track where it is now, in the playlist it was clicked in: the
            // selection may have moved to another playlist meanwhile, or the track away.
            const auto& playlists = weak->playlists();
            const auto found = std::find(playlists.begin(), playlists.end(), playlist);
            const int64_t index = found == playlists.end() ? MVNotFound : int64_t(found - playlists.begin());
            // Looked up by item, not by the index from the click: if the clicked track was at 4
            // and one above it has been removed, 3 is played.
            const int64_t current = index == MVNotFound ? MVNotFound : indexOfTrackItem(item, playlist);
            if (current == MVNotFound) {
                // Playback will not be asked for on this path, so the pending identity set at the
                // click has to be withdrawn.
                weak->clearPendingImmediatePlaybackIdentity();
                return;
            }
            weak->playTrackAtIndex(current, index, true);
        });
}

// Selects the playlist in the sidebar first, then the track's row. Both selection blocks run
// before this function returns, so the second finds the playlist already shown and its visible
// rows rebuilt; the two calls must keep this order.
void MVMainWindowController::revealTrackAtIndex(int64_t trackIndex, int64_t playlistIndex)
{
    const MVPlaylistPtr playlist = playlistAtIndex(playlistIndex);
    if (!playlist || trackIndex < 0 || trackIndex >= int64_t(playlist->items().size())) {
        return;
    }
    const MVPlaylistItemPtr item = trackAtIndex(trackIndex, playlist);
    // Stays not found when another playlist is shown, as the row is not known yet. The track is
    // then selected without a fade, by the row its block looks up itself.
    int64_t row = MVNotFound;
    if (playlistIndex == selectedPlaylistIndex()) {
        row = visibleRowForTrackItem(item, playlist);
        if (row == MVNotFound) {
            return; // hidden in the shown playlist
        }
    }
    QPointer<MVMainWindowController> weak(this);
    performProgrammaticSelectionFade(playlistSidebarTable(), playlistIndex, [weak, playlistIndex] {
        if (!weak) {
            return;
        }
        // The playlist is added to the present selection and made the active one; other selected
        // playlists stay selected.
        MVIndexSet selection = weak->playlistSelectionCoordinator().selectionIndexes();
        selection.insert(playlistIndex);
        weak->applyProgrammaticPlaylistSelectionIndexes(selection, playlistIndex, true);
        // Needed before the track's block runs, since that block looks for the item among the
        // visible rows.
        weak->rebuildVisibleTrackItemsForSelectedPlaylist();
        weak->reloadTrackTable();
    });
    performProgrammaticSelectionFade(m_trackTable, row, [weak, item, trackIndex, playlistIndex] {
        if (!weak) {
            return;
        }
        const MVPlaylistPtr shown = weak->playlistAtIndex(playlistIndex);
        // Looked up afresh, because the visible rows may have been rebuilt since the check above.
        // If the item has no row, the table's selection is emptied, but the track index is still
        // passed on.
        const int64_t visible = weak->visibleRowForTrackItem(item, shown);
        const MVTableListSelectionUpdate update = weak->applyProgrammaticTrackSelectionIndexes(
            visible == MVNotFound ? MVIndexSet{} : MVIndexSet{visible}, visible, playlistIndex, true);
        weak->applyResolvedTrackSelectionUpdate(update, trackIndex, playlistIndex);
        weak->refreshSelections();
        weak->refreshInterface();
    });
}
