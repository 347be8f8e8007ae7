// The manual clock of the main queue's deferred work: what it holds, in what order it lets it
// go, and what it leaves to the real clock.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/MVDispatch.h"

namespace {

// Generous: only a failing test waits this long.
constexpr double kPatienceSeconds = 20;

} // namespace

TEST(MVManualMainQueueClock, MainQueueBlocksFallDueOnlyAsTimeIsAdvancedInDeadlineOrder)
{
    MVManualMainQueueClock clock;
    std::vector<std::string> ran;
    auto main = MVDispatchQueue::main();
    main->after(0.30, [&] { ran.push_back("c"); });
    main->after(0.10, [&] { ran.push_back("a"); });
    main->after(0.20, [&] { ran.push_back("b1"); });
    main->after(0.20, [&] { ran.push_back("b2"); }); // same deadline: in the order scheduled
    main->async([&] { ran.push_back("now"); });
    EXPECT_EQ(clock.pendingCount(), 4u);

    // Real time passing changes nothing: a background block on the real clock shows that it did.
    std::atomic<bool> realTimePassed{false};
    MVDispatchQueue::global()->after(0.35, [&] { realTimePassed.store(true); });
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return realTimePassed.load(); }, kPatienceSeconds));
    MVDrainMainQueue();
    EXPECT_EQ(ran, std::vector<std::string>{"now"});

    clock.advance(0.0999);
    EXPECT_EQ(ran, std::vector<std::string>{"now"});
    clock.advance(0.0001);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "a"}));
    clock.advance(0.15);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "a", "b1", "b2"}));
    EXPECT_EQ(clock.pendingCount(), 1u);
    clock.advance(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "a", "b1", "b2", "c"}));
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_NEAR(clock.elapsedSeconds(), 1.25, 1e-9);
}

TEST(MVManualMainQueueClock, WorkScheduledOnTheWayRunsWhenItFallsDueWithinTheSpan)
{
    MVManualMainQueueClock clock;
    auto main = MVDispatchQueue::main();
    std::vector<double> times;
    // A debounce-like chain: each step schedules the next 0.1 s later, through `async` and `after`.
    std::function<void()> step = [&] {
        times.push_back(clock.elapsedSeconds());
        if (times.size() < 5) {
            main->async([&] { main->after(0.1, step); });
        }
    };
    main->after(0.1, step);
    clock.advance(0.35);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[0], 0.1, 1e-9);
    EXPECT_NEAR(times[1], 0.2, 1e-9);
    EXPECT_NEAR(times[2], 0.3, 1e-9);
    clock.advance(10);
    EXPECT_EQ(times.size(), 5u);
    EXPECT_NEAR(times[4], 0.5, 1e-9);
}

TEST(MVManualMainQueueClock, MainQueueTimersTickOnTheVirtualCadence)
{
    MVManualMainQueueClock clock;
    std::vector<double> ticks;
    MVDispatchTimer timer(MVDispatchQueue::main(), 1.0, 0, [&] { ticks.push_back(clock.elapsedSeconds()); });
    timer.resume(0.5);
    clock.advance(0.49);
    EXPECT_TRUE(ticks.empty());
    clock.advance(3.01); // to 3.5: ticks at 0.5, 1.5, 2.5, 3.5
    ASSERT_EQ(ticks.size(), 4u);
    for (size_t index = 0; index < ticks.size(); ++index) {
        EXPECT_NEAR(ticks[index], 0.5 + double(index), 1e-9);
    }
    timer.suspend();
    clock.advance(5);
    EXPECT_EQ(ticks.size(), 4u);
    timer.resume(); // one interval from now
    clock.advance(0.999);
    EXPECT_EQ(ticks.size(), 4u);
    clock.advance(0.001);
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_NEAR(ticks.back(), 9.5, 1e-9);
    timer.cancel();
    clock.advance(5);
    EXPECT_EQ(ticks.size(), 5u);
}

TEST(MVManualMainQueueClock, BackgroundQueuesKeepTheRealClock)
{
    MVManualMainQueueClock clock;
    auto serial = MVDispatchQueue::createSerial("com.morvane.tests.manual-clock");
    std::atomic<bool> delayed{false};
    std::atomic<int> ticks{0};
    serial->after(0.02, [&] { delayed.store(true); });
    MVDispatchTimer timer(serial, 0.01, 0, [&] { ticks.fetch_add(1); });
    timer.resume();
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return delayed.load() && ticks.load() >= 3; }, kPatienceSeconds));
    timer.cancel();
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_EQ(clock.elapsedSeconds(), 0.0);
}

TEST(MVManualMainQueueClock, WorkOutsideTheClocksLifetimeKeepsTheRealClock)
{
    auto main = MVDispatchQueue::main();
    // Scheduled before installation: keeps its real deadline.
    bool early = false;
    main->after(0.01, [&] { early = true; });
    // Still waiting when the clock goes: handed to the real clock with the time it had left.
    bool late = false;
    std::vector<double> ticks;
    auto timer = std::make_unique<MVDispatchTimer>(MVDispatchQueue::main(), 0.05, 0, [&] { ticks.push_back(0); });
    {
        MVManualMainQueueClock clock;
        EXPECT_TRUE(MVRunMainQueueUntil([&] { return early; }, kPatienceSeconds));
        main->after(0.05, [&] { late = true; });
        timer->resume();
        clock.advance(0.02);
        EXPECT_FALSE(late);
        EXPECT_TRUE(ticks.empty());
        EXPECT_EQ(clock.pendingCount(), 2u);
    }
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return late && ticks.size() >= 2; }, kPatienceSeconds));
    timer.reset();
}
