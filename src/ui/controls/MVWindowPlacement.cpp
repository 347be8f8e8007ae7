/*
 * Works out window frames by rectangle arithmetic alone, without touching a window. One path keeps
 * a given frame on a screen; the others place a window next to an anchor, trying several positions
 * and scoring them by the area they overlap. Sizes are first cut to the space at hand, because
 * pulledInside only moves a frame and cannot shrink it.
 */
#include "ui/controls/MVWindowPlacement.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

QRect pulledInside(QRect frame, const QRect& available)
{
    // The frame must be no larger than the available area, or clamp's lower bound would exceed its
    // upper one. QRect::right() is the last pixel inside, hence the + 1: on a screen of 0 to 1919,
    // a 400 wide frame has its left edge at 1520 at most.
    frame.moveLeft(std::clamp(frame.left(), available.left(), available.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() - frame.height() + 1));
    return frame;
}

long long overlapArea(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    // Widened before multiplying, so the area of large rectangles does not overflow an int.
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

} // namespace

QRect MVWindowFrameKeptOnScreens(const QRect& frame, const std::vector<QRect>& screens)
{
    const QRect* best = nullptr;
    // Starting at -1 lets the first usable screen win even with no overlap, so a frame off every
    // screen still gets one. Equal overlaps keep the earlier screen.
    long long bestOverlap = -1;
    for (const QRect& screen : screens) {
        if (screen.isEmpty()) {
            continue;
        }
        // The frame must lie wholly on one screen to stay as it is. A 400 by 300 frame at x 1800
        // across two 1920 wide screens overlaps them by 120 and 280 columns, so it moves to the
        // second, at x 1920.
        if (screen.contains(frame)) {
            return frame;
        }
        const long long overlap = overlapArea(frame, screen);
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = &screen;
        }
    }
    if (best == nullptr) {
        return frame;
    }
    QRect kept(frame.topLeft(), frame.size().boundedTo(best->size()));
    return pulledInside(kept, *best);
}

QRect MVWindowFrameBesideAnchor(QSize size, const QRect& anchor, const QRect& available)
{
    if (available.isEmpty()) {
        return QRect(anchor.topLeft(), size);
    }
    // At least one point each way, even when the wanted size is empty.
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
        // The strict comparison keeps the earlier candidate on a tie: when several positions clear
        // the anchor with overlap 0, below comes before right, above and left.
        if (bestOverlap < 0 || overlap < bestOverlap) {
            best = inside;
            bestOverlap = overlap;
        }
    }
    return best;
}

namespace {

// The largest size of `preferred`'s shape, at most `preferred`, that `room` holds; whole
// points, rounded down.
QSize shrunkToFit(QSize preferred, QSize room)
{
    const long long w = preferred.width();
    const long long h = preferred.height();
    if (room.width() >= w && room.height() >= h) {
        return preferred;
    }
    // Bounded by the width when room.width / w <= room.height / h.
    if (room.width() * h <= room.height() * w) {
        // For 800 by 600 in a room of 400 by 500, 400 * 600 is less than 500 * 800, so the width
        // decides and the result is 400 by 300.
        return QSize(room.width(), int(room.width() * h / w));
    }
    return QSize(int(room.height() * w / h), room.height());
}

// The smallest size of `preferred`'s shape that is at least `minimum`, at most `preferred`;
// whole points, rounded up.
QSize smallestOfShape(QSize preferred, QSize minimum)
{
    const long long w = preferred.width();
    const long long h = preferred.height();
    QSize size;
    // Bounded by the height when minimum.height / h >= minimum.width / w.
    if (minimum.height() * w >= minimum.width() * h) {
        size = QSize(int((minimum.height() * w + h - 1) / h), minimum.height());
    } else {
        // Adding w - 1 rounds the division up. For 900 by 700 and a minimum of 300 by 200, the
        // height is 233.3, which becomes 234.
        size = QSize(minimum.width(), int((minimum.width() * h + w - 1) / w));
    }
    // A minimum larger than the preferred size gives way to it.
    return size.boundedTo(preferred);
}

long long coveredArea(const QRect& frame, const std::vector<QRect>& parts)
{
    long long covered = 0;
    for (const QRect& part : parts) {
        // Each part counts on its own, so an area shared by two parts counts twice.
        covered += overlapArea(frame, part);
    }
    return covered;
}

} // namespace

