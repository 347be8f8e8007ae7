#pragma once

// Where the main window and the video window offer every key-down and key-up before their own
// handling: the window's commands (MVMainWindowCommandPresenter). GUI thread only.

class QWidget;
struct MVKeyEvent;

class MVMainWindowShortcutKeyHandler {
public:
    virtual ~MVMainWindowShortcutKeyHandler() = default;
    // `sourceWindow` is the window the event arrived in; true when a command took the event.
    virtual bool handleApplicationShortcutKeyEvent(const MVKeyEvent& event, QWidget* sourceWindow) = 0;
};
