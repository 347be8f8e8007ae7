#pragma once

// One launch of the real application delegate in a test process (offscreen): launched as the
// program launches, with its real stores and services; only the end of the process is
// recorded instead of taken. Quitting goes through the termination handshake, which must
// leave every store on disk. Used by the restart tests, whose second launch reads back.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "ui/settings/MVSettingsWindowController.h"

namespace MVTest {

class AppLaunch {
public:
    AppLaunch()
    {
        appTestApplication();
        MVAppDelegateOptions options;
        options.controllerOptions.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.exitProcess = [this](int code) { m_exitCode = code; };
        m_delegate = std::make_unique<MVAppDelegate>(options);
        m_delegate->applicationDidFinishLaunching();
        // The launch's later turns: the full interface, the deferred start-up work, the stored playlists.
        EXPECT_TRUE(MVWaitForDrainingMainQueue(
            [this] {
                MVMainWindowController* controller = m_delegate->mainWindowController();
                return controller != nullptr && controller->hasCompletedFullInterfaceAssembly()
                    && controller->hasScheduledDeferredStartupWork() && !controller->isLoadingPlaylists();
            },
            20000));
    }
    ~AppLaunch()
    {
        m_delegate.reset();
        MVDrainMainQueue();
    }
    AppLaunch(const AppLaunch&) = delete;
    AppLaunch& operator=(const AppLaunch&) = delete;

    MVAppDelegate& delegate() { return *m_delegate; }
    MVMainWindowController& mainWindowController() { return *m_delegate->mainWindowController(); }

    // The settings window as the menu opens it; `section` 0 General, 1 View, 2 Audio, 3 Shortcuts.
    MVSettingsWindowController& openSettings(int64_t section)
    {
        m_delegate->openPreferencesWindowSelectingSection(section);
        for (int turn = 0; turn < 4; ++turn) {
            MVDrainMainQueue();
        }
        MVSettingsWindowController* settings = m_delegate->settingsWindowController();
        EXPECT_NE(settings, nullptr);
        return *settings;
    }

    // Quits as the Quit command does and waits for the handshake to end the program; the code
    // it ended with (-1 when it never did).
    int quit(int milliseconds = 10000)
    {
        m_delegate->requestTermination();
        MVWaitForDrainingMainQueue([this] { return m_exitCode.has_value(); }, milliseconds);
        return m_exitCode.value_or(-1);
    }

private:
    std::unique_ptr<MVAppDelegate> m_delegate;
    std::optional<int> m_exitCode;
};

} // namespace MVTest
