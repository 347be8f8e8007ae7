#pragma once

// A notification followed by an interface object: notifications may be posted from any thread,
// and the object changes its views on the GUI thread only, while it lives.

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <type_traits>

#include "app/core/MVMainQueue.h"
#include "platform/MVNotificationCenter.h"

// Observes `name` in the default center for as long as the observation is kept: `handler` runs
// with `receiver` on the GUI thread (at once when posted there), and not once `receiver` is gone.
template <class Receiver>
MVNotificationObservation MVObserveOnMainQueue(
    const std::string& name, Receiver* receiver, std::function<void(Receiver&)> handler)
{
    static_assert(std::is_base_of_v<QObject, Receiver>);
    QPointer<Receiver> weak(receiver);
    MVNotificationCenter& center = MVNotificationCenter::defaultCenter();
    return MVNotificationObservation(center, center.addObserver(name, [weak, handler](const MVNotification&) {
        MVRunOnMainQueue([weak, handler] {
            if (weak) {
                handler(*weak);
            }
        });
    }));
}
