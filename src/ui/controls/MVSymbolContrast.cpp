/*
 * Measures the contrast of two colours and, when a tint stands out too little from its background,
 * finds a nearby blend with black or white that does. The tint is first flattened over the
 * background, then both directions are searched with the same contrast function, and the smaller
 * shift wins. Nothing is kept between calls.
 */
#include "ui/controls/MVSymbolContrast.h"

#include <algorithm>
#include <cmath>

namespace {

double linearised(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linearised(rgb.redF()) + 0.7152 * linearised(rgb.greenF()) + 0.0722 * linearised(rgb.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double fraction)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    // The alpha of both inputs is dropped, so a translucent colour has to be flattened over its
    // background before it is mixed further.
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * fraction),
        static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * fraction),
        static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * fraction), 1.0f);
}

// The least fraction of `towards` in the mix that reaches `minimum`, by bisection; 1 when even
// the end colour falls short.
double leastFractionReaching(const QColor& preferred, const QColor& towards, const QColor& background, double minimum)
{
    if (MVContrastRatio(mixed(preferred, towards, 1), background) < minimum) {
        return 1;
    }
    double low = 0;
    double high = 1;
    // Expects `preferred` to be below `minimum`. The contrast may first fall to 1 as the mix
    // passes the background's luminance, but it then crosses `minimum` once, which is what
    // bisection needs. `high` has passed the test at each step, so it is the end to return.
    for (int step = 0; step < 24; ++step) {
        const double middle = (low + high) / 2;
        (MVContrastRatio(mixed(preferred, towards, middle), background) >= minimum ? high : low) = middle;
    }
    return high;
}

} // namespace

double MVContrastRatio(const QColor& first, const QColor& second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor MVSymbolTintWithContrast(const QColor& preferred, const QColor& background, double minimum)
{
    // What the eye sees of a translucent tint is the tint over the tile.
    const QColor opaque = mixed(background, preferred, preferred.toRgb().alphaF());
    if (MVContrastRatio(opaque, background) >= minimum) {
        return preferred;
    }
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    const bool blackReaches = MVContrastRatio(black, background) >= minimum;
    const bool whiteReaches = MVContrastRatio(white, background) >= minimum;
    if (!blackReaches && !whiteReaches) {
        // The ratios of black and of white against one background multiply to 21, so the better
        // one is at least about 4.58. This branch is therefore reached only with a larger
        // `minimum`.
        return MVContrastRatio(black, background) >= MVContrastRatio(white, background) ? black : white;
    }
    const double towardsBlack
        = blackReaches ? leastFractionReaching(opaque, black, background, minimum) : 2; // 2: out of reach
    const double towardsWhite = whiteReaches ? leastFractionReaching(opaque, white, background, minimum) : 2;
    // One side at least is reachable here, so the 2 of the other cannot win. A tie goes to black.
    return towardsBlack <= towardsWhite ? mixed(opaque, black, towardsBlack) : mixed(opaque, white, towardsWhite);
}
