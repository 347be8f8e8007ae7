#pragma once

// What the player does when the stored routing preferences change while a file is loaded: a
// change of layout, ordering standard or matrix re-routes the running session in place; a
// change of the multichannel switch ("lock") reloads the file at the current position; any
// other change concerns only the audible scrubber. Values; any thread.

#include <cstdint>
#include <string_view>

#include "platform/MVValue.h"

using MVMultichannelRuntimeChangeAction = uint64_t;
inline constexpr MVMultichannelRuntimeChangeAction MVMultichannelRuntimeChangeActionNone = 0;
inline constexpr MVMultichannelRuntimeChangeAction MVMultichannelRuntimeChangeActionReroute = 1;
inline constexpr MVMultichannelRuntimeChangeAction MVMultichannelRuntimeChangeActionReload = 2;

// "lock" → reload; "layout", "matrix", "orderingStandard" → re-route; anything else → none.
// Compared exactly, as the preference setters write them.
MVMultichannelRuntimeChangeAction MVMultichannelRuntimeChangeActionForChangeKind(std::string_view changeKind);

// The action for a routing-preferences notification's user info: its "changeKind" when that is
// a string, else none.
MVMultichannelRuntimeChangeAction MVMultichannelRuntimeChangeActionForUserInfo(const MVValue::Dictionary& userInfo);
