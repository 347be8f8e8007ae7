// The tempo analyzer facade: the rules that turn the engine's dictionary into a tempo result, the
// localized texts, the progress mapping, cancellation and the failures, on generated files.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/tempo/MVBPMAnalyzer.h"
#include "analysis/tempo/MVTempoTestFiles.h"
#include "foundation/MVLocalization.h"

namespace {

// Sets the stored app language for one scope and puts the old one back, even when an ASSERT leaves
// the test early. Scopes nest: an inner one restores the language of the outer one, so later
// checks in the same test still see their own language.
class LanguageScope {
public:
    // The old language is read in the initializer list, before the body overwrites it.
    explicit LanguageScope(int64_t language)
        : m_previous(MVStoredAppLanguage())
    {
        MVSetStoredAppLanguage(language);
    }
    ~LanguageScope() { MVSetStoredAppLanguage(m_previous); }

private:
    int64_t m_previous;
};

// An engine answer with the keys the facade reads; segments carry (selected local tempo,
// suitability, onset density, periodicity, modulation).
struct Segment {
    // The defaults describe a segment with enough rhythm to pass the non-musical test even at high
    // risk. A test spells out only the figures it wants to weaken.
    double localBPM = 0.0;
    double s = 0.6;
    double o = 0.3;
    double p = 0.5;
    double m = 0.2;
};

// Builds a complete, drift-free payload around the few figures a test varies. Keys such as the
// pulse evidence are left out, so a test that needs them adds them to the returned object.
BeatwrightJSON answer(double bpm, double confidence, double beatConfidence, double residual,
    const std::vector<Segment>& segments = {{}}, const std::string& risk = "low", const std::string& meter = "4/4")
{
    BeatwrightJSON r = BeatwrightJSON::object();
    r["bpm"] = bpm;
    // A marker no formatter would produce. A test can tell by it whether the display text was
    // taken over from the engine or written anew from the tempo.
    r["bpmDisplay"] = "x";
    r["detectedMeter"] = meter;
    r["confidence"] = confidence;
    r["beatConfidence"] = beatConfidence;
    r["meterConfidence"] = 0.7;
    r["riskLevel"] = risk;
    r["globalGridResidual"] = residual;
    BeatwrightJSON list = BeatwrightJSON::array();
    for (const Segment& segment : segments) {
        BeatwrightJSON routes = BeatwrightJSON::array();
        // A decoy: this route is not selected and claims 1 BPM. A consensus that ignored the
        // selection flag would be pulled far from the expected value.
        routes.push_back({{"route", "mono-core"}, {"dominantLocalBPM", 1.0}, {"selectedForGlobalGrid", false}});
        routes.push_back(
            {{"route", "mono-enhanced"}, {"dominantLocalBPM", segment.localBPM}, {"selectedForGlobalGrid", true}});
        list.push_back({{"suitabilityScore", segment.s}, {"onsetDensity", segment.o},
            {"periodicityStrength", segment.p}, {"modulationStrength", segment.m}, {"routeComparisons", routes}});
    }
    r["segmentDiagnostics"] = list;
    r["tempoDriftSuspected"] = false;
    r["tempoDriftReason"] = "none";
    r["tempoDriftMessage"] = "";
    return r;
}

// One temporary directory serves the whole suite. Each test writes files under names of its own,
// so the tests do not depend on their order.
class MVBPMAnalyzerFilesTest : public testing::Test {
protected:
    // Runs once before the first test of the suite. The path is held by pointer so that the
    // directory is made here and not during static initialization.
    static void SetUpTestSuite() { folder = new std::filesystem::path(MVTest::makeTemporaryDirectory("bpm-analyzer")); }
    static void TearDownTestSuite()
    {
        // The directory goes first, since its path is needed for that, and then the path object
        // itself.
        std::filesystem::remove_all(*folder);
        delete folder;
    }
    static std::filesystem::path* folder;
};

std::filesystem::path* MVBPMAnalyzerFilesTest::folder = nullptr;

} // namespace

TEST(MVBPMAnalyzer, SupportedPreferredMeter)
{
    struct Case {
        int64_t numerator, denominator, expected;
    };
    // The answer is the numerator, 3 or 4, when the denominator is 4 or left at 0, and otherwise
    // 0. This is stricter than the task, which stores 3/8 as 3/4: here 3/8 gives 0.
    for (const Case c :
        {Case{3, 4, 3}, {4, 4, 4}, {4, 0, 4}, {3, 0, 3}, {3, 8, 0}, {4, 2, 0}, {5, 4, 0}, {0, 0, 0}, {-4, 4, 0}}) {
        EXPECT_EQ(MVBPMAnalyzerSupportedPreferredMeter(c.numerator, c.denominator), c.expected)
            << c.numerator << "/" << c.denominator;
    }
}

