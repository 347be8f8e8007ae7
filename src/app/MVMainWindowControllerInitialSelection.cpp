// The start-up fade of the Temporary playlist's sidebar row: prepared while the first window is
// completed, attempted 0.08 s later on the interface clock and retried until the row is on
// screen, at most 25 times (MVInitialPlaylistSelectionAnimation). The controller answers the
// animation's questions through hooks that hold it weakly.

#include <QItemSelectionModel>
#include <QLayout>
#include <QPointer>

#include "app/MVInitialPlaylistSelectionAnimation.h"
#include "app/MVMainWindowController.h"

namespace {

// Each question answered by a function the controller fills in.
struct Hooks final : MVInitialPlaylistSelectionAnimationHooks {
    // All of these must be filled in before the animation gets the hooks: the overrides below call
    // them unchecked, and calling an empty std::function throws std::bad_function_call.
    std::function<int64_t()> temporaryIndex;
    std::function<int64_t()> selectedIndex;
    std::function<std::set<int64_t>()> coordinatorSelection;
    std::function<std::set<int64_t>()> selectedRows;
    std::function<void(int64_t)> setPendingStyle;
    std::function<bool(int64_t)> rowOnScreen;
    std::function<bool()> terminating;
    std::function<bool()> contentView;
    std::function<void()> layout;
    std::function<void(int64_t)> prepare;
    std::function<void(int64_t)> animate;
    std::function<void()> refresh;

    int64_t temporaryPlaylistIndex() const override { return temporaryIndex(); }
    int64_t selectedPlaylistIndex() const override { return selectedIndex(); }
    std::set<int64_t> playlistCoordinatorSelection() const override { return coordinatorSelection(); }
    std::set<int64_t> sidebarSelectedRows() const override { return selectedRows(); }
    void setSidebarPendingSelectionAnimationStyle(int64_t style) override { setPendingStyle(style); }
    bool sidebarRowIsOnScreen(int64_t row) const override { return rowOnScreen(row); }
    bool preparingForTermination() const override { return terminating(); }
    bool hasContentView() const override { return contentView(); }
    void layoutContentForSelectionAnimation() override { layout(); }
    void prepareSelectionFade(int64_t row) override { prepare(row); }
    void animateSelectionFade(int64_t row) override { animate(row); }
    void refreshVisibleSelectionAppearance() override { refresh(); }
};

} // namespace

// Held by a shared pointer so that the scheduling function can refer to it weakly. Members are
// destroyed in reverse order, so the timers go before the animation, and the animation before this
// hold on its hooks.
struct MVInitialSelectionAnimationState {
    std::shared_ptr<Hooks> hooks;
    std::unique_ptr<MVInitialPlaylistSelectionAnimation> animation;
    // The queued attempt, and the one before it (whose handler may be what queued this one).
    std::unique_ptr<MVInterfaceTimer> timer;
    std::unique_ptr<MVInterfaceTimer> previousTimer;
};

// Null until the preparation has run. The state keeps ownership, so the pointer is good only as
// long as m_initialSelection holds it.
const MVInitialPlaylistSelectionAnimation* MVMainWindowController::initialPlaylistSelectionAnimation() const
{
    return m_initialSelection ? m_initialSelection->animation.get() : nullptr;
}

// Before the preparation has run no row is held, so the answer is false for every row.
bool MVMainWindowController::shouldHoldInitialTemporaryPlaylistSelectionInPreparedStateForRow(int64_t row) const
{
    return m_initialSelection && m_initialSelection->animation
        && m_initialSelection->animation->shouldHoldInPreparedStateForRow(row);
}

