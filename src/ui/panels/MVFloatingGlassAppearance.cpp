/*
 * Works out the colours, shadow values and gradient geometry of a floating glass panel as plain
 * values and draws nothing itself. Stored preferences and theme state are gathered into one input
 * struct, and the colour computation works from that struct alone, so it can be run for settings
 * that are not the stored ones. The stored shadow depth acts along two paths: a darkness boost
 * that travels in the inputs and raises shadow alpha, and a depth scale that multiplies shadow
 * opacity, radius and offset. The wash geometry depends only on width, height and corner radius,
 * and is given as fractions of the panel's extent.
 */
#include "ui/panels/MVFloatingGlassAppearance.h"

#include <algorithm>
#include <cmath>

#include "foundation/MVStoredPreferences.h"
#include "foundation/MVWindowChromeCompatibility.h"
#include "ui/panels/MVChromeHelpers.h"

namespace {

// A blend fraction or alpha: base (legacy / current) + slope × F, for dark and light.
struct Ramp {
    double darkLegacy, darkBase, darkSlope, lightLegacy, lightBase, lightSlope;
    // Legacy mode swaps only the base; the slope is shared. With kBodyStop0, dark and not legacy,
    // a fill of 1 gives 0.04 + 0.032 = 0.072, and a fill of 0.44 gives about 0.054.
    double at(bool dark, bool legacy, double fill) const
    {
        if (dark) {
            return (legacy ? darkLegacy : darkBase) + darkSlope * fill;
        }
        return (legacy ? lightLegacy : lightBase) + lightSlope * fill;
    }
};

constexpr Ramp kBodyStop0{0.032, 0.04, 0.032, 0.072, 0.088, 0.046};
constexpr Ramp kBodyStop1{0.008, 0.012, 0.01, 0.014, 0.02, 0.014};
constexpr Ramp kBodyStop4{0.02, 0.028, 0.018, 0.008, 0.012, 0.01};
constexpr Ramp kBodyStop5{0.082, 0.106, 0.06, 0.026, 0.036, 0.028};

// Stops 0 and 1 of each wash, in wash order.
constexpr std::array<std::array<Ramp, 2>, MVGlassWashCount> kBodyWashes{{
    {{{0.03, 0.04, 0.026, 0.05, 0.068, 0.042}, {0.007, 0.01, 0.01, 0.012, 0.018, 0.014}}},
    {{{0.092, 0.12, 0.082, 0.024, 0.034, 0.03}, {0.024, 0.034, 0.03, 0.008, 0.012, 0.014}}},
    {{{0.05, 0.068, 0.042, 0.074, 0.098, 0.06}, {0.018, 0.026, 0.02, 0.026, 0.036, 0.028}}},
    {{{0.114, 0.148, 0.094, 0.04, 0.054, 0.046}, {0.03, 0.042, 0.034, 0.011, 0.016, 0.016}}},
    {{{0.104, 0.142, 0.088, 0.142, 0.186, 0.112}, {0.034, 0.048, 0.038, 0.05, 0.068, 0.052}}},
    {{{0.188, 0.246, 0.16, 0.074, 0.098, 0.082}, {0.068, 0.092, 0.074, 0.026, 0.036, 0.036}}},
}};
// Same layout as kBodyWashes: the row is the wash index, the column the stop. Both tables are read
// with one index, so their rows must stay in the same order as MVGlassWash.
constexpr std::array<std::array<Ramp, 2>, MVGlassWashCount> kEffectWashes{{
    {{{0.024, 0.032, 0.02, 0.038, 0.052, 0.028}, {0.006, 0.008, 0.008, 0.01, 0.014, 0.012}}},
    {{{0.078, 0.102, 0.06, 0.018, 0.026, 0.022}, {0.018, 0.026, 0.022, 0.006, 0.01, 0.01}}},
    {{{0.036, 0.05, 0.032, 0.052, 0.07, 0.04}, {0.013, 0.018, 0.014, 0.018, 0.026, 0.018}}},
    {{{0.072, 0.096, 0.068, 0.022, 0.03, 0.026}, {0.02, 0.028, 0.022, 0.006, 0.01, 0.01}}},
    {{{0.072, 0.098, 0.062, 0.102, 0.136, 0.078}, {0.024, 0.034, 0.028, 0.034, 0.048, 0.038}}},
    {{{0.134, 0.176, 0.122, 0.044, 0.058, 0.054}, {0.044, 0.06, 0.05, 0.016, 0.022, 0.022}}},
}};

// Tells the lightening washes from the darkening ones. The index is cast straight to the enum, so
// reordering MVGlassWash changes both the grey chosen here and the table row used.
bool washIsWhite(int wash)
{
    const auto kind = MVGlassWash(wash);
    return kind == MVGlassWash::Highlight || kind == MVGlassWash::LeftEdge || kind == MVGlassWash::CornerHighlight;
}

double clampUnit(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

MVThemeColor sRGB(double r, double g, double b, double a)
{
    return {r, g, b, a};
}

} // namespace

// Takes one snapshot of the settings for the given appearance. The solid colour is filled in even
// when no custom one is stored, because the body base is blended from it in either case.
MVFloatingGlassInputs MVCurrentFloatingGlassInputs(bool dark, bool hasCutoutSource)
{
    const MVThemeManager& theme = MVThemeManager::sharedManager();
    MVFloatingGlassInputs inputs;
    inputs.dark = dark;
    inputs.legacy = MVShouldRestoreLegacyWindowVisuals();
    inputs.custom = theme.hasStoredFloatingBlockSolidColor();
    inputs.solid
        = theme.storedFloatingBlockSolidColorForAppearance(dark ? MVThemeAppearance::Dark : MVThemeAppearance::Light);
    // The current and the maximum opacity go through the same mapping, so that their ratio is
    // meaningful when the colours are computed.
    inputs.materialOpacity = MVEffectiveFloatingBlockMaterialOpacity(MVStoredFloatingBlockMaterialOpacity());
    inputs.maximumMaterialOpacity = MVEffectiveFloatingBlockMaterialOpacity(MVMaximumFloatingBlockMaterialOpacity());
    inputs.boost = MVFloatingGlassShadowDarknessBoost();
    inputs.hasCutoutSource = hasCutoutSource;
    return inputs;
}

MVFloatingGlassColors MVComputeFloatingGlassColors(const MVFloatingGlassInputs& in)
{
    MVFloatingGlassColors out;
    const bool dark = in.dark;
    const bool legacy = in.legacy;
    const double e = in.materialOpacity;
    const MVThemeColor& s = in.solid;
    // A maximum near zero would make the division meaningless, so it counts as opacity 0. The
    // clamp also matters below: 1 - n must not go negative, since a fractional power of a negative
    // number is NaN.
    out.normalizedOpacity = in.maximumMaterialOpacity > 0.0005 ? clampUnit(e / in.maximumMaterialOpacity) : 0.0;
    const double n = out.normalizedOpacity;
    // The curve rises slowly at first: n = 0.5 gives about 0.28.
    out.opacityCurve = std::pow(n, 1.85);
    // Runs against the opacity, from 1 at n = 0 down to 0.44 at n = 1, so the ramps add most of
    // their slope when the material is faint.
    out.fillFactor = std::pow(1 - n, 0.68) * 0.56 + 0.44;
    out.materialTintStrength = e * (legacy ? 0.22 : 0.38);
    out.secondWashStrength = e * (legacy ? 0.09 : 0.15);
    const double c = out.opacityCurve;
    const double f = out.fillFactor;
    const double a1 = out.materialTintStrength;
    const double a2 = out.secondWashStrength;

    // Body base colour.
    MVThemeColor tint;
    if (in.custom) {
        tint = s.withAlpha(dark ? 0.3 : 0.34);
    } else if (dark) {
        tint = sRGB(0.156, 0.164, 0.176, legacy ? 0.2 : 0.26);
    } else {
        // The tint's alpha grows with the opacity curve, from 0.31 to 0.35, or from 0.23 to 0.27
        // in legacy mode.
        tint = sRGB(1, 1, 1, 0.04 * c + (legacy ? 0.23 : 0.31));
    }
    MVThemeColor base = MVInterfacePanelsBlendColor(s, tint, e);
    // A second blend towards near-white for the light default look only; a custom colour keeps its
    // hue. It is skipped while the curve is negligible, which means n below about 0.016.
    if (!in.custom && !dark && c > 0.0005) {
        base = MVInterfacePanelsBlendColor(base, sRGB(0.992, 0.992, 0.992, 1), 0.14 * c);
    }
    out.base = base;

    // Material.
    if (in.custom) {
        out.materialTint = s.withAlpha(a1 * (dark ? 0.62 : 0.32));
        out.secondWash = s.withAlpha(a2 * (dark ? 0.5 : 0.26));
    } else if (dark) {
        out.materialTint = sRGB(0.366, 0.381, 0.406, 0.65 * a1);
        out.secondWash = sRGB(0.334, 0.35, 0.386, 0.45 * a2);
    } else {
        out.materialTint = sRGB(0.999, 0.999, 0.999, 0.055 * a1);
        out.secondWash = sRGB(0.996, 0.996, 0.995, 0.035 * a2);
    }

    // Glow and shadows.
    out.ambientGlowFilm = MVWhite(1, dark ? (legacy ? 0.026 : 0.032) : (legacy ? 0.018 : 0.012));
    // The boost adds at most 0.1 in dark and 0.08 in light when it is 1, so a dark, non-legacy
    // shadow goes from 0.4 to 0.5.
    const double ambientAlpha
        = (dark ? (legacy ? 0.34 : 0.4) : (legacy ? 0.28 : 0.34)) + in.boost * (dark ? 0.1 : 0.08);
    out.ambientShadowColor = MVWhite(0, std::min(1.0, ambientAlpha));
    // With a cutout source the film is fully transparent, while the contact shadow colour below is
    // still set.
    if (in.hasCutoutSource) {
        out.contactFilm = sRGB(0, 0, 0, 0);
    } else {
        out.contactFilm = dark ? sRGB(0.42, 0.438, 0.47, 0.03) : MVWhite(1, 0.01);
    }
    out.contactShadowColor = MVWhite(0, std::min(1.0, 0.42 + 0.14 * in.boost));

    // Body stops, top to bottom.
    const MVThemeColor white = MVWhite(1, 1);
    const MVThemeColor black = MVWhite(0, 1);
    // The upper two stops blend towards white and the lower two towards black, leaving the two
    // middle stops as the plain base. The order must match the gradient locations they are paired
    // with.
    out.bodyStops = {
        MVInterfacePanelsBlendColor(base, white, kBodyStop0.at(dark, legacy, f)),
        MVInterfacePanelsBlendColor(base, white, kBodyStop1.at(dark, legacy, f)),
        base,
        base,
        MVInterfacePanelsBlendColor(base, black, kBodyStop4.at(dark, legacy, f)),
        MVInterfacePanelsBlendColor(base, black, kBodyStop5.at(dark, legacy, f)),
    };

    for (int wash = 0; wash < MVGlassWashCount; ++wash) {
        const double grey = washIsWhite(wash) ? 1 : 0;
        for (int stop = 0; stop < 2; ++stop) {
            out.bodyWashes[size_t(wash)][size_t(stop)]
                = MVWhite(grey, kBodyWashes[size_t(wash)][size_t(stop)].at(dark, legacy, f));
            out.effectWashes[size_t(wash)][size_t(stop)]
                = MVWhite(grey, kEffectWashes[size_t(wash)][size_t(stop)].at(dark, legacy, f));
        }
    }
    // This is the effective opacity itself, not the normalised one, so it need not reach 1 at the
    // maximum setting.
    out.effectAlpha = e;
    out.effectHidden = e <= 0.0005;
    return out;
}

QPointF MVFloatingGlassSharedAmbientShadowOffset()
{
    return {7.6, -8.6};
}

double MVFloatingGlassSharedAmbientShadowOpacity()
{
    // The float literal is widened on purpose of precision: the result is the nearest float to
    // 0.22, not the nearest double, so an exact comparison with 0.22 fails.
    return double(0.22f);
}

double MVFloatingGlassSharedAmbientShadowRadius()
{
    return 24;
}

QPointF MVFloatingGlassSharedContactShadowOffset()
{
    return {4.2, -4.8};
}

double MVFloatingGlassSharedContactShadowOpacity()
{
    return double(0.16f);
}

double MVFloatingGlassSharedContactShadowRadius()
{
    return 14;
}

// A normalised depth of 0.5 is neutral and gives a scale of 1; 0 removes the shadow and 1 doubles
// it.
double MVFloatingGlassShadowDepthScaleForDepth(double depth)
{
    return 2 * MVNormalizedFloatingBlockShadowDepth(depth);
}

double MVFloatingGlassShadowDarknessBoostForDepth(double depth)
{
    const double d = MVNormalizedFloatingBlockShadowDepth(depth);
    // There is no boost up to depth 0.5; above it 0.75 gives about 0.33 and 1 gives 1. The clamp
    // must come before the power, because a negative base would yield NaN.
    return std::pow(clampUnit((d - 0.5) / 0.5), 1.6);
}

double MVFloatingGlassShadowDepthScale()
{
    return MVFloatingGlassShadowDepthScaleForDepth(MVStoredFloatingBlockShadowDepth());
}

double MVFloatingGlassShadowDarknessBoost()
{
    return MVFloatingGlassShadowDarknessBoostForDepth(MVStoredFloatingBlockShadowDepth());
}

MVFloatingGlassShadows MVComputeFloatingGlassShadows(double s)
{
    MVFloatingGlassShadows shadows;
    // Opacity is rounded to float and capped at 1, whereas radius and offset grow with the scale
    // unchecked. A scale of 2 gives an ambient opacity of 0.44, a radius of 48 and an offset of
    // (15.2, -17.2).
    shadows.ambient.opacity = double(std::min(1.0f, float(MVFloatingGlassSharedAmbientShadowOpacity() * s)));
    shadows.ambient.radius = MVFloatingGlassSharedAmbientShadowRadius() * s;
    shadows.ambient.offset = MVFloatingGlassSharedAmbientShadowOffset() * s;
    shadows.contact.opacity = double(std::min(1.0f, float(MVFloatingGlassSharedContactShadowOpacity() * s)));
    shadows.contact.radius = MVFloatingGlassSharedContactShadowRadius() * s;
    shadows.contact.offset = MVFloatingGlassSharedContactShadowOffset() * s;
    return shadows;
}

double MVNormalizedInsetForPoints(double points, double extent)
{
    // Written as a negated comparison so that a NaN extent is caught too, along with zero and
    // negative ones.
    if (!(extent > 0.0005)) {
        return 0;
    }
    const double value = points / extent;
    return std::isnan(value) ? 0.0 : clampUnit(value);
}

// Turns point distances into gradient locations that never decrease: a bevel of 4 and a fade of 7
// over 100 give {0, 0.04, 0.07, 1}. A degenerate extent gives two locations instead of four, so
// the caller's colour count must follow the size.
std::vector<double> MVGradientLocationsForLeadingBevel(double bevelPoints, double fadeWidth, double extent)
{
    if (!(extent > 0.0005)) {
        return {0, 1};
    }
    const double b = clampUnit(bevelPoints / extent);
    // Taking the larger of the two keeps the fade from falling before the bevel; on a narrow panel
    // both simply end at 1.
    const double f = std::max(b, std::min(fadeWidth / extent, 1.0));
    return {0, b, f, 1};
}

// Like the bevel version, with an extra peak location: five entries normally, two for a degenerate
// extent. Each location is held at or above the one before it.
std::vector<double> MVGradientLocationsForLeadingLine(
    double linePoints, double peakWidth, double fadeWidth, double extent)
{
    if (!(extent > 0.0005)) {
        return {0, 1};
    }
    const double l = clampUnit(linePoints / extent);
    const double k = std::max(l, std::min(peakWidth / extent, 1.0));
    const double f = std::max(k, std::min(fadeWidth / extent, 1.0));
    return {0, l, k, f, 1};
}

MVFloatingGlassWashGeometry MVComputeFloatingGlassWashGeometry(double w, double h, double r)
{
    MVFloatingGlassWashGeometry g;
    g.highlightEnd = QPointF(0.5, 1 - MVNormalizedInsetForPoints(12, h));
    g.depthEnd = QPointF(0.5, MVNormalizedInsetForPoints(8, h));
    // Bevel and peak widths grow with radius and height but stay within fixed point limits. For r
    // = 20 and h = 100 the bevel is 4.4 + 1 = 5.4, while the peak below works out at 4.1 and is
    // cut to 3.8.
    const double bevel = std::clamp(0.22 * r + 0.01 * h, 3.6, 5.6);
    g.leftEdgeLocations = MVGradientLocationsForLeadingBevel(bevel, bevel + std::clamp(0.12 * r, 2.4, 3.4), w);
    const double peak = std::clamp(0.17 * r + 0.007 * h, 2.2, 3.8);
    g.rightEdgeLocations = MVGradientLocationsForLeadingLine(1, peak, peak + std::clamp(0.14 * r, 2.6, 3.8), w);
    g.cornerRadiusX = MVNormalizedInsetForPoints(std::clamp(0.4 * r, 6.0, 10.0), w);
    g.cornerRadiusY = MVNormalizedInsetForPoints(std::clamp(0.52 * r + 0.03 * h, 5.0, 10.0), h);
    // The two corner starts mirror each other through the centre of the unit square, so the
    // highlight and the depth sit in opposite corners.
    g.cornerHighlightStart = QPointF(g.cornerRadiusX, 1 - g.cornerRadiusY);
    g.cornerDepthStart = QPointF(1 - g.cornerRadiusX, g.cornerRadiusY);
    return g;
}

// The radius shrinks by the same 3 points as the sides, which keeps the inner corners concentric
// with the panel's; it stops at 0 for smaller radii.
MVInsetRoundedRect MVFloatingGlassAmbientShadowRect(const QRectF& bounds, double r)
{
    return {bounds.adjusted(3, 3, -3, -3), std::max(0.0, r - 3)};
}

MVInsetRoundedRect MVFloatingGlassContactShadowRect(const QRectF& bounds, double r)
{
    return {bounds.adjusted(1, 1, -1, -1), std::max(0.0, r - 1)};
}