TEST(MVBPMAnalyzer, DisplayText)
{
    struct Case {
        double bpm;
        const char* text;
    };
    // A tempo very close to a whole number is shown as that number: 127.96 is 0.04 away from 128
    // and gives "128", while 99.951 is 0.049 away from 100 and keeps its decimals as "99.95".
    // Others get at most two decimals with no trailing zero, so 120.1049 gives "120.1". Zero,
    // negative and non-finite values give an empty text.
    for (const Case c : {Case{127.96, "128"}, {127.5, "127.5"}, {127.53, "127.53"}, {0.0, ""}, {-3.0, ""}, {NAN, ""},
             {INFINITY, ""}, {90.004, "90"}, {99.951, "99.95"}, {120.1049, "120.1"}}) {
        EXPECT_EQ(MVBPMAnalyzerDisplayStringForBPM(c.bpm), c.text) << c.bpm;
    }
}

TEST(MVBPMAnalyzer, MeterText)
{
    struct Case {
        const char* text;
        int64_t numerator, denominator;
    };
    // Only 3/4 and 4/4 are recognised, and the text must have exactly two parts: "4" and "4/4/4"
    // both give 0/0. Characters after the digits are ignored, so "3/4x" still reads as 3/4.
    for (const Case c : {Case{"4/4", 4, 4}, {"3/4", 3, 4}, {"6/8", 0, 0}, {"2/4", 0, 0}, {"", 0, 0}, {"4/4/4", 0, 0},
             {"4", 0, 0}, {"3/4x", 3, 4}}) {
        // Starting at -1 shows that the parser writes both outputs even when it rejects the text;
        // untouched values would fail the 0/0 cases.
        int64_t numerator = -1;
        int64_t denominator = -1;
        MVBPMAnalyzerParseMeterString(c.text, &numerator, &denominator);
        EXPECT_EQ(numerator, c.numerator) << c.text;
        EXPECT_EQ(denominator, c.denominator) << c.text;
    }
    // Both outputs are optional. There is nothing to compare, so the check is that the call
    // returns.
    MVBPMAnalyzerParseMeterString("3/4", nullptr, nullptr);
}

TEST(MVBPMAnalyzer, ExportedTempoSnapsToAStrongNearIntegerConsensus)
{
    // The three local tempi average (128.0 + 128.04 + 128.02) / 3 = 128.02, and none is more than
    // 0.02 from that.
    const std::vector<Segment> agreeing = {{128.0}, {128.04}, {128.02}};
    // Strong fit, tempo not near-integer, consensus 128.02 within 0.6: snapped.
    EXPECT_NEAR(MVBPMAnalyzerConsensusDominantLocalBPM(answer(127.7, 0.9, 0.8, 0.004, agreeing)), 128.02, 1e-9);
    // The tempo and the fit figures are passed beside the payload and must match those inside it.
    // The payload supplies the segments for the consensus: 127.7 is 0.32 away from 128.02, so it
    // moves.
    EXPECT_NEAR(MVBPMAnalyzerResolvedExportedBPM(answer(127.7, 0.9, 0.8, 0.004, agreeing), 127.7, 0.9, 0.8, 0.004),
        128.02, 1e-9);
    const auto snapped = MVBPMAnalyzerResultFromCorePayload(answer(127.7, 0.9, 0.8, 0.004, agreeing), 0, nullptr, 1.0);
    ASSERT_TRUE(snapped);
    EXPECT_NEAR(snapped->bpm(), 128.02, 1e-9);
    // The number and the text differ on purpose: the result keeps 128.02, and the formatter shows
    // it as "128" because it is only 0.02 off.
    EXPECT_EQ(snapped->bpmDisplayString(), "128");
    // 127.9 is itself near an integer: kept, one decimal.
    const auto kept = MVBPMAnalyzerResultFromCorePayload(answer(127.9, 0.9, 0.8, 0.004, agreeing), 0, nullptr, 1.0);
    ASSERT_TRUE(kept);
    // The same segments would pull this to 128.02, but 127.9 is only 0.1 from 128 and counts as
    // settled already.
    EXPECT_DOUBLE_EQ(kept->bpm(), 127.9);
    EXPECT_EQ(kept->bpmDisplayString(), "127.9");
    // A weak fit, or a residual above 0.005, keeps the tempo.
    EXPECT_DOUBLE_EQ(
        MVBPMAnalyzerResolvedExportedBPM(answer(127.7, 0.8, 0.8, 0.004, agreeing), 127.7, 0.8, 0.8, 0.004), 127.7);
    // Each of these two calls changes one figure of the snapped case, first the confidence from
    // 0.9 to 0.8, then the residual from 0.004 to 0.006. Either change alone is enough to stop the
    // snap.
    EXPECT_DOUBLE_EQ(
        MVBPMAnalyzerResolvedExportedBPM(answer(127.7, 0.9, 0.8, 0.006, agreeing), 127.7, 0.9, 0.8, 0.006), 127.7);
    // Local tempi 120, 120.2, 120.8 spread 0.466… around their mean: no consensus.
    EXPECT_EQ(MVBPMAnalyzerConsensusDominantLocalBPM(answer(120.5, 0.9, 0.8, 0.004, {{120.0}, {120.2}, {120.8}})), 0.0);
    // Without segments to read, whether the key is absent or the payload is no dictionary at all,
    // the answer is 0.0, the same as for segments that disagree.
    EXPECT_EQ(MVBPMAnalyzerConsensusDominantLocalBPM(BeatwrightJSON::object()), 0.0);
    EXPECT_EQ(MVBPMAnalyzerConsensusDominantLocalBPM(BeatwrightJSON::array()), 0.0);
}

