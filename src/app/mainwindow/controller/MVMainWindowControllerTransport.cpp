// The transport's side of the window: the jump keys' shuttle, the presenters' connections to the
// player's reports, and what spans them (a learnt length kept with its row, the end of a track,
// forgetting what played).

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/playback/MVAudioPlayerSignals.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistItemEditor.h"
#include "platform/MVNotFound.h"
#include "playback/MVAudioPlayer.h"
#include "ui/video/MVVideoWindowController.h"

void MVMainWindowController::mv_configureTransportShuttle()
{
    m_parts->shuttle = std::make_unique<MVMainWindowTransportShuttle>(*m_player, m_termination);
    // The timeline, made later, follows the shuttle from its own configuration. The shuttle's end
    // is a seek: what a seek touches follows it.
    connect(m_parts->shuttle.get(), &MVMainWindowTransportShuttle::shuttleDidEnd, this,
        &MVMainWindowController::refreshTimelinePresentation);
}

void MVMainWindowController::mv_storeLoadedDurationIfNeeded()
{
    // The loaded track's length, once known, is kept with its row.
    const double duration = m_player->duration();
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(m_playbackSession.playingPlaylistIndex());
    const int64_t track
        = m_parts->playback->trackIndexForCurrentPlaybackInPlaylistAtIndex(m_playbackSession.playingPlaylistIndex());
    if (!(duration > 0) || !playlist || track == MVNotFound) {
        return;
    }
    const MVPlaylistItemPtr item = playlist->items()[size_t(track)];
    if (item->duration() > 0 || item->resolvedFileURL() != m_player->currentURL()) {
        return;
    }
    const MVPlaylistItemPtr timed
        = item->itemByApplyingEditor([duration](MVPlaylistItemEditor& editor) { editor.duration = duration; });
    if (!timed) {
        return;
    }
    // The Temporary playlist is never stored: its learnt lengths ask for no save. The shown rows
    // and the table's model follow the replacement themselves (its row redrawn once).
    const bool held = std::exchange(m_playlistSavesHeld, m_playlistSavesHeld || playlist->isTemporary());
    m_workingSet.replaceItems(*playlist, {{track, timed}});
    m_playlistSavesHeld = held;
}

void MVMainWindowController::mv_connectPlayerReports()
{
    MVAudioPlayerSignals* reports = m_playerListener.get();
    using Reports = MVAudioPlayerSignals;
    // Receivers run in the order connected, and the order matters:
    // - the timeline first: the position a report leaves (and a cleared waveform) is what the
    //   status line and the desktop's now-playing information then read, and a scrub's preview
    //   ends before a finished track's successor loads;
    // - the intake before the status line: a status message ends the launch's placeholder;
    // - the video window before the toolbar, whose video button reads whether it is open;
    // - this controller last: it forgets what played after an unload or failure and then
    //   refreshes once, or lets a finished track's successor load.
    connect(reports, &Reports::playerStateChanged, m_parts->timeline.get(),
        &MVMainWindowTimelinePresenter::playerDidChangeState);
    if (m_parts->audioIntake) {
        connect(reports, &Reports::playerStateChanged, m_parts->audioIntake.get(),
            &MVMainWindowAudioIntakePresenter::playerDidChangeState);
    }
    connect(reports, &Reports::playerStateChanged, m_parts->controlPanel.get(),
        &MVMainWindowControlPanelPresenter::refreshPlaybackStatusLabel);
    connect(reports, &Reports::playerStateChanged, m_parts->nowPlaying.get(),
        &MVMainWindowNowPlayingPresenter::refreshNowPlayingInfo);
    connect(
        reports, &Reports::playerStateChanged, m_parts->video.get(), &MVMainWindowVideoPresenter::playerDidChangeState);
    connect(reports, &Reports::playerStateChanged, m_parts->toolbar.get(),
        &MVMainWindowToolbarPresenter::refreshToolbarButtons);
    connect(reports, &Reports::playerStateChanged, this, &MVMainWindowController::mv_playerDidChangeState);

    // The timeline shows the new media's length before the window's refresh reads it.
    connect(reports, &Reports::playerMetadataChanged, m_parts->timeline.get(),
        &MVMainWindowTimelinePresenter::playerDidUpdateMetadata);
    connect(reports, &Reports::playerMetadataChanged, this, &MVMainWindowController::mv_playerDidUpdateMetadata);
}

void MVMainWindowController::mv_playerDidUpdateMetadata()
{
    mv_storeLoadedDurationIfNeeded();
    const std::string name = m_player->displayName();
    if (!name.empty() && m_parts->audioIntake && m_parts->audioIntake->primedColdLaunchNowPlayingTitle()
        && m_resolvedNowPlayingTitle.empty()) {
        m_resolvedNowPlayingTitle = name;
    }
    // A file with a picture brings up the video window; one the next track brought leaves the
    // keyboard where it is.
    m_parts->video->syncVideoWindowPresentationAllowAutoShow(
        true, !m_parts->playback->latestLoadFollowsFinishedTrack());
    // The lists learn of a track's new texts as a replacement of its item. The title may be the
    // player's: shown now, unless a load on its way shows it when it completes, next.
    if (!m_parts->playback->isLoadInFlight()) {
        refreshInterface();
    }
}

void MVMainWindowController::mv_playerDidChangeState(MVAudioPlayerState state)
{
    if (state == MVAudioPlayerStateFinished) {
        mv_playerDidFinishTrack();
        return;
    }
    // Whether this report makes the window forget what played: then the title, the status and
    // the panels change too; a state alone touches the transport.
    bool forgotPlaying = false;
    if (state == MVAudioPlayerStateNoMedia || state == MVAudioPlayerStateFailed) {
        // A failure or an unload forgets the playing and the queued track.
        forgotPlaying = m_playbackSession.playingItem() != nullptr || m_playbackSession.queuedItem() != nullptr;
        m_playbackSession.clearQueue();
        m_playbackSession.clearPlaying();
    }
    if (forgotPlaying) {
        refreshInterface();
    } else {
        refreshTransportPresentation();
    }
}
