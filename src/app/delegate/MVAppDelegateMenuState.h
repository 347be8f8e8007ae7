#pragma once

// The application delegate's menu, settings, about and update state. Private to src/app.

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <memory>

#include "app/delegate/MVAppDelegate.h"
#include "app/delegate/MVMainMenu.h"
#include "app/delegate/MVMenuKeyEquivalentFilter.h"
#include "ui/settings/MVSettingsWindowController.h"

class QAction;

// The process name the menu titles use ("Morvane" unless the application names itself).
std::string MVMainMenuProcessName();

// Keeps the bar in the main window's band after the title label as they move and resize.
class MVMainMenuBarPlacement : public QObject {
public:
    MVMainMenuBarPlacement(QMenuBar* bar, QWidget* band, QWidget* label);
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QMenuBar> m_bar;
    QPointer<QWidget> m_band;
    QPointer<QWidget> m_label;
};

struct MVAppDelegate::MenuState {
    explicit MenuState(MVAppDelegate& delegate)
        : handler(delegate)
        , keyEquivalents(handler, [] { return MVMainMenuSpecification(MVMainMenuProcessName(), false); })
    {
        // The menus' fixed keys are taken: recording one asks first.
        MVShortcutManager::sharedManager().setReservedShortcutProvider(
            [] { return MVMainMenuReservedShortcuts(MVMainMenuSpecification(MVMainMenuProcessName(), false)); });
        keyEquivalents.setMenuBarProvider([this] { return bar.data(); });
    }
    ~MenuState();

    struct Handler final : MVMainMenuTargetHandler {
        explicit Handler(MVAppDelegate& delegate)
            : owner(delegate)
        {
        }
        void performMenuAction(MVMenuAction action, const std::string& representedObject) override;
        bool validateMenuAction(
            MVMenuAction action, const std::string& representedObject, std::optional<std::string>* title) override;
        MVAppDelegate& owner;
    };

    Handler handler;
    QPointer<QMenuBar> bar;
    std::unique_ptr<MVMainMenuBarPlacement> placement;
    uint64_t buildCount = 0;
    QPointer<QAction> checkForUpdatesMenuItem;
    QPointer<QMessageBox> aboutBox;
    bool updateCheckInProgress = false;
    bool updateDownloadInProgress = false;
    UpdateServices updateServices;
    // The items' keys where no window took them (after `handler`, which it uses).
    MVMenuKeyEquivalentFilter keyEquivalents;
};

// The informative text of the "Update available" alert.
std::string MVUpdateAvailableInformativeText(const std::string& currentVersion, const MVUpdateReleaseInfo& release);
