// The transport's side of the window: the jump keys' shuttle, the transport presenter (the
// player's reports and the partial refreshes) and what reaches it directly, and the presenters'
// connections to the player's reports.

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/playback/MVAudioPlayerSignals.h"
#include "app/mainwindow/playback/MVMainWindowTransportPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "app/mainwindow/tracklist/MVInterfaceRefreshCoalescer.h"

void MVMainWindowController::mv_configureTransportShuttle()
{
    // The timeline, made later, follows the shuttle from its own configuration; the shuttle's end
    // reaches the transport presenter once it is made.
    m_parts->shuttle = std::make_unique<MVMainWindowTransportShuttle>(*m_player, m_termination);
}

void MVMainWindowController::mv_configureTransportPresenter()
{
    m_parts->transport = std::make_unique<MVMainWindowTransportPresenter>(
        MVMainWindowTransportPresenter::Sources{m_termination, m_hasPresentedMainWindow, m_appearance, m_workingSet,
            m_playbackSession, *m_parts->selection},
        MVMainWindowTransportPresenter::Presenters{*m_parts->playback, *m_parts->timeline, *m_parts->controlPanel,
            *m_parts->artwork, *m_parts->video, *m_parts->nowPlaying, analysisPresenter()});
    using Transport = MVMainWindowTransportPresenter;
    Transport* transport = m_parts->transport.get();
    // Through the coalescer: a report heard while the playlists change waits for their one refresh.
    connect(transport, &Transport::interfaceRefreshRequested, m_parts->refreshCoalescer.get(),
        &MVInterfaceRefreshCoalescer::requestInterfaceRefresh);
    // A seek, a finished waveform or a failed analysis changes more than the timeline; so do the
    // shuttle's end and a typed time, seeks like any other.
    connect(m_parts->timeline.get(), &MVMainWindowTimelinePresenter::interfaceRefreshRequested, transport,
        &Transport::refreshTimeline);
    connect(
        m_parts->shuttle.get(), &MVMainWindowTransportShuttle::shuttleDidEnd, transport, &Transport::refreshTimeline);
    connect(m_parts->inlineEditors.get(), &MVMainWindowInlineEditorPresenter::currentTimeCommitted, transport,
        &Transport::refreshTimeline);
    // The track table's selection, changed from the table, redraws what shows the selected track.
    connect(m_parts->trackList.get(), &MVMainWindowTrackListPresenter::trackSelectionPresentationChanged, transport,
        &Transport::refreshNowPlayingStatus);
    // The desktop's now-playing position, once a second.
    connect(m_parts->timeline.get(), &MVMainWindowTimelinePresenter::nowPlayingElapsedSecondDidChange,
        m_parts->nowPlaying.get(), &MVMainWindowNowPlayingPresenter::refreshNowPlayingInfo);
    // The windows the timeline's tick feeds: the subtitle window's presenter, made after the
    // timeline.
    m_parts->playbackWindows->setSubtitlePresenter(m_parts->subtitles.get());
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
    // - the transport presenter last: it forgets what played after an unload or failure and then
    //   asks for one refresh, or lets a finished track's successor load.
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
    connect(reports, &Reports::playerStateChanged, m_parts->transport.get(),
        &MVMainWindowTransportPresenter::playerDidChangeState);

    // The timeline shows the new media's length before the window's refresh reads it.
    connect(reports, &Reports::playerMetadataChanged, m_parts->timeline.get(),
        &MVMainWindowTimelinePresenter::playerDidUpdateMetadata);
    connect(reports, &Reports::playerMetadataChanged, m_parts->transport.get(),
        &MVMainWindowTransportPresenter::playerDidUpdateMetadata);
}
