// The playlist sidebar's and the track table's context menus, rebuilt from scratch each time one
// is about to open. The clicked row is selected first when it is not already; the entries that
// act on the clicked track carry its track action context and re-find the track from it.

#include <QAction>
#include <QMenu>

#include "app/MVMainWindowAnalysisController.h"
#include "app/MVMainWindowController.h"
#include "foundation/MVLocalization.h"
#include "library/MVTrackDisplayTitles.h"

namespace {

// Shows the playlist at `row` in the track table, the sidebar selection becoming `selection`.
void presentPlaylist(MVMainWindowController& controller, int64_t row, const MVIndexSet& selection)
{
    // The selection moves first, because the rebuild that follows works on the selected playlist.
    controller.applyProgrammaticPlaylistSelectionIndexes(selection, row, true);
    controller.rebuildVisibleTrackItemsForSelectedPlaylist();
    const MVPlaylistPtr playlist = controller.playlistAtIndex(row);
    // The remembered value is an index into the playlist, while the table selects by visible row.
    // The track is therefore looked up and mapped to its row; with nothing remembered, both values
    // stay MVNotFound.
    const int64_t remembered = controller.storedSelectedTrackIndexForPlaylistAtIndex(row);
    const int64_t visibleRow = remembered == MVNotFound
        ? MVNotFound
        : controller.visibleRowForTrackItem(MVMainWindowController::trackAtIndex(remembered, playlist), playlist);
    controller.applyProgrammaticTrackSelectionRow(visibleRow, remembered, row, true);
    controller.reloadTrackTable();
    controller.refreshInterfaceAllowExpensivePresentationUpdates(false);
}

} // namespace

// The handler gets the new action itself as its argument, which is how a context entry later reads
// back the data stored on it. Without a handler the entry is still added, but triggering it does
// nothing here.
QAction* MVMainWindowAnalysisController::mv_addMenuItem(QMenu* menu, const std::string& title,
    std::function<void(QObject*)> action, bool enabled, const QVariantMap& context)
{
    QAction* item = menu->addAction(QString::fromStdString(title));
    item->setEnabled(enabled);
    if (!context.isEmpty()) {
        item->setData(context);
    }
    if (action) {
        // The raw item pointer is sound because only the item's own signal runs this lambda.
        // Passing this as the receiver ends the connection when the analysis controller is
        // destroyed.
        connect(item, &QAction::triggered, this, [item, action = std::move(action)] { action(item); });
    }
    return item;
}

// Picks the rebuild by comparing the menu with the two known ones. An unknown menu is emptied, so
// it shows no entries from an earlier opening.
void MVMainWindowAnalysisController::menuNeedsUpdate(QMenu* menu)
{
    if (menu == nullptr) {
        return;
    }
    if (menu == m_playlistContextMenu) {
        mv_rebuildPlaylistContextMenu();
    } else if (menu == m_trackContextMenu) {
        mv_rebuildTrackContextMenu();
    } else {
        menu->clear();
    }
}

// The menu is cleared before anything is checked, so each early return leaves it empty. The steps
// then run in a fixed order: validate the row, make it the selected playlist, and only then read
// that playlist's state for the entries.
void MVMainWindowAnalysisController::mv_rebuildPlaylistContextMenu()
{
    QMenu* menu = m_playlistContextMenu;
    menu->clear();
    MVListSelectionCoordinator& selection = m_controller.playlistSelectionCoordinator();
    const int64_t row = selection.lastContextMenuRow();
    // The row was stored at the click and is checked against the current list. With three
    // playlists, rows 0 to 2 pass and 3 is refused.
    if (row == MVNotFound || row < 0 || row >= int64_t(m_controller.playlists().size())) {
        return;
    }
    const MVIndexSet selected = selection.selectionIndexes();
    // A click inside the selection keeps it and only makes the clicked row the active one; a click
    // outside replaces it. With rows 1 and 3 selected, clicking 3 keeps both, while clicking 2
    // leaves only 2.
    if (selected.contains(row)) {
        if (m_controller.selectedPlaylistIndex() != row) {
            presentPlaylist(m_controller, row, selected);
        }
    } else {
        presentPlaylist(m_controller, row, MVIndexSet{row});
    }
    // Must be read after the selection step above, or it could still be the playlist selected
    // before the click.
    const MVPlaylistPtr playlist = m_controller.selectedPlaylist();
    if (!playlist || playlist->isTemporary()) {
        return;
    }
    const MVMainWindowCommandHooks& hooks = m_controller.commandHooks();
    // Either source is enough to count as busy: the controller's own state, or the hook when one
    // is set.
    const bool operating = m_controller.managedLibraryOperationState().managedLibraryOperationInProgress
        || (hooks.managedLibraryOperationInProgress && hooks.managedLibraryOperationInProgress());
    // The selection is read afresh, since presenting the playlist may have replaced the copy taken
    // above.
    const bool single = selection.selectionIndexes().size() == 1 && !operating;
    // The handlers run at some later click, so each one checks this pointer, which turns null once
    // the controller is destroyed.
    QPointer<MVMainWindowController> controller(&m_controller);

    mv_addMenuItem(
        menu, MVLocalizedPair("重命名歌单", "Rename Playlist"),
        [controller](QObject*) {
            if (controller) {
                controller->showRenamePlaylistDialog();
            }
        },
        single);
    // Shared by the entries for turning management on and off. The hook is looked up at the click,
    // not when the menu is built.
    const auto toggleManaged = [controller](QObject*) {
        if (controller && controller->commandHooks().toggleSelectedPlaylistManagedState) {
            controller->commandHooks().toggleSelectedPlaylistManagedState();
        }
    };
    if (playlist->isManaged()) {
        mv_addMenuItem(menu, MVLocalizedPair("取消本地托管", "Disable Managed Library"), toggleManaged, single);
        const auto& folder = playlist->managedFolderURL();
        // Needs a file URL with a non-empty path and no running operation. Unlike renaming, it
        // stays enabled when several playlists are selected.
        mv_addMenuItem(
            menu, MVLocalizedPair("打开托管歌单路径", "Open Managed Playlist Folder"),
            [controller](QObject*) {
                if (controller && controller->commandHooks().openSelectedManagedPlaylistFolder) {
                    controller->commandHooks().openSelectedManagedPlaylistFolder();
                }
            },
            folder && folder->isFileURL() && !folder->path().empty() && !operating);
    } else {
        mv_addMenuItem(menu, MVLocalizedPair("将此歌单转为本地托管", "Convert Playlist to Managed Library"),
            toggleManaged, single);
    }
    menu->addSeparator();
    // Only a running library operation disables deletion; the number of selected playlists plays
    // no part.
    mv_addMenuItem(
        menu, MVLocalizedPair("删除歌单", "Delete Playlist"),
        [controller](QObject*) {
            if (controller) {
                controller->confirmDeleteSelectedPlaylist();
            }
        },
        !operating);
}

