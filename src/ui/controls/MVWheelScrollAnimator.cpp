/*
 * Turns wheel notches into a smooth glide of a scroll area's vertical bar, with a springy bounce
 * past either end. An accepted event adds its distance to m_remaining and starts the frame driver;
 * each frame takes a share of that distance, moves the bar and reports any overshoot through
 * translationApplied. When glide, bounce and velocity have all died down, the driver stops until
 * the next notch. The bar holds whole numbers only, so the exact offset is kept beside it. The
 * free functions supply the limits and curves.
 */
#include "ui/controls/MVWheelScrollAnimator.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <cmath>

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;
// The glide covers this share of what is left each second (as e^-rate): 95 % in about 0.19 s.
constexpr double kGlideRate = 16;
// The last bit of a glide is gone in one frame.
constexpr double kGlideSnapDistance = 0.5;

// A steady clock does not jump when the system time is set; only differences between its values
// are used.
double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// If the bounds are crossed the maximum wins, where std::clamp would be undefined. NaN passes
// through.
double MVClampCGFloat(double value, double minimum, double maximum)
{
    value = value < minimum ? minimum : value;
    return value > maximum ? maximum : value;
}

// Also works for a falling range: from 10 to 0, the value 4 gives 0.6. Equal ends give 0 instead
// of a division by zero.
double MVInverseLerpClamped(double a, double b, double value)
{
    if (std::abs(b - a) <= kEpsilon) {
        return 0;
    }
    return MVClampCGFloat((value - a) / (b - a), 0, 1);
}

// Flat at both ends: 0.25 gives 0.156 and 0.5 stays 0.5.
double MVSmoothStep(double x)
{
    const double t = MVClampCGFloat(x, 0, 1);
    return t * t * (3 - 2 * t);
}

// Not clamped: a t outside 0 to 1 extrapolates.
double MVLerpCGFloat(double a, double b, double t)
{
    return a + (b - a) * t;
}

// Nearly the identity for small distances and never beyond 108 either way: 108 itself becomes
// about 82.
double MVSoftCappedOverscrollDistance(double x)
{
    if (std::abs(x) <= kEpsilon) {
        return 0;
    }
    return std::copysign(108 * std::tanh(std::abs(x) / 108), x);
}

// Resistance grows with the pull and the result stays below the dimension: 100 over a dimension of
// 400 gives 20800 / 452, about 46.
double MVRubberBandDistance(double x, double dimension)
{
    if (std::abs(x) <= kEpsilon || dimension <= kEpsilon) {
        return 0;
    }
    const double magnitude = std::abs(x);
    return std::copysign((0.52 * magnitude * dimension) / (0.52 * magnitude + dimension), x);
}

// The sign is reversed: past the bottom the overscroll is positive and the translation negative.
// Over a height of 400, 10 gives about -5.1, and 50 would give -24.4 but stops at -20.
double MVDocumentTranslationForOverscrollDistance(double overscroll, double dimension)
{
    return MVClampCGFloat(-MVRubberBandDistance(overscroll, dimension), -20, 20);
}

MVTimerFrameDriver::MVTimerFrameDriver()
    : m_timer(std::make_unique<QTimer>())
{
    // Coarse timers may drift by some percent, which would show as uneven frames at such short
    // intervals.
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { fire(steadySeconds()); });
}

MVTimerFrameDriver::~MVTimerFrameDriver() = default;

void MVTimerFrameDriver::start()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Read at each start, so a changed refresh rate counts from the next glide. No screen, or a
    // rate below 20, means 60 Hz, which rounds to 17 ms.
    const double rate = screen != nullptr && screen->refreshRate() >= 20 ? screen->refreshRate() : 60.0;
    m_timer->setInterval(std::max(1, int(std::lround(1000.0 / rate))));
    m_timer->start();
}

void MVTimerFrameDriver::stop()
{
    m_timer->stop();
}

bool MVTimerFrameDriver::isRunning() const
{
    return m_timer->isActive();
}

MVWheelInput MVWheelInputFromEvent(const QWheelEvent& event)
{
    // Deltas as delivered: they already follow the user's choice of wheel direction.
    MVWheelInput input;
    // A standard notch is 120 units, so a finer wheel that sends 60 yields half a notch.
    input.deltaX = event.angleDelta().x() / 120.0;
    input.deltaY = event.angleDelta().y() / 120.0;
    input.precise = !event.pixelDelta().isNull();
    input.phased = event.phase() != Qt::NoScrollPhase;
    input.timestamp = double(event.timestamp()) / 1000.0;
    return input;
}

