#pragma once

// The main window controller: owns the window and its chrome and the plain panels (playlist
// sidebar, track list, control panel with title, time and status); the player, the store, the
// playlists (the working set) and the playback session, persistence, the metadata resolver, the
// background queues and the managed library are the application core's (MVApplicationCore),
// which it uses by reference. Its wiring is the working set's host while it lives. Its work is
// split over files by concern:
//   MVMainWindowController.cpp              construction, window configuration, shared helpers
//   MVMainWindowControllerPresentation.cpp  first presentation and deferred start-up
//   MVMainWindowControllerPanels.cpp        the chrome's wiring, the panels' deferred assembly
//   MVMainWindowControllerPlaylists.cpp     loading the stored playlists
//   MVMainWindowControllerPlayback.cpp      the playback presenter's wiring, end of track
//   MVMainWindowControllerTransport.cpp     the jump keys' shuttle's wiring, player reports
//   MVMainWindowControllerVideo.cpp         the video presenter's wiring
//   MVMainWindowControllerErrorSheets.cpp   the error sheets' wiring
//   MVMainWindowControllerArtwork.cpp       the cover and ZUNO Mode's wiring
//   MVMainWindowControllerRuntime.cpp       window and activation notifications
//   MVMainWindowControllerTermination.cpp   the ordered shutdown
//   MVMainWindowControllerCommands.cpp      the command presenter's wiring (…CommandWiring.h)
//   MVMainWindowControllerState.cpp         initial values of the shared state records
//   MVMainWindowControllerInterfaceRefresh.cpp  the one refresh of the whole window
//   MVMainWindowControllerNowPlayingTimeline.cpp  the timeline presenter's wiring
//   MVMainWindowControllerTrackTable.cpp    the track list presenter's and the list coordinator's wirings
//   MVMainWindowControllerInterfacePanels.cpp  the sidebar presenter's wiring, the activated playlist
//   MVMainWindowControllerPlaylistChanges.cpp  the working set's wiring, the refresh after its changes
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
#include "app/mainwindow/MVMainWindowControllerOptions.h"
#include "app/mainwindow/MVMainWindowControllerState.h"
#include "app/mainwindow/MVMainWindowErrorSheetPresenter.h"
#include "app/mainwindow/MVMainWindowHoverHelpPresenter.h"
#include "app/mainwindow/MVMainWindowInlineEditorPresenter.h"
#include "app/mainwindow/MVMainWindowListCoordinator.h"
#include "app/mainwindow/MVMainWindowPanelViews.h"
#include "app/mainwindow/MVMainWindowPlaybackPresenter.h"
#include "app/mainwindow/MVMainWindowPresenters.h"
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

class QBoxLayout;
class MVMainWindowAnalysisParts;
class MVMainWindowAnalysisPresenter;
class MVMainWindowContextMenuPresenter;
class MVMainWindowNowPlayingPresenter;
class MVSettingsWindowController;

class MVMainWindowController : public QObject {
    Q_OBJECT

public:
    // The window takes its services from the core, starting it when it was only made (the
    // launch profile counts the core's steps as the window's). A core outlives its window only
    // stopped: the window's destructor stops one still running.
    explicit MVMainWindowController(
        std::shared_ptr<MVApplicationCore> core, MVMainWindowControllerOptions options = {});
    ~MVMainWindowController() override;

    MVApplicationCore& core() const { return *m_core; }
    // The window's parts (MVMainWindowPresenters.h), made with it.
    MVMainWindowPresenters presenters();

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

    // ---- Playback: loading and starting tracks, previous and next, the jumps and the tuning
    // fork (MVMainWindowPlaybackPresenter; wired in MVMainWindowControllerPlayback.cpp). What
    // plays, what is queued next and what was asked to play at once are the core's playback
    // session's (core().playbackSession()). ----

private:
    struct PlaybackWiring;
    void mv_configurePlaybackPresenter();
    // The gain stage locked or unlocked; the waveform and the panel follow
    // (MVMainWindowControllerControlPanel.cpp).
    void applyGainUnlocked(bool unlocked, float gainDB);

public:
    // The timeline, the now-playing title and the waveform (MVMainWindowTimelinePresenter; wired
    // in MVMainWindowControllerNowPlayingTimeline.cpp).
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

