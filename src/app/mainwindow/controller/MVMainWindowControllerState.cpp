// The initial values of the controller's shared state that come from the stored preferences.

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVStoredPreferences.h"

void MVMainWindowController::mv_initializeSharedState()
{
    m_appearance.interfaceThemeMode = MVStoredInterfaceThemeMode();
    mv_configureAnalysisPresenters();
    mv_configureInlineEditorPresenter();
}
