/*
 * Keeps and paints the selection fill of one table row, which appears at once, fades in, or
 * spreads as a soft disc from a point. `setSelected` with a pending style only holds the fill back
 * (`m_suppress`); `animateSelectionFadeIn` or `animateSelectionRevealFromPoint` then starts the
 * animation, and `releaseSelectionHold` ends a hold that got none. Painting and text progress
 * compute their values from the clock, the frame driver's ticks ask for redraws, and a one-shot
 * timer sets the final state. `m_generation` makes timers of replaced animations do nothing.
 */
#include "ui/tracktable/MVRoundedTableRowView.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <limits>

#include "services/MVThemeManager.h"
#include "ui/controls/MVClockFrameDriver.h"
#include "ui/panels/MVChromeHelpers.h"

namespace {

constexpr double kRowViewEpsilon = std::numeric_limits<double>::epsilon();
// Not-a-number marks "no reveal origin", because any finite point could be a real one.
const QPointF kNoOrigin(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());

QEasingCurve cubic(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

// The reveal's two keyframe segments as one curve of the normalised scale: (0, 0) → (0.18, mid)
// on (0.42, 0) (0.82, 0.16), then → (1, 1) on (0.12, 0.84) (0.18, 1).
QEasingCurve revealCurve(double mid)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    const double k = 0.18;
    curve.addCubicBezierSegment(QPointF(k * 0.42, mid * 0.0), QPointF(k * 0.82, mid * 0.16), QPointF(k, mid));
    const double rest = 1 - mid;
    // The second segment is scaled into the box left over from (k, mid) to (1, 1). With mid 0.14
    // its first control point is (0.18 + 0.82 × 0.12, 0.14 + 0.86 × 0.84) = (0.2784, 0.8624).
    curve.addCubicBezierSegment(
        QPointF(k + (1 - k) * 0.12, mid + rest * 0.84), QPointF(k + (1 - k) * 0.18, mid + rest * 1.0), QPointF(1, 1));
    return curve;
}

} // namespace

