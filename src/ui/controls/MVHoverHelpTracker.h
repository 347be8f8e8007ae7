#pragma once

// Hover help: controls that carry a help text show no tool tip; while the pointer rests on one,
// its text takes the place of the status line's text, and when the pointer leaves, the status
// returns. The tracker keeps each widget's text and tracking mark on the widget itself (dynamic
// properties), watches the marked widgets through one application event filter, and names the
// active widget. Enter
// and leave count only while the host's window is the active window; during a mouse drag Qt
// sends other widgets neither, so an application event filter then follows the widget under
// the pointer. The host redraws its status line on `activeHoverHelpDidChange`. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

// False when either is missing, the view belongs to another window (or none), or the view or
// one of its ancestors is hidden.
bool MVMainWindowViewIsVisibleInHierarchy(const QWidget* view, const QWidget* window);

class MVHoverHelpTracker : public QObject {
    Q_OBJECT

public:
    // `window`: the only window whose widgets take part.
    explicit MVHoverHelpTracker(QWidget* window, QObject* parent = nullptr);
    ~MVHoverHelpTracker() override;

    void setWindow(QWidget* window) { m_window = window; }
    // Gives the view its text (replacing one); none or "" removes it and stops tracking the view.
    // Either way the view's tool tip is removed. A null view does nothing.
    void setHoverHelpText(QWidget* view, const std::optional<std::string>& text);
    // The view's kept text, none when it has none.
    static std::optional<std::string> hoverHelpTextForView(const QWidget* view);
    // Whether the view is tracked (it has a text).
    static bool isTrackingView(const QWidget* view);

    // The text the status line shows now: the active view's, while it is visible in the window
    // and has a text; otherwise the active view is forgotten and the answer is none.
    std::optional<std::string> activeHoverHelpText();
    QWidget* activeHoverHelpView() const { return m_active; }
    // Forgets the active view (the window or the application stopped being active).
    void clearActiveHoverHelp() { m_active = nullptr; }

    // The pointer entered or left a tracked view (the event filter calls these).
    void pointerEnteredView(QWidget* view);
    void pointerExitedView(QWidget* view);

signals:
    // The active view or its text changed: the status line shows the text, or its status again.
    void activeHoverHelpDidChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mv_windowIsActive() const;
    void mv_followPointerDuringDrag(const QPoint& globalPosition);
    void mv_refresh();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_active;
};
