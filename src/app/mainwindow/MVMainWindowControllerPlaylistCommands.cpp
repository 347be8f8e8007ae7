// The work of the playlist commands once their sheets are confirmed (MVMainWindowCommandPresenter
// asks and checks the preconditions): create, rename and delete.

#include <QUuid>
#include <algorithm>
#include <set>

#include "app/mainwindow/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/MVMainWindowControllerCommandWiring.h"
#include "app/mainwindow/MVMainWindowControllerParts.h"
#include "app/mainwindow/MVMainWindowLibraryIntake.h"
#include "app/mainwindow/MVMainWindowSelectionPresenter.h"
#include "app/mainwindow/MVMainWindowSidebarPresenter.h"
#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "platform/MVError.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "tracklist/MVManagedLibraryItems.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVListSelectionCoordinator.h"

// Inserts an empty playlist with a fresh upper-case UUID as its identifier, then activates it in
// the sidebar. MVNotFound as the position asks for no particular place, and the activation counts
// on the playlist having come last: with three playlists before, the list now holds four and index
// 3 is activated.
void MVMainWindowController::Parts::CommandWiring::createPlaylistNamed(const std::string& name)
{
    const std::string identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    m_controller.m_workingSet.insertPlaylist(std::make_shared<MVPlaylist>(identifier, name, false,
                                                 MVPlaylistPlaybackModeSequential, std::vector<MVPlaylistItemPtr>{}),
        MVNotFound);
    MVMainWindowSidebarPresenter& sidebar = *m_controller.m_parts->sidebar;
    sidebar.activatePlaylistAtIndex(
        int64_t(m_controller.m_playlists.size()) - 1, false, m_controller.m_parts->selection->selectedPlaylistIndex());
    sidebar.reloadPlaylistSidebar();
}

// Renames a playlist and, for a managed one, its folder as well. The name changes first and is put
// back if the folder cannot follow, so that name and folder stay in step. The caller has already
// checked the preconditions; playlist must not be null.
void MVMainWindowController::Parts::CommandWiring::renamePlaylist(
    const MVPlaylistPtr& playlist, const std::string& name)
{
    // Both are copies taken before any change: the name for putting it back, the folder for
    // finding the items that lay inside it.
    const std::string oldName = playlist->name();
    const std::optional<MVURL> oldFolder = playlist->managedFolderURL();
    MVPlaylistWorkingSet& workingSet = m_controller.m_workingSet;
    // Holds the window's refresh until this method is left, on the early return as well, so the
    // steps in between are not shown one by one.
    MVPlaylistChangeBatch batch(workingSet);
    if (playlist->isManaged()) {
        workingSet.renamePlaylist(*playlist, name);
        // The window's one managed library: its folder watching is what gets reloaded below.
        MVError error;
        // Without an audio intake there is no library to rename the folder, which counts as a
        // failure like any other.
        const std::optional<MVURL> newFolder = m_controller.m_parts->audioIntake
            ? m_controller.m_parts->audioIntake->libraryIntake()
                  ->managedLibraryController()
                  ->renameManagedFolderForPlaylist(*playlist, name, &error)
            : std::nullopt;
        if (!newFolder) {
            workingSet.renamePlaylist(*playlist, oldName);
            m_controller.showError(MVSystemErrorForUser(
                error, MVLocalizedPair("歌单托管文件夹重命名失败。", "Failed to rename the managed playlist folder."))
                                       .localizedDescription);
            return;
        }
        // If the folder kept its location, the items' paths still hold and the list is left alone.
        if (oldFolder && !(*oldFolder == *newFolder)) {
            // The managed copies and the sources that lay inside the old folder move with it;
            // each moved item is recorded as its old one's successor.
            const std::vector<MVPlaylistItemPtr> before = playlist->items();
            std::vector<MVPlaylistItemPtr> items
                = MVPlaylistItemsByRenamingManagedFolderFromItems(before, oldFolder, newFolder);
            // Old and new items are paired by position, which only works while both lists have the
            // same length.
            if (items.size() == before.size()) {
                for (size_t index = 0; index < items.size(); ++index) {
                    // Compares the pointers, not the contents: an item that did not move is the
                    // same object. If only the second of three items lay in the old folder, just
                    // before[1] and items[1] are recorded.
                    if (items[index] != before[index]) {
                        workingSet.recordTrackItemReplacement(before[index], items[index]);
                    }
                }
                // Comes after the loop, because the list is moved away here.
                workingSet.setItems(*playlist, std::move(items));
            }
        }
        workingSet.setManagedState(*playlist, playlist->isManaged(), newFolder);
    } else {
        workingSet.renamePlaylist(*playlist, name);
    }
    // The sidebar and the panels refresh when the batch ends.
}

