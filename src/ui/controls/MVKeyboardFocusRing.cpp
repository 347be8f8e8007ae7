#include "ui/controls/MVKeyboardFocusRing.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>

#include "services/MVThemeManager.h"
#include "ui/controls/MVQColor.h"

namespace {

constexpr int kOutset = 3;
constexpr double kRadius = 6;
constexpr double kWidth = 2;

} // namespace

MVKeyboardFocusRing::MVKeyboardFocusRing(QWidget* window)
    : QWidget(window)
    , m_window(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("keyboardFocusRing"));
    hide();
    // The reason of a focus change is told only to the widget that gains it: the application's
    // focus-in events carry it.
    qApp->installEventFilter(this);
}

bool MVKeyboardFocusRing::isRingedControl(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) != nullptr
        || qobject_cast<const QAbstractSlider*>(widget) != nullptr;
}

bool MVKeyboardFocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched->isWidgetType()) {
            mv_focusChanged(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
        }
        break;
    case QEvent::FocusOut:
        if (watched == m_control && QApplication::focusWidget() != m_control) {
            hide();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        // The control, or a view it sits in, moved.
        if (m_control && isVisible() && watched->isWidgetType()
            && (watched == m_control || static_cast<QWidget*>(watched)->isAncestorOf(m_control))) {
            mv_place();
        }
        break;
    case QEvent::Hide:
        if (watched == m_control) {
            hide();
        }
        break;
    default:
        break;
    }
    return false;
}

void MVKeyboardFocusRing::mv_focusChanged(QWidget* now, Qt::FocusReason reason)
{
    const bool keyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
    if (!m_window || now->window() != m_window || !keyboard || !isRingedControl(now)) {
        if (now->window() == m_window) {
            hide();
        }
        return;
    }
    m_control = now;
    mv_place();
}

void MVKeyboardFocusRing::mv_place()
{
    if (!m_window || !m_control || !m_control->isVisible() || m_control->window() != m_window) {
        hide();
        return;
    }
    // A child of the window itself, above everything in it: the views the controls sit in may be
    // made again (the utility slots are), and would take a ring inside them along.
    const QRect frame(m_control->mapTo(m_window.data(), QPoint(0, 0)), m_control->size());
    setGeometry(frame.adjusted(-kOutset, -kOutset, kOutset, kOutset));
    raise();
    show();
    update();
}

void MVKeyboardFocusRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = MVQColor(MVThemeManager::sharedManager().accentSelectionColor());
    color.setAlphaF(1);
    painter.setPen(QPen(color, kWidth));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = QRectF(rect()).adjusted(kWidth / 2, kWidth / 2, -kWidth / 2, -kWidth / 2);
    painter.drawRoundedRect(ring, kRadius, kRadius);
}