TEST(MVBPMAnalyzer, NonMusicalTest)
{
    // Weak metrics with a low risk: step 1 does not hold, the low risk ends the test.
    const Segment weak{0.0, 0.31, 0.02, 0.16, 0.05};
    // The segment's figures sit just above those of the very weak case further down: 0.31 against
    // 0.3, 0.02 against 0.01, 0.16 against 0.15 and 0.05 against 0.04. That small gap keeps the
    // rule that ignores the risk from applying, so the risk level decides here.
    EXPECT_FALSE(MVBPMAnalyzerPayloadLooksNonMusical(answer(120, 0.5, 0.4, 0.07, {weak}, "low")));
    // The same with high risk meets the second rule of step 3.
    EXPECT_TRUE(MVBPMAnalyzerPayloadLooksNonMusical(answer(120, 0.5, 0.4, 0.07, {weak}, "high")));
    // Very weak metrics are non-musical whatever the risk.
    EXPECT_TRUE(MVBPMAnalyzerPayloadLooksNonMusical(answer(120, 0.9, 0.9, 0.0, {{0.0, 0.3, 0.01, 0.15, 0.04}}, "low")));
    // Strong segments are musical.
    EXPECT_FALSE(MVBPMAnalyzerPayloadLooksNonMusical(answer(120, 0.5, 0.4, 0.07, {{}}, "high")));
    // A payload that is no dictionary is not judged non-musical. Building a result from it is what
    // reports the error.
    EXPECT_FALSE(MVBPMAnalyzerPayloadLooksNonMusical(BeatwrightJSON::array()));

    LanguageScope english(MVAppLanguageEnglish);
    // Medium risk is enough for the weak segment to count as non-musical; the low risk above was
    // what spared it.
    const auto result
        = MVBPMAnalyzerResultFromCorePayload(answer(120, 0.5, 0.4, 0.07, {weak}, "medium"), 0, nullptr, 2.0);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->hasBPM());
    EXPECT_EQ(result->bpm(), 0.0);
    EXPECT_EQ(result->bpmDisplayString(), "");
    // The payload said medium and had its own confidence figures. The non-musical form replaces
    // them with high risk and full ambiguity.
    EXPECT_EQ(result->riskLevel(), "high");
    EXPECT_EQ(result->ambiguityScore(), 1.0);
    EXPECT_EQ(result->detailMessage(), "Rhythmic evidence too weak; likely non-musical content");
    // The payload's "4/4" and its confidence of 0.5 are dropped, because a meter or a confidence
    // makes no sense without a tempo.
    EXPECT_EQ(result->detectedMeterNumerator(), 0);
    EXPECT_EQ(result->confidence(), 0.0);
}

