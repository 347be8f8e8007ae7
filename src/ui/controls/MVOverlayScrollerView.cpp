/*
 * Turns a scroll bar's range and value into a thumb rectangle, and presses and drags on that thumb
 * back into scroll bar values. A drag does not move the thumb itself: it sets the bar, whose
 * valueChanged signal recomputes m_thumb. The hover, drag and recent-activity flags select a
 * target alpha, which mv_refreshVisibility applies at once or through m_fade. A drag runs through
 * pressAt, dragTo and releaseAt in that order, and dragTo does nothing without an accepted press.
 */
#include "ui/controls/MVOverlayScrollerView.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <cmath>

#include "services/MVThemeManager.h"
#include "ui/controls/MVInterfaceAnimation.h"

namespace {

constexpr double kTrackInset = 6;
constexpr double kThumbWidth = 5;
constexpr double kMinimumThumbLength = 36;
constexpr double kFadeOutDelay = 0.85;
constexpr double kFadeOutDuration = 0.28;
constexpr double kFadeInDuration = 0.12;

} // namespace

double MVOverlayScrollerClamp(double value, double minimum, double maximum)
{
    // The upper bound is applied last, so it wins when the bounds cross: (10, 36, 20) gives 20. A
    // track shorter than kMinimumThumbLength relies on this to keep the thumb inside it.
    value = value < minimum ? minimum : value;
    return value > maximum ? maximum : value;
}

QRectF MVOverlayScrollerTrackRect(double width, double height)
{
    const double trackWidth = std::max(width, 14.0);
    // A strip narrower than 14 gets a track that overhangs it evenly: width 10 gives x = -2 and
    // width 14.
    return {std::floor((width - trackWidth) * 0.5), kTrackInset, trackWidth, std::max(height - 2 * kTrackInset, 0.0)};
}

MVOverlayScrollerMetrics MVComputeOverlayScrollerMetrics(
    double width, double height, double clipHeight, double documentHeight, double offset)
{
    MVOverlayScrollerMetrics metrics;
    metrics.track = MVOverlayScrollerTrackRect(width, height);
    const double maximum = std::max(documentHeight - clipHeight, 0.0);
    if (clipHeight <= 0 || documentHeight <= 0 || maximum <= 0) {
        return metrics;
    }
    // Set before the track height is checked, so a strip 12 or less high counts as scrollable yet
    // has an empty thumb.
    metrics.scrollable = true;
    const double trackHeight = metrics.track.height();
    if (trackHeight <= 0) {
        return metrics;
    }
    // With height 212, clip 300, document 1200 and offset 450, the track is 200 long, the thumb 50
    // and the travel 150; the ratio 450 / 900 puts the thumb at y = 6 + 75 = 81. A document of
    // 3000 would give 20, raised to 36.
    const double length = MVOverlayScrollerClamp(
        std::floor(trackHeight * clipHeight / documentHeight), kMinimumThumbLength, trackHeight);
    const double travel = std::max(trackHeight - length, 0.0);
    const double clamped = MVOverlayScrollerClamp(offset, 0, maximum);
    const double ratio = maximum > 0 && travel > 0 ? clamped / maximum : 0.0;
    metrics.thumb = QRectF(std::floor((width - kThumbWidth) * 0.5), std::floor(metrics.track.y() + ratio * travel),
        kThumbWidth, std::ceil(length));
    return metrics;
}

MVOverlayScrollerView::MVOverlayScrollerView(QWidget* parent)
    : QWidget(parent)
    , m_clock(MVMakeSystemInterfaceClock())
    , m_fade(std::make_unique<MVInterfaceAnimation>(m_clock))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void MVOverlayScrollerView::setInterfaceClock(std::shared_ptr<MVInterfaceClock> clock)
{
    m_clock = clock ? std::move(clock) : MVMakeSystemInterfaceClock();
    // What ran on the old clock ends at once: a fade at its target, the pause before fading out
    // as if it had run out.
    const bool fading = m_fade->isRunning();
    m_fade = std::make_unique<MVInterfaceAnimation>(m_clock);
    if (fading) {
        m_displayedAlpha = m_alpha;
        setVisible(!shouldBeHidden());
        update();
    }
    // Comes after m_fade is replaced, so the fade-out started here runs on the new clock.
    if (isFadeOutTimerActive()) {
        fadeOutTimerFired();
    }
}

bool MVOverlayScrollerView::isFading() const
{
    return m_fade->isRunning();
}

MVOverlayScrollerView::~MVOverlayScrollerView()
{
    // The connected lambdas use members that are destroyed before QObject's own destructor would
    // drop the connections.
    disconnect(m_valueConnection);
    disconnect(m_rangeConnection);
}

