// The playlist commands: create, rename and delete, each asking through a sheet on the main
// window and checking its own preconditions (shortcuts reach them without menu validation).

#include <QUuid>
#include <algorithm>

#include "app/MVMainWindowControllerCommandState.h"
#include "app/MVMainWindowLibraryIntake.h"
#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "platform/MVText.h"
#include "tracklist/MVManagedLibraryItems.h"

namespace {

// Both dialogs test the trimmed result, so a name of blanks or newlines counts as empty, and "
// Night " is stored as "Night".
std::string trimmedName(const std::string& text)
{
    return MVTextTrimmingWhitespaceAndNewlines(text);
}

std::string managedTaskRunningMessage()
{
    return MVLocalizedPair(
        "当前已有本地托管任务正在执行，请稍候。", "A managed-library task is already running. Please wait.");
}

std::string emptyNameMessage()
{
    return MVLocalizedPair("歌单名称不能为空。", "Playlist name cannot be empty.");
}

} // namespace

// The checks before the sheet cover the moment of the command; the callback checks again, because
// the controller may be gone or terminating by the time the user answers.
void MVMainWindowController::showCreatePlaylistDialog()
{
    if (m_preparingForTermination) {
        return;
    }
    MVCommandSheet sheet;
    sheet.message = MVLocalizedPair("新建歌单", "New Playlist");
    sheet.informativeText = MVLocalizedPair("输入歌单名称", "Enter a playlist name");
    sheet.buttons = {MVLocalizedPair("创建", "Create"), MVLocalizedPair("取消", "Cancel")};
    sheet.hasTextField = true;
    sheet.fieldPlaceholder = MVLocalizedPair("例如：收藏 / 跑步 / 夜间", "Example: Favorites / Running / Night");
    QPointer<MVMainWindowController> weak(this);
    // A presenter set in the command state takes the place of the standard sheet.
    const auto& presenter = mv_commandState()->sheetPresenter;
    (presenter ? presenter : MVPresentCommandSheet)(window(), sheet, [weak](int64_t code, const std::string& text) {
        if (!weak || code != MVAlertFirstButtonReturn || weak->m_preparingForTermination) {
            return;
        }
        MVMainWindowController& self = *weak;
        const std::string name = trimmedName(text);
        // An empty name ends the command with an error; the sheet doesn't come back.
        if (name.empty()) {
            self.showError(emptyNameMessage());
            return;
        }
        // The playlist is known by this fresh identifier and not by its name, so two playlists may
        // share a name.
        const std::string identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
        self.m_workingSet.insertPlaylist(std::make_shared<MVPlaylist>(identifier, name, false,
                                             MVPlaylistPlaybackModeSequential, std::vector<MVPlaylistItemPtr>{}),
            MVNotFound);
        // Relies on MVNotFound having put the new playlist at the end: with 4 playlists after the
        // insertion, index 3 is clicked.
        self.mv_playlistClicked(int(self.m_playlists.size()) - 1);
        self.m_sidebar->reloadPlaylistSidebar();
    });
}

