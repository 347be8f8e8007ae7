#pragma once

// The main window's owner: it builds the window, makes one presenter per part of it with what
// each needs from the application core (MVApplicationCore: player, playlists, playback session,
// persistence, queues), connects them, and presents and ends the window. A presenter whose host
// interface asks the window is answered by a wiring (a host that only reads what others keep is
// a small object of its own, such as the timeline's windows): `Parts::<Part>Wiring`, defined
// in the file of its concern, MVMainWindowController<Concern>.cpp (Panels: the chrome;
// InterfacePanels: the sidebar; TrackTable: the track list and the list coordinator;
// PlaylistChanges: the working set; NowPlayingTimeline: the timeline; Remote: the desktop's media
// controls; Commands with …CommandWiring.h; the others by their presenter's name). The parts and
// their wirings are declared in MVMainWindowControllerParts.h; construction, presentation,
// the full refresh and termination are here (…Controller.cpp, …Presentation.cpp,
// …InterfaceRefresh.cpp, …Runtime.cpp, …Termination.cpp). GUI thread only.

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/MVMainWindowControllerQueues.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/controller/MVMainWindowControllerState.h"
#include "app/mainwindow/controller/MVMainWindowPresenters.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "platform/MVError.h"
#include "platform/MVIndexSet.h"

class MVAudioPlayerSignals;
class MVInterfaceAnimation;
class MVInterfaceClock;
class MVMainAppWindow;
class MVMainWindowAnalysisParts;
class MVMainWindowChrome;
class MVMainWindowListCoordinator;
class MVPlaybackSession;
class MVPlaylistStore;
struct MVMainWindowControlPanelPlaylistState;
class MVPlaylistWorkingSet;
class MVMainWindowTrackSearchController;
class QTableView;
class QWidget;
struct MVMainWindowControlPanelViews;
enum class MVMenuAction : int;

class MVMainWindowController : public QObject {
    Q_OBJECT

public:
    // The window takes its services from the core, starting it when it was only made (the
    // launch profile counts the core's steps as the window's). A core outlives its window only
    // stopped: the window's destructor stops one still running.
    explicit MVMainWindowController(
        std::shared_ptr<MVApplicationCore> core, MVMainWindowControllerOptions options = {});
    ~MVMainWindowController() override;

    MVApplicationCore& core() const;
    // The window's parts, all made with it.
    MVMainWindowPresenters presenters();
    // The player's reports as the presenters receive them.
    MVAudioPlayerSignals& playerReports() const;
    MVMainAppWindow* window() const;
    MVMainWindowChrome& chrome();
    const std::shared_ptr<MVAudioPlayer>& player() const;
    const std::vector<MVPlaylistPtr>& playlists() const;
    MVPlaylistStore& playlistStore();

    // Presentation. The panels are assembled on the turn after the first showing (or at once on
    // request); work for the full interface waits for it, and never runs after termination began.
    void showWindowAndActivate();
    void completeDeferredInterfaceAssemblyIfNeeded();
    void performAfterFullInterfaceAssembly(std::function<void()> block);
    bool hasPresentedMainWindow() const;
    bool hasCompletedFullInterfaceAssembly() const;
    bool hasScheduledDeferredStartupWork() const;
    const std::string& resolvedNowPlayingTitle() const;

    // Playlists. A large playlist file is loaded in the background: the window starts with the
    // Temporary playlist alone, and what depends on the stored playlists (the managed folders'
    // sync, the stored metadata refresh, saves) waits until they are appended behind it.
    void loadPlaylists();
    bool isLoadingPlaylists() const;

    // The whole window from the player, the playlists and its state; the costly presentation
    // (symbols, help texts, toolbar, ZUNO Mode, artwork, now playing) only once it was shown,
    // or when `expensive`.
    void refreshInterface();
    void refreshInterfaceAllowExpensivePresentationUpdates(bool expensive);
    // What shows the selected and the playing track's status (the transport presenter's).
    void refreshNowPlayingStatusPresentation();
    // What a seek or a waveform arriving touches: the timeline, the transport, the status lines
    // (key markers included) and the desktop's now-playing position (the transport presenter's).
    void refreshTimelinePresentation();

    // Termination: the layout and volume are stored, the stores flushed (the failures kept, in
    // order) and the player shut down before `completion` runs on the main queue.
    void prepareForTerminationWithCompletion(std::function<void()> completion);
    bool preparingForTermination() const;
    const std::vector<MVError>& terminationFlushErrors() const;

