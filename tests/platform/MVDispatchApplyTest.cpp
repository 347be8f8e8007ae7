/*
 * Tests a parallel loop that runs a block once per index and returns when all blocks are done. The
 * blocks capture locals by reference, so they depend on that wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/MVDispatchApply.h"

TEST(MVDispatchApplyConcurrency, RunsEveryIndexOnceAcrossThreads)
{
    for (const size_t count : {size_t(0), size_t(1), size_t(2), size_t(7), size_t(1000), size_t(100003)}) {
        std::vector<std::atomic<int>> runs(count);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        MVDispatchApply(count, [&](size_t i) {
            runs[i].fetch_add(1, std::memory_order_relaxed);
            // Sampling every 64th index keeps the lock from serialising the loop.
            if (i % 64 == 0) {
                std::lock_guard<std::mutex> lock(mutex);
                threads.insert(std::this_thread::get_id());
            }
        });
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(runs[i].load(), 1) << "index " << i << " of " << count;
        }
        EXPECT_LE(threads.size(), MVDispatchApplyWidth());
    }
}

TEST(MVDispatchApplyConcurrency, ReturnsOnlyAfterEveryBlockFinished)
{
    std::atomic<int> finished{0};
    MVDispatchApply(64, [&](size_t) {
        // The sleep comes before the count, so a return that did not wait would see fewer than 64.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        finished.fetch_add(1);
    });
    EXPECT_EQ(finished.load(), 64);
}
