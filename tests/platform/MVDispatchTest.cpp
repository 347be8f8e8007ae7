#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/MVDispatch.h"

// Timing checks use strict lower bounds where the contract says "no earlier than" and generous
// upper bounds (seconds), so that a loaded two-core machine does not make them flaky.

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits for a condition set on another thread, draining the main queue meanwhile.
bool waitFor(const std::function<bool()>& condition, double seconds = 20)
{
    return MVRunMainQueueUntil(condition, seconds);
}

} // namespace

TEST(MVDispatchConcurrency, SerialQueueRunsBlocksInOrderOneAtATime)
{
    auto queue = MVDispatchQueue::createSerial("com.morvane.tests.serial");
    EXPECT_EQ(queue->label(), "com.morvane.tests.serial");
    EXPECT_EQ(queue->kind(), MVDispatchQueue::Kind::Serial);

    std::vector<int> order; // touched only by the queue's blocks: TSan reports any overlap
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::set<std::thread::id> threads;
    constexpr int kBlocks = 2000;
    std::vector<std::thread> producers;
    // One producer posts all blocks in order; a second hammers the queue with sync calls.
    producers.emplace_back([&] {
        for (int i = 0; i < kBlocks; ++i) {
            queue->async([&, i] {
                if (inside.fetch_add(1) != 0) {
                    overlaps.fetch_add(1);
                }
                order.push_back(i);
                threads.insert(std::this_thread::get_id());
                inside.fetch_sub(1);
            });
        }
    });
    producers.emplace_back([&] {
        for (int i = 0; i < 100; ++i) {
            queue->sync([&] {
                if (inside.fetch_add(1) != 0) {
                    overlaps.fetch_add(1);
                }
                inside.fetch_sub(1);
            });
        }
    });
    for (auto& producer : producers) {
        producer.join();
    }
    queue->sync([] {});
    EXPECT_EQ(overlaps.load(), 0);
    ASSERT_EQ(order.size(), static_cast<size_t>(kBlocks));
    for (int i = 0; i < kBlocks; ++i) {
        ASSERT_EQ(order[i], i);
    }
    EXPECT_FALSE(threads.count(std::this_thread::get_id()));
}

TEST(MVDispatchConcurrency, IsCurrentOnlyInsideTheQueuesBlocks)
{
    auto queue = MVDispatchQueue::createSerial("a");
    auto other = MVDispatchQueue::createSerial("b");
    EXPECT_FALSE(queue->isCurrent());
    bool insideAsync = false;
    bool otherInsideAsync = true;
    MVDispatchSemaphore done;
    queue->async([&] {
        insideAsync = queue->isCurrent();
        otherInsideAsync = other->isCurrent();
        done.signal();
    });
    ASSERT_TRUE(done.wait(20));
    EXPECT_TRUE(insideAsync);
    EXPECT_FALSE(otherInsideAsync);

    bool insideSync = false;
    bool nestedRan = false;
    bool outerCurrentInOther = true;
    queue->sync([&] {
        insideSync = queue->isCurrent();
        // A sync onto the queue from its own block runs at once instead of deadlocking.
        queue->sync([&] { nestedRan = true; });
        other->sync([&] { outerCurrentInOther = other->isCurrent() && queue->isCurrent(); });
    });
    EXPECT_TRUE(insideSync);
    EXPECT_TRUE(nestedRan);
    EXPECT_FALSE(outerCurrentInOther) << "a block of `other` runs on other's thread, not queue's";
    EXPECT_FALSE(queue->isCurrent());

    EXPECT_TRUE(MVDispatchQueue::main()->isCurrent()) << "tests run on the main thread";
    EXPECT_TRUE(MVIsMainThread());
    bool mainCurrentOnWorker = true;
    queue->sync([&] { mainCurrentOnWorker = MVDispatchQueue::main()->isCurrent() || MVIsMainThread(); });
    EXPECT_FALSE(mainCurrentOnWorker);
}

