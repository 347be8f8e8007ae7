#pragma once

// The playlist sidebar's and the track table's context menus: two menus made once, emptied and
// rebuilt each time one is about to open. The clicked row is selected first when it is not already.
// The analysis entries and "Remove Subtitle Association" go to the analysis and subtitle presenters
// with the clicked track's action context, which re-finds the track when chosen; the window's own
// commands (rename, delete, managed library, reveal, remove, play next, the channel split) are
// asked for by the signals below. GUI thread only; the host, the termination, the working set, the
// list coordinator, the selection, the playback session, the player and the two presenters outlive
// it.

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "library/MVPlaylist.h"
#include "platform/MVIndexSet.h"

class MVAudioPlayer;
class MVListSelectionCoordinator;
class MVMainWindowAnalysisPresenter;
class MVMainWindowListCoordinator;
class MVMainWindowSubtitlePresenter;
class MVPlaybackSession;
class MVPlaylistWorkingSet;
class MVTrackListSelection;
class MVWindowTermination;
class QAction;
class QMenu;

// What the menus need of the window. GUI thread.
class MVMainWindowContextMenuPresenterHost {
public:
    virtual ~MVMainWindowContextMenuPresenterHost() = default;
    // Shows the playlist at `row` in the track table, the sidebar selection becoming `selection`.
    virtual void contextMenuPresentPlaylist(int64_t row, const MVIndexSet& selection) = 0;
    // A managed-library copy or conversion runs: the playlist entries wait.
    virtual bool contextMenuManagedLibraryOperationInProgress() const = 0;
    // The channel-split entry of the track ("" offers none).
    virtual std::string contextMenuChannelSplitTitle(int64_t trackIndex, int64_t playlistIndex) const = 0;
};

class MVMainWindowContextMenuPresenter : public QObject {
    Q_OBJECT

public:
    // The lists' selection models (their last context-menu rows are the rows a menu opens on)
    // are the list coordinator's; a track row clicked outside the selection becomes the
    // selection through `selection`.
    MVMainWindowContextMenuPresenter(MVMainWindowContextMenuPresenterHost& host, const MVWindowTermination& termination,
        MVPlaylistWorkingSet& workingSet, MVMainWindowListCoordinator& lists, MVTrackListSelection& selection,
        const MVPlaybackSession& playback, std::shared_ptr<MVAudioPlayer> player,
        MVMainWindowAnalysisPresenter& analysis, MVMainWindowSubtitlePresenter& subtitles, QObject* parent = nullptr);
    ~MVMainWindowContextMenuPresenter() override;

    // Empty menus, rebuilt each time they are about to show; the tables open them.
    QMenu* playlistContextMenu() const { return m_playlistContextMenu; }
    QMenu* trackContextMenu() const { return m_trackContextMenu; }
    void menuNeedsUpdate(QMenu* menu);
    // The subtitle association of the track the sender's context names goes.
    void removeSubtitleAssociationForContextTrack(QObject* sender);

signals:
    // The playlist menu's commands, on the selected playlist.
    void renamePlaylistRequested();
    void managedStateToggleRequested();
    void managedPlaylistFolderOpenRequested();
    void playlistDeletionRequested();
    // The track menu's commands, on the selected track; the channel split on the track the
    // sender's context names.
    void revealSelectedTrackRequested();
    void selectedTrackRemovalRequested();
    void playSelectedTrackNextRequested();
    void channelSplitToggleRequested(QObject* sender);

private:
    void mv_rebuildPlaylistContextMenu();
    void mv_rebuildTrackContextMenu();
    QAction* mv_addMenuItem(QMenu* menu, const std::string& title, std::function<void(QObject*)> action, bool enabled,
        const QVariantMap& context = {});

    MVMainWindowContextMenuPresenterHost& m_host;
    const MVWindowTermination& m_termination;
    MVPlaylistWorkingSet& m_workingSet;
    MVMainWindowListCoordinator& m_lists;
    MVTrackListSelection& m_selection;
    const MVPlaybackSession& m_playback;
    std::shared_ptr<MVAudioPlayer> m_player;
    MVMainWindowAnalysisPresenter& m_analysis;
    MVMainWindowSubtitlePresenter& m_subtitles;
    QPointer<QMenu> m_playlistContextMenu;
    QPointer<QMenu> m_trackContextMenu;
};
