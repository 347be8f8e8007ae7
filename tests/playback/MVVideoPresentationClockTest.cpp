/*
 * Checks the clock that tells which video time to show, the frame counter it reads, and the
 * coalescer that merges refresh requests. The clock picks its time from three places: a scrub time
 * while one is set, else the engine's played frames while playing, else the player's own time. The
 * tests drive these by hand through fakes, so the expected times are exact. The concurrency tests
 * run real threads and a serial queue, and check rules that hold for any interleaving. Objects
 * captured by reference in callbacks are declared before the clock or coalescer that calls them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/MVDispatch.h"
#include "playback/MVPlayedFrameCounter.h"
#include "playback/MVVideoPresentationClock.h"
#include "playback/MVVideoRefreshCoalescer.h"
#include "support/MVTestSupport.h"

namespace {

// The engine's side of the clock, driven by hand.
class FakeEngineFrames final : public MVVideoClockFrameSource {
public:
    explicit FakeEngineFrames(double rate)
        : m_rate(rate)
    {
    }
    int64_t playedFrames() const override { return counter.playedFrames(); }
    double sampleRate() const override { return m_rate; }

    // Public so that a test can play the device's part, adding rendered frames or moving the base
    // directly.
    MVPlayedFrameCounter counter;

private:
    double m_rate;
};

// The fields are atomic because the clock may ask for them on another thread, as it does from the
// queue in the coalescer test.
struct Player {
    std::atomic<bool> playing{true};
    std::atomic<double> duration{60};
    std::atomic<double> currentTime{1.25};

    // The callbacks capture this object's address, so a Player has to outlive the clock made from
    // its state.
    MVVideoPresentationClock::PlayerState state()
    {
        return {[this] { return playing.load(); }, [this] { return duration.load(); },
            [this] { return currentTime.load(); }};
    }
};

} // namespace

TEST(MVVideoPresentationClock, FollowsTheEnginesPlayedFramesWithinTheDuration)
{
    Player player;
    MVVideoPresentationClock clock(player.state());
    auto engine = std::make_shared<FakeEngineFrames>(48000);
    clock.setFrameSource(engine);

    // 480,000 frames at 48,000 a second are 10 s.
    engine->counter.addRenderedFrames(480000);
    EXPECT_DOUBLE_EQ(clock.currentVideoPresentationTimeSnapshot(), 10.0);

    // A seek sets a new base; frames rendered before it stop counting.
    engine->counter.setBaseFramePosition(48000 * 30);
    // The base is 30 s and 24,000 frames add half a second; the 480,000 frames from before the
    // seek no longer count.
    engine->counter.addRenderedFrames(24000);
    EXPECT_DOUBLE_EQ(clock.currentVideoPresentationTimeSnapshot(), 30.5);

    // Never beyond the duration, never below 0.
    engine->counter.setBaseFramePosition(48000 * 90);
    EXPECT_DOUBLE_EQ(clock.currentVideoPresentationTimeSnapshot(), 60.0);
    engine->counter.setBaseFramePosition(-48000);
    EXPECT_DOUBLE_EQ(clock.currentVideoPresentationTimeSnapshot(), 0.0);

    // A zero sample rate divides by 1 rather than by 0.
    auto broken = std::make_shared<FakeEngineFrames>(0);
    broken->counter.addRenderedFrames(5);
    clock.setFrameSource(broken);
    EXPECT_DOUBLE_EQ(clock.currentVideoPresentationTimeSnapshot(), 5.0);
}

TEST(MVVideoPresentationClock, UsesThePlayersTimeWhenNotPlayingAndTheScrubTimeWhileScrubbing)
{
    Player player;
    MVVideoPresentationClock clock(player.state());
    EXPECT_DOUBLE_EQ(clock.currentVideoPresentationTimeSnapshot(), 1.25); // no engine
    auto engine = std::make_shared<FakeEngineFrames>(48000);
    engine->counter.addRenderedFrames(96000);
    clock.setFrameSource(engine);
    player.playing = false;
    // The engine stands at 96,000 / 48,000 = 2 s, but while paused the player's 1.25 s is used.
    EXPECT_DOUBLE_EQ(clock.currentVideoPresentationTimeSnapshot(), 1.25);
    player.playing = true;
    EXPECT_DOUBLE_EQ(clock.currentVideoPresentationTimeSnapshot(), 2.0);

    clock.setLiveScrubVideoPresentationTime(7.5, true); // rules even while playing
    EXPECT_DOUBLE_EQ(clock.currentVideoPresentationTimeSnapshot(), 7.5);
    clock.setLiveScrubVideoPresentationTime(-3, true);
    EXPECT_DOUBLE_EQ(clock.currentVideoPresentationTimeSnapshot(), 0.0);
    // NaN is treated like a negative time and becomes 0, so it cannot reach the comparisons that
    // choose a frame.
    clock.setLiveScrubVideoPresentationTime(NAN, true);
    EXPECT_DOUBLE_EQ(clock.currentVideoPresentationTimeSnapshot(), 0.0);
    // Passing false ends the scrub, and the 7.5 given with it is ignored: the clock returns to the
    // engine's 2 s.
    clock.setLiveScrubVideoPresentationTime(7.5, false);
    EXPECT_DOUBLE_EQ(clock.currentVideoPresentationTimeSnapshot(), 2.0);
}

TEST(MVPlayedFrameCounterConcurrency, ReadersNeverMixABaseWithAnotherBasesCount)
{
    // Bases are whole multiples of kStride; a consistent reading is base + frames rendered
    // since that base, so within one base the offset only grows. A new base read with an old
    // count (or the reverse) breaks that.
    constexpr int64_t kStride = int64_t(1) << 40;
    // The largest base, 2000 * 2^40, is about 2.2e15 and far inside int64_t. An honest offset
    // would need 2^31 additions of 256 frames to reach half a stride.
    MVPlayedFrameCounter counter;
    std::atomic<bool> stop{false};
    std::thread device([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            counter.addRenderedFrames(256);
        }
    });
    std::thread decode([&] {
        for (int64_t base = 1; base <= 2000; ++base) {
            counter.setBaseFramePosition(base * kStride);
            std::this_thread::yield();
        }
    });
    int64_t lastBase = 0;
    int64_t lastOffset = 0;
    bool failed = false;
    for (int read = 0; read < 200000 && !failed; ++read) {
        const int64_t played = counter.playedFrames();
        const int64_t base = played / kStride;
        const int64_t offset = played % kStride;
        // Fails on a base that goes back, on an offset that shrinks within one base, and on an
        // offset above half a stride, which is where a sum slightly below a multiple of the stride
        // would land.
        if (base < lastBase || (base == lastBase && offset < lastOffset) || offset > kStride / 2) {
            failed = true;
            // Records the failure without returning. The loop ends and both threads are still
            // joined below; leaving with a joinable std::thread would terminate the program.
            ADD_FAILURE() << "reading " << played << " after base " << lastBase << " offset " << lastOffset;
        }
        lastBase = base;
        lastOffset = offset;
    }
    // The base thread is joined before the device is stopped, so frames are being added during
    // every change of base.
    decode.join();
    stop = true;
    device.join();
    EXPECT_EQ(counter.playedFrames() / kStride, 2000);
}

TEST(MVVideoRefreshCoalescerConcurrency, AHundredUpdatesDuringOneRefreshCauseExactlyOneMore)
{
    Player player;
    player.playing = false;
    MVVideoPresentationClock clock(player.state());
    auto queue = MVDispatchQueue::createSerial("com.morvane.player.video");

    std::mutex mutex;
    std::condition_variable changed;
    bool firstStarted = false;
    bool releaseFirst = false;
    std::vector<std::pair<double, bool>> refreshes;
    // The first refresh blocks inside this callback and so keeps the serial queue busy. Waiting on
    // the condition releases the mutex, which lets the test thread go on.
    auto coalescer = MVVideoRefreshCoalescer::create(queue, [&](bool force) {
        std::unique_lock lock(mutex);
        refreshes.emplace_back(clock.currentVideoPresentationTimeSnapshot(), force);
        if (!firstStarted) {
            firstStarted = true;
            changed.notify_all();
            changed.wait(lock, [&] { return releaseFirst; });
        }
    });

    // The preview begins: its refresh starts and is held.
    clock.setLiveScrubVideoPresentationTime(1.0, true);
    coalescer->requestImmediateRefresh(true);
    {
        std::unique_lock lock(mutex);
        // The updates may start only once the first refresh is running and has read its time;
        // earlier ones could be merged into it and the count of two would not hold.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return firstStarted; }));
    }
    for (int update = 1; update <= 100; ++update) {
        clock.setLiveScrubVideoPresentationTime(1.0 + update * 0.01, true);
        coalescer->requestImmediateRefresh(true);
    }
    {
        std::lock_guard lock(mutex);
        releaseFirst = true;
    }
    changed.notify_all();
    EXPECT_TRUE(MVTest::waitUntil([&] { return !coalescer->isDrainScheduled(); }));
    // An empty block on the serial queue returns after the blocks queued before it, so no refresh
    // is still running when the list is read.
    queue->sync([] {});
    std::lock_guard lock(mutex);
    ASSERT_EQ(refreshes.size(), 2U);
    EXPECT_DOUBLE_EQ(refreshes[0].first, 1.0);
    EXPECT_TRUE(refreshes[0].second);
    EXPECT_DOUBLE_EQ(refreshes[1].first, 2.0); // the last update's time
    EXPECT_TRUE(refreshes[1].second); // the force was not lost
    EXPECT_FALSE(coalescer->isDrainScheduled());
}

TEST(MVVideoRefreshCoalescerConcurrency, ARequestMadeOnTheQueueRefreshesAtOnceAndUnforcedStaysUnforced)
{
    auto queue = MVDispatchQueue::createSerial("com.morvane.player.video");
    std::vector<bool> forces;
    auto coalescer = MVVideoRefreshCoalescer::create(queue, [&](bool force) { forces.push_back(force); });
    // On the queue itself the request refreshes before it returns, so the result can be checked on
    // the next line. Waiting for a queued block here would never end, as this block occupies the
    // queue.
    queue->sync([&] {
        coalescer->requestImmediateRefresh(false);
        EXPECT_EQ(forces, (std::vector<bool>{false}));
    });
    const uint64_t before = coalescer->generation();
    coalescer->raiseGeneration();
    EXPECT_EQ(coalescer->generation(), before + 1);

    // Requests from many threads: every one is served by a refresh that starts after it.
    std::atomic<int> served{0};
    auto counting = MVVideoRefreshCoalescer::create(queue, [&](bool) { served.fetch_add(1); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                counting->requestImmediateRefresh(i % 7 == 0);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(MVTest::waitUntil([&] { return !counting->isDrainScheduled(); }));
    queue->sync([] {});
    // How far requests merge depends on timing. At least one refresh has to run, and there can be
    // no more than one for each of the 4 * 200 requests.
    EXPECT_GE(served.load(), 1);
    EXPECT_LE(served.load(), 800);
    EXPECT_FALSE(counting->isDrainScheduled());
}
