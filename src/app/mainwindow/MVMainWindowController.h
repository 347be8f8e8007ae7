#pragma once

// The main window controller: owns the window and its chrome and the plain panels (playlist
// sidebar, track list, control panel with title, time and status); the player, the store, the
// playlists (the working set) and the playback session, persistence, the metadata resolver, the
// background queues and the managed library are the application core's (MVApplicationCore),
// which it uses by reference. It is the working set's host while it lives. Its work is split
// over files by concern:
//   MVMainWindowController.cpp              construction, window configuration, shared helpers
//   MVMainWindowControllerPresentation.cpp  first presentation and deferred start-up
//   MVMainWindowControllerPanels.cpp        the panels and their refreshes
//   MVMainWindowControllerPlaylists.cpp     loading the stored playlists
//   MVMainWindowControllerPlayback.cpp      the playback presenter's wiring and host, end of track
//   MVMainWindowControllerTransport.cpp     row activation, player reports
//   MVMainWindowControllerRuntime.cpp       window and activation notifications
//   MVMainWindowControllerTermination.cpp   the ordered shutdown
//   MVMainWindowControllerCommands.cpp      the command presenter's wiring (…CommandWiring.h)
//   MVMainWindowControllerState.cpp         initial values of the shared state records
//   MVMainWindowControllerInterfaceRefresh.cpp  the one refresh of the whole window
//   MVMainWindowControllerNowPlayingTimeline.cpp  the timeline presenter's wiring and host
//   MVMainWindowControllerTrackTable.cpp    the track list presenter's wiring and host, the working set's host
//   MVMainWindowControllerPlaylistActivation.cpp  presenting the activated playlist
//   MVMainWindowControllerAudioIntake.cpp   the audio intake presenter's wiring
//   MVMainWindowControllerManagedLibrary.cpp  the managed folders' sync from start-up to shutdown
//   MVMainWindowControllerSubtitles.cpp     dropped files, the subtitle presenter's wiring
// The shared state is grouped in records (MVMainWindowControllerState.h, the panels' views in
// MVMainWindowPanelViews.h, the queues in MVMainWindowControllerQueues.h).
// The list coordination (MVMainWindowListCoordinator), the lists' selections
// (MVMainWindowSelectionPresenter), the jump keys' shuttle (MVMainWindowTransportShuttle) and the
// metadata resolution with its stored-metadata refresh (MVStoredMetadataRefresh) are objects of
// their own, as are the presenters in src/app/mainwindow/ (control panel and transport,
// subtitles, video window, error sheets, inline editors, toolbar, hover help, commands, playlist
// sidebar, track list, timeline and waveform, artwork and ZUNO Mode, analysis row, context
// menus, files entering playlists), each reaching the window through a small host interface and
// Qt signals. Playlist saves are the core's persistence (core().playlistPersistence()).
// GUI thread only.

#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/MVApplicationCore.h"
#include "app/core/MVMainQueue.h"
#include "app/core/MVMainWindowControllerQueues.h"
#include "app/mainwindow/MVMainWindowArtworkPresenter.h"
#include "app/mainwindow/MVMainWindowAudioIntakePresenter.h"
#include "app/mainwindow/MVMainWindowChrome.h"
#include "app/mainwindow/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/MVMainWindowCommands.h"
#include "app/mainwindow/MVMainWindowControlPanelPresenter.h"
#include "app/mainwindow/MVMainWindowControllerState.h"
#include "app/mainwindow/MVMainWindowErrorSheetPresenter.h"
#include "app/mainwindow/MVMainWindowHoverHelpPresenter.h"
#include "app/mainwindow/MVMainWindowInlineEditorPresenter.h"
#include "app/mainwindow/MVMainWindowListCoordinator.h"
#include "app/mainwindow/MVMainWindowPanelViews.h"
#include "app/mainwindow/MVMainWindowPlaybackPresenter.h"
#include "app/mainwindow/MVMainWindowSelectionPresenter.h"
#include "app/mainwindow/MVMainWindowSelectionRowOperations.h"
#include "app/mainwindow/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/MVMainWindowSubtitlePresenter.h"
#include "app/mainwindow/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/MVMainWindowToolbarPresenter.h"
#include "app/mainwindow/MVMainWindowTrackListPresenter.h"
#include "app/mainwindow/MVMainWindowTrackSearchController.h"
#include "app/mainwindow/MVMainWindowTransportShuttle.h"
#include "app/mainwindow/MVMainWindowVideoPresenter.h"
#include "app/mainwindow/MVPlaylistNavigation.h"
#include "app/mainwindow/MVStoredMetadataRefresh.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "tracklist/MVMetadataResolver.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistPersistence.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "tracklist/MVTrackSorting.h"
#include "ui/controls/MVInterfaceClock.h"
#include "ui/controls/MVListSelectionCoordinator.h"
#include "ui/controls/MVWaveformKeyMarkers.h"
#include "ui/controls/MVWaveformView.h"
#include "ui/mainwindow/MVLibraryPanel.h"
#include "ui/mainwindow/MVMainWindowWaveformState.h"
#include "ui/mainwindow/MVSidebarPanel.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"
#include "ui/tracktable/MVTableListDragHost.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"
#include "ui/tracktable/MVTrackColumnLayout.h"
#include "ui/tracktable/MVTrackListTransition.h"
#include "ui/tracktable/MVTrackResolvedFileCache.h"
#include "ui/tracktable/MVTrackTableModel.h"
#include "ui/tracktable/MVTrackTablePresenter.h"
#include "ui/tracktable/MVWorkingSetMetadataResolverHost.h"

