#include <QApplication>
#include <QMessageBox>
#include <QTableView>
#include <QThread>
#include <cassert>

#include "analysis/common/MVBPMCacheStore.h"
#include "analysis/key/MVKeyCacheStore.h"
#include "analysis/loudness/MVLoudnessCacheStore.h"
#include "analysis/tempo/MVBPMAnalysisResult.h"
#include "app/core/MVApplicationCore.h"
#include "app/delegate/MVRemoteCommandHandlers.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/controller/MVMainWindowPresenters.h"
#include "app/mainwindow/panels/MVMainWindowHoverHelpPresenter.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "app/mainwindow/playback/MVAudioPlayerSignals.h"
#include "app/mainwindow/playback/MVMainWindowNowPlayingPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionPresenter.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVStartupProfiler.h"
#include "library/MVSubtitleAssociationStore.h"
#include "platform/MVError.h"
#include "playback/MVAudioPlayer.h"
#include "tracklist/MVPlaylistPersistence.h"
#include "ui/controls/MVAlertOkButton.h"
#include "ui/controls/MVInterfaceAnimation.h"
#include "ui/controls/MVInterfaceClock.h"
#include "ui/video/MVSubtitleWindowController.h"
#include "ui/video/MVVideoWindowController.h"

namespace {

// The members that name the core's services are bound to them as the window is made.
std::shared_ptr<MVApplicationCore> startedCore(std::shared_ptr<MVApplicationCore> core)
{
    MVStartupProfilerMark("MVMainWindowController.init.enter");
    core->start();
    return core;
}

} // namespace

std::vector<MVError> MVMainWindowController::flushPersistentStoresForTermination()
{
    std::vector<MVError> errors;
    const std::vector<MVNamedPersistentStoreFlusher> flushers
        = m_options.persistentStoreFlushers ? *m_options.persistentStoreFlushers : MVSharedPersistentStoreFlushers();
    for (const auto& flusher : flushers) {
        if (auto error = flusher.flush ? flusher.flush() : std::nullopt) {
            errors.push_back(*error);
        }
    }
    if (const MVPlaylistPersistencePtr& persistence = m_core->playlistPersistence()) {
        if (auto error = persistence->flushPendingPlaylistPersistence()) {
            errors.push_back(*error);
        }
    }
    return errors;
}

