/*
 * Keeps a mouse-transparent sibling placed behind its owner and lets a callback paint there. The
 * owner's events arrive through an event filter and lead to sync(), which copies parent, geometry,
 * stacking and visibility in that order.
 */
#include "ui/panels/MVChromeUnderlayView.h"

#include <QEvent>
#include <QPainter>

MVChromeUnderlayView::MVChromeUnderlayView(QWidget* owner, DrawFunction draw)
    : QWidget(owner != nullptr ? owner->parentWidget() : nullptr)
    , m_owner(owner)
    , m_draw(std::move(draw))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt does not erase the area first, so whatever lies behind shows where nothing is drawn.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (owner != nullptr) {
        owner->installEventFilter(this);
        // As a sibling, the underlay would otherwise outlive its owner.
        connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
    }
    sync();
}

MVChromeUnderlayView::~MVChromeUnderlayView()
{
    if (m_owner != nullptr) {
        m_owner->removeEventFilter(this);
    }
}

void MVChromeUnderlayView::setMargin(int margin)
{
    margin = std::max(0, margin);
    if (margin != m_margin) {
        m_margin = margin;
        sync();
    }
    update();
}

void MVChromeUnderlayView::sync()
{
    // Stops re-entry if the changes below trigger another sync.
    if (m_syncing) {
        return;
    }
    m_syncing = true;
    QWidget* owner = m_owner;
    if (owner == nullptr || owner->parentWidget() == nullptr) {
        hide();
        m_syncing = false;
        return;
    }
    if (parentWidget() != owner->parentWidget()) {
        // Qt hides a widget when it is reparented, so setVisible() must follow.
        setParent(owner->parentWidget());
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setGeometry(owner->geometry().adjusted(-m_margin, -m_margin, m_margin, m_margin));
    stackUnder(owner);
    // Asks relative to the parent, so a parent not yet shown does not count as a hidden owner.
    setVisible(owner->isVisibleTo(owner->parentWidget()));
    m_syncing = false;
}

void MVChromeUnderlayView::paintEvent(QPaintEvent*)
{
    if (m_owner == nullptr || !m_draw) {
        return;
    }
    QPainter painter(this);
    painter.translate(m_margin, m_margin);
    m_draw(painter);
}

bool MVChromeUnderlayView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_owner) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            sync();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
