// The two lists of the main window: the playlist sidebar and the track table, table views over
// the working set's models. The track table's own header stays hidden: its shown sections are
// the columns the column layout fits, and the drawn column header above the list reports sorts
// and divider drags. The controller is the working set's host: the selections it asks for go
// through the list coordinator.

#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/MVMainWindowController.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "services/MVThemeManager.h"
#include "ui/tracktable/MVListTableView.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"
#include "ui/tracktable/MVTrackColumnLayout.h"
#include "ui/tracktable/MVTrackListTransition.h"
#include "ui/tracktable/MVTrackTableModel.h"
#include "ui/tracktable/MVTrackTablePresenter.h"

namespace {

constexpr double kIgnoredWidthChange = 0.5;

MVListTableView* makeList(QWidget* parent, const char* objectName, int rowHeight)
{
    auto* table = new MVListTableView(parent);
    table->setObjectName(objectName);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->horizontalHeader()->hide();
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setAttribute(Qt::WA_MacShowFocusRect, false);
    return table;
}

// Accent selection that stays visible when the list is not focused.
void applySelectionColours(QTableView* table)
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

void prepareForReveal(QWidget* view, bool hidden)
{
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(hidden ? 0.0 : 1.0);
    view->setGraphicsEffect(effect);
}

} // namespace

// MARK: - Models and lists

void MVMainWindowController::mv_createTableModels()
{
    if (!m_trackTableModel) {
        m_trackTableModel = new MVTrackTableModel(m_workingSet, trackFiles().shared_from_this(), this);
    }
    if (!m_sidebarModel) {
        m_sidebarModel = new MVPlaylistSidebarModel(m_workingSet, this);
    }
}

void MVMainWindowController::mv_buildPlaylistSidebarList(QWidget* host, bool hiddenForReveal)
{
    mv_createTableModels();
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(8, 10, 8, 10);
    m_sidebarTable = makeList(host, "playlistSidebarTable", MVPlaylistSidebarRowHeight);
    m_sidebarTable->setModel(m_sidebarModel);
    layout->addWidget(m_sidebarTable);
    prepareForReveal(m_sidebarTable, hiddenForReveal);
    applySelectionColours(m_sidebarTable);
}

void MVMainWindowController::mv_buildTrackList(QWidget* host, bool hiddenForReveal)
{
    mv_createTableModels();
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(8, 10, 8, 10);
    layout->setSpacing(0);
    m_trackColumnHeader = new MVTrackColumnHeaderView(host);
    m_trackColumnHeader->setObjectName("trackColumnHeader");
    m_trackColumnHeader->setInterfaceClock(m_interfaceClock);
    m_trackTable = makeList(host, "trackTable", MVTrackTableRowHeight);
    m_trackTable->setModel(m_trackTableModel);
    layout->addWidget(m_trackColumnHeader);
    layout->addWidget(m_trackTable, 1);
    prepareForReveal(m_trackTable, hiddenForReveal);
    applySelectionColours(m_trackTable);
    m_trackListTransition = new MVTrackListTransition(m_interfaceClock, this);
    m_trackListTransition->attachScrollArea(m_trackTable);

    m_trackColumnLayout = new MVTrackColumnLayout(m_trackTable, this);
    connect(m_trackColumnLayout, &MVTrackColumnLayout::headerLayoutNeedsUpdate, this,
        [this] { refreshTrackColumnHeader(); });
    const QPointer<MVTrackColumnLayout> columns(m_trackColumnLayout);
    m_trackColumnHeader->resizeBeganHandler = [columns](int64_t divider) {
        if (columns) {
            columns->beginResizeForDivider(divider);
        }
    };
    m_trackColumnHeader->resizeUpdateHandler = [columns](int64_t divider, double delta) {
        return columns ? columns->updateResizeForDivider(divider, delta) : 0.0;
    };
    m_trackColumnHeader->resizeEndedHandler = [columns](bool didResize) {
        if (columns) {
            columns->endResizeDidResize(didResize);
        }
    };
    m_trackColumnHeader->sortHandler
        = [this](const std::string& identifier) { toggleTrackSortForColumnIdentifier(identifier); };
    m_trackColumnLayout->applyStoredTrackColumnVisibility();

    if (!m_tablePresenter) {
        m_tablePresenter = new MVTrackTablePresenter(m_workingSet, *this, this);
    }
    m_tablePresenter->attachTables(m_sidebarTable, m_trackTable, nullptr);

    // The stored activation preference picks the action: a single click or a double click
    // plays, never both. The selection itself is the presenter's.
    connect(m_trackTable, &QTableView::clicked, this, [this](const QModelIndex&) {
        if (MVStoredTrackPlaybackActivationPreference() == MVTrackPlaybackActivationSingleClick) {
            performTrackTablePrimaryAction();
        }
    });
    connect(m_trackTable, &QTableView::doubleClicked, this, [this](const QModelIndex&) {
        if (MVStoredTrackPlaybackActivationPreference() != MVTrackPlaybackActivationSingleClick) {
            performTrackTableDoubleAction();
        }
    });
}