// Works in two passes: first the largest window that fits in one of the four strips around the
// anchor, then, if each is too small, the smallest window at the least harmful of a grid of
// positions.
QRect MVWindowFrameBesideAnchorCoveringLeast(const MVWindowPlacementRequest& request)
{
    const QRect& available = request.available;
    const QRect& anchor = request.anchor;
    if (request.preferredSize.isEmpty() || available.isEmpty() || anchor.isEmpty()) {
        // The empty anchor makes the other function centre the window on the available area.
        return MVWindowFrameBesideAnchor(request.preferredSize, QRect(), available);
    }
    const QSize preferred = shrunkToFit(request.preferredSize, available.size()).expandedTo(QSize(1, 1));
    // Neither dimension exceeds the preferred size, which itself fits the screen, so pulledInside
    // can take this size in the second pass.
    const QSize smallest = smallestOfShape(preferred, request.minimumSize.boundedTo(available.size()));
    const int gap = MVWindowPlacementGap;

    // The free sides of the screen: right, left, below and above the anchor.
    const int rightStart = anchor.right() + 1 + gap;
    const int leftEnd = anchor.left() - gap; // exclusive
    const int belowStart = anchor.bottom() + 1 + gap;
    const int aboveEnd = anchor.top() - gap; // exclusive
    struct Side {
        QRect room;
        bool horizontal; // beside (right or left) rather than below or above
    };
    // The order matters: the code below knows index 0 as the right side and index 2 as below.
    const std::array<Side, 4> sides = {{
        {QRect(QPoint(rightStart, available.top()), QPoint(available.right(), available.bottom())), true},
        {QRect(QPoint(available.left(), available.top()), QPoint(leftEnd - 1, available.bottom())), true},
        {QRect(QPoint(available.left(), belowStart), QPoint(available.right(), available.bottom())), false},
        {QRect(QPoint(available.left(), available.top()), QPoint(available.right(), aboveEnd - 1)), false},
    }};
    QRect best;
    for (size_t index = 0; index < sides.size(); ++index) {
        const Side& side = sides[index];
        // An anchor close to or beyond a screen edge leaves a strip with no width or height.
        if (side.room.width() <= 0 || side.room.height() <= 0) {
            continue;
        }
        const QSize size = shrunkToFit(preferred, side.room.size());
        if (size.width() < smallest.width() || size.height() < smallest.height()) {
            continue;
        }
        // A later side must offer a strictly larger area, so equal ones are settled in the order
        // right, left, below, above.
        if (!best.isNull()
            && static_cast<long long>(size.width()) * size.height()
                <= static_cast<long long>(best.width()) * best.height()) {
            continue;
        }
        // Level with the anchor's top beside it; centred on it below or above; hard against it.
        QPoint origin;
        if (side.horizontal) {
            origin = QPoint(index == 0 ? side.room.left() : side.room.right() + 1 - size.width(), anchor.top());
        } else {
            origin = QPoint(anchor.left() + (anchor.width() - size.width()) / 2,
                index == 2 ? side.room.top() : side.room.bottom() + 1 - size.height());
        }
        // Pulled into the side's room, not the whole screen, so that lining up with the anchor
        // cannot push the window over it or off the screen.
        best = pulledInside(QRect(origin, size), side.room);
    }
    if (!best.isNull()) {
        return best;
    }

    // No side has room: the smallest window where it hides the least of what should stay in
    // view, then of the anchor. The candidates are the edges of the screen, the anchor and the
    // parts, each with the window on either side of it.
    std::vector<int> xs = {available.left(), available.right() + 1 - smallest.width(), rightStart,
        leftEnd - smallest.width(), anchor.left(), anchor.right() + 1 - smallest.width()};
    std::vector<int> ys = {available.top(), available.bottom() + 1 - smallest.height(), belowStart,
        aboveEnd - smallest.height(), anchor.top(), anchor.bottom() + 1 - smallest.height()};
    // For each part, one position ends the window just before it and the other starts it just
    // after, so that the two do not overlap along that axis.
    for (const QRect& part : request.keepVisible) {
        xs.insert(xs.end(), {part.left() - smallest.width(), part.right() + 1});
        ys.insert(ys.end(), {part.top() - smallest.height(), part.bottom() + 1});
    }
    long long bestCovered = -1;
    long long bestAnchor = -1;
    for (const int y : ys) {
        for (const int x : xs) {
            // Pulling inside may move a candidate off the edge it came from, so the areas are
            // measured on the final frame.
            const QRect frame = pulledInside(QRect(QPoint(x, y), smallest), available);
            const long long covered = coveredArea(frame, request.keepVisible);
            const long long onAnchor = overlapArea(frame, anchor);
            // The parts outrank the anchor: a frame covering 0 of them and 5000 of the anchor
            // beats one covering 100 and 0. On a full tie the first position tried stays.
            if (bestCovered < 0 || covered < bestCovered || (covered == bestCovered && onAnchor < bestAnchor)) {
                best = frame;
                bestCovered = covered;
                bestAnchor = onAnchor;
            }
        }
    }
    return best;
}
