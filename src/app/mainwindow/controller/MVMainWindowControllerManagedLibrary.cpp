// Managed playlists in the main window: the intake presenter (whose library intake provides the
// managed-library commands to the menus) is made once the playlists are loaded, and the folder
// sync runs from then, or from the end of a background load, to the shutdown clean-up.

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/intake/MVMainWindowLibraryIntake.h"

void MVMainWindowController::configureManagedLibrarySupportAfterPlaylistLoad()
{
    if (m_parts->audioIntake) {
        return;
    }
    mv_configureAudioIntakePresenter();

    // A load still running in the background starts the sync once the stored playlists are in.
    if (!isLoadingPlaylists()) {
        mv_startManagedLibrarySync();
    }
}

void MVMainWindowController::mv_startManagedLibrarySync()
{
    if (!m_parts->audioIntake) {
        return;
    }
    MVManagedLibraryCommands& commands = m_parts->audioIntake->libraryIntake()->managedCommands();
    commands.configureAfterPlaylistLoad();
    // The first synchronisation's error waits until the window can show it.
    if (const std::optional<std::string> message = commands.takePendingErrorMessage()) {
        m_parts->errorSheets->setPendingErrorMessage(message);
        m_parts->errorSheets->presentPendingErrorMessageIfPossible();
    }
}

void MVMainWindowController::stopManagedLibrarySupport()
{
    if (m_parts->audioIntake) {
        m_parts->audioIntake->libraryIntake()->managedCommands().stop();
    }
}