// Writes one store's pending changes at once; the error when they could not be written.
using MVPersistentStoreFlusher = std::function<std::optional<MVError>()>;
struct MVNamedPersistentStoreFlusher {
    std::string name;
    MVPersistentStoreFlusher flush;
};
// The process-wide stores flushed before the program ends, in order: the tempo, key and
// loudness result stores and the subtitle associations.
std::vector<MVNamedPersistentStoreFlusher> MVSharedPersistentStoreFlushers();

class QBoxLayout;
class MVMainWindowAnalysisParts;
class MVMainWindowAnalysisPresenter;
class MVMainWindowContextMenuPresenter;
class MVRemoteCommandTarget;
class MVSettingsWindowController;
struct MVMainWindowControllerOptions {
    // The playlists file; the default store's when absent.
    std::optional<MVURL> playlistStoreURL;
    MVAudioPlayerConfiguration playerConfiguration;
    // Warnings (title, details). The default runs an application-modal message box.
    std::function<void(const std::string&, const std::string&)> alertPresenter;
    // How the player is shut down at the end; the default asks it to stop on its decode queue
    // and report on the main queue.
    std::function<void(MVAudioPlayer&, std::function<void()>)> playerShutdown;
    // The stores flushed at the end; MVSharedPersistentStoreFlushers() when absent.
    std::optional<std::vector<MVNamedPersistentStoreFlusher>> persistentStoreFlushers;
    // Shows the open panel; the default runs a window-modal file dialog. The callback gets the
    // dialog's result (1 for OK) and the chosen files.
    MVMainWindowAudioIntakePresenter::OpenPanelPresenter openPanelPresenter;
    // The clock of the interface's fades and of the 1/30 s timeline timer; the system's when absent.
    std::shared_ptr<MVInterfaceClock> interfaceClock;
    // Begins the error sheet (title, text) on the window and calls `didEnd` when it is dismissed.
    // The default is a window-modal warning message box; without one, an `alertPresenter` gets
    // the text and the sheet ends at once.
    MVErrorSheetBeginner errorSheetPresenter;
    // Runs the playlist save's debounce block after its delay; the main queue's `after` when absent.
    MVPlaylistPersistenceScheduler playlistPersistenceScheduler;
    // A playlist file larger than this is read and parsed on the persistence queue while the
    // window is already in use; a smaller one is loaded inline by the initializer.
    uintmax_t inlinePlaylistLoadByteLimit = MVPlaylistPersistence::kInlineLoadByteLimit;

    // What the application core is made with: the store, the player and the save scheduler above.
    MVApplicationCoreOptions coreOptions() const
    {
        return {playlistStoreURL, playerConfiguration, playlistPersistenceScheduler};
    }
};

