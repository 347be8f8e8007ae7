/*
 * Checks how the visible columns, their order and their width ratios are written to the user
 * defaults and announced. The setters clean the input, compare it with what is stored, and return
 * true and post a notification only when something changed. The announced kinds are bits: 1 for
 * visibility, 2 for order, 4 for ratios. The defaults and the notification center are shared by
 * all tests here, so the fixture clears the three keys first and then starts to listen.
 */
#include <gtest/gtest.h>

#include "foundation/MVAppUserDefaults.h"
#include "platform/MVNotificationCenter.h"
#include "platform/MVUserDefaults.h"
#include "tracklist/MVTrackColumnPreferences.h"

namespace {

struct MVTrackColumnPreferencesTest : ::testing::Test {
    // One entry per notification in order of arrival, so its size also shows when a setter stayed
    // silent.
    std::vector<uint64_t> kinds;
    // Declared after `kinds` and therefore destroyed before it; the callback writes to that
    // vector.
    MVNotificationObservation observation;

    MVTrackColumnPreferencesTest()
    {
        for (const std::string& key : {MVVisibleTrackColumnIdentifiersDefaultsKey, MVTrackColumnWidthRatiosDefaultsKey,
                 MVOrderedTrackColumnIdentifiersDefaultsKey}) {
            MVAppUserDefaults().removeObject(key);
        }
        observation = MVNotificationObservation(MVNotificationCenter::defaultCenter(),
            MVNotificationCenter::defaultCenter().addObserver(
                MVTrackColumnPreferencesDidChangeNotification, [this](const MVNotification& notification) {
                    kinds.push_back(MVTrackColumnPreferenceChangeKindFromUserInfo(notification.userInfo));
                }));
    }
    // A missing key reads as a null value here, so tests that care about absence ask hasObject
    // instead.
    MVValue stored(const std::string& key) { return MVAppUserDefaults().objectForKey(key).value_or(MVValue()); }
};

MVValue array(std::initializer_list<MVValue> values)
{
    return MVValue(MVValue::Array(values));
}

} // namespace

TEST_F(MVTrackColumnPreferencesTest, VisibleColumnsAreStoredSortedOnceAndAnnouncedOnlyOnChange)
{
    EXPECT_TRUE(MVSetStoredVisibleTrackColumnIdentifiers(array({"track-duration", "track-artist", "track-artist"})));
    EXPECT_EQ(stored(MVVisibleTrackColumnIdentifiersDefaultsKey), array({"track-artist", "track-duration"}));
    EXPECT_EQ(kinds, std::vector<uint64_t>{1});
    // The same columns in another order are the same set, so nothing is written or announced.
    EXPECT_FALSE(MVSetStoredVisibleTrackColumnIdentifiers(array({"track-artist", "track-duration"})));
    EXPECT_EQ(kinds.size(), 1u);

    // An empty array is a real choice, no optional columns at all, and is stored as such.
    EXPECT_TRUE(MVSetStoredVisibleTrackColumnIdentifiers(array({})));
    EXPECT_EQ(stored(MVVisibleTrackColumnIdentifiersDefaultsKey), array({}));
    EXPECT_EQ(MVStoredVisibleTrackColumnIdentifiers(), std::set<std::string>{});

    // Here nothing valid is left of a list that was not empty, so the key is removed. That still
    // counts as a change, because an empty array was stored before.
    EXPECT_TRUE(MVSetStoredVisibleTrackColumnIdentifiers(array({"track-name"})));
    EXPECT_FALSE(MVAppUserDefaults().hasObject(MVVisibleTrackColumnIdentifiersDefaultsKey));
    EXPECT_EQ(kinds, (std::vector<uint64_t>{1, 1, 1}));
    // The key is already gone, so clearing it again changes nothing.
    EXPECT_FALSE(MVSetStoredVisibleTrackColumnIdentifiers(MVValue()));
    EXPECT_EQ(kinds.size(), 3u);

    // Written past the setter to show that the reader itself rejects a value of the wrong type.
    for (const MVValue& wrong : {MVValue(MVValue::Dictionary{{"a", 1}}), MVValue(3)}) {
        MVAppUserDefaults().setObject(MVVisibleTrackColumnIdentifiersDefaultsKey, wrong);
        EXPECT_FALSE(MVStoredVisibleTrackColumnIdentifiers());
    }
}