MVMainWindowController::MVMainWindowController(
    std::shared_ptr<MVApplicationCore> core, MVMainWindowControllerOptions options)
    : m_core(startedCore(std::move(core)))
    , m_options(std::move(options))
    , m_workingSet(m_core->workingSet())
    , m_playbackSession(m_core->playbackSession())
    , m_playlists(m_workingSet.playlists())
    , m_parts(std::make_unique<Parts>())
{
    mv_installWorkingSetHost();
    mv_configureCommandPresenter();
    // The chrome builds the sidebar's shell while it is made.
    mv_configureListCoordinator();
    m_parts->selection = std::make_unique<MVMainWindowSelectionPresenter>(m_workingSet, *m_parts->listCoordinator);
    m_parts->workingSetHost->setSelection(m_parts->selection.get());
    mv_configureSidebarPresenter();
    mv_configureTrackListPresenter();
    // The lists reload with the selections; what the changes asked of the selections is shown.
    connect(m_parts->selection.get(), &MVMainWindowSelectionPresenter::selectionsDidRefresh, m_parts->sidebar.get(),
        &MVMainWindowSidebarPresenter::reloadPlaylistSidebar);
    connect(m_parts->selection.get(), &MVMainWindowSelectionPresenter::selectionsDidRefresh, m_parts->trackList.get(),
        &MVMainWindowTrackListPresenter::reloadTrackTable);
    connect(m_parts->selection.get(), &MVMainWindowSelectionPresenter::selectionsDidRefresh,
        m_parts->refreshCoalescer.get(), &MVInterfaceRefreshCoalescer::selectionsDidRefresh);
    mv_configureChrome();
    m_parts->hoverHelp = std::make_unique<MVMainWindowHoverHelpPresenter>(m_chrome->window());
    mv_configureErrorSheetPresenter();
    mv_subscribeToPlaylistChanges();
    m_player = m_core->player();
    mv_configureTransportShuttle();
    mv_configureVideoPresenter();
    mv_configureToolbarPresenter();
    // The presenters connect to its signals once they are all made (mv_connectPlayerReports).
    m_playerListener = std::make_shared<MVAudioPlayerSignals>();
    m_core->setPlayerListener(m_playerListener);
    m_playlistStore = m_core->playlistStore();
    m_queues = m_core->queues();
    m_interfaceClock = m_options.interfaceClock ? m_options.interfaceClock : MVMakeSystemInterfaceClock();
    mv_configureTimelinePresenter();
    mv_configurePlaybackPresenter();
    mv_configureNowPlayingPresenter();
    mv_configureSubtitlePresenter();
    mv_initializeSharedState();
    mv_configureArtworkPresenter();
    mv_configureControlPanelPresenter();
    mv_configureTransportPresenter();
    mv_configurePlaylistPersistence();
    MVStartupProfilerMeasure("MVMainWindowController.init.configureWindow", [&] { mv_configureWindow(); });
    MVStartupProfilerMeasure("MVMainWindowController.init.loadPlaylists", [&] { loadPlaylists(); });
    mv_configureMetadataResolution();
    // Managed folders follow with their own parts. The chrome built the sidebar and library
    // shells with the window; the control panel, which wires the player and the analysis row,
    // is built now that they exist. The lists fill in with the deferred assembly.
    MVStartupProfilerMeasure("MVMainWindowController.init.configureManagedLibrary",
        [&] { configureManagedLibrarySupportAfterPlaylistLoad(); });
    mv_connectPlayerReports();
    MVStartupProfilerMeasure("MVMainWindowController.init.buildInterfaceShell", [&] {
        MVStartupProfilerMeasure("MVMainWindowController.buildInterfaceShell.configureControlPanelShell",
            [&] { configureControlPanelShell(m_chrome->controlPanelContentHostView()); });
    });
    mv_configureKeyboardNavigation();
    m_player->setVolumeLevel(MVResolvedLaunchVolumeGain());
    MVStartupProfilerMark("MVMainWindowController.init.exit");
}

MVMainWindowController::~MVMainWindowController()
{
    // The parts that provide commands go before the command presenter.
    if (m_parts->commands) {
        m_parts->commands->setTrackSearchCommands(nullptr);
        m_parts->commands->setAnalysisCommands(nullptr);
        m_parts->commands->setManagedLibraryCommands(nullptr);
    }
    // The toolbar outlives the playback presenter, the tone's owner.
    if (m_parts->toolbar) {
        m_parts->toolbar->setTuningForkState(nullptr);
    }
    if (m_termination.beginPreparing()) {
        mv_performSharedControllerShutdownCleanup();
        flushPersistentStoresForTermination();
    }
    // The services that read this window's state end before it goes: the player's reports, the
    // resolver's merges, and the short file work under way and queued (probes, artwork,
    // subtitles), so that none outlives the program's own objects at exit. A core the
    // application stopped already stops nothing more.
    m_core->stop();
    m_chrome.reset();
    // What the core's working set does from here on reaches no window.
    mv_uninstallWorkingSetHost();
}

MVMainAppWindow* MVMainWindowController::window() const
{
    return m_chrome ? m_chrome->window() : nullptr;
}

void MVMainWindowController::showError(const std::string& message)
{
    m_parts->errorSheets->showError(message);
}

QTableView* MVMainWindowController::playlistSidebarTable() const
{
    return m_parts->sidebar->playlistSidebarTable();
}

QTableView* MVMainWindowController::trackTable() const
{
    return m_parts->trackList->trackTable();
}

void MVMainWindowController::reloadTrackTable()
{
    m_parts->trackList->reloadTrackTable();
}

