#pragma once

// Switches the process to a German locale (decimal comma) so that a test can show that a
// formatter or parser ignores the process locale. When the system lacks de_DE.UTF-8, the
// locale is compiled into a temporary folder with localedef and found through LOCPATH.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/MVTestSupport.h"

namespace MVTest {

// Returns the name of the locale now in force: "de_DE.UTF-8", or "C.UTF-8" when no German
// locale could be made (then the test still runs, but proves less).
inline std::string useGermanLocale()
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && haveProgram("localedef")) {
        const std::filesystem::path folder = makeTemporaryDirectory("morvane-locale");
        const ProcessResult made
            = runProcess({"localedef", "-i", "de_DE", "-f", "UTF-8", (folder / "de_DE.UTF-8").string()});
        if (made.exitCode == 0) {
            ::setenv("LOCPATH", folder.c_str(), 1);
        }
    }
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {
        ::setenv("LC_ALL", "de_DE.UTF-8", 1);
        return "de_DE.UTF-8";
    }
    // No German locale on this machine: C.UTF-8 at least exercises a non-"C" setlocale.
    std::setlocale(LC_ALL, "C.UTF-8");
    return "C.UTF-8";
}

// The process's own printf of 3.5 with one decimal: "3,5" under a German locale.
inline std::string localePrintedThreeAndAHalf()
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 3.5);
    return buffer;
}

} // namespace MVTest
