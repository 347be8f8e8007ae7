// The work of the playlist commands once their sheets are confirmed (MVMainWindowCommandPresenter
// asks and checks the preconditions): create, rename and delete.

#include <QUuid>
#include <algorithm>

#include "app/mainwindow/MVMainWindowController.h"
#include "app/mainwindow/MVMainWindowLibraryIntake.h"
#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "tracklist/MVManagedLibraryItems.h"

void MVMainWindowController::mv_createPlaylistNamed(const std::string& name)
{
    const std::string identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    m_workingSet.insertPlaylist(std::make_shared<MVPlaylist>(identifier, name, false, MVPlaylistPlaybackModeSequential,
                                    std::vector<MVPlaylistItemPtr>{}),
        MVNotFound);
    m_sidebar->activatePlaylistAtIndex(int64_t(m_playlists.size()) - 1, false, m_selection->selectedPlaylistIndex());
    m_sidebar->reloadPlaylistSidebar();
}

void MVMainWindowController::mv_renamePlaylist(const MVPlaylistPtr& playlist, const std::string& name)
{
    const std::string oldName = playlist->name();
    const std::optional<MVURL> oldFolder = playlist->managedFolderURL();
    MVPlaylistWorkingSet& workingSet = m_workingSet;
    MVPlaylistChangeBatch batch(workingSet);
    if (playlist->isManaged()) {
        workingSet.renamePlaylist(*playlist, name);
        // The window's one managed library: its folder watching is what gets reloaded below.
        MVError error;
        const std::optional<MVURL> newFolder = m_audioIntake
            ? m_audioIntake->libraryIntake()->managedLibraryController()->renameManagedFolderForPlaylist(
                *playlist, name, &error)
            : std::nullopt;
        if (!newFolder) {
            workingSet.renamePlaylist(*playlist, oldName);
            showError(MVSystemErrorForUser(
                error, MVLocalizedPair("歌单托管文件夹重命名失败。", "Failed to rename the managed playlist folder."))
                          .localizedDescription);
            return;
        }
        if (oldFolder && !(*oldFolder == *newFolder)) {
            // The managed copies and the sources that lay inside the old folder move with it;
            // each moved item is recorded as its old one's successor.
            const std::vector<MVPlaylistItemPtr> before = playlist->items();
            std::vector<MVPlaylistItemPtr> items
                = MVPlaylistItemsByRenamingManagedFolderFromItems(before, oldFolder, newFolder);
            if (items.size() == before.size()) {
                for (size_t index = 0; index < items.size(); ++index) {
                    if (items[index] != before[index]) {
                        workingSet.recordTrackItemReplacement(before[index], items[index]);
                    }
                }
                workingSet.setItems(*playlist, std::move(items));
            }
        }
        workingSet.setManagedState(*playlist, playlist->isManaged(), newFolder);
    } else {
        workingSet.renamePlaylist(*playlist, name);
    }
    // The sidebar and the panels refresh when the batch ends.
}

void MVMainWindowController::mv_deletePlaylistsAtIndexes(const MVIndexSet& kept)
{
    MVPlaylistChangeBatch batch(m_workingSet);
    const std::vector<MVPlaylistPtr> oldList = m_playlists;
    std::set<std::string> deleted;
    for (int64_t index : kept) {
        if (index < 0 || index >= int64_t(oldList.size())) {
            continue;
        }
        const std::string& identifier = oldList[size_t(index)]->playlistID();
        deleted.insert(identifier);
        m_workingSet.storeSelectedTrackIndex(MVNotFound, index);
    }
    const auto identifierAt = [&oldList](int64_t index) -> std::string {
        return index >= 0 && index < int64_t(oldList.size()) ? oldList[size_t(index)]->playlistID() : std::string();
    };
    const std::string selectedID = identifierAt(m_selection->selectedPlaylistIndex());
    const std::string playingID = identifierAt(m_playbackSession.playingPlaylistIndex());

    MVIndexSet removed;
    for (size_t index = 0; index < oldList.size(); ++index) {
        if (deleted.contains(oldList[index]->playlistID())) {
            removed.insert(int64_t(index));
        }
    }
    // Nothing is removed from disk: a managed playlist's folder and files stay where they are,
    // but they are no longer watched (the managed library follows the change).
    m_workingSet.removePlaylists(removed);

    MVIndexSet newSelection;
    for (int64_t index : m_listCoordinator->playlistSelectionCoordinator().selectionIndexes()) {
        const std::string identifier = identifierAt(index);
        if (!identifier.empty() && !deleted.contains(identifier)) {
            newSelection.insert(m_workingSet.indexOfPlaylistWithIdentifier(identifier));
        }
    }

    // The queued track leaves with its playlist (the playback session sees to it); what plays
    // from a deleted playlist stops.
    if (!playingID.empty() && deleted.contains(playingID)) {
        m_player->unload();
        m_playbackSession.clearPlaying();
    }

    int64_t show = m_workingSet.indexOfPlaylistWithIdentifier(selectedID);
    if (show == MVNotFound) {
        show = m_workingSet.temporaryPlaylistIndex();
    }
    if (show == MVNotFound && !m_playlists.empty()) {
        show = std::min<int64_t>(int64_t(m_playlists.size()) - 1, newSelection.empty() ? 0 : *newSelection.begin());
    }

    if (!m_playlists.empty() && show != MVNotFound) {
        if (newSelection.empty()) {
            newSelection.insert(show);
        }
        m_listCoordinator->playlistSelectionCoordinator().recordAppliedSelectionIndexes(newSelection, show);
        m_selection->setSelectedPlaylistIndex(show);
        m_sidebar->reloadPlaylistSidebar();
        // Shows the playlist while the sidebar keeps its selection.
        m_workingSet.rebuildVisibleTrackItemsForSelectedPlaylist();
        const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(show);
        const int64_t remembered = m_workingSet.storedSelectedTrackIndexForPlaylistAtIndex(show);
        const int64_t row = remembered == MVNotFound
            ? MVNotFound
            : m_workingSet.visibleRowForTrackItem(
                MVPlaylistWorkingSet::trackAtIndex(remembered, playlist.get()).get(), playlist.get());
        m_selection->applyProgrammaticTrackSelectionRow(row, remembered, show, false);
    } else {
        m_listCoordinator->playlistSelectionCoordinator().recordAppliedSelectionIndexes({}, MVNotFound);
        m_selection->setSelectedPlaylistIndex(MVNotFound);
        m_sidebar->reloadPlaylistSidebar();
        m_selection->clearProgrammaticTrackSelectionForPlaylistAtIndex(MVNotFound, false);
    }
    // The window refreshes when the batch ends, the selection put right.
}
