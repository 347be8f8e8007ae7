/*
 * Checks the choice between a four-beat and a three-beat fit of the same music, using hand-made
 * fits and no audio. Small tables of figures are turned into fits by one helper, and each table
 * puts values just inside and just outside a limit, so a changed threshold fails a named row. The
 * tests go from sharing tempo figures between near-equal fits, through the numbered decision
 * rules, to the path finally reported for a requested meter. The fits are passed by address in
 * many calls, and null stands for a fit that does not exist.
 */
#include <gtest/gtest.h>

#include "analysis/tempo/BeatwrightConfiguration.h"
#include "analysis/tempo/BeatwrightPathChoice.h"

namespace {

// The tables fill this by position, so the order of the fields is part of every row. A short row
// such as {120, 0.8, 0.03} keeps the defaults for the rest, which makes two fits equal in all that
// the row does not name.
struct Figures {
    double bpm;
    double SR = 0.8; // support ratio
    double G = 0.03; // grid residual
    double C = 0.7; // confidence
    double MC = 0.7; // meter confidence
    double BC = 0.7; // beat confidence
    double S = 0.7; // score
    int64_t beats = 100;
};

BeatwrightGlobalFit fitOf(const Figures& f)
{
    BeatwrightGlobalFit fit;
    fit.bpm = f.bpm;
    // Derived from the tempo so that both agree, for example 0.5 s at 120 BPM. A zero tempo must
    // not be passed in.
    fit.intervalSeconds = 60.0 / f.bpm;
    fit.supportRatio = f.SR;
    fit.globalGridResidual = f.G;
    fit.confidence = f.C;
    fit.meterConfidence = f.MC;
    fit.beatConfidence = f.BC;
    fit.score = f.S;
    fit.effectiveBeatCount = f.beats;
    return fit;
}

} // namespace

TEST(BeatwrightPathChoice, SameTempoSharing)
{
    BeatwrightGlobalFit f4 = fitOf({120.0});
    BeatwrightGlobalFit f3 = fitOf({120.04});
    EXPECT_TRUE(BeatwrightShouldShareSameTempoCalibration(&f4, &f3));
    // Only the tempo changes here. At 120 BPM a gap of 0.04 still shares and 0.06 does not, so the
    // limit lies between them.
    f3.bpm = 120.06;
    EXPECT_FALSE(BeatwrightShouldShareSameTempoCalibration(&f4, &f3));
    EXPECT_FALSE(BeatwrightShouldShareSameTempoCalibration(nullptr, &f3));

    struct Case {
        const char* what;
        Figures f4;
        Figures f3;
        double meanError4;
        double meanError3;
        int donor; // 4, 3 or 0
    };
    // Each pair of rows brackets one limit. Mean errors of 3.0 and 2.2 ms name a donor, while 3.0
    // and 2.3 do not. The beat rows for 120 and 119 therefore use 3.0 and 2.3, so that only the
    // beats decide: 120 against 100 is a ratio of 1.2 and wins, 119 is 1.19 and does not. In the
    // last row a far lower residual does not help, because the tempos are 1 BPM apart.
    const Case cases[] = {
        {"F3 residual lower", {120, 0.8, 0.03}, {120.01, 0.8, 0.0289}, 3, 3, 3},
        {"F4 residual lower", {120, 0.8, 0.0289}, {120.01, 0.8, 0.03}, 3, 3, 4},
        {"mean errors 3.0 / 2.2", {120}, {120.01}, 3.0, 2.2, 3},
        {"mean errors 2.2 / 3.0", {120}, {120.01}, 2.2, 3.0, 4},
        {"mean errors 3.0 / 2.3", {120}, {120.01}, 3.0, 2.3, 0},
        {"beats 100 / 120", {120}, {120.01, 0.8, 0.03, 0.7, 0.7, 0.7, 0.7, 120}, 3.0, 2.3, 3},
        {"beats 100 / 119", {120}, {120.01, 0.8, 0.03, 0.7, 0.7, 0.7, 0.7, 119}, 3.0, 2.3, 0},
        {"beats 125 / 104", {120, 0.8, 0.03, 0.7, 0.7, 0.7, 0.7, 125}, {120.01, 0.8, 0.03, 0.7, 0.7, 0.7, 0.7, 104}, 3,
            3, 4},
        {"different tempo", {120}, {121, 0.8, 0.001}, 3, 3, 0},
    };
    for (const Case& c : cases) {
        BeatwrightGlobalFit a = fitOf(c.f4);
        BeatwrightGlobalFit b = fitOf(c.f3);
        a.beatMeanErrorMilliseconds = c.meanError4;
        b.beatMeanErrorMilliseconds = c.meanError3;
        const BeatwrightGlobalFit* donor = BeatwrightSameTempoDonor(&a, &b);
        // The donor is recognised by address, so the function must return one of the two pointers
        // it was given, not a copy. Null reads as 0.
        EXPECT_EQ(donor == &a ? 4 : donor == &b ? 3 : 0, c.donor) << c.what;
    }

    // The donor's ten tempo figures reach the other fit; its scores and meter stay.
    BeatwrightGlobalFit a = fitOf({120.0, 0.9, 0.03, 0.8, 0.85});
    // Support, confidence and meter confidence differ from those of the other fit, so a figure
    // copied by mistake would show below.
    BeatwrightGlobalFit b = fitOf({120.02, 0.7, 0.02, 0.6, 0.5});
    b.phaseSeconds = 0.123;
    b.beatResidualsMilliseconds = {1.0, 2.0};
    b.fitRSquared = 0.999;
    b.beatMaxErrorMilliseconds = 4.0;
    // The first fit receives and the second gives.
    BeatwrightApplySharedSameTempoCalibration(&a, &b);
    EXPECT_EQ(a.bpm, 120.02);
    EXPECT_EQ(a.phaseSeconds, 0.123);
    EXPECT_EQ(a.globalGridResidual, 0.02);
    EXPECT_EQ(a.intervalSeconds, b.intervalSeconds);
    EXPECT_EQ(a.beatResidualsMilliseconds, b.beatResidualsMilliseconds);
    EXPECT_EQ(a.fitRSquared, 0.999);
    EXPECT_EQ(a.beatMaxErrorMilliseconds, 4.0);
    EXPECT_EQ(a.supportRatio, 0.9);
    EXPECT_EQ(a.confidence, 0.8);
    EXPECT_EQ(a.meterConfidence, 0.85);
    // These calls have no expectation; they pass if a null on either side is tolerated.
    BeatwrightCopyTempoDiagnostics(nullptr, &b);
    BeatwrightCopyTempoDiagnostics(&a, nullptr);
}

