#pragma once

// The main window's managed-library commands: converting a saved playlist to managed mode and
// back, revealing its folder, importing files and tracks into a managed playlist, keeping the
// playlists in step with the folders on disk, and the one-operation-at-a-time rule with its
// status text and token. Results are applied to the playlist as it stands when they arrive
// (found by identifier; items found by identity or through the working set's successor record,
// so notes, tempos and tracks added meanwhile are kept). A copy result that is refused or
// dropped takes its copies away again, so that the folder sync does not adopt them as tracks.
// GUI thread; the copying runs on the managed library controller's queue, the probing of copies
// on a global queue. The folder sync runs on the managed library controller's queue too (behind
// and before the copies, so that it never sees a copy run half done), on copies of the playlists;
// one runs at a time, and what it found lands as one change through the working set, only on
// playlists that still stand as the sync found them (the others are synced again). `stop`
// cancels a running sync: it ends at its next file and its result is dropped. Create with `create`.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "library/MVManagedLibraryController.h"
#include "library/MVPlaylistFolderSyncService.h"
#include "tracklist/MVManagedLibraryItems.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"

// A warning asked application-modally; the first button confirms.
struct MVManagedLibraryAlert {
    std::string message;
    std::string informativeText;
    std::string confirmButton;
    std::string cancelButton;
};

class MVManagedLibraryHost {
public:
    virtual ~MVManagedLibraryHost() = default;
    virtual MVPlaylistWorkingSet& managedWorkingSet() = 0;
    virtual bool managedPreparingForTermination() const { return false; }
    // Default: an application-modal warning message box.
    virtual void managedConfirm(const MVManagedLibraryAlert& alert, std::function<void(bool confirmed)> answer);
    // The split question (default: the intake's message box) and the stored preference.
    virtual void managedAskToSplit(
        const MVFFmpegAudioFileInfo& info, const MVURL& url, std::function<void(bool split)> answer);
    virtual bool managedAutomaticallySplits() const;
    virtual void managedShowError(const std::string& message) = 0;
    // An informational message (the folder left behind with the files that exist only there).
    virtual void managedShowMessage(const std::string& message) { managedShowError(message); }
    // The status text changed: refresh the status line.
    virtual void managedStatusTextDidChange() = 0;
    // A sync or a command changed the playlists: the panels show what it did to playback (the
    // lists follow the playlists' changes by themselves).
    virtual void managedReloadAfterMutation() = 0;
    // Items were appended: reload, refresh, save, and with `autoPlay` play the first that loads.
    virtual void managedDidAppendItems(int64_t playlistIndex, int64_t startIndex, int64_t count, bool autoPlay) = 0;
    virtual void managedScheduleMetadataRefresh() = 0;
    // The first synchronisation's error arrived (`takePendingErrorMessage` gives it).
    virtual void managedPendingErrorMessageDidArrive() { }
    virtual void managedRevealFolder(const MVURL& folder) = 0;
    virtual MVPlaylistItemPtr managedCurrentPlaybackItem() const = 0;
    virtual MVPlaylistItemPtr managedCurrentPlaybackDetachedItem() const = 0;
    // The window's queue and playback by item; none where nothing is queued.
    virtual MVPlaybackSession* managedPlaybackSession() { return nullptr; }
    // Unload the player and clear the playback identity (both indexes not-found, no detached item).
    virtual void managedUnloadPlayer() = 0;
};

class MVManagedLibraryCommands : public std::enable_shared_from_this<MVManagedLibraryCommands> {
public:
    static std::shared_ptr<MVManagedLibraryCommands> create(std::weak_ptr<MVManagedLibraryHost> host,
        std::shared_ptr<MVManagedLibraryController> controller,
        std::shared_ptr<MVPlaylistFolderSyncService> folderSync = nullptr,
        MVAudioFileProber prober = MVDefaultAudioFileProber());

    // Operations.
    uint64_t beginOperation(const std::string& playlistID, const std::string& statusText);
    void updateOperationStatusText(const std::string& text, double progress, uint64_t token);
    bool isOperationTokenCurrent(uint64_t token) const { return m_inProgress && token == m_token; }
    void finishOperation(uint64_t token);
    bool operationInProgress() const { return m_inProgress; }
    const std::string& statusText() const { return m_statusText; }

