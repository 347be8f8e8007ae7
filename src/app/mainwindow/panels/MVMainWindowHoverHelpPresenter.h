#pragma once

// The main window's hover help: a control with a help text shows it in the status line while the
// pointer rests on it, and the status returns when the pointer leaves, when the window or the
// application stops being active, or when the control is hidden. GUI thread only; the window
// outlives it.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

class MVHoverHelpTracker;

class MVMainWindowHoverHelpPresenter : public QObject {
    Q_OBJECT

public:
    // Only the widgets of `window` take part.
    explicit MVMainWindowHoverHelpPresenter(QWidget* window, QObject* parent = nullptr);
    ~MVMainWindowHoverHelpPresenter() override;

    // A text (none or "" removes it) shown in the status line while the pointer is on the view.
    void setHoverHelpText(QWidget* view, const std::optional<std::string>& text);
    // The text the status line shows now, none when no visible control is hovered.
    std::optional<std::string> activeHoverHelpText();
    QWidget* activeHoverHelpView() const;
    // Forgets the hovered control (the window or the application stopped being active); the
    // status line is drawn again either way.
    void clearActiveHoverHelpAndRefreshStatus();
    // Made on first use, so that nothing watches the application's events before a control
    // has a help text.
    MVHoverHelpTracker& hoverHelpTracker();

signals:
    // The hovered control or its text changed, or it was forgotten: the status line redraws.
    void activeHoverHelpDidChange();

private:
    QPointer<QWidget> m_window;
    QPointer<MVHoverHelpTracker> m_tracker;
};
