/*
 * Pins down the toolbar's slot list from raw value to stored setting to shown name. Any value
 * handed in is normalised to ten known identifiers, and the setter stores that form and posts a
 * notification only when the assignment changes. The cases share the process's user defaults, so
 * the fixture removes both keys before each one. Names follow the stored language, which is why
 * the naming case sets a language before it compares texts.
 */
#include <gtest/gtest.h>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVNotificationRecorder.h"
#include "foundation/MVToolbarSlotCatalog.h"

namespace {

using Slots = std::vector<std::string>;

// Wraps plain strings as an array value, the form in which the slots are stored and posted, so
// expected lists can be compared with both directly.
MVValue texts(const Slots& identifiers)
{
    MVValue::Array array;
    for (const std::string& identifier : identifiers) {
        array.emplace_back(identifier);
    }
    return MVValue(std::move(array));
}

// The position of each entry matters: a list that is too short is filled up from the same index
// here, not from the start of this list.
const Slots kDefault = {"zunoMode", "videoWindow", "none", "none", "none", "none", "tuningFork", "matrixRouting",
    "appearanceMode", "settings"};

} // namespace

// Each case starts from the default slots and language, whatever the cases before it in the process stored.
class MVToolbarSlotCatalog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removing the keys, rather than writing defaults into them, lets a case check that
        // nothing has been stored yet.
        for (const char* key : {"toolbarSlotIdentifiers", "appLanguage"}) {
            MVAppUserDefaults().removeObject(key);
        }
    }
};

TEST_F(MVToolbarSlotCatalog, CatalogAndDefaults)
{
    EXPECT_EQ(MVToolbarAllSupportedItemIdentifiers(),
        (Slots{"none", "zunoMode", "videoWindow", "tuningFork", "matrixRouting", "appearanceMode", "settings"}));
    EXPECT_EQ(MVDefaultToolbarSlotIdentifiers(), kDefault);
    EXPECT_EQ(MVToolbarSlotCount, 10u);
}

TEST_F(MVToolbarSlotCatalog, Normalisation)
{
    // An empty array and values that are no array at all, even the valid identifier "settings" as
    // a bare text, give the whole default.
    EXPECT_EQ(MVNormalizedToolbarSlotIdentifiers(MVValue(MVValue::Array{})), kDefault);
    EXPECT_EQ(MVNormalizedToolbarSlotIdentifiers(MVValue(MVValue::Dictionary{{"a", MVValue("settings")}})), kDefault);
    EXPECT_EQ(MVNormalizedToolbarSlotIdentifiers(MVValue("settings")), kDefault);
    EXPECT_EQ(MVNormalizedToolbarSlotIdentifiers(MVValue()), kDefault);

    // An unknown text keeps its place and turns into "none", so "bogus" fills index 1. Indexes 2
    // to 9 then come from the default, which brings a second "settings" at index 9: duplicates are
    // allowed.
    EXPECT_EQ(MVNormalizedToolbarSlotIdentifiers(texts({"settings", "bogus"})),
        (Slots{"settings", "none", "none", "none", "none", "none", "tuningFork", "matrixRouting", "appearanceMode",
            "settings"}));
    // Twelve entries are cut to the first ten, both for a wrapped value and for a plain list of
    // strings.
    EXPECT_EQ(MVNormalizedToolbarSlotIdentifiers(texts(Slots(12, "settings"))), Slots(10, "settings"));
    EXPECT_EQ(MVNormalizedToolbarSlotIdentifiers(Slots(12, "settings")), Slots(10, "settings"));

    // A number takes no slot; identifiers are exact ("Settings" is unknown).
    const MVValue mixed(MVValue::Array{MVValue(3), MVValue("videoWindow"), MVValue("Settings"), MVValue(true)});
    // The 3 is skipped, so "videoWindow" moves up to index 0 and "Settings" becomes "none" at
    // index 1. The skipped true leaves index 2 to be filled from the default.
    EXPECT_EQ(MVNormalizedToolbarSlotIdentifiers(mixed),
        (Slots{"videoWindow", "none", "none", "none", "none", "none", "tuningFork", "matrixRouting", "appearanceMode",
            "settings"}));
    // An array of nothing but non-texts fills every slot from the default.
    EXPECT_EQ(MVNormalizedToolbarSlotIdentifiers(MVValue(MVValue::Array{MVValue(1), MVValue(2.5)})), kDefault);
}

