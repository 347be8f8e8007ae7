#pragma once

// The arithmetic of the settings sidebar's selection: colours readable on the accent band,
// the colours between normal and selected, the smooth steps the text follows, and the
// geometry of the disc that reveals the band from the click point. Pure functions.

#include <QColor>
#include <QPointF>
#include <QSizeF>

inline constexpr double MVSettingsSelectionRevealAnimationDuration = 0.94;
inline constexpr double MVSettingsSelectionFadeAnimationDuration = 1.12;
inline constexpr double MVSettingsSoftMaskFeatherFraction = 0.3;

// 0 for a value that is not finite; else clamped to 0…1.
double MVSettingsClampedUnitProgress(double value);
// WCAG 2 relative luminance of the colour in sRGB; an invalid colour counts as white (1).
double MVSettingsRelativeLuminance(const QColor& colour);
// Light text on the colour: its luminance is below 0.48.
bool MVSettingsSelectionNeedsLightForeground(const QColor& colour);
double MVSettingsSmoothstep(double edge0, double edge1, double x);
// From `from` (progress 0) to `to` (1), component by component in sRGB.
QColor MVSettingsInterpolatedColor(const QColor& from, const QColor& to, double progress);

// Text colours. `labelColour` is the appearance's label colour; `accentSelection` the band.
QColor MVSettingsSelectedPrimaryTextColor(const QColor& accentSelection, const QColor& labelColour);
QColor MVSettingsSelectedSecondaryTextColor(const QColor& accentSelection, const QColor& secondaryLabelColour);
// An unselected subtitle: (0.68, 0.68, 0.72) when dark, (0.54, 0.54, 0.57) when light.
QColor MVSettingsBaseSecondaryTextColor(bool dark);

// The reveal of a row of `rowSize` from `point` (row coordinates).
struct MVSettingsRevealGeometry {
    QPointF origin; // the point clamped into the row
    double reach = 0; // distance to the farthest corner
    double startRadius = 0;
    double targetRadius = 0;
    double diameter = 0; // of the soft mask at full size
    double startScale = 0;
    double middleRadius = 0;
    double middleScale = 0;
};
MVSettingsRevealGeometry MVSettingsRevealGeometryForRow(
    QSizeF rowSize, QPointF point, double featherFraction = MVSettingsSoftMaskFeatherFraction);

// Where the disc's opaque core ends, as a share of its radius: 1 − feather within 0.52…0.96.
double MVSettingsSoftMaskInnerFraction(double featherFraction);

// The reveal's scale at `elapsed` seconds: key frames 0, 0.18 and 1 of the duration through
// the start, middle and full scale, each stretch on its own cubic curve.
double MVSettingsRevealScaleAtTime(const MVSettingsRevealGeometry& geometry, double elapsed);
// The fade's band opacity at `elapsed` seconds.
double MVSettingsFadeOpacityAtTime(double elapsed);
