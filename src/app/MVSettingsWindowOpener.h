#pragma once

// The application's one settings window and its link to the main window: the View page's
// "save current as default" and "restore system default size" act on the main window's layout.
// The main window is looked up at each use, so one opened later or closed since is seen as it
// is. GUI thread.

#include <functional>
#include <memory>

#include "platform/MVAudioTypes.h"
#include "ui/settings/MVSettingsAudioPage.h"
#include "ui/settings/MVSettingsViewPage.h"
#include "ui/settings/MVSettingsWindowController.h"

class MVMainWindowChrome;
class MVMainWindowController;

// Commands on the chrome the provider answers; no chrome (or no window) reads as no main window.
MVSettingsMainWindowLayoutCommands MVSettingsLayoutCommandsForMainWindowChrome(
    std::function<MVMainWindowChrome*()> chromeProvider);

// The Audio page's view of the main window controller the provider answers: its output device,
// matrix context, player state and source meters; no controller reads as nothing loaded and no
// device. `requestedBackend` is the backend the controller's player was configured with.
std::shared_ptr<MVSettingsAudioMainWindow> MVSettingsAudioMainWindowForMainWindowController(
    std::function<MVMainWindowController*()> controllerProvider, MVAudioBackend requestedBackend);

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
    // The Audio page's link to the main window, handed to the window now or when it is made.
    void setAudioMainWindow(std::shared_ptr<MVSettingsAudioMainWindow> mainWindow);

private:
    std::function<MVMainWindowChrome*()> m_chromeProvider;
    MVSettingsWindowController::Options m_options;
    std::shared_ptr<MVSettingsAudioMainWindow> m_audioMainWindow;
    std::unique_ptr<MVSettingsWindowController> m_controller;
};
