// The analysis buttons' texts: tempo, meter, reference A, key, loudness and progress.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "analysis/display/MVAnalysisDisplayTexts.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"

namespace {

// Both values reach the tests below as input that must give an empty text, a default or a fallback
// title, never a printed "nan" or "inf".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Sets the stored language for the length of a scope. The destructor does not restore the earlier
// language but sets Simplified Chinese, so a test may switch languages while its scope is alive
// and still leave the same state behind.
struct EnglishScope {
    EnglishScope() { MVSetStoredAppLanguage(MVAppLanguageEnglish); }
    ~EnglishScope() { MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese); }
};

// Builds a key result in which only the tonic, the mode, the reference A, the modulation flag, the
// label and the presence of a key vary. The default label stays "A minor / C major" for any tonic,
// which shows where a text comes from the label and where it comes from the tonic and mode.
MVKeyAnalysisResultPtr key(int64_t tonic, bool minor, double referenceA = 440.0, bool modulation = false,
    std::string label = "A minor / C major", bool hasKey = true)
{
    return MVKeyAnalysisResult::create(
        hasKey, tonic, minor, 0.9, 1.0, modulation, referenceA, 0, 0, 10, {}, 1, "v", std::move(label));
}

// Fixes the short-term maximum at -10.04, the momentary maximum at -8.25 and the true peak at
// -1.0, so the titles below can be checked for rounding: -10.0, -8.3 and -1.0.
MVLoudnessAnalysisResultPtr loudness(double integrated, double range = 6.0, bool measured = true)
{
    return MVLoudnessAnalysisResult::create(measured, integrated, -10.04, -8.25, -1.0, range, 1, "v");
}

} // namespace

TEST(MVAnalysisDisplayTexts, TempoAndMeter)
{
    struct Case {
        double bpm;
        std::string text;
    };
    // A tempo close to a whole number is printed as that number, otherwise up to two decimals are
    // kept without trailing zeros. The limit lies between 0.04 and 0.045: 127.96 gives 128, while
    // 127.955 becomes 127.96. Zero, negative and non-finite tempos give an empty text.
    for (const Case& c : {Case{128.03, "128 BPM"}, Case{127.96, "128 BPM"}, Case{127.5, "127.5 BPM"},
             Case{127.52, "127.52 BPM"}, Case{127.955, "127.96 BPM"}, Case{60.04, "60 BPM"}, Case{0.5, "0.5 BPM"},
             Case{0, ""}, Case{-120, ""}, Case{kInfinity, ""}, Case{kNaN, ""}}) {
        EXPECT_EQ(MVAnalysisDisplayBPMString(c.bpm), c.text) << c.bpm;
    }
    struct Meter {
        int64_t numerator, denominator;
        std::string text;
    };
    // The denominator counts as well as the numerator: 4/4 has a text, 4/2 has none.
    for (const Meter& m :
        {Meter{3, 4, "3/4"}, Meter{4, 4, "4/4"}, Meter{6, 8, ""}, Meter{4, 2, ""}, Meter{3, 8, ""}, Meter{0, 0, ""}}) {
        EXPECT_EQ(MVAnalysisDisplayMeterString(m.numerator, m.denominator), m.text);
    }
}

TEST(MVAnalysisDisplayTexts, TempoStatusLine)
{
    EnglishScope english;
    // The parts join in a fixed order: tempo, drift, confidence. Low confidence starts below 0.6,
    // so 0.59 is marked and 0.6 is not.
    EXPECT_EQ(MVAnalysisDisplayTempoStatusString(true, 120, 0.59, true),
        "120 BPM \u00B7 Suspected tempo drift \u00B7 Low confidence");
    EXPECT_EQ(MVAnalysisDisplayTempoStatusString(true, 120, 0.6, false), "120 BPM");
    // A confidence that is NaN is not reported as low.
    EXPECT_EQ(MVAnalysisDisplayTempoStatusString(true, 120, kNaN, false), "120 BPM");
    // Without a reliable tempo the drift flag and the number passed along are left out of the
    // text.
    EXPECT_EQ(MVAnalysisDisplayTempoStatusString(false, 120, 0.9, true), "No reliable BPM found");
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    EXPECT_EQ(MVAnalysisDisplayTempoStatusString(true, 90.5, 0.2, true), "90.5 BPM · 疑似变速 · 低置信度");
}

