#pragma once

// A shared_ptr that any thread may load and replace whole: the value is copied out (one
// reference count increment) or swapped in under a spin lock held for a few instructions, and
// a replaced value is released after the lock. Used in place of std::atomic<std::shared_ptr>,
// whose libstdc++ 12 form unlocks a load with relaxed ordering (a race ThreadSanitizer reports).

#include <memory>
#include <mutex>

#include "platform/MVSpinLock.h"

template <typename T> class MVAtomicSharedPtr {
public:
    MVAtomicSharedPtr() = default;
    explicit MVAtomicSharedPtr(std::shared_ptr<T> value)
        : m_value(std::move(value))
    {
    }
    MVAtomicSharedPtr(const MVAtomicSharedPtr&) = delete;
    MVAtomicSharedPtr& operator=(const MVAtomicSharedPtr&) = delete;

    std::shared_ptr<T> load() const
    {
        std::lock_guard guard(m_lock);
        return m_value;
    }

    void store(std::shared_ptr<T> value)
    {
        {
            std::lock_guard guard(m_lock);
            m_value.swap(value);
        }
        // The old value goes here, outside the lock.
    }

private:
    mutable MVSpinLock m_lock;
    std::shared_ptr<T> m_value;
};
