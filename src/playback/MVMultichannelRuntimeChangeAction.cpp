/*
 * Turns a preference change into an action by comparing strings; the user-info form only extracts
 * the kind and hands it to the string form. A new kind yields none until it is listed here.
 */
#include "playback/MVMultichannelRuntimeChangeAction.h"

#include "media/MVStoredMultichannelPreferences.h"

MVMultichannelRuntimeChangeAction MVMultichannelRuntimeChangeActionForChangeKind(std::string_view changeKind)
{
    if (changeKind == "lock") {
        return MVMultichannelRuntimeChangeActionReload;
    }
    if (changeKind == "layout" || changeKind == "matrix" || changeKind == "orderingStandard") {
        return MVMultichannelRuntimeChangeActionReroute;
    }
    return MVMultichannelRuntimeChangeActionNone;
}

MVMultichannelRuntimeChangeAction MVMultichannelRuntimeChangeActionForUserInfo(const MVValue::Dictionary& userInfo)
{
    const auto entry = userInfo.find(MVMultichannelOutputRoutingPreferencesDidChangeNotificationUserInfoChangeKindKey);
    if (entry == userInfo.end()) {
        return MVMultichannelRuntimeChangeActionNone;
    }
    // Points into the caller's dictionary, so it is used only within this call; null means the
    // value is not a string.
    const std::string* changeKind = entry->second.stringIf();
    return changeKind != nullptr ? MVMultichannelRuntimeChangeActionForChangeKind(*changeKind)
                                 : MVMultichannelRuntimeChangeActionNone;
}
