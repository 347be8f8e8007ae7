/*
 * Checks the calculations beneath the scrub preview with synthetic samples, without a decoder,
 * device, timer or thread. A velocity is turned into a stream rate, a preview volume and a filter
 * corner. A preview stream reads a primary and a secondary cache by absolute source frame and
 * crossfades between them when it is retargeted, while fades and high cuts work in place on
 * interleaved float blocks. Exact comparisons mark results that must match to the bit; the
 * tolerant ones leave room for rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "playback/MVAudioScrubberFilters.h"
#include "playback/MVAudioScrubberPreviewStream.h"
#include "playback/MVAudioScrubberSourceCache.h"
#include "playback/MVAudioScrubberVelocityCurves.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The frame count is widened to size_t before the multiplication, so the product is not computed
// in 32 bits. The result is interleaved, and with one value in every sample, a gain or a choice of
// cache can be read straight from the output.
std::vector<float> constantFrames(float value, uint32_t frames, uint32_t channels)
{
    return std::vector<float>(size_t(frames) * channels, value);
}

} // namespace

TEST(MVAudioScrubberVelocityCurves, StreamRateFollowsTheVelocity)
{
    struct Case {
        double velocity;
        bool idle;
        double rate;
        // Zero selects the comparison to within a few units in the last place; any other value is
        // an absolute error for rates that are only quoted to four digits.
        double tolerance;
    };
    // The table covers both sides of each threshold: 0.0005 still counts as rest and gives 1.0,
    // while 0.001 is already on the varispeed curve near its 0.46 start. The sign of the velocity
    // becomes the sign of the rate, from 0.11 on the rate stays at 3.05, and idle or NaN gives
    // 1.0.
    const Case cases[] = {
        {0.0, false, 1.0, 0},
        {0.0004, false, 1.0, 0},
        {-0.0004, false, 1.0, 0},
        {0.0005, false, 1.0, 0},
        {0.001, false, 0.4615, 0.001},
        {-0.001, false, -0.4615, 0.001},
        {0.11, false, 3.05, 0},
        {0.5, false, 3.05, 0},
        {3.0, false, 3.05, 0},
        {-0.2, false, -3.05, 0},
        {-0.11, false, -3.05, 0},
        {0.2, true, 1.0, 0},
        {-0.2, true, 1.0, 0},
        {kNaN, false, 1.0, 0},
    };
    for (const Case& c : cases) {
        const double rate = MVScrubStreamRateForVelocity(c.velocity, c.idle);
        if (c.tolerance == 0) {
            EXPECT_DOUBLE_EQ(rate, c.rate) << "velocity " << c.velocity << " idle " << c.idle;
        } else {
            EXPECT_NEAR(rate, c.rate, c.tolerance) << "velocity " << c.velocity;
        }
    }
    // The varispeed curve itself: 0.46 at rest, rising steadily to 3.05 at 0.11.
    EXPECT_DOUBLE_EQ(MVScrubVarispeedRateForVelocity(0.0), 0.46);
    double previous = 0.46;
    // A strict rise can be asked only up to 0.11, because the stream rate is flat beyond it; a
    // longer loop would compare 3.05 with itself.
    for (double v = 0.01; v <= 0.11; v += 0.01) {
        const double rate = MVScrubVarispeedRateForVelocity(v);
        EXPECT_GT(rate, previous) << v;
        previous = rate;
    }
    // 0.055 is half of 0.11, so the exponent is 0.5^1.35, about 0.392, and the rate about 0.97.
    // The curve is geometric between 0.46 and 3.05, not linear, which would give 1.755 here.
    EXPECT_NEAR(MVScrubVarispeedRateForVelocity(0.055), 0.46 * std::pow(3.05 / 0.46, std::pow(0.5, 1.35)), 1e-12);
}

TEST(MVAudioScrubberVelocityCurves, PreviewVolumeCrossfadeShapeAndTimeClamp)
{
    // The factor falls from 0.68 at rest to 0.44 at a speed of 1.1 and stays there, whatever the
    // direction. A quarter of that speed, 0.275, already takes half of the 0.24 drop and gives
    // 0.56.
    EXPECT_DOUBLE_EQ(MVScrubPreviewVolumeFactorForVelocity(0), 0.68);
    EXPECT_NEAR(MVScrubPreviewVolumeFactorForVelocity(1.1), 0.44, 1e-12);
    EXPECT_NEAR(MVScrubPreviewVolumeFactorForVelocity(-3), 0.44, 1e-12);
    EXPECT_NEAR(MVScrubPreviewVolumeFactorForVelocity(0.275), 0.68 - 0.24 * 0.5, 1e-12);
    // The user's volume is limited to 0 ... 1 before the factor is applied: 0.5 gives 0.5 * 0.68 =
    // 0.34, and 2.0 counts as 1.
    EXPECT_FLOAT_EQ(MVScrubEffectivePreviewVolume(0.5f, 0), 0.34f);
    EXPECT_FLOAT_EQ(MVScrubEffectivePreviewVolume(2.0f, 0), 0.68f);
    EXPECT_FLOAT_EQ(MVScrubEffectivePreviewVolume(-1.0f, 0), 0.0f);

    EXPECT_DOUBLE_EQ(MVShapedScrubCrossfadeProgress(0), 0);
    EXPECT_DOUBLE_EQ(MVShapedScrubCrossfadeProgress(1), 1);
    // The exponent below 1 makes the crossfade move quickly at first: halfway through, the
    // progress is already about 0.75. Input outside 0 ... 1 is clamped, so the gains derived from
    // it cannot pass their end points.
    EXPECT_DOUBLE_EQ(MVShapedScrubCrossfadeProgress(0.5), std::pow(0.5, 0.42));
    EXPECT_DOUBLE_EQ(MVShapedScrubCrossfadeProgress(-1), 0);
    EXPECT_DOUBLE_EQ(MVShapedScrubCrossfadeProgress(7), 1);

    struct Case {
        double time;
        double duration;
        double expected;
    };
    // With a positive duration, NaN and infinity end at the duration. A duration of 0 or less
    // means there is no upper limit to apply, so 5 stays 5, but negative times and NaN still
    // become 0.
    const Case cases[] = {
        {-5, 10, 0},
        {12, 10, 10},
        {kNaN, 10, 10},
        {4.5, 10, 4.5},
        {5, 0, 5},
        {-5, 0, 0},
        {kNaN, 0, 0},
        {kNaN, -1, 0},
        {std::numeric_limits<double>::infinity(), 10, 10},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(MVClampScrubTime(c.time, c.duration), c.expected) << c.time << " in " << c.duration;
    }

    EXPECT_DOUBLE_EQ(MVClampedScrubVelocity(5), 3);
    EXPECT_DOUBLE_EQ(MVClampedScrubVelocity(-5), -3);
    EXPECT_DOUBLE_EQ(MVClampedScrubVelocity(kNaN), 0);
}

TEST(MVAudioScrubberVelocityCurves, FrameCountsAtTheOutputRate)
{
    // At 48 kHz these are 10 ms, 22 ms, 1.6 s, 0.45 s and 1.8 ms; the last is 86.4 frames and
    // comes out as 86.
    EXPECT_EQ(MVScrubRetargetCrossfadeFrameCount(48000), 480u);
    EXPECT_EQ(MVScrubQueuedPreviewTargetFrameCount(48000), 1056u);
    EXPECT_EQ(MVScrubSourceCacheFrameCount(48000), 76800u);
    EXPECT_EQ(MVScrubSourceCacheLeadInFrameCount(48000), 21600u);
    EXPECT_EQ(MVScrubTransientHighCutFrameCount(48000), 86u);
    // Low rates keep the floors.
    EXPECT_EQ(MVScrubRetargetCrossfadeFrameCount(8000), 96u);
    // 22 ms at 8 kHz would be 176 frames, so the floor of 256 applies.
    EXPECT_EQ(MVScrubQueuedPreviewTargetFrameCount(8000), 256u);
    EXPECT_EQ(MVScrubSourceCacheFrameCount(1000), 2048u);
    EXPECT_EQ(MVScrubTransientHighCutFrameCount(100), 1u);
}

TEST(MVAudioScrubberSourceCache, CatmullRomPassesThroughItsControlPoints)
{
    // The third row mixes magnitudes from 1e-30 to 12345.678, so a formula that adds large terms
    // and relies on their cancelling would lose p1.
    const float points[][4] = {
        {0.1f, 0.7f, -0.3f, 0.9f},
        {-1.0f, 1.0f, -1.0f, 1.0f},
        {1e-30f, -3.25e-7f, 12345.678f, -0.5f},
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.333333f, 0.1234567f, 0.9876543f, 0.5f},
    };
    for (const auto& p : points) {
        EXPECT_EQ(MVCatmullRomInterpolate(p[0], p[1], p[2], p[3], 0.0), p[1]) << "t = 0 gives p1 exactly";
        EXPECT_FLOAT_EQ(MVCatmullRomInterpolate(p[0], p[1], p[2], p[3], 1.0), p[2]);
    }
    // A straight line is reproduced exactly, and the midpoint follows the uniform spline.
    EXPECT_FLOAT_EQ(MVCatmullRomInterpolate(0.0f, 1.0f, 2.0f, 3.0f, 0.25), 1.25f);
    // At the midpoint the uniform spline weighs the points -1, 9, 9 and -1 sixteenths, so p1 = 1
    // alone gives 9/16 = 0.5625.
    EXPECT_FLOAT_EQ(MVCatmullRomInterpolate(0.0f, 1.0f, 0.0f, 0.0f, 0.5), 0.5625f);

    const float samples[] = {1, 10, 2, 20, 3, 30}; // three stereo frames
    EXPECT_EQ(MVSampleAtClampedFrame(samples, 3, 2, -4, 0), 1.0f);
    // Frames and channels are treated differently: a frame index outside the data is moved to the
    // nearest edge, so 99 reads frame 2, while a channel outside it yields silence.
    EXPECT_EQ(MVSampleAtClampedFrame(samples, 3, 2, 1, 1), 20.0f);
    EXPECT_EQ(MVSampleAtClampedFrame(samples, 3, 2, 99, 1), 30.0f);
    EXPECT_EQ(MVSampleAtClampedFrame(samples, 3, 2, 1, 2), 0.0f) << "a channel beyond the cache reads 0";
    EXPECT_EQ(MVSampleAtClampedFrame(samples, 0, 2, 0, 0), 0.0f);
    EXPECT_EQ(MVSampleAtClampedFrame(nullptr, 3, 2, 0, 0), 0.0f);
}

TEST(MVAudioScrubberSourceCache, ReadsBetweenFramesAndRepeatsTheEdgesOutside)
{
    MVAudioScrubberSourceCache cache;
    EXPECT_EQ(cache.sampleAt(5.0, 0), 0.0f) << "an empty cache reads 0";
    std::vector<float> ramp;
    for (int i = 0; i < 100; ++i) {
        ramp.push_back(float(i));
        ramp.push_back(-float(i));
    }
    // The cache starts at source frame 1000 and holds 200 / 2 = 100 frames, so source frame 1042
    // is its frame 42. The opposite sign on channel 1 exposes any mix-up of the interleaving.
    cache.replaceContents(1000, 2, ramp);
    EXPECT_EQ(cache.frameCount(), 100u);
    EXPECT_EQ(cache.sampleAt(1000.0, 0), 0.0f);
    EXPECT_EQ(cache.sampleAt(1042.0, 1), -42.0f);
    EXPECT_FLOAT_EQ(cache.sampleAt(1042.5, 0), 42.5f);
    EXPECT_FLOAT_EQ(cache.sampleAt(1010.25, 1), -10.25f);
    EXPECT_EQ(cache.sampleAt(900.0, 0), 0.0f) << "before the cache: its first frame";
    EXPECT_EQ(cache.sampleAt(5000.0, 0), 99.0f) << "after the cache: its last frame";
    // Such a position fits no integer type, and converting it would be undefined behaviour in C++,
    // so the expected edge value depends on limiting it while it is still a double.
    EXPECT_EQ(cache.sampleAt(1e300, 0), 99.0f);
    EXPECT_EQ(cache.sampleAt(-1e300, 1), 0.0f);
    EXPECT_EQ(cache.sampleAt(1042.0, 2), 0.0f);
    cache.clear();
    EXPECT_TRUE(cache.isEmpty());
    EXPECT_EQ(cache.sampleAt(1042.0, 0), 0.0f);
}

TEST(MVAudioScrubberFilters, SafetyFadeInIsASineOverAtMostHalfTheBlock)
{
    std::vector<float> block = constantFrames(1.0f, 300, 2);
    MVApplyScrubPreviewSafetyFadeIn(block.data(), 300, 2, 48000);
    for (uint32_t i = 0; i < 134; ++i) {
        // The fade lasts 134 frames here, under the limit of 150 for a 300-frame block. Using i +
        // 1 over 135 keeps the first gain above 0 and the last below 1, so no frame of the fade is
        // wasted on silence or on full level. The comparison is exact: the gain must be computed
        // in double and rounded to float once.
        const float gain = float(std::sin(std::numbers::pi / 2.0 * double(i + 1) / 135.0));
        ASSERT_EQ(block[i * 2], gain) << i;
        ASSERT_EQ(block[i * 2 + 1], gain) << i;
    }
    for (uint32_t i = 134; i < 300; ++i) {
        ASSERT_EQ(block[i * 2], 1.0f) << i;
    }
    // The scrubber's 256-frame blocks fade in over half the block.
    std::vector<float> full = constantFrames(1.0f, 256, 1);
    MVApplyScrubPreviewSafetyFadeIn(full.data(), 256, 1, 48000);
    EXPECT_EQ(full[0], float(std::sin(std::numbers::pi / 2.0 / 129.0)));
    EXPECT_LT(full[127], 1.0f);
    EXPECT_EQ(full[128], 1.0f);

    std::vector<float> shortBlock = constantFrames(1.0f, 100, 1);
    MVApplyScrubPreviewSafetyFadeIn(shortBlock.data(), 100, 1, 48000);
    EXPECT_EQ(shortBlock[49], float(std::sin(std::numbers::pi / 2.0 * 50.0 / 51.0)));
    EXPECT_EQ(shortBlock[50], 1.0f) << "half of a 100-frame block is faded";

    std::vector<float> both = constantFrames(1.0f, 20, 1);
    // 0.005 s at 1000 Hz is 5 frames per edge, below half of the 20. The gains use sixths, so
    // frame 4 gets sin(pi/2 * 5/6); the fade-out mirrors them over frames 15 ... 19.
    MVApplyScrubPreviewEdgeFades(both.data(), 20, 1, 1000, true, true, 0.005);
    EXPECT_EQ(both[0], both[19]);
    EXPECT_EQ(both[4], float(std::sin(std::numbers::pi / 2.0 * 5.0 / 6.0)));
    EXPECT_EQ(both[5], 1.0f);
    EXPECT_EQ(both[14], 1.0f);
    EXPECT_LT(both[15], 1.0f);
}

TEST(MVAudioScrubberFilters, TransientHighCutSmoothsOnlyTheFirstFrames)
{
    // A block that starts on 0 and jumps to 1: the start is softened, frames from 86 on untouched.
    std::vector<float> block(256, 1.0f);
    // The filter takes its starting state from the first frame, so a block of ones alone would
    // leave it nothing to smooth.
    block[0] = 0.0f;
    const std::vector<float> input = block;
    MVApplyScrubTransientHighCut(block.data(), 256, 1, 48000, 0.0);
    EXPECT_EQ(block[0], 0.0f) << "the state starts at the block's first frame";
    EXPECT_GT(block[1], 0.0f);
    EXPECT_LT(block[1], 1.0f);
    // A low-pass without overshoot must climb steadily towards 1 and not pass it.
    for (uint32_t i = 2; i < 86; ++i) {
        EXPECT_GE(block[i], block[i - 1]) << i;
        EXPECT_LE(block[i], 1.0f) << i;
    }
    for (uint32_t i = 86; i < 256; ++i) {
        ASSERT_EQ(block[i], input[i]) << i;
    }
    // Faster movement puts the corner lower: the step rises more slowly.
    std::vector<float> fast = input;
    MVApplyScrubTransientHighCut(fast.data(), 256, 1, 48000, 1.1);
    EXPECT_LT(fast[1], block[1]);
    // DC passes untouched.
    std::vector<float> dc = constantFrames(0.25f, 64, 2);
    // Starting from the first frame also means that a constant signal has no dip at the start,
    // even at the highest velocity.
    MVApplyScrubTransientHighCut(dc.data(), 64, 2, 48000, 3.0);
    for (float sample : dc) {
        ASSERT_FLOAT_EQ(sample, 0.25f);
    }
    // With fewer frames than the filter's span, every frame is filtered and nothing overruns.
    std::vector<float> tiny{0.0f, 1.0f};
    MVApplyScrubTransientHighCut(tiny.data(), 2, 1, 48000, 0.0);
    EXPECT_GT(tiny[1], 0.0f);
    EXPECT_LT(tiny[1], 1.0f);
    MVApplyScrubTransientHighCut(nullptr, 10, 1, 48000, 0.0);
}

TEST(MVAudioScrubberFilters, HighCutKeepsItsStateAcrossBlocksAndDullsFastMovement)
{
    // The Nyquist-rate square wave is what a high cut must tame.
    std::vector<float> squares(512);
    for (size_t i = 0; i < squares.size(); ++i) {
        squares[i] = (i % 2) ? 0.5f : -0.5f;
    }
    // Each call uses a fresh filter and a copy of the input, so the velocities cannot influence
    // each other. The first 256 frames are left out of the peak because the filter is still
    // settling from its zeroed state.
    auto peakAfter = [&](double velocity) {
        MVScrubHighCutFilter filter;
        std::vector<float> block = squares;
        filter.apply(block.data(), 512, 1, 48000, velocity);
        float peak = 0;
        for (size_t i = 256; i < 512; ++i) {
            peak = std::max(peak, std::fabs(block[i]));
        }
        return peak;
    };
    const float slowPeak = peakAfter(0.0);
    const float fastPeak = peakAfter(1.1);
    EXPECT_LT(slowPeak, 0.5f);
    EXPECT_LT(fastPeak, slowPeak * 0.8f);

    // One block of 200 frames equals two blocks of 100: the state carries over.
    MVScrubHighCutFilter whole;
    MVScrubHighCutFilter split;
    std::vector<float> a(squares.begin(), squares.begin() + 400);
    std::vector<float> b = a;
    // Read as stereo, the alternating samples are a constant -0.5 on the left and 0.5 on the
    // right. What must carry over the cut is therefore each channel's rise from zero; lost state
    // would start it again at frame 100.
    whole.apply(a.data(), 200, 2, 48000, 0.5);
    split.apply(b.data(), 100, 2, 48000, 0.5);
    split.apply(b.data() + 200, 100, 2, 48000, 0.5);
    EXPECT_EQ(a, b);
    EXPECT_EQ(split.channelCount(), 2u);

    // Reset clears the state: the first output is a fraction of the input again.
    split.reset();
    std::vector<float> one{1.0f, 1.0f};
    split.apply(one.data(), 1, 2, 48000, 0.0);
    // The expected output shows two one-pole stages in series: the first has coefficient a1, about
    // 0.936 for a 21 kHz corner, and the second 0.92 * a1. From zeroed state an input of 1 gives
    // about 0.81.
    const double a1 = 1.0 - std::exp(-2.0 * std::numbers::pi * 21000.0 / 48000.0);
    EXPECT_FLOAT_EQ(one[0], float(a1) * float(0.92 * a1));
    // A new channel count reallocates the state zeroed.
    std::vector<float> mono{1.0f};
    // The stereo state is no longer zero after the frame above, so equal output shows that none of
    // it reached the mono state.
    split.apply(mono.data(), 1, 1, 48000, 0.0);
    EXPECT_EQ(split.channelCount(), 1u);
    EXPECT_FLOAT_EQ(mono[0], one[0]);
}

TEST(MVAudioScrubberPreviewStream, RetargetStartsOrCrossfadesAndRestartsWithinTheCrossfade)
{
    MVAudioScrubberPreviewStream stream;
    EXPECT_FALSE(stream.isInitialized());
    // Without a stream the target becomes the stream directly, with a fade-in.
    stream.retarget(1000.0, 1.0, 48000.0, 480);
    EXPECT_TRUE(stream.isInitialized());
    EXPECT_TRUE(stream.needsFadeIn());
    EXPECT_FALSE(stream.isCrossfading());
    EXPECT_EQ(stream.sourceFrame(), 1000.0);
    EXPECT_EQ(stream.pendingSourceFrame(), 1000.0);

    stream.retarget(2000.0, 3.05, 48000.0, 480);
    EXPECT_TRUE(stream.isCrossfading());
    EXPECT_EQ(stream.crossfadeRemainingFrames(), 480u);
    EXPECT_EQ(stream.crossfadeTotalFrames(), 480u);
    // During a crossfade the current frame and rate are those of the incoming stream, while
    // sourceFrame() and rate() still describe the outgoing one.
    EXPECT_EQ(stream.currentSourceFrame(), 2000.0);
    EXPECT_EQ(stream.currentRate(), 3.05);
    EXPECT_EQ(stream.sourceFrame(), 1000.0) << "the outgoing stream keeps playing";

    MVAudioScrubberSourceCache primary;
    MVAudioScrubberSourceCache secondary;
    primary.replaceContents(0, 1, constantFrames(0.2f, 48000, 1));
    secondary.replaceContents(0, 1, constantFrames(0.8f, 48000, 1));
    std::vector<float> block(100);
    // Both streams advance while they overlap: the outgoing one by 100 frames at rate 1, the
    // incoming one by 305 at 3.05.
    stream.render(block.data(), 100, 1, 48000.0, primary, secondary);
    EXPECT_EQ(stream.crossfadeRemainingFrames(), 380u);
    EXPECT_DOUBLE_EQ(stream.sourceFrame(), 1100.0);
    EXPECT_NEAR(stream.crossfadeSourceFrame(), 2000.0 + 100 * 3.05, 1e-9);

    // A second retarget within the crossfade restarts it from progress 0 against the current stream.
    stream.retarget(5000.0, -1.0, 48000.0, 480);
    // The interrupted incoming stream, by now at 2305, is discarded; the outgoing one keeps its
    // position at 1100.
    EXPECT_EQ(stream.crossfadeRemainingFrames(), 480u);
    EXPECT_EQ(stream.crossfadeSourceFrame(), 5000.0);
    EXPECT_DOUBLE_EQ(stream.sourceFrame(), 1100.0);
    std::vector<float> restart(1);
    stream.render(restart.data(), 1, 1, 48000.0, primary, secondary);
    EXPECT_FLOAT_EQ(restart[0], 0.2f) << "progress 0: only the outgoing stream";
}

TEST(MVAudioScrubberPreviewStream, CrossfadeGainsFollowTheShapedProgressAndTheIncomingStreamTakesOver)
{
    MVAudioScrubberPreviewStream stream;
    stream.start(100.0, 1.0);
    stream.retarget(30000.0, 2.0, 48000.0, 480);
    MVAudioScrubberSourceCache primary;
    MVAudioScrubberSourceCache secondary;
    // Each cache covers just its own stream's path: the outgoing one reads 100 ... 579, the
    // incoming one 30000 ... 31198. Opposite signs make the share of each visible in the sum.
    primary.replaceContents(0, 2, constantFrames(1.0f, 2000, 2));
    secondary.replaceContents(28000, 2, constantFrames(-1.0f, 4000, 2));
    std::vector<float> block(600 * 2);
    stream.render(block.data(), 600, 2, 48000.0, primary, secondary);
    for (uint32_t i = 0; i < 480; ++i) {
        // Progress uses i, not i + 1, so the first frame is purely outgoing. Cosine and sine keep
        // the summed power constant; at frame 240 the progress is about 0.747 and the output about
        // 0.39 - 0.92 = -0.54.
        const double p = std::pow(double(i) / 480.0, 0.42);
        const float expected
            = 1.0f * float(std::cos(std::numbers::pi / 2.0 * p)) + -1.0f * float(std::sin(std::numbers::pi / 2.0 * p));
        ASSERT_FLOAT_EQ(block[i * 2], expected) << i;
        ASSERT_EQ(block[i * 2 + 1], block[i * 2]) << i;
    }
    // The incoming stream took over (frame and rate) and the rest reads its cache.
    EXPECT_FALSE(stream.isCrossfading());
    EXPECT_DOUBLE_EQ(stream.rate(), 2.0);
    EXPECT_DOUBLE_EQ(stream.sourceFrame(), 30000.0 + 600 * 2.0);
    for (uint32_t i = 480; i < 600; ++i) {
        ASSERT_EQ(block[i * 2], -1.0f) << i;
    }
    // Rendering swaps the contents of the caller's two caches when the crossfade ends, so a caller
    // must not assume that the primary still covers what it did before the call.
    EXPECT_EQ(primary.startFrame(), 28000u) << "the incoming stream's cache became the primary one";
    EXPECT_EQ(secondary.startFrame(), 0u);
}

TEST(MVAudioScrubberPreviewStream, PositionsStayInsideTheMedia)
{
    MVAudioScrubberPreviewStream stream;
    stream.retarget(kNaN, 1.0, 1000.0, 96);
    EXPECT_EQ(stream.sourceFrame(), 999.0) << "NaN becomes the last frame";
    // Without the reset the next retarget would only start a crossfade, and sourceFrame() would
    // still report 999.
    stream.reset();
    stream.retarget(-50.0, -3.05, 1000.0, 96);
    EXPECT_EQ(stream.sourceFrame(), 0.0);
    MVAudioScrubberSourceCache cache;
    cache.replaceContents(0, 1, constantFrames(0.5f, 1000, 1));
    std::vector<float> block(256);
    stream.render(block.data(), 256, 1, 1000.0, cache, cache);
    EXPECT_EQ(stream.sourceFrame(), 0.0) << "backwards at the start stays at frame 0";
    stream.reset();
    stream.start(990.0, 3.05);
    // Three steps of 3.05 from 990 already pass 999, so the position must be held at the last
    // frame for the rest of the block. Both cache arguments may be the same object here because no
    // crossfade is running.
    stream.render(block.data(), 256, 1, 1000.0, cache, cache);
    EXPECT_EQ(stream.sourceFrame(), 999.0);
    // A duration of 0 makes every position frame 0.
    stream.reset();
    stream.retarget(12345.0, 1.0, 0.0, 96);
    EXPECT_EQ(stream.sourceFrame(), 0.0);
}
