// The controller's side of the timeline and the waveform: its wiring makes their presenter
// (which runs the playback tick itself), connects it to the desktop's now-playing information,
// ZUNO Mode and the full refresh, and answers what the presenter asks of the window. The status
// line follows its waveform loading by its own connection (MVMainWindowControllerControlPanel.cpp).

#include "app/mainwindow/MVMainWindowControllerParts.h"
#include "app/mainwindow/MVMainWindowTimelinePresenter.h"

struct MVMainWindowController::Parts::TimelineWiring final : Wiring, MVMainWindowTimelinePresenterHost {
    explicit TimelineWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    bool timelinePreparingForTermination() const override { return m_controller.m_preparingForTermination; }

    QWidget* timelineShownMainWindow() const override
    {
        QWidget* mainWindow = m_controller.window();
        return m_controller.m_hasPresentedMainWindow && mainWindow != nullptr && mainWindow->isVisible() ? mainWindow
                                                                                                         : nullptr;
    }

    bool timelineHasActiveCurrentTimeEditor() const override
    {
        return m_controller.m_parts->inlineEditors && m_controller.m_parts->inlineEditors->hasActiveCurrentTimeEditor();
    }

    bool timelineVideoShuttleActive() const override { return m_controller.m_parts->shuttle->isVideoShuttleActive(); }
    bool timelineInterfaceAssembled() const override { return m_controller.m_hasCompletedFullInterfaceAssembly; }

    MVMainWindowController& m_controller;
};

void MVMainWindowController::mv_configureTimelinePresenter()
{
    Parts::TimelineWiring& wiring = m_parts->addWiring(std::make_unique<Parts::TimelineWiring>(*this));
    m_parts->timeline
        = std::make_unique<MVMainWindowTimelinePresenter>(wiring, m_player, m_playbackSession, m_interfaceClock);
    MVMainWindowTimelinePresenter* timeline = m_parts->timeline.get();
    connect(timeline, &MVMainWindowTimelinePresenter::interfaceRefreshRequested, this,
        [this] { refreshTimelinePresentation(); });
    // The overlay moves with the timeline; silence while ZUNO Mode is off.
    connect(timeline, &MVMainWindowTimelinePresenter::playbackTimelineDidRefreshAtPosition, this, [this] {
        m_parts->artwork->applyAudioReactiveSnapshot(m_appearance.zunoModeEnabled
                ? std::optional<MVAudioPlayerReactiveSnapshot>(m_player->currentAudioReactiveSnapshot())
                : std::nullopt);
    });
    connect(timeline, &MVMainWindowTimelinePresenter::nowPlayingElapsedSecondDidChange, this,
        [this] { refreshNowPlayingInfo(); });
}
