#pragma once

// A process-wide notification centre: observers register for a name (or every name) and
// are called synchronously on the posting thread, in the order they registered.
// Thread-safe: post, add and remove may be called from any thread. An observer removed
// while a post is running is not called after `removeObserver` returns, unless it is the
// observer currently running on this very thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MVValue.h"

struct MVNotification {
    std::string name;
    const void* object = nullptr; // the sender, compared by identity; usually null
    MVValue::Dictionary userInfo;
};

class MVNotificationCenter {
public:
    using Observer = std::function<void(const MVNotification&)>;
    using Token = uint64_t;

    static MVNotificationCenter& defaultCenter();

    MVNotificationCenter();
    ~MVNotificationCenter();
    MVNotificationCenter(const MVNotificationCenter&) = delete;
    MVNotificationCenter& operator=(const MVNotificationCenter&) = delete;

    // An empty name observes every notification; a non-null object observes only that sender.
    Token addObserver(const std::string& name, Observer observer, const void* object = nullptr);
    void removeObserver(Token token);

    void post(const std::string& name, MVValue::Dictionary userInfo = {}, const void* object = nullptr);
    void post(const MVNotification& notification);

private:
    struct Entry;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
    Token m_nextToken = 1;
};

// Removes its observer when destroyed; handy for members of objects that observe.
class MVNotificationObservation {
public:
    MVNotificationObservation() = default;
    MVNotificationObservation(MVNotificationCenter& center, MVNotificationCenter::Token token)
        : m_center(&center)
        , m_token(token)
    {
    }
    MVNotificationObservation(MVNotificationObservation&& other) noexcept { *this = std::move(other); }
    MVNotificationObservation& operator=(MVNotificationObservation&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_center = other.m_center;
            m_token = other.m_token;
            other.m_center = nullptr;
        }
        return *this;
    }
    ~MVNotificationObservation() { reset(); }
    void reset()
    {
        if (m_center != nullptr) {
            m_center->removeObserver(m_token);
            m_center = nullptr;
        }
    }

private:
    MVNotificationCenter* m_center = nullptr;
    MVNotificationCenter::Token m_token = 0;
};
