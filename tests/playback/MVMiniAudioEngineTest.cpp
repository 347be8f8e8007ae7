/*
 * Drives a playback engine on the null device by hand and checks each sample it puts out, along
 * with its counters and meters. Tests queue PCM, apply a routing spec, call start and then render
 * whole periods; start alone produces nothing, because sound moves only when a period is rendered.
 * Output is the product of several stages: routing, boost with limiter, volume, the 5 ms gate for
 * start and pause, and the 2 s fade for topology changes. Constant input makes each stage readable
 * as a plain factor. Meters are taken before routing, so they read even when the output is silent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "MVPlaybackTestSupport.h"
#include "playback/MVMiniAudioEngineRoleKeys.h"
#include "playback/MVMiniAudioEngineTestSeam.h"

using namespace MVPlaybackTest;

namespace {

const std::vector<MVAudioChannel> kStereo{MVAudioChannelPosition::FrontLeft, MVAudioChannelPosition::FrontRight};
const std::vector<MVAudioChannel> kMono{MVAudioChannelPosition::Mono};
constexpr uint32_t kPeriod = MVMiniAudioEngine::kDevicePeriodFrames;

// Largest absolute sample over all channels; 0 for an empty buffer, so a caller that expects
// silence must know that something was rendered.
float maxAbs(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float sample : samples) {
        peak = std::max(peak, std::fabs(sample));
    }
    return peak;
}

// A stereo engine playing DC 0.25 on the left channel through the identity.
std::unique_ptr<MVMiniAudioEngine> leftDCEngine(bool applySpec = true)
{
    const std::vector<std::string> keys{"L", "R"};
    std::unique_ptr<MVMiniAudioEngine> engine = makeEngine(2, kStereo, 8.0, &keys);
    if (!engine) {
        return nullptr;
    }
    if (applySpec) {
        // The test's own handle on the spec ends with this statement, so later periods depend on
        // what the engine holds itself.
        engine->applyRoutingSpec(identitySpec(*engine).get());
    }
    // One second of interleaved stereo, 48,000 frames, well inside the 8 s ring buffer. Tests that
    // render a few periods of 256 frames never run it dry.
    const std::vector<float> frames = dc({0.25f, 0.0f}, 48000);
    engine->enqueuePCMFrames(frames.data(), 48000);
    EXPECT_FALSE(engine->start().has_value());
    return engine;
}

} // namespace

TEST(MVMiniAudioEngine, ConstructionSizesTheRingBufferRampsAndHistoryFromTheRate)
{
    // Other engines may exist in the process, so the count is compared with a baseline. The inner
    // scope destroys the engine before the second comparison.
    const uint64_t before = MVMiniAudioEngine::liveInstanceCount();
    {
        std::unique_ptr<MVMiniAudioEngine> engine = makeEngine(2, kStereo, 8.0);
        ASSERT_TRUE(engine);
        EXPECT_EQ(MVMiniAudioEngine::liveInstanceCount(), before + 1);
        // At 48,000 Hz: 8 s of ring buffer is 384,000 frames, the 5 ms gate 240, the 2 s
        // transition 96,000, and 100 ms of history 4,800.
        EXPECT_EQ(engine->ringBufferCapacityFrames(), 384000u);
        EXPECT_EQ(engine->gateRampFrameCount(), 240u);
        EXPECT_EQ(engine->outputTransitionRampFrameCount(), 96000u);
        EXPECT_EQ(engine->recentOutputHistoryCapacityFrames(), 4800u);
        EXPECT_EQ(engine->deviceChannelCount(), 2u);
        EXPECT_EQ(engine->deviceChannelRoleKeys(), (std::vector<std::string>{"L", "R"}));
        EXPECT_EQ(engine->sourceChannelRoleKeys(), (std::vector<std::string>{"CH1", "CH2"}));
        EXPECT_EQ(engine->writableFrames(), 384000u);
        EXPECT_EQ(engine->volume(), 1.0f);
        EXPECT_TRUE(engine->isSilent());
        EXPECT_TRUE(engine->waitForSilenceWithTimeout(0.0)) << "a new engine counts as silent";
        EXPECT_NEAR(engine->shutdownDrainDuration(), 256.0 * 4 / 48000, 1e-12);
        EXPECT_DOUBLE_EQ(engine->recommendedStartupPrimeDurationSeconds(), 0.045);
        EXPECT_EQ(MVMiniAudioEngine::outputTopologyTransitionDuration(), 2.0);
    }
    EXPECT_EQ(MVMiniAudioEngine::liveInstanceCount(), before);

    // Small requests meet lower limits. 0 channels become 1; 0.2 s at 8,000 Hz is 1,600 frames,
    // raised to 16,384; the 5 ms gate is 40, raised to 128; 100 ms of history is 800, raised to
    // 2,048. The 2 s transition, 16,000 frames, is long enough to stay as computed.
    std::unique_ptr<MVMiniAudioEngine> small = makeEngine(0, kMono, 0.2, nullptr, 8000);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->channels(), 1u);
    EXPECT_EQ(small->ringBufferCapacityFrames(), 16384u);
    EXPECT_EQ(small->gateRampFrameCount(), 128u);
    EXPECT_EQ(small->outputTransitionRampFrameCount(), 16000u);
    EXPECT_EQ(small->recentOutputHistoryCapacityFrames(), 2048u);
    EXPECT_EQ(small->deviceChannelRoleKeys(), (std::vector<std::string>{"M"}));

    MVMiniAudioEngine::Options options;
    options.backend = MVAudioBackend::Null;
    options.manualStepping = true;
    options.hasOutputDevice = true;
    // 1e12 s at 48,000 Hz would need 4.8e16 frames. Creation must report this as an error result
    // and not throw or return an engine without a buffer.
    MVResult<std::unique_ptr<MVMiniAudioEngine>> huge = MVMiniAudioEngine::create(2, 48000, 1e12, nullptr, options);
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error().domain, "com.morvane.miniaudio");
    EXPECT_EQ(huge.error().localizedDescription, "无法初始化音频缓冲区。");
}

TEST(MVMiniAudioEngine, GateOpensLinearlyOverFiveMillisecondsThenHoldsTheSignal)
{
    std::unique_ptr<MVMiniAudioEngine> engine = leftDCEngine();
    ASSERT_TRUE(engine);
    const std::vector<float> out = render(*engine, 4);
    // The gain at frame f is (f + 1) / 240, so the first sample already carries 1/240 of the
    // signal and frame 119 is at half level, 0.125. From frame 240 the match must be exact: an
    // open gate leaves no rounding behind.
    for (uint32_t frame = 0; frame < 4 * kPeriod; ++frame) {
        const float left = out[2 * frame];
        if (frame < 239) {
            ASSERT_NEAR(left, 0.25f * float(frame + 1) / 240.0f, 1e-6f) << frame;
        } else if (frame >= 240) {
            ASSERT_EQ(left, 0.25f) << frame;
        }
        // The right channel must stay at exactly 0, which shows that the identity routing leaks
        // nothing across.
        ASSERT_EQ(out[2 * frame + 1], 0.0f) << frame;
    }
    // Frames consumed while the gate is still opening count as played, so the two counters always
    // add up to what was queued here.
    EXPECT_EQ(engine->playedFrames(), 4 * kPeriod);
    EXPECT_EQ(engine->bufferedFrames(), 48000 - 4 * kPeriod);
    EXPECT_FALSE(engine->isSilent());
    EXPECT_FALSE(engine->debugAwaitingFirstAudibleOutput());
    EXPECT_GE(engine->debugLastStartToFirstAudibleOutputSeconds(), 0.0);

    engine->setVolumeLevel(0.5f);
    // Volume has no ramp: the very first sample of the next period is 0.25 * 0.5.
    EXPECT_EQ(render(*engine, 1)[0], 0.125f);
    engine->setVolumeLevel(7.0f);
    EXPECT_EQ(engine->volume(), 1.0f);
    engine->setVolumeLevel(std::nanf(""));
    // NaN ends as 0, the quiet end of the range, while 7 is clamped to 1.
    EXPECT_EQ(engine->volume(), 0.0f);
}

TEST(MVMiniAudioEngine, BoostRampsToItsGainAndTheLimiterKeepsItBelowFullScale)
{
    std::unique_ptr<MVMiniAudioEngine> engine = leftDCEngine();
    ASSERT_TRUE(engine);
    // 512 frames take the engine past the 240-frame gate, so later level changes come from the
    // boost alone.
    render(*engine, 2);
    engine->setGainUnlocked(true, 6.0f);
    std::vector<float> out = render(*engine, 3);
    // 10 ms of ramp (480 frames), then the boosted level.
    EXPECT_GT(out[2 * 100], 0.25f);
    EXPECT_LT(out[2 * 100], 0.49881557f);
    // 0.25 * 10^(6 / 20) = 0.25 * 1.9952623 = 0.49881557. Frame 600 lies after the 480-frame ramp,
    // frame 100 within it.
    EXPECT_FLOAT_EQ(out[2 * 600], 0.49881557f);
    EXPECT_FLOAT_EQ(out[2 * (3 * kPeriod - 1)], 0.49881557f);

    engine->setGainUnlocked(true, 20.0f);
    out = render(*engine, 8);
    const float peak = maxAbs(out);
    // 20 dB asks for 0.25 * 10 = 2.5. The limiter curve brings that to about 0.9999, whereas a
    // hard clip would give exactly 1.
    EXPECT_LT(peak, 1.0f) << "limited by the soft limiter, not clipped by the device";
    EXPECT_GT(peak, 0.999f);

    // Switched off, the level returns to the plain path's exact value after the ramp.
    engine->setGainUnlocked(false, 20.0f);
    out = render(*engine, 3);
    // The last of 768 frames is past the 480-frame ramp, so the comparison can be exact. The 20 dB
    // passed along with the lock is discarded.
    EXPECT_EQ(out[2 * (3 * kPeriod - 1)], 0.25f);
    EXPECT_EQ(engine->currentGainStateSnapshot(), (MVGainControllerState{false, 0.0f}));
}

TEST(MVMiniAudioEngine, WithoutAFittingSpecTheOutputIsSilentButTheMetersRead)
{
    std::unique_ptr<MVMiniAudioEngine> engine = leftDCEngine(false);
    ASSERT_TRUE(engine);
    std::vector<float> out = render(*engine, 4);
    EXPECT_EQ(maxAbs(out), 0.0f);
    std::map<std::string, float> levels = engine->sourceChannelMeterLevelsByRoleKey();
    // Index access inserts 0 for a missing key, so the 0 read for the right channel would not by
    // itself prove that the key exists.
    EXPECT_NEAR(levels["L"], 0.25f, 1e-6f);
    EXPECT_EQ(levels["R"], 0.0f);

    // A spec for another device width is refused: still silent, keys stay the engine's own.
    const float gains[3] = {1, 1, 1};
    MVAudioRoutingSpecPtr wrong
        = MVAudioRoutingSpecCreate(1, 3, std::vector<std::string>{"C"}, std::vector<std::string>{}, gains);
    engine->applyRoutingSpec(wrong.get());
    out = render(*engine, 2);
    EXPECT_EQ(maxAbs(out), 0.0f);
    MVAudioRoutingSpecPtr applied = engine->appliedRoutingSpecSnapshot();
    ASSERT_TRUE(applied);
    // The refused spec had 1 source and 3 device channels. What is applied has the engine's own 2
    // by 2 shape with all gains 0, so readers of the snapshot never see a foreign size.
    EXPECT_EQ(applied->sourceChannelCount, 2u);
    EXPECT_EQ(applied->sourceRoleKeys, (std::vector<std::string>{"L", "R"}));
    EXPECT_EQ(applied->matrix, std::vector<float>(4, 0.0f));
    EXPECT_NEAR(engine->sourceChannelMeterLevelsByRoleKey()["L"], 0.25f, 1e-6f);

    // A fitting spec whose keys have the wrong count routes, but keeps the engine's keys.
    const float identity[4] = {1, 0, 0, 1};
    MVAudioRoutingSpecPtr fits
        = MVAudioRoutingSpecCreate(2, 2, std::vector<std::string>{"C"}, std::vector<std::string>{}, identity);
    engine->applyRoutingSpec(fits.get());
    out = render(*engine, 1);
    EXPECT_GT(maxAbs(out), 0.0f);
    applied = engine->appliedRoutingSpecSnapshot();
    EXPECT_EQ(applied->sourceRoleKeys, (std::vector<std::string>{"L", "R"}));
    EXPECT_EQ(applied->deviceRoleKeys, (std::vector<std::string>{"L", "R"}));
    MVAudioRoutingSpecPtr execution = engine->executionRoutingSpecSnapshot();
    ASSERT_TRUE(execution);
    // The execution and applied specs are compared field by field as one tuple, so a difference in
    // shape, keys or gains fails the check.
    EXPECT_EQ(std::tie(execution->sourceChannelCount, execution->deviceChannelCount, execution->sourceRoleKeys,
                  execution->deviceRoleKeys, execution->matrix),
        std::tie(applied->sourceChannelCount, applied->deviceChannelCount, applied->sourceRoleKeys,
            applied->deviceRoleKeys, applied->matrix));

    // Keys of the right count become the applied keys that the meters use.
    MVAudioRoutingSpecPtr renamed
        = MVAudioRoutingSpecCreate(2, 2, std::vector<std::string>{"LS", "RS"}, std::vector<std::string>{}, identity);
    engine->applyRoutingSpec(renamed.get());
    render(*engine, 1);
    levels = engine->sourceChannelMeterLevelsByRoleKey();
    // The new keys replace the old ones. A map that still held the left channel's former key would
    // show a meter that no longer moves.
    EXPECT_EQ(levels.count("LS"), 1u);
    EXPECT_EQ(levels.count("L"), 0u);
    // A null spec removes the routing and silences the output, although frames are still queued.
    engine->applyRoutingSpec(nullptr);
    EXPECT_EQ(maxAbs(render(*engine, 1)), 0.0f);
}

TEST(MVMiniAudioEngine, UnderrunCountsEachShortCallbackAndTheTailDecaysToZero)
{
    std::unique_ptr<MVMiniAudioEngine> engine = makeEngine(1, kMono);
    ASSERT_TRUE(engine);
    engine->applyRoutingSpec(identitySpec(*engine).get());
    std::vector<float> frames = dc({0.5f}, 2 * kPeriod);
    engine->enqueuePCMFrames(frames.data(), 2 * kPeriod);
    ASSERT_FALSE(engine->start().has_value());
    // Exactly the two queued periods are played. The buffer is empty afterwards, but no callback
    // has yet come up short.
    render(*engine, 2);
    EXPECT_EQ(engine->renderUnderrunCount(), 0u);

    const std::vector<float> tail = render(*engine, 1);
    EXPECT_EQ(engine->renderUnderrunCount(), 1u);
    // The whole period was missing, so all 256 frames count, while the callback counts once
    // however many frames it lacks.
    EXPECT_EQ(engine->renderUnderrunFrames(), kPeriod);
    // The product of (1 - m / 240) falls far below the straight line (and reaches the
    // denormal range, flushed to 0, well before the last step).
    EXPECT_FLOAT_EQ(tail[0], 0.5f * (1.0f - 1.0f / 240.0f));
    EXPECT_GT(tail[100], 0.0f);
    float previous = 0.5f;
    // The gate falls by 1/240 per frame and scales the previous output sample, not the last real
    // one. So the first value is 0.5 * 239/240 = 0.49792 and the second 0.49792 * 238/240 =
    // 0.49377, already under the straight line's 0.49583. The first value lies on the line, hence
    // the strict check from k = 2.
    for (uint32_t k = 1; k < 240; ++k) {
        const float value = tail[k - 1];
        ASSERT_LE(value, previous) << k;
        if (k >= 2) {
            ASSERT_LT(value, 0.5f * (1.0f - float(k) / 240.0f)) << "faster than a straight line at " << k;
        }
        previous = value;
    }
    // At the 240th step the factor is 0, so silence from here on is exact.
    for (uint32_t frame = 239; frame < kPeriod; ++frame) {
        ASSERT_EQ(tail[frame], 0.0f) << frame;
    }
    // Silence is judged by the last callback as a whole. This one began with the tail, so only the
    // next, all-zero one makes the engine silent.
    EXPECT_FALSE(engine->isSilent());

    EXPECT_EQ(maxAbs(render(*engine, 1)), 0.0f);
    EXPECT_EQ(engine->renderUnderrunCount(), 2u);
    EXPECT_EQ(engine->renderUnderrunFrames(), 2 * kPeriod);
    EXPECT_TRUE(engine->isSilent());

    // Data arriving later fades in from 0.
    engine->enqueuePCMFrames(frames.data(), 2 * kPeriod);
    const std::vector<float> resumed = render(*engine, 1);
    // The underrun closed the gate, so it reopens from 0 and the new data does not start with a
    // click.
    EXPECT_NEAR(resumed[0], 0.5f / 240.0f, 1e-7f);
    EXPECT_EQ(resumed[kPeriod - 1], 0.5f);
    EXPECT_EQ(engine->renderUnderrunCount(), 2u);

    // Paused, an empty buffer is no underrun.
    engine->pause();
    render(*engine, 3);
    // The baseline is read after three callbacks, 768 frames, so the 240-frame closing fade is
    // over before the counts are compared.
    const uint64_t underruns = engine->renderUnderrunCount();
    render(*engine, 3);
    EXPECT_EQ(engine->renderUnderrunCount(), underruns);
}

TEST(MVMiniAudioEngine, PauseClosesTheGateWithinFiveMillisecondsAndStartReopensIt)
{
    std::unique_ptr<MVMiniAudioEngine> engine = leftDCEngine();
    ASSERT_TRUE(engine);
    render(*engine, 2);
    const uint64_t played = engine->playedFrames();
    engine->pause();
    std::vector<float> out = render(*engine, 1);
    // The gate needs 240 steps and the last one reaches gain 0, so a count of 239 or 240 frames is
    // accepted.
    const uint64_t consumed = engine->playedFrames() - played;
    EXPECT_GE(consumed, 239u);
    EXPECT_LE(consumed, 240u);
    // The fade starts on the first sample after the pause, at 239/240 of the level.
    EXPECT_NEAR(out[0], 0.25f * 239.0f / 240.0f, 1e-6f);
    for (uint32_t frame = 240; frame < kPeriod; ++frame) {
        ASSERT_EQ(out[2 * frame], 0.0f) << frame;
    }
    EXPECT_FALSE(engine->waitForSilenceWithTimeout(0.25)) << "the closing callback was audible";
    // Silence needs a callback that is quiet from start to end, so another period has to run
    // before the wait can succeed.
    render(*engine, 2);
    EXPECT_TRUE(engine->isSilent());
    EXPECT_TRUE(engine->waitForSilenceWithTimeout(0.25));
    EXPECT_TRUE(engine->waitForSilenceWithTimeout(-1.0)) << "a negative time-out returns once silent";
    EXPECT_EQ(engine->playedFrames(), played + consumed) << "nothing is consumed while paused";

    ASSERT_FALSE(engine->start().has_value());
    out = render(*engine, 1);
    EXPECT_NEAR(out[0], 0.25f / 240.0f, 1e-7f);
    // Frame 250 is past the 240-frame reopening, so the level is exact again.
    EXPECT_EQ(out[2 * 250], 0.25f);
}

TEST(MVMiniAudioEngine, TopologyChangeFadesOutOverTwoSecondsKeepsTheQueueAndFadesBackIn)
{
    std::unique_ptr<MVMiniAudioEngine> engine = makeEngine(1, kMono);
    ASSERT_TRUE(engine);
    engine->applyRoutingSpec(identitySpec(*engine).get());
    const std::vector<float> frames = dc({0.5f}, 200000);
    engine->enqueuePCMFrames(frames.data(), 200000);
    ASSERT_FALSE(engine->start().has_value());
    render(*engine, 2);

    EXPECT_FALSE(engine->prepareForOutputTopologyChange()) << "in manual mode the wait answers at once";
    const uint64_t bufferedBefore = engine->bufferedFrames();
    // 376 periods are 96,256 frames, just enough to hold the 96,000-frame fade and show some
    // silence after it.
    const std::vector<float> fade = render(*engine, 376);
    // A straight fade from 1 to 0 over 96,000 frames.
    for (uint32_t frame = 0; frame < 95000; frame += 997) {
        // 1 / 96,000 subtracted frame by frame in single precision drifts a little.
        ASSERT_NEAR(fade[frame], 0.5f * (1.0f - float(frame + 1) / 96000.0f), 1e-3f) << frame;
    }
    // Frames are consumed only while the fade is open. The rounding drift can move its end a
    // little, hence the tolerance of 200 frames.
    const uint64_t consumed = bufferedBefore - engine->bufferedFrames();
    EXPECT_NEAR(double(consumed), 96000.0, 200.0) << consumed;
    for (size_t frame = 96000; frame < fade.size(); ++frame) {
        ASSERT_EQ(fade[frame], 0.0f) << frame;
    }
    // About 103,500 of the 200,000 frames remain, which is enough for the whole fade back in. If
    // the closed engine kept consuming, that fade would run dry.
    const uint64_t held = engine->bufferedFrames();
    render(*engine, 20);
    EXPECT_EQ(engine->bufferedFrames(), held);
    EXPECT_EQ(engine->renderUnderrunCount(), 0u) << "a closed transition is no underrun";
    EXPECT_TRUE(engine->waitForSilenceWithTimeout(2.35));

    engine->finishOutputTopologyChangeResumingOutput(true);
    const std::vector<float> back = render(*engine, 376);
    // The fade back in also takes 96,000 frames: the last frame of the first period is at
    // 256/96,000 of the level, and the frame at index 48,000 is about halfway.
    EXPECT_NEAR(back[kPeriod - 1], 0.5f * 256.0f / 96000.0f, 1e-5f);
    EXPECT_NEAR(back[48000], 0.5f * 48001.0f / 96000.0f, 1e-3f);
    // The final frame, 96,255, lies after the fade and must carry the exact input value.
    EXPECT_EQ(back.back(), 0.5f);
}

TEST(MVMiniAudioEngine, MetersDecayAt150DecibelsPerSecondAndMergeByRoleKey)
{
    std::unique_ptr<MVMiniAudioEngine> engine = makeEngine(1, kMono);
    ASSERT_TRUE(engine);
    std::vector<float> peak(kPeriod, 0.0f);
    // A single full-scale sample in the period sets the meter to 1: it takes the peak without
    // averaging. No spec is applied, since metering does not depend on routing.
    peak[10] = 1.0f;
    engine->enqueuePCMFrames(peak.data(), kPeriod);
    ASSERT_FALSE(engine->start().has_value());
    render(*engine, 1);
    EXPECT_EQ(engine->sourceChannelMeterLevelsByRoleKey()["CH1"], 1.0f);
    int callbacks = 0;
    while (engine->sourceChannelMeterLevelsByRoleKey()["CH1"] > 0.0f && callbacks < 1000) {
        render(*engine, 1);
        ++callbacks;
    }
    // One period lasts 256 / 48,000 s, so the meter falls by 150 * 256 / 48,000 = 0.8 dB per
    // callback. From 0 dB it reaches the -60 dB floor after 60 / 0.8 = 75 callbacks; rounding
    // there may take one more.
    EXPECT_GE(callbacks, 75);
    EXPECT_LE(callbacks, 76);

    // The third argument is the previous level and the fourth the new peak. With no new peak, one
    // period takes 0.8 dB off the level.
    const float level = MVUpdatedSourceChannelMeterLevel(256, 48000, 1.0f, 0.0f);
    EXPECT_NEAR(20.0f * std::log10(level), -0.8f, 1e-4f);
    EXPECT_EQ(MVUpdatedSourceChannelMeterLevel(256, 48000, 0.2f, 0.7f), 0.7f) << "a louder peak replaces the level";
    // 0.0005 is about -66 dB, below the floor, and is shown as 0.
    EXPECT_EQ(MVUpdatedSourceChannelMeterLevel(256, 48000, 0.0005f, 0.0f), 0.0f);
    EXPECT_EQ(MVUpdatedSourceChannelMeterLevel(256, 48000, std::nanf(""), std::nanf("")), 0.0f);

    // Two channels under one key show the larger level; a blank key shows as its channel.
    const std::vector<std::string> keys{"L", "  ", "l"};
    std::unique_ptr<MVMiniAudioEngine> shared = makeEngine(3, kStereo, 1.0, &keys);
    ASSERT_TRUE(shared);
    const std::vector<float> frames = dc({0.2f, 0.4f, 0.7f}, kPeriod);
    shared->enqueuePCMFrames(frames.data(), kPeriod);
    ASSERT_FALSE(shared->start().has_value());
    render(*shared, 1);
    const std::map<std::string, float> levels = shared->sourceChannelMeterLevelsByRoleKey();
    EXPECT_EQ(levels.size(), 2u);
    EXPECT_FLOAT_EQ(levels.at("L"), 0.7f);
    EXPECT_FLOAT_EQ(levels.at("CH2"), 0.4f);
}

TEST(MVMiniAudioEngine, SourceRoleKeysAreUpperCasedOrGeneric)
{
    const std::vector<std::string> wrongLength{"L", "R", "C"};
    // A list of the wrong length is dropped as a whole, since its entries could not be matched to
    // channels. An empty entry in a list of the right length falls back alone.
    EXPECT_EQ(MVResolvedEngineSourceRoleKeys(&wrongLength, 2), (std::vector<std::string>{"CH1", "CH2"}));
    const std::vector<std::string> withEmpty{"fl", "", "c"};
    EXPECT_EQ(MVResolvedEngineSourceRoleKeys(&withEmpty, 3), (std::vector<std::string>{"FL", "CH2", "C"}));
    EXPECT_EQ(MVResolvedEngineSourceRoleKeys(nullptr, 0), std::vector<std::string>{});
    EXPECT_EQ(MVRoleKeyForMiniAudioChannel(MVAudioChannelPosition::BackLeft), "LRS");
    EXPECT_EQ(MVRoleKeyForMiniAudioChannel(MVAudioChannelPosition::TopCenter), "TFC");
    // A position without a role gives an empty key, which lets the device key lookup turn to
    // another source.
    EXPECT_EQ(MVRoleKeyForMiniAudioChannel(MVAudioChannelPosition::TopBackCenter), "");
    EXPECT_EQ(MVRoleKeyForMiniAudioChannel(MVAudioChannelPosition::Aux0 + 1), "");

    // The device's own map first, the output device's roles where the map names none.
    const MVPlaybackOutputDevice device(
        "sink", "Sink", {MVPlaybackOutputChannel(1, "a", "X"), MVPlaybackOutputChannel(2, "b", "TRC")});
    const std::vector<MVAudioChannel> map{MVAudioChannelPosition::FrontLeft, MVAudioChannelPosition::TopBackCenter};
    // Channel 0 takes its key from the map, although the device offers another role. Channel 1 has
    // no role in the map and takes the device's. Channel 2 exists in neither and stays empty.
    EXPECT_EQ(MVResolvedEngineDeviceRoleKeys(map, &device, 3), (std::vector<std::string>{"L", "TRC", ""}));
    EXPECT_EQ(MVResolvedEngineDeviceRoleKeys(map, nullptr, 2), (std::vector<std::string>{"L", ""}));
}

TEST(MVMiniAudioEngine, ReplacingTheQueueBlendsFromTheRecentHistory)
{
    std::unique_ptr<MVMiniAudioEngine> engine = makeEngine(1, kMono);
    ASSERT_TRUE(engine);
    engine->applyRoutingSpec(identitySpec(*engine).get());
    const std::vector<float> ones = dc({1.0f}, 4 * kPeriod);
    engine->enqueuePCMFrames(ones.data(), 4 * kPeriod);
    ASSERT_FALSE(engine->start().has_value());
    // Two periods of ones leave 512 frames of history, far less than the history can hold. That
    // length limits the blends below.
    render(*engine, 2);

    std::vector<float> unblended(1000, 0.0f);
    engine->replaceQueuedPCMFrames(unblended.data(), 1000, 0);
    EXPECT_EQ(maxAbs(unblended), 0.0f);
    // The 512 frames still waiting are replaced, not added to, so the total is 1,000 and not
    // 1,512.
    EXPECT_EQ(engine->bufferedFrames(), 1000u);

    std::vector<float> blended(1000, 0.0f);
    engine->replaceQueuedPCMFrames(blended.data(), 1000, 100);
    // The blend is written into the caller's buffer. Because the history is 1 and the new data 0,
    // each value is the weight of the old sound itself. Step i of 100 uses (i + 1) / 101, so the
    // first weight is cos(pi / 2 * (1 / 101)^0.42), about 0.975, and the last blended frame is
    // still above 0.
    EXPECT_NEAR(blended[0], std::cos(1.5707963267948966 * std::pow(1.0 / 101.0, 0.42)), 1e-6);
    EXPECT_GT(blended[0], blended[50]);
    EXPECT_GT(blended[99], 0.0f);
    EXPECT_EQ(blended[100], 0.0f);
    EXPECT_EQ(engine->bufferedFrames(), 1000u);
    EXPECT_FALSE(engine->isSilent());

    // A crossfade longer than the history blends only the history's length (512 frames).
    std::vector<float> longer(1000, 0.0f);
    engine->replaceQueuedPCMFrames(longer.data(), 1000, 5000);
    EXPECT_GT(longer[511], 0.0f);
    EXPECT_EQ(longer[512], 0.0f);
    // Null data leaves the queue as it was, whatever frame count comes with it.
    engine->replaceQueuedPCMFrames(nullptr, 10, 10);
    EXPECT_EQ(engine->bufferedFrames(), 1000u);
}

TEST(MVMiniAudioEngine, ABusyRenderStateGivesACountedSilentPeriodAndLosesNoFrames)
{
    std::unique_ptr<MVMiniAudioEngine> engine = leftDCEngine();
    ASSERT_TRUE(engine);
    render(*engine, 2);
    // The period proves that the engine is audible, so the silence below can only come from the
    // held lock. The counters are read after it.
    ASSERT_GT(maxAbs(render(*engine, 1)), 0.2f);
    const uint64_t buffered = engine->bufferedFrames();
    const uint64_t played = engine->playedFrames();
    const uint64_t underruns = engine->renderUnderrunCount();
    EXPECT_EQ(engine->renderLockContentionCount(), 0u);

    // The owner holds the state: the callback neither waits nor consumes, it stays silent.
    {
        // The periods are rendered by this same thread while it holds the lock, so a callback that
        // waited for it would never return. The scope releases the lock before playback is checked
        // again.
        std::lock_guard hold(MVMiniAudioEngineTestSeam::renderStateLock(*engine));
        EXPECT_EQ(maxAbs(render(*engine, 2)), 0.0f);
    }
    // One count for each of the two callbacks that found the state busy.
    EXPECT_EQ(engine->renderLockContentionCount(), 2u);
    EXPECT_EQ(engine->bufferedFrames(), buffered);
    EXPECT_EQ(engine->playedFrames(), played);
    EXPECT_EQ(engine->renderUnderrunCount(), underruns) << "a busy period is not an underrun";

    // Released: playback goes on with the frames that waited.
    EXPECT_GT(maxAbs(render(*engine, 1)), 0.2f);
    // Exactly one period leaves the queue after the release, so the two skipped periods neither
    // dropped frames nor are made up for.
    EXPECT_EQ(engine->bufferedFrames(), buffered - kPeriod);
    EXPECT_EQ(engine->renderLockContentionCount(), 2u);
}

TEST(MVMiniAudioEngine, FrameClockResetAndShutdown)
{
    std::unique_ptr<MVMiniAudioEngine> engine = leftDCEngine();
    ASSERT_TRUE(engine);
    // The base shifts the clock without touching the queue: 96,000 stands for a start 2 s into the
    // material, and consumed frames are added to it.
    engine->setPlaybackBaseFramePosition(96000);
    EXPECT_EQ(engine->playedFrames(), 96000u);
    render(*engine, 1);
    EXPECT_EQ(engine->playedFrames(), 96000u + kPeriod);

    engine->setGainUnlocked(true, 6.0f);
    engine->reset();
    // The reset clears the base position as well as the consumed frames, so a caller who needs
    // another start position must set it again afterwards.
    EXPECT_EQ(engine->playedFrames(), 0u);
    EXPECT_EQ(engine->bufferedFrames(), 0u);
    EXPECT_TRUE(engine->isSilent());
    EXPECT_EQ(engine->sourceChannelMeterLevelsByRoleKey()["L"], 0.0f);
    // -1 marks that no audible output has been timed since the reset.
    EXPECT_EQ(engine->debugLastStartToFirstAudibleOutputSeconds(), -1.0);
    EXPECT_EQ(maxAbs(render(*engine, 2)), 0.0f) << "reset leaves playback unrequested";

    // After a reset the boost starts at its gain without a ramp.
    const std::vector<float> frames = dc({0.25f, 0.0f}, 4 * kPeriod);
    engine->enqueuePCMFrames(frames.data(), 4 * kPeriod);
    ASSERT_FALSE(engine->start().has_value());
    const std::vector<float> out = render(*engine, 2);
    // Frame 300 is past the 240-frame gate but would still be inside a 480-frame gain ramp. The
    // full 0.49881557 there shows that the boost began at its final gain, and that the reset kept
    // the unlocked amount.
    EXPECT_FLOAT_EQ(out[2 * 300], 0.49881557f);

    engine->shutdown();
    std::optional<MVError> error = engine->start();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, "com.morvane.miniaudio");
    EXPECT_EQ(error->code, -3);
    EXPECT_EQ(error->localizedDescription, "音频输出设备未初始化。");
    // After shutdown the engine counts as silent, so even a wait without a time limit returns, and
    // preparing a topology change succeeds at once.
    EXPECT_TRUE(engine->waitForSilenceWithTimeout(-1.0));
    EXPECT_TRUE(engine->prepareForOutputTopologyChange());
    EXPECT_EQ(engine->renderManually(1), 0u);
    // A second shutdown is allowed, and the destructor still runs after it.
    engine->shutdown();
}