void MVMainWindowController::showRenamePlaylistDialog()
{
    if (m_preparingForTermination) {
        return;
    }
    const MVMainWindowCommandHooks& hooks = mv_commandState()->hooks;
    // An unset hook counts as no running operation.
    if (hooks.managedLibraryOperationInProgress && hooks.managedLibraryOperationInProgress()) {
        showError(managedTaskRunningMessage());
        return;
    }
    const MVPlaylistPtr playlist = selectedPlaylist();
    if (!playlist || playlist->isTemporary()) {
        showError(MVLocalizedPair("“临时”歌单不能重命名，请先选择一个保存的歌单。",
            "The Temporary playlist cannot be renamed. Please select a saved playlist first."));
        return;
    }
    MVCommandSheet sheet;
    sheet.message = MVLocalizedPair("重命名歌单", "Rename Playlist");
    sheet.informativeText = MVLocalizedPair("输入新的歌单名称", "Enter a new playlist name");
    sheet.buttons = {MVLocalizedPair("保存", "Save"), MVLocalizedPair("取消", "Cancel")};
    sheet.hasTextField = true;
    sheet.fieldText = playlist->name();
    QPointer<MVMainWindowController> weak(this);
    const auto& presenter = mv_commandState()->sheetPresenter;
    (presenter ? presenter : MVPresentCommandSheet)(
        window(), sheet, [weak, playlist](int64_t code, const std::string& text) {
            // The playlist is captured by shared pointer, so the rename applies to the one the
            // sheet was opened for, even if another is selected by now.
            if (!weak || code != MVAlertFirstButtonReturn || weak->m_preparingForTermination) {
                return;
            }
            MVMainWindowController& self = *weak;
            const std::string name = trimmedName(text);
            if (name.empty()) {
                self.showError(emptyNameMessage());
                return;
            }
            // Both are read before anything changes: the name to undo a failed rename, the folder
            // to tell which items have to move.
            const std::string oldName = playlist->name();
            const std::optional<MVURL> oldFolder = playlist->managedFolderURL();
            MVPlaylistWorkingSet& workingSet = self.m_workingSet;
            // Lasts until the callback returns, early returns included, so the name, items and
            // folder change as one batch.
            MVPlaylistChangeBatch batch(workingSet);
            if (playlist->isManaged()) {
                // The new name is set before the folder is renamed, so each failure after this has
                // to put the old one back.
                workingSet.renamePlaylist(*playlist, name);
                // The window's one managed library: its folder watching is what gets reloaded below.
                MVError error;
                // Without a library intake the result is empty too, and takes the same failure
                // path as a folder that could not be renamed.
                const std::optional<MVURL> newFolder = self.m_libraryIntake
                    ? self.m_libraryIntake->managedLibraryController()->renameManagedFolderForPlaylist(
                        *playlist, name, &error)
                    : std::nullopt;
                if (!newFolder) {
                    workingSet.renamePlaylist(*playlist, oldName);
                    self.showError(MVSystemErrorForUser(error,
                        MVLocalizedPair("歌单托管文件夹重命名失败。", "Failed to rename the managed playlist folder."))
                                       .localizedDescription);
                    return;
                }
                // With no old folder, or an unchanged one, the items' paths still hold and are
                // left alone.
                if (oldFolder && !(*oldFolder == *newFolder)) {
                    // The managed copies and the sources that lay inside the old folder move with it;
                    // each moved item is recorded as its old one's successor.
                    const std::vector<MVPlaylistItemPtr> before = playlist->items();
                    std::vector<MVPlaylistItemPtr> items
                        = MVPlaylistItemsByRenamingManagedFolderFromItems(before, oldFolder, newFolder);
                    // Old and new items are paired by index, which means something only if the
                    // counts agree; otherwise the playlist keeps its items.
                    if (items.size() == before.size()) {
                        for (size_t index = 0; index < items.size(); ++index) {
                            // The same pointer means the item did not move, so it needs no
                            // successor.
                            if (items[index] != before[index]) {
                                self.workingSet().recordTrackItemReplacement(before[index], items[index]);
                            }
                        }
                        workingSet.setItems(*playlist, std::move(items));
                    }
                }
                // Only the folder changes here; the managed flag is passed back as it was. It
                // comes after the items, so the playlist points to the new folder once they do.
                workingSet.setManagedState(*playlist, playlist->isManaged(), newFolder);
            } else {
                workingSet.renamePlaylist(*playlist, name);
            }
            // The sidebar and the panels refresh when the batch ends.
        });
}

void MVMainWindowController::confirmDeleteSelectedPlaylist()
{
    if (m_preparingForTermination) {
        return;
    }
    const MVMainWindowCommandHooks& hooks = mv_commandState()->hooks;
    if (hooks.managedLibraryOperationInProgress && hooks.managedLibraryOperationInProgress()) {
        showError(managedTaskRunningMessage());
        return;
    }
    // The temporary playlist and stale indexes drop out without a message as long as something
    // else is left: with the temporary one at 0, a selection of 0, 2 and 3 asks about 2 and 3.
    MVIndexSet kept;
    for (int64_t index : m_listCoordinator->playlistSelectionCoordinator().selectionIndexes()) {
        const MVPlaylistPtr playlist = playlistAtIndex(index);
        if (playlist && !playlist->isTemporary()) {
            kept.insert(index);
        }
    }
    if (kept.empty()) {
        showError(MVLocalizedPair("“临时”歌单不能删除，请先选择一个保存的歌单。",
            "The Temporary playlist cannot be deleted. Please select a saved playlist first."));
        return;
    }
    MVCommandSheet sheet;
    sheet.warning = true;
    sheet.message = MVLocalizedPair("删除歌单", "Delete Playlist");
    if (kept.size() == 1) {
        // The loop above kept only indexes with a playlist behind them, so this lookup has one to
        // name.
        std::string name = playlistAtIndex(*kept.begin())->name();
        if (name.empty()) {
            name = MVLocalizedPair("未命名歌单", "Untitled Playlist");
        }
        sheet.informativeText = MVLocalizedFormat("确定要删除“%@”吗？此操作无法撤销。",
            "Are you sure you want to delete \"%@\"? This action cannot be undone.", name);
    } else {
        sheet.informativeText = MVLocalizedFormat("确定要删除选中的 %lu 个歌单吗？此操作无法撤销。",
            "Are you sure you want to delete the selected %lu playlists? This action cannot be undone.",
            uint64_t(kept.size()));
    }
    sheet.buttons = {MVLocalizedPair("删除", "Delete"), MVLocalizedPair("取消", "Cancel")};
    QPointer<MVMainWindowController> weak(this);
    const auto& presenter = mv_commandState()->sheetPresenter;
    (presenter ? presenter : MVPresentCommandSheet)(window(), sheet, [weak, kept](int64_t code, const std::string&) {
        if (!weak || code != MVAlertFirstButtonReturn || weak->m_preparingForTermination) {
            return;
        }
        weak->mv_deletePlaylistsAtIndexes(kept);
    });
}