TEST_F(MVTrackColumnPreferencesTest, OrderIsCompletedAndTheCatalogOrderIsNeverStored)
{
    // One identifier is enough: it goes first and the other twelve are filled in behind it.
    EXPECT_TRUE(MVSetStoredOrderedTrackColumnIdentifiers(array({"track-timecode"})));
    const auto order = MVStoredOrderedTrackColumnIdentifiers();
    ASSERT_TRUE(order);
    ASSERT_EQ(order->size(), 13u);
    EXPECT_EQ(order->front(), "track-timecode");
    EXPECT_EQ(kinds, std::vector<uint64_t>{2});

    // An empty list completes to the catalog order, which is expressed by having no key. Passing
    // that order explicitly afterwards is therefore no change.
    EXPECT_TRUE(MVSetStoredOrderedTrackColumnIdentifiers(array({})));
    EXPECT_FALSE(MVAppUserDefaults().hasObject(MVOrderedTrackColumnIdentifiersDefaultsKey));
    EXPECT_FALSE(MVSetStoredOrderedTrackColumnIdentifiers(MVOptionalTrackColumnIdentifiersInDisplayOrder()));
    EXPECT_EQ(kinds.size(), 2u);

    // Unknown names are dropped on reading, yet the result is the full catalog order and not
    // nullopt.
    MVAppUserDefaults().setObject(MVOrderedTrackColumnIdentifiersDefaultsKey, array({"x", "y"}));
    EXPECT_EQ(MVStoredOrderedTrackColumnIdentifiers(), MVOptionalTrackColumnIdentifiersInDisplayOrder());
}

TEST_F(MVTrackColumnPreferencesTest, RatiosAreNormalisedAndZerosRemoveTheKey)
{
    // Pixel widths may be passed: 600 and 200 add up to 800 and are stored as 0.75 and 0.25.
    EXPECT_TRUE(
        MVSetStoredTrackColumnWidthRatios(MVTrackColumnWidthRatios{{"track-name", 600}, {"track-artist", 200}}));
    EXPECT_EQ(
        MVStoredTrackColumnWidthRatios(), (MVTrackColumnWidthRatios{{"track-name", 0.75}, {"track-artist", 0.25}}));
    EXPECT_EQ(kinds, std::vector<uint64_t>{4});
    // Zeros are dropped in cleaning, and with no entry left the key goes too.
    EXPECT_TRUE(MVSetStoredTrackColumnWidthRatios(MVTrackColumnWidthRatios{{"track-name", 0}, {"track-artist", 0}}));
    EXPECT_FALSE(MVAppUserDefaults().hasObject(MVTrackColumnWidthRatiosDefaultsKey));
}

TEST_F(MVTrackColumnPreferencesTest, ResetRemovesEverythingWithOneAnnouncement)
{
    EXPECT_FALSE(MVResetStoredTrackColumnPresentationPreferences());
    EXPECT_TRUE(kinds.empty());
    MVSetStoredTrackColumnWidthRatios(MVTrackColumnWidthRatios{{"track-name", 1}});
    // Discards the announcement of the setter, so that only the reset is counted.
    kinds.clear();
    EXPECT_TRUE(MVResetStoredTrackColumnPresentationPreferences());
    // 1 + 2 + 4 = 7: a reset announces all three kinds at once, although only the ratios were
    // stored.
    EXPECT_EQ(kinds, std::vector<uint64_t>{7});
    EXPECT_FALSE(MVStoredTrackColumnWidthRatios());
    // User info without a kind is read as "everything changed", so an observer refreshes too much
    // rather than too little.
    EXPECT_EQ(MVTrackColumnPreferenceChangeKindFromUserInfo({}), 7u);
}
