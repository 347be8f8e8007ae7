/*
 * Normalises the language first, then applies French's wider singular range.
 */
#include "foundation/MVPluralRules.h"

bool MVCountTakesSingularForm(MVAppLanguage language, uint64_t count)
{
    if (MVNormalizedAppLanguage(language) == MVAppLanguageFrench) {
        return count <= 1;
    }
    return count == 1;
}
