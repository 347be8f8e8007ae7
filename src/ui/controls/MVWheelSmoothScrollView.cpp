/*
 * Hosts a scroll area as a child that fills this widget, and watches the area and its viewport
 * through an event filter. Wheel events are offered to the animator and mouse events to the
 * overlay scroller; what they decline goes on to the area. The animator's translation comes back
 * by signal and moves the viewport away from m_viewportBase, its unshifted place. m_movingViewport
 * tells those moves from the area's own placements, after which the overlays are laid out again.
 */
#include "ui/controls/MVWheelSmoothScrollView.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>
#include <cmath>

#include "ui/controls/MVOverlayScrollerView.h"
#include "ui/controls/MVTableSeparatorOverlayView.h"
#include "ui/controls/MVWheelScrollAnimator.h"

namespace {

constexpr int kScrollerWidth = 14;

} // namespace

// The driver waits in m_driver until setDocumentArea has an area to build an animator on. Both
// overlays are Qt children of this widget, which deletes them.
MVWheelSmoothScrollView::MVWheelSmoothScrollView(QWidget* parent, std::unique_ptr<MVFrameDriver> driver)
    : QWidget(parent)
    , m_driver(driver ? std::move(driver) : std::make_unique<MVTimerFrameDriver>())
    , m_separators(new MVTableSeparatorOverlayView(this))
    , m_scroller(new MVOverlayScrollerView(this))
{
    connect(m_scroller, &MVOverlayScrollerView::pressed, this,
        &MVWheelSmoothScrollView::cancelScrollAnimationAndResetVisualState);
}

MVWheelSmoothScrollView::~MVWheelSmoothScrollView()
{
    if (m_animator) {
        // Disconnected before the reset, so a translation it announces cannot call back into a
        // view being torn down.
        m_animator->disconnect(this);
        m_animator->cancelAndReset();
    }
    m_scroller->bindToScrollArea(nullptr);
    m_separators->bindToTable(nullptr);
    // m_area is a QPointer and reads null once the area has been deleted elsewhere. An area still
    // hosted here is a child that outlives this body, so its filters come off first.
    if (m_area != nullptr) {
        m_area->removeEventFilter(this);
        m_area->viewport()->removeEventFilter(this);
    }
}

void MVWheelSmoothScrollView::setDocumentArea(QAbstractScrollArea* area)
{
    if (area == m_area) {
        return;
    }
    if (m_area != nullptr) {
        m_animator.reset();
        m_area->removeEventFilter(this);
        m_area->viewport()->removeEventFilter(this);
        m_area->horizontalScrollBar()->disconnect(this);
        m_area->setParent(nullptr);
    }
    m_area = area;
    m_translation = 0;
    if (area != nullptr) {
        area->setParent(this);
        area->setGeometry(rect());
        // The system bars stay out of sight but keep their ranges.
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (auto* view = qobject_cast<QAbstractItemView*>(area)) {
            // An item view may count its scroll bar in rows; the animator works in pixels, so the
            // view must too.
            view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        }
        m_viewportBase = area->viewport()->pos();
        area->installEventFilter(this);
        area->viewport()->installEventFilter(this);
        // Without tracking, moves with no button held would not arrive and the scroller could not
        // notice the pointer over it.
        area->viewport()->setMouseTracking(true);
        QScrollBar* horizontal = area->horizontalScrollBar();
        connect(horizontal, &QScrollBar::valueChanged, this, [this] { mv_enforceHorizontalLock(); });
        connect(horizontal, &QScrollBar::rangeChanged, this, [this] { mv_enforceHorizontalLock(); });
        // The driver moves into the animator and is destroyed with it, so an area set later finds
        // m_driver empty and gets a new timer driver.
        m_driver = m_driver ? std::move(m_driver) : std::make_unique<MVTimerFrameDriver>();
        m_animator = std::make_unique<MVWheelScrollAnimator>(area, std::move(m_driver));
        m_animator->setHasVerticalScroller(m_hasVerticalScroller);
        connect(m_animator.get(), &MVWheelScrollAnimator::translationApplied, this,
            &MVWheelSmoothScrollView::mv_applyTranslation);
        // setParent hides a widget even if it was visible, so it has to be shown again.
        area->show();
    }
    m_separators->bindToTable(qobject_cast<QTableView*>(area));
    m_scroller->bindToScrollArea(area);
    // The newly parented area sits on top of its siblings; raising the separators and then the
    // scroller puts the scroller uppermost.
    m_separators->raise();
    m_scroller->raise();
    mv_enforceHorizontalLock();
    mv_layoutOverlays();
}

void MVWheelSmoothScrollView::setHasVerticalScroller(bool has)
{
    m_hasVerticalScroller = has;
    if (m_animator) {
        m_animator->setHasVerticalScroller(has);
    }
}

void MVWheelSmoothScrollView::cancelScrollAnimationAndResetVisualState()
{
    if (m_animator) {
        m_animator->cancelAndReset();
    }
    m_separators->refreshMetrics();
    m_scroller->refreshMetrics();
}