MVMainWindowControlPanelViews& MVMainWindowController::controlPanelViews()
{
    return m_parts->controlPanel->controlPanelViews();
}

void MVMainWindowController::stopVideoShuttleIfNeeded()
{
    m_parts->shuttle->stopVideoShuttleIfNeeded();
}

MVMainWindowPresenters MVMainWindowController::presenters()
{
    // All are made by the constructor: nothing reaches for them before it returns.
    assert(m_parts->selection && m_parts->playback && m_parts->shuttle && m_parts->timeline && m_parts->storedMetadata
        && m_parts->video && m_parts->artwork && m_parts->errorSheets && m_parts->commands && m_parts->hoverHelp
        && m_parts->toolbar && m_parts->subtitles && m_parts->inlineEditors && m_parts->controlPanel
        && m_parts->trackList && m_parts->analysis && m_parts->sidebar && m_parts->audioIntake && m_parts->nowPlaying
        && m_parts->transport);
    return {*m_parts->selection, *m_parts->playback, *m_parts->shuttle, *m_parts->timeline, *m_parts->storedMetadata,
        *m_parts->video, *m_parts->artwork, *m_parts->errorSheets, *m_parts->commands, *m_parts->hoverHelp,
        *m_parts->toolbar, *m_parts->subtitles, *m_parts->inlineEditors, *m_parts->controlPanel, *m_parts->trackList,
        analysisPresenter(), contextMenuPresenter(), *m_parts->sidebar, *m_parts->audioIntake, *m_parts->nowPlaying,
        *m_parts->transport};
}

MVAudioPlayerSignals& MVMainWindowController::playerReports() const
{
    return *m_playerListener;
}

void MVMainWindowController::mv_configureWindow()
{
    MVMainAppWindow* window = m_chrome->window();
    window->setWindowTitle(QStringLiteral("Morvane"));
    window->setMinimumSize(720, 430);
    m_chrome->layout().applyStoredStartupWindowLayout();
    mv_observeRuntimeNotifications();
}

void MVMainWindowController::showAlert(const std::string& title, const std::string& details)
{
    if (m_options.alertPresenter) {
        m_options.alertPresenter(title, details);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(title), QMessageBox::Ok,
        window() != nullptr && window()->isVisible() ? window() : nullptr);
    box.setInformativeText(QString::fromStdString(details));
    MVLocalizeAlertOkButton(box);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

// Out of line, so a call from outside counts as one entry into the controller in the tests.
MVApplicationCore& MVMainWindowController::core() const
{
    return *m_core;
}

MVMainWindowChrome& MVMainWindowController::chrome()
{
    return *m_chrome;
}

const std::shared_ptr<MVAudioPlayer>& MVMainWindowController::player() const
{
    return m_player;
}

const std::vector<MVPlaylistPtr>& MVMainWindowController::playlists() const
{
    return m_playlists;
}

MVPlaylistStore& MVMainWindowController::playlistStore()
{
    return *m_playlistStore;
}

bool MVMainWindowController::hasPresentedMainWindow() const
{
    return m_hasPresentedMainWindow;
}

bool MVMainWindowController::hasCompletedFullInterfaceAssembly() const
{
    return m_hasCompletedFullInterfaceAssembly;
}

bool MVMainWindowController::hasScheduledDeferredStartupWork() const
{
    return m_hasScheduledDeferredStartupWork;
}

const std::string& MVMainWindowController::resolvedNowPlayingTitle() const
{
    return m_resolvedNowPlayingTitle;
}

bool MVMainWindowController::preparingForTermination() const
{
    return m_termination.isPreparing();
}

const std::vector<MVError>& MVMainWindowController::terminationFlushErrors() const
{
    return m_terminationFlushErrors;
}

MVMainWindowManagedLibraryOperationState& MVMainWindowController::managedLibraryOperationState()
{
    return m_managedLibraryOperation;
}

MVMainWindowAppearanceState& MVMainWindowController::appearanceState()
{
    return m_appearance;
}
