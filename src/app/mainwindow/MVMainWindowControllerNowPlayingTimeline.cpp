// The controller's side of the timeline and the waveform: it makes their presenter (which runs
// the playback tick itself) and connects it to the status line, the desktop's now-playing
// information, ZUNO Mode and the full refresh, and answers what the presenter asks of the window.

#include "app/mainwindow/MVMainWindowController.h"

void MVMainWindowController::mv_configureTimelinePresenter()
{
    m_timeline = std::make_unique<MVMainWindowTimelinePresenter>(
        static_cast<MVMainWindowTimelinePresenterHost&>(*this), m_player, m_playbackSession, m_interfaceClock);
    MVMainWindowTimelinePresenter* timeline = m_timeline.get();
    connect(timeline, &MVMainWindowTimelinePresenter::waveformLoadingStatusDidChange, this,
        [this] { refreshPlaybackStatusLabel(); });
    connect(timeline, &MVMainWindowTimelinePresenter::interfaceRefreshRequested, this, [this] { refreshInterface(); });
    // The overlay moves with the timeline; silence while ZUNO Mode is off.
    connect(timeline, &MVMainWindowTimelinePresenter::playbackTimelineDidRefreshAtPosition, this, [this] {
        m_artwork->applyAudioReactiveSnapshot(m_appearance.zunoModeEnabled
                ? std::optional<MVAudioPlayerReactiveSnapshot>(m_player->currentAudioReactiveSnapshot())
                : std::nullopt);
    });
    connect(timeline, &MVMainWindowTimelinePresenter::nowPlayingElapsedSecondDidChange, this,
        [this] { refreshNowPlayingInfo(); });
}

void MVMainWindowController::shuttleDidMoveToTime(double seconds, double duration)
{
    m_timeline->presentShuttleTime(seconds, duration);
}

QWidget* MVMainWindowController::timelineShownMainWindow() const
{
    QWidget* mainWindow = window();
    return m_hasPresentedMainWindow && mainWindow != nullptr && mainWindow->isVisible() ? mainWindow : nullptr;
}

bool MVMainWindowController::timelineHasActiveCurrentTimeEditor() const
{
    return m_inlineEditors && m_inlineEditors->hasActiveCurrentTimeEditor();
}