TEST(MVAnalysisDisplayTexts, ReferenceA)
{
    struct Case {
        double hz;
        std::string compact;
        std::string detail;
    };
    EnglishScope english;
    // The compact form drops a zero decimal and the detail form keeps it. 441.25 is exact in
    // binary and must round away from zero to 441.3; rounding half to even would give 441.2.
    for (const Case& c :
        {Case{440.04, "440Hz", "Reference A is 440.0 Hz"}, Case{439.96, "440Hz", "Reference A is 440.0 Hz"},
            Case{441.25, "441.3Hz", "Reference A is 441.3 Hz"}, Case{438.5, "438.5Hz", "Reference A is 438.5 Hz"},
            Case{0, "", ""}, Case{-440, "", ""}, Case{kNaN, "", ""}}) {
        EXPECT_EQ(MVAnalysisDisplayReferenceACompactString(c.hz), c.compact) << c.hz;
        EXPECT_EQ(MVAnalysisDisplayReferenceADetailString(c.hz), c.detail) << c.hz;
    }
}

TEST(MVAnalysisDisplayTexts, KeyLabelsAndButtonTitle)
{
    // The key itself comes first and its relative second, with minor keys in lower case. The
    // relative minor lies nine semitones above a major tonic (10 + 9 = 19, which wraps to 7, g),
    // and the relative major three above a minor one (9 + 3 wraps to 0, C).
    EXPECT_EQ(MVAnalysisDisplayCompactKeyLabel(key(0, false)), "C / a");
    EXPECT_EQ(MVAnalysisDisplayCompactKeyLabel(key(9, true)), "a / C");
    EXPECT_EQ(MVAnalysisDisplayCompactKeyLabel(key(6, true)), "f# / A");
    EXPECT_EQ(MVAnalysisDisplayCompactKeyLabel(key(10, false)), "Bb / g");
    EXPECT_EQ(MVAnalysisDisplayCompactKeyLabel(key(0, false, 440, false, "x", false)), "");
    EXPECT_EQ(MVAnalysisDisplayCompactKeyLabel(nullptr), "");
    EXPECT_EQ(MVAnalysisDisplayCompactPitchClassName(3, true), "eb");
    // Pitch classes outside 0 to 11 give an empty name; 12 is not wrapped round to C.
    EXPECT_EQ(MVAnalysisDisplayCompactPitchClassName(12, false), "");
    EXPECT_EQ(MVAnalysisDisplayCompactPitchClassName(-1, false), "");

    EXPECT_EQ(MVAnalysisDisplayKeyButtonTitle(key(9, true, 440.0)), "a / C \u00B7 440Hz");
    EXPECT_EQ(MVAnalysisDisplayKeyButtonTitle(key(9, true, 441.25)), "a / C \u00B7 441.3Hz");
    // Without a reference A the compact label stands alone.
    EXPECT_EQ(MVAnalysisDisplayKeyButtonTitle(key(9, true, 0.0)), "a / C");
    EXPECT_EQ(MVAnalysisDisplayKeyButtonTitle(key(9, true, 440, false, "A minor", false)), "KEY");
    EXPECT_EQ(MVAnalysisDisplayKeyButtonTitle(nullptr), "KEY");
}

