#pragma once

// The video window: a frameless black top-level window. It offers every key press and release
// to its controller's shortcuts before its widgets see them, reports mouse activity (moves,
// left presses and drags, the wheel) anywhere in it, and moves itself when its background is
// dragged. The controller is held weakly. GUI thread only.

#include <QPointer>
#include <QWidget>

class MVVideoWindowController;

class MVVideoWindow : public QWidget {
    Q_OBJECT

public:
    explicit MVVideoWindow(QWidget* parent = nullptr);
    ~MVVideoWindow() override;

    MVVideoWindowController* videoWindowController() const { return m_controller; }
    void setVideoWindowController(MVVideoWindowController* controller) { m_controller = controller; }

    // Turns mouse tracking on for the window and everything in it, so moves are reported
    // without a button held.
    void trackMouseInWholeWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool mv_isOwnWidget(QObject* object) const;
    bool mv_isBackground(QWidget* widget) const;

    QPointer<MVVideoWindowController> m_controller;
    bool m_moveCandidate = false;
    QPoint m_pressGlobalPosition;
    // An event climbs to each parent in turn when nobody takes it: offer it only once.
    struct OfferedKey {
        const QEvent* event = nullptr;
        int type = 0;
        int key = 0;
        quint64 timestamp = 0;
        bool operator==(const OfferedKey&) const = default;
    };
    OfferedKey m_lastOfferedKey;
    bool m_lastOfferConsumed = false;
};
