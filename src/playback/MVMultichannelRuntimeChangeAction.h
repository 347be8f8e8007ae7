#pragma once

// What a change of the routing preferences or of the output device asks of a loaded session:
// nothing, a re-route in place, or a reload at the current position. A plain value.

#include <cstdint>

using MVMultichannelRuntimeChangeAction = uint64_t;
inline constexpr MVMultichannelRuntimeChangeAction MVMultichannelRuntimeChangeActionNone = 0;
inline constexpr MVMultichannelRuntimeChangeAction MVMultichannelRuntimeChangeActionReroute = 1;
inline constexpr MVMultichannelRuntimeChangeAction MVMultichannelRuntimeChangeActionReload = 2;