// Indexes shift once playlists go, so the selected, playing and surviving playlists are noted by
// identifier from the old list and looked up again in the new one. Then the playback and the
// selection are put right, all within one batch.
void MVMainWindowController::mv_deletePlaylistsAtIndexes(const MVIndexSet& kept)
{
    MVPlaylistChangeBatch batch(m_workingSet);
    // A copy, because removal changes the member list; it also keeps the deleted playlists alive
    // while their identifiers are still read.
    const std::vector<MVPlaylistPtr> oldList = m_playlists;
    std::set<std::string> deleted;
    for (int64_t index : kept) {
        if (index < 0 || index >= int64_t(oldList.size())) {
            continue;
        }
        const std::string& identifier = oldList[size_t(index)]->playlistID();
        deleted.insert(identifier);
        // Has to happen before the removal, while the index still means this playlist.
        m_workingSet.storeSelectedTrackIndex(MVNotFound, index);
    }
    // An index outside the old list gives an empty string, which the tests below take as no
    // playlist.
    const auto identifierAt = [&oldList](int64_t index) -> std::string {
        return index >= 0 && index < int64_t(oldList.size()) ? oldList[size_t(index)]->playlistID() : std::string();
    };
    const std::string selectedID = identifierAt(selectedPlaylistIndex());
    // Taken before the removal, as afterwards the same index could mean a neighbour.
    const std::string playingID = identifierAt(currentPlaybackPlaylistIndex());

    // Collected by identifier, so playlists sharing a deleted identifier go as well.
    MVIndexSet removed;
    for (size_t index = 0; index < oldList.size(); ++index) {
        if (deleted.contains(oldList[index]->playlistID())) {
            removed.insert(int64_t(index));
        }
    }
    // Nothing is removed from disk: a managed playlist's folder and files stay where they are,
    // but they are no longer watched (the managed library follows the change).
    m_workingSet.removePlaylists(removed);

    // The coordinator still holds old indexes, so each one is translated through its identifier.
    // If the temporary playlist sits at 2 and is selected along with the deleted one at 0, it is
    // found again at 1.
    MVIndexSet newSelection;
    for (int64_t index : m_listCoordinator->playlistSelectionCoordinator().selectionIndexes()) {
        const std::string identifier = identifierAt(index);
        if (!identifier.empty() && !deleted.contains(identifier)) {
            newSelection.insert(indexOfPlaylistWithIdentifier(identifier));
        }
    }

    // The queued track leaves with its playlist (the playback session sees to it); what plays
    // from a deleted playlist stops.
    if (!playingID.empty() && deleted.contains(playingID)) {
        m_player->unload();
        clearCurrentPlaybackIdentity();
    }

    // The playlist shown before stays if it survived. Otherwise the temporary one is shown, and
    // without that the first surviving selection, or index 0, held within the list.
    int64_t show = indexOfPlaylistWithIdentifier(selectedID);
    if (show == MVNotFound) {
        show = temporaryPlaylistIndex();
    }
    if (show == MVNotFound && !m_playlists.empty()) {
        show = std::min<int64_t>(int64_t(m_playlists.size()) - 1, newSelection.empty() ? 0 : *newSelection.begin());
    }

    if (!m_playlists.empty() && show != MVNotFound) {
        // With no surviving selection, the shown playlist becomes the selected one, so the sidebar
        // isn't left without a selection.
        if (newSelection.empty()) {
            newSelection.insert(show);
        }
        // The coordinator and the selected index take the new values before the sidebar reloads,
        // so the reload doesn't work from indexes of the old list.
        m_listCoordinator->playlistSelectionCoordinator().recordAppliedSelectionIndexes(newSelection, show);
        setSelectedPlaylistIndex(show);
        m_sidebar->reloadPlaylistSidebar();
        // Shows the playlist while the sidebar keeps its selection.
        rebuildVisibleTrackItemsForSelectedPlaylist();
        const MVPlaylistPtr playlist = playlistAtIndex(show);
        // The remembered value is an index into the playlist, while the table needs a row among
        // the visible tracks. Sorting or a search can make them differ: track 4 may stand in row
        // 0. That is why the visible items are rebuilt first.
        const int64_t remembered = storedSelectedTrackIndexForPlaylistAtIndex(show);
        const int64_t row = remembered == MVNotFound
            ? MVNotFound
            : visibleRowForTrackItem(trackAtIndex(remembered, playlist), playlist);
        applyProgrammaticTrackSelectionRow(row, remembered, show, false);
    } else {
        // No playlist is left to show, so the sidebar selection, the selected index and the track
        // selection are all cleared.
        m_listCoordinator->playlistSelectionCoordinator().recordAppliedSelectionIndexes({}, MVNotFound);
        setSelectedPlaylistIndex(MVNotFound);
        m_sidebar->reloadPlaylistSidebar();
        clearProgrammaticTrackSelectionForPlaylistAtIndex(MVNotFound, false);
    }
    // The window refreshes when the batch ends, the selection put right.
}