TEST(BeatwrightPathChoice, SameTempoToleranceAndSupportedMeter)
{
    struct Case {
        double a;
        double b;
        bool same;
    };
    // The rows agree with a tolerance of 0.8 BPM or 1.8 percent of the slower tempo, whichever is
    // larger. At 40 BPM 1.8 percent is only 0.72, so 0.8 applies and 40.81 fails; at 200 BPM it is
    // 3.6, so 203.61 fails.
    const Case cases[] = {{40, 40.5, true}, {40, 40.8, true}, {40, 40.81, false}, {200, 203, true},
        {200, 203.61, false}, {100, 101.8, true}};
    for (const Case& c : cases) {
        const BeatwrightGlobalFit f4 = fitOf({c.a});
        const BeatwrightGlobalFit f3 = fitOf({c.b});
        EXPECT_EQ(BeatwrightAutoSwitchSameTempo(&f4, &f3), c.same) << c.a << " " << c.b;
    }
    EXPECT_EQ(BeatwrightSupportedMeter(3), 3u);
    EXPECT_EQ(BeatwrightSupportedMeter(4), 4u);
    // A result of 0 means that the meter is not supported.
    EXPECT_EQ(BeatwrightSupportedMeter(6), 0u);
    EXPECT_EQ(BeatwrightSupportedMeter(0), 0u);
}

