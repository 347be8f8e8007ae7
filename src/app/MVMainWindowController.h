#pragma once

// The main window controller: owns the window and its chrome, the audio player, the playlists
// and their store, and the plain panels (playlist sidebar, track list, control panel with
// title, time and status). Its work is split over files by concern:
//   MVMainWindowController.cpp              construction, window configuration, shared helpers
//   MVMainWindowControllerPresentation.cpp  first presentation and deferred start-up
//   MVMainWindowControllerPanels.cpp        the panels and their refreshes
//   MVMainWindowControllerPlaylists.cpp     loading, saving, Temporary-playlist intake, selection
//   MVMainWindowControllerTransport.cpp     loading and playing tracks, player reports, timer
//   MVMainWindowControllerRuntime.cpp       window, activation and volume notifications
//   MVMainWindowControllerTermination.cpp   the ordered shutdown
//   MVMainWindowControllerCommands.cpp      key commands
// Hooks for work that later parts of the interface fill in (waveform, hover help, remote
// commands, toolbar, editors, shuttle, selection fade) are empty virtual functions here.
// GUI thread only.

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTableWidget>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MVMainWindowChrome.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "ui/controls/MVListSelectionCoordinator.h"

// Runs at once on the GUI thread, else on the main queue; nothing for an empty block.
void MVRunOnMainQueue(std::function<void()> block);

// The result stores whose pending changes must reach the disk before the program ends
// (tempo, key and loudness results, subtitle associations). Until those stores exist the
// controller holds whatever flushers are registered here, in order.
using MVPersistentStoreFlusher = std::function<std::optional<MVError>()>;
void MVRegisterPersistentStoreFlusher(std::string name, MVPersistentStoreFlusher flusher);
void MVClearPersistentStoreFlushersForTesting();

// The sidebar name column and the table width for a clip view of the given width: the whole
// points of it, the column at least 160.
struct MVSidebarColumnWidths {
    double column = 0;
    double table = 0;
};
MVSidebarColumnWidths MVPlaylistSidebarColumnWidthsForAvailableWidth(double available);

struct MVMainWindowControllerOptions {
    // The playlists file; the default store's when absent.
    std::optional<MVURL> playlistStoreURL;
    MVAudioPlayerConfiguration playerConfiguration;
    // Warnings (title, details). The default runs an application-modal message box.
    std::function<void(const std::string&, const std::string&)> alertPresenter;
    // How the player is shut down at the end; the default asks it to stop on its decode queue
    // and report on the main queue.
    std::function<void(MVAudioPlayer&, std::function<void()>)> playerShutdown;
};

class MVMainWindowController : public QObject, public MVMainWindowChromeHooks {
    Q_OBJECT

public:
    explicit MVMainWindowController(MVMainWindowControllerOptions options = {});
    ~MVMainWindowController() override;

    MVMainAppWindow* window() const { return m_chrome ? m_chrome->window() : nullptr; }
    MVMainWindowChrome& chrome() { return *m_chrome; }
    const std::shared_ptr<MVAudioPlayer>& player() const { return m_player; }
    const std::vector<MVPlaylistPtr>& playlists() const { return m_playlists; }
    MVPlaylistStore& playlistStore() { return *m_playlistStore; }

    // Presentation.
    void showWindowAndActivate();
    void primeColdLaunchNowPlayingTitleWithAudioURLs(const std::vector<MVURL>& urls);
    void performImmediateFirstPresentationInterfaceCompletion();
    void scheduleDeferredInterfaceAssemblyIfNeeded();
    void completeDeferredInterfaceAssemblyIfNeeded();
    void refreshWindowPresentationLayoutAfterInterfaceMutation();
    void startInitialDeferredContentRevealAnimationIfNeeded();
    void scheduleDeferredStartupWorkIfNeeded();
    void performAfterInitialSelectionAnimationLeadIn(std::function<void()> block);
    bool hasPresentedMainWindow() const { return m_hasPresentedMainWindow; }
    bool hasCompletedFullInterfaceAssembly() const { return m_hasCompletedFullInterfaceAssembly; }
    bool hasScheduledDeferredStartupWork() const { return m_hasScheduledDeferredStartupWork; }
    const std::optional<std::string>& primedColdLaunchNowPlayingTitle() const { return m_primedTitle; }
    const std::string& resolvedNowPlayingTitle() const { return m_resolvedNowPlayingTitle; }

