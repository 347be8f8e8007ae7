// The chrome's wiring (MVMainWindowChrome asks it for the panels' shells, the lists' re-fits
// and what to do with dropped files) and the deferred assembly of the panels, after which the
// two lists are joined: the drags' operations and source guards (the panels are their
// presenters', MVMainWindowSidebarPresenter and MVMainWindowTrackListPresenter).

#include <QAbstractItemView>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/chrome/MVMainWindowViewportObserver.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/panels/MVMainWindowPanelTexts.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStartupProfiler.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVSupportedMediaTypes.h"
#include "foundation/MVTimeFormatter.h"
#include "library/MVTrackDisplayTitles.h"
#include "platform/MVURL.h"
#include "services/MVThemeManager.h"
#include "tracklist/MVAudioFileTypes.h"
#include "tracklist/MVTrackDisplayTexts.h"
#include "ui/controls/MVWaveformView.h"
#include "ui/mainwindow/MVLibraryPanel.h"
#include "ui/mainwindow/MVSidebarPanel.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVInternalDragSourceGuard.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace {

// The guard must see a drag before the drop support takes it: the filter installed last runs
// first.
void moveGuardInFront(MVInternalDragSourceGuard* guard, QAbstractItemView* list)
{
    if (guard != nullptr && list != nullptr) {
        list->viewport()->removeEventFilter(guard);
        list->viewport()->installEventFilter(guard);
    }
}

// Once both panels are built.
void joinListsAfterPanelAssembly(MVSidebarPanel* sidebarPanel, MVLibraryPanel* libraryPanel)
{
    if (sidebarPanel == nullptr || libraryPanel == nullptr) {
        return;
    }
    auto* sidebar = sidebarPanel->views().playlistSidebarTableView.data();
    auto* tracks = libraryPanel->views().trackTableView.data();
    if (sidebar == nullptr || tracks == nullptr) {
        return;
    }
    // Playlists move inside the program and go nowhere else; tracks copy or move inside and
    // only copy to other programs.
    sidebar->setManualDragLocalOperationMask(Qt::MoveAction);
    sidebar->setManualDragNonlocalOperationMask(Qt::IgnoreAction);
    tracks->setManualDragLocalOperationMask(Qt::CopyAction | Qt::MoveAction);
    tracks->setManualDragNonlocalOperationMask(Qt::CopyAction);
    // Tracks dropped on playlists and rows moved within a list come from our two lists only.
    MVInternalDragSourceGuard* sidebarGuard = sidebarPanel->views().dropGuard;
    MVInternalDragSourceGuard* trackGuard = libraryPanel->views().dropGuard;
    if (sidebarGuard != nullptr) {
        sidebarGuard->addAcceptedSource(tracks);
    }
    if (trackGuard != nullptr) {
        trackGuard->addAcceptedSource(sidebar);
    }
    moveGuardInFront(sidebarGuard, sidebar);
    moveGuardInFront(trackGuard, tracks);
}

} // namespace

struct MVMainWindowController::Parts::ChromeWiring final : Wiring, MVMainWindowChromeHooks {
    explicit ChromeWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    // The sidebar's shell with the search row, once; the deferred assembly builds it when the
    // chrome did not.
    static void buildSidebarPanelShell(MVMainWindowController& controller, QWidget* contentView);

    void configureSidebarPanelShell(QWidget* contentView) override
    {
        buildSidebarPanelShell(m_controller, contentView);
    }
    void configureLibraryPanelShell(QWidget* contentView) override
    {
        m_controller.m_parts->trackList->configureLibraryPanelShell(contentView);
    }
    void configureControlPanelShell(QWidget* contentView) override
    {
        m_controller.configureControlPanelShell(contentView);
    }
    bool isAudioFileURL(const MVURL& url) override { return m_controller.isAudioFileURL(url); }
    bool isSubtitleFileURL(const MVURL& url) override { return m_controller.isSubtitleFileURL(url); }
    void handleDroppedFileURLs(const std::vector<MVURL>& urls) override { m_controller.handleDroppedFileURLs(urls); }
    void showError(const std::string& message) override { m_controller.showError(message); }
    void updatePlaylistSidebarColumnWidth() override
    {
        m_controller.m_parts->sidebar->updatePlaylistSidebarColumnWidth();
    }
    void updateTrackTableColumnWidths() override { m_controller.m_parts->trackList->updateTrackTableColumnWidths(); }
    bool trackColumnHeaderResizeInteractionActive() override
    {
        return m_controller.m_parts->trackList->trackColumnHeaderResizeInteractionActive();
    }
    bool preparingForTermination() override { return m_controller.m_termination.isPreparing(); }

    MVMainWindowController& m_controller;
};

void MVMainWindowController::Parts::ChromeWiring::buildSidebarPanelShell(
    MVMainWindowController& controller, QWidget* contentView)
{
    MVMainWindowTrackSearchController& search = controller.trackSearchController();
    search.ensureTrackSearchInterfaceConfigured();
    if (contentView == nullptr || controller.m_parts->sidebar->sidebarPanel()) {
        return;
    }
    controller.m_parts->sidebar->configureSidebarPanelShell(contentView, search.state());
    search.followWindowGeometry(contentView->window());
}

