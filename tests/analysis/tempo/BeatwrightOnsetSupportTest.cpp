#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analysis/tempo/BeatwrightAnalyzer.h"
#include "analysis/tempo/BeatwrightMeterPathFit.h"
#include "analysis/tempo/BeatwrightOnsetSupport.h"
#include "analysis/tempo/BeatwrightPathChoice.h"

namespace {

constexpr double kRate = 22050.0;

// Mono clicks (5 ms decaying 1 kHz bursts) at `bpm`, `perBeat` evenly spaced per beat, the first
// of every `accentEvery` beats twice as loud, for `seconds`.
std::vector<float> clicks(double bpm, double seconds, int perBeat = 1, int accentEvery = 4)
{
    std::vector<float> samples(static_cast<size_t>(seconds * kRate), 0.0F);
    const double step = 60.0 / bpm / perBeat;
    for (int64_t n = 0; n * step < seconds; ++n) {
        const bool accent = n % (static_cast<int64_t>(perBeat) * accentEvery) == 0;
        const bool onBeat = n % perBeat == 0;
        const double gain = accent ? 1.0 : (onBeat ? 0.5 : 0.4);
        const auto start = static_cast<size_t>(std::llround(n * step * kRate));
        for (size_t i = 0; i < 110 && start + i < samples.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            samples[start + i] += static_cast<float>(gain * std::exp(-t / 0.0015) * std::sin(2.0 * M_PI * 1000.0 * t));
        }
    }
    return samples;
}

// A shuffle at `bpm`: on every beat a click, and a softer one two thirds of the way to the next
// (the long and the short note of a swung pair), for `seconds`.
std::vector<float> shuffle(double bpm, double seconds)
{
    std::vector<float> samples = clicks(bpm, seconds);
    const std::vector<float> swung = clicks(bpm, seconds);
    const auto shift = static_cast<size_t>(std::llround(40.0 / bpm * kRate));
    for (size_t i = shift; i < samples.size(); ++i) {
        samples[i] += 0.6F * swung[i - shift];
    }
    return samples;
}

BeatwrightGlobalFitPtr fitAt(double bpm, double score, double supportRatio, double residual, double anchor,
    double beatConfidence = 0.7, double meterConfidence = 0.7, int64_t meter = 4)
{
    auto fit = std::make_shared<BeatwrightGlobalFit>();
    fit->bpm = bpm;
    fit->intervalSeconds = 60.0 / bpm;
    fit->score = score;
    fit->confidence = score;
    fit->supportRatio = supportRatio;
    fit->globalGridResidual = residual;
    fit->sourceAnchorAlignment = anchor;
    fit->beatConfidence = beatConfidence;
    fit->meterConfidence = meterConfidence;
    fit->meterNumerator = meter;
    fit->effectiveBeatCount = 100;
    return fit;
}

std::vector<BeatwrightJSON> summaryOf(const std::vector<BeatwrightGlobalFitPtr>& fits)
{
    std::vector<BeatwrightJSON> summary;
    for (const auto& fit : fits) {
        summary.push_back(BeatwrightHypothesisSummaryEntry(*fit, fit->bpm));
    }
    return summary;
}

} // namespace

TEST(BeatwrightOnsetSupport, BeatsWithOnsetsAreSupportedAndThreeHalvesOfThemAreNot)
{
    const BeatwrightOnsetSupport quarters(clicks(140.0, 40.0), kRate);
    EXPECT_GT(quarters.atBPM(140.0), 0.5);
    EXPECT_GT(quarters.atBPM(70.0), 0.3); // every other beat lands on an onset too
    EXPECT_LT(quarters.atBPM(210.0), 0.2); // two of every three beats fall between the onsets
    EXPECT_FALSE(quarters.fasterReadingSupported(140.0, 210.0));
    EXPECT_TRUE(quarters.fasterReadingSupported(70.0, 140.0));

    // Played triplets put onsets under the faster grid: then it is a reading of the music.
    const BeatwrightOnsetSupport triplets(clicks(140.0, 40.0, 3), kRate);
    EXPECT_TRUE(triplets.fasterReadingSupported(140.0, 210.0)) << triplets.atBPM(210.0) << " " << triplets.atBPM(140.0);
    EXPECT_TRUE(triplets.fasterReadingSupported(70.0, 210.0));
}

