#pragma once

// Places a panel's views from a pure frame function whenever the host view changes size or
// direction: the panels describe their geometry as rectangles computed from the host's size
// (tests call the function without a window), and this applies them. Owned by the host. GUI
// thread only.

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <functional>

class QWidget;

class MVPanelFrameLayout : public QObject {
    Q_OBJECT

public:
    // `apply` receives the host's size and sets its views' geometry.
    MVPanelFrameLayout(QWidget* host, std::function<void(QSizeF)> apply);
    ~MVPanelFrameLayout() override;

    // Runs the frame function now.
    void layoutNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_host;
    std::function<void(QSizeF)> m_apply;
};

// Widget geometry for a rectangle in points: the edges are rounded to whole pixels, so that
// neighbours that share an edge keep sharing it.
QRect MVPanelAlignedRect(const QRectF& rect);

// The same for a rectangle given from the host's leading edge: in a right-to-left host it is
// mirrored across the host's width, as Qt's own layouts place their items.
QRect MVPanelVisualRect(const QWidget* host, const QRectF& rect);