// The driver may be null; shouldHandleWheelEvent then refuses everything.
MVWheelScrollAnimator::MVWheelScrollAnimator(QAbstractScrollArea* area, std::unique_ptr<MVFrameDriver> driver)
    : m_area(area)
    , m_driver(std::move(driver))
{
    Q_ASSERT(area != nullptr);
    if (m_driver) {
        connect(m_driver.get(), &MVFrameDriver::frameFired, this, &MVWheelScrollAnimator::displayLinkFiredAtTimestamp);
    }
}

MVWheelScrollAnimator::~MVWheelScrollAnimator()
{
    // The reset below moves nothing on screen any more: its owner is going too.
    blockSignals(true);
    cancelAndReset();
    if (m_driver) {
        m_driver->disconnect(this);
    }
}

double MVWheelScrollAnimator::maximumOffset() const
{
    if (m_area == nullptr) {
        return 0;
    }
    return std::max(double(m_area->verticalScrollBar()->maximum()), 0.0);
}

// While the bar still holds the integer last written, the exact offset is used; any other value
// means something else moved it, and that value wins. Without the fraction, small steps would be
// rounded away: 10.3 is written as 10, and a further 0.3 must reach 10.6, not 10.3.
double MVWheelScrollAnimator::currentOffset() const
{
    if (m_area == nullptr) {
        return 0;
    }
    const int value = m_area->verticalScrollBar()->value();
    return value == m_lastSetValue ? m_exactOffset : double(value);
}

void MVWheelScrollAnimator::mv_setOffset(double offset)
{
    // Both members are set before setValue, whose signal runs slots at once that may ask for the
    // offset.
    m_exactOffset = offset;
    m_lastSetValue = int(std::lround(offset));
    m_area->verticalScrollBar()->setValue(m_lastSetValue);
}

bool MVWheelScrollAnimator::shouldHandleWheelEvent(const MVWheelInput& event) const
{
    if (m_area == nullptr || m_driver == nullptr || !m_driver->isWorking()) {
        return false;
    }
    if (!m_hasVerticalScroller) {
        return false;
    }
    // Input with pixel deltas or scroll phases is refused here, as are mostly sideways movements
    // below.
    if (!event.wheelType || event.precise || event.phased) {
        return false;
    }
    if (std::abs(event.deltaY) <= kEpsilon || std::abs(event.deltaX) > std::abs(event.deltaY)) {
        return false;
    }
    return maximumOffset() > kEpsilon;
}

void MVWheelScrollAnimator::handleWheelEvent(const MVWheelInput& event)
{
    if (!shouldHandleWheelEvent(event)) {
        return;
    }
    // A glide from rest starts with no leftovers; one in progress keeps its velocity and any
    // visible bounce.
    if (!m_active) {
        m_velocity = 0;
        m_remaining = 0;
        m_overscroll = 0;
        m_translation = 0;
    } else if (std::abs(m_overscroll) <= 0.16) {
        m_overscroll = 0;
    }
    // A positive delta goes towards the top, to smaller offsets.
    const double distance = -event.deltaY * notchDistance();
    // A reversal discards what is left: with 80 to go down, a notch of 60 up leaves -60, not 20,
    // so the turn is felt at once. Notches in the same direction add up.
    if (m_remaining * distance < 0) {
        m_remaining = 0;
    }
    m_remaining += distance;
    mv_startDriverIfNeeded();
}

// An explicit line height comes first, then a table's default row height, then the bar's single
// step, at least 1.
double MVWheelScrollAnimator::lineStep() const
{
    if (m_lineScroll > 0) {
        return m_lineScroll;
    }
    if (m_area == nullptr) {
        return 1;
    }
    if (const auto* table = qobject_cast<const QTableView*>(m_area.data())) {
        const double pitch = table->verticalHeader()->defaultSectionSize();
        if (pitch > 0) {
            return pitch;
        }
    }
    return std::max(double(m_area->verticalScrollBar()->singleStep()), 1.0);
}

double MVWheelScrollAnimator::notchDistance() const
{
    // Three lines of 20 make 60 per notch.
    return std::max(QApplication::wheelScrollLines(), 0) * lineStep();
}

