#pragma once

// A helper that draws below and around another widget: shadows that spread outside a widget's
// bounds cannot be drawn by the widget itself. The underlay is a sibling of its owner, stacked
// right under it, larger by a margin on every side, transparent to the mouse, and follows the
// owner's geometry, visibility, parent and stacking. The painter it hands to the draw function
// is translated so that the owner's top-left corner is the origin. GUI thread only.

#include <QPointer>
#include <QWidget>
#include <functional>

class MVChromeUnderlayView : public QWidget {
    Q_OBJECT

public:
    using DrawFunction = std::function<void(QPainter& painter)>;

    // Follows `owner` from now on; destroyed with it.
    MVChromeUnderlayView(QWidget* owner, DrawFunction draw);
    ~MVChromeUnderlayView() override;

    int margin() const { return m_margin; }
    // A new margin re-places the underlay.
    void setMargin(int margin);
    // Places, stacks and shows or hides the underlay as its owner is.
    void sync();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_owner;
    DrawFunction m_draw;
    int m_margin = 0;
    bool m_syncing = false;
};
