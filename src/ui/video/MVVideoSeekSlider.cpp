/*
 * Brackets the base slider's mouse handling with a begin and an end signal, using m_tracking as a
 * latch. A left press while it is set emits no second begin, and each way a drag can end goes
 * through mv_endTracking, which does nothing unless the latch is set.
 */
#include "ui/video/MVVideoSeekSlider.h"

#include <QMouseEvent>

MVVideoSeekSlider::MVVideoSeekSlider(QWidget* parent)
    : MVAccentSlider(parent)
{
}

void MVVideoSeekSlider::mousePressEvent(QMouseEvent* event)
{
    const bool starts = event->button() == Qt::LeftButton && isEnabled() && !m_tracking;
    if (starts) {
        m_tracking = true;
        emit interactionDidBegin();
    }
    MVAccentSlider::mousePressEvent(event);
}

void MVVideoSeekSlider::mouseReleaseEvent(QMouseEvent* event)
{
    MVAccentSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        mv_endTracking();
    }
}

void MVVideoSeekSlider::hideEvent(QHideEvent* event)
{
    MVAccentSlider::hideEvent(event);
    mv_endTracking();
}

void MVVideoSeekSlider::changeEvent(QEvent* event)
{
    MVAccentSlider::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        setSliderDown(false);
        mv_endTracking();
    }
}

void MVVideoSeekSlider::mv_endTracking()
{
    if (!m_tracking) {
        return;
    }
    // Cleared before the signal, so a slot that hides or disables the slider cannot cause a second
    // end.
    m_tracking = false;
    emit interactionDidEnd();
}
