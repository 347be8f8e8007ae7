/*
 * Drives a player into its failed state and checks what remains: the status text, the order of
 * delegate events, the engine, the decoder and the picture. Two tests let a scripted decoder fail
 * after play() and drain the main queue until the state turns to failed; the other calls the
 * failure handlers directly through the test seam. Pipeline members are read inside
 * performDecodeQueueSync, so the reads run on the decode queue and not beside its work.
 */
#include <gtest/gtest.h>

#include "foundation/MVLocalization.h"
#include "playback/MVAudioPlayerTestSeam.h"
#include "playback/MVAudioPlayerTestSupport.h"

using namespace MVAudioPlayerTest;

TEST(MVAudioPlayerFailure, ADecoderFailingDuringPlaybackLeavesStateFiveAndNothingLoaded)
{
    // A decoder's own text reaches the user unchanged, while an empty text is replaced by the
    // general decoding message.
    struct Case {
        std::string failureText;
        std::string expected;
    };
    const Case cases[] = {
        {"Scripted decoding failure.", "Scripted decoding failure."},
        {"", "Audio decoding failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The expected fallback is the English wording, so the language has to be fixed before the
        // failure is reported.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        ScriptedDecoderScript script;
        script.failAt = 10;
        script.failureText = c.failureText;
        MVAudioPlayerConfiguration configuration;
        configuration.engineOptions.backend = MVAudioBackend::Null;
        configuration.decoderFactory = scriptedDecoderFactory(script);
        std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create(configuration);
        auto delegate = std::make_shared<RecordingDelegate>();
        player->setDelegate(delegate);

        ASSERT_TRUE(player->openURL(MVURL::fileURLWithPath("/scripted.wav")));
        player->play();
        // The failure arises away from this thread and is published through the main queue, so the
        // state changes only while that queue is drained.
        ASSERT_TRUE(drainMainUntil([&] { return player->state() == MVAudioPlayerStateFailed; }, 5.0));
        EXPECT_EQ(player->statusMessage(), c.expected);
        const std::vector<RecordingDelegate::Event> states = delegate->states();
        EXPECT_EQ(states.back().message, c.expected);
        // The failure changed the loaded media: the delegate heard that first.
        ASSERT_GE(delegate->events.size(), 2u);
        // The last event is the failed state, so the one before it must be the metadata change.
        // The size check above also keeps the unsigned subtraction from wrapping.
        EXPECT_EQ(delegate->events[delegate->events.size() - 2].kind, "metadata");
        EXPECT_EQ(delegate->count(MVAudioPlayerStateFailed), 1);

        bool nothingLeft = false;
        // The result is carried out in a bool because the engine and decoder are to be looked at
        // only on the decode queue.
        MVAudioPlayerTestSeam::performDecodeQueueSync(*player, [&] {
            nothingLeft = MVAudioPlayerTestSeam::pipeline(*player).engine() == nullptr
                && MVAudioPlayerTestSeam::pipeline(*player).decoder() == nullptr;
        });
        EXPECT_TRUE(nothingLeft);
        EXPECT_EQ(MVAudioPlayerTestSeam::videoClockCounter(*player), nullptr);
        EXPECT_FALSE(player->currentURL().has_value());
        EXPECT_EQ(player->currentTime(), 0.0);

        // The next open starts from nothing and builds a new engine.
        ASSERT_TRUE(player->openURL(MVURL::fileURLWithPath("/scripted.wav")));
        MVAudioPlayerTestSeam::performDecodeQueueSync(
            *player, [&] { EXPECT_NE(MVAudioPlayerTestSeam::pipeline(*player).engine(), nullptr); });
    }
}

TEST(MVAudioPlayerFailure, AFailureWithoutTextSaysPlaybackFailed)
{
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create();
    auto delegate = std::make_shared<RecordingDelegate>();
    player->setDelegate(delegate);
    // The empty text selects the general playback message, which differs from the decoding message
    // that a failing decoder gets.
    MVAudioPlayerTestSeam::handleFatalFailure(*player, "", false);
    EXPECT_EQ(player->state(), MVAudioPlayerStateFailed);
    EXPECT_EQ(player->statusMessage(), "Audio playback failed.");
    EXPECT_TRUE(delegate->events.empty()); // not told, and no media was loaded
    MVAudioPlayerTestSeam::performDecodeQueueSync(
        *player, [&] { EXPECT_EQ(MVAudioPlayerTestSeam::pipeline(*player).engine(), nullptr); });

    // A decode-queue report that a user operation overtook is dropped.
    const uint64_t generation = MVAudioPlayerTestSeam::status(*player).currentAsyncStateGeneration();
    // The generation was read before this point. The report is sent with that number, then the
    // exclusive mutation runs before the main queue is drained, so the report is already outdated
    // when settle() delivers it.
    MVAudioPlayerTestSeam::status(*player).setStateSnapshot(MVAudioPlayerStateLoaded);
    MVAudioPlayerTestSeam::dispatchAsyncFatalFailure(*player, "late", generation, false);
    MVAudioPlayerTestSeam::beginExclusiveDecodeMutation(*player, MVAudioPlayerTestSeam::HoldReason::Transport);
    MVAudioPlayerTestSeam::endExclusiveDecodeMutation(*player, MVAudioPlayerTestSeam::HoldReason::Transport);
    settle();
    EXPECT_TRUE(delegate->events.empty());
    // Had the late report been accepted, the state would be failed here instead of the loaded
    // value set above.
    EXPECT_EQ(player->stateSnapshot(), MVAudioPlayerStateLoaded);
}

TEST(MVAudioPlayerFailure, ADecodingFailureDuringPlaybackTakesThePictureAway)
{
    // Failed media is dropped whole: a film whose sound can no longer be decoded leaves no
    // picture behind.
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("player-failure-video");
    const std::filesystem::path movie = makeMedia(folder / "movie.mp4",
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=3", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000:duration=3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "30",
            "-c:a", "aac", "-shortest"});
    ScriptedDecoderScript script;
    script.failAt = 10;
    MVAudioPlayerConfiguration configuration;
    configuration.engineOptions.backend = MVAudioBackend::Null;
    // The sound comes from the scripted decoder although the file is a real movie; the picture is
    // still decoded from the file.
    configuration.decoderFactory = scriptedDecoderFactory(script);
    std::shared_ptr<MVAudioPlayer> player = MVAudioPlayer::create(configuration);

    ASSERT_TRUE(player->openURL(MVURL::fileURLWithPath(movie.string())));
    // Without a picture at this point the final check would pass without showing anything.
    ASSERT_TRUE(player->hasActiveVideo());
    player->play();
    ASSERT_TRUE(drainMainUntil([&] { return player->state() == MVAudioPlayerStateFailed; }, 5.0));
    // The empty block acts as a barrier: the call returns after the video queue has reached it, so
    // teardown queued earlier is done before the check.
    player->performVideoQueueSync([] {});
    EXPECT_FALSE(player->hasActiveVideo());
}