void MVMainWindowController::mv_applyListSelection(QTableView* table, const MVIndexSet& rows)
{
    m_listCoordinator->mirrorSelectionIntoTable(table, rows);
}

void MVMainWindowController::reloadPlaylistSidebar()
{
    if (!m_sidebarTable || !m_sidebarModel) {
        return;
    }
    m_sidebarModel->reload();
    mv_applyListSelection(m_sidebarTable, playlistSelectionCoordinator().selectionIndexes());
    updatePlaylistSidebarColumnWidth();
}

void MVMainWindowController::reloadTrackTable()
{
    if (!m_trackTable || !m_trackTableModel) {
        return;
    }
    m_trackTableModel->syncVisibleRows();
    mv_applyListSelection(m_trackTable, trackSelectionCoordinator().selectionIndexes());
    refreshTrackColumnHeader();
}

void MVMainWindowController::mv_reloadTrackTableRow(int64_t row)
{
    if (m_preparingForTermination || !m_trackTable || !m_trackTableModel) {
        return;
    }
    if (row < 0 || row >= int64_t(m_visibleTrackItems.size()) || row >= m_trackTableModel->rowCount()) {
        reloadTrackTable();
        return;
    }
    m_trackTableModel->itemsDidChange({m_visibleTrackItems[size_t(row)]});
}

void MVMainWindowController::updatePlaylistSidebarColumnWidth()
{
    if (!m_sidebarTable || !m_sidebarTable->model() || m_sidebarTable->model()->columnCount() == 0) {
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

// MARK: - Columns

void MVMainWindowController::updateTrackTableColumnWidths()
{
    if (m_trackColumnLayout && !m_preparingForTermination) {
        m_trackColumnLayout->requestCoalescedRefit();
    }
}

bool MVMainWindowController::trackColumnHeaderResizeInteractionActive()
{
    return m_trackColumnLayout && m_trackColumnLayout->resizeInteractionActive();
}

void MVMainWindowController::refreshTrackColumnHeader()
{
    if (!m_trackColumnHeader || !m_trackColumnLayout) {
        return;
    }
    m_trackColumnHeader->setColumnDescriptors(m_trackColumnLayout->headerDescriptors(
        m_workingSet.selectedPlaylistTrackSortColumnIdentifier(), m_workingSet.selectedPlaylistTrackSortDirection()));
}

QWidget* MVMainWindowController::listCoordinatorWindow() const
{
    return window();
}

// MARK: - Working set host

MVIndexSet MVMainWindowController::workingSetSelectedTrackRows() const
{
    return m_listCoordinator->trackSelectionCoordinator().selectionIndexes();
}

void MVMainWindowController::workingSetApplyProgrammaticPlaylistSelection(const MVIndexSet& indexes, int64_t activeRow)
{
    applyProgrammaticPlaylistSelectionIndexes(indexes, activeRow, false);
}

void MVMainWindowController::workingSetClearProgrammaticTrackSelection(int64_t playlistIndex)
{
    clearProgrammaticTrackSelectionForPlaylistAtIndex(playlistIndex, false);
}

void MVMainWindowController::workingSetApplyTrackSelection(
    const MVIndexSet& rows, int64_t activeRow, int64_t manualTrackIndex, int64_t playlistIndex)
{
    const MVTableListSelectionUpdate update
        = applyProgrammaticTrackSelectionIndexes(rows, activeRow, playlistIndex, false);
    applyResolvedTrackSelectionUpdate(update, manualTrackIndex, playlistIndex);
}

void MVMainWindowController::workingSetLoadTrack(int64_t trackIndex, int64_t playlistIndex)
{
    loadTrackAtIndexAsync(trackIndex, playlistIndex, true, true, nullptr);
}
