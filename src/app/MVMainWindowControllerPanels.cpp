#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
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
#include "ui/tracktable/MVTrackDisplayTexts.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace {

constexpr double kMinimumSidebarNameColumnWidth = 160;

} // namespace

MVSidebarColumnWidths MVPlaylistSidebarColumnWidthsForAvailableWidth(double available)
{
    if (!std::isfinite(available) || available < 0) {
        available = 0;
    }
    const double whole = std::floor(available);
    return {std::max(whole, kMinimumSidebarNameColumnWidth), whole};
}

void MVMainWindowController::configureSidebarPanelShell(QWidget*) { }
void MVMainWindowController::configureLibraryPanelShell(QWidget*) { }
void MVMainWindowController::configureControlPanelShell(QWidget*) { }

void MVMainWindowController::completeDeferredInterfaceAssemblyIfNeeded()
{
    if (m_preparingForTermination || m_hasCompletedFullInterfaceAssembly || !m_chrome) {
        return;
    }
    QWidget* sidebarHost = m_chrome->sidebarPanelContentHostView();
    QWidget* libraryHost = m_chrome->libraryPanelContentHostView();
    QWidget* controlHost = m_chrome->controlPanelContentHostView();
    if (sidebarHost == nullptr || libraryHost == nullptr || controlHost == nullptr) {
        return;
    }
    // Lists built during the first presentation start invisible and fade in.
    const bool reveal = m_pendingInitialDeferredContentRevealAnimation && m_hasPresentedMainWindow;
    MVStartupProfilerMeasure("MVMainWindowController.completeDeferredInterfaceAssembly", [&] {
        MVStartupProfilerMeasure("MVMainWindowController.buildInterface.configureSidebarPanel",
            [&] { mv_buildPlaylistSidebarList(sidebarHost, reveal); });
        MVStartupProfilerMeasure("MVMainWindowController.buildInterface.configureLibraryPanel",
            [&] { mv_buildTrackList(libraryHost, reveal); });
        observeListViewportFrameChanges();
        MVStartupProfilerMeasure("MVMainWindowController.buildInterface.configureControlPanel", [&] {
            auto* layout = new QVBoxLayout(controlHost);
            layout->setContentsMargins(16, 10, 16, 10);
            layout->setSpacing(4);
            m_titleLabel = new QLabel(controlHost);
            m_titleLabel->setObjectName("nowPlayingTitleLabel");
            QFont titleFont = m_titleLabel->font();
            titleFont.setPointSizeF(15);
            titleFont.setBold(true);
            m_titleLabel->setFont(titleFont);
            m_timeLabel = new QLabel(controlHost);
            m_timeLabel->setObjectName("playbackTimeLabel");
            m_controlPanelViews.durationLabel = new QLabel(controlHost);
            m_controlPanelViews.durationLabel->setObjectName("durationLabel");
            auto* timeRow = new QHBoxLayout();
            timeRow->setContentsMargins(0, 0, 0, 0);
            timeRow->addWidget(m_timeLabel);
            timeRow->addStretch(1);
            timeRow->addWidget(m_controlPanelViews.durationLabel);
            m_statusLabel = new QLabel(controlHost);
            m_statusLabel->setObjectName("playbackStatusLabel");
            m_waveformView = new MVWaveformView(controlHost);
            m_waveformView->setObjectName("waveformView");
            m_waveformView->setMinimumHeight(64);
            m_waveformView->setWaveformChannelLayout(
                MVStoredWaveformChannelLayout() == 2 ? 0 : MVStoredWaveformChannelLayout());
            connect(m_waveformView, &MVWaveformView::waveformViewChanged, this,
                [this](MVWaveformView* view) { waveformViewChanged(view); });
            layout->addWidget(m_titleLabel);
            layout->addLayout(timeRow);
            layout->addWidget(m_statusLabel);
            layout->addWidget(m_waveformView, 1);
            mv_buildToolbarButtons(controlHost, layout);
            mv_buildCoverArtworkBlock(controlHost, layout);
            mv_buildControlPanelBottomRow(controlHost, layout);
        });
        m_listCoordinator->attachTables(m_sidebarTable, m_trackTable);
        mv_configureListDragAndDrop();
        // Widgets added to a shown window would otherwise appear a turn later.
        for (QWidget* view : std::initializer_list<QWidget*>{m_sidebarTable, m_trackTable, m_trackColumnHeader,
                 m_titleLabel, m_timeLabel, m_statusLabel, m_waveformView, m_controlPanelViews.durationLabel.data(),
                 m_controlPanelViews.coverArtworkContainerView.data(), m_controlPanelViews.coverArtworkView.data(),
                 m_controlPanelViews.transportBlock.data(), m_controlPanelViews.playbackModeHost.data()}) {
            view->show();
        }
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
}

bool MVMainWindowController::isAudioFileURL(const MVURL& url)
{
    const std::string extension = MVNormalizedAudioExtension(url.pathExtension());
    const auto& supported = MVSupportedPlayableMediaFilenameExtensions();
    return std::find(supported.begin(), supported.end(), extension) != supported.end();
}