TEST(MVDispatchConcurrency, AfterFiresNoEarlierThanAsked)
{
    auto queue = MVDispatchQueue::createSerial("after");
    struct Fire {
        double delay;
        std::atomic<double> at{-1};
    };
    Fire fires[3] = {{0.25}, {0.05}, {0.15}};
    const Clock::time_point start = Clock::now();
    std::mutex orderMutex;
    std::vector<double> order;
    for (Fire& fire : fires) {
        queue->after(fire.delay, [&, start] {
            fire.at.store(secondsSince(start));
            std::lock_guard<std::mutex> lock(orderMutex);
            order.push_back(fire.delay);
        });
    }
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(orderMutex);
        return order.size() == 3;
    }));
    for (const Fire& fire : fires) {
        EXPECT_GE(fire.at.load(), fire.delay);
        EXPECT_LT(fire.at.load(), fire.delay + 10.0);
    }
    EXPECT_EQ(order, (std::vector<double>{0.05, 0.15, 0.25}));

    // Delays that are no delay at all.
    std::atomic<int> immediate{0};
    queue->after(-1, [&] { immediate.fetch_add(1); });
    queue->after(std::nan(""), [&] { immediate.fetch_add(1); });
    queue->after(0, [&] { immediate.fetch_add(1); });
    EXPECT_TRUE(waitFor([&] { return immediate.load() == 3; }));
}

TEST(MVDispatchConcurrency, BlocksOutliveTheirQueueObject)
{
    std::atomic<int> ran{0};
    // The blocks wait for the gate, so they are all still pending when the queue object goes.
    MVDispatchSemaphore gate;
    {
        auto queue = MVDispatchQueue::createSerial("released");
        for (int i = 0; i < 10; ++i) {
            queue->async([&] {
                gate.wait(30);
                ran.fetch_add(1);
            });
        }
        queue->after(0.05, [&] { ran.fetch_add(100); });
    }
    EXPECT_EQ(ran.load(), 0);
    for (int i = 0; i < 10; ++i) {
        gate.signal();
    }
    EXPECT_TRUE(waitFor([&] { return ran.load() == 110; }));
}

TEST(MVDispatchConcurrency, WaitingForBackgroundWorkCoversChainedBlocksAndGivesUpAtItsTimeOut)
{
    // A block that queues another on a second queue: the wait ends only after both ran.
    // Each block waits for its gate, so the test sees the moments between them.
    std::atomic<int> ran{0};
    MVDispatchSemaphore firstGate;
    MVDispatchSemaphore secondGate;
    auto first = MVDispatchQueue::createSerial("chain-first");
    auto second = MVDispatchQueue::createSerial("chain-second");
    first->async([&, second] {
        firstGate.wait(30);
        second->async([&] {
            secondGate.wait(30);
            ran.fetch_add(1);
        });
        ran.fetch_add(1);
    });
    EXPECT_FALSE(MVWaitForBackgroundWork(0)) << "a queued block is background work";
    firstGate.signal();
    ASSERT_TRUE(waitFor([&] { return ran.load() == 1; }));
    first->sync([] {});
    EXPECT_FALSE(MVWaitForBackgroundWork(0)) << "the first block has ended; the one it queued has not run";
    secondGate.signal();
    EXPECT_TRUE(MVWaitForBackgroundWork(20));
    EXPECT_EQ(ran.load(), 2);

    // A block that does not finish: the wait returns false after its time-out.
    MVDispatchSemaphore release;
    first->async([&] { release.wait(30); });
    const auto start = Clock::now();
    EXPECT_FALSE(MVWaitForBackgroundWork(0.1));
    EXPECT_GE(secondsSince(start), 0.1);
    release.signal();
    EXPECT_TRUE(MVWaitForBackgroundWork(20));
}

