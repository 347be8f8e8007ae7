/*
 * Draws a horizontal slider and runs its mouse, wheel and knob animation while keeping a double
 * value beside QSlider's integer position. User input changes the position, and the valueChanged
 * handler derives the double from it; setDoubleValue goes the other way and raises
 * m_settingPosition so that the handler stays out. The free geometry functions serve both painting
 * and hit testing, which keeps the knob under the pointer. They work from the leading edge:
 * painting mirrors the painter for right-to-left layouts and the mouse methods mirror the point.
 * The knob's growth runs on a replaceable clock and affects only drawing.
 */
#include "ui/controls/MVAccentSlider.h"
#include "ui/controls/MVQColor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "services/MVThemeManager.h"
#include "ui/controls/MVNotificationSignal.h"

namespace {

// QSlider holds integers: the double value is mirrored onto this many steps.
constexpr int kPositionSteps = 10000;
// Sets only how often the knob is redrawn. Progress is read from the clock, so a late tick jumps
// ahead and does not lengthen the animation.
constexpr double kKnobFrameInterval = 1.0 / 90;

} // namespace

bool MVAccentSliderRectIsFinite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height());
}

// Fast at first and slow at the end: 0.5 gives 1 - 0.5^5 = 0.96875. NaN has to be caught first
// because clamp would pass it through.
double MVEaseOutQuint(double t)
{
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    const double rest = 1 - t;
    return 1 - rest * rest * rest * rest * rest;
}

// The stretch the knob's centre travels: half a knob is taken off each end so that the knob stays
// inside at both extremes. Bounds too narrow for that are used whole.
QRectF MVAccentSliderBaseTrackRectForBounds(const QRectF& bounds)
{
    const QRectF bar = bounds.adjusted(kMVAccentSliderKnobWidth / 2, 0, -kMVAccentSliderKnobWidth / 2, 0);
    if (!MVAccentSliderRectIsFinite(bar) || bar.isEmpty()) {
        return bounds;
    }
    return bar;
}

QRectF MVAccentSliderTrackRectForBounds(const QRectF& bounds)
{
    // One unit shorter than the knob's path at each end, with the top rounded down to a whole
    // coordinate.
    const auto trackFor = [](const QRectF& base) {
        return QRectF(base.x() + 1, std::floor(base.y() + base.height() / 2 - kMVAccentSliderTrackHeight / 2),
            std::max(base.width() - 2, 0.0), kMVAccentSliderTrackHeight);
    };
    QRectF base = MVAccentSliderBaseTrackRectForBounds(bounds);
    if (!MVAccentSliderRectIsFinite(base)) {
        base = bounds;
    }
    const QRectF track = trackFor(base);
    return MVAccentSliderRectIsFinite(track) ? track : trackFor(bounds);
}

QRectF MVAccentSliderKnobRectForBounds(const QRectF& bounds, double fraction)
{
    const QRectF bar = MVAccentSliderBaseTrackRectForBounds(bounds);
    const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const double centreX = bar.x() + f * bar.width();
    // The height comes from the track's rounded rectangle, so that knob and track share one centre
    // line.
    const double centreY = MVAccentSliderTrackRectForBounds(bounds).center().y();
    return {centreX - kMVAccentSliderKnobWidth / 2, centreY - kMVAccentSliderKnobHeight / 2, kMVAccentSliderKnobWidth,
        kMVAccentSliderKnobHeight};
}

std::vector<QRectF> MVAccentSliderTickMarkRectsForBounds(const QRectF& bounds, int count)
{
    std::vector<QRectF> marks;
    if (count < 1) {
        return marks;
    }
    const QRectF bar = MVAccentSliderBaseTrackRectForBounds(bounds);
    // The knob's bottom edge is the same at every fraction, so 0 serves for all marks.
    const double top = MVAccentSliderKnobRectForBounds(bounds, 0).bottom() + 2;
    marks.reserve(static_cast<size_t>(count));
    for (int index = 0; index < count; ++index) {
        // A single mark stands in the middle, which also avoids dividing by zero. Five marks get
        // 0, 0.25, 0.5, 0.75 and 1.
        const double fraction = count == 1 ? 0.5 : static_cast<double>(index) / (count - 1);
        // The pixel column the knob centre stands in, so each mark is one crisp column.
        const double x = std::floor(bar.x() + fraction * bar.width());
        marks.emplace_back(x, top, 1.0, kMVAccentSliderTickMarkHeight);
    }
    return marks;
}

