/*
 * Keeps one list's selection, active row and anchor in step across presses, drags, reloads and row
 * changes. Selected rows live in the bound view, or in `m_selectionIndexes` while unbound or while
 * the view is not yet showing the list's rows; reads go through `selectionIndexes()`, which picks
 * the current holder. Changes to the set pass through `mv_replaceSelection()`, which ends by
 * repairing the active and anchor rows. A press is prepared first, its outcome is recorded
 * afterwards, and the pending state it left stays until it is reset or cleared.
 */
#include "ui/controls/MVListSelectionCoordinator.h"

#include <algorithm>

#include "ui/controls/MVListSelectionPolicy.h"

namespace {

// The coordinator knows no item count: presses are judged as in a list long enough.
constexpr uint64_t kUnknownItemCount = uint64_t(INT64_MAX);

// The not-found marker and the sign are tested apart, so a negative row is refused whatever the
// marker's value.
bool isRealRow(int64_t row)
{
    return row != MVNotFound && row >= 0;
}

} // namespace

// Indexes {-1, 2, 5} with a count of 5 give {2}. The sign is tested before the cast, which would
// turn -1 into a huge unsigned number.
MVIndexSet MVValidatedSelectionIndexes(const MVIndexSet& indexes, uint64_t count)
{
    MVIndexSet valid;
    for (int64_t index : indexes) {
        if (index >= 0 && static_cast<uint64_t>(index) < count) {
            valid.insert(index);
        }
    }
    return valid;
}

void MVListSelectionCoordinator::bindView(MVListSelectionView* view)
{
    // While a view holds the selection, the set here may be stale, so it is read back before the
    // view is let go. A held set is newer than the view's and must not be overwritten.
    if (m_view != nullptr && !m_heldAheadOfView) {
        m_selectionIndexes = m_view->viewSelectedRows();
    }
    m_view = view;
    m_heldAheadOfView = m_view != nullptr && !m_view->viewShowsListRows();
    if (m_view != nullptr && !m_heldAheadOfView) {
        m_view->selectViewRows(m_selectionIndexes);
    }
}

const MVIndexSet& MVListSelectionCoordinator::selectionIndexes() const
{
    // The reference may point into the view or to the member here: copy it before changing the
    // selection if the old rows are still needed.
    return m_view != nullptr && !m_heldAheadOfView ? m_view->viewSelectedRows() : m_selectionIndexes;
}

void MVListSelectionCoordinator::setSelectionIndexes(const MVIndexSet& indexes)
{
    // Who holds the set is decided afresh here, whereas `mv_replaceSelection()` leaves the holder
    // as it is.
    m_heldAheadOfView = m_view != nullptr && !m_view->viewShowsListRows();
    mv_replaceSelection(indexes);
}

void MVListSelectionCoordinator::mv_replaceSelection(const MVIndexSet& indexes)
{
    m_selectionIndexes = indexes;
    if (m_view != nullptr && !m_heldAheadOfView) {
        m_view->selectViewRows(m_selectionIndexes);
    }
    mv_repairActiveAndAnchorRows();
}

void MVListSelectionCoordinator::settleWithView()
{
    if (m_view != nullptr && m_heldAheadOfView && m_view->viewShowsListRows()) {
        // Cleared before the hand-over, so that a read of `selectionIndexes()` during it already
        // goes to the view.
        m_heldAheadOfView = false;
        m_view->selectViewRows(m_selectionIndexes);
    }
}

// With {2, 5, 8} selected and both rows at 4, the active row becomes 8 and the anchor follows it.
// The active row is settled first because the anchor may borrow it.
void MVListSelectionCoordinator::mv_repairActiveAndAnchorRows()
{
    const MVIndexSet& selection = selectionIndexes();
    if (selection.empty()) {
        m_activeRow = MVNotFound;
        m_anchorRow = MVNotFound;
    } else {
        if (m_activeRow == MVNotFound || selection.count(m_activeRow) == 0) {
            m_activeRow = *selection.rbegin();
        }
        if (m_anchorRow == MVNotFound || selection.count(m_anchorRow) == 0) {
            m_anchorRow = m_activeRow;
        }
    }
}

// Membership in the selection is not checked, so callers put the selection in place first; the
// test for an empty one relies on that too.
void MVListSelectionCoordinator::setActiveRow(int64_t row)
{
    m_activeRow = row;
    if (row != MVNotFound) {
        m_anchorRow = row;
    } else if (selectionIndexes().empty()) {
        m_anchorRow = MVNotFound;
    }
}