TEST(MVAnalysisDisplayTexts, KeyTooltip)
{
    EnglishScope english;
    // A missing result, a result without a key and a key with an empty label are treated alike:
    // the tooltip invites a first analysis.
    EXPECT_EQ(MVAnalysisDisplayKeyHelpText(nullptr), "Analyze key for the selected track");
    EXPECT_EQ(MVAnalysisDisplayKeyHelpText(key(9, true, 440, false, "A minor / C major", false)),
        "Analyze key for the selected track");
    EXPECT_EQ(MVAnalysisDisplayKeyHelpText(key(9, true, 440, false, "")), "Analyze key for the selected track");
    // With a reference A the modulation follows as a further item after a comma; without one it
    // attaches directly to the key label. The four combinations are checked here one after the
    // other.
    EXPECT_EQ(MVAnalysisDisplayKeyHelpText(key(9, true, 440.04, true)),
        "Detected A minor / C major, Reference A is 440.0 Hz, with modulation. Click to re-analyze.");
    EXPECT_EQ(MVAnalysisDisplayKeyHelpText(key(9, true, 0, true)),
        "Detected A minor / C major with modulation. Click to re-analyze.");
    EXPECT_EQ(MVAnalysisDisplayKeyHelpText(key(9, true, 441.25, false)),
        "Detected A minor / C major, Reference A is 441.3 Hz. Click to re-analyze.");
    EXPECT_EQ(MVAnalysisDisplayKeyHelpText(key(9, true, 0, false)), "Detected A minor / C major. Click to re-analyze.");
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    // The key label is inserted as it stands, so it remains English inside the Chinese sentence.
    EXPECT_EQ(MVAnalysisDisplayKeyHelpText(key(9, true, 440, true)),
        "当前识别为 A minor / C major，标准音 A 为 440.0 Hz，检测到转调，点击重新分析。");
}

TEST(MVAnalysisDisplayTexts, ProgressTitlesAndTooltips)
{
    EnglishScope english;
    struct Case {
        double progress;
        std::string key;
        std::string loudness;
    };
    // The percentage is rounded first and shown only when it is at least 1: 0.004 rounds to 0 and
    // leaves the dots, 0.006 rounds to 1. Values above 1 stop at 100%.
    for (const Case& c : {Case{0.004, "KEY...", "Loudness..."}, Case{0.006, "KEY 1%", "Loudness 1%"},
             Case{0.125, "KEY 13%", "Loudness 13%"}, Case{1.2, "KEY 100%", "Loudness 100%"},
             Case{kNaN, "KEY...", "Loudness..."}, Case{-1, "KEY...", "Loudness..."}}) {
        EXPECT_EQ(MVAnalysisDisplayKeyProgressTitle(c.progress), c.key) << c.progress;
        EXPECT_EQ(MVAnalysisDisplayLoudnessProgressTitle(c.progress), c.loudness) << c.progress;
    }
    // Phase texts are trimmed at both ends. One that is absent or only whitespace gives way to the
    // general sentence, and the progress of 0.3 does not appear in any of these tooltips.
    EXPECT_EQ(MVAnalysisDisplayKeyProgressHelpText("  Decoding audio\n", 0.3), "Decoding audio");
    EXPECT_EQ(MVAnalysisDisplayKeyProgressHelpText(" \n\t ", 0.3), "Analyzing key for the selected track");
    EXPECT_EQ(MVAnalysisDisplayKeyProgressHelpText(std::nullopt, 0.3), "Analyzing key for the selected track");
    EXPECT_EQ(MVAnalysisDisplayLoudnessProgressHelpText("\n", 0.3),
        "Analyzing loudness for the selected track with ITU-R BS.1770 / EBU R128.");
    EXPECT_EQ(MVAnalysisDisplayLoudnessProgressHelpText("Measuring", 0.3), "Measuring");
}