double MVAccentSliderFilledWidthForBounds(const QRectF& bounds, double fraction)
{
    const QRectF track = MVAccentSliderTrackRectForBounds(bounds);
    // The fill ends under the knob's centre but is measured from the track, which starts one unit
    // after the bar. For a bar 100 wide, fraction 0 gives -1, clamped to 0; 0.5 gives 49; 1 gives
    // 99, clamped to the track's 98.
    const double width = MVAccentSliderKnobRectForBounds(bounds, fraction).center().x() - track.x();
    if (!MVAccentSliderRectIsFinite(track) || !std::isfinite(width)) {
        return 0;
    }
    return std::floor(std::clamp(width, 0.0, track.width()));
}

MVAccentSlider::MVAccentSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , m_clock(MVMakeSystemInterfaceClock())
{
    setRange(0, kPositionSteps);
    setSingleStep(static_cast<int>(std::lround(kPositionSteps * kMVAccentSliderStepFraction)));
    setPageStep(static_cast<int>(std::lround(kPositionSteps * kMVAccentSliderPageFraction)));
    setAttribute(Qt::WA_Hover);
    // Runs for each change of the integer position. With a range of 0 to 2, position 2500 gives
    // 0.5. Only this path emits userChangedDoubleValue, so a listener can tell input from a value
    // set by code.
    connect(this, &QAbstractSlider::valueChanged, this, [this](int position) {
        if (m_settingPosition) {
            return;
        }
        // Moved by the user or a key: the double follows the integer position.
        m_doubleValue = m_minimumValue + (m_maximumValue - m_minimumValue) * (double(position) / kPositionSteps);
        emit doubleValueChanged(m_doubleValue);
        emit userChangedDoubleValue(m_doubleValue);
        update();
    });
    connect(&MVNotificationSignal::named(MVAccentThemeDidChangeNotification), &MVNotificationSignal::posted, this,
        [this] { update(); });
}

MVAccentSlider::~MVAccentSlider()
{
    // The timer's callback holds a bare this, so it is invalidated before the members go.
    mv_stopKnobTimer();
}

void MVAccentSlider::setInterfaceClock(std::shared_ptr<MVInterfaceClock> clock)
{
    // A resize under way ends where it was going: its start is a time of the old clock.
    if (m_knobTimer) {
        mv_stopKnobTimer();
        m_knobVisualScale = m_knobAnimationTargetScale;
        update();
    }
    // A null argument gets a system clock, because animateKnobToScale uses m_clock without a
    // check.
    m_clock = clock ? std::move(clock) : MVMakeSystemInterfaceClock();
}

double MVAccentSlider::valueFraction() const
{
    const double span = m_maximumValue - m_minimumValue;
    // Minimum and maximum may be equal, and the division below would then be by zero.
    if (!(span > 0)) {
        return 0;
    }
    return std::clamp((m_doubleValue - m_minimumValue) / span, 0.0, 1.0);
}

void MVAccentSlider::setDoubleRange(double minimum, double maximum)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || maximum < minimum) {
        return;
    }
    m_minimumValue = minimum;
    m_maximumValue = maximum;
    // Applies the old value to the new range: it is clamped if need be, and the position is worked
    // out again. A value of 0.5 stands at 5000 in 0 to 1 and at 2500 in 0 to 2.
    setDoubleValue(m_doubleValue);
}

void MVAccentSlider::setDoubleValue(double value)
{
    // Never let a NaN or an infinity near the integer position.
    if (!std::isfinite(value)) {
        value = m_minimumValue;
    }
    value = std::clamp(value, m_minimumValue, m_maximumValue);
    const bool changed = value != m_doubleValue;
    m_doubleValue = value;
    // setValue calls the valueChanged handler before it returns. Without the flag the handler
    // would replace the exact value by the rounded one: 0.12344 in 0 to 1 gives position 1234,
    // which reads back as 0.1234.
    m_settingPosition = true;
    setValue(static_cast<int>(std::lround(valueFraction() * kPositionSteps)));
    m_settingPosition = false;
    // Compares the doubles, so a change too small to move the integer position is still reported.
    if (changed) {
        emit doubleValueChanged(m_doubleValue);
    }
    update();
}

