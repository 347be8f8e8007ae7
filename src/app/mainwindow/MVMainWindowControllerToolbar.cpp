// The commands of the toolbar's slots that the window does itself (the settings window), the
// window's hover help and its toolbar presenter's wiring; the tuning fork is the playback
// presenter's.

#include "app/mainwindow/MVMainWindowController.h"
#include "ui/settings/MVSettingsWindowController.h"

void MVMainWindowController::mv_configureToolbarPresenter()
{
    m_toolbar = std::make_unique<MVMainWindowToolbarPresenter>(*this, *m_video, *m_hoverHelp, m_chrome->window());
    MVMainWindowToolbarPresenter* toolbar = m_toolbar.get();
    connect(
        toolbar, &MVMainWindowToolbarPresenter::zunoModeToggleRequested, this, &MVMainWindowController::toggleZUNOMode);
    // The playback presenter is made after the toolbar.
    connect(toolbar, &MVMainWindowToolbarPresenter::tuningForkToggleRequested, this,
        [this] { m_playback->toggleTuningForkPlayback(); });
    connect(toolbar, &MVMainWindowToolbarPresenter::multichannelMatrixSettingsRequested, m_commands.get(),
        &MVMainWindowCommandPresenter::openMultichannelMatrixSettings);
    connect(toolbar, &MVMainWindowToolbarPresenter::appearanceModeCycleRequested, this,
        &MVMainWindowController::cycleAppearanceMode);
    connect(toolbar, &MVMainWindowToolbarPresenter::settingsWindowRequested, m_commands.get(),
        &MVMainWindowCommandPresenter::openSettingsWindow);
}

void MVMainWindowController::setHoverHelpText(QWidget* view, const std::optional<std::string>& text)
{
    if (m_hoverHelp) {
        m_hoverHelp->setHoverHelpText(view, text);
    }
}

void MVMainWindowController::clearActiveHoverHelpAndRefreshStatus()
{
    if (m_hoverHelp) {
        m_hoverHelp->clearActiveHoverHelp();
    }
    refreshPlaybackStatusLabel();
}

void MVMainWindowController::setSettingsWindowPresenter(std::function<void(bool)> presenter)
{
    m_settingsWindowPresenter = std::move(presenter);
}

void MVMainWindowController::mv_presentSettingsWindow(bool audioPage)
{
    if (m_preparingForTermination) {
        return;
    }
    if (m_settingsWindowPresenter) {
        m_settingsWindowPresenter(audioPage);
        return;
    }
    // Until the application hands over its own settings window, the controller keeps one.
    if (!m_ownSettingsWindow) {
        m_ownSettingsWindow = std::make_unique<MVSettingsWindowController>();
    }
    if (audioPage) {
        m_ownSettingsWindow->showWindowAndActivateSelectingAudioPage();
    } else {
        m_ownSettingsWindow->showWindowAndActivate();
    }
}
