/*
 * Checks the helper functions under the loudness analyzer one at a time, mostly by running tables
 * of inputs against exact expected values. Sizes and rates come first, then buffers and the
 * resampler, then the gates and percentiles that turn window powers into figures, and last the
 * progress, error and decode settings. No audio file is read: powers are made from LUFS values
 * with one inverse formula, and the resampler contexts are allocated in the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/loudness/MVLoudnessAnalyzerSupport.h"
#include "analysis/loudness/MVLoudnessTestSignals.h"
#include "analysis/loudness/MVLoudnessTruePeak.h"
#include "media/MVChannelRoleTable.h"

namespace {

// The power whose loudness is `lufs`.
double powerFor(double lufs)
{
    return std::pow(10.0, (lufs + 0.691) / 10.0);
}

TEST(MVLoudnessAnalyzerSupport, ChoosesWeightsAndKeysByRole)
{
    // Only "LFE" is silenced, while "LFE2" counts in full like an unknown or empty key. The four
    // side and wide keys get 1.41. The comparison is exact because the weights are constants, not
    // computed values.
    const struct {
        const char* key;
        double weight;
    } weights[] = {{"LFE", 0.0}, {"LS", 1.41}, {"RS", 1.41}, {"LW", 1.41}, {"RW", 1.41}, {"LFE2", 1.0}, {"LSS", 1.0},
        {"RSS", 1.0}, {"LRS", 1.0}, {"RRS", 1.0}, {"LB", 1.0}, {"RB", 1.0}, {"LTF", 1.0}, {"M", 1.0}, {"CH3", 1.0},
        {"", 1.0}, {"L", 1.0}, {"C", 1.0}};
    for (const auto& row : weights) {
        EXPECT_EQ(MVBS1770ChannelWeightForRoleKey(row.key), row.weight) << row.key;
    }
    EXPECT_EQ(MVLoudnessAnalyzerNormalizedRoleKey(" \tls\n"), "LS");
    EXPECT_EQ(MVLoudnessAnalyzerNormalizedRoleKey(std::nullopt), "");
    EXPECT_EQ(MVLoudnessAnalyzerRoleKeyAtIndex({"l", "r"}, -1), "");
    EXPECT_EQ(MVLoudnessAnalyzerRoleKeyAtIndex({"l", "r"}, 2), "");
    EXPECT_EQ(MVLoudnessAnalyzerRoleKeyAtIndex({"l", "r"}, 1), "R");
    // The result has as many keys as the channel count of 5. The blank second key and the two that
    // are missing get a name from their one-based position, so index 1 becomes CH2.
    EXPECT_EQ(MVLoudnessAnalyzerResolvedRoleKeys({"l", " ", "lfe"}, 5),
        (std::vector<std::string>{"L", "CH2", "LFE", "CH4", "CH5"}));
}

TEST(MVLoudnessAnalyzerSupport, DerivesRatesAndSizesFromTheSampleRate)
{
    // A block is a tenth of a second, and never less than one frame: 5 Hz would give half a frame
    // and yields 1. The true-peak rate is four times the input at 48000 and below, twice at 88200
    // and 96000, and unchanged at 192000. A rate of zero or less gets the answers for 48000.
    const struct {
        int32_t rate;
        int64_t blockFrames;
        int32_t truePeakRate;
    } rows[] = {
        {48000, 4800, 192000},
        {44100, 4410, 176400},
        {88200, 8820, 176400},
        {96000, 9600, 192000},
        {192000, 19200, 192000},
        {8000, 800, 32000},
        {5, 1, 20},
        {0, 4800, 192000},
        {-1, 4800, 192000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        EXPECT_EQ(MVLoudnessAnalyzerMeasurementBlockFrames(row.rate), row.blockFrames);
        EXPECT_EQ(MVLoudnessAnalyzerTruePeakSampleRate(row.rate), row.truePeakRate);
    }
}

TEST(MVLoudnessAnalyzerSupport, ReservesThePowerListsForAtMostAnHour)
{
    // Ten momentary values are reserved per second, and 29 fewer short-term ones, since a 3 s
    // window spans 30 blocks: 3.1 s gives 31 and 31 - 29 = 2. A very short file still gets 4 and
    // 1. Durations are capped at 3600 s, so a nonsense length such as 1e12 cannot ask for huge
    // memory, and unknown lengths reserve nothing.
    const struct {
        double duration;
        int64_t momentary;
        int64_t shortTerm;
    } rows[] = {
        {0.0, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {std::numeric_limits<double>::infinity(), 0, 0},
        {0.1, 4, 1},
        {3.0, 30, 1},
        {3.1, 31, 2},
        {600.0, 6000, 5971},
        {3600.0, 36000, 35971},
        {1e12, 36000, 35971},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.duration);
        EXPECT_EQ(MVLoudnessAnalyzerReservedMomentaryPowers(row.duration), row.momentary);
        EXPECT_EQ(MVLoudnessAnalyzerReservedShortTermPowers(row.duration), row.shortTerm);
    }
}

TEST(MVLoudnessAnalyzerSupport, GrowsTheOversamplingBuffer)
{
    std::vector<float> buffer;
    int64_t capacity = 0;
    // The steps run in order on one buffer, each starting from the capacity the last one left. The
    // first growth gives at least 8192 frames, and later ones double unless more is needed: 9000
    // doubles 8192 to 16384, 40000 exceeds the doubled 32768 and is taken as it is, and 40001
    // doubles 40000.
    const struct {
        int64_t needed;
        int64_t capacity;
    } steps[] = {{0, 0}, {3000, 8192}, {8192, 8192}, {9000, 16384}, {40000, 40000}, {40001, 80000}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.needed);
        EXPECT_FALSE(MVLoudnessAnalyzerEnsureFloatBufferCapacity(&buffer, &capacity, step.needed, 2).has_value());
        EXPECT_EQ(capacity, step.capacity);
        // Capacity counts frames while the vector holds interleaved samples, hence the factor of 2
        // channels.
        EXPECT_EQ(buffer.size(), static_cast<size_t>(step.capacity * 2));
    }
    const auto missing = MVLoudnessAnalyzerEnsureFloatBufferCapacity(nullptr, &capacity, 10, 2);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->code, 1016);
    // Half the int64_t maximum times 8 channels overflows. The request must be refused before
    // anything is touched, which the unchanged capacity and size below confirm.
    const auto huge
        = MVLoudnessAnalyzerEnsureFloatBufferCapacity(&buffer, &capacity, std::numeric_limits<int64_t>::max() / 2, 8);
    ASSERT_TRUE(huge.has_value());
    EXPECT_EQ(huge->code, 1017);
    EXPECT_EQ(capacity, 80000);
    EXPECT_EQ(buffer.size(), 160000u);
}

TEST(MVLoudnessAnalyzerSupport, RefusesResamplerSettingsThatCannotWork)
{
    // The handle owns the context; the rows only borrow its raw pointer, so it must outlive the
    // table.
    MVSwrContextHandle resampler(swr_alloc());
    const struct {
        SwrContext* context;
        int64_t channels;
        int32_t inputRate;
        int32_t outputRate;
    } rows[] = {{nullptr, 2, 48000, 192000}, {resampler.get(), 0, 48000, 192000}, {resampler.get(), 2, 0, 192000},
        {resampler.get(), 2, 48000, -1}};
    for (const auto& row : rows) {
        const auto error
            = MVLoudnessAnalyzerConfigureTruePeakResampler(row.context, row.channels, row.inputRate, row.outputRate);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, 1018);
    }
    // Nine channels have no named layout: an unordered one serves. Past the resampler's 64
    // channels the set-up fails with an error instead of measuring part of the file.
    EXPECT_FALSE(MVLoudnessAnalyzerConfigureTruePeakResampler(resampler.get(), 9, 48000, 192000).has_value());
    MVSwrContextHandle another(swr_alloc());
    const auto tooMany = MVLoudnessAnalyzerConfigureTruePeakResampler(another.get(), 65, 48000, 192000);
    ASSERT_TRUE(tooMany.has_value());
    EXPECT_EQ(tooMany->code, 1019);
}

TEST(MVLoudnessAnalyzerSupport, MeasuresTheLoudnessRange)
{
    // The range is the 95th minus the 10th percentile, interpolated between sorted LUFS values.
    // For -20 and -10 these lie at -10.5 and -19, so 8.5. With five values the positions are 3.8
    // and 0.4, giving -11 and -28, so 17. In the row with -40 the mean is about -11.8, and the
    // gate 20 LU below it drops the quiet value. Values at or under -70 do not count, and fewer
    // than two remaining values give 0.
    const struct {
        std::vector<double> lufs;
        double range;
    } rows[] = {
        {{}, 0.0},
        {{-20.0}, 0.0},
        {{-20.0, -10.0}, 8.5},
        {{-30.0, -25.0, -20.0, -15.0, -10.0}, 17.0},
        {{-40.0, -10.0, -10.0}, 0.0},
        {{-75.0, -23.0, -22.0}, 0.85},
        {{-80.0, -75.0}, 0.0},
        {{-70.0, -70.0, -20.0}, 0.0},
    };
    for (const auto& row : rows) {
        std::vector<double> powers;
        for (const double value : row.lufs) {
            powers.push_back(powerFor(value));
        }
        EXPECT_NEAR(MVLoudnessAnalyzerLoudnessRangeLUFromShortTermMeanPowers(powers), row.range, 1e-9)
            << ::testing::PrintToString(row.lufs);
    }
    // The position is the fraction times count - 1: 0.75 of three values lies at 1.5, halfway
    // between 2 and 4. Fractions outside 0 to 1 are clamped, while NaN and a null pointer yield 0.
    const double sorted[] = {1.0, 2.0, 4.0};
    EXPECT_EQ(MVLoudnessAnalyzerPercentileFromSortedValues(sorted, 3, 0.5), 2.0);
    EXPECT_EQ(MVLoudnessAnalyzerPercentileFromSortedValues(sorted, 3, 0.75), 3.0);
    EXPECT_EQ(MVLoudnessAnalyzerPercentileFromSortedValues(sorted, 3, 7.0), 4.0);
    EXPECT_EQ(MVLoudnessAnalyzerPercentileFromSortedValues(sorted, 3, -1.0), 1.0);
    EXPECT_EQ(MVLoudnessAnalyzerPercentileFromSortedValues(sorted, 3, std::nan("")), 0.0);
    EXPECT_EQ(MVLoudnessAnalyzerPercentileFromSortedValues(sorted, 1, 0.9), 1.0);
    EXPECT_EQ(MVLoudnessAnalyzerPercentileFromSortedValues(nullptr, 3, 0.5), 0.0);
}

TEST(MVLoudnessAnalyzerSupport, GatesTheIntegratedLoudness)
{
    // A window at exactly -70 LUFS is dropped; the relative gate sits 10 LU under the mean.
    const auto exactlyAtGate = MVLoudnessAnalyzerIntegratedLoudness({powerFor(-70.0), powerFor(-70.0)}, 5);
    ASSERT_FALSE(exactlyAtGate.ok());
    EXPECT_EQ(exactlyAtGate.error().code, 1007);
    // The window at -69.9 passes the absolute gate but not the relative one: the mean of the three
    // is about -21.8 LUFS, so the second gate sits near -31.8 and leaves only the two at -20.
    const auto gated = MVLoudnessAnalyzerIntegratedLoudness({powerFor(-69.9), powerFor(-20.0), powerFor(-20.0)}, 6);
    ASSERT_TRUE(gated.ok());
    EXPECT_NEAR(*gated, -20.0, 1e-9);
    const auto both = MVLoudnessAnalyzerIntegratedLoudness({powerFor(-25.0), powerFor(-20.0)}, 5);
    ASSERT_TRUE(both.ok());
    // Windows are averaged as powers, not as LUFS: -25 and -20 give about -21.8, where averaging
    // the decibel values would give -22.5.
    EXPECT_NEAR(*both, MVLoudnessAnalyzerLoudnessFromMeanPower((powerFor(-25.0) + powerFor(-20.0)) / 2), 1e-12);
    EXPECT_EQ(MVLoudnessAnalyzerLoudnessFromMeanPower(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(MVLoudnessAnalyzerLoudnessFromMeanPower(std::nan("")), -std::numeric_limits<double>::infinity());
}

TEST(MVLoudnessAnalyzerSupport, KeepsOnlyUsableWindowPowers)
{
    std::vector<double> powers;
    // Any positive finite power is kept, however small, so 1e-300 stays. Zero, negative, NaN and
    // infinite values are dropped before they can spoil a mean or a logarithm.
    for (const double power : {1.0, 0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e-300, 2.0}) {
        MVLoudnessAnalyzerAppendWindowMeanPower(&powers, power);
    }
    EXPECT_EQ(powers, (std::vector<double>{1.0, 1e-300, 2.0}));
    // A null list has to be tolerated; reaching the next line is the whole check.
    MVLoudnessAnalyzerAppendWindowMeanPower(nullptr, 1.0);

    // Missing pointers or counts leave the state alone.
    MVLoudnessWindowState window;
    MVLoudnessFilterState filter;
    const double weight = 1.0;
    const float sample = 0.5f;
    // Each of the three calls lacks one thing: the momentary list, the frames, or the block
    // length. The sample is 0.5, so filter memory that is still zero shows it was not taken in.
    MVLoudnessAnalyzerProcessMeasurementFrames(&sample, 1, 1, 4800, &weight, &filter, &window, nullptr, &powers);
    MVLoudnessAnalyzerProcessMeasurementFrames(&sample, 0, 1, 4800, &weight, &filter, &window, &powers, &powers);
    MVLoudnessAnalyzerProcessMeasurementFrames(&sample, 1, 1, 0, &weight, &filter, &window, &powers, &powers);
    EXPECT_EQ(window.blockFrameCount, 0u);
    EXPECT_EQ(filter.stage1X1, 0.0);
}

TEST(MVLoudnessAnalyzerSupport, ReportsProgressWithItsPhase)
{
    MVLoudnessTest::LanguageScope english(MVAppLanguageEnglish);
    std::vector<std::pair<double, std::string>> reports;
    const MVLoudnessProgressHandler handler
        = [&reports](double progress, const std::string& phase) { reports.emplace_back(progress, phase); };
    // Values are clamped to 0 to 1, NaN becomes 0 and a missing phase becomes an empty string. The
    // call with an empty handler must do nothing, so four calls leave three reports.
    MVLoudnessAnalyzerEmitProgress(handler, std::string("a"), 1.5);
    MVLoudnessAnalyzerEmitProgress(handler, std::nullopt, -0.5);
    MVLoudnessAnalyzerEmitProgress(handler, std::string("b"), std::nan(""));
    MVLoudnessAnalyzerEmitProgress({}, std::string("c"), 0.5);
    EXPECT_EQ(reports, (std::vector<std::pair<double, std::string>>{{1.0, "a"}, {0.0, ""}, {0.0, "b"}}));

    EXPECT_EQ(MVLoudnessAnalyzerPhaseDescriptionForProgress(0.03), "Reading file metadata");
    EXPECT_EQ(MVLoudnessAnalyzerPhaseDescriptionForProgress(0.08), "Decoding audio and measuring loudness");
    EXPECT_EQ(MVLoudnessAnalyzerPhaseDescriptionForProgress(0.94), "Decoding audio and measuring loudness");
    EXPECT_EQ(MVLoudnessAnalyzerPhaseDescriptionForProgress(0.96), "Finalizing result");
    // Switching the language halfway shows that phrases and error texts follow the setting in
    // force when they are asked for.
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    EXPECT_EQ(MVLoudnessAnalyzerPhaseDescriptionForProgress(1.0), "整理结果");
    EXPECT_EQ(MVLoudnessAnalyzerError(1009).localizedDescription, "响度测量失败。");
    EXPECT_EQ(MVLoudnessAnalyzerError(1009).domain, "com.morvane.player.loudness-analyzer");
}

TEST(MVLoudnessAnalyzerSupport, AsksForTheWholeFileOrOneChannel)
{
    // Without a selected channel the source layout is kept as it is. With one, the decoder is
    // asked for that channel alone, and preserving the layout is switched off. The role key lists
    // stay empty in both cases.
    const auto whole = MVLoudnessAnalyzerDecodeContractForSelectedChannel(MVAudioNoSelectedChannelIndex);
    EXPECT_EQ(whole->outputMode(), MVAudioOutputModeSourceLayout);
    EXPECT_TRUE(whole->preservesSourceLayout());
    EXPECT_EQ(whole->selectedSourceChannelIndex(), MVAudioNoSelectedChannelIndex);
    const auto one = MVLoudnessAnalyzerDecodeContractForSelectedChannel(3);
    EXPECT_EQ(one->outputMode(), MVAudioOutputModeSelectedChannel);
    EXPECT_FALSE(one->preservesSourceLayout());
    EXPECT_EQ(one->selectedSourceChannelIndex(), 3);
    for (const auto& contract : {whole, one}) {
        EXPECT_TRUE(contract->targetChannelRoleKeys().empty());
        EXPECT_TRUE(contract->preferredSourceChannelRoleKeys().empty());
        EXPECT_EQ(contract->downmixPolicy(), MVAudioDownmixPolicyResamplerLayout);
    }
    // An empty cancellation handler means that the work goes on.
    EXPECT_FALSE(MVLoudnessAnalyzerShouldCancel({}));
    EXPECT_TRUE(MVLoudnessAnalyzerShouldCancel([] { return true; }));
}

} // namespace