void MVListSelectionCoordinator::prepareForPrimaryMouseDown(int64_t row, QPointF point, Qt::KeyboardModifiers modifiers,
    const MVIndexSet& currentSelection, bool allowsMultipleSelection, int64_t clickCount)
{
    m_lastInteractionRow = row;
    m_lastInteractionPoint = point;
    MVListPress press;
    press.modifiers = modifiers;
    press.clickCount = clickCount;
    press.row = row;
    MVListSelectionState list;
    list.selection = currentSelection;
    list.itemCount = kUnknownItemCount;
    list.allowsMultipleSelection = allowsMultipleSelection;
    const bool onRow = row >= 0 && row != MVNotFound;
    const bool preserve = MVListSelectionPolicy::commandForPress(press, list).handling
        == MVListSelectionCommand::Handling::WaitsForReleaseOrDrag;
    m_preserve = preserve;
    // Copied, since the press may change the selection before a drag needs the rows.
    m_preserved = preserve ? std::optional<MVIndexSet>(currentSelection) : std::nullopt;
    m_pendingModifierFade = onRow && MVListSelectionPolicy::isModifierClick(modifiers) && allowsMultipleSelection;
    // A press off the rows, or one that waits for release or drag, plays nothing. Otherwise a
    // modifier click in a multiple-selection list fades, a plain single click takes the primary
    // style, and a double click plays nothing.
    if (!onRow || preserve) {
        m_pendingStyle = AnimationNone;
    } else if (m_pendingModifierFade) {
        m_pendingStyle = AnimationFade;
    } else if (clickCount == 1) {
        m_pendingStyle = m_primaryStyle;
    } else {
        m_pendingStyle = AnimationNone;
    }
}

// The policy turns the press into a command using the stored anchor and the fallback, then applies
// it to the given set; the caller has to record the result.
std::optional<MVIndexSet> MVListSelectionCoordinator::resolvedSelectionIndexesForInteractedRow(int64_t row,
    Qt::KeyboardModifiers modifiers, const MVIndexSet& currentSelection, uint64_t itemCount,
    int64_t fallbackAnchorRow) const
{
    if (!MVListSelectionPolicy::isModifierClick(modifiers)) {
        return std::nullopt;
    }
    MVListPress press;
    press.modifiers = modifiers;
    press.row = row;
    MVListSelectionState list;
    list.selection = currentSelection;
    list.anchorRow = m_anchorRow;
    list.fallbackAnchorRow = fallbackAnchorRow;
    list.itemCount = itemCount;
    const MVListSelectionCommand command = MVListSelectionPolicy::commandForPress(press, list);
    if (command.handling != MVListSelectionCommand::Handling::AppliedAtPress) {
        return std::nullopt;
    }
    return MVListSelectionPolicy::selectionAfterCommand(currentSelection, command, itemCount);
}

int64_t MVListSelectionCoordinator::resolvedActiveRowForSelectionIndexes(
    const MVIndexSet& indexes, int64_t fallbackActiveRow) const
{
    if (isRealRow(m_lastInteractionRow) && indexes.count(m_lastInteractionRow) != 0) {
        return m_lastInteractionRow;
    }
    if (isRealRow(fallbackActiveRow) && indexes.count(fallbackActiveRow) != 0) {
        return fallbackActiveRow;
    }
    return indexes.empty() ? MVNotFound : *indexes.rbegin();
}

// With no active row, the last pressed row wins if it is selected, else the highest selected one.
int64_t MVListSelectionCoordinator::activeOrResolvedRow() const
{
    return m_activeRow != MVNotFound ? m_activeRow
                                     : resolvedActiveRowForSelectionIndexes(selectionIndexes(), MVNotFound);
}

// From {2} to {1, 2, 3} gives {1, 3}; `set_difference` needs both sets in ascending order.
MVIndexSet MVListSelectionCoordinator::addedSelectionIndexes(const MVIndexSet& previous, const MVIndexSet& current)
{
    MVIndexSet added;
    std::set_difference(
        current.begin(), current.end(), previous.begin(), previous.end(), std::inserter(added, added.end()));
    return added;
}

void MVListSelectionCoordinator::recordAppliedSelectionIndexes(const MVIndexSet& indexes, int64_t activeRow)
{
    setSelectionIndexes(indexes);
    // Follows the selection, because the repair in the line above could otherwise replace this
    // row.
    setActiveRow(activeRow);
}

void MVListSelectionCoordinator::recordViewSelectionIndexes(const MVIndexSet& indexes, int64_t activeRow)
{
    m_heldAheadOfView = false;
    // When bound, `indexes` is not stored: the view's own set is what later reads return.
    if (m_view == nullptr) {
        m_selectionIndexes = indexes;
    }
    mv_repairActiveAndAnchorRows();
    setActiveRow(activeRow);
}

