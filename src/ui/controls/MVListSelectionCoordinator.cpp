#include "ui/controls/MVListSelectionCoordinator.h"

#include <algorithm>

#include "services/MVKeyboardShortcut.h"

namespace {

constexpr uint64_t kShift = MVShortcutModifierShift;
constexpr uint64_t kCommand = MVShortcutModifierCommand;

bool isRealRow(int64_t row)
{
    return row != MVNotFound && row >= 0;
}

} // namespace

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

void MVListSelectionCoordinator::setSelectionIndexes(const MVIndexSet& indexes)
{
    m_selectionIndexes = indexes;
    if (m_selectionIndexes.empty()) {
        m_activeRow = MVNotFound;
        m_anchorRow = MVNotFound;
        return;
    }
    if (m_activeRow == MVNotFound || m_selectionIndexes.count(m_activeRow) == 0) {
        m_activeRow = *m_selectionIndexes.rbegin();
    }
    if (m_anchorRow == MVNotFound || m_selectionIndexes.count(m_anchorRow) == 0) {
        m_anchorRow = m_activeRow;
    }
}

void MVListSelectionCoordinator::setActiveRow(int64_t row)
{
    m_activeRow = row;
    if (row != MVNotFound) {
        m_anchorRow = row;
    } else if (m_selectionIndexes.empty()) {
        m_anchorRow = MVNotFound;
    }
}

void MVListSelectionCoordinator::prepareForPrimaryMouseDown(int64_t row, QPointF point, uint64_t modifierFlags,
    const MVIndexSet& currentSelection, bool allowsMultipleSelection, int64_t clickCount)
{
    m_lastInteractionRow = row;
    m_lastInteractionPoint = point;
    const bool modifier = (modifierFlags & (kShift | kCommand)) != 0;
    const bool preserve = row >= 0 && row != MVNotFound && !modifier && allowsMultipleSelection
        && currentSelection.size() >= 2 && currentSelection.count(row) != 0;
    m_preserve = preserve;
    m_preserved = preserve ? std::optional<MVIndexSet>(currentSelection) : std::nullopt;
    m_pendingModifierFade = row >= 0 && row != MVNotFound && modifier && allowsMultipleSelection;
    if (row < 0 || row == MVNotFound || preserve) {
        m_pendingStyle = AnimationNone;
    } else if (m_pendingModifierFade) {
        m_pendingStyle = AnimationFade;
    } else if (clickCount == 1) {
        m_pendingStyle = m_primaryStyle;
    } else {
        m_pendingStyle = AnimationNone;
    }
}

std::optional<MVIndexSet> MVListSelectionCoordinator::resolvedSelectionIndexesForInteractedRow(int64_t row,
    uint64_t modifierFlags, const MVIndexSet& currentSelection, uint64_t itemCount, int64_t fallbackAnchorRow) const
{
    const bool shift = (modifierFlags & kShift) != 0;
    const bool command = (modifierFlags & kCommand) != 0;
    if ((!shift && !command) || row < 0 || static_cast<uint64_t>(row) >= itemCount) {
        return std::nullopt;
    }
    MVIndexSet selection = currentSelection;
    if (shift) {
        int64_t anchor = m_anchorRow;
        if (anchor == MVNotFound) {
            anchor = fallbackAnchorRow;
        }
        if (anchor == MVNotFound) {
            anchor = row;
        }
        anchor = std::max<int64_t>(std::min<int64_t>(anchor, static_cast<int64_t>(itemCount) - 1), 0);
        if (!command) {
            selection.clear();
        }
        for (int64_t index = std::min(anchor, row); index <= std::max(anchor, row); ++index) {
            selection.insert(index);
        }
    } else if (selection.count(row) != 0) {
        selection.erase(row);
    } else {
        selection.insert(row);
    }
    return MVValidatedSelectionIndexes(selection, itemCount);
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
    setActiveRow(activeRow);
}

void MVListSelectionCoordinator::validateSelectionForItemCount(uint64_t itemCount, int64_t fallbackActiveRow)
{
    const auto below = [itemCount](int64_t row) { return isRealRow(row) && static_cast<uint64_t>(row) < itemCount; };
    setSelectionIndexes(MVValidatedSelectionIndexes(m_selectionIndexes, itemCount));
    int64_t active = below(m_activeRow) ? m_activeRow : MVNotFound;
    if (active == MVNotFound && below(fallbackActiveRow)) {
        active = fallbackActiveRow;
    }
    if (active == MVNotFound && !m_selectionIndexes.empty()) {
        active = *m_selectionIndexes.rbegin();
    }
    if (active != MVNotFound) {
        MVIndexSet selection = m_selectionIndexes;
        selection.insert(active);
        setSelectionIndexes(selection);
    }
    setActiveRow(active);
}

void MVListSelectionCoordinator::beginDragWithIndexes(const MVIndexSet& indexes, bool hidesSourceRows)
{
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

void MVListSelectionCoordinator::clearPendingPresentationIntent()
{
    m_pendingModifierFade = false;
    m_pendingStyle = AnimationNone;
}