double MVSelectionSmoothstep(double edge0, double edge1, double x)
{
    // Edges that coincide would divide by zero, so they act as a plain step at `edge1`.
    if (std::fabs(edge1 - edge0) < kRowViewEpsilon) {
        return x >= edge1 ? 1 : 0;
    }
    double t = (x - edge0) / (edge1 - edge0);
    if (!std::isfinite(t)) {
        t = 0;
    }
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double MVRoundedTableRowView::Animation::progressAt(double now) const
{
    // Written as a negation so that a NaN duration also counts as finished.
    if (!(duration > 0)) {
        return 1;
    }
    const double t = std::clamp((now - start) / duration, 0.0, 1.0);
    return curve.valueForProgress(t);
}

MVRoundedTableRowView::MVRoundedTableRowView(Environment environment)
    : m_environment(std::move(environment))
    , m_revealOrigin(kNoOrigin)
{
    // The presentation methods use the clock without a check, so there must always be one.
    if (!m_environment.clock) {
        m_environment.clock = MVMakeSystemInterfaceClock();
    }
    m_driver = m_environment.makeFrameDriver ? m_environment.makeFrameDriver()
                                             : std::make_unique<MVClockFrameDriver>(m_environment.clock);
    if (m_driver) {
        // The driver is this row's own: the connection goes with it.
        QObject::connect(m_driver.get(), &MVFrameDriver::frameFired, m_driver.get(), [this] { mv_tick(); });
    }
}

MVRoundedTableRowView::~MVRoundedTableRowView()
{
    // The timers' closures and the tick connection hold a bare `this`, so the timers are let go
    // and the driver is stopped and disconnected before the members are destroyed.
    ++m_generation;
    m_fade.completion.reset();
    m_reveal.completion.reset();
    if (m_driver) {
        m_driver->stop();
        m_driver->disconnect();
    }
}

void MVRoundedTableRowView::setSize(QSizeF size)
{
    m_size = size;
}

std::optional<QRectF> MVRoundedTableRowView::fillRect() const
{
    // Zero, negative and NaN sizes all mean that there is nothing to fill. Fractional sizes are
    // rounded up, 100.4 to 101, so that the fill covers the last partial pixel.
    if (!(m_size.width() > 0) || !(m_size.height() > 0)) {
        return std::nullopt;
    }
    return QRectF(0, 0, std::ceil(m_size.width()), std::ceil(m_size.height()));
}

QColor MVRoundedTableRowView::effectiveSelectionColor() const
{
    // The theme's accent is looked up at each call, so without a colour of its own the row takes a
    // new accent at its next paint.
    return m_selectionColor ? *m_selectionColor : MVQColor(MVThemeManager::sharedManager().accentSelectionColor());
}

void MVRoundedTableRowView::setSelectionColor(std::optional<QColor> color)
{
    m_selectionColor = std::move(color);
    mv_needsDisplay();
}

void MVRoundedTableRowView::mv_updateCells()
{
    if (m_environment.updateCells) {
        m_environment.updateCells();
    }
}

void MVRoundedTableRowView::mv_needsDisplay()
{
    if (m_environment.needsDisplay) {
        m_environment.needsDisplay();
    }
}

double MVRoundedTableRowView::mv_clampedFeather() const
{
    // The share of the disc's radius that is fully opaque: a feather fraction of 0.3 gives 0.7.
    return std::clamp(1 - m_featherFraction, 0.52, 0.96);
}

QPointF MVRoundedTableRowView::clampedRevealOriginForPoint(QPointF point) const
{
    const double w = std::max(m_size.width(), 1.0);
    const double h = std::max(m_size.height(), 1.0);
    // A coordinate that is not finite falls back to the middle of the row; others are pulled to
    // the nearest edge.
    const double x = std::isfinite(point.x()) ? std::clamp(point.x(), 0.0, w) : w / 2;
    const double y = std::isfinite(point.y()) ? std::clamp(point.y(), 0.0, h) : h / 2;
    return {x, y};
}

double MVRoundedTableRowView::selectionRevealTargetRadiusForOrigin(QPointF point) const
{
    const QPointF o = clampedRevealOriginForPoint(point);
    const double w = std::max(m_size.width(), 1.0);
    const double h = std::max(m_size.height(), 1.0);
    double farthest = 0;
    for (const QPointF corner : {QPointF(0, 0), QPointF(w, 0), QPointF(0, h), QPointF(w, h)}) {
        farthest = std::max(farthest, std::hypot(corner.x() - o.x(), corner.y() - o.y()));
    }
    const double divisor = std::max(mv_clampedFeather(), 0.01);
    // Dividing by the opaque share lets the solid part, not just the rim, reach the farthest
    // corner. For a 200 × 24 row, origin (0, 12) and share 0.7, the farthest corner is 200.4 away,
    // giving 286.2 plus the margin of 8, about 294.2.
    return farthest / divisor + std::max(0.24 * h, 8.0);
}

double MVRoundedTableRowView::selectionRevealSoftMaskScaleForRadius(double radius, double targetRadius) const
{
    if (targetRadius <= kRowViewEpsilon) {
        return 1;
    }
    // The lower bound keeps the scale above zero, so the disc never collapses to nothing.
    return std::clamp(radius / targetRadius, 0.001, 1.0);
}

double MVRoundedTableRowView::presentationFillOpacity() const
{
    // While the fade is attached its clock value counts; `m_fillOpacity` stays at 0 until the
    // completion sets it.
    if (m_fade.attached) {
        return m_fade.progressAt(m_environment.clock->now());
    }
    return m_fillOpacity;
}

double MVRoundedTableRowView::presentationSoftMaskScale() const
{
    if (m_reveal.attached) {
        const double v = m_reveal.progressAt(m_environment.clock->now());
        // The curve runs from 0 to 1 and is mapped onto the start scale up to 1: from a start
        // scale of 0.2, a curve value of 0.5 gives 0.6.
        return m_revealStartScale + (1 - m_revealStartScale) * v;
    }
    return m_maskModelScale;
}

double MVRoundedTableRowView::presentationRevealRadius() const
{
    return std::max(m_targetRadius, 0.0) * presentationSoftMaskScale();
}

bool MVRoundedTableRowView::hasActiveSelectionRevealAnimation() const
{
    return m_maskInstalled || m_reveal.attached;
}

bool MVRoundedTableRowView::hasSelectionPresentationTransitionInFlight() const
{
    // A held or reserved row counts as in transition too, though nothing moves yet.
    return m_suppress || m_reservation != 0 || m_contentKind != ContentNone || hasActiveSelectionRevealAnimation()
        || m_fade.attached;
}

bool MVRoundedTableRowView::isSelectionFadePreparedOrRunning() const
{
    // Style 2 is the fade and style 1 the reveal, as the two animate methods reserve them; 0 is
    // none.
    return (m_suppress && m_reservation == 2) || m_contentKind == ContentFade || m_fade.attached;
}

int64_t MVRoundedTableRowView::effectivePendingSelectionAnimationStyle() const
{
    const int64_t table = m_environment.tablePendingStyle ? m_environment.tablePendingStyle() : 0;
    // The table's pending style goes before the row's own reservation.
    return table != 0 ? table : m_reservation;
}

void MVRoundedTableRowView::mv_detach(Animation& animation)
{
    animation.attached = false;
    if (animation.completion) {
        animation.completion->invalidate();
        // The completions call this from inside their own timer's callback, so the timer is kept
        // in `spent` instead of being let go while its closure still runs.
        animation.spent = std::move(animation.completion);
    }
}

void MVRoundedTableRowView::cancelSelectionAnimations()
{
    // Makes a completion that still fires return at once. The reservation, the hold and
    // `m_fillOpacity` are left alone, so callers set those themselves.
    ++m_generation;
    mv_detach(m_fade);
    mv_detach(m_reveal);
    m_maskInstalled = false;
    m_maskModelScale = 1;
    m_revealOrigin = kNoOrigin;
    m_startRadius = 0;
    m_targetRadius = 0;
    m_awaitingFrame = false;
    mv_stopContentAnimation();
    mv_needsDisplay();
}

void MVRoundedTableRowView::animateSelectionFadeIn()
{
    m_reservation = 2;
    cancelSelectionAnimations();
    if (!m_selected) {
        m_reservation = 0;
        return;
    }
    m_suppress = false;
    m_fillOpacity = 0;
    // Taken after the cancel above, which raises the number as well; the completion acts only
    // while this value is current.
    const uint64_t generation = ++m_generation;
    // This updates the cells while the fade is not attached yet; `m_awaitingFrame` makes them read
    // a text progress of 0, to match the hidden fill.
    mv_startContentAnimation(ContentFade);
    m_reservation = 0;
    m_fade.attached = true;
    m_fade.start = m_environment.clock->now();
    m_fade.duration = fadeDuration;
    m_fade.curve = cubic(0.24, 0.72, 0.18, 1.0);
    m_fade.completion = m_environment.clock->scheduleTimer(fadeDuration, false, [this, generation] {
        if (generation != m_generation) {
            return;
        }
        mv_detach(m_fade);
        m_fillOpacity = m_selected ? 1 : 0;
        mv_stopContentAnimation();
        mv_updateCells();
        mv_needsDisplay();
    });
    mv_needsDisplay();
}

void MVRoundedTableRowView::prepareSelectionFadeState()
{
    m_reservation = 2;
    cancelSelectionAnimations();
    // The fill stays hidden from here until an animation starts or the hold is released, so the
    // settled selection does not flash up first.
    m_suppress = true;
    m_fillOpacity = 0;
    mv_updateCells();
    mv_needsDisplay();
}

void MVRoundedTableRowView::animateSelectionRevealFromPoint(QPointF point)
{
    if (!m_selected || !fillRect()) {
        m_reservation = 0;
        return;
    }
    m_reservation = 1;
    // Must come before the radii and the origin are set, because it clears them.
    cancelSelectionAnimations();
    const QPointF origin = clampedRevealOriginForPoint(point);
    // At least 4: a row 24 high gives floor(2.88) = 2 and so 4, one 50 high gives 6.
    const double startRadius = std::max(std::floor(0.12 * m_size.height()), 4.0);
    const double target = selectionRevealTargetRadiusForOrigin(origin);
    m_startRadius = startRadius;
    m_targetRadius = target;
    m_suppress = false;
    m_revealOrigin = origin;
    // The disc covers 14% of its growth in the first 18% of the time (see `revealCurve`), then
    // spreads fast and slows towards the end.
    const double midRadius = startRadius + (target - startRadius) * 0.14;
    const double s0 = selectionRevealSoftMaskScaleForRadius(startRadius, target);
    const double s1 = selectionRevealSoftMaskScaleForRadius(midRadius, target);
    const uint64_t generation = ++m_generation;

    m_maskInstalled = true;
    m_maskModelScale = s0;
    m_revealStartScale = s0;
    // The fill is fully opaque at once; only the mask limits what is seen of it.
    m_fillOpacity = 1;
    mv_startContentAnimation(ContentReveal);
    m_reservation = 0;
    m_reveal.attached = true;
    m_reveal.start = m_environment.clock->now();
    m_reveal.duration = revealDuration;
    // Puts the middle scale on the curve's own 0 to 1 range, which gives 0.14 again unless the
    // scales were clamped. The check avoids dividing by zero when the disc starts at full size.
    m_reveal.curve = revealCurve(1 - s0 > kRowViewEpsilon ? (s1 - s0) / (1 - s0) : 0.0);
    m_reveal.completion = m_environment.clock->scheduleTimer(revealDuration, false, [this, generation] {
        if (generation != m_generation) {
            return;
        }
        // Without the mask `paintFill` draws the plain rectangle, which the full disc already
        // covered, so the change is not seen.
        m_maskInstalled = false;
        m_fillOpacity = m_selected ? 1 : 0;
        mv_detach(m_reveal);
        m_maskModelScale = 1;
        m_revealOrigin = kNoOrigin;
        m_startRadius = 0;
        m_targetRadius = 0;
        mv_stopContentAnimation();
        mv_updateCells();
        mv_needsDisplay();
    });
    mv_needsDisplay();
}

void MVRoundedTableRowView::setSelected(bool selected)
{
    m_selected = selected;
    const int64_t style = effectivePendingSelectionAnimationStyle();
    // Deselecting a held row keeps its hold and reservation, so selecting it again can still lead
    // to the animation.
    if (!selected && m_reservation != 0 && m_suppress) {
        m_fillOpacity = 0;
        mv_updateCells();
        mv_needsDisplay();
        return;
    }
    // An animation is announced: the row is selected but stays unfilled until the animate call
    // comes.
    if (selected && style != 0) {
        m_reservation = style;
        cancelSelectionAnimations();
        m_suppress = true;
        m_fillOpacity = 0;
        mv_updateCells();
        return;
    }
    // Selecting again during a transition must not cut it short.
    if (selected && hasSelectionPresentationTransitionInFlight()) {
        mv_updateCells();
        return;
    }
    m_reservation = 0;
    // Cleared first, because `updateSelectionPresentationAnimated` keeps a selected row hidden
    // while the hold is set.
    m_suppress = false;
    updateSelectionPresentationAnimated(false);
    mv_updateCells();
}

void MVRoundedTableRowView::setSelectedSettled(bool selected)
{
    // Sets the values only: no animation is cancelled, and neither the cells nor the display are
    // told.
    m_selected = selected;
    m_fillOpacity = selected ? 1 : 0;
}

void MVRoundedTableRowView::setEmphasized(bool emphasized)
{
    m_emphasized = emphasized;
    if (!m_selected && m_reservation != 0 && m_suppress) {
        mv_updateCells();
        return;
    }
    mv_updateCells();
    // The cells are updated in any case, but the fill is settled only if that does not break off a
    // selected row's running or announced animation.
    if (!(m_selected
            && (hasSelectionPresentationTransitionInFlight() || effectivePendingSelectionAnimationStyle() != 0))) {
        updateSelectionPresentationAnimated(false);
    }
}

void MVRoundedTableRowView::updateSelectionPresentationAnimated(bool)
{
    // Every caller asks for the settled look; there is nothing to animate towards.
    const bool keep = m_selected && m_suppress;
    const double target = m_selected && !keep ? 1 : 0;
    cancelSelectionAnimations();
    m_reservation = 0;
    m_suppress = keep;
    m_fillOpacity = target;
    mv_needsDisplay();
}

bool MVRoundedTableRowView::releaseSelectionHold()
{
    // With an animation attached, its completion settles the row, so there is nothing to release.
    if (!m_suppress || m_fade.attached || m_reveal.attached) {
        return false;
    }
    restoreSelectionPresentationStatePreservingSelection();
    return true;
}

void MVRoundedTableRowView::restoreSelectionPresentationStatePreservingSelection()
{
    const bool selected = m_selected;
    cancelSelectionAnimations();
    m_reservation = 0;
    m_suppress = false;
    m_fillOpacity = selected ? 1 : 0;
    mv_updateCells();
    mv_needsDisplay();
}

bool MVRoundedTableRowView::setVisuallyHiddenDuringDrag(bool hidden)
{
    if (hidden == m_hiddenDuringDrag) {
        return false;
    }
    // Selection and animations go on as they are; only `paintFill` leaves the fill out.
    m_hiddenDuringDrag = hidden;
    mv_needsDisplay();
    return true;
}

void MVRoundedTableRowView::mv_startContentAnimation(uint64_t kind)
{
    // Comes first, because it resets the kind and the waiting flag set below.
    mv_stopContentAnimation();
    m_contentKind = kind;
    m_awaitingFrame = kind != ContentNone;
    // If the driver cannot work there are no ticks, but the completion timer still brings the row
    // to its final state.
    if (m_driver && m_driver->isWorking()) {
        m_driver->start();
    }
    mv_updateCells();
}

void MVRoundedTableRowView::mv_stopContentAnimation()
{
    if (m_driver) {
        m_driver->stop();
    }
    m_contentKind = ContentNone;
    m_awaitingFrame = false;
}

void MVRoundedTableRowView::mv_tick()
{
    if (!m_selected) {
        mv_stopContentAnimation();
        mv_updateCells();
        return;
    }
    bool running = false;
    const Animation* animated = nullptr;
    if (m_contentKind == ContentReveal) {
        running = hasActiveSelectionRevealAnimation();
        animated = &m_reveal;
    } else if (m_contentKind == ContentFade) {
        running = m_fade.attached;
        animated = &m_fade;
    }
    if (m_awaitingFrame) {
        // A presentation exists once the animation has been shown for one frame.
        const bool presented = animated && animated->attached && m_environment.clock->now() > animated->start;
        if (!presented) {
            if (!running) {
                mv_stopContentAnimation();
                mv_updateCells();
            }
            return;
        }
        m_awaitingFrame = false;
    }
    mv_needsDisplay();
    mv_updateCells();
    if (!running) {
        mv_stopContentAnimation();
        // A second update, because stopping resets the content kind and the cells now read the
        // settled progress.
        mv_updateCells();
    }
}

double MVRoundedTableRowView::selectionContentTextProgressForPoint(QPointF point) const
{
    // While the fill is held, reserved or not yet shown, the text keeps its unselected look.
    if (!m_selected || m_suppress || m_awaitingFrame || (m_reservation != 0 && m_contentKind == ContentNone)) {
        return 0;
    }
    if (m_contentKind == ContentReveal) {
        double scale = std::fabs(presentationSoftMaskScale());
        if (scale <= kRowViewEpsilon) {
            scale = 1;
        }
        const double radius = std::max(m_startRadius, m_targetRadius);
        const double current = std::max(radius * scale, m_startRadius);
        const double m = mv_clampedFeather();
        const double distance = std::hypot(point.x() - m_revealOrigin.x(), point.y() - m_revealOrigin.y());
        // Follows the disc's soft edge: 1 in the solid part, 0 from the rim outwards. With a
        // current radius of 100 and an opaque share of 0.7, a point 70 away gives 1, one 85 away
        // 0.5 and one 100 away 0.
        return 1 - MVSelectionSmoothstep(current * m, current, distance);
    }
    if (m_contentKind == ContentFade) {
        // The text waits until the fill is strong enough to carry it: it starts at opacity 0.48,
        // is halfway at 0.68 and done at 0.88.
        return MVSelectionSmoothstep(0.48, 0.88, presentationFillOpacity());
    }
    return 1;
}

void MVRoundedTableRowView::paintFill(QPainter& painter, const QRectF& rowRect, const QRectF& clip) const
{
    const std::optional<QRectF> fill = fillRect();
    if (!fill || m_hiddenDuringDrag) {
        return;
    }
    const double opacity = presentationFillOpacity();
    if (!(opacity > 0)) {
        return;
    }
    QColor color = effectiveSelectionColor();
    // The colour's own alpha is scaled, not replaced: 0.5 at half opacity paints with 0.25.
    color.setAlphaF(float(color.alphaF() * std::min(opacity, 1.0)));
    // The fill is in row coordinates, whereas `rowRect` and `clip` are in the painter's.
    const QRectF area = fill->translated(rowRect.topLeft()).intersected(clip);
    if (area.isEmpty()) {
        return;
    }
    if (!m_maskInstalled) {
        painter.fillRect(area, color);
        return;
    }
    // The soft disc: opaque to 1 − feather of its radius, clear at the rim and beyond.
    const double radius = presentationRevealRadius();
    if (!(radius > 0)) {
        return;
    }
    const double inner = std::clamp(1 - std::clamp(m_featherFraction, 0.08, 0.48), 0.52, 0.96);
    QRadialGradient gradient(rowRect.topLeft() + m_revealOrigin, radius);
    QColor clear = color;
    // The same colour at zero alpha, so that only the opacity changes across the soft edge; the
    // pad spread keeps everything beyond the rim clear.
    clear.setAlphaF(0);
    gradient.setColorAt(0, color);
    gradient.setColorAt(inner, color);
    gradient.setColorAt(1, clear);
    gradient.setSpread(QGradient::PadSpread);
    painter.fillRect(area, gradient);
}
