/*
 * Checks how main window layouts are stored in, read from and reset in the application defaults. A
 * layout is a content size kept as text such as "{1180, 720}" plus a sidebar width kept as a
 * number under its own key. The cases go both ways: they store through the layout functions and
 * look at the raw keys, or plant raw values and read them through the functions. The defaults
 * store is shared by the whole process, so the fixture clears the keys before each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVMainWindowLayoutPreferences.h"

namespace {

MVUserDefaults& store()
{
    return MVAppUserDefaults();
}

} // namespace

// Each case starts from nothing stored, whatever the cases before it in the process stored.
class MVMainWindowLayoutPreferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This list has to name each key the cases touch. A size left behind by one case would
        // make the first read in ReadingMissingOrBadLayouts succeed.
        for (const char* key :
            {"restoreLastMainWindowLayoutOnLaunch", "lastUsedMainWindowContentSize", "lastUsedMainWindowSidebarWidth",
                "customDefaultMainWindowContentSize", "customDefaultMainWindowSidebarWidth"}) {
            MVAppUserDefaults().removeObject(key);
        }
    }
};

TEST_F(MVMainWindowLayoutPreferences, StoresRoundedLayoutsAndSkipsUnchangedOnes)
{
    // Each number is rounded before it is stored: 1179.6 becomes 1180, 720.4 becomes 720, and the
    // half in 250.5 goes up to 251.
    EXPECT_TRUE(MVStoreLastUsedMainWindowLayout(1179.6, 720.4, 250.5));
    EXPECT_EQ(store().stringForKey("lastUsedMainWindowContentSize").value_or(""), "{1180, 720}");
    EXPECT_EQ(store().objectForKey("lastUsedMainWindowSidebarWidth"), MVValue(251.0));
    // These inputs round to 1180, 720 and 251, which are already stored, so the result is false.
    // The comparison is between rounded values, not raw ones.
    EXPECT_FALSE(MVStoreLastUsedMainWindowLayout(1180.2, 719.8, 250.6));

    MVMainWindowContentSize size;
    double width = -1;
    EXPECT_TRUE(MVReadStoredLastUsedMainWindowLayout(&size, &width));
    EXPECT_EQ(size, (MVMainWindowContentSize{1180, 720}));
    EXPECT_EQ(width, 251);
    // Both outputs are optional; with null pointers the call only answers whether a layout is
    // stored.
    EXPECT_TRUE(MVReadStoredLastUsedMainWindowLayout(nullptr, nullptr));

    // The width alone changes by more than half a point only after rounding.
    store().setDouble("lastUsedMainWindowSidebarWidth", 300);
    // 300.4 rounds to the stored 300 and counts as unchanged, while 301 on the next line is a real
    // change although the size stays the same.
    EXPECT_FALSE(MVStoreLastUsedMainWindowLayout(1180, 720, 300.4));
    EXPECT_TRUE(MVStoreLastUsedMainWindowLayout(1180, 720, 301));
    EXPECT_EQ(store().doubleForKey("lastUsedMainWindowSidebarWidth"), 301);
    EXPECT_EQ(store().stringForKey("lastUsedMainWindowContentSize").value_or(""), "{1180, 720}");

    // An invalid stored width is rewritten.
    store().setObject("lastUsedMainWindowSidebarWidth", MVValue("wide"));
    // The size and width passed are the ones stored a moment ago, so only the unreadable "wide"
    // can make this call write.
    EXPECT_TRUE(MVStoreLastUsedMainWindowLayout(1180, 720, 301));
}

TEST_F(MVMainWindowLayoutPreferences, InvalidValuesAreRefusedAndWriteNothing)
{
    // The loop below compares against this layout, so the case stops here if it could not be
    // stored.
    ASSERT_TRUE(MVStoreLastUsedMainWindowLayout(800, 600, 200));
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double width, height, sidebar;
    };
    // One bad number refuses the whole layout. In the first row 900 by 700 is a valid size, yet
    // the sidebar of 0 must keep "{800, 600}" in place, so no half of a layout is written.
    for (const Case& c : {Case{900, 700, 0}, Case{900, nan, 200}, Case{0, 700, 200}, Case{-900, 700, 200},
             Case{inf, 700, 200}, Case{900, 700, -1}, Case{900, 700, nan}}) {
        EXPECT_FALSE(MVStoreLastUsedMainWindowLayout(c.width, c.height, c.sidebar));
        EXPECT_EQ(store().stringForKey("lastUsedMainWindowContentSize").value_or(""), "{800, 600}");
        EXPECT_EQ(store().doubleForKey("lastUsedMainWindowSidebarWidth"), 200);
    }
    MVMainWindowContentSize rounded;
    EXPECT_TRUE(MVNormalizedMainWindowLayoutContentSize(&rounded, 640.5, -0.0 + 480.49));
    EXPECT_EQ(rounded, (MVMainWindowContentSize{641, 480}));
    double roundedWidth = 0;
    // Negative zero is refused just as zero is, because a sidebar width has to be greater than
    // zero.
    EXPECT_FALSE(MVNormalizedMainWindowLayoutSidebarWidth(&roundedWidth, -0.0));
}

TEST_F(MVMainWindowLayoutPreferences, ReadingMissingOrBadLayouts)
{
    MVMainWindowContentSize size{1, 1};
    double width = -1;
    EXPECT_FALSE(MVReadStoredLastUsedMainWindowLayout(&size, &width));

    // Only the width stored: no layout.
    store().setDouble("lastUsedMainWindowSidebarWidth", 240);
    EXPECT_FALSE(MVReadStoredLastUsedMainWindowLayout(&size, &width));

    // A valid size with no width: a layout whose width reads as 0.
    store().removeObject("lastUsedMainWindowSidebarWidth");
    store().setObject("lastUsedMainWindowContentSize", MVValue("{1024.4, 700.5}"));
    EXPECT_TRUE(MVReadStoredLastUsedMainWindowLayout(&size, &width));
    // Reading rounds as well, so a stored "{1024.4, 700.5}" comes back as 1024 by 701.
    EXPECT_EQ(size, (MVMainWindowContentSize{1024, 701}));
    EXPECT_EQ(width, 0);

    store().setDouble("lastUsedMainWindowSidebarWidth", -5);
    // Set back to -1 so that the 0 expected below can only come from the read, not from the one
    // before it.
    width = -1;
    EXPECT_TRUE(MVReadStoredLastUsedMainWindowLayout(&size, &width));
    EXPECT_EQ(width, 0);

    // The rows cover a zero side, empty text, text without braces, a missing closing brace, NaN,
    // and values that are not strings at all. Each means no layout.
    for (const MVValue& bad : {MVValue("{0, 720}"), MVValue(""), MVValue("garbage"), MVValue("{1180, 720"),
             MVValue("{nan, 720}"), MVValue(1180), MVValue(MVValue::Array{})}) {
        store().setObject("lastUsedMainWindowContentSize", bad);
        EXPECT_FALSE(MVReadStoredLastUsedMainWindowLayout(&size, &width));
    }
    // Spaces around the braces, the numbers and the comma are accepted when parsing; the text
    // written on the next line has a single form.
    EXPECT_EQ(MVMainWindowContentSizeFromString(" { 1180 ,720 } "), (MVMainWindowContentSize{1180, 720}));
    EXPECT_EQ(MVStringFromMainWindowContentSize({980, 560}), "{980, 560}");
}

TEST_F(MVMainWindowLayoutPreferences, CustomDefaultAndReset)
{
    EXPECT_FALSE(MVHasStoredCustomDefaultMainWindowLayout());
    EXPECT_FALSE(MVResetStoredCustomDefaultMainWindowLayout());

    // A width alone is not a custom default, but the reset still removes it and returns true,
    // because its result tells whether anything was removed.
    store().setDouble("customDefaultMainWindowSidebarWidth", 260);
    EXPECT_FALSE(MVHasStoredCustomDefaultMainWindowLayout());
    EXPECT_TRUE(MVResetStoredCustomDefaultMainWindowLayout());
    EXPECT_FALSE(store().hasObject("customDefaultMainWindowSidebarWidth"));
    EXPECT_FALSE(MVResetStoredCustomDefaultMainWindowLayout());

    EXPECT_TRUE(MVStoreCustomDefaultMainWindowLayout(1200, 760, 280));
    EXPECT_TRUE(MVHasStoredCustomDefaultMainWindowLayout());
    MVMainWindowContentSize size;
    double width = 0;
    EXPECT_TRUE(MVReadStoredCustomDefaultMainWindowLayout(&size, &width));
    EXPECT_EQ(size, (MVMainWindowContentSize{1200, 760}));
    EXPECT_EQ(width, 280);
    // The two layouts are kept apart.
    EXPECT_FALSE(MVReadStoredLastUsedMainWindowLayout(nullptr, nullptr));
    EXPECT_TRUE(MVResetStoredCustomDefaultMainWindowLayout());
    EXPECT_FALSE(MVHasStoredCustomDefaultMainWindowLayout());
}

TEST_F(MVMainWindowLayoutPreferences, RestoreSwitch)
{
    EXPECT_FALSE(MVStoredRestoresLastMainWindowLayoutOnLaunch());
    // With nothing stored the switch already reads as false, so setting false changes nothing and
    // must not create the key.
    EXPECT_FALSE(MVSetStoredRestoresLastMainWindowLayoutOnLaunch(false));
    EXPECT_FALSE(store().hasObject("restoreLastMainWindowLayoutOnLaunch"));
    EXPECT_TRUE(MVSetStoredRestoresLastMainWindowLayoutOnLaunch(true));
    EXPECT_TRUE(MVStoredRestoresLastMainWindowLayoutOnLaunch());
    EXPECT_EQ(store().objectForKey("restoreLastMainWindowLayoutOnLaunch"), MVValue(true));
}
