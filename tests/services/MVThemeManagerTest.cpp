/*
 * Checks how theme colours are resolved, stored and announced. A test puts text or modes into the
 * shared user defaults, builds its own manager through the access struct, and compares the colours
 * that come back. Since a manager picks up stored colours when it is built, the store has to be
 * prepared first; theme mode and desktop appearance, in contrast, are changed while a manager
 * exists. The setter tests follow three effects together: the return value, the text under the
 * key, and the number of notifications.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>

#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVNotificationRecorder.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVTestLocale.h"
#include "services/MVThemeManager.h"

// Every call gives a separate manager owned by the caller, so a test can change the store and
// build another one to see what would be loaded.
struct MVThemeManagerTestAccess {
    // A manager that reads the store afresh, as at a new launch.
    static std::unique_ptr<MVThemeManager> make() { return std::unique_ptr<MVThemeManager>(new MVThemeManager()); }
};

namespace {

// The tolerance of 1e-9 absorbs rounding in computed values such as 0.2 * 0.84 + 0.16, yet is far
// tighter than the 0.0005 under which the theme code treats colours as equal. Inside loops, pass
// the case as the last argument so that a failure names it.
void expectColor(const MVThemeColor& color, double r, double g, double b, double a, const char* what = "")
{
    EXPECT_NEAR(color.red, r, 1e-9) << what;
    EXPECT_NEAR(color.green, g, 1e-9) << what;
    EXPECT_NEAR(color.blue, b, 1e-9) << what;
    EXPECT_NEAR(color.alpha, a, 1e-9) << what;
}

class MVThemeManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keys are cleared before a test and not after it, so a test may leave values behind. A
        // test that stores under a further key has to add it here, or the next one starts from
        // that value.
        for (const char* key : {"accentThemeColor", "backgroundSolidColor", "floatingBlockSolidColor",
                 "interfaceThemeMode", "interfaceCustomTextTone"}) {
            MVAppUserDefaults().removeObject(key);
        }
        MVThemeManager::setSystemAppearanceIsDarkProvider(nullptr);
    }
    // The provider is static and can hold references to a test's local variables, so it must be
    // gone before the next test asks for the current appearance.
    void TearDown() override { MVThemeManager::setSystemAppearanceIsDarkProvider(nullptr); }
};

} // namespace

TEST_F(MVThemeManagerTest, AFreshInstallationUsesTheBuiltInColours)
{
    auto theme = MVThemeManagerTestAccess::make();
    // These are the fractions 235/255, 57/255 and 97/255, rounded to six decimals.
    expectColor(theme->storedAccentColor(), 0.921569, 0.223529, 0.380392, 1);
    expectColor(theme->baseAccentColor(), 0.921569, 0.223529, 0.380392, 1);
    EXPECT_FALSE(theme->hasStoredBackgroundSolidColor());
    EXPECT_FALSE(theme->hasStoredFloatingBlockSolidColor());
    expectColor(theme->panelSolidBackgroundColorForAppearance(MVThemeAppearance::Light), 0.944, 0.948, 0.954, 1);
    expectColor(theme->panelSolidBackgroundColorForAppearance(MVThemeAppearance::Dark), 0.169, 0.177, 0.196, 1);
    expectColor(theme->defaultFloatingBlockSolidColorForAppearance(MVThemeAppearance::Dark), 0.286, 0.293, 0.307, 1);
    expectColor(theme->listSeparatorColorForAppearance(MVThemeAppearance::Light), 0.902, 0.902, 0.902, 1);
    expectColor(theme->listSeparatorColorForAppearance(MVThemeAppearance::Dark), 0.204, 0.204, 0.204, 1);
}

TEST_F(MVThemeManagerTest, TheCurrentAppearanceFollowsTheThemeModeAndTheDesktop)
{
    struct Case {
        int64_t mode;
        int64_t tone;
        bool desktopDark;
        bool dark;
    };
    // Mode 0 follows the desktop, 1 is light and 2 is dark whatever the desktop says. Mode 3
    // ignores the desktop too and goes by the tone: 0 gives light, 1 gives dark.
    const Case cases[] = {
        {0, 0, false, false},
        {0, 0, true, true},
        {1, 0, true, false},
        {2, 0, false, true},
        {3, 0, true, false},
        {3, 1, false, true},
    };
    for (const Case& c : cases) {
        MVSetStoredInterfaceThemeMode(c.mode);
        MVSetStoredInterfaceCustomTextTone(c.tone);
        // The provider refers to the loop variable, so it is replaced in each round and dropped
        // after the loop.
        MVThemeManager::setSystemAppearanceIsDarkProvider([&c] { return c.desktopDark; });
        EXPECT_EQ(MVThemeAppearanceIsDark(MVThemeAppearance::Current), c.dark) << c.mode << " " << c.tone;
        EXPECT_FALSE(MVThemeAppearanceIsDark(MVThemeAppearance::Light));
        EXPECT_TRUE(MVThemeAppearanceIsDark(MVThemeAppearance::Dark));
    }
    MVThemeManager::setSystemAppearanceIsDarkProvider(nullptr);
    MVSetStoredInterfaceThemeMode(0);
    // With mode 0 and no provider there is nothing to follow, and the answer is light.
    EXPECT_FALSE(MVThemeAppearanceIsDark(MVThemeAppearance::Current));
}

TEST_F(MVThemeManagerTest, StoredTextsThatCannotBeReadMeanTheDefault)
{
    // A readable text has exactly four finite numbers from 0 to 1 with nothing left over. The last
    // entry shows why a decimal comma cannot work: "0,5,0,5" splits into 0, 5, 0 and 5, and 5 is
    // out of range.
    const char* const unreadable[]
        = {"0.5,0.5,0.5", "0.5,0.5,0.5,1,1", "1.2,0.5,0.5,1", "-0.1,0.5,0.5,1", "abc,0.5,0.5,1", "", "0.5,0.5,0.5,1x",
            "nan,0.5,0.5,1", "inf,0.5,0.5,1", "0.5,,0.5,1", "0.5,0.5,0.5,1,", "0,5,0,5"};
    for (const char* text : unreadable) {
        MVAppUserDefaults().setObject("accentThemeColor", MVValue(std::string(text)));
        MVAppUserDefaults().setObject("backgroundSolidColor", MVValue(std::string(text)));
        auto theme = MVThemeManagerTestAccess::make();
        expectColor(theme->baseAccentColor(), 0.921569, 0.223529, 0.380392, 1, text);
        EXPECT_FALSE(theme->hasStoredBackgroundSolidColor()) << text;
    }
    // Blanks and tabs around the numbers are accepted.
    MVAppUserDefaults().setObject("accentThemeColor", MVValue(std::string("0.1, 0.2 ,\t0.3, 1")));
    expectColor(MVThemeManagerTestAccess::make()->baseAccentColor(), 0.1, 0.2, 0.3, 1);
    // A stored value of another type counts as unreadable and is not converted to text.
    MVAppUserDefaults().setInteger("accentThemeColor", 1);
    expectColor(MVThemeManagerTestAccess::make()->baseAccentColor(), 0.921569, 0.223529, 0.380392, 1);
}

TEST_F(MVThemeManagerTest, SettingTheAccent)
{
    auto theme = MVThemeManagerTestAccess::make();
    MVTest::NotificationRecorder posted(MVAccentThemeDidChangeNotification);
    // Under 0.0005 in every component: no change.
    EXPECT_FALSE(theme->setStoredAccentColor(MVThemeColor{0.9219, 0.2233, 0.3808, 1.0}));
    // The widest gap was in blue, 0.3808 - 0.380392 = 0.000408. A refused colour must neither
    // reach the store nor be announced.
    EXPECT_FALSE(MVAppUserDefaults().hasObject("accentThemeColor"));
    EXPECT_EQ(posted.count(), 0u);
    // Setting none when the accent is already the default changes nothing either.
    EXPECT_FALSE(theme->setStoredAccentColor(std::nullopt));
    EXPECT_FALSE(MVAppUserDefaults().hasObject("accentThemeColor"));

    ASSERT_TRUE(theme->setStoredAccentColor(MVThemeColor{0.2, 0.4, 0.6, 1.0}));
    EXPECT_EQ(MVAppUserDefaults().stringForKey("accentThemeColor"), "0.200000,0.400000,0.600000,1.000000");
    ASSERT_EQ(posted.count(), 1u);
    EXPECT_EQ(posted.last().object, theme.get());
    expectColor(theme->accentColor(), 0.2, 0.4, 0.6, 1);
    // Muted mixes 16 percent white into the accent, so red becomes 0.2 * 0.84 + 0.16 = 0.328, and
    // then sets its own alpha. The waveform colour does the same with 4 percent: 0.2 * 0.96 + 0.04
    // = 0.232.
    expectColor(theme->accentMutedColor(), 0.2 * 0.84 + 0.16, 0.4 * 0.84 + 0.16, 0.6 * 0.84 + 0.16, 0.24);
    expectColor(theme->accentSelectionColor(), 0.2, 0.4, 0.6, 0.96);
    expectColor(theme->accentWaveformColor(), 0.2 * 0.96 + 0.04, 0.4 * 0.96 + 0.04, 0.6 * 0.96 + 0.04, 1.0);
    EXPECT_EQ(theme->accentProgressColor(), theme->accentWaveformColor());
    expectColor(theme->accentGlassGlowColor(), 0.2, 0.4, 0.6, 0.24);

    // Back to the default: the key stays, holding the default's text.
    ASSERT_TRUE(theme->setStoredAccentColor(std::nullopt));
    EXPECT_EQ(MVAppUserDefaults().stringForKey("accentThemeColor"), "0.921569,0.223529,0.380392,1.000000");
    EXPECT_EQ(posted.count(), 2u);
}

TEST_F(MVThemeManagerTest, StoredTextsIgnoreTheProcessLocale)
{
    // A decimal comma in the stored text would collide with the comma between components, so
    // writing has to use a point under any locale.
    const std::string locale = MVTest::useGermanLocale();
    // Where the German locale is not installed the test still runs, but with a point as the
    // decimal sign.
    EXPECT_EQ(MVTest::localePrintedThreeAndAHalf(), locale == "de_DE.UTF-8" ? "3,5" : "3.5");
    auto theme = MVThemeManagerTestAccess::make();
    ASSERT_TRUE(theme->setStoredAccentColor(MVThemeColor{0.5, 0.25, 0.125, 1.0}));
    ASSERT_TRUE(theme->setStoredAccentColor(std::nullopt));
    // The text is fetched while the locale is in force and compared after the C locale is back.
    const std::optional<std::string> stored = MVAppUserDefaults().stringForKey("accentThemeColor");
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LC_ALL");
    EXPECT_EQ(stored, "0.921569,0.223529,0.380392,1.000000") << locale;
    EXPECT_EQ(MVThemeColorFromSerializedValue(std::string("0.5,0.25,0.125,1")), (MVThemeColor{0.5, 0.25, 0.125, 1.0}));
}

TEST_F(MVThemeManagerTest, SurfaceColoursApplyOnlyInTheCustomMode)
{
    auto theme = MVThemeManagerTestAccess::make();
    // Mode 1 makes the current appearance light regardless of the desktop, which fixes the
    // defaults expected below.
    MVSetStoredInterfaceThemeMode(1);
    MVTest::NotificationRecorder posted(MVAccentThemeDidChangeNotification);
    const MVThemeColor teal{0.1, 0.5, 0.5, 1.0};

    // Outside the custom mode the choice is kept but not in effect, and storing it again writes again.
    ASSERT_TRUE(theme->setStoredBackgroundSolidColor(teal));
    EXPECT_TRUE(theme->hasStoredBackgroundSolidColor());
    expectColor(theme->panelSolidBackgroundColorForAppearance(MVThemeAppearance::Current), 0.944, 0.948, 0.954, 1);
    expectColor(theme->configuredBackgroundSolidColorForAppearance(MVThemeAppearance::Current), 0.1, 0.5, 0.5, 1);
    EXPECT_TRUE(theme->setStoredBackgroundSolidColor(teal));
    EXPECT_EQ(posted.count(), 2u);

    // In the custom mode it is in effect, and storing it again is no change.
    MVSetStoredInterfaceThemeMode(3);
    // The tone key was cleared in SetUp, so the custom mode is light here and the light default is
    // the one that removes the choice further down.
    expectColor(theme->panelSolidBackgroundColorForAppearance(MVThemeAppearance::Current), 0.1, 0.5, 0.5, 1);
    EXPECT_FALSE(theme->setStoredBackgroundSolidColor(teal));
    EXPECT_EQ(posted.count(), 2u);

    // The appearance's own default is never stored: it removes the choice.
    EXPECT_TRUE(theme->setStoredBackgroundSolidColor(MVThemeColor{0.944, 0.948, 0.954, 1.0}));
    EXPECT_FALSE(theme->hasStoredBackgroundSolidColor());
    EXPECT_FALSE(theme->setStoredBackgroundSolidColor(MVThemeColor{0.944, 0.948, 0.954, 1.0}));
    EXPECT_FALSE(theme->setStoredBackgroundSolidColor(std::nullopt));
    EXPECT_FALSE(theme->resetStoredBackgroundSolidColor());
    // Two writes outside the custom mode and one removal make three; the three calls that changed
    // nothing posted nothing.
    EXPECT_EQ(posted.count(), 3u);

    // The floating block is the same, with its own key and defaults.
    ASSERT_TRUE(theme->setStoredFloatingBlockSolidColor(teal));
    EXPECT_EQ(MVAppUserDefaults().stringForKey("floatingBlockSolidColor"), "0.100000,0.500000,0.500000,1.000000");
    EXPECT_FALSE(theme->hasStoredBackgroundSolidColor());
    EXPECT_TRUE(theme->resetStoredFloatingBlockSolidColor());
    EXPECT_FALSE(MVAppUserDefaults().hasObject("floatingBlockSolidColor"));
    EXPECT_EQ(posted.count(), 5u);
}

TEST_F(MVThemeManagerTest, ColourRules)
{
    EXPECT_TRUE(MVThemeColorsEqual(std::nullopt, std::nullopt));
    EXPECT_FALSE(MVThemeColorsEqual(MVThemeColor{}, std::nullopt));
    // The differences are 0.00049 and 0.0006, one on each side of the 0.0005 limit.
    EXPECT_TRUE(MVThemeColorsEqual(MVThemeColor{0.5, 0.5, 0.5, 1}, MVThemeColor{0.50049, 0.5, 0.5, 1}));
    EXPECT_FALSE(MVThemeColorsEqual(MVThemeColor{0.5, 0.5, 0.5, 1}, MVThemeColor{0.5006, 0.5, 0.5, 1}));
    EXPECT_EQ(MVThemeSerializedColor(std::nullopt), "");
    const MVThemeColor black{0, 0, 0, 1};
    const MVThemeColor white{1, 1, 1, 1};
    // The amount is clamped to 0 through 1, and a NaN counts as 0, so the first colour comes back
    // unchanged.
    EXPECT_EQ(MVThemeMix(black, white, 2.0), white);
    EXPECT_EQ(MVThemeMix(black, white, -1.0), black);
    EXPECT_EQ(MVThemeMix(black, white, std::numeric_limits<double>::quiet_NaN()), black);
    expectColor(MVThemeMix(black, white, 0.25), 0.25, 0.25, 0.25, 1);
}
