// Loading the stored playlists into the working set: inline, or for a large file in the
// background behind the Temporary playlist.

#include "app/mainwindow/commands/MVMainWindowErrorSheetPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"
#include "tracklist/MVPlaylistPersistence.h"
#include "tracklist/MVPlaylistWorkingSet.h"

namespace {

// A store that could not be read: its error waits for the window to show it as a sheet.
void presentPendingLoadError(MVPlaylistWorkingSet& workingSet, MVMainWindowErrorSheetPresenter& errorSheets)
{
    if (const std::optional<std::string> message = workingSet.pendingErrorMessage()) {
        workingSet.clearPendingErrorMessage();
        errorSheets.setPendingErrorMessage(message);
        errorSheets.presentPendingErrorMessageIfPossible();
    }
}

} // namespace

void MVMainWindowController::loadPlaylists()
{
    const MVPlaylistPersistencePtr& persistence = m_core->playlistPersistence();
    if (persistence && !persistence->isLoadingPlaylists()
        && persistence->playlistFileExceedsByteLimit(m_options.inlinePlaylistLoadByteLimit)) {
        // Reading and parsing a large file would hold the first frame for a long while: the
        // window starts with the Temporary playlist alone and the stored playlists follow.
        {
            MVPlaylistChangeBatch batch(m_workingSet);
            m_parts->selection->selectLoadedPlaylist(m_workingSet.loadPlaylists({}, std::nullopt));
        }
        QPointer<MVMainWindowController> weak(this);
        persistence->loadPlaylistsAsynchronously([weak](MVPlaylistLoadOutcome outcome) {
            if (!weak) {
                return;
            }
            MVMainWindowController& controller = *weak;
            // Put in even when termination has begun, so that its flush writes them; the
            // Temporary playlist, the selection and the shown rows stay as they are, the stored
            // playlists coming behind what is there.
            controller.m_workingSet.appendLoadedPlaylists(std::move(outcome.playlists), outcome.error);
            if (controller.m_termination.isPreparing()) {
                return;
            }
            // Then what followed an inline load, in its order.
            presentPendingLoadError(controller.m_workingSet, *controller.m_parts->errorSheets);
            controller.m_parts->selection->refreshSelections();
            controller.trackSearchController().scheduleTrackSearchIndexBuildIfNeeded();
            controller.mv_startManagedLibrarySync();
            controller.m_parts->storedMetadata->playlistsDidLoad();
            controller.refreshInterface();
        });
        return;
    }
    // A store that could not be read still gives the Temporary playlist.
    {
        // The observers hear of the load with the Temporary playlist selected.
        MVPlaylistChangeBatch batch(m_workingSet);
        m_parts->selection->selectLoadedPlaylist(m_workingSet.loadPlaylists(*m_playlistStore));
    }
    presentPendingLoadError(m_workingSet, *m_parts->errorSheets);
    trackSearchController().scheduleTrackSearchIndexBuildIfNeeded();
}

bool MVMainWindowController::isLoadingPlaylists() const
{
    const MVPlaylistPersistencePtr& persistence = m_core->playlistPersistence();
    return persistence && persistence->isLoadingPlaylists();
}