    // Termination.
    void prepareForTerminationWithCompletion(std::function<void()> completion);
    bool preparingForTermination() { return m_preparingForTermination; }
    // The flushes that failed in the termination path, in order.
    const std::vector<MVError>& terminationFlushErrors() const { return m_terminationFlushErrors; }

private:
    void windowWillClose();
    std::vector<MVError> flushPersistentStoresForTermination();

public:
    // Panels (null until assembled).
    QTableView* playlistSidebarTable() const { return m_sidebar->playlistSidebarTable(); }
    QTableView* trackTable() const { return m_trackList->trackTable(); }
    QLabel* nowPlayingTitleLabel() const { return m_titleLabel; }
    QLabel* playbackTimeLabel() const { return m_timeLabel; }
    void reloadTrackTable() { m_trackList->reloadTrackTable(); }

    void showAlert(const std::string& title, const std::string& details);

private:
    // The window's refresh for the playlist changes told so far, now rather than on the next
    // turn: for work made of changes outside a batch whose next step reads the window.
    void refreshForPlaylistChangesNow();
    MVMainWindowControlPanelViews& controlPanelViews() { return m_controlPanel->controlPanelViews(); }
    // The chrome, with the wiring that answers its hooks (MVMainWindowControllerPanels.cpp).
    void mv_configureChrome();
    struct ChromeWiring;
    void configureControlPanelShell(QWidget* contentView);
    bool isAudioFileURL(const MVURL& url);
    // Sorts dropped files into audio and subtitles (MVMainWindowControllerSubtitles.cpp).
    void handleDroppedFileURLs(const std::vector<MVURL>& urls);

public:
    // From any thread (MVMainWindowErrorSheetPresenter).
    void showError(const std::string& message) { m_errorSheets->showError(message); }
    // The main window's key events, for the command presenter.
    bool handleApplicationShortcutKeyEvent(const MVKeyEvent& event);

    // ---- Track search (MVMainWindowControllerSearch.cpp) ----
    MVMainWindowTrackSearchController& trackSearchController();
    // The search row and its results list, built once by whichever of the sidebar and the
    // control panel is built first.
    void ensureTrackSearchInterfaceConfigured();

private:
    // The playlists changed: an open search is asked again.
    void invalidateTrackSearchIndex();
    void tearDownTrackSearch();

private:
    // A hidden field holds the keyboard focus for a moment at start-up, so that the input
    // method is up before the search field is first clicked (MVMainWindowControllerInterfacePanels.cpp).
    void prewarmTrackSearchTextInputSystemIfNeeded();
    // The desktop's media controls (MVMainWindowNowPlayingPresenter; wired in
    // MVMainWindowControllerRemote.cpp); made after the playback presenter.
    void mv_configureNowPlayingPresenter();
    // Publishes what plays to them.
    void refreshNowPlayingInfo();
    void clearActiveHoverHelpAndRefreshStatus();
    void stopVideoShuttleIfNeeded() { m_shuttle->stopVideoShuttleIfNeeded(); }

public:
    // ---- The video window (MVMainWindowVideoPresenter) ----

    // ---- State shared by the main window's concerns (MVMainWindowControllerState.cpp) ----
    MVMainWindowManagedLibraryOperationState& managedLibraryOperationState() { return m_managedLibraryOperation; }
    MVMainWindowAppearanceState& appearanceState() { return m_appearance; }

    // ---- Interface refresh (MVMainWindowControllerInterfaceRefresh.cpp) ----
    // The whole window from the player, the playlists and this state; the costly presentation
    // (symbols, help texts, toolbar, ZUNO Mode, artwork, now playing) only when `expensive`.
    void refreshInterfaceAllowExpensivePresentationUpdates(bool expensive);
    void refreshNowPlayingStatusPresentation();