TEST_F(MVToolbarSlotCatalog, StoredAssignment)
{
    // The recorder has to exist before the first write, or the counts below would miss a
    // notification.
    MVTest::NotificationRecorder recorder(MVToolbarConfigurationDidChangeNotification);
    EXPECT_EQ(MVStoredToolbarSlotIdentifiers(), kDefault);
    // With nothing stored the default is already in force, so assigning it is no change: the
    // setter returns false, writes no key and posts nothing.
    EXPECT_FALSE(MVSetStoredToolbarSlotIdentifiers(kDefault));
    EXPECT_FALSE(MVAppUserDefaults().hasObject("toolbarSlotIdentifiers"));
    EXPECT_EQ(recorder.count(), 0u);

    EXPECT_TRUE(MVSetStoredToolbarSlotIdentifiers(texts({"settings", "bogus"})));
    const Slots expected = {"settings", "none", "none", "none", "none", "none", "tuningFork", "matrixRouting",
        "appearanceMode", "settings"};
    EXPECT_EQ(MVStoredToolbarSlotIdentifiers(), expected);
    // What is stored is the normalised list of ten, not the two texts passed in.
    EXPECT_EQ(MVAppUserDefaults().objectForKey("toolbarSlotIdentifiers"), texts(expected));
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.last().object, nullptr);
    EXPECT_EQ(
        recorder.last().userInfo.at(MVToolbarConfigurationDidChangeNotificationUserInfoSlotsKey), texts(expected));
    EXPECT_EQ(MVToolbarConfigurationDidChangeNotificationUserInfoSlotsKey, "slots");

    // The new list equals the stored one, so there is no second notification and the count stays
    // at 1.
    EXPECT_FALSE(MVSetStoredToolbarSlotIdentifiers(texts(expected)));
    EXPECT_EQ(recorder.count(), 1u);

    // A stored value of another kind reads as the default; a stored array is normalised on reading.
    MVAppUserDefaults().setObject("toolbarSlotIdentifiers", MVValue("settings"));
    // The value was written straight into the defaults, past the setter, so here the reader alone
    // has to cope with it.
    EXPECT_EQ(MVStoredToolbarSlotIdentifiers(), kDefault);
    MVAppUserDefaults().setObject("toolbarSlotIdentifiers", texts(Slots(12, "tuningFork")));
    EXPECT_EQ(MVStoredToolbarSlotIdentifiers(), Slots(10, "tuningFork"));
}

TEST_F(MVToolbarSlotCatalog, NamesAndSymbols)
{
    // For "videoWindow" the first flag picks between two symbols; with that flag set, the second
    // makes no difference. "none" and unknown identifiers have an empty symbol name.
    EXPECT_EQ(MVToolbarSymbolName("videoWindow", false, true), "play.rectangle.fill");
    EXPECT_EQ(MVToolbarSymbolName("videoWindow", true, true), "play.rectangle.on.rectangle.fill");
    EXPECT_EQ(MVToolbarSymbolName("videoWindow", true, false), "play.rectangle.on.rectangle.fill");
    EXPECT_EQ(MVToolbarSymbolName("none", true, true), "");
    EXPECT_EQ(MVToolbarSymbolName("bogus", false, true), "");
    EXPECT_EQ(MVToolbarSymbolName("settings", true, false), "gearshape.fill");
    EXPECT_EQ(MVToolbarSymbolName("zunoMode", false, true), "sparkles");
    EXPECT_EQ(MVToolbarSymbolName("tuningFork", false, true), "tuningfork");
    EXPECT_EQ(MVToolbarSymbolName("matrixRouting", false, true), "square.grid.3x3.fill");
    EXPECT_EQ(MVToolbarSymbolName("appearanceMode", false, true), "circle.lefthalf.filled");

    EXPECT_EQ(MVToolbarDisplayName("zunoMode"), "ZUNO 模式");
    // An unknown identifier is shown under the same name as "none", in whichever language is
    // stored.
    EXPECT_EQ(MVToolbarDisplayName("bogus"), "无");
    // Names are looked up at each call, so the next line already sees the new language. The
    // assertion stops the case if the language was not stored, since the comparisons after it
    // would then mean nothing.
    ASSERT_TRUE(MVSetStoredAppLanguage(1));
    EXPECT_EQ(MVToolbarDisplayName("zunoMode"), "ZUNO Mode");
    EXPECT_EQ(MVToolbarDisplayName("bogus"), "None");
    EXPECT_EQ(MVToolbarAccessibilityLabel("matrixRouting"), "Matrix");
    ASSERT_TRUE(MVSetStoredAppLanguage(3));
    EXPECT_EQ(MVToolbarDisplayName("settings"), "設定"); // catalog keys
    EXPECT_EQ(MVToolbarDisplayName("tuningFork"), "音叉");
    ASSERT_TRUE(MVSetStoredAppLanguage(2));
    EXPECT_EQ(MVToolbarDisplayName("videoWindow"), "視頻窗");
}