TEST(MVDispatchConcurrency, TimerFiresAtItsIntervalAndStopsWhenCancelled)
{
    auto queue = MVDispatchQueue::createSerial("timer");
    constexpr double kInterval = 0.05;
    std::mutex mutex;
    std::vector<double> times;
    const Clock::time_point start = Clock::now();
    MVDispatchTimer timer(queue, kInterval, 0.01, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        times.push_back(secondsSince(start));
    });
    EXPECT_FALSE(timer.isCancelled());
    timer.resume();
    auto count = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return times.size();
    };
    ASSERT_TRUE(waitFor([&] { return count() >= 6; }));
    timer.cancel();
    EXPECT_TRUE(timer.isCancelled());
    const size_t atCancel = count();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The k-th fire comes no earlier than k intervals after the start: ticks keep their cadence.
        for (size_t k = 0; k < times.size(); ++k) {
            EXPECT_GE(times[k], (k + 1) * kInterval) << k;
        }
        // And the timer keeps up: six fires take nowhere near many times their intervals.
        EXPECT_LT(times[5], 6 * kInterval + 10.0);
    }
    // A block queued after three more intervals comes after any tick a live chain would still fire.
    std::atomic<bool> marker{false};
    queue->after(3 * kInterval, [&] { marker.store(true); });
    ASSERT_TRUE(waitFor([&] { return marker.load(); }));
    EXPECT_EQ(count(), atCancel) << "no handler after cancel returned";
}

TEST(MVDispatchConcurrency, ASuspendedTimerSleepsUntilResumedAndRacesLeaveOneCadence)
{
    auto queue = MVDispatchQueue::createSerial("timer-suspend");
    std::atomic<int> fires{0};
    MVDispatchTimer timer(queue, 0.01, 0.002, [&] { ++fires; });
    timer.resume(0);
    ASSERT_TRUE(waitFor([&] { return fires.load() >= 3; }));
    timer.suspend();
    // A fire already on its way may still land; then nothing. Deadlines turn into queued blocks one
    // at a time and in order, so a block queued with no delay comes after a fire on its way, and
    // one queued twenty intervals later after every fire a live chain would make meanwhile.
    auto queueAfter = [&](double delay) {
        std::atomic<bool> ran{false};
        queue->after(delay, [&] { ran.store(true); });
        return waitFor([&] { return ran.load(); });
    };
    ASSERT_TRUE(queueAfter(0));
    const int asleep = fires.load();
    ASSERT_TRUE(queueAfter(0.2));
    EXPECT_EQ(fires.load(), asleep);

    timer.resume(0);
    ASSERT_TRUE(waitFor([&] { return fires.load() > asleep; }));
    // Resumes and suspensions racing from two threads end as the last call says, with one chain
    // of deadlines: about ten fires in 100 ms, not twenty.
    std::thread other([&] {
        for (int i = 0; i < 200; ++i) {
            timer.suspend();
            timer.resume();
        }
    });
    for (int i = 0; i < 200; ++i) {
        timer.resume();
        timer.suspend();
    }
    other.join();
    timer.resume();
    // Measured against a twin with the same interval on the same queue rather than the wall
    // clock: while the twin fires twenty times, one chain fires about as often, two twice as often.
    ASSERT_TRUE(waitFor([&] { return fires.load() > asleep + 1; }));
    std::atomic<int> twinFires{0};
    MVDispatchTimer twin(queue, 0.01, 0.002, [&] { ++twinFires; });
    const int before = fires.load();
    twin.resume();
    ASSERT_TRUE(waitFor([&] { return twinFires.load() >= 20; }));
    twin.cancel();
    const int during = fires.load() - before;
    EXPECT_GE(during, 10);
    EXPECT_LE(during, 30);
    timer.cancel();
}

TEST(MVDispatchConcurrency, TimerInitialDelayAndSelfCancel)
{
    auto queue = MVDispatchQueue::createSerial("timer-self");
    std::atomic<int> fired{0};
    std::atomic<double> firstAt{-1};
    const Clock::time_point start = Clock::now();
    std::atomic<MVDispatchTimer*> self{nullptr};
    auto timer = std::make_unique<MVDispatchTimer>(queue, 0.01, 0, [&] {
        if (fired.fetch_add(1) == 0) {
            firstAt.store(secondsSince(start));
        }
        if (fired.load() == 3) {
            self.load()->cancel(); // from inside its own handler
        }
    });
    self.store(timer.get());
    timer->resume(0.2);
    ASSERT_TRUE(waitFor([&] { return fired.load() >= 3; }));
    EXPECT_GE(firstAt.load(), 0.2);
    // A block queued five intervals on comes after any tick a live chain would still fire.
    std::atomic<bool> marker{false};
    queue->after(0.05, [&] { marker.store(true); });
    ASSERT_TRUE(waitFor([&] { return marker.load(); }));
    EXPECT_EQ(fired.load(), 3);
    timer.reset();
}

