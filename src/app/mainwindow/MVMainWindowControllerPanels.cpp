/*
 * Fills the main window's panels after the window's chrome exists. The control panel's shell can
 * be made ahead of the rest; the deferred assembly then builds the sidebar, the track list and the
 * control panel inside the hosts the chrome supplies, joins the two lists through the list
 * coordinator, and brings theme, texts and timeline up to date.
 * m_hasCompletedFullInterfaceAssembly marks the point from which other handlers may touch the
 * panels, and blocks waiting for that point run last.
 */
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/mainwindow/MVMainWindowController.h"
#include "app/mainwindow/MVMainWindowPanelTexts.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStartupProfiler.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVSupportedMediaTypes.h"
#include "foundation/MVTimeFormatter.h"
#include "library/MVTrackDisplayTitles.h"
#include "services/MVThemeManager.h"
#include "tracklist/MVAudioFileTypes.h"
#include "tracklist/MVTrackDisplayTexts.h"
#include "ui/controls/MVWaveformView.h"
#include "ui/tracktable/MVTrackTableModel.h"

void MVMainWindowController::configureControlPanelShell(QWidget* contentView)
{
    // The chrome asks while it is being made, before the player, the refresh hooks and the
    // analysis row that the panel wires to exist; the initializer asks again once they do.
    if (!m_chrome || !m_player || !m_controlPanel) {
        return;
    }
    m_controlPanel->configureControlPanelShellIfNeeded(contentView);
}

// Completes at most once. An early return leaves the completion flag unset, so a later call can
// still do the work; once the flag is set, further calls do nothing.
void MVMainWindowController::completeDeferredInterfaceAssemblyIfNeeded()
{
    if (m_preparingForTermination || m_hasCompletedFullInterfaceAssembly || !m_chrome) {
        return;
    }
    QWidget* sidebarHost = m_chrome->sidebarPanelContentHostView();
    QWidget* libraryHost = m_chrome->libraryPanelContentHostView();
    QWidget* controlHost = m_chrome->controlPanelContentHostView();
    // All three hosts are checked before anything is built, so a missing one cannot leave the
    // interface half assembled.
    if (sidebarHost == nullptr || libraryHost == nullptr || controlHost == nullptr) {
        return;
    }
    // The closures capture locals by reference, so they have to run before the measuring call
    // returns.
    MVStartupProfilerMeasure("MVMainWindowController.completeDeferredInterfaceAssembly", [&] {
        MVStartupProfilerMeasure("MVMainWindowController.buildInterface.configureSidebarPanel", [&] {
            // The shell may have been made earlier; then only its list is still to be configured.
            if (!m_sidebar->sidebarPanel()) {
                configureSidebarPanelShell(sidebarHost);
            }
            m_sidebar->configurePlaylistSidebarList();
        });
        MVStartupProfilerMeasure("MVMainWindowController.buildInterface.configureLibraryPanel",
            [&] { m_trackList->buildTrackList(libraryHost); });
        observeListViewportFrameChanges();
        m_controlPanel->configureControlPanel(controlHost);
        // Takes both tables, so it has to follow the steps that build the sidebar list and the
        // track list.
        m_listCoordinator->attachTables(playlistSidebarTable(), trackTable());
        m_trackList->configureListDragAndDrop();
        mv_configureListsAfterPanelAssembly();
        m_trackList->installListCells();
        // Widgets added to a shown window would otherwise appear a turn later.
        for (QWidget* view :
            std::initializer_list<QWidget*>{playlistSidebarTable(), trackTable(), m_trackList->trackColumnHeaderView(),
                m_titleLabel, controlPanelViews().analysisRow.data(), m_controlPanel->playbackStatusLabel(),
                controlPanelViews().utilityButtonsGridView.data(), controlPanelViews().bottomRow.data(),
                controlPanelViews().coverArtworkContainerView.data(), controlPanelViews().timelineRow.data()}) {
            if (view != nullptr) {
                view->show();
            }
        }
        // Set before the refreshes below, so that whatever they call already finds the assembly
        // complete; handlers such as accentThemeDidChange return early while this is false.
        m_hasCompletedFullInterfaceAssembly = true;
        MVStartupProfilerMeasure("MVMainWindowController.completeDeferredInterfaceAssembly.applyChromeAppearance",
            [&] { m_chrome->applyChromeAppearance(); });
        // An accent or language chosen before the assembly is shown now: their handlers wait for it.
        MVStartupProfilerMeasure("MVMainWindowController.completeDeferredInterfaceAssembly.applyAccentTheme",
            [&] { applyAccentThemeToInterfacePanels(); });
        if (window() != nullptr) {
            playlistSidebarTable()->setFocus(Qt::OtherFocusReason);
        }
        // The rows are loaded only now, with the tables attached and their cells installed.
        MVStartupProfilerMeasure("MVMainWindowController.completeDeferredInterfaceAssembly.refreshSelections", [&] {
            m_sidebar->reloadPlaylistSidebar();
            reloadTrackTable();
        });
        MVStartupProfilerMeasure("MVMainWindowController.completeDeferredInterfaceAssembly.reloadLocalizedStrings",
            [&] { MVApplyLocalizedStringsToMainWindowPanels(*this); });
        MVStartupProfilerMeasure(
            "MVMainWindowController.completeDeferredInterfaceAssembly.updatePlaybackTimelineTimerState",
            [&] { m_timeline->updatePlaybackTimelineTimerState(); });
    });
    // Outside the measured block and after the flag is set, so the waiting blocks find every panel
    // built and filled.
    mv_runBlocksAfterFullInterfaceAssembly();
}

bool MVMainWindowController::isAudioFileURL(const MVURL& url)
{
    return MVIsAudioFileURL(url);
}
