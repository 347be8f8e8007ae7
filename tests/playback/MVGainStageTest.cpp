/*
 * Pins the arithmetic of the gain stage from single samples up to the choice of render path.
 * Decibels become a linear gain, the processor ramps towards it, and the transfer multiplies the
 * sample and soft-limits the product. The controller holds the locked or unlocked amount, and the
 * router uses that state to decide when the processed path may be left. Most expected values
 * follow from three numbers: a knee at 0.985, a largest boost of 20 dB and a ramp of 10 ms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "media/MVGainStage.h"
#include "playback/MVAudioPipelineRouter.h"
#include "playback/MVGainController.h"
#include "playback/MVGainProcessor.h"

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST(MVGainStage, SoftLimiterFollowsTheInverseTangentCurveAboveTheKnee)
{
    // The values fit 0.985 + 0.015 * (2 / pi) * atan((x - 0.985) / 0.015). At x = 1.0 the
    // arctangent is pi / 4, so half the headroom is used: 0.985 + 0.0075 = 0.9925.
    const struct {
        float in;
        float out;
    } cases[]
        = {{0.5f, 0.5f}, {0.985f, 0.985f}, {0.99f, 0.98807f}, {1.0f, 0.9925f}, {1.2f, 0.99933f}, {2.0f, 0.99986f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(MVSoftLimitedSample(c.in), c.out, 5e-6) << c.in;
        EXPECT_NEAR(MVSoftLimitedSample(-c.in), -c.out, 5e-6) << -c.in;
    }
    EXPECT_LE(MVSoftLimitedSample(1e30f), 1.0f);
    EXPECT_GE(MVSoftLimitedSample(-1e30f), -1.0f);
    // Infinity is treated like NaN and becomes 0, while a huge finite sample stays near full
    // scale.
    EXPECT_EQ(MVSoftLimitedSample(kNaN), 0.0f);
    EXPECT_EQ(MVSoftLimitedSample(kInf), 0.0f);
    EXPECT_EQ(MVSoftLimitedSample(-kInf), 0.0f);
    // This is 1 - 0.985f in single precision, which is measurably less than 0.015f.
    EXPECT_FLOAT_EQ(MVSoftLimiterHeadroom, 0.014999986f);
}

TEST(MVGainStage, DecibelsBecomeLinearGainsAboveTheDeadBandOnly)
{
    EXPECT_FLOAT_EQ(MVGainProcessorLinearGainForDecibels(20.0f), 10.0f);
    EXPECT_FLOAT_EQ(MVGainProcessorLinearGainForDecibels(6.0f), 1.9952623f);
    // Tiny and negative amounts give exactly 1, so callers can compare the result with unity
    // directly.
    EXPECT_EQ(MVGainProcessorLinearGainForDecibels(0.0004f), 1.0f);
    EXPECT_EQ(MVGainProcessorLinearGainForDecibels(-3.0f), 1.0f);
    EXPECT_EQ(MVGainProcessorLinearGainForDecibels(kNaN), 1.0f);
    EXPECT_EQ(MVGainProcessorLinearGainForDecibels(kInf), 1.0f);
}

TEST(MVGainStage, StateMakeClampsTheAmountAndDropsItWhenLocked)
{
    EXPECT_EQ(MVGainControllerStateMake(false, 12), (MVGainControllerState{false, 0}));
    EXPECT_EQ(MVGainControllerStateMake(true, 25), (MVGainControllerState{true, 20}));
    EXPECT_EQ(MVGainControllerStateMake(true, -3), (MVGainControllerState{true, 0}));
    EXPECT_EQ(MVGainControllerStateMake(true, kNaN), (MVGainControllerState{true, 0}));
    // Infinity counts as invalid and gives 0; it is not clamped to the 20 dB limit as 25 is.
    EXPECT_EQ(MVGainControllerStateMake(true, kInf), (MVGainControllerState{true, 0}));
    EXPECT_EQ(MVGainControllerStateMake(true, 7.5f), (MVGainControllerState{true, 7.5f}));
}

TEST(MVGainStage, TransferLeavesUnityAloneAndLimitsBoostedSamples)
{
    // Within the dead band nothing is limited, not even samples above full scale.
    EXPECT_EQ(MVGainProcessorApplyTransferToSample(1.5f, 1.0004f), 1.5f);
    EXPECT_EQ(MVGainProcessorApplyTransferToSample(-0.3f, 1.0004f), -0.3f);
    EXPECT_EQ(MVGainProcessorApplyTransferToSample(kNaN, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(MVGainProcessorApplyTransferToSample(0.4f, 2.0f), 0.8f);
    // 0.6 * 2 = 1.2, which the limiter curve bends to 0.99933; 0.4 * 2 = 0.8 stays below the knee
    // and is untouched.
    EXPECT_NEAR(MVGainProcessorApplyTransferToSample(0.6f, 2.0f), 0.99933f, 5e-6);
    EXPECT_NEAR(MVGainProcessorApplyTransferToSample(-0.6f, 2.0f), -0.99933f, 5e-6);
    // The stage never attenuates.
    EXPECT_EQ(MVGainProcessorApplyTransferToSample(0.7f, 0.5f), 0.7f);
    // An overflowing product keeps the sample's sign at full scale.
    EXPECT_EQ(MVGainProcessorApplyTransferToSample(3e38f, 10.0f), 1.0f);
    EXPECT_EQ(MVGainProcessorApplyTransferToSample(-3e38f, 10.0f), -1.0f);
    // A magnitude cannot be negative, so -0.5 gives 0 and is not mirrored as a sample would be.
    EXPECT_EQ(MVGainProcessorApplyTransferToMagnitude(-0.5f, 2.0f), 0.0f);
    EXPECT_EQ(MVGainProcessorApplyTransferToMagnitude(kNaN, 2.0f), 0.0f);
    EXPECT_FLOAT_EQ(MVGainProcessorApplyTransferToMagnitude(0.4f, 2.0f), 0.8f);
}

TEST(MVGainStage, RampTakesTenMillisecondsAndEndsExactlyOnTheTarget)
{
    MVGainProcessor processor(48000);
    int calls = 0;
    float gain = 1.0f;
    float previous = 1.0f;
    do {
        gain = processor.nextGainLinearForTargetGainLinear(10.0f);
        EXPECT_GT(gain, previous);
        previous = gain;
        ++calls;
        if (calls == 100) {
            // Asking again for the same target keeps the running ramp.
            processor.prepareRampForTargetGainLinear(10.0002f);
            EXPECT_TRUE(processor.hasActiveRamp());
        }
    } while (processor.hasActiveRamp() && calls < 10000);
    // 10 ms at 48,000 Hz is 480 frames. Had the request at call 100 restarted the ramp, the count
    // would be 580.
    EXPECT_EQ(calls, 480);
    EXPECT_EQ(gain, 10.0f);
    EXPECT_EQ(processor.nextGainLinearForTargetGainLinear(10.0f), 10.0f);

    // A target within the dead band of the current gain snaps at once.
    processor.prepareRampForTargetGainLinear(10.0004f);
    EXPECT_FALSE(processor.hasActiveRamp());
    EXPECT_EQ(processor.currentGainLinear(), 10.0004f);

    // A rate of 0 is raised to 1 Hz, where 10 ms is less than a frame; the ramp is then one frame
    // long and the first call lands on the target.
    MVGainProcessor slow(0);
    EXPECT_EQ(slow.sampleRate(), 1u);
    EXPECT_EQ(slow.nextGainLinearForTargetGainLinear(2.0f), 2.0f) << "a ramp lasts at least one frame";
}

TEST(MVGainStage, ControllerDiscardsTheAmountWhenLocked)
{
    MVGainController controller;
    EXPECT_FALSE(controller.isUnlocked());
    EXPECT_EQ(controller.gainDB(), 0.0f);
    controller.setGainDB(9.0f);
    EXPECT_EQ(controller.gainDB(), 0.0f) << "while locked the amount stays 0";
    controller.setUnlocked(true, 12.0f);
    EXPECT_EQ(controller.effectiveGainDB(), 12.0f);
    controller.setGainDB(30.0f);
    EXPECT_EQ(controller.gainDB(), 20.0f);
    controller.setUnlocked(false);
    EXPECT_EQ(controller.gainDB(), 0.0f);
    // Unlocking without an amount starts from 0: the 20 dB held before locking does not come back.
    controller.setUnlocked(true);
    EXPECT_EQ(controller.stateSnapshot(), (MVGainControllerState{true, 0.0f}));
    controller.setUnlocked(true, 5.0f);
    controller.reset();
    EXPECT_EQ(controller.stateSnapshot(), (MVGainControllerState{false, 0.0f}));
}

TEST(MVGainStage, RouterLeavesTheProcessedPathOnlyAfterTheRampBackToUnity)
{
    MVAudioPipelineRouter router(48000);
    const MVGainControllerState off = MVGainControllerStateMake(false, 0);
    const MVGainControllerState boosted = MVGainControllerStateMake(true, 6);
    router.resetWithSampleRate(48000, off);
    EXPECT_FALSE(router.shouldUseProcessedPipelineForGainState(off));
    // A reset takes over the boosted gain at once, 10^(6 / 20), with no ramp from unity.
    router.resetWithSampleRate(48000, boosted);
    EXPECT_TRUE(router.isUsingProcessedPipeline());
    EXPECT_FLOAT_EQ(router.gainProcessor().currentGainLinear(), 1.9952623f);

    // Switched off: the processed path carries the ramp down for 480 frames, then ends.
    EXPECT_TRUE(router.shouldUseProcessedPipelineForGainState(off));
    for (int frame = 0; frame < 479; ++frame) {
        router.nextRenderGainLinearForGainState(off);
        ASSERT_TRUE(router.isUsingProcessedPipeline()) << frame;
    }
    // The 480th frame is exactly 1, so the change to the plain path makes no step in level. Asking
    // which path to use took no frame of the ramp.
    EXPECT_EQ(router.nextRenderGainLinearForGainState(off), 1.0f);
    EXPECT_FALSE(router.isUsingProcessedPipeline());
    EXPECT_FALSE(router.shouldUseProcessedPipelineForGainState(off));

    MVAudioPipelineRouter zero(0);
    EXPECT_EQ(zero.sampleRate(), 1u);
}
