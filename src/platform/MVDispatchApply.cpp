#include "platform/MVDispatchApply.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// More threads than this buy nothing for the loads this runs (they are memory bound).
constexpr size_t kMaximumWidth = 8;

} // namespace

size_t MVDispatchApplyWidth()
{
    const size_t processors = std::thread::hardware_concurrency();
    return std::clamp<size_t>(processors, 1, kMaximumWidth);
}

void MVDispatchApply(size_t count, const std::function<void(size_t index)>& block)
{
    const size_t width = std::min(MVDispatchApplyWidth(), count);
    if (width <= 1) {
        for (size_t i = 0; i < count; ++i) {
            block(i);
        }
        return;
    }
    // Runs of indices small enough to balance, large enough to keep the counter cold.
    const size_t run = std::max<size_t>(1, count / (width * 16));
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (;;) {
            const size_t first = next.fetch_add(run, std::memory_order_relaxed);
            if (first >= count) {
                return;
            }
            const size_t last = std::min(count, first + run);
            for (size_t i = first; i < last; ++i) {
                block(i);
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(width - 1);
    for (size_t t = 1; t < width; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no more threads to be had: the ones running share the rest
        }
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
}
