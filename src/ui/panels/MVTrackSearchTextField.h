#pragma once

// The track search's text field. Besides ordinary editing it reports a click made while the
// field is already being edited (the click that focuses it does not count), so that the search
// can bring its results back: the handler runs once per such click, on a later turn of the
// event loop, after the field's own click handling, and only if it is still set then. GUI
// thread only.

#include <QLineEdit>
#include <functional>

class MVTrackSearchTextField : public QLineEdit {
    Q_OBJECT

public:
    explicit MVTrackSearchTextField(QWidget* parent = nullptr);
    ~MVTrackSearchTextField() override;

    const std::function<void()>& primaryClickHandler() const { return m_primaryClickHandler; }
    void setPrimaryClickHandler(std::function<void()> handler) { m_primaryClickHandler = std::move(handler); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<void()> m_primaryClickHandler;
    // Focus came with the press now being delivered (Qt focuses before it delivers the press).
    bool m_focusedByThisPress = false;
};
