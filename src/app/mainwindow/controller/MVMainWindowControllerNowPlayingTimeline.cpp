// The timeline and the waveform: their presenter (which runs the playback tick itself) is made
// with the windows its tick feeds as its host, and follows the jump keys' shuttle. Its refresh
// requests and the desktop's now-playing position reach the transport and now-playing presenters
// directly (MVMainWindowControllerTransport.cpp); the status line follows its waveform loading by
// its own connection (MVMainWindowControllerControlPanel.cpp).

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackWindows.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"

void MVMainWindowController::mv_configureTimelinePresenter()
{
    m_parts->playbackWindows = std::make_unique<MVMainWindowPlaybackWindows>(m_hasPresentedMainWindow, window());
    m_parts->playbackWindows->setVideoPresenter(m_parts->video.get());
    m_parts->timeline = std::make_unique<MVMainWindowTimelinePresenter>(
        *m_parts->playbackWindows, m_termination, *m_parts->shuttle, m_player, m_playbackSession, m_interfaceClock);
    MVMainWindowTimelinePresenter* timeline = m_parts->timeline.get();
    // The shuttle, made earlier, moves the waveform and the time label while a jump key is held.
    MVMainWindowTransportShuttle* shuttle = m_parts->shuttle.get();
    connect(shuttle, &MVMainWindowTransportShuttle::shuttleDidMoveToTime, timeline,
        &MVMainWindowTimelinePresenter::presentShuttleTime);
    connect(shuttle, &MVMainWindowTransportShuttle::shuttleDidCommitAtTime, timeline,
        &MVMainWindowTimelinePresenter::seekDidCommitAtTime);
}
