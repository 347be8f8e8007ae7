/*
 * Gives a test a list of copies of the notifications posted under one name, filled by a callback
 * registered in the constructor.
 */
#pragma once

// Records the notifications of one name posted on the default centre while it lives.

#include <string>
#include <vector>

#include "platform/MVNotificationCenter.h"

namespace MVTest {

class NotificationRecorder {
public:
    explicit NotificationRecorder(const std::string& name)
    {
        MVNotificationCenter& center = MVNotificationCenter::defaultCenter();
        m_observation = MVNotificationObservation(center,
            center.addObserver(
                name, [this](const MVNotification& notification) { m_received.push_back(notification); }));
    }

    const std::vector<MVNotification>& received() const { return m_received; }
    size_t count() const { return m_received.size(); }
    // Needs at least one received notification, so callers assert the count first.
    const MVNotification& last() const { return m_received.back(); }
    void clear() { m_received.clear(); }

private:
    std::vector<MVNotification> m_received;
    // Declared after m_received so that it is destroyed first, while the callback's vector still
    // exists.
    MVNotificationObservation m_observation;
};

} // namespace MVTest
