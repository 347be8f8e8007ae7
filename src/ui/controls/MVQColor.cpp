/*
 * Converts a theme colour to a QColor, testing for NaN first because std::clamp's comparisons
 * would not catch it.
 */
#include "ui/controls/MVQColor.h"

#include <algorithm>
#include <cmath>

QColor MVQColor(const MVThemeColor& color)
{
    const auto unit = [](double value) { return float(std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(color.red), unit(color.green), unit(color.blue), unit(color.alpha));
}
