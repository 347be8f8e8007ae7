/*
 * Builds the playlist sidebar in two stages, the panel shell with its buttons and later the table
 * with its model, and then keeps rows, column width, colours and button states up to date.
 * Activating a playlist goes through the host, which presents the new selection, with a track list
 * transition when the shown playlist changes. The presenter also owns the start-up fade of the
 * Temporary playlist's row, answering its questions through a hooks object and running its
 * attempts on the interface clock. Calls made before the shell or the table exists mostly return
 * without effect.
 */
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <algorithm>
#include <cmath>

#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/sidebar/MVInitialPlaylistSelectionAnimation.h"
#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"
#include "platform/MVNotFound.h"
#include "services/MVThemeManager.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVInterfaceClock.h"
#include "ui/controls/MVOverlayScrollerView.h"
#include "ui/controls/MVWheelSmoothScrollView.h"
#include "ui/mainwindow/MVSidebarPanel.h"
#include "ui/tracktable/MVListTableView.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"
#include "ui/tracktable/MVTrackTablePresenter.h"

namespace {

// The name column does not get narrower than this, even when the sidebar does.
constexpr double kMinimumSidebarNameColumnWidth = 160;
constexpr double kIgnoredWidthChange = 0.5;

} // namespace

// The first width is for the column, the second is the whole available width without the minimum:
// 240.9 gives 240 and 240, while 120.7 gives 160 and 120. NaN, infinite and negative widths count
// as 0, which gives 160 and 0.
MVSidebarColumnWidths MVPlaylistSidebarColumnWidthsForAvailableWidth(double available)
{
    if (!std::isfinite(available) || available < 0) {
        available = 0;
    }
    const double whole = std::floor(available);
    return {std::max(whole, kMinimumSidebarNameColumnWidth), whole};
}

// The start-up fade's questions, answered by the presenter while it lives.
class MVMainWindowSidebarPresenter::InitialSelectionHooks final : public MVInitialPlaylistSelectionAnimationHooks {
public:
    explicit InitialSelectionHooks(MVMainWindowSidebarPresenter* presenter)
        : m_presenter(presenter)
    {
    }

    int64_t temporaryPlaylistIndex() const override
    {
        // Once the presenter is gone there is no index, which makes the animation's validity check
        // fail.
        return m_presenter ? m_presenter->m_workingSet.temporaryPlaylistIndex() : MVNotFound;
    }
    int64_t selectedPlaylistIndex() const override
    {
        return m_presenter ? m_presenter->m_workingSet.selectedPlaylistIndex() : MVNotFound;
    }
    std::set<int64_t> playlistCoordinatorSelection() const override
    {
        return m_presenter ? m_presenter->m_listCoordinator.playlistSelectionCoordinator().selectionIndexes()
                           : std::set<int64_t>{};
    }
    std::set<int64_t> sidebarSelectedRows() const override
    {
        std::set<int64_t> rows;
        // A missing table or selection model gives an empty set, which the animation reads as a
        // row not selected yet and tries again.
        if (QTableView* table = this->table(); table != nullptr && table->selectionModel() != nullptr) {
            for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
                rows.insert(index.row());
            }
        }
        return rows;
    }
    void setSidebarPendingSelectionAnimationStyle(int64_t style) override
    {
        if (m_presenter) {
            m_presenter->m_listCoordinator.playlistSelectionCoordinator().setPendingSelectionAnimationStyle(style);
        }
    }
    bool sidebarRowIsOnScreen(int64_t row) const override
    {
        QTableView* table = this->table();
        QWidget* window = m_presenter ? m_presenter->m_host.sidebarPresenterWindow() : nullptr;
        if (table == nullptr || window == nullptr) {
            return false;
        }
        // The range check comes before the row is narrowed to int for the model index below.
        if (!table->isVisible() || window->isMinimized() || !table->model() || row < 0
            || row >= table->model()->rowCount()) {
            return false;
        }
        // visualRect is in viewport coordinates, so it can be compared with the viewport's own
        // rectangle. A partly visible row counts as on screen; one scrolled out of view does not.
        const QRect rect = table->visualRect(table->model()->index(int(row), 0));
        return !rect.isEmpty() && rect.intersects(table->viewport()->rect());
    }
    // A missing presenter counts as terminating, so no further attempt is queued or carried out.
    bool preparingForTermination() const override { return !m_presenter || m_presenter->m_termination.isPreparing(); }
    bool hasContentView() const override
    {
        return m_presenter && m_presenter->m_host.sidebarPresenterWindow() != nullptr && table() != nullptr;
    }
    void layoutContentForSelectionAnimation() override
    {
        if (m_presenter && m_presenter->m_host.sidebarPresenterWindow() != nullptr) {
            m_presenter->m_host.sidebarPresenterLayoutListsForSelectionAnimation();
        }
    }
    void prepareSelectionFade(int64_t row) override
    {
        if (m_presenter) {
            m_presenter->m_host.sidebarPresenterPrepareSelectionFade(table(), row);
        }
    }
    void animateSelectionFade(int64_t row) override
    {
        if (m_presenter) {
            // Cleared before the host starts the fade, so that the panel's
            // pendingInitialSelectionAnimation callback already answers no while the fade is being
            // set up.
            m_presenter->m_pendingInitialTemporaryPlaylistSelectionAnimation = false;
            m_presenter->m_host.sidebarPresenterAnimateSelectionFade(table(), row);
        }
    }
    void refreshVisibleSelectionAppearance() override
    {
        if (!m_presenter) {
            return;
        }
        // Dropped: the selection is drawn as it is.
        m_presenter->m_pendingInitialTemporaryPlaylistSelectionAnimation = false;
        if (QTableView* table = this->table()) {
            m_presenter->m_host.sidebarPresenterRefreshVisibleSelectionAppearance(table);
        }
    }

