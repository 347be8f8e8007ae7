// Reactions to what the player and the preferences report beyond the player's own delegate
// calls: the loudness display preferences redraw the tempo and loudness status. Their wiring
// holds the observation, so it ends with the window.

#include <QPointer>

#include "app/core/MVMainQueue.h"
#include "app/mainwindow/MVMainWindowControllerParts.h"
#include "foundation/MVStoredPreferences.h"

struct MVMainWindowController::Parts::LoudnessDisplayWiring final : Wiring {
    MVNotificationObservation m_observation;
};

void MVMainWindowController::mv_observeLoudnessDisplayPreferences()
{
    Parts::LoudnessDisplayWiring& wiring = m_parts->addWiring(std::make_unique<Parts::LoudnessDisplayWiring>());
    MVNotificationCenter& center = MVNotificationCenter::defaultCenter();
    QPointer<MVMainWindowController> weak(this);
    wiring.m_observation = MVNotificationObservation(
        center, center.addObserver(MVLoudnessDisplayPreferencesDidChangeNotification, [weak](const MVNotification&) {
            MVRunOnMainQueue([weak] {
                if (weak && !weak->m_preparingForTermination) {
                    weak->refreshNowPlayingStatusPresentation();
                }
            });
        }));
}
