#pragma once

// The selection model of one list: selected rows, anchor and active rows, what the last
// pointer press did, the rows hidden while they are dragged, and the animation the next
// selection change is to play. It decides how Shift and Ctrl clicks change the selection,
// keeps a multi-selection alive while one of its rows is pressed for a drag, and repairs the
// selection after the list's length changed. It knows no items, and no view but through
// MVListSelectionView: once bound to one, the selected rows are the view's own selection, and
// the coordinator holds a set of its own only while it runs ahead of the view's rows. Unbound,
// it holds the set itself.
//
// The click rules themselves are MVListSelectionPolicy's; modifiers are Qt's (Ctrl plays the
// part of Command). GUI thread only; a plain value-holding object.

#include <QPointF>
#include <Qt>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

#include "platform/MVIndexSet.h"
#include "platform/MVNotFound.h"
#include "ui/controls/MVListSelectionView.h"

// The indexes below `count`.
MVIndexSet MVValidatedSelectionIndexes(const MVIndexSet& indexes, uint64_t count);

class MVListSelectionCoordinator {
public:
    enum AnimationStyle : int64_t { AnimationNone = 0, AnimationReveal = 1, AnimationFade = 2 };
    enum DragMode : int64_t { DragModeNone = 0, DragModeInsideApplication = 1, DragModeLeavingApplication = 2 };

    // The view the selected rows live in (the selection goes into it, or is held until it shows
    // the list's rows); null holds them here. The view outlives the binding.
    void bindView(MVListSelectionView* view);
    // The view's selected rows, or the ones held ahead of its rows.
    const MVIndexSet& selectionIndexes() const;
    // Puts the set (into the view when it shows the list's rows, else held until it does) and
    // repairs the active and anchor rows (members of a non-empty set, else none).
    void setSelectionIndexes(const MVIndexSet& indexes);
    // A selection is held ahead of the view's rows.
    bool holdsSelectionAheadOfView() const { return m_view != nullptr && m_heldAheadOfView; }
    // The view shows the list's rows again: a held selection goes into it.
    void settleWithView();
    const MVIndexSet& draggingIndexes() const { return m_draggingIndexes; }

    int64_t activeRow() const { return m_activeRow; }
    // A real row also becomes the anchor; none clears the anchor only when nothing is selected.
    void setActiveRow(int64_t row);
    int64_t anchorRow() const { return m_anchorRow; }
    void setAnchorRow(int64_t row) { m_anchorRow = row; }
    int64_t lastContextMenuRow() const { return m_lastContextMenuRow; }
    void setLastContextMenuRow(int64_t row) { m_lastContextMenuRow = row; }
    int64_t lastInteractionRow() const { return m_lastInteractionRow; }
    void setLastInteractionRow(int64_t row) { m_lastInteractionRow = row; }
    QPointF lastInteractionPointInTable() const { return m_lastInteractionPoint; }
    void setLastInteractionPointInTable(QPointF point) { m_lastInteractionPoint = point; }

    void setPrimarySelectionAnimationStyle(int64_t style) { m_primaryStyle = style; }
    int64_t pendingSelectionAnimationStyle() const { return m_pendingStyle; }
    void setPendingSelectionAnimationStyle(int64_t style) { m_pendingStyle = style; }
    bool pendingModifierSelectionFade() const { return m_pendingModifierFade; }
    void setPendingModifierSelectionFade(bool fade) { m_pendingModifierFade = fade; }
    bool preserveExistingSelectionDuringPrimaryPress() const { return m_preserve; }
    void setPreserveExistingSelectionDuringPrimaryPress(bool preserve) { m_preserve = preserve; }
    const std::optional<MVIndexSet>& preservedSelectionIndexesForPrimaryDrag() const { return m_preserved; }
    void setPreservedSelectionIndexesForPrimaryDrag(std::optional<MVIndexSet> indexes)
    {
        m_preserved = std::move(indexes);
    }
    int64_t dragMode() const { return m_dragMode; }
    void setDragMode(int64_t mode) { m_dragMode = mode; }

