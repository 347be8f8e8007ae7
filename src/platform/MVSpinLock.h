#pragma once

// A small spin lock for real-time code: the render callback and the threads that touch its
// state for a few instructions. Never sleeps in the kernel while the lock is held by the
// caller; a waiter spins, then yields its time slice. Satisfies Lockable (use std::lock_guard).

#include <atomic>
#include <cstdint>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

class MVSpinLock {
public:
    MVSpinLock() = default;
    MVSpinLock(const MVSpinLock&) = delete;
    MVSpinLock& operator=(const MVSpinLock&) = delete;

    void lock() noexcept
    {
        for (;;) {
            if (!m_locked.exchange(1, std::memory_order_acquire)) {
                return;
            }
            unsigned spins = 0;
            while (m_locked.load(std::memory_order_relaxed) != 0) {
                if (++spins < 64) {
                    cpuRelax();
                } else {
                    std::this_thread::yield();
                }
            }
        }
    }

    bool try_lock() noexcept
    {
        return m_locked.load(std::memory_order_relaxed) == 0 && !m_locked.exchange(1, std::memory_order_acquire);
    }

    void unlock() noexcept { m_locked.store(0, std::memory_order_release); }

private:
    static void cpuRelax() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    std::atomic<uint32_t> m_locked{0};
};