void MVMainWindowController::mv_configureChrome()
{
    // The chrome builds the panels' shells through the wiring while it is made.
    m_chrome = std::make_unique<MVMainWindowChrome>(m_parts->addWiring(std::make_unique<Parts::ChromeWiring>(*this)));
    // The window's keys go to its commands before its own handling.
    m_chrome->setShortcutKeyHandler(m_parts->commands.get());
}

void MVMainWindowController::configureControlPanelShell(QWidget* contentView)
{
    // The chrome asks while it is being made, before the player, the refresh hooks and the
    // analysis row that the panel wires to exist; the initializer asks again once they do.
    if (!m_chrome || !m_player || !m_parts->controlPanel) {
        return;
    }
    m_parts->controlPanel->configureControlPanelShellIfNeeded(contentView);
}

void MVMainWindowController::completeDeferredInterfaceAssemblyIfNeeded()
{
    if (m_termination.isPreparing() || m_hasCompletedFullInterfaceAssembly || !m_chrome) {
        return;
    }
    QWidget* sidebarHost = m_chrome->sidebarPanelContentHostView();
    QWidget* libraryHost = m_chrome->libraryPanelContentHostView();
    QWidget* controlHost = m_chrome->controlPanelContentHostView();
    if (sidebarHost == nullptr || libraryHost == nullptr || controlHost == nullptr) {
        return;
    }
    MVStartupProfilerMeasure("MVMainWindowController.completeDeferredInterfaceAssembly", [&] {
        MVStartupProfilerMeasure("MVMainWindowController.buildInterface.configureSidebarPanel", [&] {
            if (!m_parts->sidebar->sidebarPanel()) {
                Parts::ChromeWiring::buildSidebarPanelShell(*this, sidebarHost);
            }
            m_parts->sidebar->configurePlaylistSidebarList();
        });
        MVStartupProfilerMeasure("MVMainWindowController.buildInterface.configureLibraryPanel",
            [&] { m_parts->trackList->buildTrackList(libraryHost); });
        // Size changes of the lists' viewports re-fit them through the chrome's coalesced refresh.
        auto* viewports = new MVMainWindowViewportObserver(*m_chrome, m_chrome.get());
        viewports->observe(playlistSidebarTable(), trackTable());
        m_parts->controlPanel->configureControlPanel(controlHost);
        m_parts->listCoordinator->attachTables(playlistSidebarTable(), trackTable());
        m_parts->trackList->configureListDragAndDrop();
        joinListsAfterPanelAssembly(m_parts->sidebar->sidebarPanel(), m_parts->trackList->libraryPanel());
        m_parts->trackList->installListCells();
        // Widgets added to a shown window would otherwise appear a turn later.
        for (QWidget* view : std::initializer_list<QWidget*>{playlistSidebarTable(), trackTable(),
                 m_parts->trackList->trackColumnHeaderView(), m_titleLabel, controlPanelViews().analysisRow.data(),
                 m_parts->controlPanel->playbackStatusLabel(), controlPanelViews().utilityButtonsGridView.data(),
                 controlPanelViews().bottomRow.data(), controlPanelViews().coverArtworkContainerView.data(),
                 controlPanelViews().timelineRow.data()}) {
            if (view != nullptr) {
                view->show();
            }
        }
        m_hasCompletedFullInterfaceAssembly = true;
        m_parts->timeline->setInterfaceAssembled(true);
        MVStartupProfilerMeasure("MVMainWindowController.completeDeferredInterfaceAssembly.applyChromeAppearance",
            [&] { m_chrome->applyChromeAppearance(); });
        // An accent or language chosen before the assembly is shown now: their handlers wait for it.
        MVStartupProfilerMeasure("MVMainWindowController.completeDeferredInterfaceAssembly.applyAccentTheme",
            [&] { applyAccentThemeToInterfacePanels(); });
        if (window() != nullptr) {
            playlistSidebarTable()->setFocus(Qt::OtherFocusReason);
        }
        MVStartupProfilerMeasure("MVMainWindowController.completeDeferredInterfaceAssembly.refreshSelections", [&] {
            m_parts->sidebar->reloadPlaylistSidebar();
            reloadTrackTable();
        });
        MVStartupProfilerMeasure("MVMainWindowController.completeDeferredInterfaceAssembly.reloadLocalizedStrings",
            [&] { MVApplyLocalizedStringsToMainWindowPanels(*this); });
        MVStartupProfilerMeasure(
            "MVMainWindowController.completeDeferredInterfaceAssembly.updatePlaybackTimelineTimerState",
            [&] { m_parts->timeline->updatePlaybackTimelineTimerState(); });
    });
    mv_runBlocksAfterFullInterfaceAssembly();
}

bool MVMainWindowController::isAudioFileURL(const MVURL& url)
{
    return MVIsAudioFileURL(url);
}
