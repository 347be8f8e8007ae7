/*
 * Pins down the catalog of track table columns: which identifiers exist, their titles, widths and
 * text metrics, and how stored order and width values are cleaned before use. The expected values
 * are written out as literals, so a change to the catalog must be repeated here. The one piece of
 * shared state is the stored app language, which the title test switches through a scope object
 * that puts it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/MVLocalization.h"
#include "tracklist/MVTrackColumnCatalog.h"

namespace {

// Switches the stored language for one block. The old value is read in the initialiser list,
// before the body overwrites it, and the destructor restores it even when a failed ASSERT returns
// early.
struct LanguageScope {
    explicit LanguageScope(MVAppLanguage language)
        : m_previous(MVStoredAppLanguage())
    {
        MVSetStoredAppLanguage(language);
    }
    ~LanguageScope() { MVSetStoredAppLanguage(m_previous); }
    MVAppLanguage m_previous;
};

} // namespace

TEST(MVTrackColumnCatalog, ListsFourteenColumnsWithThirteenOptionalAndSixShownByDefault)
{
    // ASSERT stops the test on a wrong size, so front() and back() are not called on an empty
    // list.
    ASSERT_EQ(MVAllTrackColumnIdentifiersInDisplayOrder().size(), 14u);
    EXPECT_EQ(MVAllTrackColumnIdentifiersInDisplayOrder().front(), "track-name");
    EXPECT_EQ(MVAllTrackColumnIdentifiersInDisplayOrder().back(), "track-recording-device");
    ASSERT_EQ(MVOptionalTrackColumnIdentifiersInDisplayOrder().size(), 13u);
    EXPECT_EQ(MVOptionalTrackColumnIdentifiersInDisplayOrder().front(), "track-artist");
    // Compared as sets, so the order of the defaults is not checked.
    EXPECT_EQ(MVDefaultVisibleOptionalTrackColumnIdentifiers(),
        (std::set<std::string>{
            "track-artist", "track-format", "track-sample-rate", "track-quality", "track-channels", "track-duration"}));
    // "track-name" is known but not optional, which accounts for 14 columns against 13 optional
    // ones.
    EXPECT_TRUE(MVTrackColumnIdentifierIsKnown("track-name"));
    EXPECT_FALSE(MVTrackColumnIdentifierIsOptional("track-name"));
    EXPECT_FALSE(MVTrackColumnIdentifierIsOptional(""));
    EXPECT_FALSE(MVTrackColumnIdentifierIsKnown(""));
    EXPECT_TRUE(MVTrackColumnIdentifierIsOptional("track-notes"));
}

TEST(MVTrackColumnCatalog, TitlesFollowTheInterfaceLanguageAndUnknownIdentifiersAreTheirOwnTitle)
{
    {
        // Each language has its own block, so the first scope has restored the old value before
        // the second one reads it.
        LanguageScope english(MVAppLanguageEnglish);
        EXPECT_EQ(MVLocalizedTrackColumnTitle("track-quality"), "Bit Depth / Bitrate");
        EXPECT_EQ(MVLocalizedTrackColumnTitle("track-duration"), "Time");
    }
    {
        LanguageScope chinese(MVAppLanguageSimplifiedChinese);
        EXPECT_EQ(MVLocalizedTrackColumnTitle("track-quality"), "位深/码率");
    }
    // An identifier without a catalog entry comes back unchanged, here in whatever language was
    // stored before the test.
    EXPECT_EQ(MVLocalizedTrackColumnTitle("x-column"), "x-column");
    EXPECT_EQ(MVLocalizedTrackColumnTitle(""), "");
}

TEST(MVTrackColumnCatalog, WidthsOfNameAndUnknownColumns)
{
    // The largest double means that a column has no upper limit.
    const double unbounded = std::numeric_limits<double>::max();
    EXPECT_EQ(MVDefaultTrackTableColumnWidth("track-name"), 520);
    EXPECT_EQ(MVMinimumTrackTableColumnWidth("track-name"), 24);
    EXPECT_EQ(MVMaximumTrackTableColumnWidth("track-name"), unbounded);
    // Unknown columns get a usable fallback, 80 wide and at least 24, instead of an error.
    EXPECT_EQ(MVDefaultTrackTableColumnWidth("nope"), 80);
    EXPECT_EQ(MVMinimumTrackTableColumnWidth("nope"), 24);
    EXPECT_EQ(MVMaximumTrackTableColumnWidth("nope"), unbounded);
    EXPECT_EQ(MVMaximumTrackTableColumnWidth("track-artist"), 320);
    EXPECT_EQ(MVMinimumTrackTableColumnWidth("track-timecode"), 110);
}

TEST(MVTrackColumnCatalog, TextMetricsPerColumn)
{
    // Two layouts are expected: one for the name, the notes and unknown identifiers, the other for
    // the artist, duration and format columns.
    const MVTrackTextLayoutMetrics left{0, 0, 16, 0, 7};
    const MVTrackTextLayoutMetrics centred{2, 0, 6, 0, 6};
    EXPECT_EQ(MVTrackTextLayoutMetricsForColumnIdentifier("track-notes"), left);
    EXPECT_EQ(MVTrackTextLayoutMetricsForColumnIdentifier("track-name"), left);
    EXPECT_EQ(MVTrackTextLayoutMetricsForColumnIdentifier("unknown"), left);
    EXPECT_EQ(MVTrackTextLayoutMetricsForColumnIdentifier("track-artist"), centred);
    EXPECT_EQ(MVTrackTextLayoutMetricsForColumnIdentifier("track-duration"), centred);
    EXPECT_EQ(MVTrackTextLayoutMetricsForColumnIdentifier("track-format"), centred);
    // Centred metrics do not imply the technical layout: artist and duration have the former
    // without the latter.
    EXPECT_FALSE(MVTrackColumnUsesTechnicalCenteredLayout("track-artist"));
    EXPECT_FALSE(MVTrackColumnUsesTechnicalCenteredLayout("track-duration"));
    int technical = 0;
    for (const std::string& identifier : MVAllTrackColumnIdentifiersInDisplayOrder()) {
        technical += MVTrackColumnUsesTechnicalCenteredLayout(identifier) ? 1 : 0;
    }
    // Ten of fourteen, so four columns stay outside; artist and duration are two of them.
    EXPECT_EQ(technical, 10);
}

TEST(MVTrackColumnCatalog, SettingsOrderPutsStoredOptionalColumnsFirstOnce)
{
    // Of six entries two survive. "track-name" is not optional, "x" is unknown, the second
    // "track-duration" is a repeat and 3 is not a string.
    const MVValue stored(MVValue::Array{"track-duration", "track-name", "x", "track-duration", 3, "track-artist"});
    const std::vector<std::string> order = MVResolvedTrackColumnSettingsOrder(stored);
    ASSERT_EQ(order.size(), 13u);
    EXPECT_EQ(order[0], "track-duration");
    EXPECT_EQ(order[1], "track-artist");
    std::vector<std::string> rest;
    for (const std::string& identifier : MVOptionalTrackColumnIdentifiersInDisplayOrder()) {
        if (identifier != "track-duration" && identifier != "track-artist") {
            rest.push_back(identifier);
        }
    }
    // The other eleven columns follow in catalog order, so a stored list never hides a column from
    // the settings.
    EXPECT_EQ(std::vector<std::string>(order.begin() + 2, order.end()), rest);
    // A value that is not an array counts as nothing stored.
    EXPECT_EQ(MVResolvedTrackColumnSettingsOrder(MVValue(MVValue::Dictionary{})),
        MVOptionalTrackColumnIdentifiersInDisplayOrder());
    EXPECT_EQ(MVResolvedTrackColumnSettingsOrder(MVValue()), MVOptionalTrackColumnIdentifiersInDisplayOrder());
}

TEST(MVTrackColumnCatalog, RatioCleaningKeepsFinitePositiveKnownEntries)
{
    // Zero, negative, infinite, NaN, unparsable and unknown entries go first; the text "1" is read
    // as a number. The divisor is the sum of what is left, 3 + 1 = 4, giving 0.75 and 0.25.
    const auto ratios = MVNormalizedTrackColumnWidthRatioDictionary(
        MVValue(MVValue::Dictionary{{"track-name", 3}, {"track-artist", "1"}, {"track-notes", 0}, {"track-format", -2},
            {"track-quality", std::numeric_limits<double>::infinity()}, {"track-channels", std::nan("")},
            {"track-encoding", "abc"}, {"nope", 5}}));
    ASSERT_TRUE(ratios);
    EXPECT_EQ(*ratios, (MVTrackColumnWidthRatios{{"track-name", 0.75}, {"track-artist", 0.25}}));

    struct Case {
        const char* name;
        MVValue value;
    };
    // Inputs without a usable sum give no dictionary at all, not an empty one. Twice 1e308 exceeds
    // the range of a double and becomes infinite, and 1e-17 is positive but too small to divide
    // by.
    const Case absent[] = {
        {"empty dictionary", MVValue(MVValue::Dictionary{})},
        {"array", MVValue(MVValue::Array{1, 2})},
        {"nothing kept", MVValue(MVValue::Dictionary{{"track-name", 0}, {"x", 1}})},
        {"overflowing sum", MVValue(MVValue::Dictionary{{"track-name", 1e308}, {"track-artist", 1e308}})},
        {"tiny sum", MVValue(MVValue::Dictionary{{"track-name", 1e-17}})},
    };
    for (const Case& test : absent) {
        EXPECT_FALSE(MVNormalizedTrackColumnWidthRatioDictionary(test.value)) << test.name;
    }
}

TEST(MVTrackColumnCatalog, DefaultRatiosOfTheDefaultColumnsAddUpTo086)
{
    // The name column is added by hand because the default set holds optional columns only.
    double sum = MVDefaultTrackColumnWidthRatios().at("track-name");
    for (const std::string& identifier : MVDefaultVisibleOptionalTrackColumnIdentifiers()) {
        sum += MVDefaultTrackColumnWidthRatios().at(identifier);
    }
    EXPECT_NEAR(sum, 0.86, 1e-12);
    double all = 0;
    for (const auto& entry : MVDefaultTrackColumnWidthRatios()) {
        all += entry.second;
    }
    // The defaults of all columns together exceed 1, so they are not shares of a full table width
    // until they are normalised for the columns in use.
    EXPECT_NEAR(all, 1.62, 1e-12);
}
