/*
 * Checks how the tempo analysis gets its tuning values: where the resource file is looked up, how
 * its contents are laid over the compiled dictionary, and how the typed readers turn loosely typed
 * JSON into booleans, numbers and route lists. Many tests put a text through lookup, parsing and
 * merging in a temporary resource folder; others hand a one-key object straight to a reader. Each
 * reader takes a fallback from its call site, which is separate from the compiled value, so the
 * tests choose fallbacks that show which of the two was used. Two tests change process-wide state,
 * the current folder and the locale, and restore it before their first check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <unistd.h>

#include "analysis/tempo/BeatwrightAnalyzer.h"
#include "analysis/tempo/BeatwrightConfiguration.h"
#include "analysis/tempo/BeatwrightTestLocale.h"
#include "foundation/MVAppResources.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

const double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

BeatwrightJSON parseFile(const fs::path& path)
{
    return BeatwrightJSON::parse(MVTest::readFileBytes(path));
}

// A resource folder holding `text` as default_config.json at `relative`.
MVURL resourcesWith(const std::string& relative, const std::string& text)
{
    // An empty `relative` gives a folder without any configuration file, and `text` is then
    // ignored.
    const fs::path folder = MVTest::makeTemporaryDirectory("beatwright-resources");
    if (!relative.empty()) {
        fs::create_directories((folder / relative).parent_path());
        MVTest::writeFileText(folder / relative, text);
    }
    return MVURL::fileURLWithPath(folder.string(), true);
}

BeatwrightJSON configurationWithResource(const std::string& text)
{
    // The text takes the same route as a shipped file, through the folder lookup and then the
    // merge, so a failure in either step shows up in the tests that use this helper.
    const MVURL resources = resourcesWith("Beatwright/default_config.json", text);
    return BeatwrightDefaultConfigurationWithResourceFile(
        BeatwrightBundledDefaultConfigurationURLInResources(resources));
}

// Integers (signed or not), doubles, booleans and lists are the kinds that must match.
std::string kindOf(const BeatwrightJSON& value)
{
    // type_name() answers "number" for integers and doubles alike, so integers need a name of
    // their own.
    if (value.is_number_integer()) {
        return "integer";
    }
    return value.type_name();
}

} // namespace

TEST(BeatwrightConfiguration, CompiledDictionaryHoldsTheTwentyFourTuningValuesWithTheirKinds)
{
    const BeatwrightJSON& compiled = BeatwrightFallbackDefaultConfiguration();
    ASSERT_TRUE(compiled.is_object());
    EXPECT_EQ(compiled.size(), 24u);
    // The kind is checked before the value because get<int64_t>() would turn a double 3.0 into 3
    // without complaint.
    EXPECT_TRUE(compiled["deepAnalysisSegmentLimit"].is_number_integer());
    EXPECT_EQ(compiled["deepAnalysisSegmentLimit"].get<int64_t>(), 3);
    EXPECT_TRUE(compiled["midsideEnhancedMinSpread"].is_number_float());
    EXPECT_EQ(compiled["midsideEnhancedMinSpread"].get<double>(), 0.4);
    EXPECT_TRUE(compiled["precisionSupportRefitEnabled"].is_boolean());
    EXPECT_EQ(compiled["enabledRoutes"],
        BeatwrightJSON::parse(R"(["mono-core","mono-enhanced","midside-core","midside-enhanced"])"));
    EXPECT_FALSE(compiled.contains("conditionalForce4FallbackEnabled"));
    EXPECT_FALSE(compiled.contains("force4FallbackPass"));
}

// The shipped file holds exactly the compiled values, kinds included (3 stays an integer,
// 0.4 a double), in the source tree and in the copy next to this program.
TEST(BeatwrightConfiguration, ShippedResourceFileEqualsTheCompiledDictionary)
{
    const fs::path source = fs::path(MORVANE_SOURCE_DIR) / "resources/Beatwright/default_config.json";
    const BeatwrightJSON shipped = parseFile(source);
    const BeatwrightJSON& compiled = BeatwrightFallbackDefaultConfiguration();
    // Equal sizes, together with every compiled key being found in the shipped file, mean that
    // neither side has a key the other lacks.
    ASSERT_EQ(shipped.size(), compiled.size());
    for (const auto& [key, value] : compiled.items()) {
        ASSERT_TRUE(shipped.contains(key)) << key;
        // The kinds need their own check because JSON equality treats 3 and 3.0 as equal.
        EXPECT_EQ(kindOf(shipped[key]), kindOf(value)) << key;
        EXPECT_EQ(shipped[key], value) << key;
    }

    const std::optional<MVURL> bundled = BeatwrightBundledDefaultConfigurationURL();
    ASSERT_TRUE(bundled.has_value()) << "the build copies resources/ next to the test program";
    const fs::path expected = fs::path(MVTest::currentExecutablePath()).parent_path() / "resources/Beatwright";
    EXPECT_EQ(fs::path(bundled->path()).parent_path(), expected);
    EXPECT_EQ(MVTest::readFileBytes(bundled->path()), MVTest::readFileBytes(source));
    EXPECT_EQ(BeatwrightAnalyzer::defaultConfiguration(), compiled);
    // The addresses are compared, not the values: the accessor must hand out the same object on
    // every call.
    EXPECT_EQ(&BeatwrightAnalyzer::defaultConfiguration(), &BeatwrightAnalyzer::defaultConfiguration());
}

// Only the program's own resource folder counts: a "Resources/Beatwright/default_config.json"
// in the folder the program was started from is never read.
TEST(BeatwrightConfiguration, CurrentFolderIsNeverConsulted)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("beatwright-cwd");
    fs::create_directories(folder / "Resources/Beatwright");
    // 99 is a decoy that differs from both the shipped 14 and the fallback 0 used below, so the
    // value read tells which source was used.
    MVTest::writeFileText(folder / "Resources/Beatwright/default_config.json", R"({"phaseSteps": 99})");
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    const std::optional<MVURL> bundled = BeatwrightBundledDefaultConfigurationURL();
    const std::optional<BeatwrightJSON> external = BeatwrightExternalDefaultConfiguration();
    // The folder is restored before any check, since a failed ASSERT leaves the test at once and
    // later tests would then run in the wrong folder.
    fs::current_path(previous);
    ASSERT_TRUE(bundled.has_value());
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // path begins with the temporary folder.
    EXPECT_EQ(bundled->path().rfind(folder.string(), 0), std::string::npos);
    ASSERT_TRUE(external.has_value());
    EXPECT_EQ(BeatwrightConfigurationInteger(*external, "phaseSteps", 0), 14);

    // Without a resource folder there is no file at all.
    EXPECT_FALSE(BeatwrightBundledDefaultConfigurationURLInResources(std::nullopt).has_value());
}

TEST(BeatwrightConfiguration, ResourceFileIsLookedUpInTheSubfolderThenAtTheTopLevel)
{
    const MVURL both = resourcesWith("Beatwright/default_config.json", "{}");
    // Both places now hold a file, so the result shows that the subfolder wins; the next case has
    // only the top-level file.
    MVTest::writeFileText(fs::path(both.path()) / "default_config.json", "{}");
    EXPECT_EQ(BeatwrightBundledDefaultConfigurationURLInResources(both)->path(),
        (fs::path(both.path()) / "Beatwright/default_config.json").string());

    const MVURL topLevel = resourcesWith("default_config.json", "{}");
    EXPECT_EQ(BeatwrightBundledDefaultConfigurationURLInResources(topLevel)->path(),
        (fs::path(topLevel.path()) / "default_config.json").string());

    const MVURL none = resourcesWith("", "");
    EXPECT_FALSE(BeatwrightBundledDefaultConfigurationURLInResources(none).has_value());
}

TEST(BeatwrightConfiguration, WithoutAUsableResourceFileTheCompiledValuesHold)
{
    // No file: the compiled 3, not the call site's 4.
    EXPECT_EQ(BeatwrightConfigurationInteger(
                  BeatwrightDefaultConfigurationWithResourceFile(std::nullopt), "deepAnalysisSegmentLimit", 4),
        3);
    // These texts either fail to parse or parse to something other than an object. In each case
    // the whole compiled dictionary is used, never part of the broken file.
    for (const std::string text : {"", "[1, 2]", "{\"phaseSteps\": ", "7", "null"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(configurationWithResource(text), BeatwrightFallbackDefaultConfiguration());
    }
}

TEST(BeatwrightConfiguration, ResourceValuesOverrideWholeTopLevelValues)
{
    const BeatwrightJSON configuration
        = configurationWithResource(R"({"phaseSteps": 20, "enabledRoutes": ["mono-core"], "extra": "kept"})");
    EXPECT_EQ(BeatwrightConfigurationInteger(configuration, "phaseSteps", 18), 20);
    // A list in the file replaces the compiled list as a whole: one route remains, not the
    // compiled four with one added.
    EXPECT_EQ(BeatwrightEnabledRoutes(configuration), std::vector<std::string>{"mono-core"});
    EXPECT_EQ(configuration["extra"], "kept");
    // A key the file does not mention keeps its compiled value, 10, and the call site's 18 is not
    // used.
    EXPECT_EQ(BeatwrightConfigurationInteger(configuration, "hypothesisLimit", 18), 10);
}

// The grid fit reads phaseSteps with the fallback 18 and raises it to 8 itself.
TEST(BeatwrightConfiguration, PhaseStepsOverlayReadsThroughTheCallSiteFallback)
{
    struct Case {
        const char* overlay;
        int64_t expected;
    };
    // A null or a list in the file replaces the compiled 14 and then cannot be read as a number,
    // so the fallback 18 appears. A missing key leaves 14 in place. The 5 comes back as 5, because
    // the reader applies no minimum.
    const Case cases[] = {
        {R"({"phaseSteps": null})", 18},
        {R"({"phaseSteps": 20})", 20},
        {R"({"phaseSteps": 5})", 5},
        {R"({"phaseSteps": []})", 18},
        {R"({})", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overlay);
        EXPECT_EQ(BeatwrightConfigurationInteger(configurationWithResource(c.overlay), "phaseSteps", 18), c.expected);
    }
}

TEST(BeatwrightConfiguration, MergingCopiesTheBaseAndIgnoresAnOverlayThatIsNoObject)
{
    const BeatwrightJSON base = BeatwrightFallbackDefaultConfiguration();
    for (const BeatwrightJSON& overlay : {BeatwrightJSON(), BeatwrightJSON::array({1, 2}), BeatwrightJSON(5)}) {
        EXPECT_EQ(BeatwrightMergedConfiguration(base, overlay), base);
    }
    const BeatwrightJSON merged = BeatwrightMergedConfiguration(base, {{"fitIterations", 7}});
    EXPECT_EQ(merged["fitIterations"], 7);
    EXPECT_EQ(base["fitIterations"], 3);
    // A base that is no object counts as empty, so the result holds the overlay's keys alone.
    EXPECT_EQ(BeatwrightMergedConfiguration(BeatwrightJSON::array(), {{"a", 1}}), BeatwrightJSON({{"a", 1}}));
}

TEST(BeatwrightConfiguration, BoolReaderCases)
{
    struct Case {
        BeatwrightJSON value;
        bool fallback;
        bool expected;
    };
    // Text is judged by its start: blanks, a sign and zeros are skipped, and the next character
    // must be a digit from 1 to 9 or the y or t of yes and true. So "+0007" reaches 7 and is true,
    // while "0.5" stops at the point and is false. Numbers are true unless zero. Only null, lists
    // and objects take the fallback; unreadable text is false.
    const Case cases[] = {
        {"no", true, false},
        {BeatwrightJSON::array(), true, true},
        {BeatwrightJSON::object(), false, false},
        {nullptr, true, true},
        {"YES", false, true},
        {"true", false, true},
        {"  t", false, true},
        {"+0007", false, true},
        {"-1", false, true},
        {"00", true, false},
        {"0.5", true, false},
        {"", true, false},
        {"x-yes", true, false},
        {0, true, false},
        {2.5, false, true},
        {false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const BeatwrightJSON configuration = {{"precisionCalibrationEnabled", c.value}};
        EXPECT_EQ(BeatwrightConfigurationBool(configuration, "precisionCalibrationEnabled", c.fallback), c.expected);
    }
    // A missing key and a configuration that is no object both give the fallback.
    EXPECT_TRUE(BeatwrightConfigurationBool(BeatwrightJSON::object(), "absent", true));
    EXPECT_TRUE(BeatwrightConfigurationBool(BeatwrightJSON::array(), "absent", true));
}

TEST(BeatwrightConfiguration, DoubleReaderCases)
{
    struct Case {
        BeatwrightJSON value;
        double expected;
    };
    // Text is read as far as it forms a number, so "1e" gives 1, and text with no number gives 0,
    // not the fallback. The fallback is for other kinds and for results that are not finite. The
    // exponent counts together with the digits: 1 followed by 21 zeros and e300 makes 1e321,
    // beyond the range of a double.
    const Case cases[] = {
        {"abc", 0.0},
        {"1e999", 0.045}, // overflows to infinity: the fallback
        {"-1e999", 0.045},
        {"1e-999", 0.0}, // underflows to zero
        {"0.000000000000000000001e-400", 0.0},
        {"1000000000000000000000e300", 0.045},
        {" 0.5x", 0.5},
        {"+.25", 0.25},
        {"7.", 7.0},
        {"1e", 1.0},
        {"2.5e+2", 250.0},
        {"inf", 0.045},
        {"NaN", 0.045},
        {"", 0.0},
        {0.2, 0.2},
        {3, 3.0},
        {true, 1.0},
        {nullptr, 0.045},
        {BeatwrightJSON::array({0.1}), 0.045},
        {kNaN, 0.045},
        {kInfinity, 0.045},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const BeatwrightJSON configuration = {{"autoSwitchMargin", c.value}};
        EXPECT_EQ(BeatwrightConfigurationDouble(configuration, "autoSwitchMargin", 0.045), c.expected);
    }
}

TEST(BeatwrightConfiguration, IntegerReaderCases)
{
    struct Case {
        BeatwrightJSON value;
        int64_t expected;
    };
    // Integer text stops at the first character that is no digit, so "1e3" is 1 and " -3.9" is -3.
    // Doubles lose their fraction toward zero, and values outside the 64-bit range stop at its
    // nearest end, in text and in numbers. Text without digits gives 0, whereas NaN, infinity,
    // null and objects give the fallback 4.
    const Case cases[] = {
        {"12abc", 12},
        {" -3.9", -3},
        {"1e3", 1},
        {"abc", 0},
        {"99999999999999999999", kInt64Max},
        {"-99999999999999999999", kInt64Min},
        {"-9223372036854775808", kInt64Min},
        {3.9, 3},
        {-3.9, -3},
        {1e300, kInt64Max},
        {-1e300, kInt64Min},
        {uint64_t{18446744073709551615u}, kInt64Max},
        {true, 1},
        {kNaN, 4},
        {kInfinity, 4},
        {nullptr, 4},
        {BeatwrightJSON::object(), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const BeatwrightJSON configuration = {{"deepAnalysisSegmentLimit", c.value}};
        EXPECT_EQ(BeatwrightConfigurationInteger(configuration, "deepAnalysisSegmentLimit", 4), c.expected);
    }
}

TEST(BeatwrightConfiguration, EnabledRoutesFallBackToAllFourForAnEmptyListOrAnotherKind)
{
    const std::vector<std::string> all = {"mono-core", "mono-enhanced", "midside-core", "midside-enhanced"};
    EXPECT_EQ(BeatwrightEnabledRoutes({{"enabledRoutes", BeatwrightJSON::array()}}), all);
    EXPECT_EQ(BeatwrightEnabledRoutes({{"enabledRoutes", "mono-core"}}), all);
    EXPECT_EQ(BeatwrightEnabledRoutes(BeatwrightJSON::object()), all);
    // The 3 is skipped because it is no string; one usable name is enough to keep the list from
    // falling back to all four.
    const std::vector<std::string> one = BeatwrightEnabledRoutes({{"enabledRoutes", {"mono-enhanced", 3}}});
    EXPECT_EQ(one, std::vector<std::string>{"mono-enhanced"});
    EXPECT_TRUE(BeatwrightRouteEnabledNamed(one, "mono-enhanced"));
    EXPECT_FALSE(BeatwrightRouteEnabledNamed(one, "mono-core"));
}

TEST(BeatwrightConfiguration, ClampsMeterTextAndRiskLevel)
{
    EXPECT_EQ(BeatwrightClamp(kNaN, 0, 1), 0.0);
    // Anything not finite gives the low bound, so even positive infinity becomes 0.25 and not 1.
    EXPECT_EQ(BeatwrightClamp(kInfinity, 0.25, 1), 0.25);
    EXPECT_EQ(BeatwrightClamp(2, 0, 1), 1.0);
    EXPECT_EQ(BeatwrightClamp(0.5, 1, 0), 0.0); // low above high: high wins
    EXPECT_EQ(BeatwrightClampUnit(-0.5), 0.0);
    EXPECT_EQ(BeatwrightClampUnit(kInfinity), 0.0);
    EXPECT_EQ(BeatwrightClampUnit(0.3), 0.3);

    // Only 3 has a text of its own; zero, negative and other meters read as 4/4.
    for (const int64_t meter : {0, 2, 4, 7, -3}) {
        EXPECT_EQ(BeatwrightMeterString(meter), "4/4") << meter;
    }
    EXPECT_EQ(BeatwrightMeterString(3), "3/4");

    struct Case {
        double confidence;
        double residual;
        const char* expected;
    };
    // Both numbers must be good enough for a level. Confidence 0.81 misses "low" although its
    // residual is only 0.01, and residual 0.09 gives "high" although confidence is 0.9. A NaN in
    // either place gives the most cautious answer, "high".
    const Case cases[] = {
        {0.82, 0.04, "low"},
        {0.81, 0.01, "medium"},
        {0.9, 0.09, "high"},
        {0.62, 0.085, "medium"},
        {0.61, 0.0, "high"},
        {kNaN, 0.0, "high"},
        {0.9, kNaN, "high"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BeatwrightRiskLevel(c.confidence, c.residual), c.expected) << c.confidence << " " << c.residual;
    }
}

// A decimal-comma locale changes nothing: texts read with a point, keys are written with one.
TEST(BeatwrightConfiguration, TextReadingsIgnoreTheProcessLocale)
{
    const std::optional<std::string> locationBefore = MVTest::localeLocation();
    const std::string locale = MVTest::useGermanLocale();
    // A reader that followed the locale would stop at the point in "0.5" and return 0, and would
    // accept "0,5" as a half. The expected values are the other way round.
    const double half = BeatwrightTextDoubleValue("0.5");
    const double comma = BeatwrightTextDoubleValue("0,5");
    const std::string printed = MVTest::localePrintedThreeAndAHalf();
    // The locale belongs to the whole process, so it is put back before the checks, and the texts
    // are read and printed while it is still set.
    MVTest::restoreLocale(locationBefore);
    EXPECT_EQ(half, 0.5) << locale;
    EXPECT_EQ(comma, 0.0) << locale;
    // The German locale may not be installed on every machine, so the printed comma is required
    // only when that name was returned.
    if (locale == "de_DE.UTF-8") {
        EXPECT_EQ(printed, "3,5"); // the locale really was in force
    }
}
