#pragma once

// The menu bar's keys for the key presses nobody else took. The menu items only show their
// keys (see MVMainMenu.h), and the main and video windows run their commands through the main
// window controller's shortcut dispatch. A key press that no widget accepted and that reaches
// its window is matched here against the items that act on the application, that window and
// its focused widget (Close Window, Minimize, the edit items, Quit, Settings…, Open…), in menu
// order; the first one enabled runs, as a menu key equivalent does. Items aimed at the main
// window controller are left to its dispatch, so keys in the settings window never play, mute
// or analyse. A fixed key a command holds is not matched (Ctrl+M mutes, never minimises).
// Installed on the application before the windows' own key filters, so it sees what they
// passed on. Dialogs and pop-ups keep their own keys. GUI thread only.

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "app/delegate/MVMainMenu.h"

class QKeyEvent;
class QMenuBar;
class QWidget;

class MVMenuKeyEquivalentFilter : public QObject {
public:
    // `menus` gives the items as the bar shows them now (language and keys).
    MVMenuKeyEquivalentFilter(MVMainMenuTargetHandler& handler, std::function<std::vector<MVMainMenuSpec>()> menus,
        QObject* parent = nullptr);
    ~MVMenuKeyEquivalentFilter() override;

    // Runs the first enabled item whose key the press in `window` is; false when none. F10 with
    // no modifier, taken by no command, opens the first menu of the bar when the bar stands in
    // that window (a bar in the desktop's global menu is the desktop's to open).
    bool performKeyEquivalent(const QKeyEvent& event, QWidget* window);
    void setMenuBarProvider(std::function<QMenuBar*()> provider) { m_menuBar = std::move(provider); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MVMainMenuTargetHandler& m_handler;
    std::function<std::vector<MVMainMenuSpec>()> m_menus;
    std::function<QMenuBar*()> m_menuBar;
};
