/*
 * Has four threads raise one plain counter under the lock 100,000 times each; an update lost to
 * two holders at once would leave the total below 400,000.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/MVSpinLock.h"

TEST(MVSpinLockConcurrency, ExcludesEveryOtherHolder)
{
    MVSpinLock lock;
    uint64_t counter = 0; // guarded by lock; ThreadSanitizer checks the guarding
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100000; ++i) {
                std::lock_guard guard(lock);
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, 400000u);
    EXPECT_TRUE(lock.try_lock());
    // The lock does not re-enter: a second try by the same thread fails.
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();
}
