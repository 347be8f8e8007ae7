#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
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

namespace {

constexpr double kMinimumSidebarNameColumnWidth = 160;
constexpr double kIgnoredWidthChange = 0.5;

QTableWidget* makeList(QWidget* parent, const char* objectName, int columns)
{
    auto* table = new QTableWidget(0, columns, parent);
    table->setObjectName(objectName);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(28);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setAttribute(Qt::WA_MacShowFocusRect, false);
    return table;
}

QString qString(const std::string& text)
{
    return QString::fromStdString(text);
}

// Accent selection that stays visible when the list is not focused.
void applySelectionColours(QTableWidget* table)
{
    const MVThemeColor& accent = MVThemeManager::sharedManager().accentColor();
    QPalette palette = table->palette();
    const QColor selection = QColor::fromRgbF(float(accent.red), float(accent.green), float(accent.blue));
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, selection);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Base, Qt::transparent);
    }
    table->setPalette(palette);
}

void selectRows(QTableWidget* table, const MVIndexSet& rows)
{
    table->clearSelection();
    for (int64_t row : rows) {
        if (row < table->rowCount()) {
            table->selectionModel()->select(
                table->model()->index(int(row), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
}

// The texts of the track table's catalog columns "track-name" and "track-duration"; the title
// reads the item's file from the cache, never from the file system.
void fillTrackRow(QTableWidget* table, int row, const MVPlaylistItemPtr& item, MVTrackResolvedFileCache& files)
{
    table->setItem(row, 0,
        new QTableWidgetItem(qString(MVTrackDisplayTitleWithMissingMark(item.get(), files.fileURLForItem(item)))));
    auto* time = new QTableWidgetItem(qString(MVTrackDisplayDuration(item.get())));
    time->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, 1, time);
}

void prepareForReveal(QWidget* view, bool hidden)
{
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(hidden ? 0.0 : 1.0);
    view->setGraphicsEffect(effect);
}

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
        MVStartupProfilerMeasure("MVMainWindowController.buildInterface.configureSidebarPanel", [&] {
            auto* layout = new QVBoxLayout(sidebarHost);
            layout->setContentsMargins(8, 10, 8, 10);
            m_sidebarTable = makeList(sidebarHost, "playlistSidebarTable", 1);
            m_sidebarTable->horizontalHeader()->hide();
            m_sidebarTable->setHorizontalHeaderLabels({QStringLiteral("sidebar-name")});
            layout->addWidget(m_sidebarTable);
            prepareForReveal(m_sidebarTable, reveal);
            connect(
                m_sidebarTable, &QTableWidget::cellClicked, this, [this](int row, int) { mv_playlistClicked(row); });
        });
        MVStartupProfilerMeasure("MVMainWindowController.buildInterface.configureLibraryPanel", [&] {
            auto* layout = new QVBoxLayout(libraryHost);
            layout->setContentsMargins(8, 10, 8, 10);
            m_trackTable = makeList(libraryHost, "trackTable", 2);
            m_trackTable->horizontalHeader()->setStretchLastSection(false);
            m_trackTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
            m_trackTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
            m_trackTable->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            layout->addWidget(m_trackTable);
            prepareForReveal(m_trackTable, reveal);
            connect(
                m_trackTable, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { mv_trackActivated(row); });
            connect(m_trackTable, &QTableWidget::cellClicked, this, [this](int row, int) {
                applyProgrammaticTrackSelectionRow(row, MVNotFound, selectedPlaylistIndex(), false);
            });
            connect(m_trackTable->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this](int section) { mv_trackHeaderClicked(section); });
        });
        observeListViewportFrameChanges();
        configureControlPanel(controlHost);
        m_listCoordinator->attachTables(m_sidebarTable, m_trackTable);
        // Widgets added to a shown window would otherwise appear a turn later.
        for (QWidget* view : std::initializer_list<QWidget*>{m_sidebarTable, m_trackTable, m_titleLabel,
                 m_controlPanelViews.analysisRow.data(), m_statusLabel,
                 m_controlPanelViews.utilityButtonsGridView.data(), m_controlPanelViews.bottomRow.data(),
                 m_controlPanelViews.coverArtworkContainerView.data(), m_controlPanelViews.timelineRow.data()}) {
            if (view != nullptr) {
                view->show();
            }
        }
        m_hasCompletedFullInterfaceAssembly = true;
        MVStartupProfilerMeasure("MVMainWindowController.completeDeferredInterfaceAssembly.applyAccentTheme", [&] {
            applySelectionColours(m_sidebarTable);
            applySelectionColours(m_trackTable);
        });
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
                m_trackTable->setHorizontalHeaderLabels(
                    {qString(MVLocalizedPair("标题", "Title")), qString(MVLocalizedPair("时长", "Time"))});
            });
        MVStartupProfilerMeasure(
            "MVMainWindowController.completeDeferredInterfaceAssembly.updatePlaybackTimelineTimerState",
            [&] { updatePlaybackTimelineTimerState(); });
    });
}

void MVMainWindowController::reloadPlaylistSidebar()
{
    if (!m_sidebarTable) {
        return;
    }
    const QSignalBlocker blocker(m_sidebarTable);
    m_sidebarTable->setRowCount(int(m_playlists.size()));
    for (size_t index = 0; index < m_playlists.size(); ++index) {
        auto* item = new QTableWidgetItem(qString(m_playlists[index]->name()));
        m_sidebarTable->setItem(int(index), 0, item);
    }
    selectRows(m_sidebarTable, playlistSelectionCoordinator().selectionIndexes());
    updatePlaylistSidebarColumnWidth();
}

void MVMainWindowController::reloadTrackTable()
{
    if (!m_trackTable) {
        return;
    }
    const QSignalBlocker blocker(m_trackTable);
    m_trackTable->setRowCount(int(m_visibleTrackItems.size()));
    for (size_t row = 0; row < m_visibleTrackItems.size(); ++row) {
        fillTrackRow(m_trackTable, int(row), m_visibleTrackItems[row], trackFiles());
    }
    selectRows(m_trackTable, trackSelectionCoordinator().selectionIndexes());
}

void MVMainWindowController::mv_reloadTrackTableRow(int64_t row)
{
    if (m_preparingForTermination || !m_trackTable) {
        return;
    }
    if (row < 0 || row >= int64_t(m_visibleTrackItems.size()) || row >= m_trackTable->rowCount()) {
        reloadTrackTable();
        return;
    }
    const QSignalBlocker blocker(m_trackTable);
    fillTrackRow(m_trackTable, int(row), m_visibleTrackItems[size_t(row)], trackFiles());
}

void MVMainWindowController::updatePlaylistSidebarColumnWidth()
{
    if (!m_sidebarTable || m_sidebarTable->columnCount() == 0) {
        return;
    }
    double available = m_sidebarTable->viewport()->width();
    if (available <= 0) {
        available = m_sidebarTable->width();
    }
    const MVSidebarColumnWidths widths = MVPlaylistSidebarColumnWidthsForAvailableWidth(available);
    if (std::abs(m_sidebarTable->columnWidth(0) - widths.column) > kIgnoredWidthChange) {
        m_sidebarTable->setColumnWidth(0, int(widths.column));
    }
}

bool MVMainWindowController::isAudioFileURL(const MVURL& url)
{
    const std::string extension = MVNormalizedAudioExtension(url.pathExtension());
    const auto& supported = MVSupportedPlayableMediaFilenameExtensions();
    return std::find(supported.begin(), supported.end(), extension) != supported.end();
}
