/*
 * Turns the pointer's distance from the top or bottom edge of a list into a scroll velocity, and
 * moves the vertical scroll bar by it on each driver frame. A location update stores the table and
 * pointer and recalculates; the recalculation picks direction and velocity and starts or stops the
 * driver. A tick recalculates before it moves, since a scroll changes how far the list can still
 * go, and then announces the step. Stopping forgets the table, while becoming idle keeps table and
 * location.
 */
#include "ui/tracktable/MVTableDragAutoscroller.h"

#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "ui/controls/MVWheelScrollAnimator.h"

namespace {

constexpr double kTick = 1.0 / 60.0;
// A pointer further than this beside the visible area stops the scrolling.
constexpr double kSideMargin = 24;

// Our tables have no space between rows: the grid is drawn inside them.
constexpr double kIntercellSpacing = 0;

bool isUsable(const QTableView* table)
{
    // A table of its own is no list inside a window.
    return table && table->window() != table && table->viewport() && table->verticalScrollBar();
}

// Height of every row together: what the table's bounds hold.
double contentHeight(const QTableView* table)
{
    return table->verticalHeader()->length();
}

double maximumOffset(const QTableView* table)
{
    return std::max(contentHeight(table) - table->viewport()->height(), 0.0);
}

double scrollOffset(const QTableView* table)
{
    return table->verticalScrollBar()->value();
}

} // namespace

double MVTableRowStep(const QTableView* table)
{
    // The first two rows give the step; when their distance is not positive, the header's default
    // row height stands in. The result is a divisor's basis further on (edge depth and speed
    // derive from it), so it must stay above zero.
    const QHeaderView* rows = table->verticalHeader();
    const int count = table->model() ? table->model()->rowCount(table->rootIndex()) : 0;
    if (count >= 2) {
        const double step = rows->sectionPosition(1) - rows->sectionPosition(0);
        if (step > 0) {
            return step;
        }
    } else if (count == 1) {
        return std::max(rows->sectionSize(0) + kIntercellSpacing, 1.0);
    }
    return std::max(rows->defaultSectionSize() + kIntercellSpacing, 1.0);
}

MVTableDragAutoscroller::MVTableDragAutoscroller(std::unique_ptr<MVFrameDriver> driver)
    : m_driver(driver ? std::move(driver) : std::make_unique<MVTimerFrameDriver>())
{
    connect(m_driver.get(), &MVFrameDriver::frameFired, this, &MVTableDragAutoscroller::handleTimerTick);
}

MVTableDragAutoscroller::~MVTableDragAutoscroller()
{
    // Runs before the members are destroyed, so no frame can reach a half-destroyed autoscroller.
    invalidateTimer();
    m_driver->disconnect(this);
}

bool MVTableDragAutoscroller::isTimerRunning() const
{
    return m_driver->isRunning();
}

void MVTableDragAutoscroller::updateForDraggingLocationInWindow(QPointF location, QTableView* table)
{
    if (!isUsable(table)) {
        stop();
        return;
    }
    m_activeTableView = table;
    m_location = location;
    recalculateState();
}

void MVTableDragAutoscroller::stop()
{
    m_direction = MVTableDragAutoscrollDirectionNone;
    m_velocity = 0;
    m_activeTableView = nullptr;
    invalidateTimer();
}

void MVTableDragAutoscroller::becomeIdle()
{
    m_direction = MVTableDragAutoscrollDirectionNone;
    m_velocity = 0;
    invalidateTimer();
}

