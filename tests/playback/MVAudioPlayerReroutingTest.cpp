/*
 * Checks how an existing player reacts when stored multichannel settings or the output device
 * change. Each test brings a PlayerFixture to a known state, changes a preference or posts a
 * notification, then drains the main queue until a topology count or player state shows that the
 * work has finished. A matrix edit swaps the routing in place, the unlock switch forces a reload
 * of loaded media, and a new device brings a new engine. The engine is inspected on the decode
 * queue. Preferences that shape the first open must be stored before the fixture creates its
 * player.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "media/MVStoredMultichannelPreferences.h"
#include "playback/MVAudioPlayerSeekTestSupport.h"
#include "playback/MVAudioPlayerTestSeam.h"

using namespace MVAudioPlayerSeekTest;
using MVAudioPlayerTest::drainMainUntil;
using MVAudioPlayerTest::settle;

namespace {

// Length of one frame at 48 kHz, about 20.8 microseconds. Clock tolerances are given in multiples
// of it, so a drift of a few frames is caught.
constexpr double kFrame = 1.0 / 48000.0;

// The routing spec's gain from source channel `source` to device channel `device` (0-based).
float gainOf(const MVAudioRoutingSpecPtr& spec, uint32_t source, uint32_t device)
{
    // A missing spec or matrix gives -1, which equals neither 0.0 nor 1.0 and is not above 0, so
    // the gain checks in these tests fail instead of passing by accident.
    return spec && spec->hasMatrix() ? spec->gain(source, device) : -1.0f;
}

// Fetches the routing the engine has really applied, not the one the session state plans. The read
// runs synchronously on the decode queue, so it takes its turn with the other work there. The
// result is null when the pipeline has no engine.
MVAudioRoutingSpecPtr appliedSpec(PlayerFixture& fixture)
{
    MVAudioRoutingSpecPtr spec;
    MVAudioPlayerTestSeam::performDecodeQueueSync(*fixture.player, [&] {
        if (MVMiniAudioEngine* engine = MVAudioPlayerTestSeam::pipeline(*fixture.player).engine()) {
            spec = engine->appliedRoutingSpecSnapshot();
        }
    });
    return spec;
}

// Builds the stored form of a matrix: each role key maps to an array holding one device channel.
// These channel numbers count from 1 while spec gains count from 0, so {"C", 1} turns up later as
// gain(2, 0).
MVValue matrixValue(const std::vector<std::pair<std::string, int64_t>>& routes)
{
    MVValue::Dictionary matrix;
    for (const auto& [key, channel] : routes) {
        matrix[key] = MVValue(MVValue::Array{MVValue(channel)});
    }
    return MVValue(std::move(matrix));
}

// Gives each of the six source channels its own constant level, so a sample on a device channel
// tells which source reached it: 0.3 is the centre, 0.4 the LFE.
void useSurroundSource(DecoderControl& control)
{
    control.channels = 6;
    control.roleKeys = {"L", "R", "C", "LFE", "LS", "RS"};
    control.channelValues = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
}

} // namespace

TEST(MVAudioPlayerRerouting, AMatrixEditWhilePlayingReroutesInPlace)
{
    ASSERT_TRUE(MVSetStoredMultichannelOutputUnlocked(true));
    ASSERT_TRUE(MVSetStoredPreferredMultichannelLayoutIdentifier("5.1"));
    PlayerFixture fixture;
    useSurroundSource(*fixture.control);
    fixture.create();
    fixture.open();
    // Holding the shared pointer keeps the old session state alive, so the later inequality check
    // cannot be fooled by a new object placed at the same address.
    const std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session = fixture.player->runtimeSessionState();
    ASSERT_TRUE(session);
    ASSERT_EQ(session->outputPlan().routingMode, MVAudioRoutingModeMultichannel);
    // A matrix is stored per device and layout namespace, so the edit below has to use the layout
    // this session resolved to, or the player would not pick it up.
    const std::string layout = session->routingPreferencesSnapshot()->resolvedLayoutIdentifier();
    fixture.player->play();
    // Forty periods of 256 frames are 10240 frames, about 0.213 s at 48 kHz, which is why the
    // clock must have passed 0.2 s below.
    fixture.render(40);
    settle();
    MVAudioPlayerDecoder* decoder = fixture.decoder();
    const double before = fixture.player->currentTime();
    ASSERT_GT(before, 0.2);
    EXPECT_GT(gainOf(appliedSpec(fixture), 2, 1), 0.0f); // the centre plays on both sides by default
    fixture.delegate->events.clear();

    // The centre to the left channel only.
    ASSERT_TRUE(
        MVSetStoredMultichannelRoutingMatrixForDeviceUID("null", layout, matrixValue({{"L", 1}, {"R", 2}, {"C", 1}})));
    // The count is compared again after settling: the wait ends at the first notification, and a
    // second one for the same edit would still be caught.
    ASSERT_TRUE(drainMainUntil([&] { return fixture.topologyNotifications > 0; }, 10.0));
    settle();
    EXPECT_EQ(fixture.topologyNotifications, 1);

    const MVAudioRoutingSpecPtr spec = appliedSpec(fixture);
    // Source 2 is the centre, third in the role keys. Its stored channel 1 is device index 0, so
    // the left gain becomes 1 and the right gain, above 0 before the edit, becomes 0.
    EXPECT_EQ(gainOf(spec, 2, 0), 1.0f);
    EXPECT_EQ(gainOf(spec, 2, 1), 0.0f);
    // The same decoder and a single open show that the edit did not go through a reload, while the
    // session state is replaced so that its spec agrees with the engine's.
    EXPECT_EQ(fixture.decoder(), decoder);
    EXPECT_EQ(fixture.control->opened.load(), 1);
    EXPECT_NE(fixture.player->runtimeSessionState(), session);
    EXPECT_EQ(fixture.player->runtimeSessionState()->routingSpec()->gain(2, 1), 0.0f);
    EXPECT_LT(std::fabs(fixture.player->currentTime() - before), 0.05);
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStatePlaying);
    EXPECT_TRUE(fixture.announcements().empty());
    // The queued audio was kept, not flushed: the device plays on.
    const std::vector<float> output = fixture.render(10);
    ASSERT_FALSE(output.empty());
    // Ten periods are 2560 frames, about 53 ms. The clock has to move by just that amount within
    // two frames, so neither a gap nor a jump from the rerouting goes unnoticed.
    EXPECT_NEAR(fixture.player->currentTime(), before + 10 * 256 * kFrame, 2 * kFrame);
}

TEST(MVAudioPlayerRerouting, ALockChangeWhilePausedReloadsAtTheSameTimeAndStaysPaused)
{
    PlayerFixture fixture;
    fixture.create();
    fixture.open();
    fixture.player->play();
    // Sixty periods are 15360 frames or 0.32 s, which puts the pause point clearly away from zero;
    // a reload that restarted at the beginning would be noticed.
    fixture.render(60);
    fixture.player->pause();
    settle();
    const double before = fixture.player->currentTime();
    ASSERT_GT(before, 0.3);
    MVAudioPlayerDecoder* decoder = fixture.decoder();
    fixture.delegate->events.clear();

    // The setter's observers only hand the reload to the decode queue: the setter returns and
    // the main queue runs while the reload's open is held back.
    fixture.control->laterOpensWaitFor = std::make_shared<MVDispatchSemaphore>(0);
    ASSERT_TRUE(MVSetStoredMultichannelOutputUnlocked(true));
    bool mainQueueRan = false;
    MVDispatchQueue::main()->async([&] { mainQueueRan = true; });
    // Both conditions are needed: the marker block proves the main queue is free, and the waiting
    // flag proves the reload has already reached its blocked open at that moment.
    ASSERT_TRUE(drainMainUntil([&] { return mainQueueRan && fixture.control->laterOpenWaiting.load(); }, 5.0));
    fixture.control->laterOpensWaitFor->signal();
    ASSERT_TRUE(drainMainUntil([&] { return fixture.topologyNotifications > 0; }, 10.0));
    settle();

    // Two opens are the first one and the reload. The decoder is new, yet the pause and the
    // position, to within one frame, carry over.
    EXPECT_EQ(fixture.control->opened.load(), 2);
    EXPECT_NE(fixture.decoder(), decoder);
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePaused);
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStatePaused);
    EXPECT_NEAR(fixture.player->currentTime(), before, kFrame);
    EXPECT_EQ(fixture.player->runtimeSessionState()->outputPlan().routingMode, MVAudioRoutingModeMultichannel);
    EXPECT_EQ(fixture.topologyNotifications, 1);
    // Nothing was announced but the metadata.
    EXPECT_TRUE(fixture.announcements().empty());

    // Play resumes from there.
    fixture.player->play();
    const std::vector<float> output = fixture.render(10);
    ASSERT_FALSE(output.empty());
    // The second last sample is the left channel of the last stereo frame, and the source is a
    // ramp, so dividing by the step gives a frame number. With a pause at 0.32 s that is 15360 +
    // 2560 - 1 = 17919. This checks the audio itself, not just the reported clock.
    EXPECT_NEAR(double(output[output.size() - 2]) / kRampStep, std::round(before * 48000) + 10 * 256 - 1, 2.0);
}

TEST(MVAudioPlayerRerouting, AnOutputDeviceGrowingToSixChannelsGetsANewEngineAndItsStoredMatrix)
{
    setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    // The null device starts with two channels. This has to be in the environment before the
    // player is created, because the engine built then takes its channel layout from it.
    setenv("MORVANE_NULL_AUDIO_CHANNELS", "front-left,front-right", 1);
    ASSERT_TRUE(MVSetStoredMultichannelOutputUnlocked(true));
    ASSERT_TRUE(MVSetStoredPreferredMultichannelLayoutIdentifier("5.1"));
    PlayerFixture fixture;
    useSurroundSource(*fixture.control);
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("reroute-device");
    fixture.captureWavPath = (folder / "capture.wav").string();
    fixture.create();
    fixture.open();
    const std::string layout
        = fixture.player->runtimeSessionState()->routingPreferencesSnapshot()->resolvedLayoutIdentifier();
    fixture.player->play();
    fixture.render(10);
    settle();
    EXPECT_EQ(fixture.player->runtimeSessionState()->deviceChannelCount(), 2u);

    // The new device has its LFE third and its centre fourth; the stored matrix for it sends the
    // centre to channel 3 and the LFE to channel 4, the other way round from the default.
    ASSERT_TRUE(MVSetStoredMultichannelRoutingMatrixForDeviceUID(
        "null", layout, matrixValue({{"L", 1}, {"R", 2}, {"C", 3}, {"LFE", 4}, {"LS", 5}, {"RS", 6}})));
    // Storing the matrix causes a topology change of its own while the device still has two
    // channels. Waiting for it here lets the second notification be credited to the device change
    // alone.
    ASSERT_TRUE(drainMainUntil([&] { return fixture.topologyNotifications == 1; }, 10.0));
    // Changing the variable tells nobody; the notification posted next is what makes the player
    // look at the device again. Posting first could let it find the old two channels.
    setenv("MORVANE_NULL_AUDIO_CHANNELS", "front-left,front-right,lfe,front-center,side-left,side-right", 1);
    MVNotificationCenter::defaultCenter().post(MVPlaybackOutputDeviceDidChangeNotification);
    ASSERT_TRUE(drainMainUntil([&] { return fixture.topologyNotifications == 2; }, 10.0));
    settle();

    uint32_t deviceChannels = 0;
    MVAudioPlayerTestSeam::performDecodeQueueSync(*fixture.player, [&] {
        if (MVMiniAudioEngine* engine = MVAudioPlayerTestSeam::pipeline(*fixture.player).engine()) {
            deviceChannels = engine->deviceChannelCount();
        }
    });
    // The engine, the device snapshot and the session state each report a channel count, and all
    // three must agree on six once the change is complete.
    EXPECT_EQ(deviceChannels, 6u);
    ASSERT_TRUE(fixture.player->currentPlaybackOutputDeviceSnapshot());
    EXPECT_EQ(fixture.player->currentPlaybackOutputDeviceSnapshot()->channelCount(), 6u);
    EXPECT_EQ(fixture.player->runtimeSessionState()->deviceChannelCount(), 6u);
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStatePlaying);

    // Past the 2 s fade-in, what the device receives: the centre (0.3) on channel 3, the LFE
    // (0.4) on channel 4.
    const std::vector<float> output = fixture.render(500);
    // 500 periods of 256 frames with six samples each are 768000 samples, or about 2.67 s of
    // sound, which outlasts the fade-in. The last frame starts six samples before the end.
    ASSERT_EQ(output.size(), size_t(500) * 256 * 6);
    const size_t last = output.size() - 6;
    EXPECT_NEAR(output[last + 0], 0.1f, 1e-4f);
    EXPECT_NEAR(output[last + 1], 0.2f, 1e-4f);
    EXPECT_NEAR(output[last + 2], 0.3f, 1e-4f);
    EXPECT_NEAR(output[last + 3], 0.4f, 1e-4f);

    // The same in the device's capture file, read back by ffmpeg: six channels, the centre on
    // the third.
    fixture.player->shutdown();
    const std::filesystem::path raw = folder / "capture.raw";
    // The WAV file is converted to headerless 32-bit little-endian floats, so the last frame can
    // be taken straight from the end of the bytes without parsing a header.
    const MVTest::ProcessResult decoded = MVTest::runProcess({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
        "-i", fixture.captureWavPath, "-f", "f32le", "-c:a", "pcm_f32le", raw.string()});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.standardError;
    const MVTest::ProcessResult probe = MVTest::runProcess({"ffprobe", "-v", "error", "-show_entries",
        "stream=channels", "-of", "default=noprint_wrappers=1:nokey=1", fixture.captureWavPath});
    EXPECT_EQ(probe.standardOutput, "6\n");
    const std::vector<uint8_t> bytes = MVTest::readFileBytes(raw);
    // This is a lower bound, since the capture may also hold audio rendered before the last 500
    // periods. The frame compared below is the final 24 bytes, six floats of four bytes.
    ASSERT_GE(bytes.size(), size_t(500) * 256 * 6 * sizeof(float));
    std::vector<float> lastFrame(6);
    std::memcpy(lastFrame.data(), bytes.data() + bytes.size() - 6 * sizeof(float), 6 * sizeof(float));
    EXPECT_NEAR(lastFrame[2], 0.3f, 1e-4f);
    EXPECT_NEAR(lastFrame[3], 0.4f, 1e-4f);
}

TEST(MVAudioPlayerRerouting, WithNothingLoadedDeviceAndLockChangesRebuildTheDefaultEngine)
{
    PlayerFixture fixture;
    fixture.create();
    // Reads the engine pointer on the decode queue. The pointer serves to compare identity and to
    // ask for the channel count, and is null if the pipeline has no engine.
    auto engine = [&] {
        const MVMiniAudioEngine* result = nullptr;
        MVAudioPlayerTestSeam::performDecodeQueueSync(
            *fixture.player, [&] { result = MVAudioPlayerTestSeam::pipeline(*fixture.player).engine(); });
        return result;
    };
    // An engine exists straight after creation, before any media is opened. Its address is the
    // baseline for showing that a layout change leaves it in place.
    const MVMiniAudioEngine* prewarmed = engine();
    ASSERT_NE(prewarmed, nullptr);

    // A layout change with nothing loaded does nothing at all.
    ASSERT_TRUE(MVSetStoredPreferredMultichannelLayoutIdentifier("5.1"));
    settle();
    EXPECT_EQ(fixture.topologyNotifications, 0);
    EXPECT_EQ(engine(), prewarmed);

    MVNotificationCenter::defaultCenter().post(MVPlaybackOutputDeviceDidChangeNotification);
    ASSERT_TRUE(drainMainUntil([&] { return fixture.topologyNotifications == 1; }, 10.0));
    // The notification count is what shows the rebuild. The engine itself is checked for being
    // there and for its two channels.
    const MVMiniAudioEngine* rebuilt = engine();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->channels(), 2u);

    ASSERT_TRUE(MVSetStoredMultichannelOutputUnlocked(true));
    ASSERT_TRUE(drainMainUntil([&] { return fixture.topologyNotifications == 2; }, 10.0));
    ASSERT_NE(engine(), nullptr);
    EXPECT_EQ(engine()->channels(), 2u); // the default engine is stereo whatever the switch says
    EXPECT_TRUE(fixture.delegate->events.empty());
}

TEST(MVAudioPlayerRerouting, AReloadThatFailsIsAFatalFailureWithItsText)
{
    PlayerFixture fixture;
    fixture.create();
    fixture.open();
    fixture.player->play();
    fixture.render(10);
    settle();
    fixture.delegate->events.clear();
    // Set after the first open has succeeded, so the failure hits the reload that the unlock
    // switch triggers.
    fixture.control->laterOpensFailWith = "文件已不存在。";

    ASSERT_TRUE(MVSetStoredMultichannelOutputUnlocked(true));
    ASSERT_TRUE(drainMainUntil([&] { return fixture.player->state() == MVAudioPlayerStateFailed; }, 10.0));
    settle();
    // Exactly one announcement is expected, carrying the text of the failed open unchanged. The
    // media is then gone as a whole: no URL, no decoder and a clock back at zero.
    EXPECT_EQ(fixture.announcements(), (std::vector<std::string>{"5 文件已不存在。"}));
    EXPECT_FALSE(fixture.player->currentURL().has_value());
    EXPECT_EQ(fixture.player->currentTime(), 0.0);
    EXPECT_EQ(fixture.decoder(), nullptr);
    // A failed reload announces no topology change.
    EXPECT_EQ(fixture.topologyNotifications, 0);
}
