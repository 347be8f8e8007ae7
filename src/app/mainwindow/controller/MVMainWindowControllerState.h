#pragma once

// The main window controller's plain state, grouped by what it serves. Each group is a small
// value the controller holds and the files of that concern read and write by name; the
// initial values are those of a freshly built controller (a missing index is MVNotFound).
// Views live in MVMainWindowPanelViews.h, the serial queues in MVMainWindowControllerQueues.h.
// GUI thread only: work on other queues gets copies of what it needs and comes back to the
// main queue before it touches any of this.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVNotFound.h"
#include "platform/MVURL.h"

class MVInterfaceTimer;

// A copy into or a conversion to a managed folder: it disables the playlist editing buttons
// and its progress text shows in the status line. Reports under an older token are ignored.
struct MVMainWindowManagedLibraryOperationState {
    bool managedLibraryOperationInProgress = false;
    std::optional<std::string> managedLibraryStatusText;
    uint64_t managedLibraryOperationToken = 0;
};

// Appearance: ZUNO Mode and the theme mode now applied (0 follow the system, 1 light, 2 dark,
// 3 custom; the stored mode at construction).
struct MVMainWindowAppearanceState {
    bool zunoModeEnabled = false;
    int64_t interfaceThemeMode = 0;
};
