/*
 * Tests rhythm extraction from interleaved audio that is split into half the sum and half the
 * difference of the first two channels. Each part goes through the multi-band extractor, and the
 * results are fused with the side scaled by a weight that depends on its level relative to the
 * mid. Most expectations are built by running the multi-band extractor directly on the signal that
 * the split should produce. The weight rule and the decision to estimate a local pulse are also
 * checked alone. The profiler scenario needs an environment variable, so the last test starts this
 * executable again as a child process to run it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/rhythm/MVBPMProfiling.h"
#include "analysis/rhythm/MVMidSideRhythmExtractor.h"
#include "analysis/rhythm/MVMultiBandRhythmExtractor.h"
#include "analysis/rhythm/MVRhythmTestSignals.h"
#include "support/MVTestSupport.h"

using MVRhythmTest::clickTrack;
using MVRhythmTest::kSampleRate;

namespace {

// The segment spans the whole signal from frame 0. Of its fixed values, 0.4 comes back later as
// the features' onset density.
MVRhythmicSegmentPtr segmentOf(size_t frames)
{
    return MVRhythmicSegment::create(1, 0, frames, 0, static_cast<double>(frames) / kSampleRate, 0.6, 0.4, 0.5, 0.3);
}

// Sample c of frame i goes to i × channels + c, so with two channels R[1] lands at index 3. The
// list must not be empty, and no channel may be shorter than the first, whose length sets the
// frame count.
std::vector<float> interleave(const std::vector<std::vector<float>>& channels)
{
    const size_t frames = channels.front().size();
    std::vector<float> samples(frames * channels.size());
    for (size_t i = 0; i < frames; ++i) {
        for (size_t c = 0; c < channels.size(); ++c) {
            samples[i * channels.size() + c] = channels[c][i];
        }
    }
    return samples;
}

// Keeps the order of the bands, so comparing two of these lists checks order as well as names.
std::vector<std::string> identifiersOf(const std::vector<MVRhythmBandFeaturesPtr>& bands)
{
    std::vector<std::string> identifiers;
    for (const auto& band : bands) {
        identifiers.push_back(band->identifier());
    }
    return identifiers;
}

std::vector<float> scaled(const std::vector<float>& values, float factor)
{
    std::vector<float> result(values);
    for (float& value : result) {
        value *= factor;
    }
    return result;
}

} // namespace

TEST(MVMidSideRhythmExtractor, InputGates)
{
    // 8,000 values make 4,000 stereo frames, so each row below fails only for the input it names.
    const std::vector<float> samples(8000, 0.1f);
    const auto segment = segmentOf(4000);
    const struct {
        const char* label;
        const float* pointer;
        uint64_t frames;
        uint64_t channels;
        double rate;
        MVRhythmicSegmentPtr segment;
    } cases[] = {
        {"null samples", nullptr, 4000, 2, kSampleRate, segment},
        {"no frames", samples.data(), 0, 2, kSampleRate, segment},
        {"no channels", samples.data(), 4000, 0, kSampleRate, segment},
        {"rate 0", samples.data(), 4000, 2, 0.0, segment},
        {"NaN rate", samples.data(), 4000, 2, std::numeric_limits<double>::quiet_NaN(), segment},
        {"infinite rate", samples.data(), 4000, 2, std::numeric_limits<double>::infinity(), segment},
        {"no segment", samples.data(), 4000, 2, kSampleRate, nullptr},
    };
    for (const auto& c : cases) {
        MVError error;
        EXPECT_EQ(
            MVMidSideRhythmExtractor::extractFeatures(c.pointer, c.frames, c.channels, c.rate, c.segment, true, &error),
            nullptr)
            << c.label;
        EXPECT_EQ(error.domain, "com.morvane.player.mid-side-rhythm-extractor") << c.label;
        EXPECT_EQ(error.code, 22) << c.label;
        EXPECT_EQ(error.localizedDescription, "缺少 Mid/Side 分析所需音频数据。") << c.label;
    }
    // Too short for the multi-band extractor: its error comes through.
    MVError error;
    // 3,967 frames pass the checks above, and the refusal comes from the next stage. The caller
    // must receive that stage's domain and text, not the mid/side ones.
    EXPECT_EQ(MVMidSideRhythmExtractor::extractFeatures(samples.data(), 3967, 2, kSampleRate, segment, true, &error),
        nullptr);
    EXPECT_EQ(error.domain, "com.morvane.player.multiband-rhythm-extractor");
    EXPECT_EQ(error.code, 22);
    EXPECT_EQ(error.localizedDescription, "分析段长度不足以建立稳定节奏证据。");
}

TEST(MVMidSideRhythmExtractor, SideWeightFromTheRatio)
{
    // Once the ratio reaches its threshold, 0.42 with allow set and 0.58 without, the weight is
    // 0.04 + 0.12 × min(ratio, 1), so it lies between 0.0904 and 0.16. Ratio 0.5 shows the
    // difference: 0.04 + 0.06 = 0.1 when allowed, 0 when not. NaN gives weight 0.
    const struct {
        uint64_t channels;
        double ratio;
        bool allow;
        double weight;
    } cases[] = {
        {2, 0.5, true, 0.1}, // "midside-enhanced"
        {2, 0.5, false, 0.0}, // "midside-core"
        {2, 1.3, false, 0.16}, // the ratio is capped at 1 inside the weight
        {2, 0.58, false, 0.04 + 0.12 * 0.58},
        {2, 0.5799, false, 0.0},
        {2, 0.42, true, 0.04 + 0.12 * 0.42},
        {2, 0.4199, true, 0.0},
        {1, 5.0, true, 0.0}, // one channel never has a side
        {4, 1e300, true, 0.16},
        {2, std::numeric_limits<double>::quiet_NaN(), true, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(MVMidSideSideWeight(c.channels, c.ratio, c.allow), c.weight, 1e-15)
            << c.channels << " channels, ratio " << c.ratio << ", allow " << c.allow;
    }
}

TEST(MVMidSideRhythmExtractor, LocalPulseGate)
{
    // The estimate is skipped only when the evidence is already strong. Both p and s have their
    // own floor, and some settings also put one on the blend c = 0.56 p + 0.44 s. Row three has c
    // = 0.8215 and still asks for an estimate, because p = 0.7599 is just under its floor. Without
    // allow and side, 0.7 and 0.48 are enough although c is only 0.6032.
    const struct {
        bool allow;
        bool side;
        double p;
        double s;
        bool estimate;
    } cases[] = {
        {false, true, 0.77, 0.53, true}, // c = 0.4312 + 0.2332 = 0.6644 < 0.68
        {false, true, 0.8, 0.6, false}, // c = 0.712
        {false, true, 0.7599, 0.9, true},
        {false, true, 0.9, 0.5199, true},
        {false, false, 0.7, 0.48, false},
        {false, false, 0.6999, 1, true},
        {true, false, 0.8, 0.54, true}, // c = 0.6856 < 0.7
        {true, true, 0.85, 0.6, false}, // c = 0.74
        {true, false, 0.9, 0.9, false},
        {true, true, 0.7999, 1, true},
        {true, true, 1, 0.5399, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MVMidSideShouldEstimateLocalPulse(c.allow, c.side, c.p, c.s), c.estimate)
            << c.allow << " " << c.side << " " << c.p << " " << c.s;
    }
    // Recomputes the blend of the first row, which falls short of 0.68 although p and s each pass.
    EXPECT_NEAR(MVMidSideClampUnit(0.56 * 0.77 + 0.44 * 0.53), 0.6644, 1e-12);
}

TEST(MVMidSideRhythmExtractor, IdenticalChannelsGiveOnlyTheMid)
{
    const std::vector<float> click = clickTrack(3, 120);
    const std::vector<float> stereo = interleave({click, click});
    const auto segment = segmentOf(click.size());
    // With L = R the difference is 0 everywhere, so the side must stay out of the result even when
    // enhancement is allowed.
    for (bool allow : {false, true}) {
        const auto features
            = MVMidSideRhythmExtractor::extractFeatures(stereo.data(), click.size(), 2, kSampleRate, segment, allow);
        ASSERT_NE(features, nullptr);
        // The mid signal of identical channels is the channel itself.
        const auto mid = MVMultiBandRhythmExtractor::extractEvidence(
            click.data(), click.size(), kSampleRate, std::string("mid"), 1.0, allow);
        ASSERT_NE(mid, nullptr);
        EXPECT_EQ(identifiersOf(features->bandFeatures()), identifiersOf(mid->bandFeatures()));
        // rfind with position 0 can only match at the start, which makes this a prefix test.
        EXPECT_EQ(features->bandFeatures().front()->identifier().rfind("mid-", 0), 0u);
        // Equality is exact here: without a side, fusion must hand on the mid's values with no
        // rounding added.
        EXPECT_EQ(features->fusedActivationData(), mid->fusedActivationData());
        EXPECT_EQ(features->fusedAccentData(), mid->fusedAccentData());
        EXPECT_EQ(features->periodicityStrength(), mid->periodicityStrength());
        EXPECT_EQ(features->onsetDensity(), 0.4);
        EXPECT_EQ(features->segment(), segment);
        EXPECT_EQ(features->frameRate(), 172.265625);
    }
}

TEST(MVMidSideRhythmExtractor, OneChannelHasNoSideEvenWhenEnhanced)
{
    const std::vector<float> click = clickTrack(3, 120);
    const auto features = MVMidSideRhythmExtractor::extractFeatures(
        click.data(), click.size(), 1, kSampleRate, segmentOf(click.size()), true);
    ASSERT_NE(features, nullptr);
    for (const auto& band : features->bandFeatures()) {
        EXPECT_EQ(band->identifier().rfind("mid-", 0), 0u) << band->identifier();
    }
}

TEST(MVMidSideRhythmExtractor, OppositePhaseCarriesTheRhythmInTheSide)
{
    // R = −L: the mid is silent and the side is L itself; the side weight is 0.16.
    const std::vector<float> left = clickTrack(3, 120);
    // Negating one channel gives (L - L) / 2 = 0 for the mid and (L + L) / 2 = L for the side. The
    // ratio is then far above 1 and capped, so the side gets the full 0.16 even without
    // enhancement.
    const std::vector<float> stereo = interleave({left, scaled(left, -1.0f)});
    const auto features = MVMidSideRhythmExtractor::extractFeatures(
        stereo.data(), left.size(), 2, kSampleRate, segmentOf(left.size()), false);
    ASSERT_NE(features, nullptr);

    const std::vector<float> silence(left.size(), 0.0f);
    const auto mid = MVMultiBandRhythmExtractor::extractEvidence(
        silence.data(), silence.size(), kSampleRate, std::string("mid"), 1.0, false);
    const auto side = MVMultiBandRhythmExtractor::extractEvidence(
        left.data(), left.size(), kSampleRate, std::string("side"), 0.16, false);
    ASSERT_NE(mid, nullptr);
    ASSERT_NE(side, nullptr);

    // The mid's bands come first and the side's follow, each group in its extractor's own order.
    std::vector<std::string> expectedBands = identifiersOf(mid->bandFeatures());
    for (const std::string& identifier : identifiersOf(side->bandFeatures())) {
        expectedBands.push_back(identifier);
    }
    EXPECT_EQ(identifiersOf(features->bandFeatures()), expectedBands);
    // The mid fills indices 0 to 3, so the side's bands start at 4. A band's evidence weight is
    // its own weight times the side weight: 0.16 × 1.08 = 0.1728 for the last one.
    EXPECT_NEAR(features->bandFeatures()[4]->evidenceWeight(), 0.16 * 1.0, 1e-12); // side-core-low
    EXPECT_NEAR(features->bandFeatures()[7]->evidenceWeight(), 0.16 * 1.08, 1e-12); // side-core-full

    const size_t frames = mid->fusedActivationData().size();
    ASSERT_EQ(features->fusedActivationData().size(), frames);
    for (size_t i = 0; i < frames; ++i) {
        // Fusion is a weighted mean with weight 1 for the mid and 0.16 for the side. With a silent
        // mid, a side value of 1 becomes 0.16 / 1.16, about 0.138. The sum is formed in double and
        // narrowed to float once at the end; the exact comparison below depends on that.
        const double activation
            = (mid->fusedActivationData()[i] + 0.16 * static_cast<double>(side->fusedActivationData()[i])) / 1.16;
        const double accent
            = (mid->fusedAccentData()[i] + 0.16 * static_cast<double>(side->fusedAccentData()[i])) / 1.16;
        EXPECT_EQ(features->fusedActivationData()[i], static_cast<float>(activation)) << i;
        EXPECT_EQ(features->fusedAccentData()[i], static_cast<float>(accent)) << i;
    }
    EXPECT_NEAR(features->periodicityStrength(),
        (mid->periodicityStrength() + 0.16 * side->periodicityStrength()) / 1.16, 1e-12);
}

TEST(MVMidSideRhythmExtractor, ChannelsBeyondTheSecondAreIgnored)
{
    const std::vector<float> left = clickTrack(3, 120);
    // A different tempo and level keep the two channels apart, so their difference is not silent.
    const std::vector<float> right = scaled(clickTrack(3, 90), 0.7f);
    const std::vector<float> noise = clickTrack(3, 150);
    const auto segment = segmentOf(left.size());
    const std::vector<float> two = interleave({left, right});
    // Here the first two channels are read with a stride of four instead of two. Mixing the extra
    // pair in, or using the wrong stride, would change the curves compared below.
    const std::vector<float> four = interleave({left, right, noise, scaled(noise, -1.0f)});
    const auto expected
        = MVMidSideRhythmExtractor::extractFeatures(two.data(), left.size(), 2, kSampleRate, segment, true);
    const auto actual
        = MVMidSideRhythmExtractor::extractFeatures(four.data(), left.size(), 4, kSampleRate, segment, true);
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(identifiersOf(actual->bandFeatures()), identifiersOf(expected->bandFeatures()));
    EXPECT_EQ(actual->fusedActivationData(), expected->fusedActivationData());
    EXPECT_EQ(actual->fusedAccentData(), expected->fusedAccentData());
    EXPECT_EQ(actual->localTempoCurveData(), expected->localTempoCurveData());
    EXPECT_EQ(actual->periodicityStrength(), expected->periodicityStrength());
    EXPECT_EQ(actual->dominantLocalBPM(), expected->dominantLocalBPM());
}

TEST(MVMidSideRhythmExtractor, RMS)
{
    const std::vector<float> values = {3, -4};
    // The mean of 9 and 16 is 12.5. The null and empty cases must give 0 rather than read memory
    // or divide by 0.
    EXPECT_DOUBLE_EQ(MVMidSideRMS(values.data(), 2), std::sqrt(12.5));
    EXPECT_EQ(MVMidSideRMS(nullptr, 2), 0.0);
    EXPECT_EQ(MVMidSideRMS(values.data(), 0), 0.0);
}

// The DISABLED_ prefix keeps this out of ordinary runs, where profiling may be off and the first
// assertion would stop it.
TEST(MVMidSideRhythmExtractorScenario, DISABLED_ProfilerEntries)
{
    ASSERT_TRUE(MVBPMProfilingEnabled());
    const std::vector<float> left = clickTrack(3, 120);
    const auto segment = segmentOf(left.size());
    // Returns 0 both for a missing entry and for a missing key, so a check that an entry does not
    // exist has to ask the dictionary itself.
    const auto countOf = [](const MVValue::Dictionary& entries, const std::string& name, const std::string& key) {
        const auto found = entries.find(name);
        const MVValue* value = found != entries.end() ? found->second.find(key) : nullptr;
        return value != nullptr ? value->integerValue() : 0;
    };

    // Opposite phase: side used, analysed, and the local pulse estimated (silent mid, weak evidence).
    const std::vector<float> wide = interleave({left, scaled(left, -1.0f)});
    // Counts accumulate over a session, so each extraction starts from a reset and is read through
    // its own snapshot.
    MVBPMProfileResetSession();
    MVMidSideRhythmExtractor::extractFeatures(wide.data(), left.size(), 2, kSampleRate, segment, false);
    MVValue::Dictionary entries = MVBPMProfileSnapshot();
    EXPECT_EQ(countOf(entries, "side_path_used", "extraCount"), 1);
    for (const char* stage : {"midside_prep_gate", "midside_mid_multiband", "midside_side_multiband"}) {
        EXPECT_EQ(countOf(entries, stage, "count"), 1) << stage;
    }
    // Two multi-band runs, each on the core level.
    EXPECT_EQ(countOf(entries, "multiband_fft_spectrogram", "count"), 2);

    // Identical channels: no side, a count of 0 leaves no trace.
    const std::vector<float> narrow = interleave({left, left});
    MVBPMProfileResetSession();
    MVMidSideRhythmExtractor::extractFeatures(narrow.data(), left.size(), 2, kSampleRate, segment, false);
    entries = MVBPMProfileSnapshot();
    // Checked with entries.count because countOf could not tell an absent entry from one holding
    // 0.
    EXPECT_EQ(entries.count("side_path_used"), 0u);
    EXPECT_EQ(entries.count("midside_side_multiband"), 0u);
    EXPECT_EQ(countOf(entries, "midside_mid_multiband", "count"), 1);
    // The local pulse is either estimated or recorded as skipped, under different keys. The sum of
    // 1 demands exactly one of the two without fixing which.
    EXPECT_EQ(countOf(entries, "midside_local_pulse", "count")
            + countOf(entries, "midside_core_local_pulse_skipped", "extraCount"),
        1);
}

TEST(MVMidSideRhythmExtractor, FeedsTheStageProfiler)
{
    // The child gets the profiling variable in its own environment and starts with an empty
    // session, so entries from other tests cannot mix in. The filter picks just the scenario, and
    // the second flag is needed because of its disabled name.
    const MVTest::ProcessResult result = MVTest::runProcess(
        {MVTest::currentExecutablePath().string(), "--gtest_filter=MVMidSideRhythmExtractorScenario.*",
            "--gtest_also_run_disabled_tests"},
        {"MV_BPM_PROFILE=1"});
    // A failed expectation in the child makes its exit code non-zero; its output is attached so
    // that the cause shows up here.
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput << result.standardError;
}
