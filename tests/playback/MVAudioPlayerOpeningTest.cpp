/*
 * Checks how a player opens files: the order of callbacks, the errors, the choice of engine and
 * the behaviour when shutdown meets a running open. A fixture pairs a player with a recording
 * delegate, and engine details are copied out on the decode queue. Asynchronous results arrive on
 * the main queue, so tests drain it until a condition holds, and call settle() before claiming
 * that nothing more was reported. The shutdown tests use a gate in the decoder factory to know, or
 * to control, how far an open has come.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <thread>

#include "foundation/MVLocalization.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "playback/MVAudioPlayerTestSeam.h"
#include "playback/MVAudioPlayerTestSupport.h"

using namespace MVAudioPlayerTest;

namespace {

// Holds a temporary folder, a player and the delegate that records its events. Both are shared
// pointers, so a test can drop the player and still read the delegate.
struct OpenFixture {
    std::filesystem::path folder = MVTest::makeTemporaryDirectory("player-open");
    std::shared_ptr<MVAudioPlayer> player;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    explicit OpenFixture(MVAudioPlayerConfiguration configuration = {})
    {
        // The tests compare status messages by their English text, so the language is set before
        // the player exists.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        player = MVAudioPlayer::create(std::move(configuration));
        player->setDelegate(delegate);
    }

    // The engine in place: its channels, device channels and identity.
    struct EngineFacts {
        // The pointer is only compared to tell whether the engine was replaced; its properties are
        // copied into the other fields while on the decode queue.
        const MVMiniAudioEngine* engine = nullptr;
        uint32_t channels = 0;
        uint32_t deviceChannels = 0;
        uint32_t sampleRate = 0;
    };
    // Without an engine the defaults are returned, so a null pointer and zero counts mean that
    // none is in place.
    EngineFacts engineFacts()
    {
        EngineFacts facts;
        MVAudioPlayerTestSeam::performDecodeQueueSync(*player, [&] {
            if (const MVMiniAudioEngine* engine = MVAudioPlayerTestSeam::pipeline(*player).engine()) {
                facts = {engine, engine->channels(), engine->deviceChannelCount(), engine->sampleRate()};
            }
        });
        return facts;
    }
};

} // namespace

TEST(MVAudioPlayerOpening, AsyncOpenDeliversStateThenMetadataThenCompletion)
{
    OpenFixture fixture;
    const std::filesystem::path file = makeStereoSine(fixture.folder / "tone.wav", 0.5);
    std::vector<std::string> order;
    bool done = false;
    fixture.player->openURLAsync(MVURL::fileURLWithPath(file.string()), MVAudioNoSelectedChannelIndex, std::nullopt,
        [&](bool ok, const std::optional<MVError>& error) {
            // The events are copied inside the completion. One that arrived after it would be
            // missing from the list, which is how the test proves the order.
            for (const RecordingDelegate::Event& event : fixture.delegate->events) {
                order.push_back(
                    event.kind == "state" ? "state " + std::to_string(event.state) + " " + event.message : event.kind);
            }
            order.push_back(ok ? "completion YES" : "completion NO");
            EXPECT_FALSE(error.has_value());
            done = true;
        });
    ASSERT_TRUE(drainMainUntil([&] { return done; }, 10.0));
    // State 1 is the loaded state, as the next check confirms.
    EXPECT_EQ(order, (std::vector<std::string>{"state 1 Loaded and ready to play.", "metadata", "completion YES"}));
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStateLoaded);
    EXPECT_EQ(fixture.player->displayName(), "tone.wav");
    EXPECT_NEAR(fixture.player->duration(), 0.5, 0.01);
    ASSERT_TRUE(fixture.player->currentURL().has_value());
    EXPECT_EQ(fixture.player->currentURL()->path(), file.string());
    EXPECT_EQ(fixture.player->currentTime(), 0.0);
}

TEST(MVAudioPlayerOpening, QuickSuccessiveAsyncOpensEndOnTheLastFileWithItsOwnPicture)
{
    // Skipping through tracks: a video (slow to open: its first picture is decoded) then a WAV.
    // Whatever the timing, the last file asked for is the one loaded, and no picture of the
    // earlier one is left over.
    OpenFixture fixture;
    const std::filesystem::path movie = makeMedia(fixture.folder / "movie.mp4",
        {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=2", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
            "-shortest"});
    const std::filesystem::path tone = makeStereoSine(fixture.folder / "tone.wav", 0.5);
    // From the second round on, the tone of the round before is already loaded, so the movie also
    // has to replace it and be replaced again.
    for (int round = 0; round < 5; ++round) {
        std::vector<std::string> completions;
        fixture.player->openURLAsync(MVURL::fileURLWithPath(movie.string()), MVAudioNoSelectedChannelIndex,
            std::nullopt, [&](bool ok, const std::optional<MVError>&) { completions.push_back(ok ? "movie" : "x"); });
        // The second open is asked for without draining the main queue in between, so the
        // completion of the first cannot have been delivered yet.
        fixture.player->openURLAsync(MVURL::fileURLWithPath(tone.string()), MVAudioNoSelectedChannelIndex, std::nullopt,
            [&](bool ok, const std::optional<MVError>&) { completions.push_back(ok ? "tone" : "x"); });
        ASSERT_TRUE(drainMainUntil([&] { return completions.size() == 2; }, 20.0));
        // The overtaken open still reports, in the order asked for and with success. Only the
        // final state belongs to the last file.
        EXPECT_EQ(completions, (std::vector<std::string>{"movie", "tone"}));
        ASSERT_TRUE(fixture.player->currentURL().has_value());
        EXPECT_EQ(fixture.player->currentURL()->path(), tone.string());
        EXPECT_FALSE(fixture.player->hasActiveVideo());
        EXPECT_EQ(fixture.player->state(), MVAudioPlayerStateLoaded);
    }
}

TEST(MVAudioPlayerOpening, MissingURLReportsPOSIX22AndChangesNoState)
{
    OpenFixture fixture;
    // No completion: nothing at all happens.
    fixture.player->openURLAsync(std::nullopt, MVAudioNoSelectedChannelIndex, std::nullopt, nullptr);
    std::optional<MVError> reported;
    bool called = false;
    // Starts as true, so only the callback can turn it into the expected false.
    bool result = true;
    fixture.player->openURLAsync(
        std::nullopt, MVAudioNoSelectedChannelIndex, std::nullopt, [&](bool ok, const std::optional<MVError>& error) {
            called = true;
            result = ok;
            reported = error;
        });
    ASSERT_TRUE(drainMainUntil([&] { return called; }, 5.0));
    EXPECT_FALSE(result);
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(reported->domain, MVPOSIXErrorDomain);
    // 22 is EINVAL, the POSIX code for an invalid argument.
    EXPECT_EQ(reported->code, 22);
    // This text stays Chinese although the fixture has chosen English, so it does not follow the
    // language setting.
    EXPECT_EQ(reported->localizedDescription, "音频文件 URL 无效。");
    // Gives late events the chance to arrive. The check also covers the first call, which had no
    // completion to wait for.
    settle();
    EXPECT_TRUE(fixture.delegate->events.empty());
    EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStateNoMedia);
}

TEST(MVAudioPlayerOpening, AFileThatCannotBeOpenedFailsWithTheDecodersText)
{
    OpenFixture fixture;
    const std::filesystem::path bogus = fixture.folder / "not-audio.wav";
    // The file exists and has the right extension, but its content is plain text, so the failure
    // comes from decoding and not from a missing path.
    MVTest::writeFileText(bogus, "this is not a wave file");
    MVError error;
    EXPECT_FALSE(fixture.player->openURL(MVURL::fileURLWithPath(bogus.string()), &error));
    EXPECT_FALSE(error.localizedDescription.empty());
    settle();
    const std::vector<RecordingDelegate::Event> states = fixture.delegate->states();
    // The failure is the only state reported; there is no loaded state before it.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].state, MVAudioPlayerStateFailed);
    // The caller's error and the message for the delegate carry the same text.
    EXPECT_EQ(states[0].message, error.localizedDescription);
    EXPECT_FALSE(fixture.player->currentURL().has_value());
    EXPECT_EQ(fixture.engineFacts().engine, nullptr); // a failure drops the engine too
}

TEST(MVAudioPlayerEngineSetup, ConstructionPrewarmsStereoAndAStereoFileKeepsIt)
{
    OpenFixture fixture;
    const OpenFixture::EngineFacts prewarmed = fixture.engineFacts();
    ASSERT_NE(prewarmed.engine, nullptr);
    EXPECT_EQ(prewarmed.channels, 2u);
    EXPECT_EQ(prewarmed.sampleRate, 48000u);
    // Counted after the fixture has built its engine. If the open kept a second one alive, the
    // number would rise.
    const uint64_t enginesBefore = MVMiniAudioEngine::liveInstanceCount();

    const std::filesystem::path file = makeStereoSine(fixture.folder / "lr.wav", 0.3, "pcm_s16le");
    ASSERT_TRUE(fixture.player->openURL(MVURL::fileURLWithPath(file.string())));
    const OpenFixture::EngineFacts after = fixture.engineFacts();
    // A stereo file fits the prewarmed engine, so the open reuses it and the pointer is unchanged.
    EXPECT_EQ(after.engine, prewarmed.engine);
    EXPECT_EQ(MVMiniAudioEngine::liveInstanceCount(), enginesBefore);

    // The prewarmed engine is stereo whatever the stored switch says.
    MVSetStoredMultichannelOutputUnlocked(true);
    OpenFixture second;
    EXPECT_EQ(second.engineFacts().channels, 2u);
}

TEST(MVAudioPlayerEngineSetup, AMultichannelFileWithTheSwitchOnGetsASixChannelEngine)
{
    // The switch is on before the file is opened. The prewarmed engine is stereo regardless, so
    // the six channels below come from the open.
    MVSetStoredMultichannelOutputUnlocked(true);
    OpenFixture fixture;
    const std::filesystem::path file = make51Sine(fixture.folder / "surround.wav", 0.3);
    MVError error;
    ASSERT_TRUE(fixture.player->openURL(MVURL::fileURLWithPath(file.string()), &error)) << error.localizedDescription;
    const OpenFixture::EngineFacts facts = fixture.engineFacts();
    ASSERT_NE(facts.engine, nullptr);
    EXPECT_EQ(facts.channels, 6u);
    ASSERT_NE(fixture.player->runtimeSessionState(), nullptr);
    EXPECT_EQ(fixture.player->runtimeSessionState()->decodedSourceChannelCount(), 6u);

    // Back to a stereo file: the six-channel engine no longer fits.
    const std::filesystem::path stereo = makeStereoSine(fixture.folder / "lr.wav", 0.3);
    // With the switch off and a stereo source, the next open has to replace the six-channel engine
    // by one with two channels.
    MVSetStoredMultichannelOutputUnlocked(false);
    ASSERT_TRUE(fixture.player->openURL(MVURL::fileURLWithPath(stereo.string())));
    EXPECT_EQ(fixture.engineFacts().channels, 2u);
}

// The environment variable describes the output device. Changing it between two opens of the same
// file acts like a device change, while the source stays the same.
TEST(MVAudioPlayerEngineSetup, AnOutputDeviceChangeRebuildsTheEngineForTheNewDevice)
{
    struct Case {
        const char* layout;
        uint32_t deviceChannels;
    };
    // A different channel count, and the same count with other roles.
    const Case cases[] = {{"FL,FR,FC,LFE,SL,SR", 6}, {"SL,SR", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        ::setenv("MORVANE_NULL_AUDIO_CHANNELS", "FL,FR", 1);
        // The layout has to be set before this line, because constructing the player already
        // builds an engine.
        OpenFixture fixture;
        const std::filesystem::path file = makeStereoSine(fixture.folder / "lr.wav", 0.3);
        ASSERT_TRUE(fixture.player->openURL(MVURL::fileURLWithPath(file.string())));
        const OpenFixture::EngineFacts before = fixture.engineFacts();
        EXPECT_EQ(before.deviceChannels, 2u);

        ::setenv("MORVANE_NULL_AUDIO_CHANNELS", c.layout, 1);
        // The change is noticed by the open. The file is the same, so only the device can be the
        // reason for a new engine.
        ASSERT_TRUE(fixture.player->openURL(MVURL::fileURLWithPath(file.string())));
        const OpenFixture::EngineFacts after = fixture.engineFacts();
        EXPECT_EQ(after.deviceChannels, c.deviceChannels);
        std::vector<std::string> engineDeviceKeys;
        // The keys are copied on the decode queue, where the engine is in place and is not being
        // swapped.
        MVAudioPlayerTestSeam::performDecodeQueueSync(*fixture.player, [&] {
            engineDeviceKeys = MVAudioPlayerTestSeam::pipeline(*fixture.player).engine()->deviceChannelRoleKeys();
        });
        const std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session = fixture.player->runtimeSessionState();
        ASSERT_NE(session, nullptr);
        // Routing is built for the new device.
        EXPECT_EQ(session->deviceChannelCount(), c.deviceChannels);
        // In the second case the device has two channels before and after the change, so the roles
        // are what differs and the session has to agree with the engine on them.
        EXPECT_EQ(session->deviceRoleKeys(), engineDeviceKeys);
        ASSERT_NE(session->routingSpec(), nullptr);
        EXPECT_EQ(session->routingSpec()->deviceChannelCount, c.deviceChannels);

        // Unchanged device: the engine stays.
        const OpenFixture::EngineFacts rebuilt = fixture.engineFacts();
        ASSERT_TRUE(fixture.player->openURL(MVURL::fileURLWithPath(file.string())));
        // The third open meets the same device as the second, so the engine built there is kept.
        EXPECT_EQ(fixture.engineFacts().engine, rebuilt.engine);
    }
    ::unsetenv("MORVANE_NULL_AUDIO_CHANNELS");
}

// Calls the output path steps directly on a loaded player. Only a playing player may fill the
// buffer ahead of a change, and the scripted decoder counts its decode calls to show that none was
// made.
TEST(MVAudioPlayerEngineSetup, PlainOutputPathStepsDoNothingAndAPausedPreparationDoesNotFill)
{
    ScriptedDecoderScript script;
    OpenFixture fixture(MVAudioPlayerConfiguration{{}, scriptedDecoderFactory(script)});
    ASSERT_TRUE(fixture.player->openURL(MVURL::fileURLWithPath("/scripted.wav")));
    MVAudioPlayerTestSeam::performDecodeQueueSync(*fixture.player, [&] {
        MVAudioPlayer& player = *fixture.player;
        // The cast holds because this player's factory creates scripted decoders. The pointer is
        // used only within this block on the decode queue.
        const auto* decoder = static_cast<ScriptedDecoder*>(MVAudioPlayerTestSeam::pipeline(player).decoder());
        for (MVAudioOutputMutationKind kind :
            {MVAudioOutputMutationKindPlain, MVAudioOutputMutationKindOutputTopologyChange}) {
            MVAudioPlayerTestSeam::pipeline(player).prepareBufferedAudioForMutationKindIfNeeded(
                kind, player.stateSnapshot() == MVAudioPlayerStatePlaying); // state 1: never fills
        }
        // For the plain kind, both the preparation and the finish leave the buffer as it is, even
        // with the last argument set to true.
        MVAudioPlayerTestSeam::pipeline(player).prepareCurrentOutputPathForMutationKind(MVAudioOutputMutationKindPlain);
        MVAudioPlayerTestSeam::pipeline(player).finishCurrentOutputPathMutationKind(
            MVAudioOutputMutationKindPlain, true);
        EXPECT_EQ(decoder->decodeCalls, 0);
        EXPECT_EQ(MVAudioPlayerTestSeam::pipeline(player).engine()->bufferedFrames(), 0u);
    });
    // Only the snapshot is set to paused; playback was never started. The comparison with the
    // playing state is therefore false again, and the topology change must not fill the buffer.
    MVAudioPlayerTestSeam::status(*fixture.player).setStateSnapshot(MVAudioPlayerStatePaused);
    MVAudioPlayerTestSeam::performDecodeQueueSync(*fixture.player, [&] {
        MVAudioPlayerTestSeam::pipeline(*fixture.player)
            .prepareBufferedAudioForMutationKindIfNeeded(MVAudioOutputMutationKindOutputTopologyChange,
                fixture.player->stateSnapshot() == MVAudioPlayerStatePlaying);
        EXPECT_EQ(MVAudioPlayerTestSeam::pipeline(*fixture.player).engine()->bufferedFrames(), 0u);
    });
}

namespace {

// A decoder factory that holds the first open inside the decoder until released.
struct OpenGate {
    // Guards entered and released. The call count is atomic instead, so tests can read it without
    // the lock.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::atomic<int> calls{0};

    // The returned function keeps a plain pointer to this gate, so the gate has to outlive the
    // opens that use it. The tests create it before the fixture, which is therefore destroyed
    // first.
    MVAudioPlayerDecoderFactory factory()
    {
        return [this](const MVURL& url, std::shared_ptr<const MVAudioDecodeContract> contract) {
            // Counted before the wait, so an open that is still held at the gate is already
            // included.
            calls.fetch_add(1);
            {
                std::unique_lock<std::mutex> lock(mutex);
                entered = true;
                // Both sides wait on the same condition variable with their own condition. This
                // wakes the test, and the open then sleeps until released is set.
                changed.notify_all();
                changed.wait(lock, [this] { return released; });
            }
            // The lock is given up before the real decoder opens, so the actual work does not
            // block the other gate methods.
            return MVAudioPlayerOpenFFmpegDecoder(url, std::move(contract));
        };
    }
    bool waitUntilEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns false when no open has reached the gate within ten seconds, so a test fails
        // instead of hanging.
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The flag stays set, so later opens pass through the gate without waiting.
        released = true;
        changed.notify_all();
    }
};

struct OpenOutcome {
    bool ok = true;
    std::optional<MVError> error;
};

// An empty list passes, so callers check the number of outcomes first.
void expectCancelled(const std::vector<OpenOutcome>& outcomes)
{
    for (const OpenOutcome& outcome : outcomes) {
        EXPECT_FALSE(outcome.ok);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->domain, MVPOSIXErrorDomain);
        // 89 is ECANCELED on Apple platforms; Linux uses 125 for it, so the system constant would
        // not match there.
        EXPECT_EQ(outcome.error->code, 89);
        EXPECT_EQ(outcome.error->localizedDescription, "播放器实例已释放。");
    }
}

} // namespace

TEST(MVAudioPlayerOpening, ShutdownWaitsForTheRunningAsyncOpenAndCancelsTheQueuedOnes)
{
    // Quitting while a file is still opening: shutdown returns only once no open runs or can
    // start, and every open asked for reports its cancellation instead of loading.
    for (const bool withCompletion : {false, true}) {
        SCOPED_TRACE(withCompletion ? "shutdownWithCompletion" : "shutdown");
        auto gate = std::make_shared<OpenGate>();
        MVAudioPlayerConfiguration configuration;
        configuration.decoderFactory = gate->factory();
        OpenFixture fixture(configuration);
        const std::filesystem::path tone = makeStereoSine(fixture.folder / "tone.wav", 0.5);
        std::vector<OpenOutcome> outcomes;
        // The first open stops at the gate and the second stays queued behind it, which gives one
        // running and one waiting open.
        for (int open = 0; open < 2; ++open) {
            fixture.player->openURLAsync(MVURL::fileURLWithPath(tone.string()), MVAudioNoSelectedChannelIndex,
                std::nullopt, [&](bool ok, const std::optional<MVError>& error) {
                    outcomes.push_back({ok, error});
                });
        }
        // Shutdown must not start earlier, or the first open could be cancelled before it had
        // begun.
        ASSERT_TRUE(gate->waitUntilEntered());
        // Released only once the shutdown has begun: the first open is mid-way when it is asked for.
        const uint64_t openGeneration = MVAudioPlayerTestSeam::openGeneration(*fixture.player);
        // The release needs its own thread because shutdown() blocks this one until the running
        // open ends. The changed open generation is the sign that shutdown has begun.
        std::thread releaser([&fixture, gate, openGeneration] {
            MVTest::waitUntil([&] { return MVAudioPlayerTestSeam::openGeneration(*fixture.player) != openGeneration; });
            gate->release();
        });
        bool shutDown = false;
        if (withCompletion) {
            fixture.player->shutdownWithCompletion([&] {
                // Nothing is opening any more when the completion runs.
                EXPECT_EQ(gate->calls.load(), 1);
                EXPECT_FALSE(fixture.player->debugHasDecoder());
                shutDown = true;
            });
        } else {
            fixture.player->shutdown();
            shutDown = true;
        }
        // The outcomes are delivered through the main queue, so it has to be drained even after
        // the blocking shutdown() has returned.
        ASSERT_TRUE(drainMainUntil([&] { return shutDown && outcomes.size() == 2; }, 10.0));
        // The thread refers to the fixture, so it has to end before the fixture goes out of scope
        // at the end of this round.
        releaser.join();
        settle();

        EXPECT_EQ(gate->calls.load(), 1); // the queued open never reached the decoder
        ASSERT_EQ(outcomes.size(), 2u);
        expectCancelled(outcomes);
        EXPECT_EQ(fixture.player->state(), MVAudioPlayerStateNoMedia);
        EXPECT_FALSE(fixture.player->hasLoadedMediaState());
        EXPECT_FALSE(fixture.player->currentURL().has_value());
        EXPECT_FALSE(fixture.player->debugHasDecoder());
        // The cancelled opens are reported through their completions only; the delegate hears
        // neither a loaded nor a failed state.
        for (const RecordingDelegate::Event& event : fixture.delegate->states()) {
            EXPECT_NE(event.state, MVAudioPlayerStateLoaded);
            EXPECT_NE(event.state, MVAudioPlayerStateFailed);
        }
    }
}

TEST(MVAudioPlayerOpening, AVideoOpenAskedForBeforeShutdownIsOverWhenShutdownReturns)
{
    // The picture of a video is decoded on the opening thread: after shutdown nothing of the
    // player may still be in use there, so the player is destroyed where its owner drops it.
    auto gate = std::make_shared<OpenGate>();
    // Set without the lock, which is possible because no open has been asked for yet and no other
    // thread knows the gate.
    gate->released = true; // only tells when the open has begun
    MVAudioPlayerConfiguration configuration;
    configuration.decoderFactory = gate->factory();
    OpenFixture fixture(configuration);
    const std::filesystem::path movie = makeMedia(fixture.folder / "movie.mp4",
        {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=2", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
            "-shortest"});
    // The fixture's player is included in this count, so destroying it must lower the number by
    // one.
    const uint32_t playersBefore = MVAudioPlayer::liveInstanceCount();
    std::vector<OpenOutcome> outcomes;
    fixture.player->openURLAsync(MVURL::fileURLWithPath(movie.string()), MVAudioNoSelectedChannelIndex, std::nullopt,
        [&](bool ok, const std::optional<MVError>& error) {
            outcomes.push_back({ok, error});
        });
    // From here the open is known to be running. How far it gets before shutdown is left to
    // timing, and the result must be the same.
    ASSERT_TRUE(gate->waitUntilEntered());
    fixture.player->shutdown();
    EXPECT_FALSE(fixture.player->hasActiveVideo());
    // Drops the fixture's reference. If the opening thread still held one, the player would live
    // on and the count below would not fall at once.
    fixture.player.reset();
    EXPECT_EQ(MVAudioPlayer::liveInstanceCount(), playersBefore - 1);
    // The cancellation arrives although the player is already gone. The callback refers only to
    // the local list, which is still alive.
    ASSERT_TRUE(drainMainUntil([&] { return outcomes.size() == 1; }, 10.0));
    expectCancelled(outcomes);
}
