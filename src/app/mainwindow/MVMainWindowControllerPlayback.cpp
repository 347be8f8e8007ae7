// The controller's side of playback: it makes the playback presenter, answers what the
// presenter asks of the window (the track table's selection, the shown rows, the full refresh)
// and hands it the end of a track.

#include "app/mainwindow/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/MVMainWindowController.h"
#include "library/MVTrackDisplayTitles.h"

void MVMainWindowController::mv_configurePlaybackPresenter()
{
    m_playback = std::make_unique<MVMainWindowPlaybackPresenter>(
        static_cast<MVMainWindowPlaybackPresenterHost&>(*this), m_player, m_workingSet, m_playbackSession, *m_timeline);
    // A row's activation that could not play leaves the analysis row on the selected track.
    connect(m_playback.get(), &MVMainWindowPlaybackPresenter::immediatePlaybackDidFail, this,
        [this] { analysisPresenter().refreshSelectedTempoTrackContextPresentation(); });
}

void MVMainWindowController::playbackSelectLoadedTrack(
    const MVPlaylistItemPtr& item, int64_t trackIndex, int64_t playlistIndex)
{
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
    m_selection->applyProgrammaticTrackSelectionRow(
        m_workingSet.visibleRowForTrackItem(item.get(), playlist.get()), trackIndex, playlistIndex, false);
}

void MVMainWindowController::playbackDidRetitleTrack(
    const MVPlaylistItemPtr& item, const MVPlaylistPtr& playlist, int64_t playlistIndex)
{
    const bool selected = m_selection->selectedPlaylistIndex() == playlistIndex;
    if (selected) {
        m_workingSet.rebuildVisibleTrackItemsForSelectedPlaylist();
    }
    if (!selected || !trackTable()) {
        return;
    }
    // Only the one row is reloaded.
    m_trackList->reloadTrackTableRow(m_workingSet.visibleRowForTrackItem(item.get(), playlist.get()));
}

void MVMainWindowController::playbackDidLoad(const MVPlaylistItemPtr& item)
{
    m_resolvedNowPlayingTitle = MVTrackDisplayTitleForPlaylistItem(item);
    mv_storeLoadedDurationIfNeeded();
    m_selection->refreshSelections();
    refreshInterface();
}

void MVMainWindowController::mv_playerDidFinishTrack()
{
    // The reference tone ends by itself; no track follows it.
    if (m_playback->isTuningForkPlaybackLoaded()) {
        m_video->syncVideoWindowPresentationAllowAutoShow(false);
        reloadTrackTable();
        m_selection->refreshSelections();
        refreshInterface();
        return;
    }
    if (!m_playback->continueAfterFinishedTrack()) {
        m_selection->refreshSelections();
        refreshInterface();
    }
}