// The 2 between knob and mark is the same gap as in MVAccentSliderTickMarkRectsForBounds; the two
// have to change together.
QSize MVAccentSlider::sizeHint() const
{
    // Marks need room below the knob; the track stays centred, so the height grows both ways.
    const int withMarks = static_cast<int>(2 * (kMVAccentSliderKnobHeight / 2 + 2 + kMVAccentSliderTickMarkHeight));
    return {160, m_numberOfTickMarks > 0 ? withMarks : 22};
}

void MVAccentSlider::setNumberOfTickMarks(int count)
{
    count = std::max(count, 0);
    if (count == m_numberOfTickMarks) {
        return;
    }
    m_numberOfTickMarks = count;
    updateGeometry();
    update();
}

void MVAccentSlider::mv_stopKnobTimer()
{
    if (m_knobTimer) {
        m_knobTimer->invalidate();
        // The tick may be running from this timer: freed at the next start or with the slider.
        m_spentKnobTimer = std::move(m_knobTimer);
    }
}

void MVAccentSlider::animateKnobToScale(double scale, double duration)
{
    mv_stopKnobTimer();
    // Starts from the scale now shown, so a release while the knob is still growing turns back
    // without a jump.
    m_knobAnimationStartScale = m_knobVisualScale;
    m_knobAnimationTargetScale = scale;
    // The tick divides by the duration, so zero, negative and NaN durations become a very short
    // one.
    m_knobAnimationDuration = std::max(std::isnan(duration) ? 0.0 : duration, 0.001);
    m_knobAnimationStartTime = m_clock->now();
    m_spentKnobTimer.reset();
    m_knobTimer = m_clock->scheduleTimer(kKnobFrameInterval, true, [this] { mv_knobAnimationTick(); });
    // Must come after m_knobTimer is set, since the tick does nothing without a timer.
    mv_knobAnimationTick();
}

void MVAccentSlider::mv_knobAnimationTick()
{
    // A stopped animation has no timer here, so a late call cannot move the scale again.
    if (m_knobTimer == nullptr) {
        return;
    }
    const double progress = (m_clock->now() - m_knobAnimationStartTime) / m_knobAnimationDuration;
    if (progress >= 1) {
        m_knobVisualScale = m_knobAnimationTargetScale;
        mv_stopKnobTimer();
    } else {
        // Halfway from 1 to 1.18 the eased progress is 0.96875, which gives a scale of 1.174375.
        m_knobVisualScale = m_knobAnimationStartScale
            + (m_knobAnimationTargetScale - m_knobAnimationStartScale) * MVEaseOutQuint(progress);
    }
    update();
}

void MVAccentSlider::mv_setValueFromPosition(double x)
{
    // The reverse of MVAccentSliderKnobRectForBounds, on the same bar: with a bar from 10 to 110,
    // x = 35 gives 0.25 and position 2500. m_settingPosition stays false, so the move counts as
    // the user's.
    const QRectF bar = MVAccentSliderBaseTrackRectForBounds(QRectF(rect()));
    const double fraction = bar.width() > 0 ? std::clamp((x - bar.x()) / bar.width(), 0.0, 1.0) : 0.0;
    setSliderPosition(static_cast<int>(std::lround(fraction * kPositionSteps)));
}

QPointF MVAccentSlider::mv_leadingPoint(const QPointF& point) const
{
    // Matches the mirroring in paintEvent: in a width of 200, a pointer at 30 becomes 170.
    return isRightToLeft() ? QPointF(width() - point.x(), point.y()) : point;
}

void MVAccentSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QSlider::mousePressEvent(event);
        return;
    }
    event->accept();
    animateKnobToScale(1.18, 0.14);
    const QRectF knob = knobRect();
    const QPointF point = mv_leadingPoint(event->position());
    // Grabbing the knob keeps it under the pointer; a press on the bar moves it there first.
    m_dragOffset = knob.contains(point) ? point.x() - knob.center().x() : 0.0;
    // Has to be set for the drag to go on, because the move and release handlers test it. For a
    // knob centred at 50 and pressed at 53 the offset is 3, so the position is taken from 50 and
    // the knob does not jump.
    setSliderDown(true);
    mv_setValueFromPosition(point.x() - m_dragOffset);
}

void MVAccentSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!isSliderDown()) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    event->accept();
    mv_setValueFromPosition(mv_leadingPoint(event->position()).x() - m_dragOffset);
}

void MVAccentSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button leaves the drag going. The position is not read again here; the
    // last press or move has already set it.
    if (event->button() != Qt::LeftButton || !isSliderDown()) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    setSliderDown(false);
    animateKnobToScale(1.0, 0.18);
}

