// The elapsed-time editor's text: what may be typed, what a commit means, the prefill.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/mainwindow/playback/MVMainWindowPlaybackCommands.h"
#include "app/mainwindow/playback/MVPlaybackTimeEditing.h"
#include "foundation/MVLocalization.h"

// Calls the text functions of the time editor and some playback command helpers directly, without
// a window. The typing check lets through unfinished text such as "1::2", which the commit parser
// rejects, since an edit passes through such states. Parsers report failure by their result and
// leave the output untouched. Which decimal separators count depends on the stored app language,
// which is shared state between the tests.
TEST(MVPlaybackTimeEditing, TypingAllowsDigitsAndAtMostTwoColons)
{
    for (const char* text :
        {"", "9", "1:30", "0:01:30", "::", "1::2", ":30", "99999999999999999999", "1.5", "0:00:05.", "0:00:05.5"}) {
        EXPECT_TRUE(MVPlaybackTimeEditTextIsValid(text)) << text;
    }
    // A point is allowed only once, after a digit and in the last component. The full-width digit
    // fails too. "1,5" fails only while the stored language does not use a decimal comma.
    for (const char* text : {"-", ".", "a", "1:2:3:4", "1.5.", "1.5:00", "1:.5", " 1", "1:3a", "１", "1,5"}) {
        EXPECT_FALSE(MVPlaybackTimeEditTextIsValid(text)) << text;
    }
}

TEST(MVPlaybackTimeEditing, ComponentIsOneWholeUnsignedInteger)
{
    // 7 is a marker value: it must still be there after each failed parse.
    uint64_t value = 7;
    // The largest 64-bit value passes and one more fails instead of wrapping round. A null output
    // is allowed when only validity matters.
    EXPECT_TRUE(MVParsePlaybackTimeEditComponent("18446744073709551615", &value));
    EXPECT_EQ(value, UINT64_MAX);
    EXPECT_TRUE(MVParsePlaybackTimeEditComponent("0042", nullptr));
    for (const char* text : {"", "18446744073709551616", "+1", "-1", "1 ", "1a"}) {
        value = 7;
        EXPECT_FALSE(MVParsePlaybackTimeEditComponent(text, &value)) << text;
        EXPECT_EQ(value, 7u) << text;
    }
}

TEST(MVPlaybackTimeEditing, CommittedTextsCombineHoursMinutesSeconds)
{
    // Components are not capped at 59: "1:75" is 60 + 75 = 135 seconds. Space around the text is
    // ignored, but not inside it. The huge hour count must be multiplied as floating point, as
    // 3600 times it overflows 64 bits.
    const struct {
        const char* text;
        double seconds;
    } accepted[] = {{"90", 90}, {"1:30", 90}, {"0:01:30", 90}, {"2:00:00", 7200}, {"1:75", 135}, {" 1:30\n", 90},
        {"0", 0}, {"18446744073709551615:0:0", 18446744073709551615.0L * 3600}};
    for (const auto& c : accepted) {
        double out = -1;
        EXPECT_TRUE(MVParseCommittedPlaybackTimeString(c.text, &out)) << c.text;
        EXPECT_DOUBLE_EQ(out, c.seconds) << c.text;
    }
    for (const char* text :
        {"1:2:3:4", "1::2", ":30", "30:", "", "  ", "99999999999999999999", "-5", "1.5:00", ".5", "1:.5", "1 :2"}) {
        double out = -1;
        EXPECT_FALSE(MVParseCommittedPlaybackTimeString(text, &out)) << text;
        EXPECT_EQ(out, -1) << text;
    }
}

