// The work of the playlist commands once their sheets are confirmed (MVMainWindowCommandPresenter
// asks and checks the preconditions): create, rename and delete.

#include <QUuid>
#include <algorithm>
#include <set>

#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerCommandWiring.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionPresenter.h"
#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "platform/MVError.h"
#include "platform/MVNotFound.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVListSelectionCoordinator.h"

void MVMainWindowController::Parts::CommandWiring::createPlaylistNamed(const std::string& name)
{
    const std::string identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    m_commands.createPlaylist(identifier, name);
    MVMainWindowSidebarPresenter& sidebar = *m_controller.m_parts->sidebar;
    sidebar.activatePlaylistAtIndex(
        int64_t(m_controller.m_playlists.size()) - 1, false, m_controller.m_parts->selection->selectedPlaylistIndex());
    sidebar.reloadPlaylistSidebar();
}

void MVMainWindowController::Parts::CommandWiring::renamePlaylist(
    const MVPlaylistPtr& playlist, const std::string& name)
{
    // The core's managed library renames the folder; its folder watching follows the change.
    if (const std::optional<MVError> error = m_commands.renamePlaylist(*playlist, name)) {
        m_controller.showError(MVSystemErrorForUser(
            *error, MVLocalizedPair("歌单托管文件夹重命名失败。", "Failed to rename the managed playlist folder."))
                                   .localizedDescription);
    }
    // The sidebar and the panels refresh when the batch ends.
}

void MVMainWindowController::Parts::CommandWiring::deletePlaylistsAtIndexes(const MVIndexSet& kept)
{
    MVPlaylistWorkingSet& workingSet = m_controller.m_workingSet;
    MVMainWindowSelectionPresenter& selection = *m_controller.m_parts->selection;
    MVMainWindowSidebarPresenter& sidebar = *m_controller.m_parts->sidebar;
    MVListSelectionCoordinator& playlistSelection
        = m_controller.m_parts->listCoordinator->playlistSelectionCoordinator();
    const std::vector<MVPlaylistPtr>& playlists = m_controller.m_playlists;
    MVPlaylistChangeBatch batch(workingSet);
    const std::vector<MVPlaylistPtr> oldList = playlists;
    const auto identifierAt = [&oldList](int64_t index) -> std::string {
        return index >= 0 && index < int64_t(oldList.size()) ? oldList[size_t(index)]->playlistID() : std::string();
    };
    const std::string selectedID = identifierAt(selection.selectedPlaylistIndex());
    // Nothing is removed from disk: a managed playlist's folder and files stay where they are,
    // but they are no longer watched (the managed library follows the change). What plays from
    // a deleted playlist stops; the queued track leaves with its playlist.
    const std::set<std::string> deleted = m_commands.deletePlaylists(kept);

    MVIndexSet newSelection;
    for (int64_t index : playlistSelection.selectionIndexes()) {
        const std::string identifier = identifierAt(index);
        if (!identifier.empty() && !deleted.contains(identifier)) {
            newSelection.insert(workingSet.indexOfPlaylistWithIdentifier(identifier));
        }
    }

    int64_t show = workingSet.indexOfPlaylistWithIdentifier(selectedID);
    if (show == MVNotFound) {
        show = workingSet.temporaryPlaylistIndex();
    }
    if (show == MVNotFound && !playlists.empty()) {
        show = std::min<int64_t>(int64_t(playlists.size()) - 1, newSelection.empty() ? 0 : *newSelection.begin());
    }

    if (!playlists.empty() && show != MVNotFound) {
        if (newSelection.empty()) {
            newSelection.insert(show);
        }
        playlistSelection.recordAppliedSelectionIndexes(newSelection, show);
        selection.setSelectedPlaylistIndex(show);
        sidebar.reloadPlaylistSidebar();
        const MVPlaylistPtr playlist = workingSet.playlistAtIndex(show);
        const int64_t remembered = workingSet.storedSelectedTrackIndexForPlaylistAtIndex(show);
        const int64_t row = remembered == MVNotFound
            ? MVNotFound
            : workingSet.visibleRowForTrackItem(
                MVPlaylistWorkingSet::trackAtIndex(remembered, playlist.get()).get(), playlist.get());
        selection.applyProgrammaticTrackSelectionRow(row, remembered, show);
    } else {
        playlistSelection.recordAppliedSelectionIndexes({}, MVNotFound);
        selection.setSelectedPlaylistIndex(MVNotFound);
        sidebar.reloadPlaylistSidebar();
        selection.clearProgrammaticTrackSelectionForPlaylistAtIndex(MVNotFound);
    }
    // The window refreshes when the batch ends, the selection put right.
}
