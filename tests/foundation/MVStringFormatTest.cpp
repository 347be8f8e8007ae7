/*
 * Compares the output of a printf-like formatter, extended with %@ for texts and plain values,
 * with literal expected strings. MVFormatStringWith takes its arguments directly, MVFormatString
 * takes a span of them, which suits the table of cases, and MVFormatDirectives only reports what a
 * format would consume. The last test switches the locale of the process and does not switch it
 * back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/MVStringFormat.h"
#include "foundation/MVTestLocale.h"

TEST(MVStringFormat, FormatsTheDirectivesOfInterfaceTexts)
{
    EXPECT_EQ(MVFormatStringWith("About %@", "Morvane"), "About Morvane");
    EXPECT_EQ(MVFormatStringWith("Back %ld Seconds", 10), "Back 10 Seconds");
    EXPECT_EQ(MVFormatStringWith("Tried %lu audio types.", 42u), "Tried 42 audio types.");
    EXPECT_EQ(MVFormatStringWith("Copying managed audio files... %ld%%", 37), "Copying managed audio files... 37%");
    EXPECT_EQ(MVFormatStringWith("Playlist \"%@\" has %lu tracks.", std::string("Mix"), size_t{12}),
        "Playlist \"Mix\" has 12 tracks.");
    // The lowest 64-bit value is written as a subtraction because its magnitude does not fit the
    // signed type as a literal.
    EXPECT_EQ(MVFormatStringWith("%ld", int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
    EXPECT_EQ(MVFormatStringWith("%lu", uint64_t{18446744073709551615u}), "18446744073709551615");
}

TEST(MVStringFormat, PositionalDirectivesReorderTheArguments)
{
    EXPECT_EQ(MVFormatStringWith("%2$@ has %1$ld channels", 6, "take.wav"), "take.wav has 6 channels");
    // A position may be used more than once, and the order of the arguments need not follow the
    // text.
    EXPECT_EQ(MVFormatStringWith("%2$ld/%1$ld, again %2$ld", 1, 2), "2/1, again 2");
    EXPECT_EQ(MVFormatStringWith("%1$@%%", "50"), "50%");
}

TEST(MVStringFormat, FlagsWidthAndPrecision)
{
    struct Case {
        const char* format;
        MVFormatArgument argument;
        const char* expected;
    };
    // Width and precision count characters, not bytes: 日本 takes six bytes, yet %-4@ adds two
    // spaces and %.2s keeps two characters. A numeric width includes sign and decimal point, so
    // 6.0206 under %04.1f becomes 06.0.
    const Case cases[] = {
        {"%02ld", 5, "05"},
        {"%02ld", 123, "123"},
        {"%5ld|", -42, "  -42|"},
        {"%-5ld|", 42, "42   |"},
        {"%+d", 7, "+7"},
        {"% d", 7, " 7"},
        {"%.3d", 7, "007"},
        {"%x", 255, "ff"},
        {"%#X", 255, "0XFF"},
        {"%o", 8, "10"},
        {"%04.1f", 6.0206, "06.0"},
        {"%04.1f", 120.0, "120.0"},
        {"%.1f", 0.05, "0.1"},
        {"%.2f", 2.675, "2.67"}, // the binary value is just below 2.675, as printf rounds it
        {"%f", 1.5, "1.500000"},
        {"%08.2f", -3.14159, "-0003.14"},
        {"%e", 12345.678, "1.234568e+04"},
        {"%g", 0.0001, "0.0001"},
        {"%G", 1e-5, "1E-05"},
        {"%5.1f", std::numeric_limits<double>::infinity(), "  inf"},
        {"%f", -std::numeric_limits<double>::infinity(), "-inf"},
        {"%6s|", "ab", "    ab|"},
        {"%-4@|", "日本", "日本  |"},
        {"%.2s", "日本語", "日本"},
        {"%c", 0x263A, "☺"},
        {"%@", 0.5, "0.5"},
        {"%@", 12, "12"},
    };
    for (const Case& c : cases) {
        // Views the single argument of the case as a span of length one, without a copy.
        EXPECT_EQ(MVFormatString(c.format, std::span<const MVFormatArgument>(&c.argument, 1)), c.expected) << c.format;
    }
}

TEST(MVStringFormat, BadFormatsNeverCrash)
{
    // Missing arguments format as empty or zero, mismatched kinds convert, unknown directives stay.
    EXPECT_EQ(MVFormatStringWith("%@ and %ld and %f"), " and 0 and 0.000000");
    EXPECT_EQ(MVFormatStringWith("%ld", "12"), "12");
    EXPECT_EQ(MVFormatStringWith("%ld", "twelve"), "0");
    EXPECT_EQ(MVFormatStringWith("%@", 3.0), "3");
    EXPECT_EQ(MVFormatStringWith("%ld", 2.9), "2");
    EXPECT_EQ(MVFormatStringWith("%ld", std::nan("")), "0");
    EXPECT_EQ(MVFormatStringWith("50%! %k %", 1), "50%! %k %");
    EXPECT_EQ(MVFormatStringWith("100% sure", "x"), "100xure"); // "% s" is a directive, as in printf
    // Positions start at 1. Position 9 is valid but has no argument, so it gives nothing; position
    // 0 is no directive and stays in the text.
    EXPECT_EQ(MVFormatStringWith("%9$@|%0$@|", "x"), "|%0$@|");
    // A width far beyond reason is capped rather than allocated.
    EXPECT_EQ(MVFormatStringWith("%999999999999d", 1).size(), 4096u);
    // The precision is capped at 100 digits: "1", the point and 100 decimals make 102 characters.
    EXPECT_EQ(MVFormatStringWith("%.999999f", 1.0).size(), 102u);
}

TEST(MVStringFormat, DirectivesDescribeTheArgumentsTheyConsume)
{
    using D = MVFormatDirective;
    // Indexes count from 0, and %% has -1 because it consumes no argument.
    EXPECT_EQ(MVFormatDirectives("%@ contains %ld channels %ld%%"),
        (std::vector<D>{{0, "@"}, {1, "ld"}, {2, "ld"}, {-1, "%"}}));
    // Entries follow the text, not the arguments: 2$ comes first and has index 1.
    EXPECT_EQ(MVFormatDirectives("%2$ld channels in %1$@"), (std::vector<D>{{1, "ld"}, {0, "@"}}));
    EXPECT_EQ(MVFormatDirectives("%-08.3lu"), (std::vector<D>{{0, "lu"}}));
    EXPECT_TRUE(MVFormatDirectives("no directives").empty());
}

TEST(MVStringFormat, IgnoresTheProcessLocale)
{
    const std::string locale = MVTest::useGermanLocale();
    // In the fallback locale printf may write a point, so the comma is required only when the
    // German locale is in force.
    if (locale == "de_DE.UTF-8") {
        ASSERT_EQ(MVTest::localePrintedThreeAndAHalf(), "3,5");
    }
    EXPECT_EQ(MVFormatStringWith("%.1f|%g|%@", 3.5, 1234.5, 0.25), "3.5|1234.5|0.25");
    // The apostrophe asks printf for digit grouping. Here it is accepted, but no separators
    // appear.
    EXPECT_EQ(MVFormatStringWith("%'ld", 1234567), "1234567");
}