void MVOverlayScrollerView::bindToScrollArea(QAbstractScrollArea* area)
{
    // Binding the same area again keeps a running drag and the hover state; null goes on to the
    // full reset.
    if (area == m_area && area != nullptr) {
        refreshMetrics();
        return;
    }
    mv_invalidateFadeOutTimer();
    disconnect(m_valueConnection);
    disconnect(m_rangeConnection);
    m_hover = m_dragging = m_recentlyActive = false;
    m_dragOffset = 0;
    m_thumb = QRectF();
    m_scrollable = false;
    m_area = area;
    if (area != nullptr) {
        QScrollBar* bar = area->verticalScrollBar();
        m_valueConnection = connect(bar, &QScrollBar::valueChanged, this, [this] {
            const QRectF before = m_thumb;
            const bool scrollable = m_scrollable;
            mv_updateThumbMetrics();
            noteScrollingActivity();
            // While scrolling continues the target alpha stays the same and mv_refreshVisibility
            // returns early, so the moved thumb needs its own repaint request.
            if (before != m_thumb || scrollable != m_scrollable) {
                update();
            }
        });
        m_rangeConnection = connect(bar, &QScrollBar::rangeChanged, this, [this] { refreshMetrics(); });
    }
    refreshMetrics();
}

void MVOverlayScrollerView::refreshMetrics()
{
    const QRectF before = m_thumb;
    const bool scrollable = m_scrollable;
    const bool hidden = isHidden();
    mv_updateThumbMetrics();
    mv_refreshVisibility(false);
    if (before != m_thumb || scrollable != m_scrollable || hidden != isHidden()) {
        update();
    }
}

void MVOverlayScrollerView::mv_updateThumbMetrics()
{
    if (m_area == nullptr) {
        m_scrollable = false;
        m_thumb = QRectF();
        return;
    }
    const double clipHeight = m_area->viewport()->height();
    // The document height is rebuilt from the bar as viewport plus maximum: 300 and 900 give 1200.
    const double maximum = std::max(m_area->verticalScrollBar()->maximum(), 0);
    const MVOverlayScrollerMetrics metrics = MVComputeOverlayScrollerMetrics(
        width(), height(), clipHeight, clipHeight + maximum, m_area->verticalScrollBar()->value());
    m_scrollable = metrics.scrollable;
    m_thumb = metrics.thumb;
}

QRectF MVOverlayScrollerView::trackRect() const
{
    return MVOverlayScrollerTrackRect(width(), height());
}

QRectF MVOverlayScrollerView::hitThumbRect() const
{
    if (m_thumb.isEmpty()) {
        return {};
    }
    // For a thumb 5 wide this is floor(4.5) = 4, giving a hit area 13 wide that also reaches 2
    // above and below.
    const double horizontal = std::floor((14 - m_thumb.width()) * 0.5);
    return m_thumb.adjusted(-horizontal, -2, horizontal, 2);
}

bool MVOverlayScrollerView::containsInteractivePoint(QPointF point) const
{
    // m_alpha is the fade's target, not the drawn value, so the strip stops taking the pointer as
    // soon as a fade-out begins.
    return m_scrollable && !shouldBeHidden() && m_alpha > 0 && trackRect().contains(point);
}

bool MVOverlayScrollerView::scrollToThumbOriginY(double y)
{
    if (m_area == nullptr) {
        return false;
    }
    const QRectF track = trackRect();
    const double travel = std::max(track.height() - m_thumb.height(), 0.0);
    const double maximum = std::max(m_area->verticalScrollBar()->maximum(), 0);
    if (travel <= 0 || maximum <= 0) {
        return false;
    }
    const double clamped = MVOverlayScrollerClamp(y, track.y(), track.y() + track.height() - m_thumb.height());
    // Inverse of the thumb placement: with travel 150 and maximum 900, a thumb origin of 81 gives
    // (81 - 6) / 150 * 900 = 450.
    const double offset = (clamped - track.y()) / travel * maximum;
    m_area->verticalScrollBar()->setValue(int(std::lround(offset)));
    // setValue emits nothing when the value is unchanged, so activity is noted here as well.
    noteScrollingActivity();
    return true;
}

bool MVOverlayScrollerView::shouldBeHidden() const
{
    return !m_scrollable || m_area == nullptr;
}

double MVOverlayScrollerView::targetAlpha() const
{
    if (shouldBeHidden()) {
        return 0;
    }
    // Tested before hover because pressAt sets both flags.
    if (m_dragging) {
        return 0.76;
    }
    if (m_hover) {
        return 0.64;
    }
    return m_recentlyActive ? 0.52 : 0.0;
}

void MVOverlayScrollerView::mv_refreshVisibility(bool animated)
{
    const double target = targetAlpha();
    const bool hidden = shouldBeHidden();
    // Compares targets rather than the drawn alpha, so repeated scroll events do not restart a
    // fade already heading to the same value.
    if (std::abs(m_alpha - target) <= 0.001 && isHidden() == hidden) {
        return;
    }
    setVisible(!hidden);
    // Starting from the drawn alpha avoids a jump when a fade is interrupted: hovering at 0.3
    // during a fade-out goes from 0.3 up to 0.64.
    const double from = m_displayedAlpha;
    m_alpha = target;
    m_fade->cancel();
    if (!animated) {
        m_displayedAlpha = target;
        update();
        return;
    }
    m_fade->start(
        from, target, target < from ? kFadeOutDuration : kFadeInDuration, QEasingCurve(QEasingCurve::Linear),
        [this](double alpha) {
            m_displayedAlpha = alpha;
            update();
        },
        [this] { setVisible(!shouldBeHidden()); });
}