TEST(MVBPMAnalyzer, ResultForms)
{
    LanguageScope english(MVAppLanguageEnglish);
    // A tempo with a preferred meter and no detected meter text: the preference stands in.
    BeatwrightJSON tempo = answer(100.0, 0.7, 0.6, 0.01, {{}}, "high", "6/8");
    // The second argument is the preferred numerator, already reduced to 3, 4 or 0, and the last
    // is the duration to record. The payload's "6/8" is not a supported meter, so it parses as 0/0
    // and leaves room for the preference.
    const auto withTempo = MVBPMAnalyzerResultFromCorePayload(tempo, 3, nullptr, 1.5);
    ASSERT_TRUE(withTempo);
    EXPECT_TRUE(withTempo->hasBPM());
    EXPECT_EQ(withTempo->bpmDisplayString(), "100");
    EXPECT_EQ(withTempo->detectedMeterNumerator(), 3);
    EXPECT_EQ(withTempo->detectedMeterDenominator(), 4);
    EXPECT_EQ(withTempo->preferredMeterNumerator(), 3);
    EXPECT_EQ(withTempo->preferredMeterDenominator(), 4);
    EXPECT_TRUE(withTempo->meterWasOverridden());
    // This is 1 minus the payload's 0.7. The tolerance is there because that difference is not
    // exact in binary.
    EXPECT_NEAR(withTempo->ambiguityScore(), 0.3, 1e-12);
    EXPECT_EQ(withTempo->detailMessage(), "High-risk BPM");
    EXPECT_EQ(withTempo->analysisDuration(), 1.5);
    EXPECT_EQ(withTempo->algorithmVersion(), MVBPMAnalyzer::algorithmVersion());
    EXPECT_FALSE(withTempo->familyRelation().has_value());
    // Without a preference the unknown meter stays 0 over 0.
    const auto automatic = MVBPMAnalyzerResultFromCorePayload(tempo, 0, nullptr, 1.5);
    // The same payload with 0 as the preference, so the 3/4 above came from the preference and not
    // from the "6/8" text.
    EXPECT_EQ(automatic->detectedMeterNumerator(), 0);
    EXPECT_EQ(automatic->detectedMeterDenominator(), 0);
    EXPECT_FALSE(automatic->meterWasOverridden());

    // The drift note beats the high-risk note and is localized by its reason.
    tempo["tempoDriftSuspected"] = true;
    // The reason is the key for the localized text. The Chinese message set next must not reach an
    // English user, which the check on the start of the text confirms.
    tempo["tempoDriftReason"] = "late_tail_tempo_shift";
    tempo["tempoDriftMessage"] = "疑似后段变速：尾段节拍和全曲主速度出现明显分歧，建议查看结尾或去掉尾段后复测。";
    const auto drift = MVBPMAnalyzerResultFromCorePayload(tempo, 0, nullptr, 1.0);
    EXPECT_TRUE(drift->tempoDriftSuspected());
    EXPECT_TRUE(drift->detailMessage()->starts_with("Suspected tempo change near the end")) << *drift->detailMessage();
    // The drift text appears twice in a result, in its own field and as the detail message, and
    // the two must agree.
    EXPECT_EQ(drift->tempoDriftMessage(), drift->detailMessage());
    // A set flag with an empty message falls back to the high-risk note.
    tempo["tempoDriftMessage"] = "";
    // The flag and the reason are still set, so the empty message alone switches the drift note
    // off.
    EXPECT_EQ(MVBPMAnalyzerResultFromCorePayload(tempo, 0, nullptr, 1.0)->detailMessage(), "High-risk BPM");
    {
        LanguageScope chinese(MVAppLanguageSimplifiedChinese);
        // The message only has to be non-empty. Its words are replaced by the text that belongs to
        // the reason, in the language of the inner scope.
        tempo["tempoDriftMessage"] = "anything";
        EXPECT_EQ(MVBPMAnalyzerResultFromCorePayload(tempo, 0, nullptr, 1.0)->detailMessage(),
            "疑似后段变速：尾段节拍和全曲主速度出现明显分歧，建议查看结尾或去掉尾段后复测。");
    }

    // No valid tempo: the no-tempo form keeps the engine's display text and risk, and the
    // meter the user asked for, but detects no meter and has no confidence.
    for (const double bad : {0.0, -1.0, double(NAN)}) {
        // NaN is in the list because every ordering comparison with it is false: a plain test for
        // a tempo at or below zero would let it through as valid.
        const auto none
            = MVBPMAnalyzerResultFromCorePayload(answer(bad, 0.7, 0.6, 0.01, {{}}, "medium"), 4, nullptr, 1);
        ASSERT_TRUE(none);
        EXPECT_FALSE(none->hasBPM());
        // The helper's marker survives and the risk stays medium. This sets the form apart from
        // the non-musical and no-pulse ones, which clear the text and force high risk.
        EXPECT_EQ(none->bpmDisplayString(), "x");
        EXPECT_EQ(none->riskLevel(), "medium");
        EXPECT_EQ(none->detailMessage(), "No reliable BPM found");
        EXPECT_EQ(none->detectedMeterNumerator(), 0);
        EXPECT_EQ(none->detectedMeterDenominator(), 0);
        EXPECT_EQ(none->preferredMeterNumerator(), 4);
        EXPECT_EQ(none->preferredMeterDenominator(), 4);
        // The override flag follows the user's request, not the outcome, so it is set even though
        // no meter was detected.
        EXPECT_TRUE(none->meterWasOverridden());
        EXPECT_EQ(none->confidence(), 0.0);
        EXPECT_EQ(none->beatConfidence(), 0.0);
        EXPECT_EQ(none->meterConfidence(), 0.0);
    }

    // Not a dictionary: code 22 of the facade, localized.
    MVError error;
    EXPECT_FALSE(MVBPMAnalyzerResultFromCorePayload(BeatwrightJSON::array(), 0, &error, 1.0));
    // This domain belongs to the payload conversion. A file path that is refused reports code 22
    // under another domain, so the code alone does not identify the failure.
    EXPECT_EQ(error.domain, "com.morvane.player.bpm-analyzer");
    EXPECT_EQ(error.code, 22);
    EXPECT_EQ(error.localizedDescription, "Invalid BPM result payload.");
    // A bare text is refused like an array, and the caller may pass no error to fill.
    EXPECT_FALSE(MVBPMAnalyzerResultFromCorePayload(BeatwrightJSON("text"), 0, nullptr, 1.0));
}

