// The toolbar presenter's wiring (its slots' commands), the commands of the slots
// that the window does itself (the settings window) and the window's hover help; the tuning fork
// is the playback presenter's.

#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/panels/MVMainWindowToolbarPresenter.h"

void MVMainWindowController::mv_configureToolbarPresenter()
{
    m_parts->toolbar
        = std::make_unique<MVMainWindowToolbarPresenter>(*m_parts->video, *m_parts->hoverHelp, m_chrome->window());
    // The toolbar reads ZUNO Mode from the window's appearance; the playback presenter, made
    // after the toolbar, hands it the tuning fork.
    m_parts->toolbar->setAppearanceState(&m_appearance);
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
