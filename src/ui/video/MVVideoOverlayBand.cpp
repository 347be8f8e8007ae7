/*
 * Paints the dark band laid over the video, with an opacity that can be faded, and the small round
 * title buttons. The band starts hidden and fully transparent, and setOverlayAlpha changes the
 * opacity alone, so its owner must also show it. A button keeps two flags, hovered and pressed,
 * which the mouse events set and paintEvent reads.
 */
#include "ui/video/MVVideoOverlayBand.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

MVVideoOverlayBand::MVVideoOverlayBand(QWidget* parent)
    : QWidget(parent)
{
    m_effect = new QGraphicsOpacityEffect(this);
    m_effect->setOpacity(0);
    setGraphicsEffect(m_effect);
    setAttribute(Qt::WA_TranslucentBackground);
    // Light content over the dark band: text, slider tracks and glyphs.
    QPalette palette = this->palette();
    // Child widgets without colours of their own inherit these.
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    setPalette(palette);
    hide();
}

void MVVideoOverlayBand::setOverlayAlpha(double alpha)
{
    // NaN and infinity become 0, and finite values are held in range: 1.7 becomes 1.
    m_alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 0.0;
    m_effect->setOpacity(m_alpha);
    // A fully opaque band needs no offscreen pass.
    m_effect->setEnabled(m_alpha < 1.0);
}

void MVVideoOverlayBand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The heads-up material: a dark grey that lets the picture through.
    painter.fillRect(rect(), QColor(28, 28, 30, 150));
    // 0.16 × 255 rounds to an alpha of 41; over the first fill's 150 the two together cover about
    // 65 % of the picture.
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(0.16 * 255))));
}

MVVideoTitleButton::MVVideoTitleButton(Kind kind, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
{
    setFixedSize(14, 14);
    setCursor(Qt::ArrowCursor);
}

void MVVideoTitleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    switch (m_kind) {
    case Kind::Close:
        fill = QColor(255, 95, 87);
        break;
    case Kind::Minimize:
        fill = QColor(254, 188, 46);
        break;
    case Kind::Zoom:
        fill = QColor(40, 200, 64);
        break;
    }
    if (m_pressed) {
        fill = fill.darker(125);
    }
    // Half a pixel in on each side, so that the outline is not cut off at the widget's edge; the
    // centre stays at (7, 7).
    const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(fill.darker(115), 0.5));
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    if (!m_hovered) {
        return;
    }
    painter.setPen(QPen(QColor(0, 0, 0, 150), 1.2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = disc.center();
    switch (m_kind) {
    case Kind::Close:
        painter.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
        painter.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
        break;
    case Kind::Minimize:
        painter.drawLine(c + QPointF(-3.5, 0), c + QPointF(3.5, 0));
        break;
    case Kind::Zoom: {
        QPainterPath path;
        path.moveTo(c + QPointF(-3.5, 1));
        path.lineTo(c + QPointF(-3.5, -3.5));
        path.lineTo(c + QPointF(1, -3.5));
        path.moveTo(c + QPointF(3.5, -1));
        path.lineTo(c + QPointF(3.5, 3.5));
        path.lineTo(c + QPointF(-1, 3.5));
        // The disc's brush is still set, but it fills the corners in the disc's own colour, so
        // only their strokes show.
        painter.drawPath(path);
        break;
    }
    }
}

void MVVideoTitleButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void MVVideoTitleButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    // A release that arrives after the pointer has left is then no click.
    m_pressed = false;
    update();
}

void MVVideoTitleButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    // Accepted for any button, so that the press does not go on to the parent widget.
    event->accept();
}

void MVVideoTitleButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Worked out before m_pressed is cleared. The release of another button also ends the press,
    // without a click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    event->accept();
    // Emitted last, when the button's state is settled, since a receiver may close the window.
    if (click) {
        emit clicked();
    }
}