// The pulse finding overrides everything else in the payload. These figures would otherwise give a
// tempo, as the second half of the test shows with the same payload.
TEST(MVBPMAnalyzer, AResultWithoutAPulseHasNoTempo)
{
    LanguageScope english(MVAppLanguageEnglish);
    // Strong grid figures at low risk do not outweigh the engine's finding that nothing pulses.
    BeatwrightJSON payload = answer(109.9, 0.9, 0.8, 0.004);
    payload["pulseEvidence"] = {{"measured", true}, {"periodicity", 2.5}, {"transientPeak", 4.0}, {"hasPulse", false}};
    EXPECT_FALSE(MVBPMAnalyzerPayloadHasPulse(payload));
    const auto none = MVBPMAnalyzerResultFromCorePayload(payload, 0, nullptr, 1.0);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->hasBPM());
    EXPECT_EQ(none->bpm(), 0.0);
    // The payload carries "x" as its display text, yet the result has none: showing the engine's
    // text would suggest a tempo that was rejected.
    EXPECT_EQ(none->bpmDisplayString(), "");
    EXPECT_EQ(none->riskLevel(), "high");
    EXPECT_EQ(none->ambiguityScore(), 1.0);
    EXPECT_EQ(none->detailMessage(), "No reliable BPM found");
    // The grid's figures are not the result's: no meter, no confidence.
    EXPECT_EQ(none->detectedMeterNumerator(), 0);
    EXPECT_EQ(none->detectedMeterDenominator(), 0);
    EXPECT_EQ(none->confidence(), 0.0);
    EXPECT_EQ(none->beatConfidence(), 0.0);
    EXPECT_EQ(none->meterConfidence(), 0.0);

    // A pulse found, or no pulse evidence at all (a result stored by an earlier version): a tempo.
    payload["pulseEvidence"]["hasPulse"] = true;
    // Only hasPulse changed. The periodicity and peak figures are as before, so it is the flag
    // that decides and not the numbers beside it.
    EXPECT_TRUE(MVBPMAnalyzerResultFromCorePayload(payload, 0, nullptr, 1.0)->hasBPM());
    // Only an explicit false takes the tempo away. Null, an array, an empty object and a text in
    // place of the boolean all count as having a pulse, so absent or malformed evidence cannot
    // turn a stored tempo into none.
    for (const BeatwrightJSON& evidence :
        {BeatwrightJSON(), BeatwrightJSON::array(), BeatwrightJSON::object(), BeatwrightJSON{{"hasPulse", "no"}}}) {
        payload["pulseEvidence"] = evidence;
        EXPECT_TRUE(MVBPMAnalyzerPayloadHasPulse(payload)) << evidence.dump();
    }
    // A missing key is a separate case from the null value tried in the loop, so it is removed
    // rather than overwritten.
    payload.erase("pulseEvidence");
    EXPECT_TRUE(MVBPMAnalyzerResultFromCorePayload(payload, 0, nullptr, 1.0)->hasBPM());
}

TEST(MVBPMAnalyzer, NoResultAgainstErrorByDomainAndCode)
{
    // A failure that comes with no error at all also counts as finding no tempo.
    EXPECT_TRUE(MVBPMAnalyzerShouldTreatCoreFailureAsNoResult(std::nullopt));
    EXPECT_TRUE(MVBPMAnalyzerShouldTreatCoreFailureAsNoResult(MVError(BeatwrightErrorDomain, 2, "")));
    // The domain is the same as in the line above, so the code must take part in the decision: 2
    // means no tempo was found, 22 is a real failure.
    EXPECT_FALSE(MVBPMAnalyzerShouldTreatCoreFailureAsNoResult(MVError(BeatwrightErrorDomain, 22, "")));
    // Descriptions do not decide: a translated lattice text or a selector text saying "too short"
    // is classified by its domain and code.
    EXPECT_TRUE(MVBPMAnalyzerShouldTreatCoreFailureAsNoResult(MVError(BeatwrightErrorDomain, 2, "anything")));
    // The text is full of words that suggest a missing tempo, but code 12 makes it an error all
    // the same.
    EXPECT_FALSE(MVBPMAnalyzerShouldTreatCoreFailureAsNoResult(
        MVError(BeatwrightErrorDomain, 12, "可靠 BPM beat lattice 可分析 音频长度不足")));
    EXPECT_FALSE(MVBPMAnalyzerShouldTreatCoreFailureAsNoResult(
        MVError("com.morvane.player.rhythmic-segment-selector", 22, "音频长度不足以进行 BPM 分段分析。")));

    LanguageScope english(MVAppLanguageEnglish);
    // Turns a failure that means "no tempo" into a record that can be shown. The arguments are the
    // preferred numerator, the engine's error and the duration to record.
    const auto none
        = MVBPMAnalyzerNoResult(4, MVError(BeatwrightErrorDomain, 2, "4 拍路径未能形成可靠全曲 beat lattice。"), 3.0);
    EXPECT_FALSE(none->hasBPM());
    // The engine's Chinese text comes out in the app's language, with its beat count intact.
    EXPECT_EQ(none->detailMessage(), "The 4-beat path did not form a reliable whole-track beat lattice.");
    EXPECT_EQ(none->riskLevel(), "high");
    EXPECT_EQ(none->familyRelation(), "other");
    // No grid was formed, so the residual and the ambiguity are both set to 1.0, the opposite of a
    // good fit.
    EXPECT_EQ(none->globalGridResidual(), 1.0);
    EXPECT_EQ(none->ambiguityScore(), 1.0);
    // The 4 the user asked for is kept as the preference and not reported as detected. A payload
    // with a tempo differs: there the preference may stand in for an unknown meter.
    EXPECT_EQ(none->detectedMeterNumerator(), 0);
    EXPECT_EQ(none->detectedMeterDenominator(), 0);
    EXPECT_EQ(none->preferredMeterNumerator(), 4);
    EXPECT_EQ(none->preferredMeterDenominator(), 4);
    EXPECT_TRUE(none->meterWasOverridden());
    EXPECT_EQ(none->analysisDuration(), 3.0);
    const auto plain = MVBPMAnalyzerNoResult(0, std::nullopt, 1.0);
    // With no error to translate, the general message is used.
    EXPECT_EQ(plain->detailMessage(), "No reliable BPM found");
    EXPECT_EQ(plain->detectedMeterDenominator(), 0);
    EXPECT_FALSE(plain->meterWasOverridden());
}

