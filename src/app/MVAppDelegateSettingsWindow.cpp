#include "app/MVAppDelegate.h"

MVSettingsWindowOpener& MVAppDelegate::settingsWindowOpener()
{
    if (!m_settingsWindowOpener) {
        m_settingsWindowOpener = std::make_unique<MVSettingsWindowOpener>([this]() -> MVMainWindowChrome* {
            return m_mainWindowController ? &m_mainWindowController->chrome() : nullptr;
        });
        // The Audio page reads the player of whichever main window controller exists at the time.
        m_settingsWindowOpener->setAudioMainWindow(
            MVSettingsAudioMainWindowForMainWindowController([this] { return m_mainWindowController.get(); },
                m_options.controllerOptions.playerConfiguration.engineOptions.backend));
    }
    return *m_settingsWindowOpener;
}

void MVAppDelegate::showSettingsWindow()
{
    settingsWindowOpener().showSettingsWindow();
}
