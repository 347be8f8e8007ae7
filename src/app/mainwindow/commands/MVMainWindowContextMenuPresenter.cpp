// The playlist sidebar's and the track table's context menus, rebuilt from scratch each time one
// is about to open. The clicked row is selected first when it is not already; the entries that
// act on the clicked track carry its track action context and re-find the track from it.

#include "app/mainwindow/commands/MVMainWindowContextMenuPresenter.h"

#include <QAction>
#include <QMenu>

#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/subtitles/MVMainWindowSubtitlePresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"
#include "app/mainwindow/tracklist/MVTrackListSelection.h"
#include "foundation/MVLocalization.h"
#include "library/MVTrackDisplayTitles.h"
#include "playback/MVAudioPlayer.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVListSelectionCoordinator.h"

MVMainWindowContextMenuPresenter::MVMainWindowContextMenuPresenter(MVMainWindowContextMenuPresenterHost& host,
    const MVWindowTermination& termination, MVPlaylistWorkingSet& workingSet, MVMainWindowListCoordinator& lists,
    MVTrackListSelection& selection, const MVPlaybackSession& playback, std::shared_ptr<MVAudioPlayer> player,
    MVMainWindowAnalysisPresenter& analysis, MVMainWindowSubtitlePresenter& subtitles, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_termination(termination)
    , m_workingSet(workingSet)
    , m_lists(lists)
    , m_selection(selection)
    , m_playback(playback)
    , m_player(std::move(player))
    , m_analysis(analysis)
    , m_subtitles(subtitles)
{
    // QMenu accepts only a widget as parent and this presenter is a plain QObject, so both menus
    // are made without one and the destructor deletes them.
    m_playlistContextMenu = new QMenu();
    m_trackContextMenu = new QMenu();
    for (QMenu* menu : {m_playlistContextMenu.data(), m_trackContextMenu.data()}) {
        // aboutToShow is emitted just before the menu appears, so the entries are built from the
        // state at that moment. The menu pointer is captured to tell the two menus apart in the
        // shared handler.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
    }
}

MVMainWindowContextMenuPresenter::~MVMainWindowContextMenuPresenter()
{
    // If a menu was already destroyed elsewhere its QPointer is null, and deleting null does
    // nothing.
    delete m_playlistContextMenu.data();
    delete m_trackContextMenu.data();
}

// Adds one entry that the menu owns, so the next clear() deletes it together with its connection.
// That is why the callback can hold the raw action pointer: it cannot fire after the action is
// gone.
QAction* MVMainWindowContextMenuPresenter::mv_addMenuItem(QMenu* menu, const std::string& title,
    std::function<void(QObject*)> action, bool enabled, const QVariantMap& context)
{
    QAction* item = menu->addAction(QString::fromStdString(title));
    item->setEnabled(enabled);
    if (!context.isEmpty()) {
        item->setData(context);
    }
    if (action) {
        // The action passes itself as the sender, which gives the callback the object whose data
        // holds the context set above.
        connect(item, &QAction::triggered, this, [item, action = std::move(action)] { action(item); });
    }
    return item;
}

void MVMainWindowContextMenuPresenter::menuNeedsUpdate(QMenu* menu)
{
    if (menu == nullptr) {
        return;
    }
    if (menu == m_playlistContextMenu) {
        mv_rebuildPlaylistContextMenu();
    } else if (menu == m_trackContextMenu) {
        mv_rebuildTrackContextMenu();
    } else {
        // A menu that is neither of the two is only emptied.
        menu->clear();
    }
}

void MVMainWindowContextMenuPresenter::mv_rebuildPlaylistContextMenu()
{
    QMenu* menu = m_playlistContextMenu;
    menu->clear();
    MVListSelectionCoordinator& selection = m_lists.playlistSelectionCoordinator();
    const int64_t row = selection.lastContextMenuRow();
    // With five playlists, rows 0 to 4 pass. For anything else the menu stays empty, since it was
    // cleared above.
    if (row == MVNotFound || row < 0 || row >= int64_t(m_workingSet.playlists().size())) {
        return;
    }
    // Held as a copy, because presenting a playlist below can change the coordinator's selection
    // while this set is being passed along.
    const MVIndexSet selected = selection.selectionIndexes();
    if (selected.contains(row)) {
        // A click inside the selection keeps it whole. With rows 1, 2 and 4 selected and 1 shown,
        // clicking 4 presents 4 with {1, 2, 4}, whereas clicking 3 presents 3 with {3} alone. A
        // row that is already the shown one needs no presenting.
        if (m_workingSet.selectedPlaylistIndex() != row) {
            m_host.contextMenuPresentPlaylist(row, selected);
        }
    } else {
        m_host.contextMenuPresentPlaylist(row, MVIndexSet{row});
    }
    // Read only after the step above, which may have changed the selected playlist. A temporary
    // playlist gets no entries.
    const MVPlaylistPtr playlist = m_workingSet.selectedPlaylist();
    if (!playlist || playlist->isTemporary()) {
        return;
    }
    const bool operating = m_host.contextMenuManagedLibraryOperationInProgress();
    // Asks the coordinator again instead of using the earlier copy, which is out of date when the
    // click has just replaced the selection.
    const bool single = selection.selectionIndexes().size() == 1 && !operating;
    // Each entry asks for its command by a signal of its own.
    const auto ask = [this](void (MVMainWindowContextMenuPresenter::*request)()) {
        // The sender is ignored: these signals carry no arguments and their commands act on the
        // selected playlist.
        return [self = QPointer<MVMainWindowContextMenuPresenter>(this), request](QObject*) {
            if (self) {
                emit(self->*request)();
            }
        };
    };

    mv_addMenuItem(menu, MVLocalizedPair("重命名歌单", "Rename Playlist"),
        ask(&MVMainWindowContextMenuPresenter::renamePlaylistRequested), single);
    // Both directions of the conversion share one signal; only the title depends on the playlist's
    // present state.
    const auto toggleManaged = ask(&MVMainWindowContextMenuPresenter::managedStateToggleRequested);
    if (playlist->isManaged()) {
        mv_addMenuItem(menu, MVLocalizedPair("取消本地托管", "Disable Managed Library"), toggleManaged, single);
        // Opening the folder needs a local, non-empty path and no running operation, but unlike
        // the toggle it stays enabled when several playlists are selected.
        const auto& folder = playlist->managedFolderURL();
        mv_addMenuItem(menu, MVLocalizedPair("打开托管歌单路径", "Open Managed Playlist Folder"),
            ask(&MVMainWindowContextMenuPresenter::managedPlaylistFolderOpenRequested),
            folder && folder->isFileURL() && !folder->path().empty() && !operating);
    } else {
        mv_addMenuItem(menu, MVLocalizedPair("将此歌单转为本地托管", "Convert Playlist to Managed Library"),
            toggleManaged, single);
    }
    menu->addSeparator();
    // Deletion also stays enabled for a multiple selection.
    mv_addMenuItem(menu, MVLocalizedPair("删除歌单", "Delete Playlist"),
        ask(&MVMainWindowContextMenuPresenter::playlistDeletionRequested), !operating);
}

void MVMainWindowContextMenuPresenter::mv_rebuildTrackContextMenu()
{
    QMenu* menu = m_trackContextMenu;
    menu->clear();
    const MVPlaylistPtr playlist = m_workingSet.selectedPlaylist();
    const int64_t playlistIndex = m_workingSet.selectedPlaylistIndex();
    MVListSelectionCoordinator& selection = m_lists.trackSelectionCoordinator();
    const int64_t row = selection.lastContextMenuRow();
    // The row is not range-checked here; a missing playlist or a null item from the lookup leaves
    // the menu empty.
    const MVPlaylistItemPtr track = playlist ? m_workingSet.visibleTrackItemAtRow(row, playlist.get()) : nullptr;
    if (!track) {
        return;
    }
    // Two numberings are in use from here on: `row` addresses the table and its selection,
    // `trackIndex` is compared with the playing track and passed to the host. They must not be
    // swapped.
    const int64_t trackIndex = m_workingSet.manualTrackIndexForVisibleRow(row, playlist.get());
    // A click inside the selection leaves it untouched, even when several rows are selected.
    if (!selection.selectionIndexes().contains(row)) {
        // The clicked row becomes the table's only selected and current row.
        m_selection.setCurrentTrackIndex(row);
        m_selection.applyProgrammaticTrackSelectionRow(row, trackIndex, playlistIndex);
    }
    // The callbacks run later, when an entry is chosen, so each presenter is held through a
    // QPointer and the entry does nothing if its target is gone by then.
    QPointer<MVMainWindowContextMenuPresenter> self(this);
    QPointer<MVMainWindowAnalysisPresenter> analysis(&m_analysis);
    const auto ask = [self](void (MVMainWindowContextMenuPresenter::*request)()) {
        return [self, request](QObject*) {
            if (self) {
                emit(self->*request)();
            }
        };
    };

    mv_addMenuItem(menu, MVLocalizedPair("打开文件位置", "Show in File Manager"),
        ask(&MVMainWindowContextMenuPresenter::revealSelectedTrackRequested), true);
    mv_addMenuItem(menu, MVLocalizedPair("从歌单中删除", "Remove from Playlist"),
        ask(&MVMainWindowContextMenuPresenter::selectedTrackRemovalRequested), true);
    // The index alone does not identify the playing track. If track 7 of playlist 2 is playing,
    // row entries for track 7 of playlist 3 do not match, and while a detached item is set no
    // playlist track counts as playing.
    const bool playing = playlistIndex == m_playback.playingPlaylistIndex() && !m_playback.detachedItem()
        && trackIndex == m_playback.playingTrackIndex();
    // Needs media loaded in the player, as there is otherwise nothing to come next to, and is
    // disabled for the playing track itself.
    mv_addMenuItem(menu, MVLocalizedPair("下一首播放", "Play Next"),
        ask(&MVMainWindowContextMenuPresenter::playSelectedTrackNextRequested),
        m_player->currentURL().has_value() && track->isPlayable() && !playing);

    // Resolved once and used for the context and for every running and result query below, so they
    // all concern the same file. It may be empty.
    const std::optional<MVURL> url = m_analysis.fileURLForItem(track);
    // Shared by the channel-split, subtitle, analysis and clear entries. The three entries above
    // carry no context and rely on the selection made earlier.
    const QVariantMap context = MVTrackContextAnalysisActionContext(
        playlistIndex, row, track, url, MVTrackDisplayTitleForPlaylistItem(track));
    const std::string splitTitle = m_host.contextMenuChannelSplitTitle(trackIndex, playlistIndex);
    if (!splitTitle.empty()) {
        mv_addMenuItem(
            menu, splitTitle,
            [self](QObject* sender) {
                if (self) {
                    emit self->channelSplitToggleRequested(sender);
                }
            },
            true, context);
    }
    // Without a resolved association the entry is left out, not shown disabled.
    if (m_subtitles.trackItemHasResolvedSubtitleFollow(track)) {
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

    // One item per analysis kind, in the kinds' order; then, with any result, one that clears
    // them all (while no analysis of the track runs).
    const bool playable = track->isPlayable();
    // Both flags are gathered over the loop and read after it, so the clearing entry has to come
    // last.
    bool anyRunning = false;
    bool anyResult = false;
    // The lambda is called with each kind as its template argument, which supplies both the kind's
    // index and its titles.
    MVMainWindowAnalysisKinds::forEach([&]<typename Kind>() {
        const size_t kind = MVAnalysisKindIndex<Kind>;
        const bool running = m_analysis.analysisOfKindRunningForTrack(kind, track, url);
        const bool hasResult = m_analysis.trackHasResultOfKind(kind, track, url);
        anyRunning = anyRunning || running;
        anyResult = anyResult || hasResult;
        const MVAnalysisKindContextTitles titles = Kind::contextTitles();
        // Running takes precedence over an existing result: a kind being measured again shows its
        // busy title and is disabled, even though an earlier result exists.
        mv_addMenuItem(
            menu,
            running         ? titles.busy
                : hasResult ? titles.again
                            : titles.idle,
            [analysis, kind](QObject* sender) {
                if (analysis) {
                    analysis->analyzeContextTrackOfKind(kind, sender);
                }
            },
            playable && !running, context);
    });

    if (anyResult) {
        menu->addSeparator();
        // If one kind has a result while another is still running, the entry appears but is
        // disabled.
        mv_addMenuItem(
            menu, MVLocalizedPair("清除所有测量结果", "Clear All Measurement Results"),
            [analysis](QObject* sender) {
                if (analysis) {
                    analysis->clearAllAnalysisResultsForContextTrack(sender);
                }
            },
            playable && !anyRunning, context);
    }
}

void MVMainWindowContextMenuPresenter::removeSubtitleAssociationForContextTrack(QObject* sender)
{
    // Nothing is changed once the window has begun preparing for termination, even if the entry
    // was chosen from a menu that was already open.
    if (m_termination.isPreparing()) {
        return;
    }
    // Starts as MVNotFound and is filled in by the lookup. The association is removed only when
    // both an item and a row come back, so a context that no longer resolves has no effect.
    int64_t row = MVNotFound;
    const MVPlaylistItemPtr item = m_analysis.resolvedTrackItemForAnalysisContext(
        MVMainWindowAnalysisPresenter::trackActionContextFromSender(sender), nullptr, &row);
    if (item && row != MVNotFound) {
        m_subtitles.removeSubtitleAssociationForContextTrack(item);
    }
}
