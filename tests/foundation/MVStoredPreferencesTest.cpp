/*
 * Exercises the stored preference accessors against the process-wide defaults store: what setters
 * write and post, what getters make of absent or odd values, and which store file a process uses.
 * The fixture empties the seven keys before a test in it runs, and a recorder then captures the
 * notifications that the setters post. Checks that need another store domain start this same
 * executable as a child, because the store is resolved once per process; the child prints one
 * line, which the parent searches. The last test sets values on one thread while others read them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVStoredPreferences.h"
#include "platform/MVNotificationCenter.h"
#include "platform/MVPlist.h"
#include "support/MVTestSupport.h"

namespace {

// SetUp removes these keys and the first test checks that none was written. A preference missing
// from this list would carry its value from one test into the next.
const char* const kKeys[] = {"interfaceThemeMode", "interfaceCustomTextTone", "waveformChannelLayout",
    "windowMaterialOpacity", "floatingBlockMaterialOpacity", "floatingBlockShadowDepth", "loudnessDisplayMetrics"};

// NaN compares false with every number, so a clamp made of plain comparisons does not dependably
// bring it into range. The tests pass it in to show that it gets a defined result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Records every notification posted while it lives.
class NotificationRecorder {
public:
    // The callback captures this, so a recorder must stay at one address for as long as it
    // observes. Entries are copies, kept in the order of posting.
    NotificationRecorder()
        : m_observation(MVNotificationCenter::defaultCenter(),
            MVNotificationCenter::defaultCenter().addObserver(
                "", [this](const MVNotification& n) { m_notifications.push_back(n); }))
    {
    }
    // Refers to the live vector: a later post may move its elements, so take references to entries
    // only after the last setter call.
    const std::vector<MVNotification>& notifications() const { return m_notifications; }
    void clear() { m_notifications.clear(); }

private:
    // Must be declared before the observation. Members are built in order and destroyed in
    // reverse, so the vector exists before the callback can run and outlives the observation that
    // feeds it.
    std::vector<MVNotification> m_notifications;
    MVNotificationObservation m_observation;
};

// The test framework builds a new fixture object for each test, but the store is shared by the
// whole process, so isolation comes from SetUp alone. Values a test leaves behind stay until the
// next test of this fixture starts.
class MVStoredPreferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removes the keys rather than setting defaults: a default set over another value is
        // stored as a present value, as the shadow depth cases with 0.5 show, and several tests
        // need the keys absent.
        for (const char* key : kKeys) {
            MVAppUserDefaults().removeObject(key);
        }
    }
    MVUserDefaults& store() { return MVAppUserDefaults(); }
};

// Runs the one disabled test below in a new process. The filter selects it, the extra flag is
// needed because of its DISABLED_ prefix, and the role travels in an environment variable that the
// child reads back. The caller's variables decide which store the child opens.
MVTest::ProcessResult runChild(const std::string& role, const std::vector<std::string>& environment)
{
    std::vector<std::string> env = environment;
    env.push_back("MVSTOREDPREFERENCES_TEST_ROLE=" + role);
    return MVTest::runProcess({MVTest::currentExecutablePath().string(), "--gtest_also_run_disabled_tests",
                                  "--gtest_filter=MVStoredPreferencesChild.DISABLED_Role"},
        env);
}

} // namespace

// A setter normalises its argument and then compares it with the value in force, which is the
// default when the key is absent. For example, theme mode 7 becomes 0, equals the default 0, and
// the setter returns false.
TEST_F(MVStoredPreferences, SettingTheCurrentValueWritesNothing)
{
    NotificationRecorder recorder;
    // Defaults, and values that normalise to them, while nothing is stored.
    EXPECT_FALSE(MVSetStoredInterfaceThemeMode(7));
    EXPECT_FALSE(MVSetStoredInterfaceThemeMode(-1));
    EXPECT_FALSE(MVSetStoredInterfaceThemeMode(0));
    EXPECT_FALSE(MVSetStoredInterfaceCustomTextTone(5));
    EXPECT_FALSE(MVSetStoredWaveformChannelLayout(3));
    EXPECT_FALSE(MVSetStoredWindowMaterialOpacity(0.0));
    EXPECT_FALSE(MVSetStoredWindowMaterialOpacity(kNaN));
    EXPECT_FALSE(MVSetStoredWindowMaterialOpacity(-0.2));
    // This value is in range and is not the default, but it differs from 0.0 by less than the
    // tolerance, so it is no change either.
    EXPECT_FALSE(MVSetStoredFloatingBlockMaterialOpacity(0.0004));
    EXPECT_FALSE(MVSetStoredFloatingBlockShadowDepth(0.5));
    // Infinity falls back to the default depth of 0.5. Clamping it to 1.0 would have made this a
    // change.
    EXPECT_FALSE(MVSetStoredFloatingBlockShadowDepth(kInfinity));
    EXPECT_FALSE(MVSetStoredLoudnessDisplayMetrics(9));
    // 32 has only bit 5 set, outside the five bits that are kept. Nothing remains, so the default
    // 9 is used.
    EXPECT_FALSE(MVSetStoredLoudnessDisplayMetrics(32));
    EXPECT_FALSE(MVSetStoredLoudnessDisplayMetrics(0));
    // Asks for presence, not for values: a getter returns the same default whether the key is
    // absent or holds that default.
    for (const char* key : kKeys) {
        EXPECT_FALSE(store().hasObject(key)) << key;
    }
    EXPECT_TRUE(recorder.notifications().empty());
}

TEST_F(MVStoredPreferences, OpacityChangesBelowTheToleranceAreNotChanges)
{
    // Set before the recorder exists, so that this notification is not counted below.
    ASSERT_TRUE(MVSetStoredWindowMaterialOpacity(0.6));
    NotificationRecorder recorder;
    // 0.6004 is 0.0004 away from the stored 0.6 and is dropped whole: the store keeps exactly 0.6.
    EXPECT_FALSE(MVSetStoredWindowMaterialOpacity(0.6004));
    EXPECT_EQ(store().objectForKey("windowMaterialOpacity"), MVValue(0.6));
    EXPECT_TRUE(recorder.notifications().empty());

    // The comparison is with the stored 0.6, not with the ignored 0.6004. The difference is now
    // about 0.001, which counts as a change.
    EXPECT_TRUE(MVSetStoredWindowMaterialOpacity(0.601));
    EXPECT_EQ(store().objectForKey("windowMaterialOpacity"), MVValue(0.601));
    EXPECT_DOUBLE_EQ(MVStoredWindowMaterialOpacity(), 0.601);
    ASSERT_EQ(recorder.notifications().size(), 1u);
    const MVNotification& n = recorder.notifications()[0];
    EXPECT_EQ(n.name, "MVWindowMaterialOpacityDidChangeNotification");
    EXPECT_EQ(n.object, nullptr);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(n.userInfo, (MVValue::Dictionary{{"opacity", 0.601}}));
}

TEST_F(MVStoredPreferences, SettersNormaliseTheirArguments)
{
    struct Case {
        const char* name;
        // The three setters that take a double share this signature, so one loop can drive them
        // all through a plain function pointer.
        bool (*set)(double);
        double argument;
        const char* key;
        double stored;
    };
    // Each case starts from a stored 0.3 so that every one is a change.
    const Case cases[] = {
        {"NaN opacity", MVSetStoredWindowMaterialOpacity, kNaN, "windowMaterialOpacity", 0.0},
        {"opacity above 1", MVSetStoredWindowMaterialOpacity, 1.7, "windowMaterialOpacity", 1.0},
        {"negative opacity", MVSetStoredWindowMaterialOpacity, -0.2, "windowMaterialOpacity", 0.0},
        {"infinite block opacity", MVSetStoredFloatingBlockMaterialOpacity, -kInfinity, "floatingBlockMaterialOpacity",
            0.0},
        {"block opacity above 1", MVSetStoredFloatingBlockMaterialOpacity, 2.0, "floatingBlockMaterialOpacity", 1.0},
        {"infinite depth", MVSetStoredFloatingBlockShadowDepth, kInfinity, "floatingBlockShadowDepth", 0.5},
        {"NaN depth", MVSetStoredFloatingBlockShadowDepth, kNaN, "floatingBlockShadowDepth", 0.5},
        {"depth above 1", MVSetStoredFloatingBlockShadowDepth, 3.0, "floatingBlockShadowDepth", 1.0},
        {"negative depth", MVSetStoredFloatingBlockShadowDepth, -1.0, "floatingBlockShadowDepth", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes straight to the store, past the setter. 0.3 is far enough from the expected
        // results 0.0, 0.5 and 1.0 that the tolerance cannot hide a write.
        store().setDouble(c.key, 0.3);
        EXPECT_TRUE(c.set(c.argument));
        const std::optional<MVValue> stored = store().objectForKey(c.key);
        // Stops here when nothing was stored, since the next lines dereference the optional.
        ASSERT_TRUE(stored.has_value());
        // Whole numbers such as 0.0 and 1.0 must still be stored as reals, not as integers.
        ASSERT_TRUE(stored->isReal());
        EXPECT_EQ(*stored->realIf(), c.stored);
    }
    EXPECT_EQ(MVNormalizedWindowMaterialOpacity(kNaN), 0.0);
    EXPECT_EQ(MVNormalizedWindowMaterialOpacity(0.42), 0.42);
    // A depth that is not finite becomes the default whatever its sign, while the finite -1.0
    // above is clamped to 0.0.
    EXPECT_EQ(MVNormalizedFloatingBlockShadowDepth(-kInfinity), 0.5);

    // Unknown modes become 0 and are not clamped to the nearest valid one: 4 gives 0, not 3.
    const std::pair<int64_t, int64_t> themeModes[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {-1, 0}, {INT64_MIN, 0}};
    for (const auto& [mode, normalized] : themeModes) {
        EXPECT_EQ(MVNormalizedInterfaceThemeMode(mode), normalized) << mode;
    }
    const std::pair<int64_t, int64_t> tones[] = {{0, 0}, {1, 1}, {2, 0}, {-1, 0}};
    for (const auto& [tone, normalized] : tones) {
        EXPECT_EQ(MVNormalizedInterfaceCustomTextTone(tone), normalized) << tone;
    }
    const std::pair<int64_t, int64_t> layouts[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-2, 0}};
    for (const auto& [layout, normalized] : layouts) {
        EXPECT_EQ(MVNormalizedWaveformChannelLayout(layout), normalized) << layout;
    }
}

TEST_F(MVStoredPreferences, LoudnessMetricsKeepFiveBitsAndNeverNone)
{
    // The value is masked with 31, and an empty result is replaced by 9. So 33, which is 32 + 1,
    // gives 1; 32 gives 0 and then 9; and a value with all 64 bits set gives 31.
    const std::pair<uint64_t, uint64_t> cases[]
        = {{33, 1}, {32, 9}, {0, 9}, {31, 31}, {9, 9}, {16, 16}, {UINT64_MAX, 31}};
    for (const auto& [metrics, normalized] : cases) {
        EXPECT_EQ(MVNormalizedLoudnessDisplayMetrics(metrics), normalized) << metrics;
    }
    EXPECT_EQ(MVDefaultLoudnessDisplayMetrics(), 9u);
    EXPECT_EQ(MVAllLoudnessDisplayMetrics(), 31u);

    NotificationRecorder recorder;
    EXPECT_TRUE(MVSetStoredLoudnessDisplayMetrics(33));
    // The store receives the normalised 1, not the 33 that was passed in.
    EXPECT_EQ(store().objectForKey("loudnessDisplayMetrics"), MVValue(1));
    EXPECT_EQ(MVStoredLoudnessDisplayMetrics(), 1u);
    // The same argument changed nothing in the first test. Here 1 is stored, so falling back to 9
    // is a change and is posted.
    EXPECT_TRUE(MVSetStoredLoudnessDisplayMetrics(32));
    EXPECT_EQ(MVStoredLoudnessDisplayMetrics(), 9u);
    ASSERT_EQ(recorder.notifications().size(), 2u);
    EXPECT_EQ(recorder.notifications()[0].name, "MVLoudnessDisplayPreferencesDidChangeNotification");
    EXPECT_EQ(recorder.notifications()[0].userInfo, (MVValue::Dictionary{{"metrics", 1}}));
    EXPECT_EQ(recorder.notifications()[1].userInfo, (MVValue::Dictionary{{"metrics", 9}}));

    // Puts a value in the store that the setter would not write, to show that the getter
    // normalises what it reads as well.
    store().setInteger("loudnessDisplayMetrics", 0);
    EXPECT_EQ(MVStoredLoudnessDisplayMetrics(), 9u);
}

TEST_F(MVStoredPreferences, EverySetterPostsItsNotificationWithItsValue)
{
    // Created while the keys are absent, so each setter below makes a change and posts once.
    NotificationRecorder recorder;
    EXPECT_TRUE(MVSetStoredInterfaceThemeMode(2));
    EXPECT_TRUE(MVSetStoredInterfaceCustomTextTone(1));
    EXPECT_TRUE(MVSetStoredWaveformChannelLayout(2));
    EXPECT_TRUE(MVSetStoredWindowMaterialOpacity(0.25));
    EXPECT_TRUE(MVSetStoredFloatingBlockMaterialOpacity(0.75));
    EXPECT_TRUE(MVSetStoredFloatingBlockShadowDepth(0.125));
    EXPECT_TRUE(MVSetStoredLoudnessDisplayMetrics(31));
    // Listed in the order of the calls above, because the comparison goes by index. The fractions
    // are exact in binary, so equality needs no tolerance.
    const std::vector<std::pair<std::string, MVValue::Dictionary>> expected = {
        {"MVInterfaceThemeModeDidChangeNotification", {{"mode", 2}}},
        {"MVInterfaceCustomTextToneDidChangeNotification", {{"tone", 1}}},
        {"MVWaveformChannelLayoutDidChangeNotification", {{"layout", 2}}},
        {"MVWindowMaterialOpacityDidChangeNotification", {{"opacity", 0.25}}},
        {"MVFloatingBlockMaterialOpacityDidChangeNotification", {{"opacity", 0.75}}},
        {"MVFloatingBlockShadowDepthDidChangeNotification", {{"depth", 0.125}}},
        {"MVLoudnessDisplayPreferencesDidChangeNotification", {{"metrics", 31}}},
    };
    // An assertion, not an expectation: with fewer notifications the loop would index past the end
    // of the vector.
    ASSERT_EQ(recorder.notifications().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorder.notifications()[i].name, expected[i].first);
        EXPECT_EQ(recorder.notifications()[i].userInfo, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(MVInterfaceThemeModeDidChangeNotification, "MVInterfaceThemeModeDidChangeNotification");
    EXPECT_EQ(MVLoudnessDisplayPreferencesDidChangeNotification, "MVLoudnessDisplayPreferencesDidChangeNotification");

    // Stored with the typed writes: integers as integers, reals as reals.
    EXPECT_EQ(store().objectForKey("interfaceThemeMode"), MVValue(2));
    EXPECT_EQ(store().objectForKey("interfaceCustomTextTone"), MVValue(1));
    EXPECT_EQ(store().objectForKey("waveformChannelLayout"), MVValue(2));
    EXPECT_EQ(store().objectForKey("floatingBlockMaterialOpacity"), MVValue(0.75));
    EXPECT_EQ(store().objectForKey("floatingBlockShadowDepth"), MVValue(0.125));
    EXPECT_EQ(store().objectForKey("loudnessDisplayMetrics"), MVValue(31));
    EXPECT_EQ(MVStoredInterfaceThemeMode(), 2);
    EXPECT_EQ(MVStoredInterfaceCustomTextTone(), 1);
    EXPECT_EQ(MVStoredWaveformChannelLayout(), 2);
    EXPECT_EQ(MVStoredFloatingBlockMaterialOpacity(), 0.75);
    EXPECT_EQ(MVStoredFloatingBlockShadowDepth(), 0.125);
}

TEST_F(MVStoredPreferences, GettersReadAbsentAndForeignValues)
{
    EXPECT_EQ(MVStoredInterfaceThemeMode(), 0);
    EXPECT_EQ(MVStoredInterfaceCustomTextTone(), 0);
    EXPECT_EQ(MVStoredWaveformChannelLayout(), 0);
    EXPECT_EQ(MVStoredWindowMaterialOpacity(), 0.0);
    EXPECT_EQ(MVStoredFloatingBlockMaterialOpacity(), 0.0);
    // The one real-valued preference here whose default is not 0.0, so it can tell a missing value
    // from one that reads as zero.
    EXPECT_EQ(MVStoredFloatingBlockShadowDepth(), 0.5);
    EXPECT_EQ(MVStoredLoudnessDisplayMetrics(), 9u);

    // A present value that is not a number reads as 0, not as the default.
    store().setObject("floatingBlockShadowDepth", MVValue("deep"));
    EXPECT_EQ(MVStoredFloatingBlockShadowDepth(), 0.0);
    store().setObject("interfaceThemeMode", MVValue("dark"));
    EXPECT_EQ(MVStoredInterfaceThemeMode(), 0);
    store().setObject("loudnessDisplayMetrics", MVValue(MVValue::Array{1}));
    // An array also reads as 0, but an empty set of metrics is not allowed, so normalising turns
    // it into 9. A depth of 0 is valid and stays.
    EXPECT_EQ(MVStoredLoudnessDisplayMetrics(), 9u);

    // Numeric text and other number kinds read as their value, then normalised.
    store().setObject("interfaceThemeMode", MVValue("2"));
    EXPECT_EQ(MVStoredInterfaceThemeMode(), 2);
    store().setObject("waveformChannelLayout", MVValue(1.9));
    // The fraction is cut off, not rounded: rounding 1.9 would give 2, which is also a valid
    // layout.
    EXPECT_EQ(MVStoredWaveformChannelLayout(), 1);
    store().setObject("windowMaterialOpacity", MVValue(" 0.25"));
    EXPECT_EQ(MVStoredWindowMaterialOpacity(), 0.25);
    store().setObject("floatingBlockMaterialOpacity", MVValue(true));
    EXPECT_EQ(MVStoredFloatingBlockMaterialOpacity(), 1.0);
    store().setObject("floatingBlockShadowDepth", MVValue(4));
    // The integer 4 is read as 4.0 and then clamped to the upper limit.
    EXPECT_EQ(MVStoredFloatingBlockShadowDepth(), 1.0);
    store().setObject("interfaceCustomTextTone", MVValue(9));
    EXPECT_EQ(MVStoredInterfaceCustomTextTone(), 0);
    store().setObject("loudnessDisplayMetrics", MVValue(-1));
    // As an unsigned 64-bit number -1 has every bit set, and the mask leaves the low five, which
    // make 31.
    EXPECT_EQ(MVStoredLoudnessDisplayMetrics(), 31u);

    // Getters never write.
    store().removeObject("floatingBlockShadowDepth");
    (void)MVStoredFloatingBlockShadowDepth();
    EXPECT_FALSE(store().hasObject("floatingBlockShadowDepth"));
}

// Mode 3 takes its appearance from the stored tone: 0 or absent gives Light, 1 gives Dark. Modes 1
// and 2 are fixed, and mode 0 and unknown modes give None.
TEST_F(MVStoredPreferences, AppearanceFollowsThemeModeAndTextTone)
{
    EXPECT_EQ(MVAppearanceForInterfaceThemeMode(0), MVWindowAppearance::None);
    EXPECT_EQ(MVAppearanceForInterfaceThemeMode(1), MVWindowAppearance::Light);
    EXPECT_EQ(MVAppearanceForInterfaceThemeMode(2), MVWindowAppearance::Dark);
    EXPECT_EQ(MVAppearanceForInterfaceThemeMode(9), MVWindowAppearance::None);
    EXPECT_EQ(MVAppearanceForInterfaceThemeMode(-3), MVWindowAppearance::None);
    EXPECT_EQ(MVAppearanceForInterfaceThemeMode(3), MVWindowAppearance::Light) << "tone absent";
    ASSERT_TRUE(MVSetStoredInterfaceCustomTextTone(1));
    EXPECT_EQ(MVAppearanceForInterfaceThemeMode(3), MVWindowAppearance::Dark);
    // The setter returns true only for a real change, so this also confirms that tone 1 was in
    // force.
    ASSERT_TRUE(MVSetStoredInterfaceCustomTextTone(0));
    EXPECT_EQ(MVAppearanceForInterfaceThemeMode(3), MVWindowAppearance::Light);
    // Tone 1 changes nothing outside mode 3.
    ASSERT_TRUE(MVSetStoredInterfaceCustomTextTone(1));
    EXPECT_EQ(MVAppearanceForInterfaceThemeMode(1), MVWindowAppearance::Light);
}

TEST_F(MVStoredPreferences, FloatingBlockOpacityScale)
{
    EXPECT_EQ(MVMaximumFloatingBlockMaterialOpacity(), 1.0);
    // The argument is normalised first and then scaled by 0.7: 2.0 becomes 1.0 and gives 0.7, and
    // 0.5 gives 0.35. NaN becomes 0 before scaling.
    EXPECT_DOUBLE_EQ(MVEffectiveFloatingBlockMaterialOpacity(2.0), 0.7);
    EXPECT_DOUBLE_EQ(MVEffectiveFloatingBlockMaterialOpacity(0.5), 0.35);
    EXPECT_EQ(MVEffectiveFloatingBlockMaterialOpacity(kNaN), 0.0);
}

TEST_F(MVStoredPreferences, SuiteNameIsReadFromTheEnvironmentUnchanged)
{
    // Taken before the environment is touched, to be compared with the path at the end.
    const std::string storeFile = MVAppUserDefaults().filePath();
    ::unsetenv("MORVANE_USER_DEFAULTS_SUITE");
    EXPECT_FALSE(MVAppUserDefaultsSuiteName().has_value());
    ::setenv("MORVANE_USER_DEFAULTS_SUITE", "", 1);
    EXPECT_FALSE(MVAppUserDefaultsSuiteName().has_value());
    ::setenv("MORVANE_USER_DEFAULTS_SUITE", " spaced suite ", 1);
    // The surrounding spaces are part of the name and are not trimmed.
    EXPECT_EQ(MVAppUserDefaultsSuiteName(), " spaced suite ");
    // The store was resolved once; a later change of the environment has no effect.
    EXPECT_EQ(MVAppUserDefaults().filePath(), storeFile);
    ::unsetenv("MORVANE_USER_DEFAULTS_SUITE");
}

// Child roles for the cross-process tests; run only through runChild.
TEST(MVStoredPreferencesChild, DISABLED_Role)
{
    // A string cannot be built from a null pointer, so the role variable must be set; runChild
    // adds it. The role "read" matches no branch and only prints.
    const std::string role = std::getenv("MVSTOREDPREFERENCES_TEST_ROLE");
    if (role == "write") {
        // A failed assertion makes the child exit with a nonzero code and skips the printed line,
        // so the parent can notice either.
        ASSERT_TRUE(MVSetStoredInterfaceThemeMode(2));
        ASSERT_TRUE(MVSetStoredWindowMaterialOpacity(0.601));
    } else if (role == "clear") {
        // A throw-away run's suite is removed whole.
        if (const std::optional<std::string> suite = MVAppUserDefaultsSuiteName()) {
            MVUserDefaults::removePersistentDomain(*suite);
        }
    }
    // The parent searches for this text literally, so its format and the expectations below must
    // change together. Only the file name is printed, which keeps the folder of the store out of
    // the comparison.
    std::printf("mode=%lld opacity=%.3f file=%s\n", static_cast<long long>(MVStoredInterfaceThemeMode()),
        MVStoredWindowMaterialOpacity(), std::filesystem::path(MVAppUserDefaults().filePath()).filename().c_str());
}

// The steps build on each other and cannot be reordered: the standard domain must still hold
// neither value when it is first read, and the suite must be filled before it is cleared.
TEST(MVStoredPreferencesProcesses, SuiteAndStandardDomainsAreKeptApartAcrossProcesses)
{
    const std::string suite = "MORVANE_USER_DEFAULTS_SUITE=com.morvane.tests.suite";
    MVTest::ProcessResult write = runChild("write", {suite});
    ASSERT_EQ(write.exitCode, 0) << write.standardOutput << write.standardError;
    EXPECT_NE(write.standardOutput.find("mode=2 opacity=0.601 file=com.morvane.tests.suite.plist\n"), std::string::npos)
        << write.standardOutput;

    // The writer could have printed values from its own memory. A second process shows that they
    // reached the stored file.
    MVTest::ProcessResult readSuite = runChild("read", {suite});
    EXPECT_NE(
        readSuite.standardOutput.find("mode=2 opacity=0.601 file=com.morvane.tests.suite.plist\n"), std::string::npos)
        << readSuite.standardOutput;

    // The standard domain is untouched, whether the variable is unset or empty.
    MVTest::ProcessResult readStandard = runChild("read", {"MORVANE_USER_DEFAULTS_SUITE="});
    EXPECT_NE(readStandard.standardOutput.find("mode=0 opacity=0.000 file=standard.plist\n"), std::string::npos)
        << readStandard.standardOutput;

    // An empty suite name writes the standard domain, which a process without the variable reads.
    MVTest::ProcessResult writeStandard = runChild("write", {"MORVANE_USER_DEFAULTS_SUITE="});
    ASSERT_EQ(writeStandard.exitCode, 0) << writeStandard.standardError;
    ::unsetenv("MORVANE_USER_DEFAULTS_SUITE");
    // The variable is removed from this process first, so that the child does not see it either.
    MVTest::ProcessResult readUnset = runChild("read", {});
    EXPECT_NE(readUnset.standardOutput.find("mode=2 opacity=0.601 file=standard.plist\n"), std::string::npos)
        << readUnset.standardOutput;

    // Clearing the ephemeral domain removes the suite only.
    MVTest::ProcessResult clear = runChild("clear", {suite});
    // The clearing child prints after the removal, so it must already read the defaults itself.
    EXPECT_NE(clear.standardOutput.find("mode=0 opacity=0.000 file=com.morvane.tests.suite.plist\n"), std::string::npos)
        << clear.standardOutput;
    MVTest::ProcessResult readAfterClear = runChild("read", {suite});
    EXPECT_NE(readAfterClear.standardOutput.find("mode=0 opacity=0.000"), std::string::npos)
        << readAfterClear.standardOutput;
    // Without a suite name the clear role removes nothing, so the values written to the standard
    // domain are still there.
    MVTest::ProcessResult clearWithoutSuite = runChild("clear", {});
    EXPECT_NE(clearWithoutSuite.standardOutput.find("mode=2 opacity=0.601 file=standard.plist\n"), std::string::npos)
        << clearWithoutSuite.standardOutput;
}

TEST(MVStoredPreferencesProcesses, ASuiteThatCannotBeOpenedFallsBackToTheStandardDomain)
{
    // The slash keeps this name from opening as a suite. Only the file name is checked, because
    // the values depend on what the standard domain holds.
    MVTest::ProcessResult read = runChild("read", {"MORVANE_USER_DEFAULTS_SUITE=no/slashes"});
    EXPECT_NE(read.standardOutput.find("file=standard.plist\n"), std::string::npos) << read.standardOutput;
}

TEST(MVStoredPreferencesConcurrency, GettersRunOnAnyThreadWhileTheMainThreadSets)
{
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        // The lambda holds references to locals of the test, which is sound because the threads
        // are joined before the test returns.
        readers.emplace_back([&] {
            while (!done.load()) {
                const double opacity = MVStoredWindowMaterialOpacity();
                // Reads may fall between any two writes, so only the range can be checked, not a
                // particular value.
                EXPECT_GE(opacity, 0.0);
                EXPECT_LE(opacity, 1.0);
                EXPECT_LE(MVStoredLoudnessDisplayMetrics(), 31u);
                (void)MVAppearanceForInterfaceThemeMode(3);
            }
        });
    }
    for (int i = 0; i < 500; ++i) {
        // Runs through 0.0 to 0.9 again and again. Neighbouring values differ by at least 0.1,
        // well above the tolerance, so a step from one to the next is a real write.
        MVSetStoredWindowMaterialOpacity((i % 10) / 10.0);
        MVSetStoredLoudnessDisplayMetrics(static_cast<uint64_t>(i));
        MVSetStoredInterfaceCustomTextTone(i % 2);
    }
    // Must come before the joins: the readers loop until they see the flag, and join would
    // otherwise never return.
    done.store(true);
    for (auto& reader : readers) {
        reader.join();
    }
}
