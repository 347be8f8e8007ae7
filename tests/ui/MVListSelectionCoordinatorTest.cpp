/*
 * Checks how a list's selection, active row, anchor row and drag state change together through
 * clicks, reloads and row changes. A click is first resolved into a proposed selection without
 * changing anything; recording the applied result then updates the selection and the rows that
 * later clicks start from. Row changes renumber the stored rows so that they keep pointing at the
 * same items. Once a view is bound, its selection is the one that is read and written, except
 * while the view lags behind the list: the coordinator then holds the selection until it is told
 * to settle.
 */
#include <gtest/gtest.h>

#include "ui/controls/MVListSelectionCoordinator.h"

namespace {

constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
// Ctrl plays the part of Command.
constexpr Qt::KeyboardModifiers kCommand = Qt::ControlModifier;
// Stands for "no row" wherever a row number is expected, for the anchor, the fallback anchor and
// the active row alike.
constexpr int64_t kNone = MVNotFound;

// Both ends are included, so range(3, 7) holds five rows. A last row below the first gives an
// empty set.
MVIndexSet range(int64_t first, int64_t last)
{
    MVIndexSet set;
    for (int64_t i = first; i <= last; ++i) {
        set.insert(i);
    }
    return set;
}

} // namespace

TEST(MVListSelectionCoordinator, ModifierClicks)
{
    struct Case {
        const char* name;
        int64_t anchor;
        MVIndexSet current;
        int64_t row;
        Qt::KeyboardModifiers flags;
        uint64_t count;
        // Used as the start of a Shift range when there is no anchor: with fallback 1 and a click
        // on row 4 the range is 1 to 4.
        int64_t fallbackAnchor;
        // No value means that the click is not for this function to resolve, which differs from an
        // empty selection. It is expected without Shift or Ctrl and for a row outside the list.
        std::optional<MVIndexSet> expected;
    };
    // Anchors outside the list are pulled to its nearest end. With 5 items, anchor 20 becomes 4
    // and a click on row 2 gives 2 to 4; anchor -3 becomes 0 and gives 0 to 2. Shift alone
    // replaces the selection, so {0, 9} is lost, while Shift with Ctrl keeps it and adds 3 to 7.
    // Ctrl also drops selected rows at or past the item count, such as 12 in a list of 10.
    const Case cases[] = {
        {"shift without anchor or fallback", kNone, {}, 4, kShift, 10, kNone, MVIndexSet{4}},
        {"shift from the fallback anchor", kNone, {}, 4, kShift, 10, 1, range(1, 4)},
        {"shift from 3 to 7", 3, {0, 9}, 7, kShift, 10, kNone, range(3, 7)},
        {"shift and command add the range", 3, {0, 9}, 7, kShift | kCommand, 10, kNone,
            MVIndexSet{0, 3, 4, 5, 6, 7, 9}},
        {"anchor beyond a shortened list", 20, {}, 2, kShift, 5, kNone, range(2, 4)},
        {"negative anchor", -3, {}, 2, kShift, 5, kNone, range(0, 2)},
        {"command removes a selected row", kNone, {1, 2, 3}, 2, kCommand, 10, kNone, MVIndexSet{1, 3}},
        {"command adds an unselected row", kNone, {1}, 5, kCommand, 10, kNone, MVIndexSet{1, 5}},
        {"command drops stale rows", kNone, {1, 12}, 5, kCommand, 10, kNone, MVIndexSet{1, 5}},
        {"no modifier", 3, {}, 5, {}, 10, kNone, std::nullopt},
        {"row at the item count", 3, {}, 10, kShift, 10, kNone, std::nullopt},
        {"no row", 3, {}, -1, kCommand, 10, kNone, std::nullopt},
        {"meta key alone is not a modifier click", 3, {}, 5, Qt::MetaModifier, 10, kNone, std::nullopt},
        {"alt key alone is not a modifier click", 3, {}, 5, Qt::AltModifier, 10, kNone, std::nullopt},
    };
    for (const Case& c : cases) {
        MVListSelectionCoordinator coordinator;
        coordinator.setAnchorRow(c.anchor);
        EXPECT_EQ(
            coordinator.resolvedSelectionIndexesForInteractedRow(c.row, c.flags, c.current, c.count, c.fallbackAnchor),
            c.expected)
            << c.name;
        // Resolving is a pure question. The coordinator's own selection stays empty until a result
        // is recorded.
        EXPECT_TRUE(coordinator.selectionIndexes().empty()) << c.name;
    }
}