    // Warnings (title, details) and error sheets; `showError` from any thread.
    void showAlert(const std::string& title, const std::string& details);
    void showError(const std::string& message);

    // Commands: the menu's items aimed at the window (the commands themselves, and the keys the
    // windows offer, go to presenters().commands), and ZUNO Mode, which the toolbar toggles.
    bool validateUserInterfaceItem(
        MVMenuAction action, const std::string& representedIdentifier, std::optional<std::string>* title);
    void toggleZUNOMode();
    // A text (none or "" removes it) shown in the status line while the pointer is on the view.
    void setHoverHelpText(QWidget* view, const std::optional<std::string>& text);

    // The track search, made on first use; its row and results list are built once by whichever
    // of the sidebar and the control panel is built first.
    MVMainWindowTrackSearchController& trackSearchController();
    void ensureTrackSearchInterfaceConfigured();

    // State shared by the window's parts (MVMainWindowControllerState.h).
    MVMainWindowManagedLibraryOperationState& managedLibraryOperationState();
    MVMainWindowAppearanceState& appearanceState();

signals:
    // Once per full refresh, when it has brought the now-playing title up to date: the subtitle
    // session follows the playing item.
    void nowPlayingTitleDidRefresh();
    // The window was closed, or Quit chosen from its commands or the desktop's media controls:
    // the application delegate answers with its termination request.
    void terminationRequested();

private:
    // Holds the analyses' wiring with their presenters (MVMainWindowControllerAnalysis.cpp).
    friend class MVMainWindowAnalysisParts;

    // Making the parts with their wirings, in the constructor's order.
    void mv_installWorkingSetHost();
    void mv_uninstallWorkingSetHost();
    void mv_configureCommandPresenter();
    // What the commands read and the confirmed removal of tracks, once every part is made.
    void mv_attachCommandsToTheirParts();
    void mv_configureListCoordinator();
    void mv_configureSidebarPresenter();
    void mv_configureTrackListPresenter();
    void mv_configureChrome();
    void mv_configureErrorSheetPresenter();
    void mv_subscribeToPlaylistChanges();
    void mv_unsubscribeFromPlaylistChanges();
    void mv_configureTransportShuttle();
    void mv_configureVideoPresenter();
    void mv_configureToolbarPresenter();
    void mv_configureTimelinePresenter();
    void mv_configurePlaybackPresenter();
    void mv_configureNowPlayingPresenter();
    void mv_configureSubtitlePresenter();
    void mv_initializeSharedState();
    void mv_configureAnalysisPresenters();
    void mv_configureInlineEditorPresenter();
    void mv_configureArtworkPresenter();
    void mv_configureControlPanelPresenter();
    void mv_configurePlaylistPersistence();
    void mv_configureWindow();
    void mv_configureMetadataResolution();
    void configureManagedLibrarySupportAfterPlaylistLoad();
    void configureControlPanelShell(QWidget* contentView);
    void mv_configureAudioIntakePresenter();
    void mv_observePreferenceNotifications();
    void mv_observeRuntimeNotifications();
    // Tab order and the lists' Delete key (MVMainWindowControllerKeyboard.cpp).
    void mv_configureKeyboardNavigation();
    // Complete only in MVMainWindowControllerAnalysis.cpp, which makes them.
    MVMainWindowAnalysisPresenter& analysisPresenter();
    MVMainWindowContextMenuPresenter& contextMenuPresenter();

    // Presentation and start-up (MVMainWindowControllerPresentation.cpp).
    void performImmediateFirstPresentationInterfaceCompletion();
    void scheduleDeferredInterfaceAssemblyIfNeeded();
    void refreshWindowPresentationLayoutAfterInterfaceMutation();
    void startInitialDeferredContentRevealAnimationIfNeeded();
    void scheduleDeferredStartupWorkIfNeeded();
    void performAfterInitialSelectionAnimationLeadIn(std::function<void()> block);
    void mv_runBlocksAfterFullInterfaceAssembly();
    // A hidden field holds the keyboard focus for a moment at start-up, so that the input
    // method is up before the search field is first clicked.
    void prewarmTrackSearchTextInputSystemIfNeeded();

