#pragma once

// A transparent view laid over a displayed value: a double click emits `doubleClicked` and goes
// no further; single clicks, and double clicks while nothing is connected, pass to what lies
// below. GUI thread only.

#include <QWidget>

class MVInlineActivationView : public QWidget {
    Q_OBJECT

public:
    explicit MVInlineActivationView(QWidget* parent = nullptr);

signals:
    // A double click on the view (the value is to be edited); the click is taken.
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
