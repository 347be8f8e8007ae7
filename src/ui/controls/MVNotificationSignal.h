#pragma once

// Where the Qt-free layers' notifications enter the interface: one QObject per notification
// name, observing the default centre once for the life of the process and announcing every post
// as its `posted` signal. Interface code connects to that signal and never observes the centre
// itself, so a receiver's connection ends with the receiver, as any Qt connection does.
// Receivers are always called on the interface thread: a post made there is announced at once
// (before `post` returns, in the order the receivers connected), a post made on another thread
// is announced from the main queue (which the program's event loop runs), once per post.
// `named` is called on the interface thread only.

#include <QObject>
#include <string>

#include "platform/MVNotificationCenter.h"

class MVNotificationSignal : public QObject {
    Q_OBJECT

public:
    // The signal object of `name`, made on first use and kept until the process ends.
    static MVNotificationSignal& named(const std::string& name);

    const std::string& name() const { return m_name; }

signals:
    void posted(const MVNotification& notification);

private:
    explicit MVNotificationSignal(std::string name);
    void mv_announce(const MVNotification& notification);

    std::string m_name;
};