    // Playlists.
    void loadPlaylists();
    int64_t temporaryPlaylistIndex() const;
    bool preloadColdLaunchExternalAudioURLsForFirstPresentation(const std::vector<MVURL>& urls);
    void prepareColdLaunchExternalAudioURLsForImmediatePlayback(const std::vector<MVURL>& urls);
    void openExternallyProvidedAudioURLs(const std::vector<MVURL>& urls, int64_t playlistSelectionAnimationMode);
    // Appends the files not yet in the Temporary playlist; answers the indexes of the given
    // files in it (existing entries included), in request order.
    std::vector<int64_t> appendURLsToTemporaryPlaylist(const std::vector<MVURL>& urls);
    void schedulePlaylistPersistence();
    std::optional<MVError> flushPendingPlaylistPersistence();
    bool playlistPersistenceScheduled() const { return m_playlistSaveTimer.isActive(); }

    // Selection.
    MVListSelectionCoordinator& playlistSelectionCoordinator() { return m_playlistSelection; }
    MVListSelectionCoordinator& trackSelectionCoordinator() { return m_trackSelection; }
    int64_t selectedPlaylistIndex() const;
    void setSelectedPlaylistIndex(int64_t index);
    int64_t currentTrackIndex() const;
    void setCurrentTrackIndex(int64_t index);
    int64_t applyProgrammaticPlaylistSelectionIndexes(const MVIndexSet& indexes, int64_t activeRow, bool mirror);
    void applyProgrammaticTrackSelectionRow(int64_t row, int64_t trackIndex, int64_t playlistIndex, bool mirror);
    void clearProgrammaticTrackSelectionForPlaylistAtIndex(int64_t playlistIndex, bool mirror);
    // The remembered track of a playlist (by playlist identifier); not-found when none.
    int64_t selectedTrackIndexForPlaylistAtIndex(int64_t playlistIndex) const;

    // Transport.
    MVAudioPlayerState currentAudioPlayerState() const;
    bool playTrackAtIndex(int64_t trackIndex, int64_t playlistIndex);
    void togglePlayback();
    int64_t currentPlaybackPlaylistIndex() const { return m_currentPlaybackPlaylistIndex; }
    int64_t currentPlaybackTrackIndex() const { return m_currentPlaybackTrackIndex; }
    void updatePlaybackTimelineTimerState();
    void startUITimer();
    void stopUITimer();
    bool uiTimerRunning() const { return m_uiTimer != nullptr; }
    uint64_t uiTimerStartCount() const { return m_uiTimerStarts; }
    void refreshPlaybackTimeline();
    void refreshInterface(bool allowExpensive = true);

    // Runtime.
    void scheduleMetadataRefreshForAllPlaylistsWithDelay(double seconds);
    uint64_t metadataRefreshCount() const { return m_metadataRefreshCount; }
    void workspaceVolumesDidChange();
    void windowWillClose();
    // Asked when the window closes; the delegate answers with its termination request.
    void setTerminationRequester(std::function<void()> requester) { m_requestTermination = std::move(requester); }

    // Termination.
    void prepareForTerminationWithCompletion(std::function<void()> completion);
    bool preparingForTermination() override { return m_preparingForTermination; }
    // The flushes that failed in the termination path, in order.
    const std::vector<MVError>& terminationFlushErrors() const { return m_terminationFlushErrors; }
    std::vector<MVError> flushPersistentStoresForTermination();

    // Panels (null until assembled).
    QTableWidget* playlistSidebarTable() const { return m_sidebarTable; }
    QTableWidget* trackTable() const { return m_trackTable; }
    QLabel* nowPlayingTitleLabel() const { return m_titleLabel; }
    QLabel* playbackTimeLabel() const { return m_timeLabel; }
    QLabel* playbackStatusLabel() const { return m_statusLabel; }
    void updatePlaylistSidebarColumnWidth() override;
    void reloadPlaylistSidebar();
    void reloadTrackTable();
    void updateNowPlayingTitlePresentation();

    void showAlert(const std::string& title, const std::string& details);

