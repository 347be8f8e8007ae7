/*
 * Tests the stored multichannel preferences from both sides: what the setters write, return and
 * announce, and what the getters make of values put straight into the user defaults. A setter
 * returns true and posts a notification when the normalised value differs from the one in effect,
 * which may be a default. Recorder catches the posts, and the fixture removes the stored keys
 * before each case. Steps within a case build on each other, so their order matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/MVAppUserDefaults.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVNotificationCenter.h"

namespace {

using Matrix = MVMultichannelRoutingMatrix;

// Records every post of one notification name.
class Recorder {
public:
    // The callback captures this, so a Recorder must stay at the address where it was built. posts
    // is declared before m_observation and therefore exists before the observer is registered and
    // is destroyed after it. The tests read posts right after a setter returns, which relies on
    // delivery during the call.
    explicit Recorder(const std::string& name)
        : m_observation(MVNotificationCenter::defaultCenter(),
            MVNotificationCenter::defaultCenter().addObserver(
                name, [this](const MVNotification& note) { posts.push_back(note.userInfo); }))
    {
    }
    std::vector<MVValue::Dictionary> posts;

private:
    MVNotificationObservation m_observation;
};

// Together with dictionary below, names the kind of value at each level of a nested literal, so
// that an empty one is plainly a list or a dictionary.
MVValue list(MVValue::Array elements)
{
    return MVValue(std::move(elements));
}

MVValue dictionary(MVValue::Dictionary entries)
{
    return MVValue(std::move(entries));
}

} // namespace

// Each case starts from nothing stored, whatever the cases before it in the process stored.
class MVStoredMultichannelPreferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Covers the keys that the cases below write. A test that stores under another key has to
        // add it here, or its value leaks into later cases.
        for (const char* key :
            {"automaticallySplitRuvuVAR", "multichannelOutputUnlocked", "preferredMultichannelLayoutIdentifier",
                "preferredMultichannelOrderingStandardIdentifier", "multichannelRoutingMatrices"}) {
            MVAppUserDefaults().removeObject(key);
        }
    }
};

TEST_F(MVStoredMultichannelPreferences, DefaultsWithNothingStored)
{
    // With the keys gone, these results come from the getters' own fallbacks.
    EXPECT_FALSE(MVStoredAutomaticallySplitRuvuVAR());
    EXPECT_FALSE(MVStoredMultichannelOutputUnlocked());
    EXPECT_EQ(MVStoredPreferredMultichannelLayoutIdentifier(), "stereo");
    EXPECT_EQ(MVStoredPreferredMultichannelOrderingStandardIdentifier(), "itu");
    EXPECT_FALSE(MVStoredMultichannelRoutingMatrixForDeviceUID("device", "stereo").has_value());
}

TEST_F(MVStoredMultichannelPreferences, SwitchesStoreAndAnnounceOnlyChanges)
{
    Recorder ruvu(MVRuvuVARImportPreferencesDidChangeNotification);
    Recorder routing(MVMultichannelOutputRoutingPreferencesDidChangeNotification);
    // Nothing is stored yet, but false is already the value in effect, so this is no change. The
    // single post counted below belongs to the next call.
    EXPECT_FALSE(MVSetStoredAutomaticallySplitRuvuVAR(false));
    EXPECT_TRUE(MVSetStoredAutomaticallySplitRuvuVAR(true));
    EXPECT_TRUE(MVStoredAutomaticallySplitRuvuVAR());
    ASSERT_EQ(ruvu.posts.size(), 1u);
    EXPECT_EQ(ruvu.posts[0].at("enabled"), MVValue(true));

    // Gives the lock notification a layout to report other than the default. This change posts
    // too, so the recorder is emptied before the part under test.
    MVSetStoredPreferredMultichannelLayoutIdentifier("5.1");
    routing.posts.clear();
    EXPECT_TRUE(MVSetStoredMultichannelOutputUnlocked(true));
    EXPECT_FALSE(MVSetStoredMultichannelOutputUnlocked(true));
    EXPECT_TRUE(MVStoredMultichannelOutputUnlocked());
    ASSERT_EQ(routing.posts.size(), 1u);
    EXPECT_EQ(routing.posts[0], (MVValue::Dictionary{{"layoutIdentifier", "5.1"}, {"changeKind", "lock"}}));
    // The value has to be stored as a real boolean, not as a number or a string.
    EXPECT_TRUE(MVAppUserDefaults().objectForKey("multichannelOutputUnlocked")->isBoolean());
}

TEST_F(MVStoredMultichannelPreferences, LayoutAndOrderingStandard)
{
    Recorder routing(MVMultichannelOutputRoutingPreferencesDidChangeNotification);
    EXPECT_FALSE(MVSetStoredPreferredMultichannelLayoutIdentifier("")) << "empty reads as the stored stereo";
    // The spaces are trimmed before storing, so both the stored string and the notification hold
    // 5.1.
    EXPECT_TRUE(MVSetStoredPreferredMultichannelLayoutIdentifier(" 5.1 "));
    EXPECT_EQ(MVAppUserDefaults().stringForKey("preferredMultichannelLayoutIdentifier"), "5.1");
    ASSERT_EQ(routing.posts.size(), 1u);
    EXPECT_EQ(routing.posts[0], (MVValue::Dictionary{{"layoutIdentifier", "5.1"}, {"changeKind", "layout"}}));
    EXPECT_FALSE(MVSetStoredPreferredMultichannelLayoutIdentifier("5.1"));
    EXPECT_EQ(routing.posts.size(), 1u);

    // Writing to the defaults directly goes around the setter and shows what the getter does by
    // itself: a number falls back to stereo, while strings are trimmed and put in lower case.
    MVAppUserDefaults().setObject("preferredMultichannelLayoutIdentifier", MVValue(7));
    EXPECT_EQ(MVStoredPreferredMultichannelLayoutIdentifier(), "stereo");
    MVAppUserDefaults().setObject("preferredMultichannelLayoutIdentifier", MVValue("7.1.4 "));
    EXPECT_EQ(MVStoredPreferredMultichannelLayoutIdentifier(), "7.1.4");
    MVAppUserDefaults().setObject("preferredMultichannelLayoutIdentifier", MVValue("Imaginary"));
    EXPECT_EQ(MVStoredPreferredMultichannelLayoutIdentifier(), "imaginary") << "not validated against the catalog";

    // Legacy is read as itu. Setting legacy is therefore no change, even though the stored string
    // differs.
    MVAppUserDefaults().setObject("preferredMultichannelOrderingStandardIdentifier", MVValue("Legacy"));
    EXPECT_EQ(MVStoredPreferredMultichannelOrderingStandardIdentifier(), "itu");
    EXPECT_FALSE(MVSetStoredPreferredMultichannelOrderingStandardIdentifier("legacy"));
    routing.posts.clear();
    EXPECT_TRUE(MVSetStoredPreferredMultichannelOrderingStandardIdentifier(" Dolby-Stereo-Downmix "));
    EXPECT_EQ(MVStoredPreferredMultichannelOrderingStandardIdentifier(), "dolby-stereo-downmix");
    ASSERT_EQ(routing.posts.size(), 1u);
    // The layout in the notification is the one in effect, here the imaginary value written
    // directly above.
    EXPECT_EQ(
        routing.posts[0], (MVValue::Dictionary{{"layoutIdentifier", "imaginary"}, {"changeKind", "orderingStandard"}}));
    // Unlike legacy, an unknown name is passed through and not replaced by itu.
    MVAppUserDefaults().setObject("preferredMultichannelOrderingStandardIdentifier", MVValue("future-standard"));
    EXPECT_EQ(MVStoredPreferredMultichannelOrderingStandardIdentifier(), "future-standard");
}

TEST_F(MVStoredMultichannelPreferences, MatricesPerDeviceAndNamespace)
{
    Recorder routing(MVMultichannelOutputRoutingPreferencesDidChangeNotification);
    // Chosen to need every kind of tidying: the key " l " becomes L, the string 3 becomes a
    // number, 0 and -2 are dropped and the repeated 3 is kept once. That leaves 1 and 3 for L.
    const MVValue typed = dictionary({{" l ", list({1, "3", 0, -2, 3})}, {"FL", list({2})}});
    EXPECT_TRUE(MVSetStoredMultichannelRoutingMatrixForDeviceUID(" sink-a ", "ROLES-L-R", typed));
    ASSERT_EQ(routing.posts.size(), 1u);
    EXPECT_EQ(routing.posts[0],
        (MVValue::Dictionary{{"deviceUID", "sink-a"}, {"layoutIdentifier", "roles-l-r"}, {"changeKind", "matrix"}}));
    EXPECT_EQ(
        MVStoredMultichannelRoutingMatrixForDeviceUID("sink-a", "roles-l-r"), (Matrix{{"L", {1, 3}}, {"FL", {2}}}))
        << "stored as typed: no alias mapping";
    // The same untidy input normalises to what is already stored, so nothing changes and nothing
    // is posted.
    EXPECT_FALSE(MVSetStoredMultichannelRoutingMatrixForDeviceUID("sink-a", "roles-l-r", typed));
    EXPECT_EQ(routing.posts.size(), 1u);

    const std::optional<MVValue> stored = MVAppUserDefaults().objectForKey("multichannelRoutingMatrices");
    ASSERT_TRUE(stored.has_value());
    // Stored as device, then layout, then row, then a list of channel numbers, with the tidied
    // names and numbers.
    EXPECT_EQ(*stored,
        dictionary({{"sink-a", dictionary({{"roles-l-r", dictionary({{"L", list({1, 3})}, {"FL", list({2})}})}})}}));

    // An empty device and the layout name custom are both refused, although the matrix itself is
    // usable.
    EXPECT_FALSE(MVSetStoredMultichannelRoutingMatrixForDeviceUID("", "stereo", typed));
    EXPECT_FALSE(MVSetStoredMultichannelRoutingMatrixForDeviceUID("sink-a", "custom", typed));
    EXPECT_FALSE(MVSetStoredMultichannelRoutingMatrixForDeviceUID("sink-a", "stereo", dictionary({{" ", list({1})}})))
        << "a matrix without usable keys is none, and none was stored";
    EXPECT_FALSE(MVResetStoredMultichannelRoutingMatrixForDeviceUID("sink-b", "stereo"));

    // An empty list is a valid row, unlike an empty key. The matrix counts as stored and is read
    // back with C routed to nothing.
    EXPECT_TRUE(MVSetStoredMultichannelRoutingMatrixForDeviceUID("sink-a", "5.1", dictionary({{"C", list({})}})));
    EXPECT_EQ(MVStoredMultichannelRoutingMatrixForDeviceUID("sink-a", " 5.1"), (Matrix{{"C", {}}}))
        << "a row routed nowhere stays";
    EXPECT_TRUE(MVSetStoredMultichannelRoutingMatrixForDeviceUID("sink-a", "roles-l-r", dictionary({{"", list({1})}})))
        << "an unusable matrix removes the stored one";
    EXPECT_FALSE(MVStoredMultichannelRoutingMatrixForDeviceUID("sink-a", "roles-l-r").has_value());
    routing.posts.clear();
    // The roles-l-r matrix was removed above, so this reset takes away the last one left for any
    // device.
    EXPECT_TRUE(MVResetStoredMultichannelRoutingMatrixForDeviceUID("sink-a", "5.1"));
    ASSERT_EQ(routing.posts.size(), 1u);
    EXPECT_EQ(routing.posts[0].at("changeKind"), MVValue("matrix"));
    EXPECT_FALSE(MVAppUserDefaults().hasObject("multichannelRoutingMatrices"))
        << "the last matrix takes the key with it";
}

TEST_F(MVStoredMultichannelPreferences, DamagedStoredValuesReadAsNothing)
{
    MVAppUserDefaults().setObject("multichannelRoutingMatrices", MVValue("garbage"));
    EXPECT_FALSE(MVStoredMultichannelRoutingMatrixForDeviceUID("sink", "stereo").has_value());
    // One device holds a number where its layouts belong, the other a list where a matrix belongs.
    // Both must read as no matrix.
    MVAppUserDefaults().setObject("multichannelRoutingMatrices",
        dictionary({{"sink", MVValue(3)}, {"other", dictionary({{"stereo", list({})}})}}));
    EXPECT_FALSE(MVStoredMultichannelRoutingMatrixForDeviceUID("sink", "stereo").has_value());
    EXPECT_FALSE(MVStoredMultichannelRoutingMatrixForDeviceUID("other", "stereo").has_value());
    // Writing replaces the damaged device entry and keeps the other device's.
    EXPECT_TRUE(MVSetStoredMultichannelRoutingMatrixForDeviceUID("sink", "stereo", dictionary({{"R", list({1})}})));
    const std::optional<MVValue> stored = MVAppUserDefaults().objectForKey("multichannelRoutingMatrices");
    ASSERT_TRUE(stored && stored->isDictionary());
    // The other entry survives the write although its own content is unusable: a setter touches
    // only the device it was given.
    EXPECT_NE(stored->find("other"), nullptr);
    EXPECT_EQ(MVStoredMultichannelRoutingMatrixForDeviceUID("sink", "stereo"), (Matrix{{"R", {1}}}));
}