TEST(BeatwrightPathChoice, RulesRowByRow)
{
    const BeatwrightJSON config = BeatwrightFallbackDefaultConfiguration();
    struct Case {
        const char* what;
        Figures f4;
        Figures f3;
        int rule;
        bool three;
    };
    // The expected rule number matters as much as the choice, since several rules give the same
    // answer. With 100 beats in four, 120 in three satisfy rule 1, but 117 fall through to rule
    // 11. Rule 4 keeps four although the three-beat fit has better support, residual and
    // confidence, so its place before the later rules counts. The two rows for rule 11 differ only
    // in the four-beat meter confidence, where 0.86 instead of 0.5 turns the decision.
    const Case cases[] = {
        {"1: triplet feel", {100}, {150, 0.8, 0.03, 0.5, 0.8, 0.5, 0.5, 120}, 1, true},
        {"1 fails on beats (117 below 118)", {100}, {150, 0.8, 0.03, 0.5, 0.8, 0.5, 0.5, 117}, 11, false},
        {"2: far more beats", {100, 0.8, 0.03, 0.7, 0.7}, {150, 0.5, 0.2, 0.65, 0.71, 0.5, 0.62, 300}, 2, true},
        {"3: confident three-beat reading", {100, 0.8, 0.03, 0.7, 0.7, 0.7, 0.7, 0},
            {150, 0.8, 0.045, 0.68, 0.76, 0.5, 0.5, 0}, 3, true},
        {"4: reliable four-beat path", {120, 0.92, 0.09, 0.7, 0.88}, {90, 0.99, 0.01, 0.9, 0.9}, 4, false},
        {"5: same tempo, clearer bars", {120, 0.8, 0.03, 0.7, 0.6}, {120.5, 0.8, 0.03, 0.7, 0.661, 0.7, 0.8}, 5, true},
        {"6: same tempo, much clearer bars", {120, 0.9, 0.03, 0.9, 0.6}, {120.5, 0.86, 0.034, 0.85, 0.68}, 6, true},
        {"7: same tempo near 116", {116, 0.8, 0.03, 0.9, 0.7, 0.6}, {116.5, 0.825, 0.0325, 0.875, 0.735, 0.645}, 7,
            true},
        {"8: slow four, triple three", {60, 0.8, 0.03, 0.7}, {180, 0.78, 0.03, 0.55, 0.66}, 8, true},
        {"9: double time in three", {100, 0.8, 0.03, 0.7}, {200, 0.76, 0.045, 0.68}, 9, true},
        {"10: reliable fast four, half in three", {130, 0.95, 0.01, 0.8, 0.85}, {65, 1, 0, 1, 1, 1, 1, 500}, 10, false},
        {"11: standing decides", {120, 0.5, 0.08, 0.5, 0.5, 0.5, 0.5}, {100, 0.9, 0.01, 0.9, 0.9, 0.9, 0.9}, 11, true},
        {"11: four stays", {120, 0.5, 0.08, 0.5, 0.86, 0.5, 0.5}, {100, 0.9, 0.01, 0.9, 0.9, 0.9, 0.9}, 11, false},
    };
    for (const Case& c : cases) {
        const BeatwrightPathDecision d = BeatwrightDecideTripletPath(fitOf(c.f4), fitOf(c.f3), config);
        EXPECT_EQ(d.rule, c.rule) << c.what;
        EXPECT_EQ(d.chooseThree, c.three) << c.what;
    }
    EXPECT_FALSE(BeatwrightShouldChooseTripletPath(nullptr, nullptr, config));
}

TEST(BeatwrightPathChoice, ReportedPath)
{
    const BeatwrightJSON config = BeatwrightFallbackDefaultConfiguration();
    // This pair favours three by rule 1, so a four in the results below comes from the requested
    // meter or from the absent fit.
    const BeatwrightGlobalFit f4 = fitOf({100});
    const BeatwrightGlobalFit f3 = fitOf({150, 0.8, 0.03, 0.5, 0.8, 0.5, 0.5, 120}); // rule 1
    EXPECT_TRUE(BeatwrightReportThreeBeatPath(&f4, &f3, 0, config));
    EXPECT_TRUE(BeatwrightReportThreeBeatPath(&f4, &f3, 7, config)); // an unsupported meter is open
    EXPECT_FALSE(BeatwrightReportThreeBeatPath(&f4, &f3, 4, config));
    EXPECT_TRUE(BeatwrightReportThreeBeatPath(&f4, &f3, 3, config));
    EXPECT_FALSE(BeatwrightReportThreeBeatPath(&f4, nullptr, 3, config)); // no three-beat fit: four
    EXPECT_FALSE(BeatwrightReportThreeBeatPath(&f4, nullptr, 0, config));

    // Same tempo near 116 BPM with clearer three-beat bars: reported as three.
    const BeatwrightGlobalFit same4 = fitOf({116, 0.8, 0.03, 0.9, 0.7, 0.6});
    const BeatwrightGlobalFit same3 = fitOf({116.5, 0.825, 0.0325, 0.875, 0.735, 0.645});
    EXPECT_TRUE(BeatwrightReportThreeBeatPath(&same4, &same3, 0, config));
}
