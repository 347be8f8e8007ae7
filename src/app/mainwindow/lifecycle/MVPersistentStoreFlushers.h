#pragma once

// The process-wide stores written before the program ends, each flushed at once on request.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVError.h"

// Writes one store's pending changes at once; the error when they could not be written.
using MVPersistentStoreFlusher = std::function<std::optional<MVError>()>;
struct MVNamedPersistentStoreFlusher {
    std::string name;
    MVPersistentStoreFlusher flush;
};
// The process-wide stores flushed before the program ends, in order: each analysis kind's
// result store (MVMainWindowAnalysisKinds) and the subtitle associations.
std::vector<MVNamedPersistentStoreFlusher> MVSharedPersistentStoreFlushers();
