#pragma once

// Keeping a drawn symbol readable on the tile under it: the contrast ratio of two colours as
// WCAG 2 defines it, and a tint moved towards black or white just far enough to reach a
// minimum ratio against its background. Pure functions; any thread.

#include <QColor>

inline constexpr double MVSymbolMinimumContrastRatio = 3.0;

// (L1 + 0.05) / (L2 + 0.05) of the lighter and the darker colour's relative luminance (sRGB,
// alpha ignored); 1 to 21.
double MVContrastRatio(const QColor& first, const QColor& second);

// `preferred` itself when it, drawn over `background` with its alpha, stands out from it by at
// least `minimum`; otherwise the least mix of what it shows as with black or with white
// (whichever can reach the ratio, the better one when neither can) that does, opaque.
QColor MVSymbolTintWithContrast(
    const QColor& preferred, const QColor& background, double minimum = MVSymbolMinimumContrastRatio);