    // Commands on the selected playlist.
    void toggleSelectedPlaylistManagedState();
    void convertSelectedPlaylistToManaged();
    void cancelSelectedPlaylistManaged();
    void openSelectedManagedPlaylistFolder();

    // Imports.
    void importAudioURLsIntoManagedPlaylist(const std::vector<MVURL>& urls, int64_t playlistIndex, bool autoPlayFirst);
    // `inPlace`: the items stand in the playlist already (added while it was being converted);
    // their clones replace them where they stand, and they stay as they are when copying fails.
    bool importCopiedTrackItems(
        const std::vector<MVPlaylistItemPtr>& items, int64_t playlistIndex, bool inPlace = false);
    // Appends ready-made items at the end, rewrites the origin record, tells the host.
    void appendPreparedPlaylistItems(
        const std::vector<MVPlaylistItemPtr>& items, int64_t playlistIndex, bool autoPlayFirst);

    // The folders on disk.
    void configureAfterPlaylistLoad();
    void stop();
    void reloadTracking();
    // Starts a sync of the folders in `scope` on the managed library queue, or, while one runs
    // (or an operation does), joins the next one. Nothing once stopped.
    void synchronizeFromDiskReportingErrors(bool reportErrors,
        const MVPlaylistFolderSyncService::SyncScope& scope = MVPlaylistFolderSyncService::SyncScope::all());
    // A sync is queued or runs, or one is waiting for it.
    bool synchronizationInProgress() const { return m_syncRunning || m_pendingSync.has_value(); }
    // An error of the first synchronisation, kept until the window can show it.
    std::optional<std::string> takePendingErrorMessage();
    void applyMutationAndReload();
    void reconcilePlaybackState();

    // Writes the playlist's origin record; a failure is shown once and retried at the next change.
    void writeTrackOrigins(const MVPlaylistPtr& playlist);

private:
    MVManagedLibraryCommands(std::weak_ptr<MVManagedLibraryHost> host,
        std::shared_ptr<MVManagedLibraryController> controller, std::shared_ptr<MVPlaylistFolderSyncService> folderSync,
        MVAudioFileProber prober);
    // The host when no operation runs; otherwise null, after telling the user that one does.
    std::shared_ptr<MVManagedLibraryHost> mv_idleHost() const;
    // Passes a copy's progress to the status text while the run `token` is current.
    static MVManagedLibraryController::ProgressHandler mv_statusUpdater(
        std::weak_ptr<MVManagedLibraryCommands> weak, uint64_t token);
    // The host while the run `token` is current; otherwise null, after removing the run's copies.
    std::shared_ptr<MVManagedLibraryHost> mv_hostOfCurrentRun(uint64_t token, const std::vector<MVURL>& sources,
        const std::shared_ptr<const MVManagedLibraryCopyResult>& result, bool removeEmptyFolder,
        const std::string& playlistID);
    void mv_removeCopiesOfDroppedRun(const std::vector<MVURL>& sources,
        const std::shared_ptr<const MVManagedLibraryCopyResult>& result, bool removeEmptyFolder,
        const std::string& playlistID);
    void mv_makeItems(std::vector<MVManagedImportedTrackProbeResultPtr> results, size_t next,
        std::shared_ptr<std::vector<MVPlaylistItemPtr>> items, std::function<void()> done);
    void mv_retryPendingOriginWrites();
    struct SyncRequest {
        bool reportErrors = true;
        MVPlaylistFolderSyncService::SyncScope scope;
    };
    struct SyncJob;
    void mv_startPendingSynchronization();
    void mv_finishSynchronization(const std::shared_ptr<SyncJob>& job);

    std::weak_ptr<MVManagedLibraryHost> m_host;
    std::shared_ptr<MVManagedLibraryController> m_controller;
    std::shared_ptr<MVPlaylistFolderSyncService> m_folderSync;
    MVAudioFileProber m_prober;
    bool m_inProgress = false;
    uint64_t m_token = 0;
    std::string m_statusText;
    std::optional<std::string> m_pendingErrorMessage;
    std::set<std::string> m_pendingOriginWrites;
    // From the load on: the watched folders follow the managed playlists as they change.
    MVPlaylistChangeSubscription m_playlistChanges;
    bool m_stopped = false;
    bool m_syncRunning = false;
    std::optional<SyncRequest> m_pendingSync;
    // The running sync's; set by `stop`.
    std::shared_ptr<std::atomic<bool>> m_syncCancelled;
};
