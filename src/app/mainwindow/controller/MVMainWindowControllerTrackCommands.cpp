// The work of queueing a track to play next once asked (MVMainWindowCommandPresenter checks the
// preconditions); the confirmed removal is MVMainWindowTrackRemoval's.

#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerCommandWiring.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "library/MVPlaylist.h"

void MVMainWindowController::Parts::CommandWiring::queueTrackAsNext(
    const MVPlaylistItemPtr& item, const std::string& playlistIdentifier)
{
    m_commands.queueNext(item, playlistIdentifier);
    m_controller.refreshInterface();
}