    // ---- The cover and ZUNO Mode (MVMainWindowArtworkPresenter) ----

    // ---- Errors for the user (MVMainWindowErrorSheetPresenter; `showError` forwards to it) ----
    // ---- Key commands, menu items and their validation (MVMainWindowCommandPresenter; wired
    // in MVMainWindowControllerCommands.cpp, the commands' work in …PlaylistCommands.cpp and
    // …TrackCommands.cpp) ----
    // The menu's items aimed at the window.
    bool validateUserInterfaceItem(
        MVMenuAction action, const std::string& representedIdentifier, std::optional<std::string>* title);
    void toggleMute();
    void toggleGainLock();
    void cycleSelectedPlaylistPlaybackMode();
    // ---- Hover help and the toolbar (MVMainWindowHoverHelpPresenter, MVMainWindowToolbarPresenter) ----
    // A text (none or "" removes it) shown in the status line while the pointer is on the view.
    void setHoverHelpText(QWidget* view, const std::optional<std::string>& text);

    // ---- The commands of the toolbar's slots that the window does itself (MVMainWindowControllerToolbar.cpp) ----
    void toggleZUNOMode();
    void cycleAppearanceMode();
    // Shows the application's settings window (`audioPage`: on the Audio page); without one
    // the controller keeps a settings window of its own.
    void setSettingsWindowPresenter(std::function<void(bool audioPage)> presenter);

    // ---- Subtitles and lyrics (MVMainWindowSubtitlePresenter; wired in MVMainWindowControllerSubtitles.cpp) ----

private:
    bool isSubtitleFileURL(const MVURL& url);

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

    // ---- The control panel and transport (MVMainWindowControlPanelPresenter) ----

    // ---- The track list: its panel, table, sort, cells, cross-fade, selection fade, row
    // activation, drags and moves (MVMainWindowTrackListPresenter; its host in
    // MVMainWindowControllerTrackTable.cpp) ----

    // ---- Analyses, the analysis row and the context menus (MVMainWindowAnalysisPresenter,
    // MVMainWindowContextMenuPresenter; wired in MVMainWindowControllerAnalysis.cpp) ----

private:
    // Complete only in MVMainWindowControllerAnalysis.cpp, which makes them.
    MVMainWindowAnalysisPresenter& analysisPresenter();
    MVMainWindowContextMenuPresenter& contextMenuPresenter();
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
    // The working set's wiring, its host from the first step of construction to the last of
    // destruction; what follows every change of the playlists here: the search index, the
    // debounced save and the window's refresh, from the subscription to the termination work
    // (MVMainWindowControllerPlaylistChanges.cpp; the table models follow on their own).
    struct WorkingSetWiring;
    WorkingSetWiring* m_workingSetWiring = nullptr;
    void mv_installWorkingSetHost();
    void mv_uninstallWorkingSetHost();
    void mv_subscribeToPlaylistChanges();
    void mv_unsubscribeFromPlaylistChanges();
    void mv_configureMetadataResolution();
    void mv_storeLoadedDurationIfNeeded();
    void mv_runBlocksAfterFullInterfaceAssembly();
    void mv_playerDidFinishTrack();
    // The working set host's track selection, which the re-sort after merges reads and sets too.
    MVIndexSet workingSetSelectedTrackRows() const;
    void workingSetApplyTrackSelection(
        const MVIndexSet& rows, int64_t activeRow, int64_t manualTrackIndex, int64_t playlistIndex);
    // The list coordinator and the track list presenter with their wirings
    // (MVMainWindowControllerTrackTable.cpp).
    void mv_configureListCoordinator();
    struct ListCoordinatorWiring;
    void mv_configureTrackListPresenter();
    struct TrackListWiring;
    // The shuttle's, the video presenter's and the error sheets' wirings
    // (MVMainWindowControllerTransport.cpp, …Video.cpp, …ErrorSheets.cpp).
    struct TransportShuttleWiring;
    struct VideoWiring;
    struct ErrorSheetWiring;
    void mv_configureTransportShuttle();
    void mv_configureVideoPresenter();
    void mv_configureErrorSheetPresenter();
    // The command presenter's wiring, which also does the confirmed commands' work
    // (MVMainWindowControllerCommandWiring.h).
    void mv_configureCommandPresenter();
    struct CommandWiring;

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
    struct NowPlayingWiring;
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
    std::vector<MVError> m_terminationFlushErrors;

