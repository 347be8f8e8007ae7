/*
 * Checks that the heap limit holds under contention: sixteen threads allocate together, and the
 * heaps listed by malloc_info are counted before and after.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/MVHeapArenaLimit.h"

namespace {

// The allocator's heaps as it reports them.
int heapCount()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (!stream) {
        return -1;
    }
    malloc_info(0, stream);
    // Closing flushes the stream, which makes text and size final; the buffer is then the caller's
    // to free.
    std::fclose(stream);
    const std::string report(text, size);
    std::free(text);
    int count = 0;
    for (size_t at = report.find("<heap nr="); at != std::string::npos; at = report.find("<heap nr=", at + 1)) {
        ++count;
    }
    return count;
}

} // namespace

// Threads that allocate all at once share the capped heaps instead of taking one each.
TEST(MVHeapArenaLimit, ThreadsAllocatingTogetherShareAtMostTheCappedHeaps)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
#endif
    // Taken before the limit is set, as heaps that already exist count towards the bound below.
    const int before = heapCount();
    ASSERT_GT(before, 0);
    MVLimitHeapArenas();
    constexpr int kThreads = 16;
    std::atomic<int> ready{0};
    std::atomic<int> holding{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index) {
        threads.emplace_back([&] {
            ++ready;
            while (!go) {
                std::this_thread::yield();
            }
            std::vector<void*> blocks;
            // Sizes cycle from 64 to 160 bytes in steps of 16.
            for (int block = 0; block < 2000; ++block) {
                blocks.push_back(std::malloc(64 + size_t(block % 7) * 16));
            }
            ++holding;
            while (holding < kThreads) { // every thread holds its blocks at once
                std::this_thread::yield();
            }
            for (void* block : blocks) {
                std::free(block);
            }
        });
    }
    // Releasing the threads only once all are running makes their first allocations compete.
    while (ready < kThreads) {
        std::this_thread::yield();
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    // With one heap before, the limit decides; had there been more than the limit, the count just
    // may not grow.
    EXPECT_LE(heapCount(), std::max(before, kHeapArenaLimit));
}
