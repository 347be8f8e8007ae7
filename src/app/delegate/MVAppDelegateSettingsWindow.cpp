#include "app/delegate/MVAppDelegate.h"

MVSettingsWindowOpener& MVAppDelegate::settingsWindowOpener()
{
    if (!m_settingsWindowOpener) {
        m_settingsWindowOpener = std::make_unique<MVSettingsWindowOpener>([this]() -> MVMainWindowChrome* {
            return m_mainWindowController ? &m_mainWindowController->chrome() : nullptr;
        });
        // The Audio page reads the core's player; one made later is handed over then.
        if (m_core) {
            m_settingsWindowOpener->setPlayerService(m_core);
        }
    }
    return *m_settingsWindowOpener;
}

void MVAppDelegate::showSettingsWindow()
{
    settingsWindowOpener().showSettingsWindow();
}
