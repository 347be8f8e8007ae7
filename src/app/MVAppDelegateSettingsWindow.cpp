#include "app/MVAppDelegate.h"

MVSettingsWindowOpener& MVAppDelegate::settingsWindowOpener()
{
    if (!m_settingsWindowOpener) {
        m_settingsWindowOpener = std::make_unique<MVSettingsWindowOpener>([this]() -> MVMainWindowChrome* {
            return m_mainWindowController ? &m_mainWindowController->chrome() : nullptr;
        });
    }
    return *m_settingsWindowOpener;
}

void MVAppDelegate::showSettingsWindow()
{
    settingsWindowOpener().showSettingsWindow();
}