void MVAccentSlider::wheelEvent(QWheelEvent* event)
{
    // One step a notch (Qt's sliders move the desktop's wheel lines of steps: 3 here).
    const QPoint angle = event->angleDelta();
    // The stronger axis decides, and the horizontal one has its sign turned.
    int delta = std::abs(angle.x()) > std::abs(angle.y()) ? -angle.x() : angle.y();
    if (event->inverted()) {
        delta = -delta;
    }
    if (delta == 0) {
        event->ignore();
        return;
    }
    if ((m_wheelRemainder < 0) != (delta < 0)) {
        m_wheelRemainder = 0; // turned back: a new count
    }
    m_wheelRemainder += delta;
    // Qt reports 120 for one wheel notch, and finer devices send less at a time. Three deltas of
    // 50 add up to 150, which makes one notch and leaves 30; the division rounds towards zero, so
    // the same holds downwards.
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches == 0) {
        // Part of a notch is accepted though nothing moves yet, so that a parent does not scroll
        // while the count builds up.
        event->accept();
        return;
    }
    const bool paging = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const int step = paging ? pageStep() : singleStep();
    const int before = value();
    // Goes through the valueChanged handler without the flag, so a wheel step is reported as a
    // user change.
    setValue(std::clamp(before + notches * step, minimum(), maximum()));
    // At an end the wheel goes on to what lies below.
    event->setAccepted(value() != before);
}

void MVAccentSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (isRightToLeft()) {
        // Drawn from the leading edge: mirrored, the minimum at the right end.
        painter.translate(width(), 0);
        // Together with the shift this maps x to width - x for everything drawn below, so none of
        // the geometry needs a right-to-left case.
        painter.scale(-1, 1);
    }
    const QRectF bounds(rect());
    const QRectF track = MVAccentSliderTrackRectForBounds(bounds);

    QColor trackColour = palette().color(QPalette::WindowText);
    trackColour.setAlphaF(0.24f);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, kMVAccentSliderTrackCornerRadius, kMVAccentSliderTrackCornerRadius);
    painter.fillPath(trackPath, trackColour);

    // Painted over the full track with the same corner radius, so that the two shapes agree at the
    // leading end.
    const double filled = MVAccentSliderFilledWidthForBounds(bounds, valueFraction());
    if (filled > 0) {
        QPainterPath fillPath;
        fillPath.addRoundedRect(QRectF(track.x(), track.y(), filled, track.height()), kMVAccentSliderTrackCornerRadius,
            kMVAccentSliderTrackCornerRadius);
        painter.fillPath(fillPath, MVQColor(MVThemeManager::sharedManager().accentProgressColor()));
    }

    QColor markColour = palette().color(QPalette::WindowText);
    markColour.setAlphaF(0.45f);
    // Drawn before the knob, so that the knob and its shadow lie on top.
    for (const QRectF& mark : tickMarkRects()) {
        painter.fillRect(mark, markColour);
    }

    const QPointF centre = knobRect().center();
    // Applied around the centre, so the knob grows evenly on all sides and its middle keeps
    // marking the value.
    const double s = m_knobVisualScale;
    const QRectF knob(centre.x() - kMVAccentSliderKnobWidth * s / 2, centre.y() - kMVAccentSliderKnobHeight * s / 2,
        kMVAccentSliderKnobWidth * s, kMVAccentSliderKnobHeight * s);
    // Scaled with the knob, which keeps its corners rounded in the same proportion while it grows.
    const double radius = kMVAccentSliderKnobHeight / 2 * s;
    // A soft shadow one point below the knob: a few widening rings of faint black.
    for (int ring = 3; ring >= 0; --ring) {
        QPainterPath shadow;
        // The rings grow by 2.7, 1.8, 0.9 and 0. Each has an alpha of 0.04 and covers the smaller
        // ones, so the shadow is densest, at about 0.15, where all four overlap and fades
        // outwards.
        const double grow = 0.9 * ring;
        shadow.addRoundedRect(knob.translated(0, 1).adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        painter.fillPath(shadow, QColor::fromRgbF(0, 0, 0, 0.16f / 4));
    }
    QPainterPath knobPath;
    knobPath.addRoundedRect(knob, radius, radius);
    painter.fillPath(knobPath, QColor::fromRgbF(1, 1, 1, 0.98f));
    painter.strokePath(knobPath, QPen(QColor::fromRgbF(1, 1, 1, 0.55f), 0.5));
}
