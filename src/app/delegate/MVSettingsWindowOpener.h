#pragma once

// The application's one settings window and its link to the main window: the View page's
// "save current as default" and "restore system default size" act on the main window's layout.
// The main window is looked up at each use, so one opened later or closed since is seen as it
// is. GUI thread.

#include <functional>
#include <memory>

#include "ui/settings/MVSettingsAudioPage.h"
#include "ui/settings/MVSettingsViewPage.h"
#include "ui/settings/MVSettingsWindowController.h"

class MVMainWindowChrome;

// Commands on the chrome the provider answers; no chrome (or no window) reads as no main window.
MVSettingsMainWindowLayoutCommands MVSettingsLayoutCommandsForMainWindowChrome(
    std::function<MVMainWindowChrome*()> chromeProvider);

class MVSettingsWindowOpener {
public:
    // The options are used when the window is first made (their defaults: the real services).
    explicit MVSettingsWindowOpener(
        std::function<MVMainWindowChrome*()> chromeProvider, MVSettingsWindowController::Options options = {});
    ~MVSettingsWindowOpener();

    // Made on first use, wired to the main window's layout.
    MVSettingsWindowController& settingsWindowController();
    bool hasSettingsWindowController() const { return m_controller != nullptr; }
    void showSettingsWindow();
    void showSettingsWindowSelectingAudioPage();
    // The Audio page's player, handed to the window now or when it is made.
    void setPlayerService(std::shared_ptr<const MVSettingsPlayerService> player);

private:
    std::function<MVMainWindowChrome*()> m_chromeProvider;
    MVSettingsWindowController::Options m_options;
    std::shared_ptr<const MVSettingsPlayerService> m_playerService;
    std::unique_ptr<MVSettingsWindowController> m_controller;
};