    // Shared by several parts' wirings.
    QTableView* playlistSidebarTable() const;
    QTableView* trackTable() const;
    void reloadTrackTable();
    MVMainWindowControlPanelViews& controlPanelViews();
    // The window's refresh for the playlist changes told so far, now rather than on the next
    // turn: for work made of changes outside a batch whose next step reads the window.
    void refreshForPlaylistChangesNow();
    // The gain stage locked or unlocked; the waveform and the panel follow.
    void applyGainUnlocked(bool unlocked, float gainDB);
    // The accent on the sidebar's action buttons, the transport buttons, the toolbar slots and
    // the analysis row.
    void applyAccentThemeToInterfacePanels();
    // Publishes what plays to the desktop's media controls.
    void refreshNowPlayingInfo();
    void stopVideoShuttleIfNeeded();
    // The transport's and the toolbar's commands the window does itself, as the command
    // presenter asks (MVMainWindowControllerPlaybackCommands.cpp).
    void toggleMute();
    void toggleGainLock();
    void cycleSelectedPlaylistPlaybackMode();
    void cycleAppearanceMode();
    bool isAudioFileURL(const MVURL& url);
    bool isSubtitleFileURL(const MVURL& url);
    // Sorts dropped files into audio and subtitles (MVMainWindowControllerSubtitles.cpp).
    void handleDroppedFileURLs(const std::vector<MVURL>& urls);
    // The transport presenter, once the presenters it drives are made, and what reaches it
    // directly (MVMainWindowControllerTransport.cpp).
    void mv_configureTransportPresenter();
    // Connects the presenters to the player's reports, in the order their reactions need
    // (MVMainWindowControllerTransport.cpp).
    void mv_connectPlayerReports();
    // What the transport reads of the playlists (the selected one, the one it moves in).
    MVMainWindowControlPanelPlaylistState mv_controlPanelPlaylistState() const;
    // Also once a background load has put the stored playlists in.
    void mv_startManagedLibrarySync();

    // Ending (MVMainWindowControllerRuntime.cpp, …Termination.cpp).
    void windowWillClose();
    void mv_stopObservingRuntimeNotifications();
    void mv_performSharedControllerShutdownCleanup();
    void stopManagedLibrarySupport();
    void tearDownTrackSearch();
    std::vector<MVError> flushPersistentStoresForTermination();

    // Fields, in the order they are made; members go in reverse, so each comment says what a
    // part must outlive. The services first, so that they go last.
    std::shared_ptr<MVApplicationCore> m_core;
    MVMainWindowControllerOptions m_options;
    std::unique_ptr<MVMainWindowChrome> m_chrome;
    // The core's, named for the many places that use them; the working set holds the playlists,
    // the remembered track selection, and this window's shown rows and sort, kept there so that
    // each change brings them in step before anyone is told of it.
    std::shared_ptr<MVAudioPlayer> m_player;
    std::shared_ptr<MVPlaylistStore> m_playlistStore;
    MVPlaylistWorkingSet& m_workingSet;
    MVPlaybackSession& m_playbackSession;
    const std::vector<MVPlaylistPtr>& m_playlists;
    MVMainWindowControllerQueues m_queues;
    std::shared_ptr<MVInterfaceClock> m_interfaceClock;
    // Receives the player's reports through the core while the window listens.
    std::shared_ptr<MVAudioPlayerSignals> m_playerListener;
    // While set, changes ask for no save (a length learnt for a track of the Temporary
    // playlist, which is never stored).
    bool m_playlistSavesHeld = false;

    // Read by the parts, which it outlives.
    MVWindowTermination m_termination;
    bool m_hasPresentedMainWindow = false;
    bool m_hasCompletedFullInterfaceAssembly = false;
    bool m_hasScheduledDeferredInterfaceAssembly = false;
    bool m_hasScheduledDeferredStartupWork = false;
    bool m_pendingInitialDeferredContentRevealAnimation = true;
    std::unique_ptr<MVInterfaceAnimation> m_initialContentReveal;
    std::string m_resolvedNowPlayingTitle;
    MVMainWindowManagedLibraryOperationState m_managedLibraryOperation;
    MVMainWindowAppearanceState m_appearance;
    std::vector<MVError> m_terminationFlushErrors;
    std::vector<QMetaObject::Connection> m_runtimeConnections;
    std::vector<QMetaObject::Connection> m_preferenceConnections;
    // Work waiting for the full interface (files opened at launch), run once after its assembly.
    std::vector<std::function<void()>> m_blocksAfterFullInterfaceAssembly;
    QPointer<QLabel> m_titleLabel;

    // The parts themselves, in the order they are made (MVMainWindowControllerParts.h); last, so
    // that they go first.
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
