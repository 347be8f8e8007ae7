/*
 * Makes the settings window on first request and connects it to the main window through bundles of
 * callbacks. Each callback asks its provider for the main window object when it runs, so no
 * pointer to that object is kept between calls, and a null answer turns into a no-op or an empty
 * value. The opener keeps the audio link itself, so the link can arrive before or after the window
 * is made. Both show methods refresh the layout buttons before the window comes forward.
 */
#include "app/MVSettingsWindowOpener.h"

#include "app/MVMainWindowChrome.h"
#include "app/MVMainWindowController.h"

MVSettingsMainWindowLayoutCommands MVSettingsLayoutCommandsForMainWindowChrome(
    std::function<MVMainWindowChrome*()> chromeProvider)
{
    // The provider sits behind a shared pointer, so the copies of the lambda held by the three
    // commands call one and the same function object.
    auto provider = std::make_shared<std::function<MVMainWindowChrome*()>>(std::move(chromeProvider));
    const auto layout = [provider]() -> MVMainWindowLayout* {
        // Calling an empty std::function throws, so an unset provider is tested first and counts
        // as no main window.
        MVMainWindowChrome* chrome = *provider ? (*provider)() : nullptr;
        return chrome != nullptr && chrome->window() != nullptr ? &chrome->layout() : nullptr;
    };
    MVSettingsMainWindowLayoutCommands commands;
    commands.hasMainWindow = [layout] { return layout() != nullptr; };
    commands.saveCurrentWindowLayoutAsStartupDefault = [layout] {
        // Looked up again here, because the window may have closed since hasMainWindow answered.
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

std::shared_ptr<MVSettingsAudioMainWindow> MVSettingsAudioMainWindowForMainWindowController(
    std::function<MVMainWindowController*()> controllerProvider, MVAudioBackend requestedBackend)
{
    auto provider = std::make_shared<std::function<MVMainWindowController*()>>(std::move(controllerProvider));
    // Each callback below fetches the pointer anew and uses it only within that call.
    const auto controller = [provider]() -> MVMainWindowController* { return *provider ? (*provider)() : nullptr; };
    auto window = std::make_shared<MVSettingsAudioMainWindow>();
    window->currentPlaybackOutputDeviceSnapshot = [controller]() -> MVPlaybackOutputDevicePtr {
        MVMainWindowController* current = controller();
        return current != nullptr ? current->currentPlaybackOutputDeviceSnapshot() : nullptr;
    };
    window->currentMultichannelMatrixContext = [controller]() -> MVMultichannelMatrixContextPtr {
        MVMainWindowController* current = controller();
        return current != nullptr ? current->currentMultichannelMatrixContext() : nullptr;
    };
    window->currentAudioPlayerState = [controller] {
        MVMainWindowController* current = controller();
        return current != nullptr ? current->currentAudioPlayerState() : MVAudioPlayerStateNoMedia;
    };
    window->currentMultichannelSourceMeterLevelsByRoleKey = [controller] {
        MVMainWindowController* current = controller();
        return current != nullptr ? current->currentMultichannelSourceMeterLevelsByRoleKey()
                                  : std::map<std::string, float>{};
    };
    // Resolved once: the automatic probe answers the same for the whole process.
    window->outputBackend = [requestedBackend] { return MVResolvedAudioBackend(requestedBackend); };
    return window;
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
        // A link set before the window existed is handed over now; setAudioMainWindow() covers the
        // other order.
        if (m_audioMainWindow) {
            m_controller->setAudioMainWindow(m_audioMainWindow);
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

void MVSettingsWindowOpener::setAudioMainWindow(std::shared_ptr<MVSettingsAudioMainWindow> mainWindow)
{
    m_audioMainWindow = std::move(mainWindow);
    // A null link is passed on to an existing window too, while a window made later is simply not
    // given one.
    if (m_controller) {
        m_controller->setAudioMainWindow(m_audioMainWindow);
    }
}
