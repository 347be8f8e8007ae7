#include "app/mainwindow/MVMainWindowController.h"

void MVMainWindowController::loadPlaylists()
{
    const MVPlaylistPersistencePtr& persistence = m_core->playlistPersistence();
    if (persistence && !persistence->isLoadingPlaylists()
        && persistence->playlistFileExceedsByteLimit(m_options.inlinePlaylistLoadByteLimit)) {
        // Reading and parsing a large file would hold the first frame for a long while: the
        // window starts with the Temporary playlist alone and the stored playlists follow.
        m_workingSet.loadPlaylists({}, std::nullopt);
        QPointer<MVMainWindowController> weak(this);
        persistence->loadPlaylistsAsynchronously([weak](MVPlaylistLoadOutcome outcome) {
            if (weak) {
                weak->mv_didLoadPlaylistsInBackground(std::move(outcome));
            }
        });
        return;
    }
    // A store that could not be read still gives the Temporary playlist; its error waits for
    // the window to show it as a sheet.
    m_workingSet.loadPlaylists(*m_playlistStore);
    if (const std::optional<std::string> message = m_workingSet.pendingErrorMessage()) {
        m_workingSet.clearPendingErrorMessage();
        m_errorSheets->setPendingErrorMessage(message);
        m_errorSheets->presentPendingErrorMessageIfPossible();
    }
    scheduleTrackSearchIndexBuildIfNeeded();
}

bool MVMainWindowController::isLoadingPlaylists() const
{
    const MVPlaylistPersistencePtr& persistence = m_core->playlistPersistence();
    return persistence && persistence->isLoadingPlaylists();
}

void MVMainWindowController::mv_didLoadPlaylistsInBackground(MVPlaylistLoadOutcome outcome)
{
    // Put in even when termination has begun, so that its flush writes them; the Temporary
    // playlist, the selection and the shown rows stay as they are, the stored playlists coming
    // behind what is there.
    m_workingSet.appendLoadedPlaylists(std::move(outcome.playlists), outcome.error);
    if (m_preparingForTermination) {
        return;
    }
    // Then what followed an inline load, in its order.
    if (const std::optional<std::string> message = m_workingSet.pendingErrorMessage()) {
        m_workingSet.clearPendingErrorMessage();
        m_errorSheets->setPendingErrorMessage(message);
        m_errorSheets->presentPendingErrorMessageIfPossible();
    }
    m_selection->refreshSelections();
    scheduleTrackSearchIndexBuildIfNeeded();
    mv_startManagedLibrarySync();
    m_storedMetadata->playlistsDidLoad();
    refreshInterface();
}