TEST(MVListSelectionCoordinator, AnchorFollowsEachRecordedClick)
{
    MVListSelectionCoordinator coordinator;
    coordinator.recordAppliedSelectionIndexes({3}, 3);
    std::optional<MVIndexSet> selection
        = coordinator.resolvedSelectionIndexesForInteractedRow(7, kShift, {3}, 10, kNone);
    ASSERT_TRUE(selection);
    EXPECT_EQ(*selection, range(3, 7));
    // Recording moves the anchor to the clicked row 7, so the next Shift click on 5 selects 5 to
    // 7. Had the anchor stayed at 3, it would select 3 to 5.
    coordinator.recordAppliedSelectionIndexes(*selection, 7);
    EXPECT_EQ(coordinator.anchorRow(), 7);
    EXPECT_EQ(coordinator.resolvedSelectionIndexesForInteractedRow(5, kShift, *selection, 10, kNone), range(5, 7));
}

TEST(MVListSelectionCoordinator, SelectionRepairsActiveAndAnchorRows)
{
    MVListSelectionCoordinator coordinator;
    // No active row is named here, so the last row of the set, 9, becomes both active and anchor.
    coordinator.setSelectionIndexes({2, 5, 9});
    EXPECT_EQ(coordinator.activeRow(), 9);
    EXPECT_EQ(coordinator.anchorRow(), 9);
    coordinator.setActiveRow(5);
    EXPECT_EQ(coordinator.anchorRow(), 5);
    // Taking away the active row leaves the anchor at 5 while rows are selected, so a later Shift
    // click still has a start.
    coordinator.setActiveRow(kNone);
    EXPECT_EQ(coordinator.anchorRow(), 5);
    coordinator.setSelectionIndexes({});
    EXPECT_EQ(coordinator.activeRow(), kNone);
    EXPECT_EQ(coordinator.anchorRow(), kNone);
    coordinator.setAnchorRow(4);
    // The same call with nothing selected clears the anchor as well, unlike the case above where
    // it stayed at 5.
    coordinator.setActiveRow(kNone);
    EXPECT_EQ(coordinator.anchorRow(), kNone);
}

TEST(MVListSelectionCoordinator, ValidationAfterAReload)
{
    MVListSelectionCoordinator coordinator;
    coordinator.recordAppliedSelectionIndexes({2, 8}, 8);
    // Row 8 does not exist in a list of 5 and is dropped. It was also the active row, so that role
    // passes to the remaining row 2.
    coordinator.validateSelectionForItemCount(5, kNone);
    EXPECT_EQ(coordinator.selectionIndexes(), MVIndexSet{2});
    EXPECT_EQ(coordinator.activeRow(), 2);

    MVListSelectionCoordinator empty;
    // With nothing selected, the second argument names the row to select instead. It is used if it
    // lies inside the list: 4 fits a list of 5, but not the list of 3 tested below.
    empty.validateSelectionForItemCount(5, 4);
    EXPECT_EQ(empty.selectionIndexes(), MVIndexSet{4});
    EXPECT_EQ(empty.activeRow(), 4);

    MVListSelectionCoordinator none;
    none.validateSelectionForItemCount(5, kNone);
    EXPECT_TRUE(none.selectionIndexes().empty());
    EXPECT_EQ(none.activeRow(), kNone);

    MVListSelectionCoordinator outOfRange;
    outOfRange.validateSelectionForItemCount(3, 4);
    EXPECT_TRUE(outOfRange.selectionIndexes().empty());
    EXPECT_EQ(outOfRange.activeRow(), kNone);
}