private:
    QTableView* table() const { return m_presenter ? m_presenter->m_sidebarTable.data() : nullptr; }

    // Turns null when the presenter is destroyed, so a late call from the animation finds nothing
    // instead of a dangling pointer.
    QPointer<MVMainWindowSidebarPresenter> m_presenter;
};

// Keeps the parts of the start-up fade alive together. The animation holds the hooks only weakly,
// so without the owner here they would vanish at once and every attempt would do nothing.
struct MVMainWindowSidebarPresenter::InitialSelection {
    std::shared_ptr<InitialSelectionHooks> hooks;
    std::unique_ptr<MVInitialPlaylistSelectionAnimation> animation;
    // The queued attempt, and the one before it (whose handler may be what queued this one).
    std::unique_ptr<MVInterfaceTimer> timer;
    std::unique_ptr<MVInterfaceTimer> previousTimer;
};

namespace {

// Fixed heights and no wrapping keep the rows alike, whatever the length of a name.
void configureListRows(QTableView* table, int rowHeight)
{
    table->setWordWrap(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
}

} // namespace

// The activation signal carries the index shown before the click, so it is connected to the
// three-argument overload; the shorter one would read the working set's index at the time of the
// call instead.
MVMainWindowSidebarPresenter::MVMainWindowSidebarPresenter(MVMainWindowSidebarPresenterHost& host,
    const MVWindowTermination& termination, MVPlaylistWorkingSet& workingSet,
    MVMainWindowListCoordinator& listCoordinator, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_termination(termination)
    , m_workingSet(workingSet)
    , m_listCoordinator(listCoordinator)
    , m_sidebarModel(new MVPlaylistSidebarModel(workingSet, this))
{
    // A right-click on a playlist row shows it.
    connect(&m_listCoordinator, &MVMainWindowListCoordinator::playlistActivationRequested, this,
        qOverload<int64_t, bool, int64_t>(&MVMainWindowSidebarPresenter::activatePlaylistAtIndex));
}

MVMainWindowSidebarPresenter::~MVMainWindowSidebarPresenter() = default;

// First stage, done once: a second call, or one without a content view, changes nothing. The table
// comes later, from configurePlaylistSidebarList.
void MVMainWindowSidebarPresenter::configureSidebarPanelShell(
    QWidget* contentView, std::shared_ptr<MVMainWindowTrackSearchState> searchState)
{
    if (contentView == nullptr || m_sidebarPanel) {
        return;
    }
    // The panel keeps these callbacks, so they hold the presenter weakly and give an empty answer
    // once it is gone.
    QPointer<MVMainWindowSidebarPresenter> weak(this);
    MVSidebarPanelActions actions;
    actions.hoverHelp = [weak](QWidget* view, const std::optional<std::string>& text) {
        if (weak) {
            weak->m_host.sidebarPresenterSetHoverHelpText(view, text);
        }
    };
    actions.selectionCoordinator = [weak]() -> std::shared_ptr<MVListSelectionCoordinator> {
        return weak ? weak->m_listCoordinator.sharedPlaylistSelectionCoordinator() : nullptr;
    };
    actions.pendingInitialSelectionAnimation
        = [weak] { return weak && weak->m_pendingInitialTemporaryPlaylistSelectionAnimation; };
    actions.hidesDeferredContentForReveal
        = [weak] { return weak && weak->m_host.sidebarPresenterHidesDeferredContentForReveal(); };
    actions.makeTableView = []() -> MVContextMenuTableView* { return new MVListTableView(); };
    // The window rebuilds the list's menu each time it opens.
    actions.contextMenu = [weak]() -> QMenu* { return weak ? weak->m_host.sidebarPresenterContextMenu() : nullptr; };
    m_sidebarPanel = new MVSidebarPanel(contentView, std::move(searchState), std::move(actions));
    // The shell has to exist before the views are read, since the buttons connected below come
    // from it.
    m_sidebarPanel->configureShellIfNeeded();
    const MVSidebarPanelViews& views = m_sidebarPanel->views();
    connect(views.createPlaylistButton, &QToolButton::clicked, this,
        &MVMainWindowSidebarPresenter::createPlaylistRequested);
    connect(views.renamePlaylistButton, &QToolButton::clicked, this,
        &MVMainWindowSidebarPresenter::renamePlaylistRequested);
    connect(views.deletePlaylistButton, &QToolButton::clicked, this,
        &MVMainWindowSidebarPresenter::deletePlaylistRequested);
    connect(views.addTracksButton, &QToolButton::clicked, this, &MVMainWindowSidebarPresenter::addTracksRequested);
    // Kept for updateActionButtonsEnabled, which then needs no access to the panel.
    m_sidebarPanelViews.createPlaylistButton = views.createPlaylistButton.data();
    m_sidebarPanelViews.renamePlaylistButton = views.renamePlaylistButton.data();
    m_sidebarPanelViews.deletePlaylistButton = views.deletePlaylistButton.data();
    m_sidebarPanelViews.addTracksButton = views.addTracksButton.data();
}

// Second stage: has the panel create its deferred content and attaches the model to the table. It
// does nothing before configureSidebarPanelShell has run.
void MVMainWindowSidebarPresenter::configurePlaylistSidebarList()
{
    if (!m_sidebarPanel) {
        return;
    }
    m_sidebarPanel->configureDeferredContentIfNeeded();
    MVContextMenuTableView* table = m_sidebarPanel->views().playlistSidebarTableView;
    // The same table is set up only once; if the panel comes to hold a different one, that one is
    // configured from the start.
    if (table == nullptr || m_sidebarTable == table) {
        return;
    }
    configureListRows(table, MVPlaylistSidebarRowHeight);
    table->setModel(m_sidebarModel);
    // Has to be stored before the colours are applied, because applyAccentToSelectionColours
    // returns early without a table.
    m_sidebarTable = table;
    if (MVWheelSmoothScrollView* scroll = m_sidebarPanel->views().playlistSidebarScrollView) {
        scroll->overlayScrollerView()->setInterfaceClock(m_host.sidebarPresenterInterfaceClock());
    }
    applyAccentToSelectionColours();
    // Told last, so listeners receive a table that already has its model, row height and colours.
    emit playlistSidebarTableDidChange(table);
}

MVWheelSmoothScrollView* MVMainWindowSidebarPresenter::playlistSidebarScrollView() const
{
    return m_sidebarPanel ? m_sidebarPanel->views().playlistSidebarScrollView.data() : nullptr;
}

// The order matters: the model reports its rows first, then the waiting selection is settled on
// them, and the column is refitted at the end.
void MVMainWindowSidebarPresenter::reloadPlaylistSidebar()
{
    if (!m_sidebarTable || !m_sidebarModel) {
        return;
    }
    m_sidebarModel->reload();
    // A selection put ahead of the rows goes into the sidebar's now that they are told.
    m_listCoordinator.playlistSelectionCoordinator().settleWithView();
    updatePlaylistSidebarColumnWidth();
}

void MVMainWindowSidebarPresenter::updatePlaylistSidebarColumnWidth()
{
    if (!m_sidebarTable || !m_sidebarTable->model() || m_sidebarTable->model()->columnCount() == 0) {
        return;
    }
    // A viewport without a width yet falls back to the table's own width; if that is 0 too, the
    // column gets its minimum of 160.
    double available = m_sidebarTable->viewport()->width();
    if (available <= 0) {
        available = m_sidebarTable->width();
    }
    const MVSidebarColumnWidths widths = MVPlaylistSidebarColumnWidthsForAvailableWidth(available);
    // Setting the width only on a real difference avoids needless header work, for instance when
    // the sidebar shrinks from 150 to 140 and the column stays at 160.
    if (std::abs(m_sidebarTable->columnWidth(0) - widths.column) > kIgnoredWidthChange) {
        m_sidebarTable->setColumnWidth(0, int(widths.column));
    }
    // Sent even when the column kept its width, so listeners can follow each refit.
    emit playlistSidebarColumnRefitted();
}

void MVMainWindowSidebarPresenter::applyAccentToSelectionColours()
{
    if (!m_sidebarTable) {
        return;
    }
    // Accent selection that stays visible when the list is not focused.
    const MVThemeColor& accent = MVThemeManager::sharedManager().accentColor();
    QPalette palette = m_sidebarTable->palette();
    const QColor selection = QColor::fromRgbF(float(accent.red), float(accent.green), float(accent.blue));
    // Qt uses the Inactive group when the window is not active; with the Active colours there as
    // well, the selection does not fade to grey. The transparent base lets what lies behind the
    // list show through.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, selection);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Base, Qt::transparent);
    }
    m_sidebarTable->setPalette(palette);
}

// Creating and adding tracks need the idle state, and adding also needs exactly one selected
// playlist, as the caller judges it. Renaming and deleting follow the caller's editable flag
// alone.
void MVMainWindowSidebarPresenter::updateActionButtonsEnabled(
    bool idle, bool oneEditablePlaylistSelected, bool onePlaylistSelected)
{
    // Skips buttons that do not exist yet and those already in the wanted state.
    auto setEnabled = [](QAbstractButton* button, bool enabled) {
        if (button != nullptr && button->isEnabled() != enabled) {
            button->setEnabled(enabled);
        }
    };
    setEnabled(m_sidebarPanelViews.createPlaylistButton, idle);
    setEnabled(m_sidebarPanelViews.renamePlaylistButton, oneEditablePlaylistSelected);
    setEnabled(m_sidebarPanelViews.deletePlaylistButton, oneEditablePlaylistSelected);
    setEnabled(m_sidebarPanelViews.addTracksButton, onePlaylistSelected && idle);
}

// Selects this playlist alone; any other rows selected in the sidebar are given up.
void MVMainWindowSidebarPresenter::selectPlaylistAtIndex(int64_t index)
{
    activatePlaylistAtIndex(index, false);
}

// Takes the working set's current index as the one shown so far, so activating the current
// playlist again runs no transition.
void MVMainWindowSidebarPresenter::activatePlaylistAtIndex(int64_t index, bool preservingSidebarSelection)
{
    activatePlaylistAtIndex(index, preservingSidebarSelection, m_workingSet.selectedPlaylistIndex());
}

// An index without a playlist is ignored. `presentedPlaylistIndexBeforeUpdate` only decides
// whether the change is shown as a transition; the selection handed to the host is the same either
// way.
void MVMainWindowSidebarPresenter::activatePlaylistAtIndex(
    int64_t index, bool preservingSidebarSelection, int64_t presentedPlaylistIndexBeforeUpdate)
{
    if (!m_workingSet.playlistAtIndex(index)) {
        return;
    }
    const QPointer<MVMainWindowSidebarPresenter> weak(this);
    // With rows 1 and 3 selected and index 2 activated, preserving gives {1, 2, 3} and otherwise
    // {2}. The selection is read when the block runs, and the weak pointer makes the block
    // harmless after the presenter's end.
    auto present = [weak, index, preservingSidebarSelection] {
        if (!weak) {
            return;
        }
        MVIndexSet selection = preservingSidebarSelection
            ? weak->m_listCoordinator.playlistSelectionCoordinator().selectionIndexes()
            : MVIndexSet{};
        selection.insert(index);
        weak->m_host.sidebarPresenterPresentPlaylistSelection(selection, index);
    };
    if (index != presentedPlaylistIndexBeforeUpdate) {
        m_host.sidebarPresenterPerformTrackListTransition(present);
    } else {
        present();
    }
}

const MVInitialPlaylistSelectionAnimation* MVMainWindowSidebarPresenter::initialPlaylistSelectionAnimation() const
{
    return m_initialSelection ? m_initialSelection->animation.get() : nullptr;
}

// Answers no before the start-up animation has been created, and again once it has started its
// fade or been dropped.
bool MVMainWindowSidebarPresenter::shouldHoldInitialTemporaryPlaylistSelectionInPreparedStateForRow(int64_t row) const
{
    return m_initialSelection && m_initialSelection->animation
        && m_initialSelection->animation->shouldHoldInPreparedStateForRow(row);
}

// Runs once per presenter: `m_initialSelection` stays set after the fade, so later calls return at
// once. Nothing is started when the application is already terminating.
void MVMainWindowSidebarPresenter::prepareInitialTemporaryPlaylistSelectionAnimationIfNeeded()
{
    if (m_initialSelection || m_termination.isPreparing()) {
        return;
    }
    auto state = std::make_shared<InitialSelection>();
    state->hooks = std::make_shared<InitialSelectionHooks>(this);
    // The state owns the animation, which owns the scheduler, so a strong capture in the scheduler
    // would form a cycle and neither would ever be freed.
    std::weak_ptr<InitialSelection> weakState = state;
    std::shared_ptr<MVInterfaceClock> clock = m_host.sidebarPresenterInterfaceClock();
    if (!clock) {
        clock = MVMakeSystemInterfaceClock();
    }
    state->animation = std::make_unique<MVInitialPlaylistSelectionAnimation>(
        state->hooks, [weakState, clock](double seconds, std::function<void()> block) {
            if (const std::shared_ptr<InitialSelection> held = weakState.lock()) {
                // A retry is queued from within the running timer's handler. Overwriting `timer`
                // directly would destroy that timer in the middle of its own call, so it is moved
                // aside and lives until the next attempt is queued.
                held->previousTimer = std::move(held->timer);
                held->timer = clock->scheduleTimer(seconds, false, std::move(block));
            }
        });
    // Stored before preparing, so that anything asking about the held row during the host's
    // preparation already finds the animation.
    m_initialSelection = state;
    state->animation->prepareIfNeeded();
    // The first attempt comes 0.08 s later, once the window has been laid out and drawn.
    if (state->animation->pending()) {
        state->animation->scheduleRetry();
    }
    // If preparing dropped the animation, nothing is pending or scheduled and the flag becomes
    // false; otherwise it stays true until the hooks clear it at the fade or the drop.
    m_pendingInitialTemporaryPlaylistSelectionAnimation
        = state->animation->pending() || state->animation->startScheduled();
}

// The working set, the selection coordinator and the table's own selection must agree, in a
// visible window. They can differ for a while, for example when a selection was made before the
// table had its rows.
bool MVMainWindowSidebarPresenter::isTemporaryPlaylistVisiblySelectedAtIndex(int64_t index) const
{
    QWidget* window = m_host.sidebarPresenterWindow();
    if (index < 0 || index == MVNotFound || window == nullptr || !window->isVisible()) {
        return false;
    }
    if (m_workingSet.selectedPlaylistIndex() != index
        || !m_listCoordinator.playlistSelectionCoordinator().selectionIndexes().contains(index)) {
        return false;
    }
    return m_sidebarTable && m_sidebarTable->selectionModel()
        && m_sidebarTable->selectionModel()->isRowSelected(int(index), QModelIndex());
}

// Mode 1 animates in every case, even for a row held for its start-up fade. In any other mode a
// held row is left to that fade, which a second animation would disturb, and a row already shown
// as selected needs none.
bool MVMainWindowSidebarPresenter::shouldAnimateTemporaryPlaylistSelectionAtIndex(int64_t index, int64_t mode) const
{
    if (mode == 1) {
        return true;
    }
    // A row whose start-up fade is prepared keeps it.
    if (index >= 0 && index != MVNotFound && shouldHoldInitialTemporaryPlaylistSelectionInPreparedStateForRow(index)) {
        return false;
    }
    return !isTemporaryPlaylistVisiblySelectedAtIndex(index);
}
