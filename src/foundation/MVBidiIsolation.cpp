/*
 * Brackets a run with two invisible direction marks, leaving empty text without any.
 */
#include "foundation/MVBidiIsolation.h"

std::string MVLeftToRightIsolated(std::string_view text)
{
    if (text.empty()) {
        return std::string();
    }
    std::string isolated("\u2066");
    isolated.append(text);
    isolated.append("\u2069");
    return isolated;
}
