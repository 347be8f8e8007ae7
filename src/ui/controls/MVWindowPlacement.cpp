#include "ui/controls/MVWindowPlacement.h"

#include <algorithm>
#include <array>

namespace {

QRect pulledInside(QRect frame, const QRect& available)
{
    frame.moveLeft(std::clamp(frame.left(), available.left(), available.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() - frame.height() + 1));
    return frame;
}

long long overlapArea(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

} // namespace

QRect MVWindowFrameBesideAnchor(QSize size, const QRect& anchor, const QRect& available)
{
    if (available.isEmpty()) {
        return QRect(anchor.topLeft(), size);
    }
    const QSize fitted = size.boundedTo(available.size()).expandedTo(QSize(1, 1));
    if (anchor.isEmpty()) {
        const QPoint centred(available.x() + (available.width() - fitted.width()) / 2,
            available.y() + (available.height() - fitted.height()) / 2);
        return pulledInside(QRect(centred, fitted), available);
    }
    const int gap = MVWindowPlacementGap;
    const int centredX = anchor.x() + (anchor.width() - fitted.width()) / 2;
    const int centredY = anchor.y() + (anchor.height() - fitted.height()) / 2;
    const std::array<QRect, 4> candidates = {
        QRect(QPoint(centredX, anchor.bottom() + 1 + gap), fitted), // below
        QRect(QPoint(anchor.right() + 1 + gap, centredY), fitted), // right
        QRect(QPoint(centredX, anchor.top() - gap - fitted.height()), fitted), // above
        QRect(QPoint(anchor.left() - gap - fitted.width(), centredY), fitted), // left
    };
    QRect best;
    long long bestOverlap = -1;
    for (const QRect& candidate : candidates) {
        const QRect inside = pulledInside(candidate, available);
        const long long overlap = overlapArea(inside, anchor);
        if (bestOverlap < 0 || overlap < bestOverlap) {
            best = inside;
            bestOverlap = overlap;
        }
    }
    return best;
}