TEST(MVDispatchConcurrency, CancelWaitsForAHandlerRunningOnAnotherThread)
{
    auto queue = MVDispatchQueue::createSerial("timer-wait");
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    auto timer = std::make_unique<MVDispatchTimer>(queue, 0.01, 0, [&] {
        if (started.exchange(true)) {
            return;
        }
        // Only widens the window in which a cancel that does not wait would return early; cancel
        // holds the lock the handler runs under, so there is no moment the test could release.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished.store(true);
    });
    timer->resume(0);
    ASSERT_TRUE(waitFor([&] { return started.load(); }));
    timer.reset(); // cancels, waiting for the handler in progress
    EXPECT_TRUE(finished.load());
}

TEST(MVDispatchConcurrency, TimerTicksMergeWhileTheQueueIsBusy)
{
    auto queue = MVDispatchQueue::createSerial("timer-busy");
    std::atomic<int> fired{0};
    MVDispatchSemaphore release;
    queue->async([&] { release.wait(); });
    MVDispatchTimer timer(queue, 0.005, 0, [&] { fired.fetch_add(1); });
    timer.resume();
    // A twin with the same interval on a free queue counts the deadlines passing.
    auto freeQueue = MVDispatchQueue::createSerial("timer-free");
    std::atomic<int> twinFired{0};
    MVDispatchTimer twin(freeQueue, 0.005, 0, [&] { twinFired.fetch_add(1); });
    twin.resume();
    ASSERT_TRUE(waitFor([&] { return twinFired.load() >= 20; })); // as many ticks fall due
    twin.cancel();
    int firedBeforeMarker = -1;
    queue->async([&] { firedBeforeMarker = fired.load(); });
    release.signal();
    queue->sync([] {});
    timer.cancel();
    EXPECT_LE(firedBeforeMarker, 1) << "ticks queued while busy merge into one";
}

TEST(MVDispatchConcurrency, MainQueueBlocksRunInsideRunMainQueueUntil)
{
    auto main = MVDispatchQueue::main();
    EXPECT_EQ(main->kind(), MVDispatchQueue::Kind::Main);
    EXPECT_EQ(main->label(), "com.morvane.main");
    EXPECT_EQ(MVDispatchQueue::global()->label(), "com.morvane.global");
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> ran{false};
    std::thread poster([&] {
        main->async([&] {
            ranOnMain.store(MVIsMainThread() && MVDispatchQueue::main()->isCurrent());
            ran.store(true);
        });
    });
    poster.join();
    EXPECT_FALSE(ran.load()) << "nothing drains the main queue until asked";
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return ran.load(); }, 20));
    EXPECT_TRUE(ranOnMain.load());

    // sync onto the main queue from a worker while the main thread drains.
    std::atomic<bool> syncReturned{false};
    bool syncRanOnMain = false;
    std::thread syncer([&] {
        main->sync([&] { syncRanOnMain = MVIsMainThread(); });
        syncReturned.store(true);
    });
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return syncReturned.load(); }, 20));
    syncer.join();
    EXPECT_TRUE(syncRanOnMain);

    // after() on the main queue.
    const Clock::time_point start = Clock::now();
    std::atomic<double> at{-1};
    main->after(0.1, [&] { at.store(secondsSince(start)); });
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return at.load() >= 0; }, 20));
    EXPECT_GE(at.load(), 0.1);

    // A predicate that never holds: false, no earlier than the time-out.
    const Clock::time_point waitStart = Clock::now();
    EXPECT_FALSE(MVRunMainQueueUntil([] { return false; }, 0.1));
    EXPECT_GE(secondsSince(waitStart), 0.1);
}

