#include "ui/controls/MVCachedBackdrop.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <cmath>

namespace {

// Backdrops being rendered now: their rendering paints the ancestors, which must not make any
// backdrop stale.
int g_captureDepth = 0;

} // namespace

MVCachedBackdrop::MVCachedBackdrop(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
{
    m_owner->setAttribute(Qt::WA_OpaquePaintEvent);
    m_owner->installEventFilter(this);
    mv_watchAncestors();
}

MVCachedBackdrop::~MVCachedBackdrop()
{
    for (const QPointer<QWidget>& widget : m_watched) {
        if (widget) {
            widget->removeEventFilter(this);
        }
    }
}

bool MVCachedBackdrop::isCapturing()
{
    return g_captureDepth > 0;
}

bool MVCachedBackdrop::paint(QPainter& painter, const QRegion& region)
{
    if (m_capturing) {
        return false;
    }
    QWidget* window = m_owner->window();
    const QRect target(m_owner->mapTo(window, QPoint(0, 0)), m_owner->size());
    const double ratio = m_owner->devicePixelRatioF();
    if (m_stale || target != m_capturedRect || ratio != m_capturedRatio || m_pixmap.isNull()) {
        mv_capture();
    }
    // The pixels behind the widget as the window would have drawn them: copied, not blended,
    // since an opaque widget's area is not cleared first on every window.
    painter.save();
    painter.setClipRegion(region);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(QPointF(0, 0), m_pixmap);
    painter.restore();
    return true;
}

void MVCachedBackdrop::mv_capture()
{
    QWidget* window = m_owner->window();
    const QRect target(m_owner->mapTo(window, QPoint(0, 0)), m_owner->size());
    const double ratio = m_owner->devicePixelRatioF() > 0 ? m_owner->devicePixelRatioF() : 1.0;
    const QSize pixels(
        std::max(1, int(std::ceil(target.width() * ratio))), std::max(1, int(std::ceil(target.height() * ratio))));
    QPixmap pixmap(pixels);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    m_capturing = true;
    ++g_captureDepth;
    if (!target.isEmpty()) {
        mv_renderBeneath(pixmap);
    }
    --g_captureDepth;
    m_capturing = false;
    m_pixmap = std::move(pixmap);
    m_capturedRect = target;
    m_capturedRatio = m_owner->devicePixelRatioF();
    m_stale = false;
    ++m_captureCount;
}

void MVCachedBackdrop::mv_renderBeneath(QPixmap& pixmap) const
{
    // What the window draws beneath the owner, bottom up: each ancestor's own painting, then its
    // children stacked below the next ancestor (with theirs). The owner and whatever lies above
    // it are left out, so nothing is painted while it is being painted.
    std::vector<QWidget*> chain;
    for (QWidget* widget = m_owner; widget != nullptr; widget = widget->parentWidget()) {
        chain.insert(chain.begin(), widget);
        if (widget->isWindow()) {
            break;
        }
    }
    const auto area = [this](QWidget* widget) { return QRect(m_owner->mapTo(widget, QPoint(0, 0)), m_owner->size()); };
    for (size_t level = 0; level + 1 < chain.size(); ++level) {
        QWidget* ancestor = chain[level];
        QWidget* next = chain[level + 1];
        // A window paints its background unless it is translucent; other widgets only when they fill it.
        const bool windowBackground = ancestor->isWindow() && !ancestor->testAttribute(Qt::WA_TranslucentBackground);
        const QRect own = area(ancestor) & ancestor->rect();
        if (!own.isEmpty()) {
            ancestor->render(&pixmap, own.topLeft() - area(ancestor).topLeft(), QRegion(own),
                windowBackground ? QWidget::RenderFlags(QWidget::DrawWindowBackground) : QWidget::RenderFlags());
        }
        for (QObject* object : ancestor->children()) {
            if (object == next) {
                break;
            }
            auto* child = qobject_cast<QWidget*>(object);
            if (child == nullptr || child->isWindow() || !child->isVisible()) {
                continue;
            }
            // The owner's area in the child's coordinates (the child is no ancestor of the owner).
            const QRect inChild = area(ancestor).translated(-child->pos());
            const QRect covered = inChild & child->rect();
            if (!covered.isEmpty()) {
                child->render(&pixmap, covered.topLeft() - inChild.topLeft(), QRegion(covered), QWidget::DrawChildren);
            }
        }
    }
}

void MVCachedBackdrop::mv_watchAncestors()
{
    for (const QPointer<QWidget>& widget : m_watched) {
        if (widget) {
            widget->removeEventFilter(this);
        }
    }
    m_watched.clear();
    for (QWidget* ancestor = m_owner->parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_watched.emplace_back(ancestor);
    }
    m_stale = true;
}

bool MVCachedBackdrop::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        mv_watchAncestors();
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::Show:
        m_stale = true;
        break;
    case QEvent::Paint:
        // The owner paints opaque, so an ancestor paints only for a change of its own. One in or
        // next to the owner's rectangle may have changed what lies behind it.
        if (watched != m_owner && g_captureDepth == 0 && !m_stale) {
            auto* widget = static_cast<QWidget*>(watched);
            const QRect painted = static_cast<QPaintEvent*>(event)->region().boundingRect().translated(
                widget->mapTo(m_owner->window(), QPoint(0, 0)));
            if (painted.intersects(m_capturedRect.adjusted(-1, -1, 1, 1))) {
                m_stale = true;
                m_owner->update();
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