TEST(BeatwrightOnsetSupport, NothingToJudgeGivesNoSupportAndLeavesTheRisk)
{
    struct Case {
        const char* what;
        BeatwrightOnsetSupport support;
    };
    const Case cases[] = {
        {"no samples", BeatwrightOnsetSupport({}, kRate)},
        {"silence", BeatwrightOnsetSupport(std::vector<float>(static_cast<size_t>(10 * kRate), 0.0F), kRate)},
        {"no sample rate", BeatwrightOnsetSupport(clicks(120.0, 10.0), 0.0)},
        {"envelope of NaN", BeatwrightOnsetSupport::fromEnvelope(std::vector<double>(3, std::nan("")), 100.0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.support.atBPM(120.0), 0.0) << c.what;
        EXPECT_EQ(c.support.riskLevel("low", 120.0), "low") << c.what;
        EXPECT_TRUE(c.support.fasterReadingSupported(120.0, 180.0)) << c.what;
    }
    const BeatwrightOnsetSupport beats(clicks(120.0, 1.5), kRate); // three beats: too short to judge
    EXPECT_EQ(beats.atBPM(120.0), 0.0);
    const BeatwrightOnsetSupport longer(clicks(120.0, 20.0), kRate);
    for (double bpm : {0.0, -120.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(longer.atBPM(bpm), 0.0) << bpm;
    }
}

TEST(BeatwrightOnsetSupport, RiskRisesWithoutOnsetSupportOrWithAnEquallySupportedRival)
{
    const BeatwrightOnsetSupport quarters(clicks(120.0, 40.0), kRate);
    struct Case {
        const char* what;
        std::string gridRisk;
        double bpm;
        std::string risk;
    };
    const Case cases[] = {
        {"the beat itself", "low", 120.0, "low"},
        {"half tempo: the beat at twice it is as well supported", "low", 60.0, "medium"},
        {"three halves: no onsets under two of three beats", "low", 180.0, "medium"},
        {"four thirds", "low", 160.0, "medium"},
        {"medium stays medium", "medium", 120.0, "medium"},
        {"high stays high", "high", 180.0, "high"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quarters.riskLevel(c.gridRisk, c.bpm), c.risk) << c.what;
    }
}

TEST(BeatwrightOnsetSupport, ThreeHalvesOverrideNeedsOnsetsUnderItsBeats)
{
    // Rule 24 lets a 195-BPM reading replace a 130-BPM best fit on its figures alone.
    const auto best = fitAt(130.0, 0.7, 0.9, 0.03, 0.5);
    const auto faster = fitAt(195.0, 0.6155, 0.7805, 0.0595, 0.82);
    const std::vector<BeatwrightGlobalFitPtr> fits = {best, faster};
    EXPECT_EQ(BeatwrightSelectMeterPathFit(fits, summaryOf(fits), 4, {}), faster);

    const BeatwrightOnsetSupport quarters(clicks(130.0, 40.0), kRate);
    EXPECT_EQ(BeatwrightSelectMeterPathFit(fits, summaryOf(fits), 4, {}, &quarters), best);

    const BeatwrightOnsetSupport triplets(clicks(130.0, 40.0, 3), kRate);
    EXPECT_EQ(BeatwrightSelectMeterPathFit(fits, summaryOf(fits), 4, {}, &triplets), faster);
}

TEST(BeatwrightOnsetSupport, TripletSubdivisionNeedsOnsetsUnderTheTriplets)
{
    const BeatwrightOnsetSupport quarters(clicks(64.0, 60.0), kRate);
    const auto slow = fitAt(64.0, 0.7, 0.9, 0.03, 0.5);
    EXPECT_DOUBLE_EQ(BeatwrightSelectMeterPathFit({slow}, summaryOf({slow}), 4, {192.0}, &quarters)->bpm, 64.0);

    const BeatwrightOnsetSupport triplets(clicks(64.0, 60.0, 3), kRate);
    const auto again = fitAt(64.0, 0.7, 0.9, 0.03, 0.5);
    EXPECT_DOUBLE_EQ(BeatwrightSelectMeterPathFit({again}, summaryOf({again}), 4, {192.0}, &triplets)->bpm, 192.0);
}

TEST(BeatwrightOnsetSupport, ThreeBeatPathAtThreeHalvesNeedsOnsetsUnderItsBeats)
{
    // A 4/4 piece at 120 whose three-beat path found a 3/4 bar over two true beats: 180 BPM. The
    // figures satisfy the first path rule.
    const BeatwrightJSON config = BeatwrightAnalyzer::defaultConfiguration();
    const auto f4 = fitAt(120.0, 0.7, 0.8, 0.03, 0.5);
    const auto f3 = fitAt(180.0, 0.5, 0.8, 0.03, 0.0, 0.5, 0.8, 3);
    f3->effectiveBeatCount = 120;
    EXPECT_TRUE(BeatwrightReportThreeBeatPath(f4.get(), f3.get(), 0, config));

    const BeatwrightOnsetSupport quarters(clicks(120.0, 40.0), kRate);
    EXPECT_FALSE(BeatwrightReportThreeBeatPath(f4.get(), f3.get(), 0, config, &quarters));
    // Asked for three beats, the caller gets them.
    EXPECT_TRUE(BeatwrightReportThreeBeatPath(f4.get(), f3.get(), 3, config, &quarters));

    const BeatwrightOnsetSupport waltz(clicks(180.0, 40.0, 1, 3), kRate);
    EXPECT_TRUE(BeatwrightReportThreeBeatPath(f4.get(), f3.get(), 0, config, &waltz));
}

// A shuffle at 64 BPM, rendered at 48 kHz, had these figures: the slow four-beat reading and a
// three-beat reading at 192 whose figures just meet the eighth path rule. Its beats between the
// slow ones fall on the short note of each swung pair and on nothing: the tempo is 64.
TEST(BeatwrightOnsetSupport, ThreeBeatPathAtThreeTimesTheTempoNeedsOnsetsOnItsThreeBeats)
{
    const BeatwrightJSON config = BeatwrightAnalyzer::defaultConfiguration();
    const auto f4 = fitAt(64.0, 0.9605, 1.0, 0.0011, 0.98, 0.7965, 0.8585);
    const auto f3 = fitAt(191.99, 0.7233, 0.784, 0.0276, 0.0, 0.5726, 0.8363, 3);
    ASSERT_EQ(BeatwrightDecideTripletPath(*f4, *f3, config).rule, 8);
    EXPECT_TRUE(BeatwrightReportThreeBeatPath(f4.get(), f3.get(), 0, config));

    const BeatwrightOnsetSupport swung(shuffle(64.0, 60.0), kRate);
    EXPECT_FALSE(BeatwrightReportThreeBeatPath(f4.get(), f3.get(), 0, config, &swung));
    const BeatwrightOnsetSupport quarters(clicks(64.0, 60.0), kRate);
    EXPECT_FALSE(BeatwrightReportThreeBeatPath(f4.get(), f3.get(), 0, config, &quarters));
    // Asked for three beats, the caller gets them.
    EXPECT_TRUE(BeatwrightReportThreeBeatPath(f4.get(), f3.get(), 3, config, &swung));

    // A fast waltz whose four-beat path took its bars for beats: all three beats are played.
    const BeatwrightOnsetSupport waltz(clicks(192.0, 40.0, 1, 3), kRate);
    EXPECT_TRUE(BeatwrightReportThreeBeatPath(f4.get(), f3.get(), 0, config, &waltz));
}

TEST(BeatwrightOnsetSupport, OnsetsOnEveryThirdOfTheBeatMeanThreeTimesTheTempo)
{
    const BeatwrightOnsetSupport waltz(clicks(192.0, 40.0, 1, 3), kRate);
    EXPECT_GT(waltz.tripletRatio(64.0), 0.3);
    const BeatwrightOnsetSupport triplets(clicks(64.0, 60.0, 3), kRate);
    EXPECT_GT(triplets.tripletRatio(64.0), 0.3);
    // The short note of a shuffle lies two thirds of the way; nothing a third of the way.
    const BeatwrightOnsetSupport swung(shuffle(64.0, 60.0), kRate);
    EXPECT_LT(swung.tripletRatio(64.0), 0.1);
    const BeatwrightOnsetSupport quarters(clicks(64.0, 60.0), kRate);
    EXPECT_LT(quarters.tripletRatio(64.0), 0.1);

    EXPECT_EQ(BeatwrightOnsetSupport({}, kRate).tripletRatio(64.0), 0.0);
    EXPECT_EQ(waltz.tripletRatio(0.0), 0.0);
    EXPECT_EQ(waltz.tripletRatio(std::nan("")), 0.0);
}

TEST(BeatwrightOnsetSupport, OnsetsBetweenTheBeatsAsStrongAsOnThemMeanTwiceTheTempo)
{
    const BeatwrightOnsetSupport even(clicks(180.0, 40.0, 1, 1), kRate);
    EXPECT_GT(even.offbeatRatio(90.0), 0.9);
    EXPECT_TRUE(even.pulsesAtTwiceTheTempo(90.0));
    EXPECT_LT(even.offbeatRatio(180.0), 0.2);
    EXPECT_FALSE(even.pulsesAtTwiceTheTempo(180.0)); // 360 BPM is no reading

    const BeatwrightOnsetSupport quarters(clicks(90.0, 40.0), kRate);
    EXPECT_LT(quarters.offbeatRatio(90.0), 0.2);
    EXPECT_FALSE(quarters.pulsesAtTwiceTheTempo(90.0));
    // Accented eighths: the offbeats are there but clearly weaker than the beats.
    const BeatwrightOnsetSupport eighths(clicks(90.0, 40.0, 2), kRate);
    EXPECT_FALSE(eighths.pulsesAtTwiceTheTempo(90.0)) << eighths.offbeatRatio(90.0);

    EXPECT_EQ(BeatwrightOnsetSupport({}, kRate).offbeatRatio(90.0), 0.0);
    EXPECT_EQ(even.offbeatRatio(0.0), 0.0);
    EXPECT_EQ(even.offbeatRatio(std::nan("")), 0.0);
}

TEST(BeatwrightOnsetSupport, AGridOnEveryOtherBeatGivesWayToTheOneOnEveryBeat)
{
    const auto slow = fitAt(90.0, 0.8, 0.95, 0.01, 0.5);
    const auto fast = fitAt(180.0, 0.75, 0.95, 0.012, 0.5);
    const auto weak = fitAt(179.0, 0.65, 0.95, 0.012, 0.5);
    const std::vector<BeatwrightGlobalFitPtr> fits = {slow, weak, fast};
    EXPECT_EQ(BeatwrightSelectMeterPathFit(fits, summaryOf(fits), 4, {}), slow);

    const BeatwrightOnsetSupport even(clicks(180.0, 40.0, 1, 1), kRate);
    EXPECT_EQ(BeatwrightSelectMeterPathFit(fits, summaryOf(fits), 4, {}, &even), fast);
    const BeatwrightOnsetSupport quarters(clicks(90.0, 40.0), kRate);
    EXPECT_EQ(BeatwrightSelectMeterPathFit(fits, summaryOf(fits), 4, {}, &quarters), slow);

    // Only a grid nearly as good as the slow one may take its place.
    const std::vector<BeatwrightGlobalFitPtr> weakOnly = {slow, weak};
    EXPECT_EQ(BeatwrightSelectMeterPathFit(weakOnly, summaryOf(weakOnly), 4, {}, &even), slow);
}

TEST(BeatwrightOnsetSupport, OnsetsRecurringMostAtTwiceTheTempoSayTheReadingTookEveryOtherBeat)
{
    // Onsets at 90 BPM only, nothing between them: by the offbeats, 90 is the beat.
    std::vector<double> envelope(6000, 0.0);
    for (double frame = 0.0; frame < 6000.0; frame += 6000.0 / 90.0) {
        envelope[static_cast<size_t>(frame)] = 1.0;
    }
    BeatwrightOnsetSupport onsets = BeatwrightOnsetSupport::fromEnvelope(envelope, 100.0);
    EXPECT_FALSE(onsets.pulsesAtTwiceTheTempo(90.0));
    // The onset signal measured elsewhere recurs most strongly at 181 BPM: the reading at 90
    // took every other beat. Another dominant tempo, or none, changes nothing.
    onsets.setDominantPulseBPM(181.4);
    EXPECT_TRUE(onsets.pulsesAtTwiceTheTempo(90.0));
    EXPECT_FALSE(onsets.pulsesAtTwiceTheTempo(120.0)); // twice that lies beyond 220 BPM
    for (const double other : {90.0, 135.0, 0.0, -1.0, double(NAN)}) {
        onsets.setDominantPulseBPM(other);
        EXPECT_FALSE(onsets.pulsesAtTwiceTheTempo(90.0)) << other;
    }
}

TEST(BeatwrightOnsetSupport, NearlyTiedGridReadingsEndAtOneOctaveAfterCalibration)
{
    // A song at 170 whose onsets recur most strongly at 171 BPM (the dominant pulse) and whose
    // grid fits at 75.5 and 85 BPM score within 1 % of each other: which of them scores higher
    // changes with the slightest change of the audio (its sample rate).
    std::vector<double> envelope(24000, 0.0);
    for (double frame = 0.0; frame < 24000.0; frame += 6000.0 / 85.0) {
        envelope[static_cast<size_t>(frame)] = 1.0;
    }
    BeatwrightOnsetSupport onsets = BeatwrightOnsetSupport::fromEnvelope(envelope, 100.0);
    onsets.setDominantPulseBPM(171.04);
    const auto twice = fitAt(169.77, 0.696, 0.992, 0.042, 0.85);

    // Reading 85 best: the grid fit doubles it, as the dominant pulse says.
    const auto at85 = fitAt(84.95, 0.711, 0.995, 0.038, 0.95);
    const auto at75 = fitAt(75.54, 0.704, 0.984, 0.033, 0.74);
    const std::vector<BeatwrightGlobalFitPtr> first = {at85, at75, twice};
    EXPECT_EQ(BeatwrightSelectMeterPathFit(first, summaryOf(first), 4, {}, &onsets), twice);

    // Reading 75.5 best by a hair: no octave question at 151 BPM, so the grid keeps 75.5 ...
    const auto other85 = fitAt(85.01, 0.705, 1.0, 0.040, 0.95);
    const auto other75 = fitAt(75.54, 0.7105, 0.983, 0.031, 0.74);
    const std::vector<BeatwrightGlobalFitPtr> second = {other75, other85, twice};
    ASSERT_EQ(BeatwrightSelectMeterPathFit(second, summaryOf(second), 4, {}, &onsets), other75);
    // ... and calibration then finds the beat at 85. That reading pulses at twice its tempo too:
    // the grid's candidate at twice the tempo of its own 85 takes its place, as it did above.
    other75->bpm = 85.001;
    other75->intervalSeconds = 60.0 / 85.001;
    other75->score = 0.79;
    EXPECT_EQ(BeatwrightTwiceTheTempoAfterCalibration(75.54, *other75, second, &onsets), twice);

    // No second judgement when calibration stayed on the grid's layer, the onsets do not pulse
    // at twice the new tempo, no grid candidate stands for the new reading, the candidate at
    // twice its tempo is far weaker, or there is nothing to judge by.
    BeatwrightOnsetSupport plain = BeatwrightOnsetSupport::fromEnvelope(envelope, 100.0);
    const auto weakTwice = fitAt(169.77, 0.6, 0.992, 0.042, 0.85);
    const std::vector<BeatwrightGlobalFitPtr> without85 = {other75, twice};
    const std::vector<BeatwrightGlobalFitPtr> withWeakTwice = {other75, other85, weakTwice};
    struct Case {
        const char* what;
        double gridBPM;
        const std::vector<BeatwrightGlobalFitPtr>* candidates;
        const BeatwrightOnsetSupport* onsets;
    };
    const Case cases[] = {
        {"same layer", 83.0, &second, &onsets},
        {"no pulse at twice the tempo", 75.54, &second, &plain},
        {"no grid fit at the new tempo", 75.54, &without85, &onsets},
        {"weak candidate at twice the tempo", 75.54, &withWeakTwice, &onsets},
        {"no onsets", 75.54, &second, nullptr},
        {"no grid tempo", 0.0, &second, &onsets},
        {"grid tempo not a number", std::nan(""), &second, &onsets},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(BeatwrightTwiceTheTempoAfterCalibration(c.gridBPM, *other75, *c.candidates, c.onsets)) << c.what;
    }
}