TEST(MVAnalysisDisplayTexts, LoudnessTitlesNamesAndTooltips)
{
    EnglishScope english;
    EXPECT_EQ(MVAnalysisDisplayRoundedLoudnessValue("LUFS", -23.04), "-23.0 LUFS");
    EXPECT_EQ(MVAnalysisDisplayRoundedLoudnessValue("LUFS", -23.05), "-23.1 LUFS");
    // A value that rounds to zero must lose its minus sign, otherwise the button would read "-0.0
    // LUFS".
    EXPECT_EQ(MVAnalysisDisplayRoundedLoudnessValue("LUFS", -0.04), "0.0 LUFS");
    EXPECT_EQ(MVAnalysisDisplayRoundedLoudnessValue("", -23.04), "");
    EXPECT_EQ(MVAnalysisDisplayRoundedLoudnessValue("LU", kNaN), "");

    const auto measured = loudness(-14.23);
    // The second argument is a bit mask: 1 integrated, 2 short-term, 4 momentary, 8 true peak, 16
    // loudness range. So 9 is integrated plus true peak, and an empty mask falls back to the same
    // pair.
    EXPECT_EQ(MVAnalysisDisplayLoudnessButtonTitleForMetrics(measured, 9), "I:-14.2 LUFS \u00B7 TP:-1.0 dBTP");
    EXPECT_EQ(MVAnalysisDisplayLoudnessButtonTitleForMetrics(measured, 0), "I:-14.2 LUFS \u00B7 TP:-1.0 dBTP");
    EXPECT_EQ(MVAnalysisDisplayLoudnessButtonTitleForMetrics(measured, 31),
        "I:-14.2 LUFS \u00B7 S:-10.0 LUFS \u00B7 M:-8.3 LUFS \u00B7 TP:-1.0 dBTP \u00B7 LRA:6.0 LU");
    // Bit 64 belongs to no metric and is ignored; the known bit beside it still counts.
    EXPECT_EQ(MVAnalysisDisplayLoudnessButtonTitleForMetrics(measured, 16 | 64), "LRA:6.0 LU");
    EXPECT_EQ(MVAnalysisDisplayLoudnessButtonTitleForMetrics(loudness(-14, kNaN), 16), "LRA:0.0 LU");
    EXPECT_EQ(MVAnalysisDisplayLoudnessButtonTitleForMetrics(loudness(-14, 6, false), 9), "Loudness");
    EXPECT_EQ(MVAnalysisDisplayLoudnessButtonTitleForMetrics(nullptr, 9), "Loudness");

    EXPECT_EQ(MVAnalysisDisplayLoudnessMetricNames(0), (std::vector<std::string>{"Integrated LUFS", "True Peak"}));
    // 22 is 2 + 4 + 16.
    EXPECT_EQ(MVAnalysisDisplayLoudnessMetricNames(22),
        (std::vector<std::string>{"Short-term max", "Momentary max", "Loudness Range"}));

    EXPECT_EQ(MVAnalysisDisplayLoudnessHelpTextForMetrics(measured, 9),
        "Shows the loudness metrics selected in Audio settings; click to re-analyze.");
    EXPECT_EQ(MVAnalysisDisplayLoudnessHelpTextForMetrics(nullptr, 9),
        "Analyze loudness for the selected track: Integrated LUFS, True Peak.");
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    EXPECT_EQ(MVAnalysisDisplayLoudnessHelpTextForMetrics(nullptr, 3),
        "测量当前选中音频的响度：Integrated LUFS、Short-term max。");
    MVSetStoredAppLanguage(MVAppLanguageEnglish);

    // The stored preference drives the forms without a metrics argument.
    ASSERT_TRUE(MVSetStoredLoudnessDisplayMetrics(16) || MVStoredLoudnessDisplayMetrics() == 16);
    EXPECT_EQ(MVAnalysisDisplayLoudnessButtonTitle(measured), "LRA:6.0 LU");
    EXPECT_EQ(MVAnalysisDisplayLoudnessHelpText(nullptr), "Analyze loudness for the selected track: Loudness Range.");
    // The stored mask outlives this test, so it is set to integrated plus true peak again.
    MVSetStoredLoudnessDisplayMetrics(9);
}

TEST(MVAnalysisDisplayTexts, NumbersIgnoreTheProcessLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string saved = previous != nullptr ? previous : "C";
    // A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma";
    }
    // Under either locale, formatting that follows LC_NUMERIC would print "127,5". These checks
    // are EXPECTs, so the locale is restored below even when one fails.
    EXPECT_EQ(MVAnalysisDisplayBPMString(127.5), "127.5 BPM");
    EXPECT_EQ(MVAnalysisDisplayReferenceACompactString(441.25), "441.3Hz");
    EXPECT_EQ(MVAnalysisDisplayRoundedLoudnessValue("LUFS", -23.04), "-23.0 LUFS");
    std::setlocale(LC_NUMERIC, saved.c_str());
}
