/*
 * Picks the preference store from the environment on first use and keeps its owning pointer for
 * the process, so the returned reference stays valid.
 */
#include "foundation/MVAppUserDefaults.h"

#include <cstdlib>
#include <memory>

MVUserDefaults& MVAppUserDefaults()
{
    // Thread-safe once-initialisation; never released.
    static std::shared_ptr<MVUserDefaults>* store = [] {
        std::shared_ptr<MVUserDefaults> resolved;
        if (const std::optional<std::string> suite = MVAppUserDefaultsSuiteName()) {
            resolved = MVUserDefaults::suiteNamed(*suite);
        }
        if (!resolved) {
            resolved = MVUserDefaults::standardUserDefaults();
        }
        // Allocated without a matching delete, so no static destructor releases the store while
        // other code still runs at exit.
        return new std::shared_ptr<MVUserDefaults>(std::move(resolved));
    }();
    return **store;
}

std::optional<std::string> MVAppUserDefaultsSuiteName()
{
    const char* value = std::getenv("MORVANE_USER_DEFAULTS_SUITE");
    if (value == nullptr || value[0] == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}