// Seconds with a fraction, typed with a point or the interface language's decimal separator;
// before this, "0:00:05.5" lost its point and sought to 55 s.
TEST(MVPlaybackTimeEditing, TypedSecondsKeepTheirFraction)
{
    struct Case {
        MVAppLanguage language;
        const char* text;
        bool accepted;
        double seconds;
    };
    const Case cases[] = {
        {MVAppLanguageEnglish, "0:00:05.5", true, 5.5},
        {MVAppLanguageEnglish, "5.5", true, 5.5},
        {MVAppLanguageEnglish, "5.", true, 5},
        {MVAppLanguageEnglish, "1:05.25", true, 65.25},
        {MVAppLanguageEnglish, "1:00:00.125", true, 3600.125},
        {MVAppLanguageEnglish, "0:00:05,5", false, 0},
        {MVAppLanguageSimplifiedChinese, "0:00:05.5", true, 5.5},
        {MVAppLanguageFrench, "0:00:05,5", true, 5.5},
        {MVAppLanguageFrench, "0:00:05.5", true, 5.5},
        {MVAppLanguageGerman, "1:05,25", true, 65.25},
        {MVAppLanguageRussian, "2,5", true, 2.5},
        {MVAppLanguageSpanish, "2,5", true, 2.5},
        {MVAppLanguageArabic, "0:00:05٫5", true, 5.5},
        {MVAppLanguageJapanese, "0:00:05,5", false, 0},
    };
    for (const Case& c : cases) {
        // Set before each case, because the accepted separator follows the language stored at the
        // time of the call.
        MVSetStoredAppLanguage(c.language);
        double out = -1;
        EXPECT_EQ(MVParseCommittedPlaybackTimeString(c.text, &out), c.accepted) << c.language << " " << c.text;
        // A rejected text must leave the initial -1 in place; its seconds column is not used.
        EXPECT_NEAR(out, c.accepted ? c.seconds : -1, 1e-9) << c.language << " " << c.text;
        EXPECT_EQ(MVPlaybackTimeEditTextIsValid(c.text), c.accepted) << c.language << " " << c.text;
    }
    // The stored language outlives this test, so the last case's language is not left behind.
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

TEST(MVPlaybackTimeEditing, EditableStringRoundsAndNeverFailsOnOddValues)
{
    // Rounding comes before the split into units, so it can carry: 59.5 becomes 60 seconds and
    // shows as 00:01:00. Hours may grow past two digits.
    EXPECT_EQ(MVEditablePlaybackTimeString(3725.5), "01:02:06");
    EXPECT_EQ(MVEditablePlaybackTimeString(3725.49), "01:02:05");
    EXPECT_EQ(MVEditablePlaybackTimeString(360000), "100:00:00");
    EXPECT_EQ(MVEditablePlaybackTimeString(0), "00:00:00");
    EXPECT_EQ(MVEditablePlaybackTimeString(59.5), "00:01:00");
    for (double odd : {std::nan(""), std::numeric_limits<double>::infinity(), -1.0, -0.4}) {
        EXPECT_EQ(MVEditablePlaybackTimeString(odd), "00:00:00") << odd;
    }
    // Far beyond any 64-bit count of seconds; only some text is required, not a particular one.
    EXPECT_FALSE(MVEditablePlaybackTimeString(1e300).empty());
}

TEST(MVPlaybackCommandCycles, ThemeAndPlaybackModesStepAndRecoverDifferently)
{
    // Each row holds the current value, the next playback mode and the next appearance mode. Both
    // cycle from 0 to 3 and back to 0, but from an unknown value such as 7 or -1 playback goes to
    // 3 and appearance to 0.
    const int64_t next[][3] = {{0, 1, 1}, {1, 2, 2}, {2, 3, 3}, {3, 0, 0}, {7, 3, 0}, {9, 3, 0}, {-1, 3, 0}};
    for (const auto& row : next) {
        EXPECT_EQ(MVNextPlaylistPlaybackMode(row[0]), row[1]) << row[0];
        EXPECT_EQ(MVNextAppearanceMode(row[0]), row[2]) << row[0];
    }
}

TEST(MVPlaybackCommandCycles, TuningForkItemKeepsAUsableDuration)
{
    const MVURL url = MVURL::fileURLWithPath("/tmp/fork.wav");
    EXPECT_EQ(MVTuningForkPlaybackItem(url, 4.5)->duration(), 4.5);
    // NaN and negative durations become 0, so neither reaches code that reads the item's length.
    EXPECT_EQ(MVTuningForkPlaybackItem(url, std::nan(""))->duration(), 0);
    EXPECT_EQ(MVTuningForkPlaybackItem(url, -2)->duration(), 0);
    EXPECT_TRUE(MVTuningForkPlaybackItem(url, 1)->isPlayable());
}
