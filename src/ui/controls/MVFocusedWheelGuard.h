#pragma once

// Drop-downs, spin boxes and sliders that take the mouse wheel only while they have the
// keyboard focus, as the desktop's own settings do: a wheel turned over one that has no focus
// passes on to what lies below (the page's scroll view), so scrolling a page never changes a
// setting on the way. A click or Tab gives the control its focus, and then the wheel moves it.
// Such controls also stop taking the focus from the wheel itself (Qt::WheelFocus becomes
// Qt::StrongFocus). One guard serves any number of controls; guarding one twice does nothing
// more. GUI thread only.

#include <QObject>

class QWidget;

class MVFocusedWheelGuard : public QObject {
public:
    explicit MVFocusedWheelGuard(QObject* parent = nullptr);

    // Every drop-down, spin box and slider in `root`, `root` included, as it stands now.
    void guardControlsIn(QWidget* root);
    void guardControl(QWidget* control);
    // Whether the widget is of a kind the guard keeps from the wheel.
    static bool isWheelSensitiveControl(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