void MVTableDragAutoscroller::recalculateState()
{
    QTableView* table = m_activeTableView;
    if (!isUsable(table) || !table->model() || table->model()->rowCount(table->rootIndex()) == 0) {
        becomeIdle();
        return;
    }
    const double visibleHeight = table->viewport()->height();
    if (visibleHeight <= 0) {
        becomeIdle();
        return;
    }
    // Visible rectangle in the table's own coordinates: it starts at the scroll offset.
    const double minY = scrollOffset(table);
    const double maxY = minY + visibleHeight;
    const double minX = 0;
    const double maxX = table->viewport()->width();
    const QPointF inViewport = table->viewport()->mapFrom(table->window(), m_location);
    const double px = inViewport.x();
    // Window coordinates become viewport coordinates, and adding the scroll offset gives table
    // coordinates, where the visible part spans minY to maxY.
    const double py = inViewport.y() + minY;
    const double step = MVTableRowStep(table);
    // The edge zone is 18 % of the visible height, held between 1.5 and 3.5 rows. With 600 px and
    // 24 px rows, 108 is cut to 84.
    const double depth = MVClampCGFloat(0.18 * visibleHeight, 1.5 * step, 3.5 * step);

    if (px < minX - kSideMargin || px > maxX + kSideMargin) {
        becomeIdle();
        return;
    }
    const double maxOffset = maximumOffset(table);
    const bool canScrollUp = minY > 0.5;
    const bool canScrollDown = minY < maxOffset - 0.5;

    // Strength grows linearly from 0 at the inner end of the zone to 1 at the edge: with a depth
    // of 84, a pointer 21 px below the top gives 0.75. Beyond the edge the distance is negative
    // and clamps to 0, so the strength stays 1.
    const double dt = py - minY;
    const double topStrength = depth >= dt ? 1 - MVClampCGFloat(dt, 0, depth) / depth : 0;
    const double db = maxY - py;
    const double bottomStrength = depth >= db ? 1 - MVClampCGFloat(db, 0, depth) / depth : 0;

    MVTableDragAutoscrollDirection direction = MVTableDragAutoscrollDirectionNone;
    double strength = 0;
    // In a list so low that both zones overlap, the stronger edge wins and a tie goes up. The last
    // branch lets the weaker top edge act when the list is already at its end.
    if (canScrollUp && topStrength > 0 && topStrength >= bottomStrength) {
        direction = MVTableDragAutoscrollDirectionUp;
        strength = topStrength;
    } else if (canScrollDown && bottomStrength > 0) {
        direction = MVTableDragAutoscrollDirectionDown;
        strength = bottomStrength;
    } else if (canScrollUp && topStrength > 0) {
        direction = MVTableDragAutoscrollDirectionUp;
        strength = topStrength;
    }
    if (direction == MVTableDragAutoscrollDirectionNone) {
        becomeIdle();
        return;
    }
    // Speed is in pixels per second. At full strength it is 5.5 rows per second, 132 px/s for 24
    // px rows, or 2.2 px per tick.
    const double speed = step * (1.25 + 4.25 * MVSmoothStep(strength));
    m_direction = direction;
    m_velocity = direction == MVTableDragAutoscrollDirectionUp ? -speed : speed;
    startTimerIfNeeded();
}

void MVTableDragAutoscroller::handleTimerTick()
{
    QTableView* table = m_activeTableView;
    if (!isUsable(table)) {
        stop();
        return;
    }
    recalculateState();
    if (m_direction == MVTableDragAutoscrollDirectionNone || std::abs(m_velocity) <= 0.5) {
        invalidateTimer();
        return;
    }
    // Scroll bar values are whole pixels; the exact offset is carried between ticks while nothing
    // else moved the list, so the speed holds at fractions of a pixel per tick.
    const int shown = table->verticalScrollBar()->value();
    const double y = shown == m_lastValueSet ? m_exactOffset : double(shown);
    const double newY = MVClampCGFloat(y + m_velocity * kTick, 0, maximumOffset(table));
    // A step of half a pixel or less, as at the end of the list, moves and announces nothing; the
    // driver runs on while a direction remains.
    if (std::abs(newY - y) <= 0.5) {
        recalculateState();
        if (m_direction == MVTableDragAutoscrollDirectionNone) {
            invalidateTimer();
        }
        return;
    }
    m_exactOffset = newY;
    m_lastValueSet = int(std::lround(newY));
    table->verticalScrollBar()->setValue(m_lastValueSet);
    emit scrolled(table, m_location);
}

void MVTableDragAutoscroller::startTimerIfNeeded()
{
    if (!m_driver->isRunning()) {
        m_driver->start();
    }
}

void MVTableDragAutoscroller::invalidateTimer()
{
    if (m_driver->isRunning()) {
        m_driver->stop();
    }
}