void MVMainWindowController::prepareInitialTemporaryPlaylistSelectionAnimationIfNeeded()
{
    // Once a state exists later calls change nothing, so an attempt already queued is neither
    // replaced nor started over.
    if (m_initialSelection || m_preparingForTermination) {
        return;
    }
    auto state = std::make_shared<MVInitialSelectionAnimationState>();
    auto hooks = std::make_shared<Hooks>();
    QPointer<MVMainWindowController> weak(this);
    // With the controller gone both index questions answer MVNotFound, and the two selection
    // questions below answer with an empty set.
    hooks->temporaryIndex = [weak] { return weak ? weak->temporaryPlaylistIndex() : MVNotFound; };
    hooks->selectedIndex = [weak] { return weak ? weak->selectedPlaylistIndex() : MVNotFound; };
    hooks->coordinatorSelection
        = [weak] { return weak ? weak->playlistSelectionCoordinator().selectionIndexes() : std::set<int64_t>{}; };
    // Reads what the table itself has selected, while the hook above reads the coordinator's
    // selection. Qt's selectedRows lists a row only when all its columns are selected.
    hooks->selectedRows = [weak] {
        std::set<int64_t> rows;
        if (weak && weak->m_sidebarTable && weak->m_sidebarTable->selectionModel()) {
            for (const QModelIndex& index : weak->m_sidebarTable->selectionModel()->selectedRows()) {
                rows.insert(index.row());
            }
        }
        return rows;
    };
    hooks->setPendingStyle = [weak](int64_t style) {
        if (weak) {
            weak->playlistSelectionCoordinator().setPendingSelectionAnimationStyle(style);
        }
    };
    hooks->rowOnScreen = [weak](int64_t row) {
        if (!weak || !weak->m_sidebarTable || !weak->window()) {
            return false;
        }
        QTableView* table = weak->m_sidebarTable;
        // The row is checked against the model before it is narrowed to int and made into an
        // index: with 3 rows, 0 to 2 pass, while -1 and 3 count as not on screen.
        if (!table->isVisible() || weak->window()->isMinimized() || !table->model() || row < 0
            || row >= table->model()->rowCount()) {
            return false;
        }
        // The rectangle is in viewport coordinates, so a row scrolled away falls outside the
        // viewport's own rectangle. A partly visible row counts: in a viewport 100 pixels high, a
        // row starting at y = 90 passes and one starting at y = 100 does not.
        const QRect rect = table->visualRect(table->model()->index(int(row), 0));
        return !rect.isEmpty() && rect.intersects(table->viewport()->rect());
    };
    // A controller that is gone counts as terminating, whereas the other yes-or-no hooks answer
    // false in that case.
    hooks->terminating = [weak] { return !weak || weak->m_preparingForTermination; };
    hooks->contentView = [weak] { return weak && weak->window() && weak->m_sidebarTable; };
    hooks->layout = [weak] {
        if (!weak || !weak->window()) {
            return;
        }
        // Activating the layout carries out a pending pass now instead of in a later turn of the
        // event loop, so the two column updates below start from the window's current sizes and
        // not from outdated ones.
        if (QLayout* layout = weak->window()->layout()) {
            layout->activate();
        }
        weak->updatePlaylistSidebarColumnWidth();
        weak->updateTrackTableColumnWidths();
    };
    hooks->prepare = [weak](int64_t row) {
        if (weak) {
            weak->prepareSelectionFadeForTableView(weak->m_sidebarTable, row);
        }
    };
    hooks->animate = [weak](int64_t row) {
        if (weak) {
            // Cleared before the fade begins, so whatever the fade calls already finds nothing
            // pending.
            weak->m_pendingInitialTemporaryPlaylistSelectionAnimation = false;
            weak->animateSelectionFadeForTableView(weak->m_sidebarTable, row);
        }
    };
    hooks->refresh = [weak] {
        if (!weak) {
            return;
        }
        // Dropped: the selection is drawn as it is.
        weak->m_pendingInitialTemporaryPlaylistSelectionAnimation = false;
        if (weak->m_selectionRowOperations && weak->m_sidebarTable) {
            weak->m_selectionRowOperations->refreshVisibleSelectionAppearance(weak->m_sidebarTable);
        }
    };
    state->hooks = hooks;
    // The state owns the animation and the animation is given the scheduling function. A shared
    // pointer captured there would close a circle and keep the state alive for good, so the
    // function takes a weak one.
    std::weak_ptr<MVInitialSelectionAnimationState> weakState = state;
    std::shared_ptr<MVInterfaceClock> clock = m_interfaceClock ? m_interfaceClock : MVMakeSystemInterfaceClock();
    state->animation = std::make_unique<MVInitialPlaylistSelectionAnimation>(
        hooks, [weakState, clock](double seconds, std::function<void()> block) {
            if (const std::shared_ptr<MVInitialSelectionAnimationState> held = weakState.lock()) {
                // The call may come from the handler of the timer held here, so that timer is set
                // aside instead of being destroyed while its handler runs. When a third attempt is
                // queued, the first timer is released, the second moves to previousTimer and the
                // third takes its place.
                held->previousTimer = std::move(held->timer);
                held->timer = clock->scheduleTimer(seconds, false, std::move(block));
            }
        });
    // Stored before the animation is first put to work, so that code reached through the hooks can
    // already ask whether a row is to be held in its prepared state.
    m_initialSelection = state;
    state->animation->prepareIfNeeded();
    // The first attempt comes 0.08 s later, once the window has been laid out and drawn.
    if (state->animation->pending()) {
        state->animation->scheduleRetry();
    }
    // Read only after the preparation and the first scheduling, so the flag reflects their
    // outcome. The animate and refresh hooks take it down again.
    m_pendingInitialTemporaryPlaylistSelectionAnimation
        = state->animation->pending() || state->animation->startScheduled();
}