TEST(MVDispatchConcurrency, MainQueueDriverIsWokenForNewWork)
{
    std::atomic<int> wakes{0};
    MVSetMainQueueDriver([&] { wakes.fetch_add(1); });
    std::atomic<int> ran{0};
    std::thread poster([&] { MVDispatchQueue::main()->async([&] { ran.fetch_add(1); }); });
    poster.join();
    EXPECT_GE(wakes.load(), 1);
    EXPECT_EQ(MVDrainMainQueue(), 1u);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(MVDrainMainQueue(), 0u);
    MVSetMainQueueDriver(nullptr);
}

TEST(MVDispatchConcurrency, ConcurrentQueueRunsBlocksInParallel)
{
    auto queue = MVDispatchQueue::createConcurrent("concurrent");
    EXPECT_EQ(queue->kind(), MVDispatchQueue::Kind::Concurrent);
    // Warm one worker up so that it sits idle, then post two blocks that wait for each other.
    queue->sync([] {});
    MVDispatchSemaphore first;
    MVDispatchSemaphore second;
    std::atomic<int> done{0};
    queue->async([&] {
        first.signal();
        if (second.wait(20)) {
            done.fetch_add(1);
        }
    });
    queue->async([&] {
        second.signal();
        if (first.wait(20)) {
            done.fetch_add(1);
        }
    });
    EXPECT_TRUE(waitFor([&] { return done.load() == 2; }, 30));

    bool currentInside = false;
    queue->sync([&] { currentInside = queue->isCurrent(); });
    EXPECT_TRUE(currentInside);
    EXPECT_FALSE(queue->isCurrent());
}

TEST(MVDispatchConcurrency, GroupWaitsForEveryBlockAndNotifies)
{
    auto queue = MVDispatchQueue::global();
    MVDispatchGroup group;
    std::atomic<int> ran{0};
    // The blocks wait for the gate, so the notification is asked for while all are pending.
    MVDispatchSemaphore gate;
    for (int i = 0; i < 50; ++i) {
        group.async(queue, [&] {
            gate.wait(30);
            ran.fetch_add(1);
        });
    }
    std::atomic<int> ranAtNotify{-1};
    group.notify(queue, [&] { ranAtNotify.store(ran.load()); });
    EXPECT_EQ(ranAtNotify.load(), -1);
    for (int i = 0; i < 50; ++i) {
        gate.signal();
    }
    EXPECT_TRUE(group.wait(30));
    EXPECT_EQ(ran.load(), 50);
    EXPECT_TRUE(waitFor([&] { return ranAtNotify.load() >= 0; }));
    EXPECT_EQ(ranAtNotify.load(), 50);

    // An entered group that nobody leaves times out, no earlier than asked.
    group.enter();
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(group.wait(0.1));
    EXPECT_GE(secondsSince(start), 0.1);
    std::atomic<bool> notified{false};
    group.notify(MVDispatchQueue::main(), [&] { notified.store(true); });
    std::thread leaver([&] { group.leave(); });
    EXPECT_TRUE(group.wait(30));
    leaver.join();
    EXPECT_TRUE(MVRunMainQueueUntil([&] { return notified.load(); }, 20));

    // Notify on an empty group runs at once (asynchronously).
    std::atomic<bool> emptyNotified{false};
    group.notify(queue, [&] { emptyNotified.store(true); });
    EXPECT_TRUE(waitFor([&] { return emptyNotified.load(); }));
}

TEST(MVDispatchConcurrency, SemaphoreCountsAndTimesOut)
{
    MVDispatchSemaphore semaphore(2);
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_TRUE(semaphore.wait(0));
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(semaphore.wait(0.1));
    EXPECT_GE(secondsSince(start), 0.1);

    std::thread signaller([&] { semaphore.signal(); });
    EXPECT_TRUE(semaphore.wait(30));
    signaller.join();

    // Many threads: every signal lets exactly one waiter through.
    MVDispatchSemaphore gate;
    std::atomic<int> through{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 8; ++i) {
        waiters.emplace_back([&] {
            if (gate.wait(30)) {
                through.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 8; ++i) {
        gate.signal();
    }
    for (auto& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(through.load(), 8);
    EXPECT_FALSE(gate.wait(0));
}
