/*
 * Drives the whole scrubber over a generated WAV ramp, with the clock and the timer ticks under
 * the test's control. Preparing builds or reuses a decoder and an engine, beginning a scrub queues
 * the first preview, updates merely record input, and a tick retargets the stream if needed and
 * tops the queue up to 1,056 frames. renderEngine takes frames out again, so the amount it
 * consumes decides how much the next tick renders. Because the ramp ties a sample's value to its
 * source frame, position, speed and direction can be read from the output. The last tests run the
 * source cache on a real decoder and the routing provider with a real routing spec.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "media/MVFFmpegDecoder.h"
#include "playback/MVAudioScrubber.h"
#include "playback/MVAudioScrubberRoutingProvider.h"
#include "playback/MVAudioScrubberTestSupport.h"
#include "playback/MVAudioScrubberVelocityCurves.h"

using namespace MVScrubberTest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Member order matters: the scrubber is created from the clock and the provider, so both must be
// constructed before it, and reverse destruction releases the fixture's scrubber before them. The
// default 3 s file has 144,000 frames at 48 kHz.
struct Fixture {
    ManualClock clock;
    IdentityProvider provider;
    std::filesystem::path wav;
    std::shared_ptr<MVAudioScrubber> scrubber;

    explicit Fixture(double seconds = 3.0)
        : wav(writeRampWav(seconds))
        , scrubber(MVAudioScrubber::create(provider.block(), manualOptions(clock)))
    {
    }

    // Returns false both for an error and for a preparation that was refused without one, so a
    // test can simply assert on the result. The error text is evaluated only if the expectation
    // fails.
    bool prepare(float volume = 1.0f)
    {
        MVResult<bool> prepared = scrubber->prepareWithSessionSnapshot(snapshotFor(wav), volume);
        EXPECT_TRUE(prepared.ok()) << prepared.error().debugDescription();
        return prepared.ok() && prepared.value();
    }

    // The engine is read on the scrubber's own queue, and the call is synchronous, so capturing
    // the local by reference is sound. It needs a prepared scrubber, because the engine pointer is
    // used unchecked. The initial -1 lies outside the volume range and would show that nothing was
    // read.
    float engineVolume() const
    {
        float volume = -1;
        scrubber->performQueueSync([&] { volume = scrubber->engineUnlocked()->volume(); });
        return volume;
    }

    // The number of frames rendered by ticks and not yet taken by the engine's output. Like
    // engineVolume(), it needs a prepared scrubber.
    uint64_t engineBufferedFrames() const
    {
        uint64_t frames = 0;
        scrubber->performQueueSync([&] { frames = scrubber->engineUnlocked()->bufferedFrames(); });
        return frames;
    }
};

} // namespace

TEST(MVAudioScrubberSessionSnapshot, EqualityAndHashCoverURLPlanAndContract)
{
    const MVAudioOutputPlan plan = MVAudioOutputPlanMake(true, MVAudioNoSelectedChannelIndex);
    const auto contract = MVAudioPlayerDecodeContractMake(MVAudioNoSelectedChannelIndex, {}, plan);
    const auto a = MVAudioScrubberSessionSnapshot::create(MVURL::fileURLWithPath("/tmp/a.wav"), plan, contract);
    // The contract is built a second time so that a and b hold different objects with equal
    // contents: equality must compare what the contract says, not where it lives.
    const auto b = MVAudioScrubberSessionSnapshot::create(MVURL::fileURLWithPath("/tmp/a.wav"), plan,
        MVAudioPlayerDecodeContractMake(MVAudioNoSelectedChannelIndex, {}, plan));
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(a->hash(), b->hash());

    MVAudioOutputPlan other = plan;
    other.isolatesSelectedChannel = true;
    // Each of these comparisons changes one part and leaves the other two equal, so a part missing
    // from the comparison makes its line fail.
    EXPECT_FALSE(*a == *MVAudioScrubberSessionSnapshot::create(a->URL(), other, contract));
    EXPECT_FALSE(*a == *MVAudioScrubberSessionSnapshot::create(MVURL::fileURLWithPath("/tmp/b.wav"), plan, contract));
    EXPECT_FALSE(*a == *MVAudioScrubberSessionSnapshot::create(a->URL(), plan, nullptr));
    EXPECT_FALSE(*a == *MVAudioScrubberSessionSnapshot::create(std::nullopt, plan, contract));
    EXPECT_TRUE(*MVAudioScrubberSessionSnapshot::create(std::nullopt, plan, nullptr)
        == *MVAudioScrubberSessionSnapshot::create(std::nullopt, plan, nullptr));
    EXPECT_TRUE(MVAudioScrubberSessionSnapshotsEqual(nullptr, nullptr));
    EXPECT_FALSE(MVAudioScrubberSessionSnapshotsEqual(a.get(), nullptr));

    MVAudioOutputPlan flags;
    flags.routingMode = 1;
    flags.decoderOutputMode = 2;
    flags.multichannelUnlocked = true;
    flags.isolatesSelectedChannel = true;
    // Without a URL and a contract, only the plan contributes to the hash: routing mode 1 in bits
    // 24 and up, decoder output mode 2 in bits 16 and up, and the two flags as 256 and 1. The
    // fields do not overlap here, so the XOR equals their sum.
    EXPECT_EQ(MVAudioScrubberSessionSnapshot::create(std::nullopt, flags, nullptr)->hash(),
        (uint64_t(1) << 24) ^ (uint64_t(2) << 16) ^ 256u ^ 1u);
}

TEST(MVAudioScrubber, PrepareWithoutSnapshotOrURLIsRefusedWithoutAnError)
{
    Fixture fixture;
    // Having nothing to prepare is a successful result holding false, distinct from a failure.
    // Callers must look at both ok() and the value.
    MVResult<bool> none = fixture.scrubber->prepareWithSessionSnapshot(nullptr, 1.0f);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value());
    MVResult<bool> noURL = fixture.scrubber->prepareWithSessionSnapshot(
        MVAudioScrubberSessionSnapshot::create(std::nullopt, sourceLayoutPlan(), nullptr), 1.0f);
    ASSERT_TRUE(noURL.ok());
    EXPECT_FALSE(noURL.value());
    EXPECT_FALSE(fixture.scrubber->stateSnapshot().hasDecoder);
    // The refusal comes before any routing is asked for.
    EXPECT_EQ(fixture.provider.calls->load(), 0);
}

TEST(MVAudioScrubber, PreparingTwiceWithEqualSnapshotsBuildsTheDecoderAndEngineOnce)
{
    Fixture fixture;
    // The counters cover all live instances in the process, so the test compares against their
    // values at the start and not against fixed numbers.
    const uint32_t decodersBefore = MVFFmpegDecoder::liveInstanceCount();
    const uint64_t enginesBefore = MVMiniAudioEngine::liveInstanceCount();
    ASSERT_TRUE(fixture.prepare());
    MVMiniAudioEngine* firstEngine = nullptr;
    fixture.scrubber->performQueueSync([&] { firstEngine = fixture.scrubber->engineUnlocked(); });

    const MVAudioScrubberSessionSnapshotPtr equal = snapshotFor(fixture.wav);
    MVResult<bool> again = fixture.scrubber->prepareWithSessionSnapshot(equal, 0.5f);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again.value());
    MVAudioScrubberStateSnapshot state = fixture.scrubber->stateSnapshot();
    EXPECT_EQ(state.buildCount, 1u);
    EXPECT_EQ(MVFFmpegDecoder::liveInstanceCount(), decodersBefore + 1);
    EXPECT_EQ(MVMiniAudioEngine::liveInstanceCount(), enginesBefore + 1);
    // Comparing addresses is meaningful because the first engine is still alive; the live count
    // above rules out a second one.
    fixture.scrubber->performQueueSync([&] { EXPECT_EQ(fixture.scrubber->engineUnlocked(), firstEngine); });
    EXPECT_EQ(fixture.provider.calls->load(), 2) << "the reused engine is re-routed with a fresh spec";
    // Preparation hands the volume to the engine as it is. The 0.68 preview factor comes in with a
    // scrub or a later volume change.
    EXPECT_FLOAT_EQ(fixture.engineVolume(), 0.5f);
    EXPECT_EQ(state.lowpassStateChannelCount, 2u);

    // Any other snapshot rebuilds both.
    MVAudioOutputPlan stereo = MVAudioOutputPlanMake(false, MVAudioNoSelectedChannelIndex);
    const MVAudioScrubberSessionSnapshotPtr other = snapshotFor(fixture.wav, stereo);
    ASSERT_TRUE(fixture.scrubber->prepareWithSessionSnapshot(other, 1.0f).ok());
    EXPECT_EQ(fixture.scrubber->stateSnapshot().buildCount, 2u);
    // Still one more than at the start, although two have been built: the first decoder must be
    // gone by the time the rebuild returns.
    EXPECT_EQ(MVFFmpegDecoder::liveInstanceCount(), decodersBefore + 1);
    // The scrubber keeps the very snapshot object it was given, so pointer identity can be
    // checked.
    EXPECT_EQ(fixture.scrubber->preparedSessionSnapshot(), other);
}

TEST(MVAudioScrubber, PreparationErrorsAreHandedBackUnchanged)
{
    Fixture fixture;
    MVResult<bool> missing
        = fixture.scrubber->prepareWithSessionSnapshot(snapshotFor(fixture.wav.parent_path() / "missing.wav"), 1.0f);
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error().localizedDescription.empty());
    MVAudioScrubberStateSnapshot state = fixture.scrubber->stateSnapshot();
    EXPECT_FALSE(state.hasDecoder);
    EXPECT_FALSE(state.hasEngine);
    EXPECT_EQ(fixture.scrubber->preparedSessionSnapshot(), nullptr);

    // The routing provider's error: nothing is kept.
    const MVError routingError = MVError::posix(22, "no route");
    // The lambda refers to routingError by reference, so that variable has to outlive every
    // preparation made through this scrubber.
    auto failing = MVAudioScrubber::create(
        [&](const std::vector<std::string>&, uint32_t, const std::vector<std::string>&, uint32_t,
            MVAudioOutputPlan) -> MVResult<MVAudioRoutingSpecPtr> { return routingError; },
        manualOptions(fixture.clock));
    const uint64_t enginesBefore = MVMiniAudioEngine::liveInstanceCount();
    MVResult<bool> refused = failing->prepareWithSessionSnapshot(snapshotFor(fixture.wav), 1.0f);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), routingError);
    EXPECT_FALSE(failing->stateSnapshot().hasEngine);
    // A build counts only once it has succeeded, and the live engine count below shows that no
    // engine from the failed attempt remains.
    EXPECT_EQ(failing->stateSnapshot().buildCount, 0u);
    EXPECT_EQ(MVMiniAudioEngine::liveInstanceCount(), enginesBefore);

    // A failed re-route of a reused pair stops the scrubber but keeps the pair.
    bool fail = false;
    // The provider consults the flag at each call, so the same scrubber can first be built
    // normally and then be made to fail when the pair is reused.
    auto flaky = MVAudioScrubber::create(
        [&](const std::vector<std::string>& sourceKeys, uint32_t sources, const std::vector<std::string>& deviceKeys,
            uint32_t devices, MVAudioOutputPlan plan) -> MVResult<MVAudioRoutingSpecPtr> {
            if (fail) {
                return routingError;
            }
            return fixture.provider.block()(sourceKeys, sources, deviceKeys, devices, plan);
        },
        manualOptions(fixture.clock));
    ASSERT_TRUE(flaky->prepareWithSessionSnapshot(snapshotFor(fixture.wav), 1.0f).ok());
    // A running scrub is needed here; otherwise the stopped state checked below would hold even if
    // the failure stopped nothing.
    flaky->beginScrubbingAtTime(1.0, 0.0);
    ASSERT_TRUE(flaky->stateSnapshot().sessionActive);
    fail = true;
    // The snapshot equals the stored one, so this takes the reuse path, where the sole thing that
    // can fail here is the new routing.
    MVResult<bool> reroute = flaky->prepareWithSessionSnapshot(snapshotFor(fixture.wav), 1.0f);
    ASSERT_FALSE(reroute.ok());
    EXPECT_EQ(reroute.error(), routingError);
    state = flaky->stateSnapshot();
    EXPECT_FALSE(state.sessionActive);
    EXPECT_FALSE(state.previewTimerRunning);
    EXPECT_TRUE(state.hasDecoder);
    EXPECT_TRUE(state.hasEngine);
}

TEST(MVAudioScrubber, BeginQueuesAFadedInPreviewOfTheTarget)
{
    Fixture fixture;
    ASSERT_TRUE(fixture.prepare());
    // The first tick runs within this call, so the state read next already contains a filled
    // queue, although the test has not ticked.
    fixture.scrubber->beginScrubbingAtTime(1.0, 0.0);
    const MVAudioScrubberStateSnapshot state = fixture.scrubber->stateSnapshot();
    EXPECT_TRUE(state.sessionActive);
    EXPECT_TRUE(state.previewTimerRunning);
    EXPECT_TRUE(state.streamInitialized);
    // Both flags are cleared by that first tick: the fade-in has been rendered into the first
    // block and the input has been acted on.
    EXPECT_FALSE(state.needsStreamFadeIn);
    EXPECT_FALSE(state.previewDirty);
    EXPECT_EQ(state.pendingTargetTime, 1.0);
    EXPECT_EQ(state.pendingStreamSourceFrame, 48000.0);
    EXPECT_EQ(state.pendingStreamRate, 1.0);
    // The first tick started the stream at the target and crossfaded to the same frame and rate
    // (480 frames), all within the 1,056 frames queued.
    EXPECT_EQ(state.crossfadeTotalFrames, 480u);
    EXPECT_EQ(state.crossfadeRemainingFrames, 0u);
    EXPECT_DOUBLE_EQ(state.streamSourceFrame, 48000.0 + 1056.0);
    EXPECT_EQ(fixture.engineBufferedFrames(), 1056u);
    EXPECT_FLOAT_EQ(fixture.engineVolume(), 0.68f);
    // The cache holds 0.45 s before the centre of the first block's span.
    EXPECT_EQ(state.sourceCacheFrameCount, 76800u);
    // 260 source frames are needed for the first block at rate 1, so its centre lies 130 past the
    // target. The cache then starts near 48000 + 130 - 21600 = 26530.
    EXPECT_NEAR(double(state.sourceCacheStartFrame), 48000.0 + 130.0 - 21600.0, 2.0);

    // Four periods of 256 stereo frames make 1,024 of the 1,056 queued frames, so the output
    // contains nothing but preview.
    const std::vector<float> output = renderEngine(*fixture.scrubber, 4);
    ASSERT_EQ(output.size(), 1024u * 2);
    EXPECT_LT(std::fabs(output[0]), 0.01f) << "the preview fades in";
    // After the crossfade and the gate ramp: the ramp from frame 48000 at rate 1, at 0.68.
    for (uint32_t i = 520; i < 1024; ++i) {
        const float expected = 0.68f * rampValue(48000.0 + i, 144000.0);
        ASSERT_NEAR(output[i * 2], expected, 2e-5) << i;
        ASSERT_NEAR(output[i * 2 + 1], -expected, 2e-5) << i;
    }
}

TEST(MVAudioScrubber, VelocityChoosesTheStreamRateAndThePreviewLevel)
{
    struct Case {
        double velocity;
        double rate;
    };
    const Case cases[] = {{0.0004, 1.0}, {0.11, 3.05}, {0.5, 3.05}, {-0.2, -3.05}};
    Fixture fixture;
    ASSERT_TRUE(fixture.prepare(0.5f));
    for (const Case& c : cases) {
        // No stop is needed between the cases: a new begin discards the previous preview and its
        // queue, so each case again starts at 1.5 s, or frame 72000, and fills all 1,056 frames.
        fixture.scrubber->beginScrubbingAtTime(1.5, c.velocity);
        const MVAudioScrubberStateSnapshot state = fixture.scrubber->stateSnapshot();
        EXPECT_DOUBLE_EQ(state.pendingStreamRate, c.rate) << c.velocity;
        EXPECT_DOUBLE_EQ(state.streamRate, c.rate) << c.velocity;
        // 480 crossfade frames at the target, then the rest of the 1,056 at the rate.
        EXPECT_NEAR(state.streamSourceFrame, 72000.0 + 1056.0 * c.rate, 1e-6) << c.velocity;
        // The velocity lowers the preview level only when the stream runs at 1.4 times normal
        // speed or more in either direction. At 0.0004 the rate is 1, so the level is the one at
        // rest, 0.5 * 0.68 = 0.34.
        const bool fast = std::fabs(c.rate) >= 1.4;
        EXPECT_FLOAT_EQ(fixture.engineVolume(), MVScrubEffectivePreviewVolume(0.5f, fast ? c.velocity : 0.0))
            << c.velocity;
    }
    // The backward preview plays the ramp downwards.
    const std::vector<float> output = renderEngine(*fixture.scrubber, 4);
    // The last case left a rate of -3.05 in the queue. Both frames lie after the 480-frame
    // crossfade and within the 1,024 rendered, so the later one must come from an earlier, lower
    // part of the ramp.
    EXPECT_LT(output[1000 * 2], output[600 * 2]);
}

TEST(MVAudioScrubber, UpdatesSmoothTheVelocityAndTheTickFollowsThem)
{
    Fixture fixture;
    ASSERT_TRUE(fixture.prepare());
    fixture.scrubber->beginScrubbingAtTime(1.0, 0.0);
    fixture.scrubber->updateScrubTime(2.0, 1.0);
    MVAudioScrubberStateSnapshot state = fixture.scrubber->stateSnapshot();
    // Smoothing keeps 0.64 of the old value and takes 0.36 of the new one: 0.64 * 0 + 0.36 * 1 =
    // 0.36.
    EXPECT_DOUBLE_EQ(state.smoothedVelocity, 0.36);
    EXPECT_TRUE(state.previewDirty);
    EXPECT_EQ(state.pendingTargetTime, 2.0);
    fixture.scrubber->updateScrubTime(-4.0, 10.0);
    state = fixture.scrubber->stateSnapshot();
    // The input of 10 is limited to 3 before it is smoothed: 0.2304 + 1.08 = 1.3104. The time of
    // -4 is clamped to 0 in the same call.
    EXPECT_DOUBLE_EQ(state.smoothedVelocity, 0.64 * 0.36 + 0.36 * 3.0);
    EXPECT_EQ(state.pendingTargetTime, 0.0);
    EXPECT_EQ(fixture.engineBufferedFrames(), 1056u) << "updates render nothing";

    // The smoothed velocity becomes 0.64 * 1.3104 + 0.36 * 0.2, about 0.91, which is still far
    // above the 0.11 where the rate reaches 3.05.
    fixture.scrubber->updateScrubTime(2.0, 0.2);
    // Taking 1,024 frames leaves 32 queued. Without this the queue would be full, and the tick
    // could set up the crossfade but render none of it.
    renderEngine(*fixture.scrubber, 4);
    tick(*fixture.scrubber);
    state = fixture.scrubber->stateSnapshot();
    EXPECT_FALSE(state.previewDirty);
    EXPECT_EQ(state.pendingStreamSourceFrame, 96000.0);
    EXPECT_DOUBLE_EQ(state.pendingStreamRate, 3.05);
    EXPECT_EQ(state.crossfadeTotalFrames, 480u);
    EXPECT_EQ(state.crossfadeRemainingFrames, 0u);
    EXPECT_NEAR(state.streamSourceFrame, 96000.0 + 1024.0 * 3.05, 1e-6) << "the stream crossfaded to the target";
    // The level follows the smoothed velocity of about 0.91, not the last raw input of 0.2.
    EXPECT_FLOAT_EQ(fixture.engineVolume(), MVScrubEffectivePreviewVolume(1.0f, state.smoothedVelocity));
}

TEST(MVAudioScrubber, HoldingStillPlaysOnAtNormalSpeedFromWhereThePreviewStands)
{
    Fixture fixture;
    ASSERT_TRUE(fixture.prepare());
    fixture.scrubber->beginScrubbingAtTime(1.0, 0.2);
    ASSERT_DOUBLE_EQ(fixture.scrubber->stateSnapshot().streamRate, 3.05);
    renderEngine(*fixture.scrubber, 4);
    // The queue was filled with 1,056 frames at 3.05, so this is 48000 + 3220.8 = 51220.8.
    // Consuming output does not move the stream; only rendering does.
    const double before = fixture.scrubber->stateSnapshot().streamSourceFrame;

    // Idleness is judged by time since the last input on the injected clock, so without this step
    // the tick would go on scrubbing at 3.05.
    fixture.clock.advance(0.025);
    tick(*fixture.scrubber);
    MVAudioScrubberStateSnapshot state = fixture.scrubber->stateSnapshot();
    EXPECT_DOUBLE_EQ(state.pendingStreamRate, 1.0);
    // Going back to the scrub target at 48000 instead would replay more than 3,000 source frames
    // that have already been rendered.
    EXPECT_DOUBLE_EQ(state.pendingStreamSourceFrame, before) << "the target is where the preview stands";
    EXPECT_DOUBLE_EQ(state.streamRate, 1.0) << "after a crossfade from the scrub rate";
    EXPECT_DOUBLE_EQ(state.streamSourceFrame, before + 1024.0);

    // Idle at rate 1 with nothing new: no further crossfade.
    renderEngine(*fixture.scrubber, 2);
    tick(*fixture.scrubber);
    state = fixture.scrubber->stateSnapshot();
    EXPECT_EQ(state.crossfadeRemainingFrames, 0u);
    EXPECT_DOUBLE_EQ(state.streamSourceFrame, before + 1024.0 + 512.0);
    // The incoming position keeps its value from the end of a crossfade, 480 frames at rate 1
    // after its start. A new crossfade would overwrite it, which makes it a trace of whether one
    // happened.
    EXPECT_DOUBLE_EQ(state.crossfadeSourceFrame, before + 480.0) << "the last crossfade was the one to rate 1";
    // The level at rest returns although no update ever reported a velocity of 0; being idle is
    // enough.
    EXPECT_FLOAT_EQ(fixture.engineVolume(), 0.68f);
}

TEST(MVAudioScrubber, RetargetsOnInputOrDriftButNotWhileTheTargetIsWithinEightFrames)
{
    Fixture fixture;
    ASSERT_TRUE(fixture.prepare());
    fixture.scrubber->beginScrubbingAtTime(1.0, 0.0);
    // Nothing consumed: the stream stands 1,056 frames past the target, so a tick crossfades back.
    tick(*fixture.scrubber);
    // The full count shows that the crossfade was set up but not advanced, since the queue had no
    // room for another block.
    EXPECT_EQ(fixture.scrubber->stateSnapshot().crossfadeRemainingFrames, 480u);
    EXPECT_EQ(fixture.scrubber->stateSnapshot().crossfadeSourceFrame, 48000.0);

    fixture.scrubber->stop();
    fixture.scrubber->beginScrubbingAtTime(1.0, 0.0);
    // The stream stands at 48000 + 1056 = 49056, exactly 8 frames past this target. Drift alone
    // would not trigger a retarget at that distance, so the crossfade must come from the new
    // input.
    fixture.scrubber->updateScrubTime(49048.0 / 48000.0, 0.0);
    tick(*fixture.scrubber); // new input: a crossfade to 49048 (nothing rendered, the queue is full)
    EXPECT_EQ(fixture.scrubber->stateSnapshot().crossfadeRemainingFrames, 480u);
    EXPECT_EQ(fixture.scrubber->stateSnapshot().crossfadeSourceFrame, 49048.0);

    renderEngine(*fixture.scrubber, 1);
    tick(*fixture.scrubber); // no input, the target 0 frames from the incoming stream: the crossfade runs on
    // One period of 256 frames was consumed and rendered again: 480 - 256 = 224.
    EXPECT_EQ(fixture.scrubber->stateSnapshot().crossfadeRemainingFrames, 224u);
    renderEngine(*fixture.scrubber, 1);
    fixture.clock.advance(0.03);
    tick(*fixture.scrubber); // idle: the target is where the incoming stream stands, at the same rate
    const MVAudioScrubberStateSnapshot state = fixture.scrubber->stateSnapshot();
    // The second block finishes the remaining 224 frames and adds 32 at full level. Had the idle
    // tick retargeted, 480 - 256 = 224 frames would still be left.
    EXPECT_EQ(state.crossfadeRemainingFrames, 0u) << "a restarted crossfade would still be running";
    EXPECT_DOUBLE_EQ(state.streamRate, 1.0);
    EXPECT_DOUBLE_EQ(state.streamSourceFrame, 49048.0 + 512.0);
}

TEST(MVAudioScrubber, TimesPastTheEndOrNaNStartAtTheLastFrame)
{
    Fixture fixture;
    ASSERT_TRUE(fixture.prepare());
    // All three times end at the duration of 3 s. That would be frame 144000, one past the end, so
    // the stream starts at 143999; moving forwards it stays there however many frames are
    // rendered.
    for (double time : {kNaN, 99.0, 3.0}) {
        fixture.scrubber->beginScrubbingAtTime(time, 0.0);
        const MVAudioScrubberStateSnapshot state = fixture.scrubber->stateSnapshot();
        EXPECT_EQ(state.pendingTargetTime, 3.0) << time;
        EXPECT_EQ(state.pendingStreamSourceFrame, 143999.0) << time;
        EXPECT_EQ(state.streamSourceFrame, 143999.0) << time;
    }
    fixture.scrubber->beginScrubbingAtTime(-2.0, 0.0);
    EXPECT_EQ(fixture.scrubber->stateSnapshot().pendingStreamSourceFrame, 0.0);
}

TEST(MVAudioScrubber, StopDropsThePreviewAndShutdownReleasesEverything)
{
    Fixture fixture;
    fixture.scrubber->beginScrubbingAtTime(1.0, 0.0);
    EXPECT_FALSE(fixture.scrubber->stateSnapshot().sessionActive) << "nothing to scrub before preparation";

    const MVAudioScrubberSessionSnapshotPtr snapshot = snapshotFor(fixture.wav);
    ASSERT_TRUE(fixture.scrubber->prepareWithSessionSnapshot(snapshot, 1.0f).ok());
    fixture.scrubber->beginScrubbingAtTime(1.0, 0.3);
    fixture.scrubber->stop();
    MVAudioScrubberStateSnapshot state = fixture.scrubber->stateSnapshot();
    EXPECT_FALSE(state.sessionActive);
    EXPECT_FALSE(state.previewTimerRunning);
    EXPECT_FALSE(state.streamInitialized);
    // The velocity is cleared too, so the next scrub does not begin with the smoothed remains of
    // the last one.
    EXPECT_EQ(state.smoothedVelocity, 0.0);
    EXPECT_EQ(state.streamSourceFrame, 0.0);
    EXPECT_EQ(state.sourceCacheFrameCount, 0u);
    EXPECT_TRUE(state.hasDecoder);
    EXPECT_TRUE(state.hasEngine);
    EXPECT_EQ(fixture.engineBufferedFrames(), 0u) << "the queued preview is dropped at once";
    // After a stop, updates are ignored until the next begin, so late input cannot revive the
    // session.
    fixture.scrubber->updateScrubTime(2.0, 1.0);
    EXPECT_EQ(fixture.scrubber->stateSnapshot().pendingTargetTime, 0.0) << "no update without a scrub";
    // The snapshot stays with the decoder and engine, which lets the next preparation with an
    // equal one reuse them. Shutdown clears all three.
    EXPECT_EQ(fixture.scrubber->preparedSessionSnapshot(), snapshot);

    fixture.scrubber->shutdown();
    state = fixture.scrubber->stateSnapshot();
    EXPECT_FALSE(state.hasDecoder);
    EXPECT_FALSE(state.hasEngine);
    EXPECT_EQ(fixture.scrubber->preparedSessionSnapshot(), nullptr);
}

TEST(MVAudioScrubber, VolumeAndGainReachTheEngine)
{
    Fixture fixture;
    // No engine exists yet, so these settings are held by the scrubber itself and are read from
    // its state.
    fixture.scrubber->setVolumeLevel(0.5f);
    fixture.scrubber->setGainUnlocked(false, 30.0f);
    MVAudioScrubberStateSnapshot state = fixture.scrubber->stateSnapshot();
    EXPECT_EQ(state.volume, 0.5f);
    EXPECT_FALSE(state.gainUnlocked);
    EXPECT_EQ(state.gainDB, 20.0f) << "the amount is kept, clamped, while the boost is off";

    fixture.scrubber->setGainUnlocked(true, 6.0f);
    // The volume passed to the preparation replaces the 0.5 set earlier, while the stored gain is
    // carried over to the new engine.
    ASSERT_TRUE(fixture.prepare(0.25f));
    fixture.scrubber->performQueueSync([&] {
        EXPECT_EQ(
            fixture.scrubber->engineUnlocked()->currentGainStateSnapshot(), MVGainControllerStateMake(true, 6.0f));
    });
    EXPECT_FLOAT_EQ(fixture.engineVolume(), 0.25f);
    // Out of range, so it counts as 1 and the engine gets 1 * 0.68.
    fixture.scrubber->setVolumeLevel(3.0f);
    EXPECT_FLOAT_EQ(fixture.engineVolume(), 0.68f) << "the preview level at rest";
    // A NaN volume ends in silence and is not passed on to the engine.
    fixture.scrubber->setVolumeLevel(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(fixture.engineVolume(), 0.0f);
    fixture.scrubber->setGainUnlocked(false, 6.0f);
    fixture.scrubber->performQueueSync(
        [&] { EXPECT_FALSE(fixture.scrubber->engineUnlocked()->currentGainStateSnapshot().unlocked); });
}

TEST(MVAudioScrubber, RuntimeChangesReplaceTheSnapshotRerouteOrRelease)
{
    Fixture fixture;
    ASSERT_TRUE(fixture.prepare());
    ASSERT_EQ(fixture.provider.calls->load(), 1);

    // Re-route in place with a snapshot: a fresh spec, the same pair.
    const MVAudioScrubberSessionSnapshotPtr equal = snapshotFor(fixture.wav);
    // Unlike a preparation, this acts on the existing pair directly. The provider's call count
    // shows the new routing and the build count shows that nothing was rebuilt.
    fixture.scrubber->handleRuntimeChangeAction(MVMultichannelRuntimeChangeActionReroute, equal);
    EXPECT_EQ(fixture.scrubber->preparedSessionSnapshot(), equal);
    EXPECT_EQ(fixture.provider.calls->load(), 2);
    EXPECT_EQ(fixture.scrubber->stateSnapshot().buildCount, 1u);

    // Re-route without a snapshot, or no action: only the stored snapshot changes.
    fixture.scrubber->handleRuntimeChangeAction(MVMultichannelRuntimeChangeActionReroute, nullptr);
    EXPECT_EQ(fixture.scrubber->preparedSessionSnapshot(), nullptr);
    const MVAudioScrubberSessionSnapshotPtr stereo
        = snapshotFor(fixture.wav, MVAudioOutputPlanMake(false, MVAudioNoSelectedChannelIndex));
    fixture.scrubber->handleRuntimeChangeAction(MVMultichannelRuntimeChangeActionNone, stereo);
    EXPECT_EQ(fixture.scrubber->preparedSessionSnapshot(), stereo);
    EXPECT_EQ(fixture.provider.calls->load(), 2);
    EXPECT_TRUE(fixture.scrubber->stateSnapshot().hasEngine);
    // The next preparation decides against the new session: equal to it, so reused.
    ASSERT_TRUE(fixture.scrubber
                    ->prepareWithSessionSnapshot(
                        snapshotFor(fixture.wav, MVAudioOutputPlanMake(false, MVAudioNoSelectedChannelIndex)), 1.0f)
                    .ok());
    // Reuse is decided by comparing with the snapshot stored last, which the call with no action
    // had replaced, and not with the one the pair was built from.
    EXPECT_EQ(fixture.scrubber->stateSnapshot().buildCount, 1u);

    // Reload: everything goes, and the next preparation rebuilds.
    fixture.scrubber->beginScrubbingAtTime(1.0, 0.0);
    // The snapshot passed along with a reload is not kept: afterwards none is stored. That is why
    // preparing with the same object below cannot count as a reuse.
    fixture.scrubber->handleRuntimeChangeAction(MVMultichannelRuntimeChangeActionReload, stereo);
    MVAudioScrubberStateSnapshot state = fixture.scrubber->stateSnapshot();
    EXPECT_FALSE(state.hasDecoder);
    EXPECT_FALSE(state.hasEngine);
    EXPECT_FALSE(state.sessionActive);
    EXPECT_EQ(fixture.scrubber->preparedSessionSnapshot(), nullptr);
    ASSERT_TRUE(fixture.scrubber->prepareWithSessionSnapshot(stereo, 1.0f).ok());
    // The build count survives the release, so it tells how many pairs this scrubber has built in
    // total.
    EXPECT_EQ(fixture.scrubber->stateSnapshot().buildCount, 2u);
}

// The arguments after the decoder are the position, the rate and the number of output frames. With
// margins of 4,800 frames on both sides, a cache is kept as long as it covers the widened span;
// otherwise it is refilled from 21,600 frames before the span's centre, leaving room for many
// blocks before the next decode.
TEST(MVAudioScrubberSourceCache, RefillsAroundTheNeededSpanOnlyWhenItLeavesTheCache)
{
    const std::filesystem::path wav = writeRampWav(3.0);
    MVResult<std::unique_ptr<MVFFmpegDecoder>> decoder = MVFFmpegDecoder::create(
        wav, MVAudioPlayerDecodeContractMake(MVAudioNoSelectedChannelIndex, {}, sourceLayoutPlan()));
    ASSERT_TRUE(decoder.ok()) << decoder.error().debugDescription();
    MVAudioScrubberSourceCache cache;
    EXPECT_FALSE(cache.ensure(nullptr, 0, 1, 260));

    // Span 48000 ... 48260 with 0.1 s margins: 43200 ... 53064, centre 48132.
    ASSERT_TRUE(cache.ensure(decoder.value().get(), 48000.0, 1.0, 260));
    EXPECT_EQ(cache.startFrame(), 48132u - 21600u);
    EXPECT_EQ(cache.frameCount(), 76800u);
    EXPECT_EQ(cache.channelCount(), 2u);
    EXPECT_NEAR(cache.sampleAt(50000.5, 0), rampValue(50000.5, 144000), 1e-6);
    EXPECT_NEAR(cache.sampleAt(50000.0, 1), -rampValue(50000, 144000), 1e-6);

    // Inside the margins: no refill. Within 0.1 s of the edge: a refill centred on the span.
    const uint64_t start = cache.startFrame();
    // The boundary case: the position less the 4,800-frame margin is exactly the cache's first
    // frame, which still counts as inside.
    ASSERT_TRUE(cache.ensure(decoder.value().get(), double(start) + 4800.0, 1.0, 260));
    EXPECT_EQ(cache.startFrame(), start);
    ASSERT_TRUE(cache.ensure(decoder.value().get(), double(start) + 4000.0, 1.0, 260));
    EXPECT_EQ(cache.startFrame(), start + 4000 + 132 - 21600);
    // Near the end a full cache ends at the media's end.
    ASSERT_TRUE(cache.ensure(decoder.value().get(), 143500.0, 1.0, 260));
    // Starting 21,600 frames before the centre would leave most of the cache past the end. The
    // start is pulled back to 67200, so the cache still holds its full 76,800 frames.
    EXPECT_EQ(cache.startFrame(), 144000u - 76800u);
    EXPECT_EQ(cache.frameCount(), 76800u);
    EXPECT_NEAR(cache.sampleAt(143999, 0), rampValue(143999, 144000), 1e-6);
    // Backwards: the span reaches below the position (60000 − 793 ... 60000, margins 54407 ... 64804).
    ASSERT_TRUE(cache.ensure(decoder.value().get(), 60000.0, -3.05, 260));
    // The span's centre is (54407 + 64804) / 2 = 59605.5, rounded to 59606. For backward play it
    // lies below the position, so the lead-in reaches further in the direction of travel.
    EXPECT_EQ(cache.startFrame(), 59606u - 21600u);
    EXPECT_NEAR(cache.sampleAt(59000.25, 0), rampValue(59000.25, 144000), 1e-6);
}

TEST(MVAudioScrubberSourceCache, ShortMediaStartsFromTheLeadInAndHoldsEverythingToTheEnd)
{
    const std::filesystem::path wav = writeRampWav(1.0);
    MVResult<std::unique_ptr<MVFFmpegDecoder>> decoder = MVFFmpegDecoder::create(
        wav, MVAudioPlayerDecodeContractMake(MVAudioNoSelectedChannelIndex, {}, sourceLayoutPlan()));
    ASSERT_TRUE(decoder.ok());
    MVAudioScrubberSourceCache cache;
    ASSERT_TRUE(cache.ensure(decoder.value().get(), 40000.0, 1.0, 260));
    // Span 40000 ... 40260 → 35200 ... 45064, centre 40132.
    EXPECT_EQ(cache.startFrame(), 40132u - 21600u);
    // The media is shorter than a full cache, so the start is not pulled back to fill it: 48000 -
    // 18532 = 29468 frames remain.
    EXPECT_EQ(cache.frameCount(), 48000u - (40132u - 21600u));
    EXPECT_TRUE(cache.reachesEnd());
    // Reading up to the very end needs no further refill.
    ASSERT_TRUE(cache.ensure(decoder.value().get(), 47990.0, 1.0, 260));
    EXPECT_EQ(cache.startFrame(), 40132u - 21600u);
    // At the start: from frame 0.
    ASSERT_TRUE(cache.refillAround(decoder.value().get(), 1000.0));
    EXPECT_EQ(cache.startFrame(), 0u);
    EXPECT_EQ(cache.frameCount(), 48000u);
    EXPECT_NEAR(cache.sampleAt(12345.5, 0), rampValue(12345.5, 48000), 1e-6);
}

TEST(MVAudioScrubberRoutingProvider, RoutesThePreviewLikePlayback)
{
    MVAudioScrubberRoutingSpecProvider provider = MVAudioScrubberPlaybackRoutingSpecProvider();
    const MVAudioOutputPlan stereo = MVAudioOutputPlanMake(false, MVAudioNoSelectedChannelIndex);
    MVResult<MVAudioRoutingSpecPtr> spec = provider({"L", "R"}, 2, {"L", "R"}, 2, stereo);
    ASSERT_TRUE(spec.ok()) << spec.error().debugDescription();
    ASSERT_TRUE(spec.value());
    EXPECT_EQ(spec.value()->sourceChannelCount, 2u);
    EXPECT_EQ(spec.value()->deviceChannelCount, 2u);
    // With equal layouts each source channel goes to the device channel of the same name at unity
    // gain, and nothing leaks across.
    EXPECT_EQ(spec.value()->gain(0, 0), 1.0f);
    EXPECT_EQ(spec.value()->gain(1, 1), 1.0f);
    EXPECT_EQ(spec.value()->gain(0, 1), 0.0f);

    EXPECT_FALSE(provider({}, 0, {"L", "R"}, 2, stereo).ok()) << "no source channels: the builder's error";
    // The optional callback is asked when a spec is requested; an answer of false gives an error
    // instead of a spec.
    MVAudioScrubberRoutingSpecProvider orphaned = MVAudioScrubberPlaybackRoutingSpecProvider([] { return false; });
    EXPECT_FALSE(orphaned({"L", "R"}, 2, {"L", "R"}, 2, stereo).ok());

    // The scrubber prepares with it on the null device.
    ManualClock clock;
    auto scrubber = MVAudioScrubber::create(provider, manualOptions(clock));
    const std::filesystem::path wav = writeRampWav(0.5);
    MVResult<bool> prepared = scrubber->prepareWithSessionSnapshot(snapshotFor(wav, stereo), 1.0f);
    ASSERT_TRUE(prepared.ok()) << prepared.error().debugDescription();
    scrubber->performQueueSync([&] {
        MVAudioRoutingSpecPtr applied = scrubber->engineUnlocked()->appliedRoutingSpecSnapshot();
        // A fatal assertion in a lambda leaves only the lambda. That is enough here, since it
        // protects the two dereferences that follow.
        ASSERT_TRUE(applied);
        EXPECT_EQ(applied->gain(0, 0), 1.0f);
        EXPECT_EQ(applied->gain(1, 1), 1.0f);
    });
}