// Deletes the playlists at the indexes in kept, then chooses what to show and select next. Removal
// shifts the indexes, so the selected, playing and deleted playlists are remembered by identifier
// and looked up again in the shortened list.
void MVMainWindowController::Parts::CommandWiring::deletePlaylistsAtIndexes(const MVIndexSet& kept)
{
    MVPlaylistWorkingSet& workingSet = m_controller.m_workingSet;
    MVPlaybackSession& playbackSession = m_controller.m_playbackSession;
    MVMainWindowSelectionPresenter& selection = *m_controller.m_parts->selection;
    MVMainWindowSidebarPresenter& sidebar = *m_controller.m_parts->sidebar;
    MVListSelectionCoordinator& playlistSelection
        = m_controller.m_parts->listCoordinator->playlistSelectionCoordinator();
    const std::vector<MVPlaylistPtr>& playlists = m_controller.m_playlists;
    // Lives to the end of the method, so the window refreshes only after the selection fits the
    // new list.
    MVPlaylistChangeBatch batch(workingSet);
    // A copy, since playlists refers to the live list that shrinks below; old indexes can only be
    // resolved against this one.
    const std::vector<MVPlaylistPtr> oldList = playlists;
    std::set<std::string> deleted;
    for (int64_t index : kept) {
        if (index < 0 || index >= int64_t(oldList.size())) {
            continue;
        }
        const std::string& identifier = oldList[size_t(index)]->playlistID();
        deleted.insert(identifier);
        // Forgets the remembered track while the index still means this playlist.
        workingSet.storeSelectedTrackIndex(MVNotFound, index);
    }
    // Gives an empty identifier for an index outside the old list, which the code below takes as
    // no playlist.
    const auto identifierAt = [&oldList](int64_t index) -> std::string {
        return index >= 0 && index < int64_t(oldList.size()) ? oldList[size_t(index)]->playlistID() : std::string();
    };
    const std::string selectedID = identifierAt(selection.selectedPlaylistIndex());
    const std::string playingID = identifierAt(playbackSession.playingPlaylistIndex());

    MVIndexSet removed;
    for (size_t index = 0; index < oldList.size(); ++index) {
        if (deleted.contains(oldList[index]->playlistID())) {
            removed.insert(int64_t(index));
        }
    }
    // Nothing is removed from disk: a managed playlist's folder and files stay where they are,
    // but they are no longer watched (the managed library follows the change).
    workingSet.removePlaylists(removed);

    // Carries the surviving selection over to the new indexes. With A, B, C, D, selection 1 and 3,
    // and B deleted, B drops out and D moves from 3 to 2, leaving a selection of 2.
    MVIndexSet newSelection;
    for (int64_t index : playlistSelection.selectionIndexes()) {
        const std::string identifier = identifierAt(index);
        if (!identifier.empty() && !deleted.contains(identifier)) {
            newSelection.insert(workingSet.indexOfPlaylistWithIdentifier(identifier));
        }
    }

    // The queued track leaves with its playlist (the playback session sees to it); what plays
    // from a deleted playlist stops.
    if (!playingID.empty() && deleted.contains(playingID)) {
        m_controller.m_player->unload();
        playbackSession.clearPlaying();
    }

    // The playlist shown before stays if it survived; otherwise the temporary playlist is taken.
    // Without either, it is the first index of the surviving selection, or 0 if that is empty,
    // capped at the last playlist.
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
        // The order matters from here: the selected index must be set before the shown rows are
        // rebuilt for it, and the rows must be rebuilt before a track's row is looked up.
        playlistSelection.recordAppliedSelectionIndexes(newSelection, show);
        selection.setSelectedPlaylistIndex(show);
        sidebar.reloadPlaylistSidebar();
        // Shows the playlist while the sidebar keeps its selection.
        workingSet.rebuildVisibleTrackItemsForSelectedPlaylist();
        const MVPlaylistPtr playlist = workingSet.playlistAtIndex(show);
        const int64_t remembered = workingSet.storedSelectedTrackIndexForPlaylistAtIndex(show);
        // The remembered value is an index into the playlist's tracks, while the table needs the
        // row among the shown ones, so it is translated through the item.
        const int64_t row = remembered == MVNotFound
            ? MVNotFound
            : workingSet.visibleRowForTrackItem(
                MVPlaylistWorkingSet::trackAtIndex(remembered, playlist.get()).get(), playlist.get());
        selection.applyProgrammaticTrackSelectionRow(row, remembered, show, false);
    } else {
        // No playlist is left to show, so the playlist selection, the sidebar and the track
        // selection are all emptied.
        playlistSelection.recordAppliedSelectionIndexes({}, MVNotFound);
        selection.setSelectedPlaylistIndex(MVNotFound);
        sidebar.reloadPlaylistSidebar();
        selection.clearProgrammaticTrackSelectionForPlaylistAtIndex(MVNotFound, false);
    }
    // The window refreshes when the batch ends, the selection put right.
}