    // Chrome hooks.
    void configureSidebarPanelShell(QWidget* contentView) override;
    void configureLibraryPanelShell(QWidget* contentView) override;
    void configureControlPanelShell(QWidget* contentView) override;
    bool isAudioFileURL(const MVURL& url) override;
    void handleDroppedFileURLs(const std::vector<MVURL>& urls) override;
    void showError(const std::string& message) override;
    // Play / Pause and Quit by the user's key assignments; every other command waits for the
    // full command dispatch.
    bool handleApplicationShortcutKeyEvent(const MVKeyEvent& event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Later parts of the interface fill these in.
    virtual void prewarmTrackSearchTextInputSystemIfNeeded() { }
    // Without the selection fade nothing stays pending.
    virtual void prepareInitialTemporaryPlaylistSelectionAnimationIfNeeded();
    virtual void configureRemoteCommands() { }
    virtual void clearActiveHoverHelpAndRefreshStatus() { }
    virtual void finishWaveformInteractionIfNeeded() { }
    virtual void stopVideoShuttleIfNeeded() { }
    virtual void cancelActiveAnalysisTasks() { }
    virtual void clearWaveform() { }
    virtual void refreshStoredMetadataForAllPlaylists() { ++m_metadataRefreshCount; }

private:
    friend class MVMainWindowControllerPlayerDelegate;

    void mv_configureWindow();
    void mv_observeRuntimeNotifications();
    void mv_stopObservingRuntimeNotifications();
    void mv_watchMounts();
    void mv_interactionCleanup();
    void mv_performSharedControllerShutdownCleanup();
    void mv_playerDidChangeState(MVAudioPlayerState state, const std::string& message);
    void mv_playerDidUpdateMetadata();
    void mv_savePlaylistsNow(bool wait, std::optional<MVError>* error);
    // An open in flight keeps reading the file and the program's tables after the player let
    // go of it, so the end waits (bounded) for its report.
    void mv_waitForOpensInFlight(double timeoutSeconds);
    void mv_trackActivated(int row);
    void mv_playlistClicked(int row);
    void mv_updateStatusLine();
    MVPlaylistPtr mv_temporaryPlaylist() const;

    MVMainWindowControllerOptions m_options;
    std::unique_ptr<MVMainWindowChrome> m_chrome;
    std::shared_ptr<MVAudioPlayer> m_player;
    std::shared_ptr<MVAudioPlayerDelegate> m_playerDelegate;
    std::unique_ptr<MVPlaylistStore> m_playlistStore;
    std::vector<MVPlaylistPtr> m_playlists;
    MVDispatchQueuePtr m_playlistPersistenceQueue;
    QTimer m_playlistSaveTimer;
    std::optional<MVError> m_lastPlaylistSaveError;
    MVListSelectionCoordinator m_playlistSelection;
    MVListSelectionCoordinator m_trackSelection;
    std::map<std::string, int64_t> m_selectedTrackIndexByPlaylistID;

    int64_t m_currentPlaybackPlaylistIndex = MVNotFound;
    int64_t m_currentPlaybackTrackIndex = MVNotFound;
    MVAudioPlayerState m_lastPlayerState = MVAudioPlayerState(0);
    std::string m_lastPlayerMessage;
    uint64_t m_openGeneration = 0;
    // Opens still running on the player's open queue; their reports come on the main queue.
    std::shared_ptr<int> m_opensInFlight = std::make_shared<int>(0);

    bool m_preparingForTermination = false;
    bool m_hasPresentedMainWindow = false;
    bool m_hasCompletedFullInterfaceAssembly = false;
    bool m_hasScheduledDeferredInterfaceAssembly = false;
    bool m_hasScheduledDeferredStartupWork = false;
    bool m_pendingInitialDeferredContentRevealAnimation = true;
    bool m_pendingInitialTemporaryPlaylistSelectionAnimation = true;
    bool m_suppressColdLaunchPlaybackStatusPlaceholder = false;
    std::optional<std::string> m_primedTitle;
    std::string m_resolvedNowPlayingTitle;

    QTimer* m_uiTimer = nullptr;
    uint64_t m_uiTimerStarts = 0;
    bool m_hasScheduledMetadataRefresh = false;
    uint64_t m_scheduledMetadataRefreshToken = 0;
    uint64_t m_metadataRefreshCount = 0;
    std::unique_ptr<QSocketNotifier> m_mountNotifier;
    int m_mountInfoDescriptor = -1;
    std::vector<QMetaObject::Connection> m_runtimeConnections;
    std::function<void()> m_requestTermination;
    std::vector<MVError> m_terminationFlushErrors;

    QPointer<QTableWidget> m_sidebarTable;
    QPointer<QTableWidget> m_trackTable;
    QPointer<QLabel> m_titleLabel;
    QPointer<QLabel> m_timeLabel;
    QPointer<QLabel> m_statusLabel;
};
