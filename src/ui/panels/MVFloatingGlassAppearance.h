#pragma once

// Every colour, alpha, wash and shadow of a floating glass block, as pure functions of five
// inputs: dark or light, the legacy-visuals switch, the floating-block colour (and whether one
// is stored), the floating-block material opacity and the shadow depth. Most alphas are a base
// plus a slope times the fill factor F, 1 without material down to 0.44 at full material, so
// the washes and edges fade as the material takes over. The geometry of the washes and of the
// shadow paths is here too. Any thread (the `Current…` readers read the stored preferences).

#include <QPointF>
#include <QRectF>
#include <array>
#include <vector>

#include "services/MVThemeManager.h"

// The six washes, in stack order.
enum class MVGlassWash { Highlight, Depth, LeftEdge, RightEdge, CornerHighlight, CornerDepth };
inline constexpr int MVGlassWashCount = 6;

struct MVFloatingGlassInputs {
    bool dark = false;
    bool legacy = false;
    bool custom = false; // a floating-block colour is stored
    MVThemeColor solid{0.972, 0.972, 0.972, 1}; // the floating-block colour in effect
    double materialOpacity = 0; // E, effective: 0..0.7
    double maximumMaterialOpacity = 0.7; // Emax
    double boost = 0; // shadow darkness boost
    bool hasCutoutSource = false;
};

// The inputs as stored now, for an appearance and whether a cut-out source is set.
MVFloatingGlassInputs MVCurrentFloatingGlassInputs(bool dark, bool hasCutoutSource);

struct MVFloatingGlassColors {
    double normalizedOpacity = 0; // N
    double opacityCurve = 0; // C
    double fillFactor = 1; // F
    double materialTintStrength = 0; // A1
    double secondWashStrength = 0; // A2
    MVThemeColor base; // B
    std::array<MVThemeColor, 6> bodyStops; // top to bottom
    MVThemeColor materialTint;
    MVThemeColor secondWash;
    MVThemeColor ambientGlowFilm;
    MVThemeColor ambientShadowColor;
    MVThemeColor contactFilm;
    MVThemeColor contactShadowColor;
    // Stops 0 and 1 of each wash; stops 2 and 3 are the same grey at alpha 0.
    std::array<std::array<MVThemeColor, 2>, MVGlassWashCount> bodyWashes;
    std::array<std::array<MVThemeColor, 2>, MVGlassWashCount> effectWashes;
    double effectAlpha = 0; // = E
    bool effectHidden = true; // E ≤ 0.0005
};
MVFloatingGlassColors MVComputeFloatingGlassColors(const MVFloatingGlassInputs& inputs);

inline constexpr std::array<double, 6> MVFloatingGlassBodyLocations{0, 0.08, 0.18, 0.82, 0.92, 1};

// The shared shadow constants (offsets with y up, as the chrome states them).
QPointF MVFloatingGlassSharedAmbientShadowOffset();
double MVFloatingGlassSharedAmbientShadowOpacity();
double MVFloatingGlassSharedAmbientShadowRadius();
QPointF MVFloatingGlassSharedContactShadowOffset();
double MVFloatingGlassSharedContactShadowOpacity();
double MVFloatingGlassSharedContactShadowRadius();

// 2 × the normalised depth: 0..2, 1 at the default depth 0.5.
double MVFloatingGlassShadowDepthScaleForDepth(double depth);
// ((d − 0.5) / 0.5 limited to 0..1)^1.6: 0 up to the default, 1 at depth 1.
double MVFloatingGlassShadowDarknessBoostForDepth(double depth);
// The same of the stored depth.
double MVFloatingGlassShadowDepthScale();
double MVFloatingGlassShadowDarknessBoost();

struct MVLayerShadow {
    double opacity = 0;
    double radius = 0;
    QPointF offset; // y up
};
struct MVFloatingGlassShadows {
    MVLayerShadow ambient;
    MVLayerShadow contact;
};
MVFloatingGlassShadows MVComputeFloatingGlassShadows(double depthScale);

// Normalised insets and gradient locations along an extent (≤ 0.0005: 0, or [0, 1]).
double MVNormalizedInsetForPoints(double points, double extent);
std::vector<double> MVGradientLocationsForLeadingBevel(double bevelPoints, double fadeWidth, double extent);
std::vector<double> MVGradientLocationsForLeadingLine(
    double linePoints, double peakWidth, double fadeWidth, double extent);

// Where the washes lie in a block of w × h with corner radius r, in unit coordinates with y up.
struct MVFloatingGlassWashGeometry {
    QPointF highlightEnd;
    QPointF depthEnd;
    std::vector<double> leftEdgeLocations; // four
    std::vector<double> rightEdgeLocations; // five
    QPointF cornerHighlightStart;
    QPointF cornerDepthStart;
    double cornerRadiusX = 0; // cx
    double cornerRadiusY = 0; // cy
};
MVFloatingGlassWashGeometry MVComputeFloatingGlassWashGeometry(double width, double height, double cornerRadius);

// The shadow paths' rectangles and radii: ambient inset 3 (radius r − 3), contact inset 1 (r − 1).
struct MVInsetRoundedRect {
    QRectF rect;
    double radius = 0;
};
MVInsetRoundedRect MVFloatingGlassAmbientShadowRect(const QRectF& bounds, double cornerRadius);
MVInsetRoundedRect MVFloatingGlassContactShadowRect(const QRectF& bounds, double cornerRadius);
