#pragma once

// A set of row or item indexes, ascending (what NSIndexSet holds). A plain value; any thread.

#include <cstdint>
#include <set>

using MVIndexSet = std::set<int64_t>;
