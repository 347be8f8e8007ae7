/*
 * Makes the settings window on first request and keeps it for later ones, so each request
 * activates the same window. The chrome provider is kept, not its answer: the layout commands
 * given to the window call it again at each press. A player service may arrive before or after the
 * window exists, and reaches it either way. Both ways of showing the window go through
 * `settingsWindowController()` and bring the layout controls up to date before activating it.
 */
#include "app/delegate/MVSettingsWindowOpener.h"

#include "app/mainwindow/chrome/MVMainWindowChrome.h"

MVSettingsMainWindowLayoutCommands MVSettingsLayoutCommandsForMainWindowChrome(
    std::function<MVMainWindowChrome*()> chromeProvider)
{
    // Each command captures its own copy of `layout`; the shared pointer lets all the copies use
    // one provider.
    auto provider = std::make_shared<std::function<MVMainWindowChrome*()>>(std::move(chromeProvider));
    const auto layout = [provider]() -> MVMainWindowLayout* {
        // An empty `std::function` throws when called, so it is tested first and reads as no main
        // window.
        MVMainWindowChrome* chrome = *provider ? (*provider)() : nullptr;
        return chrome != nullptr && chrome->window() != nullptr ? &chrome->layout() : nullptr;
    };
    MVSettingsMainWindowLayoutCommands commands;
    commands.hasMainWindow = [layout] { return layout() != nullptr; };
    commands.saveCurrentWindowLayoutAsStartupDefault = [layout] {
        if (MVMainWindowLayout* current = layout()) {
            current->storeCurrentWindowLayoutAsCustomDefault();
        }
    };
    commands.restoreSystemDefaultWindowLayout = [layout] {
        if (MVMainWindowLayout* current = layout()) {
            current->restoreWindowLayoutToSystemDefault();
        }
    };
    return commands;
}

MVSettingsWindowOpener::MVSettingsWindowOpener(
    std::function<MVMainWindowChrome*()> chromeProvider, MVSettingsWindowController::Options options)
    : m_chromeProvider(std::move(chromeProvider))
    , m_options(std::move(options))
{
}

MVSettingsWindowOpener::~MVSettingsWindowOpener() = default;

MVSettingsWindowController& MVSettingsWindowOpener::settingsWindowController()
{
    if (!m_controller) {
        m_controller = std::make_unique<MVSettingsWindowController>(m_options);
        m_controller->setMainWindowLayoutCommands(MVSettingsLayoutCommandsForMainWindowChrome(m_chromeProvider));
        // A service set before the window was made is handed over here; without one the window
        // gets no call.
        if (m_playerService) {
            m_controller->setPlayerService(m_playerService);
        }
    }
    return *m_controller;
}

void MVSettingsWindowOpener::showSettingsWindow()
{
    MVSettingsWindowController& controller = settingsWindowController();
    // The main window may have come or gone since the buttons were last enabled.
    controller.syncStartupWindowLayoutControls();
    controller.showWindowAndActivate();
}

void MVSettingsWindowOpener::showSettingsWindowSelectingAudioPage()
{
    MVSettingsWindowController& controller = settingsWindowController();
    controller.syncStartupWindowLayoutControls();
    controller.showWindowAndActivateSelectingAudioPage();
}

void MVSettingsWindowOpener::setPlayerService(std::shared_ptr<const MVSettingsPlayerService> player)
{
    // Kept even when a window exists to take it, since `settingsWindowController()` reads this
    // member when it makes one. A null service is passed on to an existing window too.
    m_playerService = std::move(player);
    if (m_controller) {
        m_controller->setPlayerService(m_playerService);
    }
}