    // Before the list handles a left press: records the press, whether a multi-selection is
    // kept for a drag, and which animation the resulting change plays.
    void prepareForPrimaryMouseDown(int64_t row, QPointF point, Qt::KeyboardModifiers modifiers,
        const MVIndexSet& currentSelection, bool allowsMultipleSelection, int64_t clickCount);
    // The selection after a Shift and/or Ctrl click; none when the click is not one (no
    // modifier, no row, or a row at or beyond the item count). Changes nothing stored.
    std::optional<MVIndexSet> resolvedSelectionIndexesForInteractedRow(int64_t row, Qt::KeyboardModifiers modifiers,
        const MVIndexSet& currentSelection, uint64_t itemCount, int64_t fallbackAnchorRow) const;
    // The clicked row when selected, else a selected fallback, else the last selected row.
    int64_t resolvedActiveRowForSelectionIndexes(const MVIndexSet& indexes, int64_t fallbackActiveRow) const;
    // The list's current row: the active row, else the one the selection resolves to.
    int64_t activeOrResolvedRow() const;
    static MVIndexSet addedSelectionIndexes(const MVIndexSet& previous, const MVIndexSet& current);
    // Puts a selection and its active row, in the list's rows as they are now.
    void recordAppliedSelectionIndexes(const MVIndexSet& indexes, int64_t activeRow);
    // A selection the view applied, in the rows it shows: it holds them already, nothing is held.
    void recordViewSelectionIndexes(const MVIndexSet& indexes, int64_t activeRow);
    // After a reload: drops rows at or beyond the count and finds an active row (which is then
    // selected). The selection stays where it is: in the view, or held ahead of its rows.
    void validateSelectionForItemCount(uint64_t itemCount, int64_t fallbackActiveRow);

    // The list's rows changed under the selection (rows inserted, removed, or a block of `count`
    // rows moved before `destination`, in the rows' old numbering): every row held here follows
    // its item, as the view's own selection does, and a removed row leaves the selection.
    void followInsertedRows(int64_t first, int64_t count);
    void followRemovedRows(int64_t first, int64_t count);
    void followMovedRows(int64_t first, int64_t count, int64_t destination);
    // Rows put in another order or told anew: `newRow` maps a row to where its item is now,
    // not-found when the item is gone. A bound view's selection has moved by itself; a selection
    // held ahead of the view's rows already speaks of the rows to come and stays.
    // A view that lost its selection with rows told anew passes the rows it had selected
    // (`lostViewSelection`): they follow here and go back into it.
    void followRows(const std::function<int64_t(int64_t)>& newRow,
        const std::optional<MVIndexSet>& lostViewSelection = std::nullopt);

    void beginDragWithIndexes(const MVIndexSet& indexes, bool hidesSourceRows);
    // 1 within the application, anything else leaving it.
    void noteDraggingContext(int64_t context);
    void finishDragSession();
    void resetPointerInteractionState();
    void clearPendingPresentationIntent();

private:
    // Replaces the selection where it is (the view's rows, or held ahead of them).
    void mv_replaceSelection(const MVIndexSet& indexes);
    // Keeps the active and anchor rows members of a non-empty selection.
    void mv_repairActiveAndAnchorRows();
    MVListSelectionView* m_view = nullptr;
    // The selection when unbound or held ahead of the view; else the view holds it.
    MVIndexSet m_selectionIndexes;
    bool m_heldAheadOfView = false;
    MVIndexSet m_draggingIndexes;
    int64_t m_activeRow = MVNotFound;
    int64_t m_anchorRow = MVNotFound;
    int64_t m_lastContextMenuRow = MVNotFound;
    int64_t m_lastInteractionRow = MVNotFound;
    QPointF m_lastInteractionPoint;
    int64_t m_primaryStyle = AnimationReveal;
    int64_t m_pendingStyle = AnimationNone;
    bool m_pendingModifierFade = false;
    bool m_preserve = false;
    std::optional<MVIndexSet> m_preserved;
    int64_t m_dragMode = DragModeNone;
};
