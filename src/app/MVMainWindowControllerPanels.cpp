/*
 * Fills the window's panels in a deferred step, once the chrome offers a host view for each. The
 * sidebar and track lists are built first, then the control panel, and only then are the tables
 * attached to the list coordinator and given drag and drop and cells. After that the interface
 * counts as complete, the lists load their content, and the blocks waiting for the full interface
 * run. The sidebar's width calculation and the audio file test stand on their own.
 */
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/MVMainWindowController.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStartupProfiler.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVSupportedMediaTypes.h"
#include "foundation/MVTimeFormatter.h"
#include "library/MVTrackDisplayTitles.h"
#include "services/MVThemeManager.h"
#include "ui/controls/MVWaveformView.h"
#include "ui/tracktable/MVAudioFileTypes.h"
#include "ui/tracktable/MVTrackDisplayTexts.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace {

constexpr double kMinimumSidebarNameColumnWidth = 160;

} // namespace

// The first width never falls below 160, while the second is just the whole part of the available
// width. So 240.7 gives 240 and 240, 120.5 gives 160 and 120, and -5 gives 160 and 0.
MVSidebarColumnWidths MVPlaylistSidebarColumnWidthsForAvailableWidth(double available)
{
    // NaN is not less than 0, so it needs the finite test to become 0.
    if (!std::isfinite(available) || available < 0) {
        available = 0;
    }
    const double whole = std::floor(available);
    return {std::max(whole, kMinimumSidebarNameColumnWidth), whole};
}

void MVMainWindowController::configureControlPanelShell(QWidget*) { }

void MVMainWindowController::completeDeferredInterfaceAssemblyIfNeeded()
{
    // A missing chrome or host returns without setting the completed flag, so a later call can
    // still do the work; after a full run the flag turns further calls away.
    if (m_preparingForTermination || m_hasCompletedFullInterfaceAssembly || !m_chrome) {
        return;
    }
    QWidget* sidebarHost = m_chrome->sidebarPanelContentHostView();
    QWidget* libraryHost = m_chrome->libraryPanelContentHostView();
    QWidget* controlHost = m_chrome->controlPanelContentHostView();
    if (sidebarHost == nullptr || libraryHost == nullptr || controlHost == nullptr) {
        return;
    }
    MVStartupProfilerMeasure("MVMainWindowController.completeDeferredInterfaceAssembly", [&] {
        MVStartupProfilerMeasure("MVMainWindowController.buildInterface.configureSidebarPanel",
            [&] { mv_buildPlaylistSidebarList(sidebarHost); });
        MVStartupProfilerMeasure(
            "MVMainWindowController.buildInterface.configureLibraryPanel", [&] { mv_buildTrackList(libraryHost); });
        observeListViewportFrameChanges();
        configureControlPanel(controlHost);
        // The coordinator takes the table pointers as they are now, so both lists have to be built
        // before this.
        m_listCoordinator->attachTables(m_sidebarTable, m_trackTable);
        mv_configureListDragAndDrop();
        mv_configureListsAfterPanelAssembly();
        mv_installListCells();
        // Widgets added to a shown window would otherwise appear a turn later.
        for (QWidget* view : std::initializer_list<QWidget*>{m_sidebarTable, m_trackTable, m_trackColumnHeader,
                 m_titleLabel, m_controlPanelViews.analysisRow.data(), m_statusLabel,
                 m_controlPanelViews.utilityButtonsGridView.data(), m_controlPanelViews.bottomRow.data(),
                 m_controlPanelViews.coverArtworkContainerView.data(), m_controlPanelViews.timelineRow.data()}) {
            if (view != nullptr) {
                view->show();
            }
        }
        // Set before the reloads below, so whatever they reach that tests this flag treats the
        // panels as built.
        m_hasCompletedFullInterfaceAssembly = true;
        MVStartupProfilerMeasure("MVMainWindowController.completeDeferredInterfaceAssembly.applyChromeAppearance",
            [&] { m_chrome->applyChromeAppearance(); });
        if (window() != nullptr) {
            m_sidebarTable->setFocus(Qt::OtherFocusReason);
        }
        MVStartupProfilerMeasure("MVMainWindowController.completeDeferredInterfaceAssembly.refreshSelections", [&] {
            reloadPlaylistSidebar();
            reloadTrackTable();
        });
        MVStartupProfilerMeasure(
            "MVMainWindowController.completeDeferredInterfaceAssembly.reloadLocalizedStrings", [&] {
                m_trackTableModel->refreshColumnTitles();
                refreshTrackColumnHeader();
            });
        MVStartupProfilerMeasure(
            "MVMainWindowController.completeDeferredInterfaceAssembly.updatePlaybackTimelineTimerState",
            [&] { updatePlaybackTimelineTimerState(); });
    });
    // The early returns above don't reach this, so waiting blocks run only after a complete
    // assembly.
    mv_runBlocksAfterFullInterfaceAssembly();
}

bool MVMainWindowController::isAudioFileURL(const MVURL& url)
{
    return MVIsAudioFileURL(url);
}
