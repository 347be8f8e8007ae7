#pragma once

// A ring drawn round the control that the keyboard focus reached by Tab or Shift+Tab in one
// window, so that a keyboard user sees where a press of Space will land. The drawn buttons and
// sliders of the control panel paint no focus look of their own: the ring is one view of the
// window, laid over everything just outside the control, letting every click through. It
// follows the focus and the control's place; it goes when the focus leaves by the mouse or for a
// list or a text field (those show their focus themselves). GUI thread only.

#include <QColor>
#include <QPointer>
#include <QWidget>

class MVKeyboardFocusRing : public QWidget {
    Q_OBJECT

public:
    // Watches the focus in `window` (the ring's lifetime is the window's).
    explicit MVKeyboardFocusRing(QWidget* window);

    // The control the ring is drawn round now (none when hidden).
    QWidget* ringedControl() const { return isVisible() ? m_control.data() : nullptr; }
    // Whether a control of this kind gets the ring.
    static bool isRingedControl(const QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mv_focusChanged(QWidget* now, Qt::FocusReason reason);
    void mv_place();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_control;
};
