/*
 * Builds small global fits by hand and checks two judgements on them: whether a related tempo
 * scored close enough to rival the reported one, and which risk level follows. The first is tested
 * through a table of tempo ratios and scores, the second by changing rival, confidence and grid
 * residual around a low-risk fit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/tempo/BeatwrightResultRisk.h"

namespace {

// The default confidence and residual are good enough for low risk, so a test changes only the
// value it is about.
BeatwrightGlobalFit fitWith(
    double bpm, std::vector<std::pair<double, double>> summary, double confidence = 0.9, double residual = 0.01)
{
    BeatwrightGlobalFit fit;
    fit.bpm = bpm;
    fit.confidence = confidence;
    fit.globalGridResidual = residual;
    for (const auto& [entryBPM, score] : summary) {
        fit.hypothesisSummary.push_back({{"bpm", entryBPM}, {"score", score}});
    }
    return fit;
}

} // namespace

TEST(BeatwrightResultRisk, ARelatedReadingThatScoredAsHighIsACloseRival)
{
    struct Case {
        const char* what;
        double bpm;
        std::vector<std::pair<double, double>> summary;
        bool rival;
    };
    // Both ratio and score decide. At 120 BPM, 60 is half: 0.892 against 0.9 still rivals, 0.85
    // does not. 123 / 120 = 1.025 counts as the same reading, so even its higher score is no
    // rival.
    const Case cases[] = {
        {"half tempo scored higher", 120.0, {{60.0, 0.9}, {120.0, 0.85}}, true},
        {"half tempo scored clearly lower", 120.0, {{120.0, 0.9}, {60.0, 0.85}}, false},
        {"half tempo scored just lower", 120.0, {{120.0, 0.9}, {60.0, 0.892}}, true},
        {"double tempo as high", 90.0, {{90.0, 0.8}, {180.0, 0.8}}, true},
        {"the reported level is not in the summary", 200.0, {{100.0, 0.87}}, true},
        {"two thirds", 120.0, {{80.0, 0.95}, {120.0, 0.9}}, true},
        {"three halves", 120.0, {{180.0, 0.95}, {120.0, 0.9}}, true},
        {"a third is the bar of a waltz, no rival", 150.0, {{50.0, 0.95}, {150.0, 0.9}}, false},
        {"four beats on a bar of three", 105.0, {{105.0, 0.825}, {140.0, 0.819}}, true},
        {"three beats on a bar of four", 160.0, {{120.0, 0.95}, {160.0, 0.9}}, true},
        {"six fifths is no reading of the same bar", 120.0, {{144.0, 0.95}, {120.0, 0.9}}, false},
        {"within 4 % is the same reading", 120.0, {{123.0, 0.95}, {120.0, 0.9}}, false},
        {"no summary", 120.0, {}, false},
        {"no tempo", std::nan(""), {{60.0, 0.9}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BeatwrightFitHasCloseRelatedRival(fitWith(c.bpm, c.summary)), c.rival) << c.what;
    }
}

TEST(BeatwrightResultRisk, TheGridsRiskRisesToMediumWithACloseRivalOnly)
{
    EXPECT_EQ(BeatwrightResultRiskLevel(fitWith(120.0, {{120.0, 0.9}}), nullptr), "low");
    EXPECT_EQ(BeatwrightResultRiskLevel(fitWith(120.0, {{60.0, 0.95}, {120.0, 0.9}}), nullptr), "medium");
    // With the rival kept, confidence 0.7 stays at medium, while 0.5 gives high: a rival does not
    // cap the level.
    EXPECT_EQ(BeatwrightResultRiskLevel(fitWith(120.0, {{60.0, 0.95}}, 0.7), nullptr), "medium");
    EXPECT_EQ(BeatwrightResultRiskLevel(fitWith(120.0, {{60.0, 0.95}}, 0.5), nullptr), "high");
    // No rival here: raising the residual from 0.01 to 0.2 is enough for high.
    EXPECT_EQ(BeatwrightResultRiskLevel(fitWith(120.0, {{120.0, 0.9}}, 0.9, 0.2), nullptr), "high");
}