// Selection {2, 7} with a count of 5 becomes {2}, and an active row of 7 is repaired to 2. If
// nothing survives, a fallback of 3 is selected and made active. The anchor ends on the active row
// as well.
void MVListSelectionCoordinator::validateSelectionForItemCount(uint64_t itemCount, int64_t fallbackActiveRow)
{
    const auto below = [itemCount](int64_t row) { return isRealRow(row) && static_cast<uint64_t>(row) < itemCount; };
    mv_replaceSelection(MVValidatedSelectionIndexes(selectionIndexes(), itemCount));
    int64_t active = below(m_activeRow) ? m_activeRow : MVNotFound;
    if (active == MVNotFound && below(fallbackActiveRow)) {
        active = fallbackActiveRow;
    }
    if (active == MVNotFound && !selectionIndexes().empty()) {
        active = *selectionIndexes().rbegin();
    }
    if (active != MVNotFound) {
        // A copy, as the reference returned may be to the very set being replaced.
        MVIndexSet selection = selectionIndexes();
        selection.insert(active);
        mv_replaceSelection(selection);
    }
    setActiveRow(active);
}

void MVListSelectionCoordinator::followInsertedRows(int64_t first, int64_t count)
{
    if (count <= 0) {
        return;
    }
    followRows([first, count](int64_t row) { return row >= first ? row + count : row; });
}

void MVListSelectionCoordinator::followRemovedRows(int64_t first, int64_t count)
{
    if (count <= 0) {
        return;
    }
    // Removing two rows from 3: row 2 stays, 3 and 4 are lost, 5 becomes 3.
    followRows([first, count](int64_t row) {
        if (row < first) {
            return row;
        }
        return row < first + count ? int64_t(MVNotFound) : row - count;
    });
}

void MVListSelectionCoordinator::followMovedRows(int64_t first, int64_t count, int64_t destination)
{
    // A destination at either edge of the block, or inside it, leaves the order as it was.
    if (count <= 0 || (destination >= first && destination <= first + count)) {
        return;
    }
    // Moving rows 2 and 3 before 6 puts them at 4 and 5, while 4 and 5 drop to 2 and 3. Moving
    // them before 0 puts them at 0 and 1, while 0 and 1 rise to 2 and 3.
    followRows([first, count, destination](int64_t row) {
        const int64_t last = first + count - 1;
        if (row >= first && row <= last) {
            return destination > last ? row - first + destination - count : row - first + destination;
        }
        if (destination > last && row > last && row < destination) {
            return row - count;
        }
        if (destination < first && row >= destination && row < first) {
            return row + count;
        }
        return row;
    });
}

void MVListSelectionCoordinator::followRows(
    const std::function<int64_t(int64_t)>& newRow, const std::optional<MVIndexSet>& lostViewSelection)
{
    if (holdsSelectionAheadOfView()) {
        return;
    }
    // Unset rows pass through untouched, so `newRow` is not asked about the not-found marker.
    const auto follow = [&newRow](int64_t row) { return isRealRow(row) ? newRow(row) : row; };
    const auto followSet = [&newRow](const MVIndexSet& rows) {
        MVIndexSet followed;
        for (int64_t row : rows) {
            if (const int64_t now = newRow(row); now != MVNotFound) {
                followed.insert(now);
            }
        }
        return followed;
    };
    m_activeRow = follow(m_activeRow);
    m_anchorRow = follow(m_anchorRow);
    m_lastContextMenuRow = follow(m_lastContextMenuRow);
    m_lastInteractionRow = follow(m_lastInteractionRow);
    m_draggingIndexes = followSet(m_draggingIndexes);
    if (m_preserved) {
        m_preserved = followSet(*m_preserved);
    }
    if (m_view == nullptr) {
        m_selectionIndexes = followSet(m_selectionIndexes);
    } else if (lostViewSelection) {
        m_selectionIndexes = followSet(*lostViewSelection);
        m_view->selectViewRows(m_selectionIndexes);
    }
    // Runs last: a lost active row is replaced from the followed selection, so a bound view must
    // have moved its own rows before this call.
    mv_repairActiveAndAnchorRows();
}

void MVListSelectionCoordinator::beginDragWithIndexes(const MVIndexSet& indexes, bool hidesSourceRows)
{
    // Without hiding, the set stays empty even though a drag is under way.
    m_draggingIndexes = hidesSourceRows ? indexes : MVIndexSet();
    m_dragMode = DragModeNone;
}

void MVListSelectionCoordinator::noteDraggingContext(int64_t context)
{
    m_dragMode = context == 1 ? DragModeInsideApplication : DragModeLeavingApplication;
}

void MVListSelectionCoordinator::finishDragSession()
{
    m_draggingIndexes.clear();
    m_dragMode = DragModeNone;
    // Forgets the pressed row too, so it no longer takes precedence when an active row is
    // resolved; the selection itself stays.
    resetPointerInteractionState();
}

void MVListSelectionCoordinator::resetPointerInteractionState()
{
    m_preserve = false;
    m_preserved.reset();
    m_pendingModifierFade = false;
    m_pendingStyle = AnimationNone;
    m_lastInteractionRow = MVNotFound;
    m_lastInteractionPoint = QPointF();
}

// Drops only the animation, keeping the pressed row and the selection preserved for a drag.
void MVListSelectionCoordinator::clearPendingPresentationIntent()
{
    m_pendingModifierFade = false;
    m_pendingStyle = AnimationNone;
}
