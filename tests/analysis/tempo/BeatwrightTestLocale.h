#pragma once

// A German (decimal-comma) locale for a test, and putting the process back afterwards. The
// German locale may be compiled into a temporary folder named by LOCPATH; child processes
// started later must not inherit it, so the previous value is restored with the "C" locale.

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/MVTestLocale.h"

namespace MVTest {

inline std::optional<std::string> localeLocation()
{
    const char* value = std::getenv("LOCPATH");
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

inline void restoreLocale(const std::optional<std::string>& location)
{
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LC_ALL");
    if (location) {
        ::setenv("LOCPATH", location->c_str(), 1);
    } else {
        ::unsetenv("LOCPATH");
    }
}

} // namespace MVTest