QRect MVWheelSmoothScrollView::mv_viewportBaseGeometry() const
{
    // Built from m_viewportBase, not the viewport's present position: the separators get the shift
    // separately in mv_applyTranslation, and it would otherwise count twice.
    if (m_area == nullptr) {
        return {};
    }
    // The viewport's place without the rubber band, in this view's coordinates.
    return QRect(m_viewportBase, m_area->viewport()->size()).translated(m_area->pos());
}

void MVWheelSmoothScrollView::mv_applyTranslation(double translation)
{
    if (m_area == nullptr) {
        return;
    }
    // Moving the viewport shifts what it shows without laying the document out again.
    QWidget* viewport = m_area->viewport();
    // The shift is taken from the base each time and does not add up over frames: with the base at
    // y 24, a translation of 7.6 puts the viewport at 32, and 0 puts it back at 24.
    m_translation = translation;
    // The move event of a visible widget is delivered inside move(); the flag keeps eventFilter
    // from taking the shifted place for a new base.
    m_movingViewport = true;
    viewport->move(m_viewportBase.x(), m_viewportBase.y() + int(std::lround(translation)));
    m_movingViewport = false;
    m_separators->setDocumentVisibleTranslation(std::lround(translation));
}

void MVWheelSmoothScrollView::mv_enforceHorizontalLock()
{
    // setValue(0) raises valueChanged and so comes back here once more; the test for 0 ends that
    // round.
    if (m_area != nullptr && m_area->horizontalScrollBar()->value() != 0) {
        m_area->horizontalScrollBar()->setValue(0);
    }
}

void MVWheelSmoothScrollView::mv_layoutOverlays()
{
    if (m_area != nullptr) {
        m_separators->setGeometry(mv_viewportBaseGeometry());
    } else {
        m_separators->hide();
    }
    m_separators->refreshMetrics();
    const QRect bounds = rect();
    const QRect strip(
        int(std::floor(bounds.x() + bounds.width() - kScrollerWidth)), 0, kScrollerWidth, bounds.height());
    if (m_scroller->geometry() != strip) {
        m_scroller->setGeometry(strip);
    }
    m_scroller->refreshMetrics();
}

void MVWheelSmoothScrollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_area != nullptr) {
        // The area is sized before the overlays, since their layout reads its viewport's geometry.
        m_area->setGeometry(rect());
    }
    mv_layoutOverlays();
}

// Returns true when the scroller took the event, which eventFilter then withholds from the
// viewport. The cast needs a mouse event, so eventFilter passes just those four types.
bool MVWheelSmoothScrollView::mv_routePointer(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Mapped through global coordinates, because the event is relative to the viewport, which the
    // rubber band may have shifted.
    const QPointF point = m_scroller->mapFromGlobal(mouse->globalPosition());
    switch (event->type()) {
    case QEvent::MouseMove: {
        // A drag is tested before the strip's bounds, so it goes on when the pointer strays
        // outside them.
        if (m_scroller->isDraggingThumb()) {
            m_scroller->dragTo(point);
            return true;
        }
        const bool over = m_scroller->isVisible() && m_scroller->rect().contains(point.toPoint());
        // The scroller hears of a change only, not of each move; the move itself still reaches the
        // viewport.
        if (over != m_scrollerHovered) {
            m_scrollerHovered = over;
            over ? m_scroller->pointerEntered() : m_scroller->pointerExited();
        }
        return false;
    }
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a quick pair as a double click in place of a press, so it must
    // work the scroller too.
    case QEvent::MouseButtonDblClick:
        if (mouse->button() == Qt::LeftButton && m_scroller->containsInteractivePoint(point)) {
            return m_scroller->pressAt(point);
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (m_scroller->isDraggingThumb()) {
            m_scroller->releaseAt(point);
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool MVWheelSmoothScrollView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_area == nullptr) {
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_area->viewport()) {
        switch (event->type()) {
        case QEvent::Wheel: {
            const MVWheelInput input = MVWheelInputFromEvent(*static_cast<QWheelEvent*>(event));
            if (m_animator && m_animator->shouldHandleWheelEvent(input)) {
                m_animator->handleWheelEvent(input);
                event->accept();
                return true;
            }
            // The area is about to scroll by itself, so a glide still running is dropped first;
            // otherwise both would move the same scroll bar.
            if (m_animator) {
                m_animator->cancelAndReset();
            }
            return false;
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            if (mv_routePointer(event)) {
                return true;
            }
            break;
        case QEvent::Leave:
            // No further move tells that the pointer has left the viewport, so the hover ends
            // here.
            if (m_scrollerHovered) {
                m_scrollerHovered = false;
                m_scroller->pointerExited();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (!m_movingViewport) {
                // The area placed its viewport anew: that is the place without the rubber band.
                const QPoint shown = m_area->viewport()->pos();
                const int shift = int(std::lround(m_translation));
                // A viewport found where base and shift already put it has not been placed anew.
                // Otherwise, with a shift of 5 and the area placing it at y 30, the base becomes
                // 30 and the viewport is moved on to 35.
                if (event->type() == QEvent::Move && shown != m_viewportBase + QPoint(0, shift)) {
                    m_viewportBase = shown;
                    if (shift != 0) {
                        mv_applyTranslation(m_translation);
                    }
                }
                mv_layoutOverlays();
            }
            break;
        default:
            break;
        }
    } else if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        mv_layoutOverlays();
    }
    return QWidget::eventFilter(watched, event);
}