void MVOverlayScrollerView::noteScrollingActivity()
{
    if (!m_scrollable) {
        mv_invalidateFadeOutTimer();
        return;
    }
    m_recentlyActive = true;
    // Dropping the pending timer restarts the pause, which therefore counts from the latest
    // activity.
    mv_invalidateFadeOutTimer();
    m_fadeOutTimer = m_clock->scheduleTimer(kFadeOutDelay, false, [this] { fadeOutTimerFired(); });
    mv_refreshVisibility(true);
}

bool MVOverlayScrollerView::isFadeOutTimerActive() const
{
    return m_fadeOutTimer && m_fadeOutTimer->isValid();
}

void MVOverlayScrollerView::fadeOutTimerFired()
{
    mv_invalidateFadeOutTimer();
    // Clearing this flag does not fade the thumb out by itself: while hover or a drag holds,
    // targetAlpha still returns 0.64 or 0.76.
    m_recentlyActive = false;
    mv_refreshVisibility(true);
}

void MVOverlayScrollerView::mv_invalidateFadeOutTimer()
{
    if (m_fadeOutTimer) {
        m_fadeOutTimer->invalidate();
        // This may run inside the timer's own handler: freed when the next one is scheduled.
        m_spentFadeOutTimer = std::move(m_fadeOutTimer);
    }
}

void MVOverlayScrollerView::pointerEntered()
{
    m_hover = true;
    mv_refreshVisibility(true);
}

void MVOverlayScrollerView::pointerExited()
{
    m_hover = false;
    mv_refreshVisibility(true);
}

bool MVOverlayScrollerView::pressAt(QPointF point)
{
    if (!m_scrollable || !trackRect().contains(point)) {
        return false;
    }
    emit pressed();
    if (!hitThumbRect().contains(point)) {
        const QRectF track = trackRect();
        const double y = MVOverlayScrollerClamp(
            point.y() - m_thumb.height() * 0.5, track.y(), track.y() + track.height() - m_thumb.height());
        // With no room to travel the press still counts as taken, but no drag begins.
        if (!scrollToThumbOriginY(y)) {
            return true;
        }
        // m_dragOffset below has to be measured from the thumb's new position.
        mv_updateThumbMetrics();
    }
    m_dragging = true;
    m_hover = true;
    // Keeps the grabbed spot under the pointer: a press at 90 on a thumb at 81 stores 9, so
    // dragging to 120 asks for an origin of 111.
    m_dragOffset = point.y() - m_thumb.y();
    mv_invalidateFadeOutTimer();
    mv_refreshVisibility(false);
    update();
    return true;
}

void MVOverlayScrollerView::dragTo(QPointF point)
{
    if (!m_dragging || !m_scrollable) {
        return;
    }
    const QRectF track = trackRect();
    scrollToThumbOriginY(
        MVOverlayScrollerClamp(point.y() - m_dragOffset, track.y(), track.y() + track.height() - m_thumb.height()));
}

void MVOverlayScrollerView::releaseAt(QPointF)
{
    if (!m_dragging) {
        return;
    }
    // Cleared first so that targetAlpha no longer sees a drag. m_hover stays set until
    // pointerExited, which leaves the target at 0.64 rather than 0.52.
    m_dragging = false;
    noteScrollingActivity();
    // Covers content that stopped being scrollable during the drag, where noteScrollingActivity
    // returns without refreshing; otherwise the target already matches and this returns early.
    mv_refreshVisibility(true);
}

void MVOverlayScrollerView::paintEvent(QPaintEvent*)
{
    if (!m_scrollable || m_thumb.isEmpty() || m_displayedAlpha <= 0) {
        return;
    }
    const bool dark = MVThemeAppearanceIsDark(MVThemeAppearance::Current);
    // Multiplied by the painter's opacity below: a settled drag draws at 0.7 * 0.76 = 0.532. The
    // ink switches at once with the flags while the opacity fades.
    const double ink = m_dragging ? 0.7 : m_hover ? 0.58 : m_recentlyActive ? 0.46 : 0.34;
    // The label colour of the appearance with its alpha replaced.
    const QColor colour = dark ? QColor::fromRgbF(1, 1, 1, float(ink)) : QColor::fromRgbF(0, 0, 0, float(ink));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_displayedAlpha);
    QPainterPath path;
    path.addRoundedRect(m_thumb, 2.5, 2.5);
    painter.fillPath(path, colour);
}

void MVOverlayScrollerView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        // The colour is chosen during painting, so a repaint is enough to follow a new appearance.
        update();
    }
}