void MVWheelScrollAnimator::mv_startDriverIfNeeded()
{
    if (m_driver == nullptr) {
        return;
    }
    m_active = true;
    if (!m_driver->isRunning()) {
        // Zero marks the first frame, which then counts as 1/60 s instead of the whole time spent
        // idle. A driver already running keeps its rhythm.
        m_lastTick = 0;
        m_driver->start();
    }
}

void MVWheelScrollAnimator::mv_stopDriver()
{
    if (m_driver != nullptr && m_driver->isRunning()) {
        m_driver->stop();
    }
}

void MVWheelScrollAnimator::displayLinkFiredAtTimestamp(double timestamp)
{
    if (m_area == nullptr || !m_area->window()->isVisible()) {
        cancelAndReset();
        return;
    }
    const double maximum = maximumOffset();
    // The range may have shrunk since the last frame, so the offset is brought back inside it
    // first.
    const double current = MVClampCGFloat(currentOffset(), 0, maximum);
    if (!m_active) {
        m_overscroll = 0;
        applyVisibleTranslation(0);
        mv_stopDriver();
        return;
    }
    double dt = 1.0 / 60.0;
    if (m_lastTick > 0 && timestamp > m_lastTick) {
        // Capped so that a stalled frame does not cause a leap: a gap of 0.3 s counts as 0.05.
        dt = std::min(timestamp - m_lastTick, 0.05);
    }
    m_lastTick = timestamp;
    double glide = 0;
    if (std::abs(m_remaining) > kEpsilon) {
        // Exponential in dt, so the pace does not depend on the frame rate. At 1/60 s about 23.4 %
        // goes: of 60, 14 now and 46 later.
        glide = std::abs(m_remaining) <= kGlideSnapDistance ? m_remaining
                                                            : m_remaining * (1 - std::exp(-kGlideRate * dt));
        m_remaining -= glide;
    }
    // The earlier overscroll is part of the position. With a maximum of 1000, an offset of 995 and
    // a glide of 14, this is 1009: the bar stops at 1000 and the excess of 9 becomes the bounce.
    const double projected = current + m_overscroll + m_velocity * dt + glide;
    const double target = MVClampCGFloat(projected, 0, maximum);
    const double excess = projected - target;
    m_overscroll = MVSoftCappedOverscrollDistance(excess);
    if (std::abs(excess) > kEpsilon) {
        // Past an end the rest of the way is the rubber band's, a damped spring back to the edge.
        m_remaining = 0;
        m_velocity = m_velocity + (-86 * m_overscroll - 24 * m_velocity) * dt;
    } else {
        m_velocity = m_velocity * std::exp(-12.8 * dt);
        m_overscroll = 0;
    }
    const double translation
        = MVDocumentTranslationForOverscrollDistance(m_overscroll, std::max(double(m_area->viewport()->height()), 1.0));
    if (std::abs(target - current) > kEpsilon) {
        mv_setOffset(target);
    }
    applyVisibleTranslation(translation);
    // All four must be small before the motion ends, since a bounce can pass the edge while still
    // moving fast. The thresholds matter because a decaying value would hardly ever reach exact
    // zero and the driver would keep running.
    if (std::abs(m_remaining) <= kEpsilon && std::abs(m_overscroll) <= 0.16 && std::abs(translation) <= 0.16
        && std::abs(m_velocity) <= 3) {
        m_velocity = 0;
        m_remaining = 0;
        m_overscroll = 0;
        m_active = false;
        applyVisibleTranslation(0);
        mv_stopDriver();
    }
}

void MVWheelScrollAnimator::applyVisibleTranslation(double translation)
{
    // The stored value changes only when the signal is sent, so tiny steps add up until they are
    // worth reporting.
    if (m_area == nullptr || std::abs(m_translation - translation) <= 0.01) {
        return;
    }
    m_translation = translation;
    emit translationApplied(translation);
}

// Ends the motion where it is: the bar keeps its offset, and only the bounce is taken back.
void MVWheelScrollAnimator::cancelAndReset()
{
    mv_stopDriver();
    m_velocity = 0;
    m_remaining = 0;
    m_active = false;
    m_lastTick = 0;
    m_overscroll = 0;
    applyVisibleTranslation(0);
    // The call above skips differences up to 0.01 and does nothing without an area, so zero is set
    // here in any case.
    m_translation = 0;
}
