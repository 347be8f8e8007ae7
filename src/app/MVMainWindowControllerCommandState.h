#pragma once

// The state the main window's commands keep for themselves. Private to src/app.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/MVMainWindowController.h"

struct MVMainWindowController::CommandState {
    MVMainWindowCommandHooks hooks;
    // Dialogs and revealing; the defaults show a QMessageBox sheet and ask the file manager.
    MVCommandSheetPresenter sheetPresenter;
    std::function<void(const MVURL&)> fileRevealer;
    // Replaceable for tests: whether the program is the active one, and its key window.
    std::function<bool()> applicationIsActive;
    std::function<QWidget*()> keyWindow;
    float lastNonZeroVolumeBeforeMute = 1.0f;
    // Work waiting for the full interface (files opened at launch), run once after its assembly.
    std::vector<std::function<void()>> blocksAfterFullInterfaceAssembly;
    // The newest open from the desktop (see mv_takeExternalAudioOpenTicket).
    uint64_t externalAudioOpenTicket = 0;
};
