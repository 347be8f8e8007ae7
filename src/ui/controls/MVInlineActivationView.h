#pragma once

// A transparent view laid over a displayed value: a double click runs its handler and goes no
// further; single clicks, and double clicks while no handler is set, pass to what lies below.
// GUI thread only.

#include <QWidget>
#include <functional>

class MVInlineActivationView : public QWidget {
    Q_OBJECT

public:
    explicit MVInlineActivationView(QWidget* parent = nullptr);

    const std::function<void()>& doubleClickHandler() const { return m_doubleClickHandler; }
    void setDoubleClickHandler(std::function<void()> handler) { m_doubleClickHandler = std::move(handler); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_doubleClickHandler;
};
