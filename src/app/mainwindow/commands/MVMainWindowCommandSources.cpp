/*
 * Answers the command presenter's queries by forwarding each to the part that holds the state, and
 * keeps no such state itself. The working set comes with construction, so the track lookups work
 * from the start, while the other parts arrive through attach(). Before that, index queries give
 * MVNotFound, selection sets are empty and errors are dropped. The shuttle and video getters
 * return references and so need attach() first.
 */
#include "app/mainwindow/commands/MVMainWindowCommandSources.h"

#include <cassert>

#include "app/mainwindow/commands/MVMainWindowErrorSheetPresenter.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionPresenter.h"
#include "platform/MVNotFound.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVListSelectionCoordinator.h"

MVMainWindowCommandSources::MVMainWindowCommandSources(const MVPlaylistWorkingSet& workingSet)
    : m_workingSet(workingSet)
{
}

void MVMainWindowCommandSources::attach(const Parts& parts)
{
    // A repeated call replaces all six pointers, and a Parts field left at its default resets its
    // pointer to null. The window and playback pointers are QPointers that clear themselves when
    // their object is destroyed; the other four are raw.
    m_window = parts.window;
    m_selection = parts.selection;
    m_playback = parts.playback;
    m_shuttle = parts.shuttle;
    m_video = parts.video;
    m_errorSheets = parts.errorSheets;
}

QWidget* MVMainWindowCommandSources::commandPresenterWindow() const
{
    return m_window;
}

int64_t MVMainWindowCommandSources::commandPresenterSelectedPlaylistIndex() const
{
    return m_selection != nullptr ? m_selection->selectedPlaylistIndex() : MVNotFound;
}

int64_t MVMainWindowCommandSources::commandPresenterCurrentTrackRow() const
{
    return m_selection != nullptr ? m_selection->currentTrackIndex() : MVNotFound;
}

MVPlaylistItemPtr MVMainWindowCommandSources::commandPresenterVisibleTrackItemAtRow(
    int64_t row, const MVPlaylistPtr& playlist) const
{
    return m_workingSet.visibleTrackItemAtRow(row, playlist.get());
}

bool MVMainWindowCommandSources::commandPresenterPlaylistHasPlayableTracks(const MVPlaylistPtr& playlist) const
{
    return MVPlaylistWorkingSet::playlistHasPlayableTracks(playlist.get());
}

bool MVMainWindowCommandSources::commandPresenterTuningForkActive() const
{
    // Reads as inactive once the playback presenter has been destroyed, because the QPointer is
    // null by then.
    return m_playback && m_playback->isTuningForkPlaybackActive();
}

MVIndexSet MVMainWindowCommandSources::commandPresenterSelectedPlaylistIndexes() const
{
    return m_selection != nullptr ? m_selection->playlistSelectionCoordinator().selectionIndexes() : MVIndexSet{};
}

MVIndexSet MVMainWindowCommandSources::commandPresenterSelectedTrackRows() const
{
    return m_selection != nullptr ? m_selection->trackSelectionCoordinator().selectionIndexes() : MVIndexSet{};
}

MVMainWindowTransportShuttle& MVMainWindowCommandSources::commandPresenterShuttle()
{
    // No key reaches the commands before the window is shown, after every part exists.
    assert(m_shuttle != nullptr);
    return *m_shuttle;
}

MVMainWindowVideoPresenter& MVMainWindowCommandSources::commandPresenterVideo() const
{
    // A reference cannot report a missing part, so the caller must come after attach() with a
    // video presenter.
    assert(m_video != nullptr);
    return *m_video;
}

void MVMainWindowCommandSources::commandPresenterShowError(const std::string& message)
{
    if (m_errorSheets != nullptr) {
        m_errorSheets->showError(message);
    }
}
