/*
 * Computes the colours, radii and easing values for the sidebar's selection and keeps no state
 * beyond curves built once. A row's geometry is worked out first from its size and the click
 * point, and the reveal scale for a given time is then read from that geometry. The fade runs on
 * its own clock fraction and needs no geometry. Progress values pass through one clamp, so times
 * before the start or past the end hold the end values.
 */
#include "ui/settings/MVSettingsSelectionDrawing.h"

#include <QEasingCurve>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

double linearised(double c)
{
    // Undoes the sRGB transfer curve, since luminance weights apply to linear light: 0.5 becomes
    // about 0.214.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QEasingCurve bezier(QPointF c1, QPointF c2)
{
    // The segment starts at (0, 0) implicitly, so two control points and the end (1, 1) fix the
    // whole curve.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

} // namespace

double MVSettingsClampedUnitProgress(double value)
{
    // The finite test comes first because std::clamp would hand a NaN back; infinity also gives 0,
    // not 1.
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

double MVSettingsRelativeLuminance(const QColor& colour)
{
    if (!colour.isValid()) {
        return 1.0;
    }
    const QColor rgb = colour.toRgb();
    return 0.2126 * linearised(rgb.redF()) + 0.7152 * linearised(rgb.greenF()) + 0.0722 * linearised(rgb.blueF());
}

bool MVSettingsSelectionNeedsLightForeground(const QColor& colour)
{
    return MVSettingsRelativeLuminance(colour) < 0.48;
}

double MVSettingsSmoothstep(double edge0, double edge1, double x)
{
    // Edges that coincide would divide by zero below, so the step becomes a hard jump at edge1.
    if (std::abs(edge1 - edge0) < kEpsilon) {
        return x >= edge1 ? 1.0 : 0.0;
    }
    // With edges 0.2 and 0.6, x = 0.3 gives t = 0.25 and a result of 0.15625.
    const double t = MVSettingsClampedUnitProgress((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

QColor MVSettingsInterpolatedColor(const QColor& from, const QColor& to, double progress)
{
    const double t = MVSettingsClampedUnitProgress(progress);
    // The ends return the given colours untouched, without conversion or rounding.
    if (t <= 0) {
        return from;
    }
    if (t >= 1) {
        return to;
    }
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    const auto mix = [t](double x, double y) { return static_cast<float>(x + (y - x) * t); };
    return QColor::fromRgbF(
        mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()), mix(a.alphaF(), b.alphaF()));
}

QColor MVSettingsSelectedPrimaryTextColor(const QColor& accentSelection, const QColor& labelColour)
{
    return MVSettingsSelectionNeedsLightForeground(accentSelection) ? QColor(Qt::white) : labelColour;
}

QColor MVSettingsSelectedSecondaryTextColor(const QColor& accentSelection, const QColor& secondaryLabelColour)
{
    if (MVSettingsSelectionNeedsLightForeground(accentSelection)) {
        return QColor::fromRgbF(1, 1, 1, 0.72f);
    }
    QColor colour = secondaryLabelColour;
    // Replaces the label colour's own alpha; it does not multiply it.
    colour.setAlphaF(0.92f);
    return colour;
}

QColor MVSettingsBaseSecondaryTextColor(bool dark)
{
    return dark ? QColor::fromRgbF(0.68f, 0.68f, 0.72f) : QColor::fromRgbF(0.54f, 0.54f, 0.57f);
}

double MVSettingsSoftMaskInnerFraction(double featherFraction)
{
    return std::clamp(1.0 - featherFraction, 0.52, 0.96);
}

MVSettingsRevealGeometry MVSettingsRevealGeometryForRow(QSizeF rowSize, QPointF point, double featherFraction)
{
    MVSettingsRevealGeometry g;
    const double width = std::max(rowSize.width(), 0.0);
    const double height = std::max(rowSize.height(), 0.0);
    // A coordinate that is not finite falls back to the row's middle, each axis on its own.
    const double x = std::isfinite(point.x()) ? point.x() : width / 2;
    const double y = std::isfinite(point.y()) ? point.y() : height / 2;
    g.origin = QPointF(std::clamp(x, 0.0, width), std::clamp(y, 0.0, height));
    g.startRadius = std::max(std::floor(0.12 * height), 4.0);
    for (const QPointF corner : {QPointF(0, 0), QPointF(width, 0), QPointF(0, height), QPointF(width, height)}) {
        g.reach = std::max(g.reach, std::hypot(corner.x() - g.origin.x(), corner.y() - g.origin.y()));
    }
    const double inner = std::max(MVSettingsSoftMaskInnerFraction(featherFraction), 0.01);
    // Dividing by the core's share makes the opaque core, not just the soft edge, cover the
    // farthest corner. A 200 by 40 row clicked at (0, 20) has a reach of about 201; with feather
    // 0.3 that gives 201 / 0.7 + 9.6, about 296.7.
    g.targetRadius = g.reach / inner + std::max(8.0, 0.24 * height);
    g.diameter = std::max(2 * g.targetRadius, 1.0);
    const double target = std::max(g.targetRadius, 0.001);
    g.startScale = std::clamp(g.startRadius / target, 0.001, 1.0);
    g.middleRadius = g.startRadius + (g.targetRadius - g.startRadius) * 0.14;
    g.middleScale = std::clamp(g.middleRadius / target, 0.001, 1.0);
    return g;
}

double MVSettingsRevealScaleAtTime(const MVSettingsRevealGeometry& geometry, double elapsed)
{
    static const QEasingCurve first = bezier(QPointF(0.42, 0), QPointF(0.82, 0.16));
    static const QEasingCurve second = bezier(QPointF(0.12, 0.84), QPointF(0.18, 1.0));
    const double t = MVSettingsClampedUnitProgress(elapsed / MVSettingsSelectionRevealAnimationDuration);
    // The first 18% of the time, about 0.17 s, covers only 14% of the radius growth; the second
    // curve takes over at the same middle scale, so there is no jump.
    if (t < 0.18) {
        const double eased = first.valueForProgress(t / 0.18);
        return geometry.startScale + (geometry.middleScale - geometry.startScale) * eased;
    }
    const double eased = second.valueForProgress((t - 0.18) / 0.82);
    return geometry.middleScale + (1.0 - geometry.middleScale) * eased;
}

double MVSettingsFadeOpacityAtTime(double elapsed)
{
    static const QEasingCurve curve = bezier(QPointF(0.24, 0.72), QPointF(0.18, 1.0));
    // The fade lasts 1.12 s against the reveal's 0.94 s, so the opacity is still rising when the
    // disc reaches full size.
    return curve.valueForProgress(MVSettingsClampedUnitProgress(elapsed / MVSettingsSelectionFadeAnimationDuration));
}