// Builds the entries from state sampled now, so labels and enabling do not change while the menu
// is open. The first three entries act on the controller's selection; the later ones carry a
// context and go through the analysis controller.
void MVMainWindowAnalysisController::mv_rebuildTrackContextMenu()
{
    QMenu* menu = m_trackContextMenu;
    menu->clear();
    const MVPlaylistPtr playlist = m_controller.selectedPlaylist();
    const int64_t playlistIndex = m_controller.selectedPlaylistIndex();
    MVListSelectionCoordinator& selection = m_controller.trackSelectionCoordinator();
    const int64_t row = selection.lastContextMenuRow();
    // A null track, whether for lack of a playlist or from the row lookup, leaves the menu empty.
    const MVPlaylistItemPtr track = playlist ? m_controller.visibleTrackItemAtRow(row, playlist) : nullptr;
    if (!track) {
        return;
    }
    // The row is a position in the table as shown and the track index one in the playlist. They
    // can differ, so the playback comparison below uses the index.
    const int64_t trackIndex = m_controller.manualTrackIndexForVisibleRow(row, playlist);
    // The first three entries work on the selection, so a clicked row outside it has to be
    // selected before they are offered. A row already inside leaves a multiple selection intact.
    if (!selection.selectionIndexes().contains(row)) {
        m_controller.setCurrentTrackIndex(row);
        m_controller.applyProgrammaticTrackSelectionRow(row, trackIndex, playlistIndex, true);
    }
    QPointer<MVMainWindowController> controller(&m_controller);
    QPointer<MVMainWindowAnalysisController> self(this);

    mv_addMenuItem(
        menu, MVLocalizedPair("打开文件位置", "Show in File Manager"),
        [controller](QObject*) {
            if (controller) {
                controller->openSelectedTrackInFinder();
            }
        },
        true);
    mv_addMenuItem(
        menu, MVLocalizedPair("从歌单中删除", "Remove from Playlist"),
        [controller](QObject*) {
            if (controller) {
                controller->confirmRemoveSelectedTrackFromPlaylist();
            }
        },
        true);
    // The stored playback indexes count only when no detached item is playing. If playlist 2,
    // track 5 is playing and that same track was clicked, all three tests hold and Play Next is
    // disabled.
    const bool playing = playlistIndex == m_controller.currentPlaybackPlaylistIndex()
        && !m_controller.currentPlaybackDetachedItem() && trackIndex == m_controller.currentPlaybackTrackIndex();
    mv_addMenuItem(
        menu, MVLocalizedPair("下一首播放", "Play Next"),
        [controller](QObject*) {
            if (controller) {
                controller->queueSelectedTrackAsNext();
            }
        },
        m_controller.player()->currentURL().has_value() && track->isPlayable() && !playing);

    // Looked up once and shared by the action context, the identity keys and the cached results,
    // so they all describe the same file.
    const std::optional<MVURL> url = fileURLForItem(track);
    const QVariantMap context = MVTrackContextAnalysisActionContext(
        playlistIndex, row, track, url, MVTrackDisplayTitleForPlaylistItem(track));
    // The title hook also decides whether the entry exists: an empty title leaves it out. The
    // toggle hook is separate and is tested at the click.
    if (m_hooks.ruvuVARContextMenuTitle) {
        const std::string title = m_hooks.ruvuVARContextMenuTitle(trackIndex, playlistIndex);
        if (!title.empty()) {
            mv_addMenuItem(
                menu, title,
                [self](QObject* sender) {
                    if (self && self->m_hooks.toggleRuvuVARExpansionForContextTrack) {
                        self->m_hooks.toggleRuvuVARExpansionForContextTrack(sender);
                    }
                },
                true, context);
        }
    }
    if (m_controller.subtitlePresenter().trackItemHasResolvedSubtitleFollow(track)) {
        mv_addMenuItem(
            menu, MVLocalizedPair("取消字幕关联", "Remove Subtitle Association"),
            [self](QObject* sender) {
                if (self) {
                    self->removeSubtitleAssociationForContextTrack(sender);
                }
            },
            true, context);
    }
    menu->addSeparator();

    const MVMainWindowAnalysisTaskState& state = m_controller.analysisTaskState();
    const bool playable = track->isPlayable();
    // An empty identity key never counts as running. Without that test, a track that has no key
    // would match an empty active key and look busy while nothing runs.
    const std::string keyKey = MVKeyItemIdentityKey(track, url);
    const std::string loudnessKey = MVLoudnessItemIdentityKey(track, url);
    const bool tempoRunning = mv_tempoOfTrackRunning(track, playlistIndex, trackIndex);
    const bool keyRunning = !keyKey.empty() && keyKey == state.activeKeyAnalysisItemKey;
    const bool loudnessRunning = !loudnessKey.empty() && loudnessKey == state.activeLoudnessAnalysisItemKey;
    // A tempo counts when the track itself has a BPM or a cached result exists; key and loudness
    // rely on the cache alone.
    const bool hasTempo = track->hasBPM() || MVCachedTempoAnalysisResultForTrack(track, url, m_stores.bpm);
    const MVKeyAnalysisResultPtr key = MVCachedKeyAnalysisResultForTrack(track, url, m_stores.key);
    const MVLoudnessAnalysisResultPtr loudness = MVCachedLoudnessAnalysisResultForTrack(track, url, m_stores.loudness);
    // A cached result may exist without holding a key, so its presence alone is not enough;
    // loudness is treated the same way.
    const bool hasKey = key && key->hasKey();
    const bool hasLoudness = loudness && loudness->hasMeasurement();

    // Running wins over an existing result: a track being measured again shows the busy title and
    // is disabled. The outer lambda may capture by reference because it is used only within this
    // method, whereas the handler inside it copies what it needs for the later click.
    const auto entry = [&](bool running, bool hasResult, const std::string& idle, const std::string& again,
                           const std::string& busy, void (MVMainWindowAnalysisController::*action)(QObject*)) {
        mv_addMenuItem(
            menu,
            running         ? busy
                : hasResult ? again
                            : idle,
            [self, action](QObject* sender) {
                if (self) {
                    ((*self).*action)(sender);
                }
            },
            playable && !running, context);
    };
    entry(tempoRunning, hasTempo, MVLocalizedPair("BPM 分析", "Analyze BPM"),
        MVLocalizedPair("重新测速 BPM", "Re-analyze BPM"), MVLocalizedPair("正在分析 BPM…", "Analyzing BPM…"),
        &MVMainWindowAnalysisController::analyzeTempoForContextTrack);
    entry(keyRunning, hasKey, MVLocalizedPair("KEY 测调", "Analyze Key"),
        MVLocalizedPair("重新测调 KEY", "Re-analyze Key"), MVLocalizedPair("正在分析 KEY…", "Analyzing Key…"),
        &MVMainWindowAnalysisController::analyzeKeyForContextTrack);
    entry(loudnessRunning, hasLoudness, MVLocalizedPair("响度测量", "Analyze Loudness"),
        MVLocalizedPair("重新测量响度", "Re-analyze Loudness"), MVLocalizedPair("正在测量响度…", "Analyzing Loudness…"),
        &MVMainWindowAnalysisController::analyzeLoudnessForContextTrack);

    // One result of the three is enough to show the entry, but one running analysis of this track
    // is enough to disable it.
    if (hasTempo || hasKey || hasLoudness) {
        menu->addSeparator();
        mv_addMenuItem(
            menu, MVLocalizedPair("清除所有测量结果", "Clear All Measurement Results"),
            [self](QObject* sender) {
                if (self) {
                    self->clearAllAnalysisResultsForContextTrack(sender);
                }
            },
            playable && !tempoRunning && !keyRunning && !loudnessRunning, context);
    }
}

void MVMainWindowAnalysisController::removeSubtitleAssociationForContextTrack(QObject* sender)
{
    // The menu may have been opened before shutdown began, so the check is made again at the
    // click.
    if (mv_terminating()) {
        return;
    }
    int64_t row = MVNotFound;
    const MVPlaylistItemPtr item
        = resolvedTrackItemForAnalysisContext(trackActionContextFromSender(sender), nullptr, &row);
    // Both the track and its row must still be found from the context; otherwise the click has no
    // effect.
    if (item && row != MVNotFound) {
        m_controller.subtitlePresenter().removeSubtitleAssociationForContextTrack(item);
    }
}
