/*
 * Delivers notifications synchronously, on the posting thread, to observers in the order they were
 * added. The list has one mutex and each entry another; the list mutex is never held during a
 * call, so an observer may post, add or remove observers itself.
 */
#include "platform/MVNotificationCenter.h"

#include <thread>

// Shared ownership keeps an entry alive for a post that has already picked it, even after it
// leaves the list.
struct MVNotificationCenter::Entry {
    Token token = 0;
    std::string name;
    const void* object = nullptr;
    Observer observer;
    // Guards `removed` and the call, so that removal waits for a call in progress on another thread.
    std::recursive_mutex callMutex;
    bool removed = false;
};

MVNotificationCenter& MVNotificationCenter::defaultCenter()
{
    // Never destroyed: observers may be removed from static destructors in any order.
    static MVNotificationCenter* center = new MVNotificationCenter();
    return *center;
}

MVNotificationCenter::MVNotificationCenter() = default;
MVNotificationCenter::~MVNotificationCenter() = default;

// An empty name matches every notification, and a null object matches every sender. The returned
// token is what removeObserver needs.
MVNotificationCenter::Token MVNotificationCenter::addObserver(
    const std::string& name, Observer observer, const void* object)
{
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->object = object;
    entry->observer = std::move(observer);
    std::lock_guard<std::mutex> lock(m_mutex);
    entry->token = m_nextToken++;
    m_entries.push_back(entry);
    return entry->token;
}

// An unknown or already removed token does nothing. An observer may remove itself during its own
// call, which then runs to its end.
void MVNotificationCenter::removeObserver(Token token)
{
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if ((*it)->token == token) {
                entry = *it;
                m_entries.erase(it);
                break;
            }
        }
    }
    if (entry) {
        // Waits for a call running on another thread; re-entrant on the calling thread.
        std::lock_guard<std::recursive_mutex> callLock(entry->callMutex);
        // A post that copied this entry earlier sees the flag and skips the call.
        entry->removed = true;
    }
}

void MVNotificationCenter::post(const std::string& name, MVValue::Dictionary userInfo, const void* object)
{
    post(MVNotification{name, object, std::move(userInfo)});
}

void MVNotificationCenter::post(const MVNotification& notification)
{
    // Works on a copy of the matches: observers added during the post do not get this
    // notification.
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_entries) {
            if ((entry->name.empty() || entry->name == notification.name)
                && (entry->object == nullptr || entry->object == notification.object)) {
                targets.push_back(entry);
            }
        }
    }
    for (const auto& entry : targets) {
        // Posts from several threads call the same observer one at a time.
        std::lock_guard<std::recursive_mutex> callLock(entry->callMutex);
        if (!entry->removed) {
            entry->observer(notification);
        }
    }
}
