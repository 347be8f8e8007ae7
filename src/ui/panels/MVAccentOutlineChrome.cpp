/*
 * Turns bounds, radius and progress into a bar path and an outline path, and draws them. layout()
 * builds both and paint() reads what the last layout left, so a new progress or radius shows after
 * the next layout. A glide is a stored start path plus a value from 0 to 1 that the animation
 * moves; the visible outline is blended from them on demand, which lets a new layout start from
 * the shape on screen.
 */
#include "ui/panels/MVAccentOutlineChrome.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/panels/MVChromeHelpers.h"

double MVNormalizedAnalysisProgress(double value)
{
    if (!std::isfinite(value)) {
        return -1;
    }
    return value >= 0 ? std::min(value, 1.0) : value;
}

bool MVAnalysisProgressChangeIsSignificant(double stored, double normalized)
{
    // The negated comparison makes a NaN difference count as a change.
    return !(std::abs(normalized - stored) <= 0.0001);
}

QRectF MVAccentOutlineRect(const QRectF& bounds)
{
    // Half the pen width on each side keeps the whole stroke inside: 100 × 20 becomes 99 × 19.
    // Bounds of 1 point or less in either direction leave no outline.
    const QRectF inset = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    return inset.width() > 0 && inset.height() > 0 ? inset : QRectF();
}

std::optional<QRectF> MVAccentProgressBarRect(const QRectF& outlineRect, double progress)
{
    if (std::isnan(progress) || progress < 0 || outlineRect.isEmpty()) {
        return std::nullopt;
    }
    QRectF bar = outlineRect;
    bar.setWidth(outlineRect.width() * std::clamp(progress, 0.0, 1.0));
    return bar;
}

bool MVAccentProgressBarIsShown(const std::optional<QRectF>& bar)
{
    // In a 99-point outline, progress 0.005 gives 0.495 points and stays hidden; 0.006 gives 0.594
    // and shows.
    return bar && bar->width() > 0.5;
}

MVAccentChromeColors MVAccentChromeColorsFor(const MVThemeColor& accent, bool dark, double lightStrokeAlpha)
{
    return {accent.withAlpha(dark ? 0.78 : lightStrokeAlpha), accent.withAlpha(dark ? 0.18 : 0.13)};
}

QPainterPath MVInterpolatedPath(const QPainterPath& from, const QPainterPath& to, double t)
{
    // Points can be paired only between equal element lists. A square-cornered path has no curves,
    // so a change between square and rounded corners jumps to the end shape.
    if (from.elementCount() != to.elementCount()) {
        return to;
    }
    for (int i = 0; i < from.elementCount(); ++i) {
        if (from.elementAt(i).type != to.elementAt(i).type) {
            return to;
        }
    }
    const double f = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    QPainterPath result = to;
    for (int i = 0; i < to.elementCount(); ++i) {
        const QPainterPath::Element a = from.elementAt(i);
        const QPainterPath::Element b = to.elementAt(i);
        result.setElementPositionAt(i, a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f);
    }
    return result;
}

MVAccentOutlineChrome::MVAccentOutlineChrome(double cornerRadius, std::function<void()> repaint)
    : m_cornerRadius(cornerRadius)
    , m_repaint(std::move(repaint))
    , m_outlineAnimation(std::make_unique<MVInterfaceAnimation>(nullptr))
{
}

MVAccentOutlineChrome::~MVAccentOutlineChrome() = default;

void MVAccentOutlineChrome::setClock(std::shared_ptr<MVInterfaceClock> clock)
{
    m_outlineAnimation = std::make_unique<MVInterfaceAnimation>(std::move(clock));
    // The replaced animation may have been in mid-glide, so the state returns to rest and the
    // outline shows its end path.
    m_animationFrom.reset();
    m_animationValue = 1;
}

bool MVAccentOutlineChrome::setAnalysisProgress(double value)
{
    const double normalized = MVNormalizedAnalysisProgress(value);
    // The comparison is with the last stored value, so dropped small steps add up: from 0.5,
    // 0.50005 is ignored but 0.5002 is stored.
    if (!MVAnalysisProgressChangeIsSignificant(m_progress, normalized)) {
        return false;
    }
    m_progress = normalized;
    return true;
}

std::optional<QPainterPath> MVAccentOutlineChrome::outlinePresentationPath() const
{
    if (m_animationFrom && m_outlinePath && isOutlineAnimating()) {
        return MVInterpolatedPath(*m_animationFrom, *m_outlinePath, m_animationValue);
    }
    return m_outlinePath;
}

bool MVAccentOutlineChrome::isOutlineAnimating() const
{
    return m_outlineAnimation->isRunning();
}

void MVAccentOutlineChrome::layout(const QRectF& bounds, bool animateOutline)
{
    const QRectF outlineRect = MVAccentOutlineRect(bounds);

    m_progressBar = MVAccentProgressBarRect(outlineRect, m_progress);
    m_progressPath
        = m_progressBar ? MVCreateRoundedRectPath(*m_progressBar, m_cornerRadius, MVAllCorners) : std::nullopt;
    m_progressHidden = !m_progressPath || !MVAccentProgressBarIsShown(m_progressBar);

    const std::optional<QPainterPath> target = MVCreateRoundedRectPath(outlineRect, m_cornerRadius, MVAllCorners);
    // Read before the animation state and m_outlinePath are overwritten, since all of them enter
    // the blend. Halfway from 99 to 199 points wide the outline shows 149; a layout to 299 then
    // glides from 149.
    const std::optional<QPainterPath> current = outlinePresentationPath();
    if (animateOutline && current && target && *current != *target) {
        m_animationFrom = current;
        m_animationValue = 0;
        m_outlineAnimation->start(
            0, 1, MVTempoChromeOutlineAnimationDuration, MVTempoChromeOutlineTimingFunction(),
            [this](double value) {
                m_animationValue = value;
                if (m_repaint) {
                    m_repaint();
                }
            },
            [this] {
                m_animationFrom.reset();
                m_animationValue = 1;
            });
    } else if (!animateOutline || !target) {
        // A hidden host or a vanished outline ends the glide at once. A first layout of a visible
        // host takes neither branch, as there is no earlier shape to glide from.
        m_outlineAnimation->cancel();
        m_animationFrom.reset();
        m_animationValue = 1;
    }
    m_outlinePath = target;
}

void MVAccentOutlineChrome::paint(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The bar goes first so that the outline stays on top of it.
    if (!m_progressHidden && m_progressPath) {
        painter.fillPath(*m_progressPath, MVQColor(m_colors.fill));
    }
    if (const std::optional<QPainterPath> outline = outlinePresentationPath()) {
        QPen pen(MVQColor(m_colors.stroke));
        pen.setWidthF(1);
        painter.strokePath(*outline, pen);
    }
    painter.restore();
}
