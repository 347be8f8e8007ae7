/*
 * Checks the conversions between volume gain, decibels and percent, and the texts shown and typed
 * for them. Typed text passes two stages: a validator that accepts unfinished input while the user
 * types, and a parser that trims, checks and limits the committed text. Gain runs from 0 to 1, and
 * typed decibels are a positive attenuation. The accepted decimal separator follows the stored
 * interface language and never the process locale, so the shared tables run again under a German
 * locale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "foundation/MVLocalization.h"
#include "foundation/MVTestLocale.h"
#include "foundation/MVVolumeFormatting.h"
#include "platform/MVText.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

void expectDisplayTexts()
{
    struct Case {
        double gain;
        const char* decibels;
        const char* editableDecibels;
        const char* percentage;
    };
    // A gain of 0.5 is 20·log10(0.5) = -6.02 dB, shown as "-06.0". The display text puts a space
    // where the minus sign would be and pads to two digits, while the editable text drops both
    // sign and padding. 1e-6 still shows a number, but 2.2e-16 already counts as silence, as does
    // NaN.
    const Case cases[] = {
        {1, " 00.0", "0.0", "100%"},
        {0.5, "-06.0", "6.0", "50%"},
        {0.001, "-60.0", "60.0", "0%"},
        {1e-6, "-120.0", "120.0", "0%"},
        {0, " -∞", "∞", "0%"},
        {1.7, " 00.0", "0.0", "100%"},
        {std::nan(""), " -∞", "∞", "0%"},
        {2.220446049250313e-16, " -∞", "∞", "0%"},
        {0.005, "-46.0", "46.0", "1%"}, // 0.5 % rounds away from zero
        {0.125, "-18.1", "18.1", "13%"},
        {0.9999, " 00.0", "0.0", "100%"}, // -0.0009 dB: no "-00.0"
        {0.9943, " 00.0", "0.0", "99%"}, // -0.0497 dB rounds to zero
        {0.994, "-00.1", "0.1", "99%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVVolumeDecibelDisplayString(c.gain), c.decibels) << c.gain;
        EXPECT_EQ(MVEditableVolumeDecibelString(c.gain), c.editableDecibels) << c.gain;
        EXPECT_EQ(MVVolumePercentageString(c.gain), c.percentage) << c.gain;
    }
    // The editable form leaves out the percent sign, which the committed parser refuses, as "5%"
    // below shows.
    EXPECT_EQ(MVEditableVolumePercentageString(0.5), "50");
}

void expectEditsAndCommits()
{
    // Up to three digits, then optionally a point and one more digit. "33." has to pass because it
    // is a step on the way to "33.3", and the empty text because a field can be cleared.
    for (const char* valid : {"", "7", "100", "000", "٣٤", "1.5", "33.", "100.0"}) {
        EXPECT_TRUE(MVVolumePercentEditTextIsValid(valid)) << valid;
    }
    for (const char* invalid : {"1000", "1a", " 5", "5 ", "-1", ".5", "1.55", "1..", "1.5.", "1000.5"}) {
        EXPECT_FALSE(MVVolumePercentEditTextIsValid(invalid)) << invalid;
    }
    // Each beginning of "inf" passes in any mix of case, otherwise the word could not be typed
    // letter by letter.
    for (const char* valid : {"", "12.", "12.5", "12", "0", "I", "IN", "INF", "i", "in", "inf", "iNf", "∞"}) {
        EXPECT_TRUE(MVVolumeDecibelEditTextIsValid(valid)) << valid;
    }
    for (const char* invalid :
        {"12.55", ".5", "-3", "12\n", "12.\n", " 12", "12 ", "1e3", "infinity", "∞∞", "n", "if", "x"}) {
        EXPECT_FALSE(MVVolumeDecibelEditTextIsValid(invalid)) << invalid;
    }

    // A start value that no parse can return, so a refused text that still wrote to the output
    // would show.
    double percent = -7;
    EXPECT_TRUE(MVParseCommittedVolumePercent("  250 \n", &percent));
    // 250 is well formed and is limited to 100, whereas "1000" below has too many digits and is
    // refused outright.
    EXPECT_EQ(percent, 100);
    EXPECT_TRUE(MVParseCommittedVolumePercent("\t35", &percent));
    EXPECT_EQ(percent, 35);
    EXPECT_TRUE(MVParseCommittedVolumePercent("٤٢", &percent)); // Arabic-Indic digits
    EXPECT_EQ(percent, 42);
    percent = -7;
    for (const char* refused : {"", "   ", "1000", "5%", "abc"}) {
        EXPECT_FALSE(MVParseCommittedVolumePercent(refused, &percent)) << refused;
        EXPECT_EQ(percent, -7) << refused;
    }
    // The output pointer may be null when just the verdict is wanted.
    EXPECT_TRUE(MVParseCommittedVolumePercent("12", nullptr));

    double attenuation = -1;
    // The decibel validator lets "12." through, but it is no finished value here. The percent
    // parser is more lenient and reads "33." as 33.
    EXPECT_FALSE(MVParseCommittedVolumeDecibels("12.", &attenuation));
    EXPECT_EQ(attenuation, -1);
    EXPECT_FALSE(MVParseCommittedVolumeDecibels("", &attenuation));
    EXPECT_FALSE(MVParseCommittedVolumeDecibels("12.55", &attenuation));
    EXPECT_FALSE(MVParseCommittedVolumeDecibels("-3", &attenuation));
    EXPECT_FALSE(MVParseCommittedVolumeDecibels("in", &attenuation)); // a beginning of "inf" is no value
    EXPECT_FALSE(MVParseCommittedVolumeDecibels("i", &attenuation));
    EXPECT_EQ(attenuation, -1);
    EXPECT_TRUE(MVParseCommittedVolumeDecibels("12.5", &attenuation));
    EXPECT_EQ(attenuation, 12.5);
    EXPECT_TRUE(MVParseCommittedVolumeDecibels("250", &attenuation));
    EXPECT_EQ(attenuation, 120);
    // 400 nines are beyond the range of a double, yet the result is the 120 limit and not
    // infinity, which only "inf" or "∞" may give.
    EXPECT_TRUE(MVParseCommittedVolumeDecibels(std::string(400, '9'), &attenuation));
    EXPECT_EQ(attenuation, 120);
    EXPECT_TRUE(MVParseCommittedVolumeDecibels(" Inf \n", &attenuation));
    EXPECT_EQ(attenuation, kInfinity);
    EXPECT_TRUE(MVParseCommittedVolumeDecibels("\u3000∞", &attenuation)); // ideographic space trims
    EXPECT_EQ(attenuation, kInfinity);
    EXPECT_TRUE(MVParseCommittedVolumeDecibels("12\n", &attenuation)); // trimmed when committed
    EXPECT_EQ(attenuation, 12);
}

} // namespace

TEST(MVVolumeFormatting, GainDecibelsAndPercent)
{
    EXPECT_EQ(MVClampVolumeGain(1.7), 1);
    EXPECT_EQ(MVClampVolumeGain(-0.2), 0);
    EXPECT_EQ(MVClampVolumeGain(std::nan("")), 0);
    EXPECT_EQ(MVClampVolumeGain(0.25), 0.25);
    // -6 dB is 10^(-6/20) = 0.501187.
    EXPECT_NEAR(MVVolumeGainForDecibels(-6), 0.501187, 1e-6);
    // Infinity of either sign means silence. Positive infinity is therefore not limited to a gain
    // of 1 the way the finite 6 below is.
    EXPECT_EQ(MVVolumeGainForDecibels(kInfinity), 0);
    EXPECT_EQ(MVVolumeGainForDecibels(-kInfinity), 0);
    EXPECT_EQ(MVVolumeGainForDecibels(std::nan("")), 0);
    EXPECT_EQ(MVVolumeGainForDecibels(6), 1);
    EXPECT_EQ(MVVolumeGainForDecibels(0), 1);
    EXPECT_EQ(MVVolumeDecibelsForGain(0), -kInfinity);
    EXPECT_EQ(MVVolumeDecibelsForGain(1), 0);
    EXPECT_NEAR(MVVolumeDecibelsForGain(0.5), -6.0206, 1e-4);
    EXPECT_EQ(MVVolumePercentForGain(0.5), 50);
    // 12.5 rounds to a whole 13, the same figure the percentage text shows.
    EXPECT_EQ(MVVolumePercentForGain(0.125), 13);
}

// What is typed into the volume fields, committed, in the interface language: a point always
// counts, and the language's own decimal separator too ("33,3" in French, "٣٣٫٣" in Arabic);
// before this, "33.3" lost its point and became 333, so 100 %.
TEST(MVVolumeFormatting, TypedDecimalsInTheInterfaceLanguage)
{
    struct Case {
        MVAppLanguage language;
        const char* text;
        bool percentAccepted;
        double percent;
        bool decibelsAccepted;
        double decibels;
    };
    // Both fields get the same text but have different rules: "999.9" is limited to 100 percent
    // and to 120 decibels. The numbers in a refused row are not compared.
    const Case cases[] = {
        {MVAppLanguageEnglish, "33.3", true, 33.3, true, 33.3},
        {MVAppLanguageEnglish, "33", true, 33, true, 33},
        {MVAppLanguageEnglish, "33.", true, 33, false, 0},
        {MVAppLanguageEnglish, "0.5", true, 0.5, true, 0.5},
        {MVAppLanguageEnglish, "100.0", true, 100, true, 100},
        {MVAppLanguageEnglish, "999.9", true, 100, true, 120},
        {MVAppLanguageEnglish, "33,3", false, 0, false, 0},
        {MVAppLanguageEnglish, "33.33", false, 0, false, 0},
        {MVAppLanguageSimplifiedChinese, "12.5", true, 12.5, true, 12.5},
        {MVAppLanguageFrench, "33,3", true, 33.3, true, 33.3},
        {MVAppLanguageFrench, "33.3", true, 33.3, true, 33.3},
        {MVAppLanguageGerman, "6,5", true, 6.5, true, 6.5},
        {MVAppLanguageRussian, "6,5", true, 6.5, true, 6.5},
        {MVAppLanguageSpanish, "6,5", true, 6.5, true, 6.5},
        {MVAppLanguageArabic, "٣٣٫٣", true, 33.3, true, 33.3},
        {MVAppLanguageArabic, "33.3", true, 33.3, true, 33.3},
        {MVAppLanguageJapanese, "6,5", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        // The parsers and validators take no language argument, so it has to be stored before they
        // are called.
        MVSetStoredAppLanguage(c.language);
        double percent = -1;
        EXPECT_EQ(MVParseCommittedVolumePercent(c.text, &percent), c.percentAccepted) << c.language << " " << c.text;
        // A refused text must leave the -1 in place.
        EXPECT_NEAR(percent, c.percentAccepted ? c.percent : -1, 1e-9) << c.language << " " << c.text;
        // Typed a character at a time, every beginning passes the validator.
        if (c.percentAccepted) {
            const std::string text = c.text;
            // Goes by bytes and starts with the empty text. An Arabic digit takes two bytes, so
            // odd lengths of "٣٣٫٣" cut a character in half, and the UTF-8 check skips them.
            for (size_t length = 0; length <= text.size(); ++length) {
                const std::string beginning = text.substr(0, length);
                if (MVTextIsValidUTF8(beginning)) {
                    EXPECT_TRUE(MVVolumePercentEditTextIsValid(beginning)) << c.language << " " << beginning;
                }
            }
        }
        double attenuation = -1;
        EXPECT_EQ(MVParseCommittedVolumeDecibels(c.text, &attenuation), c.decibelsAccepted)
            << c.language << " " << c.text;
        EXPECT_NEAR(attenuation, c.decibelsAccepted ? c.decibels : -1, 1e-9) << c.language << " " << c.text;
    }
    // The stored language outlives this test, so it is put back for those that follow. With German
    // left in place, for example, "12,5" would be accepted where a later test expects a refusal.
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}

TEST(MVVolumeFormatting, DisplayTexts)
{
    expectDisplayTexts();
}

TEST(MVVolumeFormatting, EditValidatorsAndCommittedParsers)
{
    expectEditsAndCommits();
}

TEST(MVVolumeFormatting, IgnoresTheProcessLocale)
{
    const std::string locale = MVTest::useGermanLocale();
    // Without this exact locale the comma is not checked, but the tables still run under whatever
    // was set.
    if (locale == "de_DE.UTF-8") {
        ASSERT_EQ(MVTest::localePrintedThreeAndAHalf(), "3,5");
    }
    expectDisplayTexts();
    expectEditsAndCommits();
    // A decimal comma is not a decimal point for the volume fields, whatever the locale says.
    EXPECT_FALSE(MVVolumeDecibelEditTextIsValid("12,5"));
    EXPECT_FALSE(MVParseCommittedVolumeDecibels("12,5", nullptr));
}

TEST(MVVolumeFormatting, ConcurrencyFirstUseOfTheValidators)
{
    std::vector<std::thread> threads;
    // Eight threads call the validator and the parser at once. They race for the first use only if
    // no earlier test in the process has called these functions, as when this test is run alone.
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([] {
            for (int n = 0; n < 50; ++n) {
                EXPECT_TRUE(MVVolumeDecibelEditTextIsValid("12."));
                double value = 0;
                EXPECT_TRUE(MVParseCommittedVolumeDecibels("12.5", &value));
                EXPECT_EQ(value, 12.5);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}
