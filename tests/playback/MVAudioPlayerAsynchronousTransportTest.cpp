// The asynchronous pause and stop against a play asked for after them. Their queue is held by
// the test, so each order is produced on purpose, never left to the scheduler.

#include <gtest/gtest.h>

#include "playback/MVAudioPlayerTestSeam.h"
#include "playback/MVAudioPlayerTestSupport.h"
#include "playback/MVAudioPlayerTransportTestSupport.h"

using namespace MVAudioPlayerTest;

namespace {

// A serial queue standing in for the global one, blocked until `release`.
struct HeldQueue {
    MVDispatchQueuePtr queue = MVDispatchQueue::createSerial("test.player.asynchronous-transport");
    MVDispatchSemaphore gate;
    bool released = false;

    HeldQueue()
    {
        queue->async([this] { gate.wait(); });
    }
    ~HeldQueue() { release(); }
    void release()
    {
        if (!released) {
            released = true;
            gate.signal();
        }
    }
    // Returns once every block queued so far has run.
    void finish()
    {
        release();
        queue->sync([] {});
    }
};

struct Case {
    const char* name;
    bool stop;
};

const Case kCases[] = {{"pause", false}, {"stop", true}};

void askAsynchronously(MVAudioPlayer& player, bool stop, bool* completed)
{
    if (stop) {
        player.stopAsync([completed] { *completed = true; });
    } else {
        player.pauseAsync([completed] { *completed = true; });
    }
}

} // namespace

TEST(MVAudioPlayerAsynchronousTransport, APlayAskedForBeforeThePendingPauseOrStopRunsWins)
{
    for (const Case& c : kCases) {
        TransportFixture fixture;
        fixture.open(makeStereoSine(fixture.folder / "tone.wav", 3.0));
        fixture.player->play();
        settle();
        HeldQueue held;
        MVAudioPlayerTestSeam::setAsynchronousTransportQueue(*fixture.player, held.queue);
        fixture.delegate->events.clear();

        bool completed = false;
        askAsynchronously(*fixture.player, c.stop, &completed);
        fixture.player->play();
        held.finish();
        ASSERT_TRUE(drainMainUntil([&] { return completed; }, 5.0)) << c.name;
        settle();
        EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePlaying) << c.name;
        EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStatePlaying) << c.name;
        EXPECT_EQ(fixture.player->statusMessage(), "Playing.") << c.name;
        EXPECT_EQ(fixture.delegate->count(MVAudioPlayerStatePaused), 0) << c.name;
        EXPECT_EQ(fixture.delegate->count(MVAudioPlayerStateLoaded), 0) << c.name;
    }
}

TEST(MVAudioPlayerAsynchronousTransport, APlayAfterTheBackgroundPauseOrStopRanIsNotUndoneByItsReport)
{
    for (const Case& c : kCases) {
        TransportFixture fixture;
        fixture.open(makeStereoSine(fixture.folder / "tone.wav", 3.0));
        fixture.player->play();
        settle();
        HeldQueue held;
        MVAudioPlayerTestSeam::setAsynchronousTransportQueue(*fixture.player, held.queue);
        fixture.delegate->events.clear();

        bool completed = false;
        askAsynchronously(*fixture.player, c.stop, &completed);
        // The pause or stop has run on its queue; its report still waits on the main queue.
        held.finish();
        ASSERT_EQ(fixture.player->stateSnapshot(), c.stop ? MVAudioPlayerStateLoaded : MVAudioPlayerStatePaused)
            << c.name;
        EXPECT_FALSE(completed);
        fixture.player->play();
        ASSERT_TRUE(drainMainUntil([&] { return completed; }, 5.0)) << c.name;
        settle();
        EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePlaying) << c.name;
        EXPECT_EQ(fixture.player->stateSnapshot(), MVAudioPlayerStatePlaying) << c.name;
        const std::vector<RecordingDelegate::Event> states = fixture.delegate->states();
        ASSERT_FALSE(states.empty()) << c.name;
        EXPECT_EQ(states.back().state, MVAudioPlayerStatePlaying) << c.name;
    }
}

TEST(MVAudioPlayerAsynchronousTransport, WithoutALaterPlayThePauseAndStopTakeEffect)
{
    for (const Case& c : kCases) {
        TransportFixture fixture;
        fixture.open(makeStereoSine(fixture.folder / "tone.wav", 3.0));
        fixture.player->play();
        settle();
        HeldQueue held;
        MVAudioPlayerTestSeam::setAsynchronousTransportQueue(*fixture.player, held.queue);
        bool completed = false;
        askAsynchronously(*fixture.player, c.stop, &completed);
        // A pause asked for with no play in between is no play: it still applies.
        fixture.player->pause();
        held.finish();
        ASSERT_TRUE(drainMainUntil([&] { return completed; }, 5.0)) << c.name;
        settle();
        EXPECT_EQ(fixture.player->state(), c.stop ? MVAudioPlayerStateLoaded : MVAudioPlayerStatePaused) << c.name;
        EXPECT_EQ(fixture.player->stateSnapshot(), fixture.player->state()) << c.name;
    }
}