TEST(MVListSelectionCoordinator, RowsChangedUnderTheSelectionCarryItAlong)
{
    // Rows 2, 5 and 7 selected, 5 active, 7 the last one pressed and dragged; each change is
    // the kind a list model reports (numbers of the rows before it).
    enum class Change { Insert, Remove, Move };
    struct Case {
        const char* name;
        Change change;
        int64_t first;
        int64_t count;
        // The block lands in front of this row, counted before the move. Insertions and removals
        // do not use it.
        int64_t destination;
        MVIndexSet selection;
        int64_t active;
        int64_t interaction;
    };
    // For the move of rows 0 to 2 in front of row 6, the new order starts 3, 4, 5, 0, 1, 2, 6, 7.
    // Old row 2 is now 5, old row 5 is now 2 and row 7 stays, so the set looks unchanged although
    // the active row went from 5 to 2. When rows 4 and 5 are removed, the active row is gone and
    // the old row 7, now 5, takes over.
    const Case cases[] = {
        {"insert above", Change::Insert, 0, 3, 0, {5, 8, 10}, 8, 10},
        {"insert between", Change::Insert, 6, 1, 0, {2, 5, 8}, 5, 8},
        {"insert below", Change::Insert, 8, 4, 0, {2, 5, 7}, 5, 7},
        {"remove above", Change::Remove, 0, 2, 0, {0, 3, 5}, 3, 5},
        {"remove the active row", Change::Remove, 4, 2, 0, {2, 5}, 5, 5},
        {"remove all selected", Change::Remove, 0, 10, 0, {}, kNone, kNone},
        {"move a block down past them", Change::Move, 0, 3, 6, {2, 5, 7}, 2, 7},
        {"move a block up past them", Change::Move, 6, 2, 1, {2, 4, 7}, 7, 2},
        {"move the selected rows to the top", Change::Move, 5, 3, 0, {0, 2, 5}, 0, 2},
        {"a move onto itself changes nothing", Change::Move, 5, 1, 6, {2, 5, 7}, 5, 7},
    };
    for (const Case& c : cases) {
        MVListSelectionCoordinator coordinator;
        coordinator.recordAppliedSelectionIndexes({2, 5, 7}, 5);
        // The last pressed row differs from the active row on purpose: if both were 5, a mix-up
        // between them would go unnoticed.
        coordinator.setLastInteractionRow(7);
        // The drag starts with the same rows as the selection, so both sets must come out equal
        // after each change.
        coordinator.beginDragWithIndexes({2, 5, 7}, true);
        switch (c.change) {
        case Change::Insert:
            coordinator.followInsertedRows(c.first, c.count);
            break;
        case Change::Remove:
            coordinator.followRemovedRows(c.first, c.count);
            break;
        case Change::Move:
            coordinator.followMovedRows(c.first, c.count, c.destination);
            break;
        }
        EXPECT_EQ(coordinator.selectionIndexes(), c.selection) << c.name;
        EXPECT_EQ(coordinator.draggingIndexes(), c.selection) << c.name;
        EXPECT_EQ(coordinator.lastInteractionRow(), c.interaction) << c.name;
        EXPECT_EQ(coordinator.activeOrResolvedRow(), c.active) << c.name;
    }
}

TEST(MVListSelectionCoordinator, PrimaryPresses)
{
    struct Case {
        const char* name;
        int64_t row;
        Qt::KeyboardModifiers flags;
        MVIndexSet current;
        bool multiple;
        int64_t clicks;
        // True when a plain single press lands on one of several selected rows. The selection must
        // then survive the press, because the press may turn into a drag of all those rows.
        bool preserve;
        bool fade;
        // The table expects 2 for a modifier press in a multiple-selection list, 1 for a plain
        // single press that leaves one row selected, and 0 for the others. In a single-selection
        // list the modifier is ignored, which gives 1.
        int64_t style;
    };
    const Case cases[] = {
        {"a row of a two-row selection", 2, {}, {2, 3}, true, 1, true, false, 0},
        {"the only selected row", 2, {}, {2}, true, 1, false, false, 1},
        {"a row outside the selection", 5, {}, {2, 3}, true, 1, false, false, 1},
        {"with a modifier", 2, kCommand, {2, 3}, true, 1, false, true, 2},
        {"with a modifier in a single-selection list", 2, kShift, {2}, false, 1, false, false, 1},
        {"a double click", 5, {}, {}, true, 2, false, false, 0},
        {"below the last row", -1, {}, {2, 3}, true, 1, false, false, 0},
    };
    for (const Case& c : cases) {
        MVListSelectionCoordinator coordinator;
        coordinator.prepareForPrimaryMouseDown(c.row, QPointF(10, 20), c.flags, c.current, c.multiple, c.clicks);
        EXPECT_EQ(coordinator.preserveExistingSelectionDuringPrimaryPress(), c.preserve) << c.name;
        // The drag selection has a value exactly when the press preserves the selection, so a
        // caller can test either one.
        EXPECT_EQ(coordinator.preservedSelectionIndexesForPrimaryDrag().has_value(), c.preserve) << c.name;
        if (c.preserve) {
            EXPECT_EQ(*coordinator.preservedSelectionIndexesForPrimaryDrag(), c.current);
        }
        EXPECT_EQ(coordinator.pendingModifierSelectionFade(), c.fade) << c.name;
        EXPECT_EQ(coordinator.pendingSelectionAnimationStyle(), c.style) << c.name;
        // The row and the point are recorded for each press, even for -1 below the last row.
        EXPECT_EQ(coordinator.lastInteractionRow(), c.row);
        EXPECT_EQ(coordinator.lastInteractionPointInTable(), QPointF(10, 20));
    }
}