    QPointer<QLabel> m_titleLabel;
    QPointer<QLabel> m_timeLabel;

    // State of the interface refresh, the timeline and the error sheet.
    void mv_initializeSharedState();
    // Makes the toolbar presenter and connects its slots' commands (after the video and command
    // presenters).
    struct ToolbarWiring;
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

    // The timeline and the waveform (MVMainWindowControllerNowPlayingTimeline.cpp). Made before
    // the subtitles, which follow it.
    struct TimelineWiring;
    void mv_configureTimelinePresenter();
    std::unique_ptr<MVMainWindowTimelinePresenter> m_timeline;
    // Uses the timeline: goes before it.
    std::unique_ptr<MVMainWindowPlaybackPresenter> m_playback;
    // Uses the playback presenter: goes before it.
    std::unique_ptr<MVMainWindowNowPlayingPresenter> m_nowPlaying;

    // The inline editors (MVMainWindowControllerInlineEditors.cpp).
    void mv_configureInlineEditorPresenter();

    // The control panel and transport (MVMainWindowControllerControlPanel.cpp). After the inline
    // editors, the toolbar and the hover help, which it uses: goes before them.
    struct ControlPanelWiring;
    void mv_configureControlPanelPresenter();
    std::unique_ptr<MVMainWindowControlPanelPresenter> m_controlPanel;

    // The analysis and context menu presenters with their host; declared late so that they go
    // before the state the tasks' reports touch. Their type is complete only in
    // MVMainWindowControllerAnalysis.cpp, so that file deletes them too.
    struct AnalysisPartsDeleter {
        void operator()(MVMainWindowAnalysisParts* parts) const;
    };
    std::unique_ptr<MVMainWindowAnalysisParts, AnalysisPartsDeleter> m_analysis;

    // The cover and ZUNO Mode (MVMainWindowControllerArtwork.cpp); declared last so it goes first.
    struct ArtworkWiring;
    void mv_configureArtworkPresenter();
    std::unique_ptr<MVMainWindowArtworkPresenter> m_artwork;
    // The track search; its wiring asks the members above, so it goes before them
    // (MVMainWindowControllerSearch.cpp).
    std::unique_ptr<MVMainWindowTrackSearchController> m_trackSearch;
    struct TrackSearchWiring;

private:
    // ---- Player reactions (MVMainWindowControllerPlayerReactions.cpp) ----
    // The loudness display preferences redraw the status presentation.
    struct LoudnessDisplayWiring;
    void mv_observeLoudnessDisplayPreferences();

private:
    // ---- Preference changes (MVMainWindowControllerPreferenceNotifications.cpp) ----
    // Each follows its stored preference as the settings window (or an imported appearance
    // preset) changes it; none acts once termination began.
    struct PreferenceWiring;
    // The accent on the sidebar's action buttons, the transport buttons, the toolbar slots and
    // the analysis row.
    void applyAccentThemeToInterfacePanels();
    void mv_observePreferenceNotifications();
    std::vector<MVNotificationObservation> m_preferenceObservations;

public:
    // ---- The playlist sidebar (MVMainWindowSidebarPresenter) ----

private:
    // Makes the sidebar presenter with its wiring and connects its buttons' commands
    // (MVMainWindowControllerInterfacePanels.cpp).
    void mv_configureSidebarPresenter();
    struct SidebarWiring;

public:
    // ---- Files entering playlists: the open panel, drops, files opened from the desktop and at
    // launch, the managed library's and the channel split's parts (MVMainWindowAudioIntakePresenter;
    // wired in MVMainWindowControllerAudioIntake.cpp). Made once the playlists are loaded, while
    // the controller is made. ----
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
