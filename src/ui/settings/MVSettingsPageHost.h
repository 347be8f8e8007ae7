#pragma once

// What a settings page asks of the window that holds it: the window (the parent of its
// dialogs and the source of its appearance), the window's alerts, file panels and beep (which
// a test replaces), the window's interface clock, and the few things only the window can do
// with a page in view. The window outlives its pages. GUI thread only.

#include <memory>
#include <optional>

#include "platform/MVURL.h"
#include "ui/controls/MVInterfaceClock.h"
#include "ui/settings/MVSettingsAlerts.h"
#include "ui/settings/MVSettingsSection.h"

class QWidget;

class MVSettingsPageHost {
public:
    virtual ~MVSettingsPageHost() = default;

    virtual QWidget* settingsWindow() const = 0;
    virtual int runSettingsAlert(const MVSettingsAlert& alert) = 0;
    virtual std::optional<MVURL> runSettingsFilePanel(const MVSettingsFilePanel& panel) = 0;
    virtual void settingsBeep() = 0;
    // The clock of the window's animations (never none).
    virtual std::shared_ptr<MVInterfaceClock> settingsInterfaceClock() const = 0;

    virtual MVSettingsSection selectedSettingsSection() const = 0;
    // Lays the section's page out again for the viewport when it is on display; otherwise
    // nothing. Not preserving the position scrolls to the top.
    virtual void relayoutSettingsPage(MVSettingsSection section, bool preserveScrollPosition) = 0;
    // The window takes the stored theme mode and repaints its surfaces.
    virtual void refreshSettingsWindowAppearance() = 0;
    // Every page reads every stored value again, in the window's fixed order.
    virtual void syncAllSettingsPageControls() = 0;
    // Every page is built again and reads the stored values; the selected one goes back in view.
    virtual void rebuildSettingsPages() = 0;
};