TEST(MVListSelectionCoordinator, ActiveRowAndDragBookkeeping)
{
    MVListSelectionCoordinator coordinator;
    coordinator.prepareForPrimaryMouseDown(4, QPointF(1, 2), {}, {}, true, 1);
    // The row pressed last wins if it is in the new selection: 4 is chosen over the suggested 2.
    // Without it the suggested row is used if selected, and failing that the last selected row, so
    // {2, 6} with suggestion 3 gives 6.
    EXPECT_EQ(coordinator.resolvedActiveRowForSelectionIndexes({2, 4, 6}, 2), 4);
    EXPECT_EQ(coordinator.resolvedActiveRowForSelectionIndexes({2, 6}, 2), 2);
    EXPECT_EQ(coordinator.resolvedActiveRowForSelectionIndexes({2, 6}, 3), 6);
    EXPECT_EQ(coordinator.resolvedActiveRowForSelectionIndexes({}, 3), kNone);
    // The result holds the rows of the second set that the first one lacks.
    EXPECT_EQ(MVListSelectionCoordinator::addedSelectionIndexes({1, 2}, {2, 3, 4}), (MVIndexSet{3, 4}));

    coordinator.beginDragWithIndexes({1, 2}, true);
    EXPECT_EQ(coordinator.draggingIndexes(), (MVIndexSet{1, 2}));
    coordinator.noteDraggingContext(1);
    EXPECT_EQ(coordinator.dragMode(), 1);
    coordinator.noteDraggingContext(0);
    EXPECT_EQ(coordinator.dragMode(), 2);
    // Ending the session also forgets the last pressed row and the pending animation style, so the
    // next press starts from a clean state.
    coordinator.finishDragSession();
    EXPECT_TRUE(coordinator.draggingIndexes().empty());
    EXPECT_EQ(coordinator.dragMode(), 0);
    EXPECT_EQ(coordinator.lastInteractionRow(), kNone);
    EXPECT_EQ(coordinator.pendingSelectionAnimationStyle(), 0);
    // With false as the second argument no dragged rows are stored, even though rows were passed.
    coordinator.beginDragWithIndexes({1, 2}, false);
    EXPECT_TRUE(coordinator.draggingIndexes().empty());

    coordinator.prepareForPrimaryMouseDown(3, QPointF(), kShift, {1}, true, 1);
    // Just the presentation hints are dropped here. The pressed row 3 is kept, since the active
    // row is still worked out from it.
    coordinator.clearPendingPresentationIntent();
    EXPECT_FALSE(coordinator.pendingModifierSelectionFade());
    EXPECT_EQ(coordinator.pendingSelectionAnimationStyle(), 0);
    EXPECT_EQ(coordinator.lastInteractionRow(), 3);
}

namespace {

// A view's selection as the coordinator sees it; `showsListRows` false while a change of the
// list has not reached its rows.
struct FakeView final : MVListSelectionView {
    bool viewShowsListRows() const override { return showsListRows; }
    // Returns the member itself, so a test can assign to selected to play a user who selects rows
    // in the view.
    const MVIndexSet& viewSelectedRows() const override { return selected; }
    void selectViewRows(const MVIndexSet& rows) override
    {
        selected = rows;
        // Counts the calls, not the changes, so a write of an identical selection would show up
        // too.
        ++writes;
    }
    bool showsListRows = true;
    MVIndexSet selected;
    int writes = 0;
};

} // namespace

