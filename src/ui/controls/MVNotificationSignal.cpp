#include "ui/controls/MVNotificationSignal.h"

#include <QCoreApplication>
#include <unordered_map>

#include "platform/MVDispatch.h"

MVNotificationSignal& MVNotificationSignal::named(const std::string& name)
{
    // Never destroyed: the centre may post until the last static goes, and a receiver's own
    // connection already ends with the receiver.
    static auto* const byName = new std::unordered_map<std::string, MVNotificationSignal*>();
    auto found = byName->find(name);
    if (found == byName->end()) {
        found = byName->emplace(name, new MVNotificationSignal(name)).first;
    }
    return *found->second;
}

MVNotificationSignal::MVNotificationSignal(std::string name)
    : m_name(std::move(name))
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        moveToThread(application->thread());
    }
    MVNotificationCenter& center = MVNotificationCenter::defaultCenter();
    // The observation is never removed: this object outlives every post.
    center.addObserver(m_name, [this](const MVNotification& notification) { mv_announce(notification); });
}

void MVNotificationSignal::mv_announce(const MVNotification& notification)
{
    if (MVIsMainThread()) {
        emit posted(notification);
        return;
    }
    // The main queue, as every hand-over to the interface thread: the program's event loop runs it,
    // and tests settle it.
    MVDispatchQueue::main()->async([this, notification] { emit posted(notification); });
}
