#pragma once

// The colours the interface draws for file labels 1 to 7 (read by MVFinderTags). Pure
// functions; any thread.

#include <cstdint>
#include <vector>

#include <QColor>

#include "platform/MVValue.h"

// One colour per element whose integer value is 1 to 7, in order; others are skipped.
std::vector<QColor> MVFinderLabelColorsForLabelNumbers(const std::vector<int64_t>& labelNumbers);
std::vector<QColor> MVFinderLabelColorsForLabelNumbers(const MVValue::Array& labelNumbers);