TEST(MVListSelectionCoordinator, ABoundViewHoldsTheSelection)
{
    // Declared before the coordinator and so destroyed after it, which keeps the bound pointer
    // valid for the coordinator's whole life.
    FakeView view;
    MVListSelectionCoordinator coordinator;
    coordinator.setSelectionIndexes({4});
    coordinator.bindView(&view);
    EXPECT_EQ(view.selected, MVIndexSet{4}) << "binding hands the selection to the view";

    // What the user selects in the view is the selection; what code puts goes into the view.
    view.selected = {1, 2};
    EXPECT_EQ(coordinator.selectionIndexes(), (MVIndexSet{1, 2}));
    coordinator.recordAppliedSelectionIndexes({3}, 3);
    EXPECT_EQ(view.selected, MVIndexSet{3});
    EXPECT_EQ(coordinator.activeRow(), 3);

    // Rows removed above: the view moved its selection itself, the active row follows.
    view.selected = {2};
    // The view already shows the moved selection, so just the active and anchor rows are shifted,
    // from 3 to 2. Shifting the selection again would give row 1.
    coordinator.followRemovedRows(0, 1);
    EXPECT_EQ(coordinator.selectionIndexes(), MVIndexSet{2});
    EXPECT_EQ(coordinator.activeRow(), 2);
    EXPECT_EQ(coordinator.anchorRow(), 2);

    // Put while the view's rows lag behind the list: held, untouched by the old rows' moves,
    // and handed to the view once it shows the list's rows.
    view.showsListRows = false;
    const int writes = view.writes;
    coordinator.recordAppliedSelectionIndexes({5, 6}, 6);
    EXPECT_EQ(view.writes, writes);
    EXPECT_TRUE(coordinator.holdsSelectionAheadOfView());
    EXPECT_EQ(coordinator.selectionIndexes(), (MVIndexSet{5, 6}));
    // The held rows are already numbered for the newer list. Following this insertion would turn
    // {5, 6} into {8, 9} and select the wrong items.
    coordinator.followInsertedRows(0, 3);
    EXPECT_EQ(coordinator.selectionIndexes(), (MVIndexSet{5, 6}));
    EXPECT_EQ(coordinator.activeRow(), 6);
    // Settling may be called too early; it does nothing until the view reports that it shows the
    // list's rows.
    coordinator.settleWithView();
    EXPECT_TRUE(coordinator.holdsSelectionAheadOfView()) << "the view still lags";
    view.showsListRows = true;
    coordinator.settleWithView();
    EXPECT_FALSE(coordinator.holdsSelectionAheadOfView());
    EXPECT_EQ(view.selected, (MVIndexSet{5, 6}));

    // Validation reads the view's selection and puts the repaired one back.
    view.selected = {1, 9};
    coordinator.validateSelectionForItemCount(5, MVNotFound);
    EXPECT_EQ(view.selected, MVIndexSet{1});
    EXPECT_EQ(coordinator.activeRow(), 1);

    // What the user applied in the view is there already: recorded without a write.
    view.selected = {0, 1};
    const int beforeRecord = view.writes;
    // Writing back a selection the view already has would be a needless round trip, so this
    // variant updates the active row alone.
    coordinator.recordViewSelectionIndexes({0, 1}, 0);
    EXPECT_EQ(view.writes, beforeRecord);
    EXPECT_EQ(coordinator.activeRow(), 0);

    // Unbinding takes over the view's last selection, so the change made to the view on the next
    // line has no effect on the coordinator.
    coordinator.bindView(nullptr);
    view.selected = {4};
    EXPECT_EQ(coordinator.selectionIndexes(), (MVIndexSet{0, 1})) << "unbound, it holds the last selection";

    // Bound to a view that lags behind the list: held until the view catches up.
    FakeView lagging;
    lagging.showsListRows = false;
    MVListSelectionCoordinator ahead;
    ahead.setSelectionIndexes({7});
    // Binding normally writes the selection at once. Here that write is put off, since row 7 may
    // not be the same item in the view's older rows.
    ahead.bindView(&lagging);
    EXPECT_TRUE(ahead.holdsSelectionAheadOfView());
    EXPECT_EQ(lagging.writes, 0);
    lagging.showsListRows = true;
    ahead.settleWithView();
    EXPECT_EQ(lagging.selected, MVIndexSet{7});
}
