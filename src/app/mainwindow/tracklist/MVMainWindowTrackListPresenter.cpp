// The track list's panel, table, columns, sort and cross-fade, and the table presenter's host:
// selection changes of the sidebar and the track table go through the list coordinator and the
// selection it was given; the click and double-click actions; the commit of an edited note. The
// table's own header stays hidden: its shown sections are the columns the column layout fits,
// and the drawn column header above the list reports sorts and divider drags.

#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"

#include <QHeaderView>
#include <QPalette>

#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionRowOperations.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "services/MVThemeManager.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "ui/controls/MVOverlayScrollerView.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/mainwindow/MVLibraryPanel.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/tracktable/MVListTableView.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"
#include "ui/tracktable/MVTableListDragCoordinator.h"
#include "ui/tracktable/MVTableListDropSupport.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"
#include "ui/tracktable/MVTrackColumnLayout.h"
#include "ui/tracktable/MVTrackListTransition.h"
#include "ui/tracktable/MVTrackResolvedFileCache.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace {

std::optional<std::string> columnIdentifierForSortColumn(int64_t column)
{
    switch (column) {
    case MVTrackSortColumnTitle:
        return MVTrackNameColumnIdentifier;
    case MVTrackSortColumnDuration:
        return MVTrackDurationColumnIdentifier;
    default:
        return std::nullopt;
    }
}

void configureTrackRows(QTableView* table, int rowHeight)
{
    table->setWordWrap(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
}

// Accent selection that stays visible when the list is not focused.
void applyTrackSelectionColours(QTableView* table)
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

} // namespace