class MVMainWindowController : public QObject,
                               public MVMainWindowChromeHooks,
                               public MVMainWindowListCoordinatorHost,
                               public MVTransportShuttleHost,
                               public MVMainWindowVideoPresenterHost,
                               public MVMainWindowErrorSheetPresenterHost,
                               public MVMainWindowToolbarPresenterHost,
                               public MVPlaylistWorkingSetHost,
                               private MVMainWindowTimelinePresenterHost,
                               private MVMainWindowArtworkPresenterHost,
                               private MVMainWindowSidebarPresenterHost,
                               private MVMainWindowTrackListPresenterHost,
                               private MVMainWindowControlPanelPresenterHost,
                               private MVMainWindowPlaybackPresenterHost {
    Q_OBJECT

public:
    // The window takes its services from the core, starting it when it was only made (the
    // launch profile counts the core's steps as the window's). A core outlives its window only
    // stopped: the window's destructor stops one still running.
    explicit MVMainWindowController(
        std::shared_ptr<MVApplicationCore> core, MVMainWindowControllerOptions options = {});
    ~MVMainWindowController() override;

    MVApplicationCore& core() const { return *m_core; }

    MVMainAppWindow* window() const { return m_chrome ? m_chrome->window() : nullptr; }
    MVMainWindowChrome& chrome() { return *m_chrome; }
    const std::shared_ptr<MVAudioPlayer>& player() const { return m_player; }
    const std::vector<MVPlaylistPtr>& playlists() const { return m_playlists; }
    MVPlaylistStore& playlistStore() { return *m_playlistStore; }

    // Presentation.
    void showWindowAndActivate();
    // Runs the block once the full interface is assembled: at once when it is, else on the turn
    // after the assembly (which it asks for); never after termination began.
    void performAfterFullInterfaceAssembly(std::function<void()> block);
    void completeDeferredInterfaceAssemblyIfNeeded();

private:
    void performImmediateFirstPresentationInterfaceCompletion();
    void scheduleDeferredInterfaceAssemblyIfNeeded();
    void refreshWindowPresentationLayoutAfterInterfaceMutation();
    void startInitialDeferredContentRevealAnimationIfNeeded();
    void scheduleDeferredStartupWorkIfNeeded();
    void performAfterInitialSelectionAnimationLeadIn(std::function<void()> block);

public:
    bool hasPresentedMainWindow() const { return m_hasPresentedMainWindow; }
    bool hasCompletedFullInterfaceAssembly() const { return m_hasCompletedFullInterfaceAssembly; }
    bool hasScheduledDeferredStartupWork() const { return m_hasScheduledDeferredStartupWork; }
    const std::string& resolvedNowPlayingTitle() const { return m_resolvedNowPlayingTitle; }

    // Playlists. A large playlist file is loaded in the background: the window starts with the
    // Temporary playlist alone, and what depends on the stored playlists (the managed folders'
    // sync, the stored metadata refresh, saves) waits until they are appended behind it.
    void loadPlaylists();
    bool isLoadingPlaylists() const;

    // ---- The lists' selections (MVMainWindowSelectionPresenter); the playlists, their items
    // and the visible rows are read from the core's working set ----
    MVMainWindowSelectionPresenter& selectionPresenter() { return *m_selection; }

    // ---- Playback: loading and starting tracks, previous and next, the jumps and the tuning
    // fork (MVMainWindowPlaybackPresenter; wired in MVMainWindowControllerPlayback.cpp). What
    // plays, what is queued next and what was asked to play at once are the core's playback
    // session's (core().playbackSession()). ----
    MVMainWindowPlaybackPresenter& playbackPresenter() { return *m_playback; }
    MVMainWindowTransportShuttle& transportShuttle() { return *m_shuttle; }

private:
    void mv_configurePlaybackPresenter();
    bool playbackPreparingForTermination() const override { return m_preparingForTermination; }
    int64_t playbackCurrentTrackRow() const override { return m_selection->currentTrackIndex(); }
    void playbackSelectLoadedTrack(const MVPlaylistItemPtr& item, int64_t trackIndex, int64_t playlistIndex) override;
    void playbackDidRetitleTrack(
        const MVPlaylistItemPtr& item, const MVPlaylistPtr& playlist, int64_t playlistIndex) override;
    void playbackApplyGainUnlocked(bool unlocked, float gainDB) override { applyGainUnlocked(unlocked, gainDB); }
    void playbackDidLoad(const MVPlaylistItemPtr& item) override;
    void playbackRefreshInterface() override { refreshInterface(); }
    void playbackShowError(const std::string& message) override { showError(message); }
    // The gain stage locked or unlocked; the waveform and the panel follow
    // (MVMainWindowControllerControlPanel.cpp).
    void applyGainUnlocked(bool unlocked, float gainDB);

public:
    // The timeline, the now-playing title and the waveform (MVMainWindowTimelinePresenter; wired
    // in MVMainWindowControllerNowPlayingTimeline.cpp).
    MVMainWindowTimelinePresenter& timelinePresenter() { return *m_timeline; }
    // The status line (the control panel presenter's); nothing before the presenter is made.
    void refreshPlaybackStatusLabel()
    {
        if (m_controlPanel) {
            m_controlPanel->refreshPlaybackStatusLabel();
        }
    }

    // The full refresh, with the costly part once the window has been shown.
    void refreshInterface();

private:
    // The earlier spelling of refreshInterfaceAllowExpensivePresentationUpdates.
    void refreshInterface(bool allowExpensive) { refreshInterfaceAllowExpensivePresentationUpdates(allowExpensive); }

public:
    // Metadata resolution and the stored-metadata refresh (made by
    // MVMainWindowControllerMetadata.cpp).
    MVStoredMetadataRefresh& storedMetadataRefresh() { return *m_storedMetadata; }

    // Termination.
    void prepareForTerminationWithCompletion(std::function<void()> completion);
    bool preparingForTermination() override { return m_preparingForTermination; }
    // The flushes that failed in the termination path, in order.
    const std::vector<MVError>& terminationFlushErrors() const { return m_terminationFlushErrors; }

private:
    void windowWillClose();
    std::vector<MVError> flushPersistentStoresForTermination();

public:
    // Panels (null until assembled).
    QTableView* playlistSidebarTable() const { return m_sidebar->playlistSidebarTable(); }
    QTableView* trackTable() const { return m_trackList->trackTable(); }
    // Chrome hooks: the coalesced re-fit of the track columns, held while a divider drag runs.
    void updateTrackTableColumnWidths() override { m_trackList->updateTrackTableColumnWidths(); }
    bool trackColumnHeaderResizeInteractionActive() override
    {
        return m_trackList->trackColumnHeaderResizeInteractionActive();
    }
    QLabel* nowPlayingTitleLabel() const { return m_titleLabel; }
    QLabel* playbackTimeLabel() const { return m_timeLabel; }
    QLabel* currentTimeLabel() const { return m_timeLabel; }
    void updatePlaylistSidebarColumnWidth() override;
    // Size changes of the lists' viewports schedule one coalesced re-fit
    // (MVMainWindowControllerViewportObservation.cpp); other objects are ignored.
    void playlistSidebarViewportFrameDidChange(QObject* viewport);
    void trackViewportFrameDidChange(QObject* viewport);
    void reloadTrackTable() { m_trackList->reloadTrackTable(); }
    // The window's refresh for the playlist changes told so far, now rather than on the next
    // turn: for work made of changes outside a batch whose next step reads the window.
    void refreshForPlaylistChangesNow();

    void showAlert(const std::string& title, const std::string& details);

private:
    void observeListViewportFrameChanges();
    // Chrome hooks.
    void configureSidebarPanelShell(QWidget* contentView) override;
    void configureLibraryPanelShell(QWidget* contentView) override
    {
        m_trackList->configureLibraryPanelShell(contentView);
    }
    void configureControlPanelShell(QWidget* contentView) override;
    bool isAudioFileURL(const MVURL& url) override;
    void handleDroppedFileURLs(const std::vector<MVURL>& urls) override;

public:
    // From any thread (MVMainWindowErrorSheetPresenter).
    void showError(const std::string& message) override { m_errorSheets->showError(message); }
    // The main window's key events, for the command presenter.
    bool handleApplicationShortcutKeyEvent(const MVKeyEvent& event) override;

    // ---- Track search (MVMainWindowControllerSearch.cpp) ----
    MVMainWindowTrackSearchController& trackSearchController();
    // The search row and its results list, built once by whichever of the sidebar and the
    // control panel is built first.
    void ensureTrackSearchInterfaceConfigured();

private:
    // The playlists changed: an open search is asked again.
    void invalidateTrackSearchIndex();
    void tearDownTrackSearch();

protected:
    // Later parts of the interface fill these in.
    // A hidden field holds the keyboard focus for a moment at start-up, so that the input
    // method is up before the search field is first clicked (MVMainWindowControllerInterfacePanels.cpp).
    virtual void prewarmTrackSearchTextInputSystemIfNeeded();
    // Registers the media-key and sound-menu handlers (MVMainWindowControllerRemote.cpp).
    virtual void configureRemoteCommands();
    // Publishes what plays to the desktop's media controls.
    void refreshNowPlayingInfo();
    virtual void clearActiveHoverHelpAndRefreshStatus();
    void stopVideoShuttleIfNeeded() { m_shuttle->stopVideoShuttleIfNeeded(); }

public:
    // ---- The video window (MVMainWindowVideoPresenter) ----
    MVMainWindowVideoPresenter& videoPresenter() { return *m_video; }

    // ---- State shared by the main window's concerns (MVMainWindowControllerState.cpp) ----
    MVMainWindowControlPanelViews& controlPanelViews() { return m_controlPanel->controlPanelViews(); }
    MVMainWindowManagedLibraryOperationState& managedLibraryOperationState() { return m_managedLibraryOperation; }
    MVMainWindowAppearanceState& appearanceState() { return m_appearance; }
    const std::optional<std::string>& selectedTrackPlaylistID() const { return m_workingSet.selectedTrackPlaylistID(); }
    int64_t selectedTrackPersistentIndex() const { return m_workingSet.selectedTrackPersistentIndex(); }
    // How often the desktop's now-playing information was rewritten.
    uint64_t nowPlayingInfoRefreshCount() const { return m_nowPlayingInfoRefreshCount; }

    // ---- Interface refresh (MVMainWindowControllerInterfaceRefresh.cpp) ----
    // The whole window from the player, the playlists and this state; the costly presentation
    // (symbols, help texts, toolbar, ZUNO Mode, artwork, now playing) only when `expensive`.
    void refreshInterfaceAllowExpensivePresentationUpdates(bool expensive);
    void refreshNowPlayingStatusPresentation();

    // ---- The cover and ZUNO Mode (MVMainWindowArtworkPresenter) ----
    MVMainWindowArtworkPresenter& artworkPresenter() { return *m_artwork; }

    // ---- Errors for the user (MVMainWindowErrorSheetPresenter; `showError` forwards to it) ----
    MVMainWindowErrorSheetPresenter& errorSheetPresenter() { return *m_errorSheets; }
    // ---- Key commands, menu items and their validation (MVMainWindowCommandPresenter; wired
    // in MVMainWindowControllerCommands.cpp, the commands' work in …PlaylistCommands.cpp and
    // …TrackCommands.cpp) ----
    MVMainWindowCommandPresenter& commandPresenter() { return *m_commands; }
    // The menu's items aimed at the window.
    bool validateUserInterfaceItem(
        MVMenuAction action, const std::string& representedIdentifier, std::optional<std::string>* title);
    void toggleMute();
    void toggleGainLock();
    void cycleSelectedPlaylistPlaybackMode();
    // ---- Hover help and the toolbar (MVMainWindowHoverHelpPresenter, MVMainWindowToolbarPresenter) ----
    MVMainWindowHoverHelpPresenter& hoverHelpPresenter() { return *m_hoverHelp; }
    // A text (none or "" removes it) shown in the status line while the pointer is on the view.
    void setHoverHelpText(QWidget* view, const std::optional<std::string>& text);
    MVMainWindowToolbarPresenter& toolbarPresenter() { return *m_toolbar; }

    // ---- The commands of the toolbar's slots that the window does itself (MVMainWindowControllerToolbar.cpp) ----
    void toggleZUNOMode();
    void cycleAppearanceMode();
    // Shows the application's settings window (`audioPage`: on the Audio page); without one
    // the controller keeps a settings window of its own.
    void setSettingsWindowPresenter(std::function<void(bool audioPage)> presenter);

    // ---- Subtitles and lyrics (MVMainWindowSubtitlePresenter; wired in MVMainWindowControllerSubtitles.cpp) ----
    MVMainWindowSubtitlePresenter& subtitlePresenter() { return *m_subtitles; }

private:
    bool isSubtitleFileURL(const MVURL& url) override;

signals:
    // Once per full refresh, when it has brought the now-playing title up to date: the subtitle
    // session follows the playing item.
    void nowPlayingTitleDidRefresh();
    // The window was closed, or Quit chosen from its commands or the desktop's media controls:
    // the application delegate answers with its termination request.
    void terminationRequested();

public:
    // ---- Transport and toolbar commands (MVMainWindowControllerPlaybackCommands.cpp) ----
    // The settings window opener (the application delegate's); `audioPage` for the matrix entry.
    void setSettingsWindowOpener(std::function<void(bool audioPage)> opener)
    {
        m_settingsWindowOpener = std::move(opener);
    }

    // ---- Inline time and volume editors (MVMainWindowInlineEditorPresenter; wired in
    // MVMainWindowControllerInlineEditors.cpp) ----
    MVMainWindowInlineEditorPresenter& inlineEditorPresenter() { return *m_inlineEditors; }

    // ---- The control panel and transport (MVMainWindowControlPanelPresenter) ----
    MVMainWindowControlPanelPresenter& controlPanelPresenter() { return *m_controlPanel; }

    // ---- The track list: its panel, table, sort, cells, cross-fade, selection fade, row
    // activation, drags and moves (MVMainWindowTrackListPresenter; its host in
    // MVMainWindowControllerTrackTable.cpp) ----
    MVMainWindowTrackListPresenter& trackListPresenter() { return *m_trackList; }

    // ---- Analyses, the analysis row and the context menus (MVMainWindowAnalysisPresenter,
    // MVMainWindowContextMenuPresenter; wired in MVMainWindowControllerAnalysis.cpp) ----
    MVMainWindowAnalysisPresenter& analysisPresenter();
    MVMainWindowContextMenuPresenter& contextMenuPresenter();

private:
    void mv_presentSettingsWindow(bool audioPage);

    friend class MVMainWindowControllerPlayerDelegate;

    void mv_configureWindow();
    void mv_observeRuntimeNotifications();
    void mv_stopObservingRuntimeNotifications();
    void mv_interactionCleanup();
    void mv_performSharedControllerShutdownCleanup();
    void mv_playerDidChangeState(MVAudioPlayerState state, const std::string& message);
    void mv_playerDidUpdateMetadata();
    void mv_configurePlaylistPersistence();
    // What follows every change of the playlists here: the search index, the debounced save and
    // the window's refresh (MVMainWindowControllerPlaylistChanges.cpp; the table models follow
    // on their own).
    void mv_subscribeToPlaylistChanges();
    void mv_playlistsDidChange(const MVPlaylistChange& change);
    // The refresh the changes told so far call for, once for all of them.
    void mv_refreshAfterPlaylistChanges();
    void mv_configureMetadataResolution();
    void mv_storeLoadedDurationIfNeeded();
    void mv_runBlocksAfterFullInterfaceAssembly();
    void mv_playerDidFinishTrack();
    // Working set host.
    int64_t workingSetSelectedPlaylistIndex() const override { return m_selection->selectedPlaylistIndex(); }
    int64_t workingSetCurrentTrackRow() const override { return m_selection->currentTrackIndex(); }
    MVIndexSet workingSetSelectedTrackRows() const override;
    void workingSetApplyProgrammaticPlaylistSelection(const MVIndexSet& indexes, int64_t activeRow) override;
    void workingSetClearProgrammaticTrackSelection(int64_t playlistIndex) override;
    void workingSetApplyTrackSelection(
        const MVIndexSet& rows, int64_t activeRow, int64_t manualTrackIndex, int64_t playlistIndex) override;
    int64_t workingSetCurrentPlaybackPlaylistIndex() const override { return m_playbackSession.playingPlaylistIndex(); }
    int64_t workingSetCurrentPlaybackTrackIndex() const override { return m_playbackSession.playingTrackIndex(); }
    MVPlaylistItemPtr workingSetCurrentPlaybackDetachedItem() const override
    {
        return m_playbackSession.detachedItem();
    }
    void workingSetDidDeliverChanges(bool batchEnded) override;
    // The track list presenter's host (MVMainWindowControllerTrackTable.cpp).
    void mv_configureTrackListPresenter();
    bool trackListPreparingForTermination() const override { return m_preparingForTermination; }
    bool trackListWindowWasPresented() const override { return m_hasPresentedMainWindow; }
    bool trackListHidesDeferredContentForReveal() const override;
    std::shared_ptr<MVInterfaceClock> trackListInterfaceClock() const override { return m_interfaceClock; }
    QTableView* trackListPlaylistSidebarTable() const override { return playlistSidebarTable(); }
    QMenu* trackListTrackContextMenu() override;
    QMenu* trackListPlaylistContextMenu() override;
    int64_t trackListCurrentTrackRow() const override { return m_selection->currentTrackIndex(); }
    void trackListSetCurrentTrackRow(int64_t row) override { m_selection->setCurrentTrackIndex(row); }
    void trackListSetSelectedPlaylistIndex(int64_t index) override { m_selection->setSelectedPlaylistIndex(index); }
    int64_t trackListApplyPlaylistSelection(const MVIndexSet& indexes, int64_t activeRow, bool mirror) override
    {
        return m_selection->applyProgrammaticPlaylistSelectionIndexes(indexes, activeRow, mirror);
    }
    void trackListApplyActivatedPlaylistSelectionUpdate(const MVTableListSelectionUpdate& update) override
    {
        m_selection->applyActivatedPlaylistSelectionUpdate(update);
    }
    MVTableListSelectionUpdate trackListApplyTrackSelection(
        const MVIndexSet& rows, int64_t activeRow, int64_t playlistIndex, bool mirror) override
    {
        return m_selection->applyProgrammaticTrackSelectionIndexes(rows, activeRow, playlistIndex, mirror);
    }
    void trackListApplyResolvedTrackSelectionUpdate(
        const MVTableListSelectionUpdate& update, int64_t manualTrackIndex, int64_t playlistIndex) override
    {
        m_selection->applyResolvedTrackSelectionUpdate(update, manualTrackIndex, playlistIndex);
    }
    void trackListClearTrackSelection(int64_t playlistIndex) override
    {
        m_selection->clearProgrammaticTrackSelectionForPlaylistAtIndex(playlistIndex, false);
    }
    void trackListRefreshSelections() override { m_selection->refreshSelections(); }
    void trackListActivatePlaylist(int64_t index, bool preserving, int64_t presentedBefore) override
    {
        m_sidebar->activatePlaylistAtIndex(index, preserving, presentedBefore);
    }
    void trackListReloadPlaylistSidebar() override { m_sidebar->reloadPlaylistSidebar(); }
    void trackListRefreshInterface(bool expensive) override;
    void trackListPlayTrack(int64_t trackIndex, int64_t playlistIndex) override
    {
        m_playback->playTrackAtIndex(trackIndex, playlistIndex, true);
    }
    bool trackListImportCopiedTrackItems(const std::vector<MVPlaylistItemPtr>& items, int64_t playlistIndex) override;

    // List coordinator host; the moves are the track list's.
    void movePlaylistsAtIndexes(const MVIndexSet& indexes, int64_t dropIndex) override
    {
        m_trackList->movePlaylistsAtIndexes(indexes, dropIndex);
    }
    void moveTracksAtIndexes(const MVIndexSet& rows, int64_t playlistIndex, int64_t dropRow) override
    {
        m_trackList->moveTracksAtIndexes(rows, playlistIndex, dropRow);
    }
    uint64_t listCoordinatorPlaylistCount() const override { return m_playlists.size(); }
    uint64_t listCoordinatorVisibleTrackCount() const override { return m_workingSet.visibleTrackItems().size(); }
    int64_t listCoordinatorSelectedPlaylistIndex() const override { return m_selection->selectedPlaylistIndex(); }
    int64_t listCoordinatorCurrentTrackIndex() const override { return m_selection->currentTrackIndex(); }
    QWidget* listCoordinatorWindow() const override;
    void listCoordinatorActivatePlaylist(int64_t index, bool preserving, int64_t presentedBefore) override
    {
        m_sidebar->activatePlaylistAtIndex(index, preserving, presentedBefore);
    }
    // Shuttle host.
    MVAudioPlayer& shuttlePlayer() override { return *m_player; }
    bool shuttlePreparingForTermination() const override { return m_preparingForTermination; }
    void shuttleDidMoveToTime(double seconds, double duration) override;
    void shuttleDidCommitAtTime(double seconds) override { m_timeline->seekDidCommitAtTime(seconds); }
    void shuttleDidEnd() override { refreshInterface(); }
    // Video presenter host.
    bool videoPresenterPreparingForTermination() const override { return m_preparingForTermination; }
    std::string videoPresenterSubtitleText() const override { return m_subtitles->activeSubtitleDisplayedText(); }
    bool videoPresenterHandleShortcutKeyEvent(const MVKeyEvent& event, QWidget* window) override
    {
        return m_commands->handleApplicationShortcutKeyEvent(event, window);
    }
    // Error sheet host.
    bool errorSheetPreparingForTermination() const override { return m_preparingForTermination; }
    // The command presenter's wiring, which also does the confirmed commands' work
    // (MVMainWindowControllerCommandWiring.h).
    void mv_configureCommandPresenter();
    struct CommandWiring;
    void mv_trackActivated(int row);

    // The services; first so that it goes last.
    std::shared_ptr<MVApplicationCore> m_core;
    MVMainWindowControllerOptions m_options;
    // A concern's wiring: it answers its presenter as the presenter's host, from the window's
    // state, and connects the presenter's signals. Each is defined in its concern's file, so this
    // header names them only; declared before the presenters, so it outlives them.
    struct Wiring {
        virtual ~Wiring() = default;
    };
    template <typename W> W& addWiring(std::unique_ptr<W> wiring)
    {
        W& added = *wiring;
        m_wirings.push_back(std::move(wiring));
        return added;
    }
    std::vector<std::unique_ptr<Wiring>> m_wirings;
    struct InlineEditorWiring;
    std::unique_ptr<MVMainWindowChrome> m_chrome;
    // The core's, named for the many places that use them.
    std::shared_ptr<MVAudioPlayer> m_player;
    std::shared_ptr<MVPlaylistStore> m_playlistStore;
    // Receives the player's reports through the core while the window listens.
    std::shared_ptr<MVAudioPlayerDelegate> m_playerListener;
    // The playlists, the remembered track selection, the shown rows and the sort live in the
    // core's working set; the members below name its parts for the concerns that edit them. The
    // shown rows and the sort are this window's presentation, kept there so that each change
    // brings them in step before anyone is told of it.
    MVPlaylistWorkingSet& m_workingSet = m_core->workingSet();
    MVPlaybackSession& m_playbackSession = m_core->playbackSession();
    MVPlaylistChangeSubscription m_playlistChangeSubscription;
    // What the window must refresh for the changes told since its last refresh after changes.
    struct PendingPlaylistChangeRefresh {
        bool selectedPlaylistItems = false;
        bool playlistList = false;
        bool sidebar = false;
        bool any() const { return selectedPlaylistItems || playlistList || sidebar; }
    };
    PendingPlaylistChangeRefresh m_pendingPlaylistChangeRefresh;
    bool m_playlistChangeRefreshScheduled = false;
    // While set, changes ask for no save (a length learnt for a track of the Temporary
    // playlist, which is never stored).
    bool m_playlistSavesHeld = false;
    const std::vector<MVPlaylistPtr>& m_playlists = m_workingSet.playlists();
    // Its resolver's host shows merges in the track list's model; the core stops the resolver
    // before the members go.
    std::unique_ptr<MVStoredMetadataRefresh> m_storedMetadata;
    std::unique_ptr<MVMainWindowListCoordinator> m_listCoordinator;
    // Shares the list coordinator's playlist selection: goes before it.
    std::unique_ptr<MVMainWindowSidebarPresenter> m_sidebar;
    // Shares the list coordinator and the working set: goes before them. Made before the
    // chrome, which builds the library panel's shell through it.
    std::unique_ptr<MVMainWindowTrackListPresenter> m_trackList;
    // Shares the list coordinator and the working set; its refreshes reload the sidebar and the
    // track list: goes before them all.
    std::unique_ptr<MVMainWindowSelectionPresenter> m_selection;
    std::unique_ptr<MVMainWindowTransportShuttle> m_shuttle;
    // Navigation's shuffle picks (MVPlayableTrackSearch's default source when empty).

    MVAudioPlayerState m_lastPlayerState = MVAudioPlayerState(0);
    std::string m_lastPlayerMessage;

    bool m_preparingForTermination = false;
    bool m_hasPresentedMainWindow = false;
    bool m_hasCompletedFullInterfaceAssembly = false;
    bool m_hasScheduledDeferredInterfaceAssembly = false;
    bool m_hasScheduledDeferredStartupWork = false;
    bool m_pendingInitialDeferredContentRevealAnimation = true;
    std::string m_resolvedNowPlayingTitle;

    std::vector<QMetaObject::Connection> m_runtimeConnections;
    // After the shuttle, which its video window's keys drive: goes before it.
    std::unique_ptr<MVMainWindowVideoPresenter> m_video;
    // After the video presenter and the hover help, which the toolbar uses: goes before them.
    std::unique_ptr<MVMainWindowHoverHelpPresenter> m_hoverHelp;
    std::unique_ptr<MVMainWindowToolbarPresenter> m_toolbar;
    bool toolbarPresenterZUNOModeEnabled() const override { return m_appearance.zunoModeEnabled; }
    bool toolbarPresenterTuningForkActive() const override
    {
        return m_playback && m_playback->isTuningForkPlaybackActive();
    }
    std::unique_ptr<MVRemoteCommandTarget> m_remoteCommandTarget;
    std::vector<MVError> m_terminationFlushErrors;

    QPointer<QLabel> m_titleLabel;
    QPointer<QLabel> m_timeLabel;

    // State of the interface refresh, the timeline and the error sheet.
    void mv_initializeSharedState();
    // Makes the toolbar presenter and connects its slots' commands (after the video and command
    // presenters).
    void mv_configureToolbarPresenter();
    // Makes the analysis and context menu presenters and connects them (MVMainWindowControllerAnalysis.cpp).
    void mv_configureAnalysisPresenters();
    MVMainWindowControllerQueues m_queues;
    std::shared_ptr<MVInterfaceClock> m_interfaceClock;
    MVMainWindowManagedLibraryOperationState m_managedLibraryOperation;
    MVMainWindowAppearanceState m_appearance;
    std::unique_ptr<MVMainWindowErrorSheetPresenter> m_errorSheets;
    // After the shuttle, the lists and the video and error sheet presenters: goes before them.
    std::unique_ptr<MVMainWindowCommandPresenter> m_commands;
    uint64_t m_nowPlayingInfoRefreshCount = 0;

    // Transport commands and inline editors.
    std::function<void(bool)> m_settingsWindowOpener;
    // After the chrome: gone before the window whose fields call it.
    std::unique_ptr<MVMainWindowInlineEditorPresenter> m_inlineEditors;
    std::function<void(bool)> m_settingsWindowPresenter;
    std::unique_ptr<MVSettingsWindowController> m_ownSettingsWindow;

    // The subtitles (their wiring in MVMainWindowControllerSubtitles.cpp).
    void mv_configureSubtitlePresenter();
    struct SubtitleWiring;
    std::unique_ptr<MVMainWindowSubtitlePresenter> m_subtitles;

    // The timeline and the waveform; the controller is their host
    // (MVMainWindowControllerNowPlayingTimeline.cpp). Made before the subtitles, which follow it.
    void mv_configureTimelinePresenter();
    bool timelinePreparingForTermination() const override { return m_preparingForTermination; }
    QWidget* timelineShownMainWindow() const override;
    bool timelineHasActiveCurrentTimeEditor() const override;
    bool timelineVideoShuttleActive() const override { return m_shuttle->isVideoShuttleActive(); }
    bool timelineInterfaceAssembled() const override { return m_hasCompletedFullInterfaceAssembly; }
    std::unique_ptr<MVMainWindowTimelinePresenter> m_timeline;
    // Uses the timeline: goes before it.
    std::unique_ptr<MVMainWindowPlaybackPresenter> m_playback;

    // The inline editors (MVMainWindowControllerInlineEditors.cpp).
    void mv_configureInlineEditorPresenter();

    // The control panel and transport; the controller is their host
    // (MVMainWindowControllerControlPanel.cpp). After the inline editors, the toolbar and the
    // hover help, which it uses: goes before them.
    void mv_configureControlPanelPresenter();
    bool controlPanelPreparingForTermination() const override { return m_preparingForTermination; }
    bool controlPanelWindowWasPresented() const override { return m_hasPresentedMainWindow; }
    void controlPanelRefreshInterface() override { refreshInterface(); }
    void controlPanelApplyGainUnlocked(bool unlocked, float gainDB) override { applyGainUnlocked(unlocked, gainDB); }
    void controlPanelDidBuildTitleBlock(const MVControlPanelTitleBlock& block, QWidget* host) override;
    void controlPanelDidBuildTimelineRow(const MVControlPanelTimelineRow& row) override;
    QWidget* controlPanelBuildCoverArtworkBlock(QWidget* host) override;
    void controlPanelEnsureTrackSearchInterface() override { ensureTrackSearchInterfaceConfigured(); }
    std::optional<std::string> controlPanelOperationStatusText() const override;
    bool controlPanelHoldsStatusPlaceholder() const override
    {
        return m_audioIntake && m_audioIntake->holdsColdLaunchPlaybackStatusPlaceholder();
    }
    MVPlaylistPtr controlPanelSelectedPlaylist() const override { return m_workingSet.selectedPlaylist(); }
    std::string controlPanelStatusWithWaveformLoading(const std::string& status) const override
    {
        return m_timeline->waveformLoadingStatusSuffix(status);
    }
    std::unique_ptr<MVMainWindowControlPanelPresenter> m_controlPanel;

    // The analysis and context menu presenters with their host; declared late so that they go
    // before the state the tasks' reports touch. Their type is complete only in
    // MVMainWindowControllerAnalysis.cpp, so that file deletes them too.
    struct AnalysisPartsDeleter {
        void operator()(MVMainWindowAnalysisParts* parts) const;
    };
    std::unique_ptr<MVMainWindowAnalysisParts, AnalysisPartsDeleter> m_analysis;

    // The cover and ZUNO Mode; declared last so it goes first.
    bool artworkPresenterPreparingForTermination() const override { return m_preparingForTermination; }
    bool artworkPresenterIsTuningForkPlaybackURL(const std::optional<MVURL>& url) const override;
    MVPlaylistItemPtr artworkPresenterCurrentPlaybackItem() const override { return m_playbackSession.playingItem(); }
    std::optional<MVURL> artworkPresenterPlayerCurrentURL() const override;
    void artworkPresenterSetHoverHelpText(QWidget* view, const std::string& text) override;
    // Until the transport commands' own version is in: the selected playlist's next mode.
    std::unique_ptr<MVMainWindowArtworkPresenter> m_artwork;
    // The track search; its wiring asks the members above, so it goes before them
    // (MVMainWindowControllerSearch.cpp).
    std::unique_ptr<MVMainWindowTrackSearchController> m_trackSearch;
    struct TrackSearchWiring;

private:
    // ---- Player reactions (MVMainWindowControllerPlayerReactions.cpp) ----
    // The loudness display preferences redraw the status presentation.
    void loudnessDisplayPreferencesDidChange();
    void mv_observeLoudnessDisplayPreferences();
    MVNotificationObservation m_loudnessDisplayObservation;

private:
    // ---- Preference changes (MVMainWindowControllerPreferenceNotifications.cpp) ----
    // Each follows its stored preference as the settings window (or an imported appearance
    // preset) changes it; none acts once termination began.
    // A theme mode or custom text tone change: the theme is applied again unless the mode is the
    // one shown and the tone did not change.
    void interfaceThemeModeDidChange(const MVNotification& notification);
    void languageDidChange() { reloadLocalizedStrings(); }
    // The panels' texts, the three lists and the player's status line in the interface language;
    // nothing before the panels are assembled (their assembly applies the texts itself).
    void reloadLocalizedStrings();
    void transportSeekPreferencesDidChange() { m_controlPanel->updateTransportSeekButtonPresentation(); }
    void trackPlaybackActivationPreferenceDidChange();
    // Chrome, panel controls, the lists' selection and the waveform in the new accent; nothing
    // before the panels are assembled.
    void accentThemeDidChange();
    // The accent on the sidebar's action buttons, the transport buttons, the toolbar slots and
    // the analysis row.
    void applyAccentThemeToInterfacePanels();
    void mv_observePreferenceNotifications();
    std::vector<MVNotificationObservation> m_preferenceObservations;

public:
    // ---- The playlist sidebar (MVMainWindowSidebarPresenter) ----
    MVMainWindowSidebarPresenter& sidebarPresenter() { return *m_sidebar; }

private:
    void mv_configureListsAfterPanelAssembly();

    // Makes the sidebar presenter and connects its buttons' commands.
    void mv_configureSidebarPresenter();
    // The sidebar presenter's host (MVMainWindowControllerInterfacePanels.cpp).
    bool sidebarPresenterPreparingForTermination() const override { return m_preparingForTermination; }
    bool sidebarPresenterHidesDeferredContentForReveal() const override;
    QWidget* sidebarPresenterWindow() const override { return window(); }
    std::shared_ptr<MVInterfaceClock> sidebarPresenterInterfaceClock() const override { return m_interfaceClock; }
    void sidebarPresenterSetHoverHelpText(QWidget* view, const std::optional<std::string>& text) override;
    QMenu* sidebarPresenterContextMenu() override;
    int64_t sidebarPresenterSelectedPlaylistIndex() const override { return m_selection->selectedPlaylistIndex(); }
    void sidebarPresenterPrepareSelectionFade(QTableView* table, int64_t row) override;
    void sidebarPresenterAnimateSelectionFade(QTableView* table, int64_t row) override;
    void sidebarPresenterRefreshVisibleSelectionAppearance(QTableView* table) override;
    void sidebarPresenterLayoutListsForSelectionAnimation() override;
    void sidebarPresenterPresentPlaylistSelection(const MVIndexSet& selection, int64_t activeIndex) override;
    void sidebarPresenterPerformTrackListTransition(const std::function<void()>& block) override;

public:
    // ---- Files entering playlists: the open panel, drops, files opened from the desktop and at
    // launch, the managed library's and the channel split's parts (MVMainWindowAudioIntakePresenter;
    // wired in MVMainWindowControllerAudioIntake.cpp). Made once the playlists are loaded, while
    // the controller is made. ----
    MVMainWindowAudioIntakePresenter& audioIntakePresenter() { return *m_audioIntake; }
    // The application delegate's opens.
    void primeColdLaunchNowPlayingTitleWithAudioURLs(const std::vector<MVURL>& urls)
    {
        m_audioIntake->primeColdLaunchNowPlayingTitleWithAudioURLs(urls);
    }
    bool preloadColdLaunchExternalAudioURLsForFirstPresentation(const std::vector<MVURL>& urls)
    {
        return m_audioIntake->preloadColdLaunchExternalAudioURLsForFirstPresentation(urls);
    }
    void prepareColdLaunchExternalAudioURLsForImmediatePlayback(const std::vector<MVURL>& urls)
    {
        m_audioIntake->prepareColdLaunchExternalAudioURLsForImmediatePlayback(urls);
    }
    void openExternallyProvidedAudioURLs(const std::vector<MVURL>& urls, int64_t playlistSelectionAnimationMode)
    {
        m_audioIntake->openExternallyProvidedAudioURLs(urls, playlistSelectionAnimationMode);
    }

private:
    void mv_configureAudioIntakePresenter();
    struct AudioIntakeWiring;
    // Makes the intake presenter once the playlists are loaded and starts the folder sync when
    // they are all in; stopped by the shutdown clean-up.
    void configureManagedLibrarySupportAfterPlaylistLoad();
    void stopManagedLibrarySupport();
    // Also once a background load has put the stored playlists in.
    void mv_startManagedLibrarySync();
    // Work waiting for the full interface (files opened at launch), run once after its assembly.
    std::vector<std::function<void()>> m_blocksAfterFullInterfaceAssembly;
    // Declared last so it goes first: late reports of the library intake's parts find it gone.
    std::unique_ptr<MVMainWindowAudioIntakePresenter> m_audioIntake;
};
