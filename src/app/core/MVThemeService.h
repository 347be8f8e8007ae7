#pragma once

// The program's colours as the windows use them: the shared theme manager, and the observations
// of its changes that the windows make through this object, all of which end when the
// application core stops it. Painting code below the application (src/ui) goes on reading the
// shared manager directly; it holds no observation that outlives its widget.
// GUI thread only (the theme manager posts its changes there).

#include <vector>

#include "platform/MVNotificationCenter.h"
#include "services/MVThemeManager.h"

class MVThemeService {
public:
    explicit MVThemeService(
        MVThemeManager& manager, MVNotificationCenter& center = MVNotificationCenter::defaultCenter());
    // Stops.
    ~MVThemeService();
    MVThemeService(const MVThemeService&) = delete;
    MVThemeService& operator=(const MVThemeService&) = delete;

    MVThemeManager& manager() const { return m_manager; }

    // Calls the observer after a stored accent or surface colour changed, synchronously on the
    // posting thread, until the observation is reset or the service stops. Once stopped: an
    // empty observation.
    MVNotificationObservation observeChanges(MVNotificationCenter::Observer observer);

    // Ends every observation made here (resetting one later is harmless). Idempotent.
    void stop();
    bool isStopped() const { return m_stopped; }

private:
    MVThemeManager& m_manager;
    MVNotificationCenter& m_center;
    std::vector<MVNotificationCenter::Token> m_tokens;
    bool m_stopped = false;
};
