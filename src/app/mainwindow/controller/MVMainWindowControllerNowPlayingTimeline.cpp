// The controller's side of the timeline and the waveform: its wiring makes their presenter
// (which runs the playback tick itself), connects it to the desktop's now-playing information,
// the full refresh and the jump keys' shuttle, and answers what the presenter asks of
// the window (which of the windows the tick feeds can be seen among them). The status line
// follows its waveform loading by its own connection (MVMainWindowControllerControlPanel.cpp).

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "ui/controls/MVWindowVisibilityWatcher.h"
#include "ui/video/MVSubtitleWindowController.h"
#include "ui/video/MVVideoWindow.h"
#include "ui/video/MVVideoWindowController.h"

struct MVMainWindowController::Parts::TimelineWiring final : Wiring, MVMainWindowTimelinePresenterHost {
    explicit TimelineWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    QWidget* timelineShownMainWindow() const override
    {
        QWidget* mainWindow = m_controller.window();
        return m_controller.m_hasPresentedMainWindow && mainWindow != nullptr && mainWindow->isVisible() ? mainWindow
                                                                                                         : nullptr;
    }

    bool timelineSeenOnScreen() const override
    {
        const Parts& parts = *m_controller.m_parts;
        const MVSubtitleWindowController* subtitles
            = parts.subtitles ? parts.subtitles->subtitleWindowController() : nullptr;
        const MVVideoWindowController* video = parts.video ? parts.video->videoWindowController() : nullptr;
        return MVWindowVisibilityWatcher::isWindowSeen(m_controller.window())
            || (subtitles != nullptr && MVWindowVisibilityWatcher::isWindowSeen(subtitles->window()))
            || (video != nullptr && MVWindowVisibilityWatcher::isWindowSeen(video->window()));
    }

    MVMainWindowController& m_controller;
};

void MVMainWindowController::mv_configureTimelinePresenter()
{
    Parts::TimelineWiring& wiring = m_parts->addWiring(std::make_unique<Parts::TimelineWiring>(*this));
    m_parts->timeline = std::make_unique<MVMainWindowTimelinePresenter>(
        wiring, m_termination, *m_parts->shuttle, m_player, m_playbackSession, m_interfaceClock);
    MVMainWindowTimelinePresenter* timeline = m_parts->timeline.get();
    connect(timeline, &MVMainWindowTimelinePresenter::interfaceRefreshRequested, this,
        [this] { refreshTimelinePresentation(); });
    connect(timeline, &MVMainWindowTimelinePresenter::nowPlayingElapsedSecondDidChange, this,
        [this] { refreshNowPlayingInfo(); });
    // The shuttle, made earlier, moves the waveform and the time label while a jump key is held.
    MVMainWindowTransportShuttle* shuttle = m_parts->shuttle.get();
    connect(shuttle, &MVMainWindowTransportShuttle::shuttleDidMoveToTime, timeline,
        &MVMainWindowTimelinePresenter::presentShuttleTime);
    connect(shuttle, &MVMainWindowTransportShuttle::shuttleDidCommitAtTime, timeline,
        &MVMainWindowTimelinePresenter::seekDidCommitAtTime);
}
