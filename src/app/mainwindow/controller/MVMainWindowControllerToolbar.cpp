// The toolbar presenter's wiring (its slots' states and commands), the commands of the slots
// that the window does itself (the settings window) and the window's hover help; the tuning fork
// is the playback presenter's.

#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/panels/MVMainWindowToolbarPresenter.h"

struct MVMainWindowController::Parts::ToolbarWiring final : Wiring, MVMainWindowToolbarPresenterHost {
    explicit ToolbarWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    bool toolbarPresenterZUNOModeEnabled() const override { return m_controller.m_appearance.zunoModeEnabled; }
    // No tone before the playback presenter, which is made after the toolbar.
    bool toolbarPresenterTuningForkActive() const override
    {
        return m_controller.m_parts->playback && m_controller.m_parts->playback->isTuningForkPlaybackActive();
    }

    MVMainWindowController& m_controller;
};

void MVMainWindowController::mv_configureToolbarPresenter()
{
    Parts::ToolbarWiring& wiring = m_parts->addWiring(std::make_unique<Parts::ToolbarWiring>(*this));
    m_parts->toolbar = std::make_unique<MVMainWindowToolbarPresenter>(
        wiring, *m_parts->video, *m_parts->hoverHelp, m_chrome->window());
    MVMainWindowToolbarPresenter* toolbar = m_parts->toolbar.get();
    connect(
        toolbar, &MVMainWindowToolbarPresenter::zunoModeToggleRequested, this, &MVMainWindowController::toggleZUNOMode);
    // The playback presenter is made after the toolbar.
    connect(toolbar, &MVMainWindowToolbarPresenter::tuningForkToggleRequested, this,
        [this] { m_parts->playback->toggleTuningForkPlayback(); });
    connect(toolbar, &MVMainWindowToolbarPresenter::multichannelMatrixSettingsRequested, m_parts->commands.get(),
        &MVMainWindowCommandPresenter::openMultichannelMatrixSettings);
    connect(toolbar, &MVMainWindowToolbarPresenter::appearanceModeCycleRequested, this,
        &MVMainWindowController::cycleAppearanceMode);
    connect(toolbar, &MVMainWindowToolbarPresenter::settingsWindowRequested, m_parts->commands.get(),
        &MVMainWindowCommandPresenter::openSettingsWindow);
}

void MVMainWindowController::setHoverHelpText(QWidget* view, const std::optional<std::string>& text)
{
    if (m_parts->hoverHelp) {
        m_parts->hoverHelp->setHoverHelpText(view, text);
    }
}