MVMainWindowTrackListPresenter::MVMainWindowTrackListPresenter(MVMainWindowTrackListPresenterHost& host,
    const MVWindowTermination& termination, MVPlaylistWorkingSet& workingSet, MVPlaybackSession& playbackSession,
    MVPlaylistCommands& commands, MVMainWindowListCoordinator& listCoordinator, MVTrackListSelection& selection,
    QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_termination(termination)
    , m_workingSet(workingSet)
    , m_playbackSession(playbackSession)
    , m_commands(commands)
    , m_listCoordinator(listCoordinator)
    , m_selection(selection)
    // The track table model refreshes the rows of each item whose file becomes known.
    , m_trackFiles(MVTrackResolvedFileCache::create())
{
    m_trackTableModel = new MVTrackTableModel(m_workingSet, m_trackFiles, this);
    // What plays changed: the mark moves at once. Inside a batch whose changes are still held
    // the model's rows are not yet the working set's; the refresh that ends the batch moves it.
    m_playingObservation = m_playbackSession.observePlaying([this] {
        if (!m_workingSet.hasChangesWaitingForBatch()) {
            refreshNowPlayingMark();
        }
    });
}

MVMainWindowTrackListPresenter::~MVMainWindowTrackListPresenter() = default;

void MVMainWindowTrackListPresenter::configureLibraryPanelShell(QWidget* contentView)
{
    if (contentView == nullptr || m_libraryPanel) {
        return;
    }
    QPointer<MVMainWindowTrackListPresenter> weak(this);
    MVLibraryPanelActions actions;
    actions.resizeUpdate = [weak](int64_t divider, double delta) {
        return weak && weak->m_trackColumnLayout ? weak->m_trackColumnLayout->updateResizeForDivider(divider, delta)
                                                 : 0.0;
    };
    actions.selectionCoordinator = [weak]() -> std::shared_ptr<MVListSelectionCoordinator> {
        return weak ? weak->m_listCoordinator.sharedTrackSelectionCoordinator() : nullptr;
    };
    actions.hidesDeferredContentForReveal
        = [weak] { return weak && weak->m_host.trackListHidesDeferredContentForReveal(); };
    // The stored activation preference picks the action when a click arrives: a single click or
    // a double click plays, never both. The selection itself is the table presenter's.
    actions.updateActivationBehavior = [weak](MVContextMenuTableView* table) {
        if (!weak || table == nullptr) {
            return;
        }
        connect(table, &QTableView::clicked, weak.data(), [weak](const QModelIndex&) {
            if (weak && MVStoredTrackPlaybackActivationPreference() == MVTrackPlaybackActivationSingleClick) {
                weak->performTrackTablePrimaryAction();
            }
        });
        connect(table, &QTableView::doubleClicked, weak.data(), [weak](const QModelIndex&) {
            if (weak && MVStoredTrackPlaybackActivationPreference() != MVTrackPlaybackActivationSingleClick) {
                weak->performTrackTableDoubleAction();
            }
        });
    };
    // The table gets its model (and with it its columns) only here, from the stored set.
    actions.applyStoredTrackColumnVisibility = [weak] {
        if (!weak || !weak->m_libraryPanel) {
            return;
        }
        MVContextMenuTableView* table = weak->m_libraryPanel->views().trackTableView;
        if (table == nullptr) {
            return;
        }
        if (table->model() != weak->m_trackTableModel) {
            configureTrackRows(table, MVTrackTableRowHeight);
            table->setModel(weak->m_trackTableModel);
        }
        weak->m_trackTable = table;
        if (!weak->m_trackColumnLayout) {
            weak->m_trackColumnLayout = new MVTrackColumnLayout(table, weak.data());
            connect(weak->m_trackColumnLayout, &MVTrackColumnLayout::headerLayoutNeedsUpdate, weak.data(), [weak] {
                if (weak) {
                    weak->refreshTrackColumnHeader();
                }
            });
        }
        weak->m_trackColumnLayout->applyStoredTrackColumnVisibility();
    };
    actions.makeTableView = []() -> MVContextMenuTableView* { return new MVListTableView(); };
    actions.contextMenu = [weak]() -> QMenu* { return weak ? weak->m_host.trackListTrackContextMenu() : nullptr; };
    m_libraryPanel = new MVLibraryPanel(contentView, std::move(actions));
    m_libraryPanel->configureShellIfNeeded();
}

void MVMainWindowTrackListPresenter::buildTrackList(QWidget* host)
{
    if (!m_libraryPanel) {
        configureLibraryPanelShell(host);
    }
    if (!m_libraryPanel) {
        return;
    }
    m_libraryPanel->configureDeferredContentIfNeeded();
    const MVLibraryPanelViews& views = m_libraryPanel->views();
    if (views.trackTableView == nullptr || m_trackColumnHeader) {
        return;
    }
    m_trackTable = views.trackTableView.data();
    applyTrackSelectionColours(m_trackTable);
    const std::shared_ptr<MVInterfaceClock> clock = m_host.trackListInterfaceClock();
    m_trackColumnHeader = views.trackColumnHeaderView.data();
    m_trackColumnHeader->setInterfaceClock(clock);
    if (MVWheelSmoothScrollView* scroll = views.trackScrollView) {
        scroll->overlayScrollerView()->setInterfaceClock(clock);
    }
    connect(m_trackColumnHeader, &MVTrackColumnHeaderView::sortRequested, this,
        &MVMainWindowTrackListPresenter::toggleTrackSortForColumnIdentifier);
    connect(m_trackColumnHeader, &MVTrackColumnHeaderView::resizeBegan, this, [this](int64_t divider) {
        if (m_trackColumnLayout) {
            m_trackColumnLayout->beginResizeForDivider(divider);
        }
    });
    connect(m_trackColumnHeader, &MVTrackColumnHeaderView::resizeEnded, this, [this](bool didResize) {
        if (m_trackColumnLayout) {
            m_trackColumnLayout->endResizeDidResize(didResize);
        }
    });
    // The cross-fade lays its picture over the whole list, scroll view included.
    m_trackListTransition = new MVTrackListTransition(clock, this);
    m_trackListTransition->attachScrollArea(views.trackScrollView);
    if (QWidget* picture = m_trackListTransition->overlayView(); picture && views.trackHeaderGlassOverlayView) {
        // Directly in front of the list, behind the header band.
        picture->stackUnder(views.trackHeaderGlassOverlayView);
    }
    if (!m_tablePresenter) {
        m_tablePresenter = new MVTrackTablePresenter(m_workingSet, *this, this);
    }
    m_tablePresenter->attachTables(m_playlistSidebarTable.data(), m_trackTable, nullptr);
    refreshTrackColumnHeader();
}

MVWheelSmoothScrollView* MVMainWindowTrackListPresenter::trackScrollView() const
{
    return m_libraryPanel ? m_libraryPanel->views().trackScrollView.data() : nullptr;
}

void MVMainWindowTrackListPresenter::reloadTrackTable()
{
    if (!m_trackTable || !m_trackTableModel) {
        return;
    }
    // A selection put ahead of the rows goes into the table's now that they are told.
    m_listCoordinator.trackSelectionCoordinator().settleWithView();
    refreshTrackColumnHeader();
}

void MVMainWindowTrackListPresenter::redrawTrackTableTexts()
{
    if (m_trackTableModel) {
        m_trackTableModel->refreshAllRowTexts();
    }
}

void MVMainWindowTrackListPresenter::refreshNowPlayingMark()
{
    if (!m_trackTableModel) {
        return;
    }
    // The model marks the rows of that very item while its playlist is shown; a detached item
    // stands in no row.
    const MVPlaylistItemPtr playing = m_playbackSession.detachedItem() ? nullptr : m_playbackSession.playingItem();
    if (!playing && !m_playbackSession.detachedItem() && !m_playbackSession.playingPlaylistID().empty()) {
        // What plays was replaced and the session has yet to find it again (a merge told later):
        // the model has moved the mark onto the successor already, so it stays.
        return;
    }
    m_trackTableModel->setNowPlayingItem(playing, m_playbackSession.playingPlaylistID());
}

void MVMainWindowTrackListPresenter::updateTrackTableColumnWidths()
{
    if (m_trackColumnLayout && !m_termination.isPreparing()) {
        m_trackColumnLayout->requestCoalescedRefit();
        emit trackColumnsRefitted();
    }
}

bool MVMainWindowTrackListPresenter::trackColumnHeaderResizeInteractionActive() const
{
    return m_trackColumnLayout && m_trackColumnLayout->resizeInteractionActive();
}

void MVMainWindowTrackListPresenter::refreshTrackColumnHeader()
{
    if (!m_trackColumnHeader || !m_trackColumnLayout) {
        return;
    }
    m_trackColumnHeader->setColumnDescriptors(m_trackColumnLayout->headerDescriptors(
        m_workingSet.selectedPlaylistTrackSortColumnIdentifier(), m_workingSet.selectedPlaylistTrackSortDirection()));
}

void MVMainWindowTrackListPresenter::applyAccentToListSelections()
{
    if (m_trackTable) {
        applyTrackSelectionColours(m_trackTable);
    }
    presenterRefreshVisibleSelectionAppearance(m_playlistSidebarTable.data());
    presenterRefreshVisibleSelectionAppearance(m_trackTable);
}

void MVMainWindowTrackListPresenter::performTrackListTransitionWithBlock(const std::function<void()>& block)
{
    if (!block) {
        return;
    }
    if (!m_trackListTransition) {
        block();
        return;
    }
    m_trackListTransition->performWithBlock(
        block, m_host.trackListWindowWasPresented() && !m_termination.isPreparing());
}

void MVMainWindowTrackListPresenter::performTrackTablePrimaryAction()
{
    // The second click of a double click fires this again: it plays once.
    if (m_listCoordinator.shouldIgnorePrimaryTrackActivationForCurrentEvent()
        || m_listCoordinator.shouldIgnoreTrackActivationForClickedColumnInTableView(m_trackTable)) {
        return;
    }
    const int64_t row = m_listCoordinator.resolvedActivatedRowForTrackTableView(m_trackTable);
    if (row >= 0 && row != MVNotFound) {
        handleTrackRowPrimaryActivationRequestForRow(row);
    }
}

void MVMainWindowTrackListPresenter::performTrackTableDoubleAction()
{
    if (m_listCoordinator.shouldIgnoreTrackActivationForClickedColumnInTableView(m_trackTable)) {
        return;
    }
    const int64_t row = m_listCoordinator.resolvedActivatedRowForTrackTableView(m_trackTable);
    if (row >= 0 && row != MVNotFound) {
        handleTrackRowSecondaryActivationRequestForRow(row);
    }
}

bool MVMainWindowTrackListPresenter::commitTrackNote(const std::optional<std::string>& note,
    const std::string& playlistIdentifier, int64_t row, const MVPlaylistItemPtr& pinnedItem)
{
    if (m_termination.isPreparing() || !m_tablePresenter) {
        return false;
    }
    return m_tablePresenter->commitTrackNote(note, playlistIdentifier, row, pinnedItem);
}

void MVMainWindowTrackListPresenter::setTrackSortForPlaylist(
    const MVPlaylistPtr& playlist, int64_t column, int64_t direction)
{
    const MVTrackSortDirection sortDirection = direction > 0
        ? MVTrackSortDirectionAscending
        : (direction < 0 ? MVTrackSortDirectionDescending : MVTrackSortDirectionNone);
    m_workingSet.sortState().setColumnIdentifier(columnIdentifierForSortColumn(column), sortDirection, playlist.get());
}

bool MVMainWindowTrackListPresenter::selectedPlaylistHasActiveTrackSort() const
{
    return m_workingSet.selectedPlaylistHasActiveTrackSort();
}

std::optional<std::string> MVMainWindowTrackListPresenter::selectedPlaylistTrackSortColumnIdentifier() const
{
    return m_workingSet.selectedPlaylistTrackSortColumnIdentifier();
}

MVTrackSortDirection MVMainWindowTrackListPresenter::selectedPlaylistTrackSortDirection() const
{
    return m_workingSet.selectedPlaylistTrackSortDirection();
}

void MVMainWindowTrackListPresenter::toggleTrackSortForColumnIdentifier(const std::string& column)
{
    if (column.empty() || !m_workingSet.selectedPlaylist()) {
        return;
    }
    // Through the model: the same rows in another order move as a layout change, so the
    // table's selection and an open editor follow their items. The working set answers where
    // the selected items are now, which the window's track selection takes.
    const MVTrackSelectionSnapshot selection = m_workingSet.trackSelectionSnapshotForVisibleRows(
        m_listCoordinator.trackSelectionCoordinator().selectionIndexes(), m_selection.currentTrackIndex());
    const int section = MVTrackTableModel::sectionForColumnIdentifier(column);
    const std::optional<MVTrackSelectionRows> rows = m_trackTableModel && section >= 0
        ? m_trackTableModel->toggleSortForSection(section, selection)
        : m_workingSet.toggleTrackSortForColumnIdentifier(column, selection);
    if (rows) {
        const MVTableListSelectionUpdate update
            = m_selection.applyProgrammaticTrackSelectionIndexes(rows->rows, rows->activeRow, rows->playlistIndex);
        m_selection.applyResolvedTrackSelectionUpdate(update, rows->manualTrackIndex, rows->playlistIndex);
    }
    // The counts did not change: the lists need new rows, not a re-validated selection.
    emit playlistSidebarReloadRequested();
    reloadTrackTable();
    m_host.trackListRefreshInterface(false);
}

MVListSelectionCoordinator* MVMainWindowTrackListPresenter::presenterSelectionCoordinator(const QTableView* table)
{
    return m_listCoordinator.selectionCoordinatorForTableView(table);
}

std::optional<MVTableListSelectionUpdate> MVMainWindowTrackListPresenter::presenterSelectionUpdate(
    const QTableView* table, int64_t fallbackActiveRow, const MVIndexSet& previousRows)
{
    return m_listCoordinator.selectionUpdateForTableView(table, fallbackActiveRow, previousRows);
}

bool MVMainWindowTrackListPresenter::presenterIsApplyingTableSelection() const
{
    // The table's selection moved with rows the model inserted, removed, moved or rearranged:
    // the window's selection follows the same rows itself (the list coordinator), or is put by
    // the command that changed the playlists.
    const QTableView* sidebar = m_playlistSidebarTable.data();
    const auto* playlists
        = sidebar != nullptr ? qobject_cast<const MVPlaylistSidebarModel*>(sidebar->model()) : nullptr;
    return m_listCoordinator.isApplyingTableSelection() || m_termination.isPreparing()
        || (m_trackTableModel && m_trackTableModel->isChangingRows())
        || (playlists != nullptr && playlists->isChangingRows());
}

void MVMainWindowTrackListPresenter::presenterReloadTrackTableAndRefresh()
{
    // The refresh of the selections reloads the table with them.
    m_selection.refreshSelections();
    m_host.trackListRefreshInterface(true);
}

void MVMainWindowTrackListPresenter::presenterRefreshInterface()
{
    if (m_termination.isPreparing()) {
        return;
    }
    // Moved by a change of the playlists: the one refresh after the change shows it.
    if (m_workingSet.isTellingOrHoldingChanges()) {
        m_host.trackListRefreshInterface(true);
        return;
    }
    emit trackSelectionPresentationChanged();
}

void MVMainWindowTrackListPresenter::scrollTrackRowIntoView(int64_t row)
{
    if (m_trackTable && m_trackTable->model() != nullptr && row != MVNotFound && row >= 0
        && row < m_trackTable->model()->rowCount()) {
        m_trackTable->scrollTo(m_trackTable->model()->index(int(row), 0));
    }
}

void MVMainWindowTrackListPresenter::presenterReloadItems(const std::vector<MVPlaylistItemPtr>& items)
{
    if (m_trackTableModel) {
        m_trackTableModel->itemsDidChange(items);
    }
}

bool MVMainWindowTrackListPresenter::presenterTrackTableShowsNotesColumn() const
{
    if (!m_trackTable) {
        return false;
    }
    const int section = MVTrackTableModel::sectionForColumnIdentifier(MVTrackNotesColumnIdentifier);
    return section >= 0 && !m_trackTable->isColumnHidden(section);
}

void MVMainWindowTrackListPresenter::presenterPerformOnNextTurn(std::function<void()> block)
{
    const QPointer<MVMainWindowTrackListPresenter> weak(this);
    MVDispatchQueue::main()->async([weak, block = std::move(block)] {
        if (weak && !weak->m_termination.isPreparing() && block) {
            block();
        }
    });
}