TEST(MVBPMAnalyzer, LocalizedTexts)
{
    {
        LanguageScope english(MVAppLanguageEnglish);
        EXPECT_EQ(MVBPMAnalyzerLocalizedPhaseForStageKey("beat-tracking"), "Running beat tracking");
        // An unknown stage key gets the general phase text instead of an empty one, so a new
        // engine stage would still show something.
        EXPECT_EQ(MVBPMAnalyzerLocalizedPhaseForStageKey("nothing"), "BPM analysis");
        // The selector's error is recognised by domain and code. Its own text, here just "x", is
        // replaced.
        EXPECT_EQ(MVBPMAnalyzerLocalizedEngineError(MVError("com.morvane.player.rhythmic-segment-selector", 22, "x"))
                      .localizedDescription,
            "The audio is too short for BPM segment analysis.");
        // An error from any other source passes through whole, even with a Chinese text under an
        // English setting, because there is no translation to match it with.
        const MVError other("com.morvane.ffmpeg", 22, "无法打开");
        EXPECT_EQ(MVBPMAnalyzerLocalizedEngineError(other), other);
    }
    {
        LanguageScope chinese(MVAppLanguageSimplifiedChinese);
        EXPECT_EQ(MVBPMAnalyzerLocalizedPhaseForStageKey("decode"), "解码音频");
        EXPECT_EQ(MVBPMAnalyzerLocalizedPhaseForStageKey(""), "BPM 分析");
    }
    {
        LanguageScope german(MVAppLanguageGerman);
        // Checks that a German text exists without fixing its wording: falling back to English
        // would fail.
        EXPECT_NE(MVBPMAnalyzerLocalizedPhaseForStageKey("decode"), "Decoding audio");
    }
}

TEST(MVBPMAnalyzer, EmitProgressClampsAndFillsThePhase)
{
    std::vector<std::pair<double, std::string>> seen;
    const MVBPMProgressHandler handler = [&](double f, const std::string& p) { seen.emplace_back(f, p); };
    // A missing phase becomes an empty text, and NaN becomes 0.0.
    MVBPMAnalyzerEmitProgress(handler, std::nullopt, NAN);
    MVBPMAnalyzerEmitProgress(handler, "a", 1.5);
    MVBPMAnalyzerEmitProgress(handler, "b", -1.0);
    // Infinity gives 0.0 and not 1.0, so a value that is not finite is caught before the clamping;
    // clamping alone would report the work as finished.
    MVBPMAnalyzerEmitProgress(handler, "c", INFINITY);
    // Calling an empty std::function throws, so the emitter has to skip it. The event must also be
    // missing from the list compared below.
    MVBPMAnalyzerEmitProgress({}, "d", 0.5);
    EXPECT_EQ(seen, (std::vector<std::pair<double, std::string>>{{0.0, ""}, {1.0, "a"}, {0.0, "b"}, {0.0, "c"}}));
}

