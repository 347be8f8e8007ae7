/*
 * Checks how a change of the multichannel output preferences turns into a reload, a reroute or
 * nothing. The first two tests pass change kinds and notification dictionaries straight to the
 * mapping functions. The last one calls the real setters and maps what they post, so a kind
 * renamed on one side only would make it fail.
 */
#include <gtest/gtest.h>

#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVNotificationCenter.h"
#include "playback/MVMultichannelRuntimeChangeAction.h"

TEST(MVMultichannelRuntimeChangeAction, ChangeKindsMapToActions)
{
    struct Case {
        const char* kind;
        MVMultichannelRuntimeChangeAction expected;
    };
    // The match is exact: a capital letter, a trailing space or an unknown word gives None, not an
    // error.
    const Case cases[] = {
        {"lock", MVMultichannelRuntimeChangeActionReload},
        {"layout", MVMultichannelRuntimeChangeActionReroute},
        {"matrix", MVMultichannelRuntimeChangeActionReroute},
        {"orderingStandard", MVMultichannelRuntimeChangeActionReroute},
        {"", MVMultichannelRuntimeChangeActionNone},
        {"Lock", MVMultichannelRuntimeChangeActionNone},
        {"matrix ", MVMultichannelRuntimeChangeActionNone},
        {"reset", MVMultichannelRuntimeChangeActionNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVMultichannelRuntimeChangeActionForChangeKind(c.kind), c.expected) << c.kind;
    }
}

TEST(MVMultichannelRuntimeChangeAction, UserInfoWithoutAStringChangeKindAsksForNothing)
{
    const std::string& key = MVMultichannelOutputRoutingPreferencesDidChangeNotificationUserInfoChangeKindKey;
    EXPECT_EQ(MVMultichannelRuntimeChangeActionForUserInfo({}), MVMultichannelRuntimeChangeActionNone);
    // First the right key with a number, then the right string under another key. The last check
    // has both right, which proves that the None results come from the input.
    EXPECT_EQ(MVMultichannelRuntimeChangeActionForUserInfo({{key, MVValue(int64_t(2))}}),
        MVMultichannelRuntimeChangeActionNone);
    EXPECT_EQ(MVMultichannelRuntimeChangeActionForUserInfo({{"kind", MVValue(std::string("lock"))}}),
        MVMultichannelRuntimeChangeActionNone);
    EXPECT_EQ(MVMultichannelRuntimeChangeActionForUserInfo({{key, MVValue(std::string("lock"))}}),
        MVMultichannelRuntimeChangeActionReload);
}

TEST(MVMultichannelRuntimeChangeAction, StoredPreferenceSettersPostTheKindsThatTheActionsExpect)
{
    // Declared before the observation, and so destroyed after it, because the callback writes to
    // this vector by reference.
    std::vector<MVMultichannelRuntimeChangeAction> actions;
    MVNotificationObservation observation(MVNotificationCenter::defaultCenter(),
        MVNotificationCenter::defaultCenter().addObserver(
            MVMultichannelOutputRoutingPreferencesDidChangeNotification, [&](const MVNotification& notification) {
                actions.push_back(MVMultichannelRuntimeChangeActionForUserInfo(notification.userInfo));
            }));
    ASSERT_TRUE(MVSetStoredMultichannelOutputUnlocked(true));
    ASSERT_TRUE(MVSetStoredPreferredMultichannelLayoutIdentifier("5.1"));
    ASSERT_TRUE(MVSetStoredPreferredMultichannelOrderingStandardIdentifier("smpte"));
    ASSERT_TRUE(MVSetStoredMultichannelRoutingMatrixForDeviceUID(
        "null", "5.1", MVValue(MVValue::Dictionary{{"C", MVValue(MVValue::Array{MVValue(int64_t(3))})}})));
    // Comparing the whole vector fixes order and number, so a setter that posted twice would fail.
    // It is read right after the last setter, which requires the notifications to arrive before
    // each setter returns.
    EXPECT_EQ(actions,
        (std::vector<MVMultichannelRuntimeChangeAction>{MVMultichannelRuntimeChangeActionReload,
            MVMultichannelRuntimeChangeActionReroute, MVMultichannelRuntimeChangeActionReroute,
            MVMultichannelRuntimeChangeActionReroute}));
}
