// Managed playlists and polyphonic files in the main window: the managed-library commands
// (convert, disable, reveal the folder) the intake provides to the menus, the folder sync from start-up to
// the shutdown clean-up, the status line's texts of a running managed operation and of a long
// intake batch, the copy of dragged tracks into a managed playlist, and the track menu's
// "Split Channels" / "Collapse Channel Split" entry.

#include "app/mainwindow/MVMainWindowController.h"
#include "app/mainwindow/MVMainWindowLibraryIntake.h"

void MVMainWindowController::configureManagedLibrarySupportAfterPlaylistLoad()
{
    if (m_audioIntake) {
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
    if (!m_audioIntake) {
        return;
    }
    MVManagedLibraryCommands& commands = m_audioIntake->libraryIntake()->managedCommands();
    commands.configureAfterPlaylistLoad();
    // The first synchronisation's error waits until the window can show it.
    if (const std::optional<std::string> message = commands.takePendingErrorMessage()) {
        m_errorSheets->setPendingErrorMessage(message);
        m_errorSheets->presentPendingErrorMessageIfPossible();
    }
}

void MVMainWindowController::stopManagedLibrarySupport()
{
    if (m_audioIntake) {
        m_audioIntake->libraryIntake()->managedCommands().stop();
    }
}