TEST_F(MVBPMAnalyzerFilesTest, DrumsGiveATempoWithProgressThatNeverGoesBack)
{
    LanguageScope english(MVAppLanguageEnglish);
    const auto drums = MVTempoTestFiles::writeDrums(*folder / "drums.mid", 120.0, 20);
    std::vector<std::pair<double, std::string>> progress;
    MVError error;
    BeatwrightBeatGrid grid;
    // Channel 0 with the meter given as 4 over 0, a denominator left open. The result must still
    // report the preference as 4/4.
    const auto result = MVBPMAnalyzer::analyzeURL(
        MVURL::fileURLWithPath(drums.string()), 0, 4, 0,
        [&](double fraction, const std::string& phase) { progress.emplace_back(fraction, phase); }, {}, &error, &grid);
    ASSERT_TRUE(result) << error.debugDescription();
    EXPECT_TRUE(result->hasBPM());
    // Tight enough for the formatter to treat the tempo as whole, which the check for "120" relies
    // on.
    EXPECT_NEAR(result->bpm(), 120.0, 0.045);
    EXPECT_EQ(result->bpmDisplayString(), "120");
    EXPECT_EQ(result->detectedMeterNumerator(), 4);
    EXPECT_EQ(result->preferredMeterNumerator(), 4);
    EXPECT_EQ(result->preferredMeterDenominator(), 4);
    EXPECT_TRUE(result->meterWasOverridden());
    EXPECT_GT(result->analysisDuration(), 0.0);
    // An ASSERT, because the loop below indexes the expected lists by position and would run past
    // their end if there were more events.
    ASSERT_EQ(progress.size(), 8u);
    const std::vector<std::string> phases
        = {"Decoding audio", "Selecting rhythmic segments", "Extracting rhythm features", "Extracting tempo candidates",
            "Evaluating meter paths", "Running beat tracking", "Aggregating global beat grid", "Finalizing BPM result"};
    // Steps of one eighth, which doubles hold exactly. Meter paths and beat tracking both report
    // 0.625 and 0.5 does not occur, so the sequence never falls but does not rise at each event
    // either.
    const std::vector<double> fractions = {0.0, 0.125, 0.25, 0.375, 0.625, 0.625, 0.75, 0.875};
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].second, phases[i]);
        EXPECT_DOUBLE_EQ(progress[i].first, fractions[i]);
    }
    // The grid: beats one interval apart from the first beat at or after 0 to the end of the audio.
    const std::vector<double> beats = grid.beatTimes();
    // Also guards the calls to front and back below, which are undefined on an empty vector.
    ASSERT_GE(beats.size(), 35u);
    // 60 / 120 BPM = 0.5 seconds per beat.
    EXPECT_NEAR(grid.intervalSeconds, 0.5, 0.001);
    EXPECT_GE(beats.front(), 0.0);
    // With the first beat less than one interval after 0, no earlier beat can be missing.
    EXPECT_LT(beats.front(), grid.intervalSeconds);
    EXPECT_LT(beats.back(), grid.analysedDuration);
    // One more beat would land at or past the end of the audio, so none is missing there either.
    EXPECT_GE(beats.back() + grid.intervalSeconds, grid.analysedDuration);
}

TEST_F(MVBPMAnalyzerFilesTest, DrumsAt128ShowAs128)
{
    const auto drums = MVTempoTestFiles::writeDrums(*folder / "drums128.mid", 128.0, 20);
    MVError error;
    BeatwrightBeatGrid grid;
    // No preferred meter and both handlers empty: each is optional. The 4/4 checked below is
    // therefore the engine's own finding.
    const auto result
        = MVBPMAnalyzer::analyzeURL(MVURL::fileURLWithPath(drums.string()), 0, 0, 0, {}, {}, &error, &grid);
    ASSERT_TRUE(result) << error.debugDescription();
    EXPECT_TRUE(result->hasBPM());
    EXPECT_NEAR(result->bpm(), 128.0, 0.045);
    EXPECT_EQ(result->bpmDisplayString(), "128");
    EXPECT_EQ(result->detectedMeterNumerator(), 4);
    EXPECT_EQ(result->detectedMeterDenominator(), 4);
    // 60 / 128 = 0.46875 seconds. The tolerance of 0.0005 corresponds to about 0.14 BPM at this
    // tempo.
    EXPECT_NEAR(grid.intervalSeconds, 60.0 / 128.0, 0.0005);
}

