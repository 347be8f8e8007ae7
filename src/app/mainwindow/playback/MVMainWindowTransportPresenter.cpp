/*
 * Turns the player's state and metadata reports into the smallest redraw that covers them, and
 * asks for the full window refresh when more has changed. A state report either goes to the finish
 * path or may clear the playback session first, then ends in refreshTransport or the
 * interfaceRefreshRequested signal. The partial refreshes push state into the other presenters and
 * keep none here. refreshTimeline also runs refreshNowPlayingStatus, which can be called alone
 * when just the status has changed.
 */
#include "app/mainwindow/playback/MVMainWindowTransportPresenter.h"

#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/artwork/MVMainWindowArtworkPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerState.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/playback/MVMainWindowNowPlayingPresenter.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/tracklist/MVTrackListSelection.h"
#include "app/mainwindow/video/MVMainWindowVideoPresenter.h"
#include "library/MVPlaylist.h"
#include "platform/MVNotFound.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"

// Copying the two structs copies references, so a value such as windowPresented is read live on
// each call.
MVMainWindowTransportPresenter::MVMainWindowTransportPresenter(
    const Sources& sources, const Presenters& presenters, QObject* parent)
    : QObject(parent)
    , m_sources(sources)
    , m_presenters(presenters)
{
}

MVMainWindowControlPanelPlaylistState MVMainWindowTransportPresenter::controlPanelPlaylistState() const
{
    const MVPlaylistWorkingSet& workingSet = m_sources.workingSet;
    const int64_t selectedIndex = m_sources.selection.selectedPlaylistIndex();
    // Null when no playlist has the selected index; the mode then reads 0, and
    // playlistHasPlayableTracks is handed null.
    const MVPlaylistPtr selected = workingSet.playlistAtIndex(selectedIndex);
    int64_t navigationIndex = m_sources.session.playingPlaylistIndex();
    // With playlist 3 playing and 1 selected, navigation looks at 3; with nothing playing it looks
    // at 1, and both playable flags then describe the same playlist.
    if (navigationIndex == MVNotFound) {
        navigationIndex = selectedIndex;
    }
    MVMainWindowControlPanelPlaylistState playlists;
    playlists.hasSelectedPlaylist = selected != nullptr;
    playlists.selectedPlaybackMode = selected ? int64_t(selected->playbackMode()) : 0;
    playlists.selectedPlaylistPlayable = MVPlaylistWorkingSet::playlistHasPlayableTracks(selected.get());
    playlists.navigationPlaylistPlayable
        = MVPlaylistWorkingSet::playlistHasPlayableTracks(workingSet.playlistAtIndex(navigationIndex).get());
    return playlists;
}

void MVMainWindowTransportPresenter::playerDidChangeState(MVAudioPlayerState state)
{
    // A finish returns before the session is touched, so the playing and queued items are still
    // there when the successor is chosen.
    if (state == MVAudioPlayerStateFinished) {
        mv_playerDidFinishTrack();
        return;
    }
    // Whether this report forgets what played: then the title, the status and the panels change
    // too; a state alone touches the transport.
    bool forgotPlaying = false;
    if (state == MVAudioPlayerStateNoMedia || state == MVAudioPlayerStateFailed) {
        MVPlaybackSession& session = m_sources.session;
        // Has to be read before the two clears below, after which both items would be gone. A
        // repeated unload report finds neither and gets the light refresh.
        forgotPlaying = session.playingItem() != nullptr || session.queuedItem() != nullptr;
        session.clearQueue();
        session.clearPlaying();
    }
    if (forgotPlaying) {
        emit interfaceRefreshRequested();
    } else {
        refreshTransport();
    }
}

void MVMainWindowTransportPresenter::mv_playerDidFinishTrack()
{
    // The reference tone ends by itself; no track follows it. An end changes no row and no
    // selection: the panels show the stop.
    if (m_presenters.playback.isTuningForkPlaybackLoaded()) {
        m_presenters.video.syncVideoWindowPresentationAllowAutoShow(false);
        emit interfaceRefreshRequested();
        return;
    }
    // True means playback goes on, and no refresh is requested here for the finished track.
    if (!m_presenters.playback.continueAfterFinishedTrack()) {
        emit interfaceRefreshRequested();
    }
}

void MVMainWindowTransportPresenter::playerDidUpdateMetadata()
{
    MVMainWindowPlaybackPresenter& playback = m_presenters.playback;
    playback.storeLoadedDurationIfNeeded();
    // The second argument is false when the latest load followed a finished track, which keeps the
    // video window from taking the keyboard.
    m_presenters.video.syncVideoWindowPresentationAllowAutoShow(true, !playback.latestLoadFollowsFinishedTrack());
    // The lists learn of a track's new texts as a replacement of its item. The title may be the
    // player's: shown now, unless a load on its way shows it when it completes, next.
    if (!playback.isLoadInFlight()) {
        emit interfaceRefreshRequested();
    }
}

void MVMainWindowTransportPresenter::refreshTransport()
{
    if (m_sources.termination.isPreparing()) {
        return;
    }
    // The now-playing mark follows the playback session by itself.
    m_presenters.controlPanel.refreshControlPanelAllowExpensivePresentationUpdates(controlPanelPlaylistState(), false);
    // Until the window has been shown, the buttons are refreshed but artwork and ZUNO Mode are
    // left alone.
    if (m_sources.windowPresented) {
        m_presenters.artwork.setZunoModeEnabled(m_sources.appearance.zunoModeEnabled);
        m_presenters.artwork.refreshDisplayedArtwork();
    }
}

void MVMainWindowTransportPresenter::refreshTimeline()
{
    if (m_sources.termination.isPreparing()) {
        return;
    }
    const bool presented = m_sources.windowPresented;
    // Before the window is shown both flags are false: the timeline draws from the position it
    // already keeps, without querying the player or updating the now-playing information.
    m_presenters.timeline.refreshPlaybackTimelineAllowPositionQuery(presented, presented);
    m_presenters.controlPanel.refreshControlPanelAllowExpensivePresentationUpdates(controlPanelPlaylistState(), false);
    refreshNowPlayingStatus();
    if (presented) {
        m_presenters.nowPlaying.refreshNowPlayingInfo();
    }
}

void MVMainWindowTransportPresenter::refreshNowPlayingStatus()
{
    m_presenters.analysis.refreshStatusPresentation();
    m_presenters.timeline.refreshWaveformKeyModulationMarkers();
    m_presenters.controlPanel.refreshPlaybackStatusLabel();
}
