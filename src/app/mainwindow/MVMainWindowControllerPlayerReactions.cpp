// Reactions to what the player and the preferences report beyond the player's own delegate
// calls: the loudness display preferences redraw the tempo and loudness status.

#include "app/mainwindow/MVMainWindowController.h"
#include "foundation/MVStoredPreferences.h"

void MVMainWindowController::mv_observeLoudnessDisplayPreferences()
{
    MVNotificationCenter& center = MVNotificationCenter::defaultCenter();
    QPointer<MVMainWindowController> weak(this);
    m_loudnessDisplayObservation = MVNotificationObservation(
        center, center.addObserver(MVLoudnessDisplayPreferencesDidChangeNotification, [weak](const MVNotification&) {
            MVRunOnMainQueue([weak] {
                if (weak) {
                    weak->loudnessDisplayPreferencesDidChange();
                }
            });
        }));
}

void MVMainWindowController::loudnessDisplayPreferencesDidChange()
{
    if (m_preparingForTermination) {
        return;
    }
    refreshNowPlayingStatusPresentation();
}