TEST_F(MVBPMAnalyzerFilesTest, Failures)
{
    LanguageScope chinese(MVAppLanguageSimplifiedChinese);
    MVError error;
    // Only file URLs are analysed, so a web address is refused as an invalid path, in the app's
    // language.
    EXPECT_FALSE(MVBPMAnalyzer::analyzeURL(MVURL::URLWithString("https://example.com/a.wav"), 0, {}, {}, &error));
    EXPECT_EQ(error.domain, "com.morvane.beatwright");
    EXPECT_EQ(error.code, 22);
    EXPECT_EQ(error.localizedDescription, "无效的 BPM 分析文件路径。");

    // A tenth of a second is too short: the segment selector's error, not a no-result record.
    std::vector<float> tenth(4410, 0.0f);
    // Puts a click at samples 0, 1100, 2200, 3300 and 4400, so the file is not silent and its
    // length is what makes it fail.
    for (size_t n = 0; n < tenth.size(); n += 1100) {
        tenth[n] = 0.9f;
    }
    const auto shortFile = *folder / "short.wav";
    MVTest::writeWavFile(shortFile, tenth, 1, 44100, false);
    // Cleared before reuse: the call above also left code 22, and a stale error could satisfy the
    // checks.
    error = MVError();
    EXPECT_FALSE(MVBPMAnalyzer::analyzeURL(MVURL::fileURLWithPath(shortFile.string()), 0, {}, {}, &error));
    EXPECT_EQ(error.domain, "com.morvane.player.rhythmic-segment-selector");
    EXPECT_EQ(error.code, 22);
    {
        LanguageScope english(MVAppLanguageEnglish);
        error = MVError();
        // The same file and failure under another language, so the text follows the setting in
        // force when the call is made.
        EXPECT_FALSE(MVBPMAnalyzer::analyzeURL(MVURL::fileURLWithPath(shortFile.string()), 0, {}, {}, &error));
        EXPECT_EQ(error.localizedDescription, "The audio is too short for BPM segment analysis.");
    }

    // Thirty seconds of white noise: no tempo, as a result.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> noise(44100 * 30);
    for (float& sample : noise) {
        sample = uniform(random);
    }
    const auto noiseFile = *folder / "noise.wav";
    MVTest::writeWavFile(noiseFile, noise, 1, 44100, false);
    error = MVError();
    const auto noiseResult = MVBPMAnalyzer::analyzeURL(MVURL::fileURLWithPath(noiseFile.string()), 0, {}, {}, &error);
    // Here a missing tempo is an answer and not an error, in contrast to the short file: the
    // result exists and says that it has none.
    ASSERT_TRUE(noiseResult) << error.debugDescription();
    EXPECT_FALSE(noiseResult->hasBPM());
    EXPECT_EQ(noiseResult->bpm(), 0.0);
    // The wording is left open, since several forms without a tempo exist and each brings its own
    // message.
    EXPECT_TRUE(noiseResult->detailMessage().has_value());
}

TEST_F(MVBPMAnalyzerFilesTest, Cancellation)
{
    const auto drums = MVTempoTestFiles::writeDrums(*folder / "cancel.mid", 120.0, 8);
    const MVURL url = MVURL::fileURLWithPath(drums.string());
    // Cancelled from the start: the engine never runs (no progress at all), no result, no error.
    int events = 0;
    MVError error;
    EXPECT_FALSE(MVBPMAnalyzer::analyzeURL(
        url, 0, [&](double, const std::string&) { ++events; }, [] { return true; }, &error));
    EXPECT_EQ(events, 0);
    // A null result with an untouched error is how a caller tells a cancellation from a failure.
    EXPECT_TRUE(error.domain.empty());

    // Cancelled during the run: events stop, the run ends, and the answer is dropped.
    bool cancelled = false;
    std::vector<double> fractions;
    EXPECT_FALSE(MVBPMAnalyzer::analyzeURL(
        url, 0,
        [&](double fraction, const std::string&) {
            fractions.push_back(fraction);
            // True only while exactly two events have been seen. A third event would set it back
            // to false and let the run go on, and the count below would show it.
            cancelled = fractions.size() == 2;
        },
        [&] { return cancelled; }, &error));
    // The second event raised the flag, so exactly two means that nothing was reported afterwards.
    EXPECT_EQ(fractions.size(), 2u);
    EXPECT_TRUE(error.domain.empty());
}

TEST_F(MVBPMAnalyzerFilesTest, ACancelledRunStopsAtTheEnginesNextCheckAndTheNextRunGoesAhead)
{
    const auto drums = MVTempoTestFiles::writeDrums(*folder / "stop.mid", 120.0, 16);
    const MVURL url = MVURL::fileURLWithPath(drums.string());
    // Cancelled at the first progress event (the decode): the engine stops at its next check
    // inside the run rather than going through its remaining stages, each of which asks again.
    bool cancelled = false;
    int questionsAfterCancelling = 0;
    MVError error;
    EXPECT_FALSE(MVBPMAnalyzer::analyzeURL(
        url, 0, [&](double, const std::string&) { cancelled = true; },
        [&] {
            // Counts the questions asked once the flag is up, including the one that first gets
            // the answer true. Earlier questions add nothing.
            questionsAfterCancelling += cancelled ? 1 : 0;
            return cancelled;
        },
        &error));
    EXPECT_TRUE(error.domain.empty());
    EXPECT_GE(questionsAfterCancelling, 1);
    // At least one question must follow, or the engine could not have noticed. More than two would
    // mean that later stages were still asking.
    EXPECT_LE(questionsAfterCancelling, 2) << "the run went on after it was cancelled";

    // The engine (one run at a time) is free again and answers.
    const auto result = MVBPMAnalyzer::analyzeURL(url, 0, {}, {}, &error);
    ASSERT_TRUE(result) << error.debugDescription();
    EXPECT_TRUE(result->hasBPM());
}
