#pragma once

// The one user-defaults store of the program, where every preference kept between runs lives.
//
// `MORVANE_USER_DEFAULTS_SUITE`, when set and not empty, names a suite (a persistent domain of
// its own) that serves as the store; otherwise, or when that suite cannot be opened, the
// standard domain serves. The store is resolved once, on first use, and kept for the life of
// the process. Every function here may be called from any thread.

#include <optional>
#include <string>

#include "platform/MVUserDefaults.h"

// The store; never absent.
MVUserDefaults& MVAppUserDefaults();

// The value of MORVANE_USER_DEFAULTS_SUITE, unchanged, or nothing when unset or empty.
// Reads the environment on every call.
std::optional<std::string> MVAppUserDefaultsSuiteName();
