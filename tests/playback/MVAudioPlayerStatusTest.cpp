/*
 * Checks the object that holds a player's state and message: which texts it shows, whom it tells,
 * on which thread and in what order. A change made on the main thread must be applied and
 * announced before the call returns. One made elsewhere updates stateSnapshot() at once, while
 * state() and the delegate follow when the main queue runs. The concurrency tests let the worker
 * or decode queue finish before they drain the main queue, so the order under test is fixed and
 * not left to timing. The language tests change the stored app language, which lives outside the
 * status objects.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/MVLocalization.h"
#include "platform/MVDispatch.h"
#include "playback/MVAudioPlayerStatus.h"
#include "support/MVTestSupport.h"

namespace {

// One delegate call. For a metadata call the state stays 0 and the message empty, so those two
// fields mean something only when metadata is false.
struct Event {
    bool metadata = false;
    MVAudioPlayerState state = 0;
    std::string message;
};

// Keeps metadata and state calls in a single list, so a test can check their order relative to
// each other and not just their number.
class RecordingDelegate : public MVAudioPlayerDelegate {
public:
    void audioPlayerDidUpdateMetadata(MVAudioPlayer*) override
    {
        EXPECT_TRUE(MVIsMainThread());
        events.push_back({true, 0, {}});
    }
    void audioPlayerDidChangeState(MVAudioPlayer*, MVAudioPlayerState state, const std::string& message) override
    {
        EXPECT_TRUE(MVIsMainThread());
        events.push_back({false, state, message});
    }
    std::vector<Event> events;
};

// What the queues hold and what that posts to the main queue, run until everything is quiet.
void drainBriefly()
{
    // A timeout is recorded as a failure here, but the test goes on to its own checks.
    EXPECT_TRUE(MVTest::settleQueues());
}

} // namespace

TEST(MVAudioPlayerStatus, StartsWithNoMediaAndGenerationOne)
{
    // The generation is a counter that queued reports are compared with. It starts at 1, and an
    // invalidation moves it to 2, which makes a report stamped with 1 stale.
    MVAudioPlayerStatus status;
    EXPECT_EQ(status.state(), MVAudioPlayerStateNoMedia);
    EXPECT_EQ(status.stateSnapshot(), MVAudioPlayerStateNoMedia);
    EXPECT_EQ(status.statusMessage(), "");
    EXPECT_EQ(status.currentAsyncStateGeneration(), 1u);
    status.invalidatePendingAsyncStateUpdates();
    EXPECT_EQ(status.currentAsyncStateGeneration(), 2u);
}

TEST(MVAudioPlayerStatus, BuiltInMessagesFollowTheInterfaceLanguage)
{
    struct Case {
        MVAudioPlayerStatusMessage message;
        const char* chinese;
        const char* english;
    };
    // The two failure texts belong in this table because they are translated like the others. They
    // differ only on a reload, which leaves them alone.
    const Case cases[] = {
        {MVAudioPlayerStatusMessage::Loaded, "已载入，准备播放。", "Loaded and ready to play."},
        {MVAudioPlayerStatusMessage::Playing, "正在播放。", "Playing."},
        {MVAudioPlayerStatusMessage::Paused, "已暂停。", "Paused."},
        {MVAudioPlayerStatusMessage::Stopped, "已停止。", "Stopped."},
        {MVAudioPlayerStatusMessage::Finished, "播放完成。", "Playback finished."},
        {MVAudioPlayerStatusMessage::Seeked, "已定位。", "Seeked."},
        {MVAudioPlayerStatusMessage::SeekedAndResumed, "已定位并继续播放。", "Seeked and resumed playback."},
        {MVAudioPlayerStatusMessage::PlaybackFailed, "音频播放失败。", "Audio playback failed."},
        {MVAudioPlayerStatusMessage::DecodingFailed, "音频解码失败。", "Audio decoding failed."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVAudioPlayerStatusMessageChinese(c.message), c.chinese);
        EXPECT_EQ(MVAudioPlayerStatusMessageEnglish(c.message), c.english);
        // No language has been stored by this test yet, so this line counts on Simplified Chinese
        // being in force when the test starts.
        EXPECT_EQ(MVAudioPlayerLocalizedStatusMessage(c.message), c.chinese);
    }
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    for (const Case& c : cases) {
        EXPECT_EQ(MVAudioPlayerLocalizedStatusMessage(c.message), c.english);
    }
}

TEST(MVAudioPlayerStatus, FailureWithoutTextShowsPlaybackFailedInTheCurrentLanguage)
{
    // A text from the failure itself is passed through untranslated. Only an empty one is replaced
    // by the built-in PlaybackFailed message.
    EXPECT_EQ(MVAudioPlayerFailureMessage("Disk on fire."), "Disk on fire.");
    EXPECT_EQ(MVAudioPlayerFailureMessage(""), "音频播放失败。");
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    EXPECT_EQ(MVAudioPlayerFailureMessage(""), "Audio playback failed.");
}

TEST(MVAudioPlayerStatus, MainThreadPublicationReachesDelegateBeforeReturningMetadataFirst)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    MVAudioPlayerStatus status;
    status.setDelegate(delegate);

    // The third argument asks for the state to be announced, the fourth for metadata. With both
    // true the delegate gets two calls, and the metadata call must come first.
    status.publish(MVAudioPlayerStateLoaded, std::string("Loaded and ready to play."), true, true);
    // ASSERT rather than EXPECT, because the lines below index into the list and must not run when
    // it is shorter.
    ASSERT_EQ(delegate->events.size(), 2u);
    EXPECT_TRUE(delegate->events[0].metadata);
    EXPECT_FALSE(delegate->events[1].metadata);
    EXPECT_EQ(delegate->events[1].state, MVAudioPlayerStateLoaded);
    EXPECT_EQ(delegate->events[1].message, "Loaded and ready to play.");
    EXPECT_EQ(status.state(), MVAudioPlayerStateLoaded);
    EXPECT_EQ(status.statusMessage(), "Loaded and ready to play.");

    // Not told: the state and message still change, nobody hears of it.
    status.updateState(MVAudioPlayerStatePaused, std::nullopt, false);
    EXPECT_EQ(delegate->events.size(), 2u);
    EXPECT_EQ(status.state(), MVAudioPlayerStatePaused);
    EXPECT_EQ(status.statusMessage(), "");
}

TEST(MVAudioPlayerStatus, WithoutDelegateStateAndMessageStillChange)
{
    MVAudioPlayerStatus status;
    status.publish(MVAudioPlayerStatePlaying, std::string("Playing."), true, true);
    EXPECT_EQ(status.state(), MVAudioPlayerStatePlaying);
    EXPECT_EQ(status.statusMessage(), "Playing.");

    auto delegate = std::make_shared<RecordingDelegate>();
    status.setDelegate(delegate);
    delegate.reset(); // the delegate is held weakly
    EXPECT_EQ(status.delegate(), nullptr);
    // An announcement is asked for although the delegate is gone. The expired weak reference must
    // be tolerated, and the message must change all the same.
    status.updateState(MVAudioPlayerStateLoaded, std::string("Stopped."), true);
    EXPECT_EQ(status.statusMessage(), "Stopped.");
}

TEST(MVAudioPlayerStatusConcurrency, OffMainPublicationSetsSnapshotAtOnceAndTellsDelegateLaterOnMain)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    MVAudioPlayerStatus status;
    status.setDelegate(delegate);

    // The first call yields one event and the second two, metadata and state, so three are
    // expected in the end. The snapshot is read on the worker itself to show that it changes
    // without help from the main thread.
    std::thread worker([&] {
        status.publish(MVAudioPlayerStatePlaying, std::string("Playing."), true, false);
        EXPECT_EQ(status.stateSnapshot(), MVAudioPlayerStatePlaying);
        status.publish(MVAudioPlayerStatePaused, std::string("Paused."), true, true);
    });
    // The main thread is blocked in join and has not run its queue, so the checks that follow see
    // the queued steps still pending.
    worker.join();
    EXPECT_EQ(status.stateSnapshot(), MVAudioPlayerStatePaused);
    EXPECT_TRUE(delegate->events.empty());
    // state() changes only when the main queue runs the step, so for now it differs from the
    // snapshot, which already says Paused.
    EXPECT_EQ(status.state(), MVAudioPlayerStateNoMedia);

    ASSERT_TRUE(MVRunMainQueueUntil([&] { return delegate->events.size() == 3; }, 2.0));
    // In the order queued; metadata before the state of its own step.
    EXPECT_EQ(delegate->events[0].state, MVAudioPlayerStatePlaying);
    EXPECT_TRUE(delegate->events[1].metadata);
    EXPECT_EQ(delegate->events[2].state, MVAudioPlayerStatePaused);
    EXPECT_EQ(delegate->events[2].message, "Paused.");
    EXPECT_EQ(status.state(), MVAudioPlayerStatePaused);
}

TEST(MVAudioPlayerStatusConcurrency, OvertakenEndOfTrackReportIsDropped)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    MVAudioPlayerStatus status;
    status.setDelegate(delegate);
    status.publish(MVAudioPlayerStatePlaying, std::string("Playing."), true, false);
    // The setup's own announcement came synchronously, so it is dropped here to let the counts
    // below start from zero.
    delegate->events.clear();

    // The decode queue sees the end of the stream and queues its report ...
    auto decodeQueue = MVDispatchQueue::createSerial("test.status.decode");
    // The synchronous call returns once the report has been queued with the generation read on the
    // decode queue. The main thread has been waiting meanwhile and cannot have run the report yet.
    decodeQueue->sync([&] {
        const uint64_t generation = status.currentAsyncStateGeneration();
        status.dispatchAsyncStateUpdate(MVAudioPlayerStateFinished, std::string("Playback finished."), generation);
    });
    // ... and a stop on the main thread overtakes it before the main queue runs it.
    status.invalidatePendingAsyncStateUpdates();
    // Sets the state silently. The same state is announced after the second invalidation, so one
    // stop yields exactly one event.
    status.updateState(MVAudioPlayerStateLoaded, std::string("Stopped."), false);
    status.invalidatePendingAsyncStateUpdates();
    status.updateState(MVAudioPlayerStateLoaded, std::string("Stopped."), true);
    drainBriefly();

    ASSERT_EQ(delegate->events.size(), 1u);
    EXPECT_EQ(delegate->events[0].state, MVAudioPlayerStateLoaded);
    EXPECT_EQ(delegate->events[0].message, "Stopped.");
    EXPECT_EQ(status.stateSnapshot(), MVAudioPlayerStateLoaded);
    EXPECT_EQ(status.state(), MVAudioPlayerStateLoaded);

    // A report that nothing overtook is announced.
    const uint64_t generation = status.currentAsyncStateGeneration();
    bool ran = false;
    // Shares the generation check with state reports but runs an arbitrary block. It is queued
    // ahead of the report, so the flag can be checked once the report has arrived.
    status.dispatchGuarded(generation, [&] { ran = true; });
    status.dispatchAsyncStateUpdate(MVAudioPlayerStateFinished, std::string("Playback finished."), generation);
    // One event is left over from the stop, so the Finished report makes two.
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return delegate->events.size() == 2; }, 2.0));
    EXPECT_TRUE(ran);
    EXPECT_EQ(delegate->events[1].state, MVAudioPlayerStateFinished);
    EXPECT_EQ(status.stateSnapshot(), MVAudioPlayerStateFinished);
}

TEST(MVAudioPlayerStatusConcurrency, AQueuedPublicationNeverTakesTheShownStateBack)
{
    // A pause decided on a background queue, then a play on the main thread before the pause's
    // report ran there: the shown state stays the play's, and only the play is announced.
    auto delegate = std::make_shared<RecordingDelegate>();
    MVAudioPlayerStatus status;
    status.setDelegate(delegate);
    std::thread worker([&] {
        // The first publication announces nothing, the second announces state and metadata. Both
        // are older than the play below and must not change the shown state when they run.
        status.publish(MVAudioPlayerStatePaused, std::string("Paused."), false, false);
        status.publish(MVAudioPlayerStatePaused, std::string("Paused."), true, true);
    });
    worker.join();
    // Published on the main thread, so it takes effect at once, ahead of the two pauses that still
    // wait in the main queue. That makes it event 0.
    status.publish(MVAudioPlayerStatePlaying, std::string("Playing."), true, false);
    drainBriefly();
    ASSERT_EQ(delegate->events.size(), 2u);
    EXPECT_EQ(delegate->events[0].state, MVAudioPlayerStatePlaying);
    // The older step's metadata news still arrives; its state does not.
    EXPECT_TRUE(delegate->events[1].metadata);
    EXPECT_EQ(status.state(), MVAudioPlayerStatePlaying);
    EXPECT_EQ(status.statusMessage(), "Playing.");
    EXPECT_EQ(status.stateSnapshot(), MVAudioPlayerStatePlaying);

    // Queued publications that nothing overtook still apply in order.
    delegate->events.clear();
    // This pause is decided after the play, so it is the newest step and must be applied. It
    // guards against a rule that would drop queued states wholesale.
    std::thread later([&] { status.publish(MVAudioPlayerStatePaused, std::string("Paused."), true, false); });
    later.join();
    drainBriefly();
    ASSERT_EQ(delegate->events.size(), 1u);
    EXPECT_EQ(delegate->events[0].state, MVAudioPlayerStatePaused);
    EXPECT_EQ(status.state(), MVAudioPlayerStatePaused);
}

TEST(MVAudioPlayerStatusConcurrency, QueuedPublicationOutlivingTheStatusTellsNoOne)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    {
        // The status is destroyed at the end of this scope while its publication still waits in
        // the main queue. The delegate outlives it, so a call made after the destruction would
        // show up in the list.
        MVAudioPlayerStatus status;
        status.setDelegate(delegate);
        std::thread worker([&] { status.publish(MVAudioPlayerStatePlaying, std::string("Playing."), true, false); });
        worker.join();
    }
    drainBriefly();
    EXPECT_TRUE(delegate->events.empty());
}

TEST(MVAudioPlayerStatus, ReloadRelocalizesBuiltInMessagesByState)
{
    // One reload. The new text is chosen from the state and not from the old wording: a paused
    // player showing the Chinese for "Seeked." ends up with "Paused.".
    struct Case {
        MVAudioPlayerState state;
        std::string shown; // shown in Chinese before the change
        // Decides the Loaded rows: with a URL the text becomes "Loaded and ready to play.",
        // without one it becomes empty.
        bool hasURL;
        std::string expected; // after the change to English
        // Whether the delegate hears of the reload. This does not depend on the text changing: the
        // NoMedia row goes from empty to empty and is still announced.
        bool told;
    };
    const std::vector<Case> cases = {
        {MVAudioPlayerStateLoaded, "已停止。", true, "Loaded and ready to play.", true},
        {MVAudioPlayerStateLoaded, "已定位。", false, "", true},
        {MVAudioPlayerStatePlaying, "已定位并继续播放。", true, "Playing.", true},
        {MVAudioPlayerStatePaused, "已定位。", true, "Paused.", true},
        {MVAudioPlayerStateFinished, "", true, "Playback finished.", true},
        {MVAudioPlayerStateNoMedia, "", false, "", true},
        // Failure texts stay as they are, the built-in one included.
        {MVAudioPlayerStateFailed, "音频播放失败。", false, "音频播放失败。", false},
        {MVAudioPlayerStateFailed, "Invalid data found.", false, "Invalid data found.", false},
        {MVAudioPlayerStateFinished, "播放完成。", true, "Playback finished.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The previous round left English stored, so each round has to go back to Chinese first.
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
        // The callback below refers to this copy, so it is declared before the status and outlives
        // it.
        bool hasURL = c.hasURL;
        auto delegate = std::make_shared<RecordingDelegate>();
        MVAudioPlayerStatus status(nullptr, [&] { return hasURL; });
        status.setDelegate(delegate);
        // Set without an announcement, so an event found later can only come from the reload.
        status.updateState(c.state, c.shown, false);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        status.reloadLocalizedStatusMessage();
        EXPECT_EQ(status.statusMessage(), c.expected);
        if (!c.told) {
            EXPECT_TRUE(delegate->events.empty());
        } else {
            ASSERT_EQ(delegate->events.size(), 1u);
            EXPECT_EQ(delegate->events[0].state, c.state);
            EXPECT_EQ(delegate->events[0].message, c.expected);
        }
    }
}

TEST(MVAudioPlayerStatusConcurrency, ReloadOffMainQueuesItselfOnMain)
{
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    auto delegate = std::make_shared<RecordingDelegate>();
    MVAudioPlayerStatus status(nullptr, [] { return true; });
    status.setDelegate(delegate);
    // The text is a built-in one, though not the usual one for Playing. After the reload the plain
    // "Playing." message in German replaces it.
    status.updateState(MVAudioPlayerStatePlaying, std::string("Seeked and resumed playback."), false);
    MVSetStoredAppLanguage(MVAppLanguageGerman);
    std::thread worker([&] { status.reloadLocalizedStatusMessage(); });
    worker.join();
    // The worker has finished, but the main queue has not run, so the old text must still be
    // there.
    EXPECT_EQ(status.statusMessage(), "Seeked and resumed playback.");
    ASSERT_TRUE(MVRunMainQueueUntil([&] { return delegate->events.size() == 1; }, 2.0));
    // The expected text is looked up in the current language, which keeps the German wording out
    // of this test.
    EXPECT_EQ(status.statusMessage(), MVLocalizedPair("正在播放。", "Playing."));
}

// A text left from an earlier language is re-localised after the next switch too: Japanese
// "playback finished" shown, then Korean, then English chosen.
TEST(MVAudioPlayerStatus, BuiltInMessageInAnyLanguageIsRecognised)
{
    MVSetStoredAppLanguage(MVAppLanguageJapanese);
    // Both Japanese texts have to be fetched while Japanese is stored, because the lookup follows
    // the current language.
    const std::string japanesePaused = MVLocalizedPair("已暂停。", "Paused.");
    const std::string japaneseFinished = MVLocalizedPair("播放完成。", "Playback finished.");
    EXPECT_TRUE(MVAudioPlayerStatusMatchesBuiltInMessage(japanesePaused));
    EXPECT_TRUE(MVAudioPlayerStatusMatchesBuiltInMessage("已暂停。"));
    EXPECT_TRUE(MVAudioPlayerStatusMatchesBuiltInMessage("Seeked."));
    // An empty message counts as built-in, so a reload may fill it in, as the Finished row with no
    // text shows above.
    EXPECT_TRUE(MVAudioPlayerStatusMatchesBuiltInMessage(""));
    EXPECT_TRUE(MVAudioPlayerStatusMatchesBuiltInMessage("Playback finished."));
    // Failure texts are deliberately not recognised. This keeps a reload from replacing an error
    // with a plain state message.
    EXPECT_FALSE(MVAudioPlayerStatusMatchesBuiltInMessage("Audio playback failed."));
    EXPECT_FALSE(MVAudioPlayerStatusMatchesBuiltInMessage("音频播放失败。"));

    MVSetStoredAppLanguage(MVAppLanguageKorean);
    // Korean is current now, yet the Japanese text still matches, so recognition cannot be limited
    // to the current language.
    EXPECT_TRUE(MVAudioPlayerStatusMatchesBuiltInMessage(japanesePaused));
    EXPECT_TRUE(MVAudioPlayerStatusMatchesBuiltInMessage(MVTraditionalChineseStringFromSimplifiedString("已暂停。")));
    MVAudioPlayerStatus status(nullptr, [] { return true; });
    // Shows a Japanese text under Korean. The first reload turns it into Korean and the second,
    // after the next switch, turns that into English, so a reload's own output must be recognised
    // again.
    status.updateState(MVAudioPlayerStateFinished, japaneseFinished, false);
    status.reloadLocalizedStatusMessage();
    EXPECT_EQ(status.statusMessage(), MVLocalizedPair("播放完成。", "Playback finished."));
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    status.reloadLocalizedStatusMessage();
    EXPECT_EQ(status.statusMessage(), "Playback finished.");
    // The stored language outlasts the status object, so it is put back to the Chinese that other
    // tests start from.
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
}
