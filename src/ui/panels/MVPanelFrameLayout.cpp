/*
 * Keeps a host widget's views in step with its size and direction by running a caller-supplied
 * frame function on its events, and turns the fractional rectangles such a function works with
 * into whole-pixel widget geometry.
 */
#include "ui/panels/MVPanelFrameLayout.h"

#include <QEvent>
#include <QWidget>
#include <cmath>

// Construction does not run the frame function: the first placement waits for a host event or an
// explicit layoutNow().
MVPanelFrameLayout::MVPanelFrameLayout(QWidget* host, std::function<void(QSizeF)> apply)
    : QObject(host)
    , m_host(host)
    , m_apply(std::move(apply))
{
    host->installEventFilter(this);
}

MVPanelFrameLayout::~MVPanelFrameLayout() = default;

void MVPanelFrameLayout::layoutNow()
{
    if (m_apply) {
        m_apply(QSizeF(m_host->size()));
    }
}

bool MVPanelFrameLayout::eventFilter(QObject* watched, QEvent* event)
{
    // When a resize event arrives, host->size() already holds the new size, so layoutNow() needs
    // nothing from the event.
    if (watched == m_host
        && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest
            || event->type() == QEvent::LayoutDirectionChange)) {
        layoutNow();
    }
    return QObject::eventFilter(watched, event);
}

QRect MVPanelAlignedRect(const QRectF& rect)
{
    // Edges are rounded, not the width: x 10.4 with width 20.3 ends at 30.7, giving 10 to 31, and
    // a neighbour starting at 30.7 also starts at 31.
    const int left = int(std::lround(rect.left()));
    const int top = int(std::lround(rect.top()));
    const int right = int(std::lround(rect.left() + rect.width()));
    const int bottom = int(std::lround(rect.top() + rect.height()));
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

QRect MVPanelVisualRect(const QWidget* host, const QRectF& rect)
{
    const QRect aligned = MVPanelAlignedRect(rect);
    if (host == nullptr || !host->isRightToLeft()) {
        return aligned;
    }
    // Mirroring follows rounding, so shared edges stay shared: in a host 200 wide, x 10 with width
    // 30 moves to 160.
    return QRect(host->width() - aligned.x() - aligned.width(), aligned.y(), aligned.width(), aligned.height());
}
