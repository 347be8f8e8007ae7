#include "ui/controls/MVWheelScrollAnimator.h"

#include <QAbstractScrollArea>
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
constexpr double kMaximumSpeed = 1780;

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

double MVClampCGFloat(double value, double minimum, double maximum)
{
    value = value < minimum ? minimum : value;
    return value > maximum ? maximum : value;
}

double MVInverseLerpClamped(double a, double b, double value)
{
    if (std::abs(b - a) <= kEpsilon) {
        return 0;
    }
    return MVClampCGFloat((value - a) / (b - a), 0, 1);
}

double MVSmoothStep(double x)
{
    const double t = MVClampCGFloat(x, 0, 1);
    return t * t * (3 - 2 * t);
}

double MVLerpCGFloat(double a, double b, double t)
{
    return a + (b - a) * t;
}

double MVSoftCappedOverscrollDistance(double x)
{
    if (std::abs(x) <= kEpsilon) {
        return 0;
    }
    return std::copysign(108 * std::tanh(std::abs(x) / 108), x);
}

double MVRubberBandDistance(double x, double dimension)
{
    if (std::abs(x) <= kEpsilon || dimension <= kEpsilon) {
        return 0;
    }
    const double magnitude = std::abs(x);
    return std::copysign((0.52 * magnitude * dimension) / (0.52 * magnitude + dimension), x);
}

double MVDocumentTranslationForOverscrollDistance(double overscroll, double dimension)
{
    return MVClampCGFloat(-MVRubberBandDistance(overscroll, dimension), -20, 20);
}

MVTimerFrameDriver::MVTimerFrameDriver()
    : m_timer(std::make_unique<QTimer>())
{
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { fire(steadySeconds()); });
}

MVTimerFrameDriver::~MVTimerFrameDriver() = default;

void MVTimerFrameDriver::start()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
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
    input.deltaX = event.angleDelta().x() / 120.0;
    input.deltaY = event.angleDelta().y() / 120.0;
    input.precise = !event.pixelDelta().isNull();
    input.phased = event.phase() != Qt::NoScrollPhase;
    input.timestamp = double(event.timestamp()) / 1000.0;
    return input;
}

MVWheelScrollAnimator::MVWheelScrollAnimator(QAbstractScrollArea* area, std::unique_ptr<MVFrameDriver> driver)
    : m_area(area)
    , m_driver(std::move(driver))
{
    Q_ASSERT(area != nullptr);
    if (m_driver) {
        m_driver->setCallback([this](double timestamp) { displayLinkFiredAtTimestamp(timestamp); });
    }
}

MVWheelScrollAnimator::~MVWheelScrollAnimator()
{
    m_translationHandler = nullptr;
    cancelAndReset();
    if (m_driver) {
        m_driver->setCallback(nullptr);
    }
}

double MVWheelScrollAnimator::maximumOffset() const
{
    if (m_area == nullptr) {
        return 0;
    }
    return std::max(double(m_area->verticalScrollBar()->maximum()), 0.0);
}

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
    if (!m_active) {
        m_velocity = 0;
        m_overscroll = 0;
        m_translation = 0;
        m_cadence = 0;
    } else if (std::abs(m_overscroll) <= 0.16) {
        m_overscroll = 0;
    }
    const double step = stepDistance();
    const double impulse = impulseForWheelEvent(event, step);
    m_velocity = MVClampCGFloat(m_velocity + impulse, -kMaximumSpeed, kMaximumSpeed);
    mv_startDriverIfNeeded();
}

double MVWheelScrollAnimator::stepDistanceForRowPitch(double rowPitch, double verticalLineScroll)
{
    double base = verticalLineScroll <= 0 ? 13.0 : verticalLineScroll;
    if (rowPitch > 0) {
        base = std::max(base, 0.48 * rowPitch);
    }
    return MVClampCGFloat(base, 13, 22);
}

double MVWheelScrollAnimator::stepDistance() const
{
    double pitch = 0;
    if (const auto* table = qobject_cast<const QTableView*>(m_area.data())) {
        pitch = table->verticalHeader()->defaultSectionSize();
    }
    return stepDistanceForRowPitch(pitch, m_lineScroll);
}

double MVWheelScrollAnimator::impulseForWheelEvent(const MVWheelInput& event, double step)
{
    const bool hasPrevious = m_lastInput > 0;
    double interval = 0.165;
    if (hasPrevious) {
        interval = MVClampCGFloat(event.timestamp - m_lastInput, 0.001, 0.26);
    }
    m_lastInput = event.timestamp;
    const double density = MVSmoothStep(1 - MVInverseLerpClamped(0.028, 0.165, interval));
    if (!hasPrevious || interval >= 0.26) {
        m_cadence = 0.38 * density;
    } else {
        const double decayed = m_cadence * std::exp(-7.4 * interval);
        m_cadence = MVClampCGFloat(decayed + (1 - decayed) * density * 0.74, 0, 1);
    }
    const double cadenceGain = MVLerpCGFloat(0.58, 1.62, MVSmoothStep(m_cadence));
    const double magnitudeGain = MVClampCGFloat(std::pow(std::abs(event.deltaY), 0.82), 0.68, 1.8);
    const double speedRatio = MVClampCGFloat(std::abs(m_velocity) / kMaximumSpeed, 0, 1);
    const double headroom = 0.44 + 0.56 * std::sqrt(std::max(1 - speedRatio, 0.0));
    return -(event.deltaY * step * 23 * magnitudeGain * cadenceGain * headroom);
}

void MVWheelScrollAnimator::mv_startDriverIfNeeded()
{
    if (m_driver == nullptr) {
        return;
    }
    m_active = true;
    if (!m_driver->isRunning()) {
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
    const double current = MVClampCGFloat(currentOffset(), 0, maximum);
    if (!m_active) {
        m_overscroll = 0;
        applyVisibleTranslation(0);
        mv_stopDriver();
        return;
    }
    double dt = 1.0 / 60.0;
    if (m_lastTick > 0 && timestamp > m_lastTick) {
        dt = std::min(timestamp - m_lastTick, 0.05);
    }
    m_lastTick = timestamp;
    const double projected = current + m_overscroll + m_velocity * dt;
    const double target = MVClampCGFloat(projected, 0, maximum);
    const double excess = projected - target;
    m_overscroll = MVSoftCappedOverscrollDistance(excess);
    if (std::abs(excess) > kEpsilon) {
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
    if (std::abs(m_overscroll) <= 0.16 && std::abs(translation) <= 0.16 && std::abs(m_velocity) <= 3) {
        m_velocity = 0;
        m_overscroll = 0;
        m_active = false;
        m_cadence = 0;
        applyVisibleTranslation(0);
        mv_stopDriver();
    }
}

void MVWheelScrollAnimator::applyVisibleTranslation(double translation)
{
    if (m_area == nullptr || std::abs(m_translation - translation) <= 0.01) {
        return;
    }
    m_translation = translation;
    if (m_translationHandler) {
        m_translationHandler(translation);
    }
}

void MVWheelScrollAnimator::cancelAndReset()
{
    mv_stopDriver();
    m_velocity = 0;
    m_active = false;
    m_lastTick = 0;
    m_overscroll = 0;
    m_cadence = 0;
    m_lastInput = 0;
    applyVisibleTranslation(0);
    m_translation = 0;
}
