#pragma once

#include <cstdint>

#include "foundation/MVLocalization.h"

// Whether a count takes the singular form of a counted noun in the interface language: 1 in
// English, German, Spanish and Hindi, 0 and 1 in French ("0 morceau"). Languages whose texts carry
// no number agreement (Chinese, Japanese, Korean) and those whose texts are written in a form that
// fits every count (the Russian and Arabic "tracks: N") say singular only for 1, where both forms
// read the same.
bool MVCountTakesSingularForm(MVAppLanguage language, uint64_t count);
