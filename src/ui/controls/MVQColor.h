#pragma once

#include <QColor>

#include "services/MVThemeManager.h"

// A theme colour as Qt draws it: each component clamped to [0, 1], NaN as 0 (a hand-edited
// preset can hold anything).
QColor MVQColor(const MVThemeColor& color);
