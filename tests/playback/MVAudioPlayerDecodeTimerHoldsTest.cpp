/*
 * Checks the hold counter that decides whether the decode timer may work. Holds are counted
 * separately for each reason, and the timer counts as held while a count is above zero. One test
 * walks through scripted sequences of acquire and release; the other runs balanced pairs on
 * several threads at once.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "playback/MVAudioPlayerDecodeTimerHolds.h"

using Reason = MVAudioPlayerDecodeTimerHolds::Reason;

TEST(MVAudioPlayerDecodeTimerHolds, TheTimerWorksOnlyOnceEveryHoldOfEveryReasonIsLifted)
{
    struct Step {
        bool acquire;
        Reason reason;
        // The overall state after the step, across all reasons, not just the one named in it.
        bool heldAfter;
    };
    const std::vector<std::vector<Step>> scripts = {
        // Two reasons overlapping: the first to end leaves the other's hold.
        {{true, Reason::ShutdownWithCompletion, true}, {true, Reason::PauseWhileNotPlaying, true},
            {false, Reason::PauseWhileNotPlaying, true}, {false, Reason::ShutdownWithCompletion, false}},
        // The same reason twice (two threads reloading): counted, not a flag.
        {{true, Reason::Reload, true}, {true, Reason::Reload, true}, {false, Reason::Reload, true},
            {false, Reason::Reload, false}},
        // A release without a hold neither wraps nor lifts another reason's hold.
        {{false, Reason::Seek, false}, {true, Reason::Open, true}, {false, Reason::Seek, true},
            {false, Reason::Open, false}, {false, Reason::Open, false}},
    };
    for (size_t index = 0; index < scripts.size(); ++index) {
        SCOPED_TRACE(index);
        // A fresh object per script keeps leftover counts from reaching the next one.
        MVAudioPlayerDecodeTimerHolds holds;
        EXPECT_FALSE(holds.isHeld());
        for (const Step& step : scripts[index]) {
            if (step.acquire) {
                holds.acquire(step.reason);
            } else {
                holds.release(step.reason);
            }
            EXPECT_EQ(holds.isHeld(), step.heldAfter);
        }
        // The third script releases Seek twice without a hold. An unsigned count going below zero
        // would wrap to a huge value and keep the timer held.
        EXPECT_EQ(holds.count(Reason::Seek), 0u);
    }
}

TEST(MVAudioPlayerDecodeTimerHolds, ConcurrencyBalancedHoldsFromManyThreadsEndLifted)
{
    MVAudioPlayerDecodeTimerHolds holds;
    // Taken before the threads start and untouched by them, so the result must stay held whatever
    // their order.
    holds.acquire(Reason::Transport);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&holds, t] {
            // Two threads share each reason, so updates compete both on one count and between
            // counts.
            const Reason reason = t % 2 == 0 ? Reason::Seek : Reason::Reload;
            for (int i = 0; i < 10000; ++i) {
                holds.acquire(reason);
                holds.release(reason);
            }
        });
    }
    // All threads must have finished before the final state means anything.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(holds.isHeld()) << "the transport's hold outlives the others";
    holds.release(Reason::Transport);
    EXPECT_FALSE(holds.isHeld());
}
