/*
 * Steps the player's decode pipeline by hand, from a scripted decoder through the pending chunk
 * and the engine's ring buffer to rendered output. Filling pulls chunks until a target, a full
 * ring or the end of the stream; rendering drains the ring, and a timer tick then notices the end.
 * Pipeline work runs in synchronous blocks on the decode queue, so results can be checked as soon
 * as a block returns, while delegate events need a settle first. Scripted samples encode their
 * frame number, which exposes a lost, repeated or misplaced frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/MVLocalization.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "playback/MVAudioPlayerTestSeam.h"
#include "playback/MVAudioPlayerTestSupport.h"
#include "playback/MVPlaybackTestSupport.h"

using namespace MVAudioPlayerTest;

namespace {

// A player whose decoder and engine the test installs: a scripted decoder and a stereo engine
// on a manually stepped null device with an identity routing.
struct PumpFixture {
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create();
    // Borrowed: the pipeline owns the decoder, so this pointer is usable just as long as the
    // pipeline keeps it.
    ScriptedDecoder* decoder = nullptr;

    explicit PumpFixture(ScriptedDecoderScript script, double engineSeconds = 8.0)
    {
        // The player already has a prewarmed engine, so it is replaced on the queue that uses it.
        // Capturing by reference works because the call returns after the block has run.
        MVAudioPlayerTestSeam::performDecodeQueueSync(*player, [&] {
            MVAudioPlayerTestSeam::pipeline(*player).setEngine(MVPlaybackTest::makeEngine(
                2, {MVAudioChannelPosition::FrontLeft, MVAudioChannelPosition::FrontRight}, engineSeconds));
            // The engine is fetched back after being installed because the identity routing is
            // derived from that very engine.
            MVMiniAudioEngine* engine = MVAudioPlayerTestSeam::pipeline(*player).engine();
            engine->applyRoutingSpec(MVPlaybackTest::identitySpec(*engine).get());
            auto scripted = std::make_unique<ScriptedDecoder>(std::move(script));
            // The raw pointer has to be taken before the move, which leaves the unique pointer
            // null.
            decoder = scripted.get();
            MVAudioPlayerTestSeam::pipeline(*player).setDecoder(std::move(scripted));
        });
    }

    // Runs `block` on the decode queue with the player and its engine.
    void onDecodeQueue(const std::function<void(MVAudioPlayer&, MVMiniAudioEngine&)>& block)
    {
        // The engine is dereferenced here, so one must be installed. A failed ASSERT inside a
        // block leaves that block alone; the test body after it still runs.
        MVAudioPlayerTestSeam::performDecodeQueueSync(
            *player, [&] { block(*player, *MVAudioPlayerTestSeam::pipeline(*player).engine()); });
    }
};

} // namespace

TEST(MVAudioPlayerDecodePump, TargetFramesFollowTheEngineRate)
{
    PumpFixture fixture(ScriptedDecoderScript{});
    fixture.onDecodeQueue([](MVAudioPlayer& player, MVMiniAudioEngine&) {
        // 1.8 s times 48,000 frames per second is 86,400.
        EXPECT_EQ(MVAudioPlayerTestSeam::pipeline(player).targetFramesForSeconds(1.8), 86400u);
        EXPECT_EQ(
            MVAudioPlayerTestSeam::pipeline(player).targetFramesForSeconds(0.00001), 0u); // 0.48 frames rounds to 0
        EXPECT_EQ(MVAudioPlayerTestSeam::pipeline(player).targetFramesForSeconds(0.0000105), 1u); // 0.504 rounds up
        // A negative time gives zero instead of wrapping to a huge unsigned count.
        EXPECT_EQ(MVAudioPlayerTestSeam::pipeline(player).targetFramesForSeconds(-1.0), 0u);
        EXPECT_NEAR(MVAudioPlayerTestSeam::pipeline(player).startupPrimeDuration(), 0.045,
            1e-9); // three periods, at least 45 ms
    });
    std::shared_ptr<MVAudioPlayer> bare = MVAudioPlayer::create();
    MVAudioPlayerTestSeam::performDecodeQueueSync(*bare, [&] {
        // Shutting down removes the prewarmed engine, so the two values below are the defaults
        // used when there is no engine to ask: a rate of 48,000 and a prime of 60 ms.
        MVAudioPlayerTestSeam::shutdownOnDecodeQueue(*bare);
        EXPECT_EQ(MVAudioPlayerTestSeam::pipeline(*bare).targetFramesForSeconds(1.0), 48000u);
        EXPECT_DOUBLE_EQ(MVAudioPlayerTestSeam::pipeline(*bare).startupPrimeDuration(), 0.06);
    });
}

TEST(MVAudioPlayerDecodePump, APendingChunkKeepsWhatDidNotFitAndNothingIsLostOrDoubled)
{
    ScriptedDecoderScript script;
    script.chunkFrames = 1000;
    // 60 chunks of 1,000 frames are more than three times the ring's capacity, so the pending
    // chunk has to carry over many refills.
    script.chunkCount = 60;
    // The smallest ring buffer an engine has: 16,384 frames.
    PumpFixture fixture(script, 0.1);
    fixture.onDecodeQueue([&](MVAudioPlayer& player, MVMiniAudioEngine& engine) {
        // The requested 0.1 s would be 4,800 frames at 48 kHz; the minimum applies instead.
        ASSERT_EQ(engine.ringBufferCapacityFrames(), 16384u);
        std::optional<MVError> error;
        // The target of 86,400 exceeds the ring. Filling it to capacity counts as success, not as
        // an error.
        EXPECT_TRUE(MVAudioPlayerTestSeam::pipeline(player).fillBufferToTargetFrames(
            MVAudioPlayerTestSeam::pipeline(player).targetFramesForSeconds(1.8), &error));
        EXPECT_FALSE(error);
        EXPECT_EQ(engine.bufferedFrames(), 16384u);
        // Sixteen chunks bring 16,000 frames and leave room for 384. The 17th supplies those and
        // stays pending: its count remains 1,000, its offset moves to 384, and 616 frames wait for
        // the next fill.
        EXPECT_EQ(fixture.decoder->decodeCalls, 17);
        EXPECT_EQ(MVAudioPlayerTestSeam::pipeline(player).pendingDecodedFrameCount(), 1000u);
        EXPECT_EQ(MVAudioPlayerTestSeam::pipeline(player).pendingDecodedFrameOffset(), 384u);

        // A full ring buffer: nothing decoded.
        EXPECT_TRUE(MVAudioPlayerTestSeam::pipeline(player).fillBufferToTargetFrames(86400, &error));
        EXPECT_EQ(fixture.decoder->decodeCalls, 17);

        ASSERT_FALSE(engine.start().has_value());
        std::vector<float> output;
        // Frames can sit in three places, so all three must be empty. Stopping at the decoder's
        // end alone would cut off pending and queued audio.
        while (!(fixture.decoder->isAtEndOfStream()
            && MVAudioPlayerTestSeam::pipeline(player).pendingDecodedFrameCount() == 0
            && engine.bufferedFrames() == 0)) {
            const std::vector<float> rendered = MVPlaybackTest::render(engine, 8);
            output.insert(output.end(), rendered.begin(), rendered.end());
            ASSERT_TRUE(MVAudioPlayerTestSeam::pipeline(player).fillBufferToTargetFrames(86400, &error));
            // Bounds the loop so that a stalled pump fails the test instead of hanging it. The
            // limit is 100,000 stereo frames, well above the 60,000 expected.
            ASSERT_LT(output.size(), size_t(200000));
        }
        // Every frame arrives once and in order (the first frames carry the 5 ms gate).
        const size_t gate = engine.gateRampFrameCount();
        ASSERT_GE(output.size(), size_t(60000) * 2);
        for (size_t frame = gate; frame < 60000; ++frame) {
            // Frame 30,000 carries 0.03. Neighbouring frames differ by 1e-6, ten times the
            // tolerance, so a shift of one frame is caught.
            const float expected = float(frame) * 1e-6f;
            ASSERT_NEAR(output[frame * 2], expected, 1e-7) << frame;
            ASSERT_NEAR(output[frame * 2 + 1], expected, 1e-7) << frame;
        }
        // The count equals the script's chunks, so nothing was decoded twice and no call was made
        // after the end.
        EXPECT_EQ(fixture.decoder->decodeCalls, 60);
    });
}

TEST(MVAudioPlayerDecodePump, EmptyChunksKeepTheFillDecoding)
{
    ScriptedDecoderScript script;
    // The first three decode calls deliver no frames. That must not be taken for the end of the
    // stream.
    script.emptyChunks = {0, 1, 2};
    PumpFixture fixture(script);
    fixture.onDecodeQueue([&](MVAudioPlayer& player, MVMiniAudioEngine& engine) {
        std::optional<MVError> error;
        EXPECT_TRUE(MVAudioPlayerTestSeam::pipeline(player).fillBufferToTargetFrames(2000, &error));
        // Three empty calls and two chunks of 1,024 frames make five calls and 2,048 frames. The
        // last chunk goes in whole, so the fill may pass its target of 2,000.
        EXPECT_EQ(engine.bufferedFrames(), 2048u);
        EXPECT_EQ(fixture.decoder->decodeCalls, 5);
    });
}

TEST(MVAudioPlayerDecodePump, TheEndIsAnnouncedOnceAfterTheRingBufferRunsDry)
{
    // The message compared at the end is localized, so the language has to be fixed first.
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    ScriptedDecoderScript script;
    script.chunkCount = 3;
    PumpFixture fixture(script);
    auto delegate = std::make_shared<RecordingDelegate>();
    fixture.player->setDelegate(delegate);
    // The test does not call play(), so the state is set by hand for the tick to move from Playing
    // to Finished.
    MVAudioPlayerTestSeam::status(*fixture.player).setStateSnapshot(MVAudioPlayerStatePlaying);

    fixture.onDecodeQueue([&](MVAudioPlayer& player, MVMiniAudioEngine& engine) {
        std::optional<MVError> error;
        // The fill stops at the end of the stream with less than the target queued.
        EXPECT_TRUE(MVAudioPlayerTestSeam::pipeline(player).fillBufferToTargetFrames(86400, &error));
        EXPECT_EQ(engine.bufferedFrames(), 3072u);
        ASSERT_FALSE(engine.start().has_value());
        // The decoder has ended, but 3,072 frames are still unheard. Announcing the end now would
        // cut them off.
        MVAudioPlayerTestSeam::handleDecodeTimerTick(player);
        EXPECT_EQ(player.stateSnapshot(), MVAudioPlayerStatePlaying); // frames still queued
        MVPlaybackTest::render(engine, 13);
        EXPECT_EQ(engine.bufferedFrames(), 0u);
        MVAudioPlayerTestSeam::handleDecodeTimerTick(player);
        EXPECT_EQ(player.stateSnapshot(), MVAudioPlayerStateFinished);
        EXPECT_TRUE(MVAudioPlayerTestSeam::pipeline(player).finishedNaturally());
        // Once per position, even when asked again.
        MVAudioPlayerTestSeam::status(player).setStateSnapshot(MVAudioPlayerStatePlaying);
        // With the state put back to Playing, the state alone cannot hide a second announcement;
        // the count below would show it.
        MVAudioPlayerTestSeam::handleDecodeTimerTick(player);
    });
    // Delegate events arrive outside the decode queue block, so they need time to come in before
    // they are counted.
    settle();
    ASSERT_EQ(delegate->count(MVAudioPlayerStateFinished), 1);
    EXPECT_EQ(delegate->states().back().message, "Playback finished.");
}

TEST(MVAudioPlayerDecodePump, StartingAtTheEndReportsTheTerminalEndInsteadOfStarting)
{
    ScriptedDecoderScript script;
    script.chunkCount = 1;
    PumpFixture fixture(script);
    fixture.onDecodeQueue([&](MVAudioPlayer& player, MVMiniAudioEngine& engine) {
        std::optional<MVError> error;
        ASSERT_TRUE(MVAudioPlayerTestSeam::pipeline(player).fillBufferToTargetFrames(10000, &error));
        ASSERT_TRUE(fixture.decoder->isAtEndOfStream());
        // Starts as true so that the first call has to write false for the check to pass.
        bool terminal = true;
        // Frames still buffered: the engine starts.
        EXPECT_TRUE(MVAudioPlayerTestSeam::pipeline(player).startEngineForCurrentBufferedAudio(&error, &terminal));
        EXPECT_FALSE(terminal);
        EXPECT_TRUE(engine.debugAwaitingFirstAudibleOutput());
        MVPlaybackTest::render(engine, 8);
        ASSERT_EQ(engine.bufferedFrames(), 0u);
        EXPECT_TRUE(MVAudioPlayerTestSeam::pipeline(player).startEngineForCurrentBufferedAudio(&error, &terminal));
        // Both calls return true, since reaching the end is no failure. This flag is what tells a
        // caller that nothing was started.
        EXPECT_TRUE(terminal);
        EXPECT_TRUE(MVAudioPlayerTestSeam::pipeline(player).finishedNaturally());
        EXPECT_FALSE(engine.debugAwaitingFirstAudibleOutput()); // paused, not started
        EXPECT_FALSE(error);
    });
}

TEST(MVAudioPlayerDecodePump, DecodingForwardLandsOnTheTargetFrame)
{
    struct Case {
        double seconds;
        bool ok;
        uint64_t position;
        int decodeCalls;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Zero, negative and non-finite times count as the start and decode nothing. 20.5 s is refused
    // although 2,000 chunks of 1,024 frames last about 42.7 s, so the refusal does not come from
    // running out of audio. One second needs 48,000 / 1,024 = 46.875 chunks, hence 47 calls.
    const Case cases[] = {
        {0.0, true, 0, 0},
        {-3.0, true, 0, 0},
        {nan, true, 0, 0},
        {inf, true, 0, 0},
        {20.5, false, 0, 0},
        {1.0, true, 48000, 47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ScriptedDecoderScript script;
        script.chunkCount = 2000;
        PumpFixture fixture(script);
        fixture.onDecodeQueue([&](MVAudioPlayer& player, MVMiniAudioEngine& engine) {
            // Set beforehand so that the later check proves a real move forward clears it.
            MVAudioPlayerTestSeam::pipeline(player).setFinishedNaturally(true);
            std::optional<MVError> error;
            EXPECT_EQ(
                MVAudioPlayerTestSeam::pipeline(player).primeDecoderByDecodingForwardToTime(c.seconds, &error), c.ok);
            // A refusal shows in the return value alone; no error is filled in, so callers must
            // check the result.
            EXPECT_FALSE(error);
            EXPECT_EQ(fixture.decoder->decodeCalls, c.decodeCalls);
            if (!c.ok) {
                return;
            }
            // Skipped frames count as played, which makes the playback clock read the target time
            // at once.
            EXPECT_EQ(engine.playedFrames(), c.position);
            EXPECT_DOUBLE_EQ(MVAudioPlayerTestSeam::playbackTimeSnapshot(player), c.position / 48000.0);
            if (c.decodeCalls == 0) {
                return;
            }
            EXPECT_FALSE(MVAudioPlayerTestSeam::pipeline(player).finishedNaturally());
            // The 47th chunk starts at frame 47,104: its first 896 frames are skipped.
            EXPECT_EQ(MVAudioPlayerTestSeam::pipeline(player).pendingDecodedFrameCount(), 128u);
            // The kept frames, then the following chunks, carry their frame numbers from 48,000 on.
            ASSERT_TRUE(MVAudioPlayerTestSeam::pipeline(player).fillBufferToTargetFrames(2048, &error));
            ASSERT_FALSE(engine.start().has_value());
            const std::vector<float> out = MVPlaybackTest::render(engine, 2);
            for (size_t frame = engine.gateRampFrameCount(); frame < 512; ++frame) {
                // Output frame 0 is stream frame 48,000. The first 128 frames come from the kept
                // rest of the 47th chunk, so this loop also crosses the join to the next one.
                ASSERT_NEAR(out[frame * 2], float(48000 + frame) * 1e-6f, 1e-7) << frame;
            }
        });
    }
}

TEST(MVAudioPlayerDecodePump, DecodingForwardPastTheEndStillTakesTheTargetPosition)
{
    ScriptedDecoderScript script;
    script.chunkCount = 10; // 10,240 frames, about 0.21 s
    PumpFixture fixture(script);
    fixture.onDecodeQueue([&](MVAudioPlayer& player, MVMiniAudioEngine& engine) {
        std::optional<MVError> error;
        EXPECT_TRUE(MVAudioPlayerTestSeam::pipeline(player).primeDecoderByDecodingForwardToTime(0.5, &error));
        // The position is the requested 0.5 s times 48,000, not the 10,240 frames the stream
        // really had. All of those were skipped, so nothing is left pending.
        EXPECT_EQ(engine.playedFrames(), 24000u);
        EXPECT_DOUBLE_EQ(MVAudioPlayerTestSeam::playbackTimeSnapshot(player), 0.5);
        EXPECT_EQ(MVAudioPlayerTestSeam::pipeline(player).pendingDecodedFrameCount(), 0u);
    });
}

TEST(MVAudioPlayerDecodePump, PrewarmKeepsAnExistingEngineAndIsStereoWithTheSwitchOn)
{
    // Must be stored before the player is created, because creation already prepares an engine.
    // The switch is on to show that this engine is stereo regardless.
    MVSetStoredMultichannelOutputUnlocked(true);
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create();
    MVAudioPlayerTestSeam::performDecodeQueueSync(*player, [&] {
        MVMiniAudioEngine* prewarmed = MVAudioPlayerTestSeam::pipeline(*player).engine();
        ASSERT_NE(prewarmed, nullptr);
        EXPECT_EQ(prewarmed->channels(), 2u);
        EXPECT_EQ(prewarmed->sourceChannelRoleKeys(), (std::vector<std::string>{"L", "R"}));
        MVAudioPlayerTestSeam::prewarmDefaultEngineOnDecodeQueue(*player);
        // The same pointer proves that a second prewarm leaves the engine in place.
        EXPECT_EQ(MVAudioPlayerTestSeam::pipeline(*player).engine(), prewarmed);
        // The video clock reads the engine's own counter, so it has to change together with the
        // engine: null after the shutdown below, not left pointing at the old one.
        EXPECT_EQ(MVAudioPlayerTestSeam::videoClockCounter(*player), prewarmed->playedFrameCounter());
        // After a shutdown the prewarm builds a new one.
        MVAudioPlayerTestSeam::shutdownOnDecodeQueue(*player);
        EXPECT_EQ(MVAudioPlayerTestSeam::pipeline(*player).engine(), nullptr);
        EXPECT_EQ(MVAudioPlayerTestSeam::videoClockCounter(*player), nullptr);
        MVAudioPlayerTestSeam::prewarmDefaultEngineOnDecodeQueue(*player);
        ASSERT_NE(MVAudioPlayerTestSeam::pipeline(*player).engine(), nullptr);
        EXPECT_EQ(MVAudioPlayerTestSeam::pipeline(*player).engine()->channels(), 2u);
    });
    EXPECT_NE(player->currentPlaybackOutputDeviceSnapshot(), nullptr);
}
