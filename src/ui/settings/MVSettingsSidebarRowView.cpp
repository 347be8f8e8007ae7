/*
 * Holds one row's selection as a small state machine that is painted from outside. setSelected
 * either settles the band at once or hides it until one of the two animate methods is called.
 * These clear the previous animation, set the starting values and start a repeating timer; mv_tick
 * then derives the reveal scale or band opacity from the elapsed time, and mv_complete settles the
 * row. The start, each tick and the completion ask for a repaint through the callback.
 */
#include "ui/settings/MVSettingsSidebarRowView.h"

#include <cmath>
#include <limits>

namespace {

// Sets only how often a tick comes. Progress follows the clock, so a late tick jumps ahead and
// does not lengthen the animation.
constexpr double kFrameInterval = 1.0 / 60;

} // namespace

MVSettingsSidebarRowView::MVSettingsSidebarRowView(
    std::shared_ptr<MVInterfaceClock> clock, std::function<void()> repaint)
    : m_clock(std::move(clock))
    , m_repaint(std::move(repaint))
    , m_origin(std::nan(""), std::nan(""))
{
}

MVSettingsSidebarRowView::~MVSettingsSidebarRowView()
{
    // The timer's callback holds a bare `this`, so the timer must be stopped before the row goes;
    // with the repaint callback dropped first, nothing can ask to paint a row being destroyed.
    m_repaint = nullptr;
    cancelSelectionAnimations();
}

void MVSettingsSidebarRowView::setSelected(bool selected, int64_t pendingStyle)
{
    m_selected = selected;
    // Comes before the band is set, as a timer still running would overwrite the opacity at its
    // next tick.
    cancelSelectionAnimations();
    if (selected && pendingStyle != 0) {
        // Held back until the coordinator starts the animation.
        m_suppress = true;
        m_bandOpacity = 0;
    } else {
        m_suppress = false;
        m_bandOpacity = selected ? 1 : 0;
    }
    if (m_repaint) {
        m_repaint();
    }
}

void MVSettingsSidebarRowView::cancelSelectionAnimations()
{
    // A completion carrying an earlier number now returns without effect. Band opacity and
    // suppression are not reset here; each caller sets them as it needs.
    ++m_generation;
    m_revealMasked = false;
    m_revealScale = 1;
    m_origin = QPointF(std::nan(""), std::nan(""));
    m_startRadius = 0;
    m_targetRadius = 0;
    mv_stopContentAnimation();
}

void MVSettingsSidebarRowView::animateSelectionRevealFromPoint(QPointF point)
{
    cancelSelectionAnimations();
    if (!m_selected) {
        return;
    }
    // Uses the size last given to setRowSize. The band is fully opaque from the start, because the
    // mask alone does the revealing.
    m_geometry = MVSettingsRevealGeometryForRow(m_size, point);
    m_origin = m_geometry.origin;
    m_startRadius = m_geometry.startRadius;
    m_targetRadius = m_geometry.targetRadius;
    m_suppress = false;
    m_revealMasked = true;
    m_revealScale = m_geometry.startScale;
    m_bandOpacity = 1;
    mv_startContentAnimation(Reveal);
}

void MVSettingsSidebarRowView::animateSelectionFadeIn()
{
    cancelSelectionAnimations();
    if (!m_selected) {
        return;
    }
    m_suppress = false;
    m_bandOpacity = 0;
    mv_startContentAnimation(Fade);
}

double MVSettingsSidebarRowView::currentRevealRadius() const
{
    // The start radius is a floor: with target 200 and start 6, scale 0.01 gives 6, not 2, and
    // scale 0.5 gives 100.
    return m_revealMasked ? std::max(m_targetRadius * m_revealScale, m_startRadius) : 0;
}

void MVSettingsSidebarRowView::mv_startContentAnimation(unsigned kind)
{
    mv_stopContentAnimation();
    m_spentTimer.reset();
    m_kind = kind;
    m_awaitingFrame = kind != None;
    m_animationStart = m_clock->now();
    m_timer = m_clock->scheduleTimer(kFrameInterval, true, [this] { mv_tick(); });
    if (m_repaint) {
        m_repaint();
    }
}

void MVSettingsSidebarRowView::mv_stopContentAnimation()
{
    // The stopped timer is parked, not freed, since this may run inside its own callback, which
    // would be destroyed while executing.
    if (m_timer) {
        m_timer->invalidate();
        m_spentTimer = std::move(m_timer);
    }
    m_kind = None;
    m_awaitingFrame = false;
}

void MVSettingsSidebarRowView::mv_tick()
{
    if (!m_selected) {
        mv_stopContentAnimation();
        if (m_repaint) {
            m_repaint();
        }
        return;
    }
    // The first frame is the animation's first presented state: the text may follow from now.
    m_awaitingFrame = false;
    const double elapsed = m_clock->now() - m_animationStart;
    bool running = false;
    if (m_kind == Reveal) {
        m_revealScale = MVSettingsRevealScaleAtTime(m_geometry, elapsed);
        running = elapsed < MVSettingsSelectionRevealAnimationDuration;
    } else if (m_kind == Fade) {
        m_bandOpacity = MVSettingsFadeOpacityAtTime(elapsed);
        running = elapsed < MVSettingsSelectionFadeAnimationDuration;
    }
    if (m_repaint) {
        m_repaint();
    }
    if (!running) {
        mv_complete(m_generation);
    }
}

void MVSettingsSidebarRowView::mv_complete(uint64_t generation)
{
    if (generation != m_generation) {
        return;
    }
    m_revealMasked = false;
    m_revealScale = 1;
    m_bandOpacity = m_selected ? 1 : 0;
    mv_stopContentAnimation();
    if (m_repaint) {
        m_repaint();
    }
}

double MVSettingsSidebarRowView::selectionContentTextProgressForPoint(QPointF point) const
{
    if (!m_selected || m_suppress || m_awaitingFrame) {
        return 0;
    }
    if (m_kind == None) {
        return 1;
    }
    if (m_kind == Fade) {
        // Text waits for the band: no change up to opacity 0.48, half way at 0.68, fully turned
        // from 0.88.
        return MVSettingsSmoothstep(0.48, 0.88, m_bandOpacity);
    }
    double scale = std::abs(m_revealScale);
    if (scale <= std::numeric_limits<double>::epsilon()) {
        scale = 1;
    }
    const double radius = std::max(m_targetRadius * scale, m_startRadius);
    const double inner = MVSettingsSoftMaskInnerFraction(MVSettingsSoftMaskFeatherFraction);
    const double distance = std::hypot(point.x() - m_origin.x(), point.y() - m_origin.y());
    // Text inside the solid core is fully turned and text outside the disc not at all. With radius
    // 100 and an inner fraction of, say, 0.8, distance 80 gives 1, 90 gives 0.5 and 100 gives 0.
    return 1 - MVSettingsSmoothstep(radius * inner, radius, distance);
}
