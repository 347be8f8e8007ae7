#pragma once

// One page of the settings window. A page builds its view (a new one with new controls at
// every build: a language change builds every page again), loads the stored values into its
// controls through named sync operations, applies each edit to the preferences as it happens
// (and what is dropped on the window, when it is a file it takes), and observes the
// preference notifications that keep its controls in step with changes made elsewhere.
// The window owns its pages and the views they build; a page reaches the window only through
// its host. GUI thread only.

#include <QObject>
#include <QSizeF>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVURL.h"
#include "ui/controls/MVNotificationSignal.h"
#include "ui/settings/MVSettingsPageHost.h"
#include "ui/settings/MVSettingsSection.h"

class QLabel;
class QWidget;

inline constexpr double MVSettingsBodyLabelPreferredMaxWidth = 520;
inline constexpr int MVSettingsPageInset = 22;
inline constexpr int MVSettingsPageSpacing = 14;

class MVSettingsPageController : public QObject {
    Q_OBJECT

public:
    MVSettingsPageController(MVSettingsSection section, MVSettingsPageHost& host);
    ~MVSettingsPageController() override;

    MVSettingsSection section() const { return m_section; }

    // ---- Build ----
    // A new page view holding new controls; the caller owns it.
    virtual QWidget* buildView() = 0;

    // ---- Load ----
    // The page's sync operations, each reading stored values into its controls, by name.
    const std::vector<std::string>& syncOperationNames() const { return m_syncOperationNames; }
    // Runs the named operation; false when the page has none of that name.
    bool runSyncOperation(const std::string& name);

    // ---- Apply ----
    // A dropped file the page takes (a preset of its kind), and taking it.
    virtual bool acceptsDroppedFileURL(const MVURL& url) const;
    virtual void applyDroppedFileURL(const MVURL& url);

    // ---- Observe ----
    // Starts (again) following the page's notifications; the names in registration order.
    void registerPreferenceObservers();
    void unregisterPreferenceObservers();
    const std::vector<std::string>& observedNotificationNames() const { return m_observedNames; }

    // ---- The window's moments ----
    // The page is about to be put in view.
    virtual void pageWillAppear();
    virtual void windowDidShow();
    virtual void windowWillClose();
    // The content viewport's size, before a page is laid out in it.
    virtual void viewportWillLayOutPage(QSizeF viewportSize);

    // ---- Building blocks ----
    // The views stacked at the left, 22 in from every edge, 14 apart.
    static QWidget* pageContainerWithArrangedSubviews(const std::vector<QWidget*>& views);
    // Secondary text wrapping at 520.
    static QLabel* bodyLabelWithString(const std::optional<std::string>& text);
    // "title: value" with the interface language's colon, wrapping at 540.
    static QLabel* keyValueLabelWithTitle(
        const std::optional<std::string>& title, const std::optional<std::string>& value, bool monospace);
    static QWidget* separatorLine();

protected:
    MVSettingsPageHost& host() const { return m_host; }
    QWidget* window() const { return m_host.settingsWindow(); }
    int runAlert(const MVSettingsAlert& alert) { return m_host.runSettingsAlert(alert); }
    std::optional<MVURL> runFilePanel(const MVSettingsFilePanel& panel) { return m_host.runSettingsFilePanel(panel); }
    void beep() { m_host.settingsBeep(); }

    void addSyncOperation(const std::string& name, std::function<void()> operation);
    // Called by `registerPreferenceObservers`: each `observe` adds one notification, heard by
    // `slot` (called with the notification, or with nothing) until the observers are
    // unregistered or the page goes.
    virtual void observePreferenceNotifications() = 0;
    template <typename Slot> void observe(const std::string& name, Slot slot)
    {
        m_observedNames.push_back(name);
        m_connections.push_back(
            connect(&MVNotificationSignal::named(name), &MVNotificationSignal::posted, this, std::move(slot)));
    }

private:
    MVSettingsSection m_section;
    MVSettingsPageHost& m_host;
    std::vector<std::string> m_syncOperationNames;
    std::vector<std::function<void()>> m_syncOperations;
    std::vector<std::string> m_observedNames;
    std::vector<QMetaObject::Connection> m_connections;
};
