/*
 * Rewrites the decimal separator of a typed number as a point, normalising the language code first
 * to choose the separator.
 */
#include "foundation/MVDecimalText.h"

#include "foundation/MVLocalization.h"

std::string MVDecimalSeparatorForAppLanguage(int64_t language)
{
    switch (MVNormalizedAppLanguage(language)) {
    case MVAppLanguageGerman:
    case MVAppLanguageFrench:
    case MVAppLanguageRussian:
    case MVAppLanguageSpanish:
        return ",";
    case MVAppLanguageArabic:
        return "٫"; // U+066B ARABIC DECIMAL SEPARATOR
    default:
        return ".";
    }
}

std::string MVDecimalTextWithPoint(std::string_view text, int64_t language)
{
    const std::string separator = MVDecimalSeparatorForAppLanguage(language);
    if (separator == ".") {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Compared as a whole sequence because the Arabic separator takes two bytes in UTF-8. In
        // German "1,5" becomes "1.5".
        if (text.compare(i, separator.size(), separator) == 0) {
            out.push_back('.');
            i += separator.size();
        } else {
            out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}
