// The overlay scroller (metrics, visibility, track presses, clicks through the idle strip), the
// row separators (which boundaries get a line) and the context-menu table view (kept
// multi-selections, manual drags, modifier clicks, context menus).

#include <gtest/gtest.h>

#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/MVSteppedInterfaceClock.h"
#include "ui/MVUITestApplication.h"
#include "ui/controls/MVContextMenuTableView.h"
#include "ui/controls/MVOverlayScrollerView.h"
#include "ui/controls/MVTableSeparatorOverlayView.h"
#include "ui/controls/MVWheelSmoothScrollView.h"

namespace {

// The parent owns the model and the model owns its items, so callers delete neither.
QStandardItemModel* makeModel(int rows, int columns, QObject* parent)
{
    auto* model = new QStandardItemModel(rows, columns, parent);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            model->setItem(row, column, new QStandardItem(QString("Row %1 / %2").arg(row).arg(column)));
        }
    }
    return model;
}

// A table of `rows` rows, 24 high, in a 400 × 300 smooth scroll view on a manual driver.
struct List : MVTest::UITestApplicationFirst {
    // The view's unique_ptr owns the driver; this pointer is kept for stepping it. It has to be
    // declared before the view, because members are initialised in declaration order and the
    // view's initialiser reads it.
    MVManualFrameDriver* driver = new MVManualFrameDriver;
    MVWheelSmoothScrollView view{nullptr, std::unique_ptr<MVFrameDriver>(driver)};
    MVContextMenuTableView* table = new MVContextMenuTableView;

    explicit List(int rows = 200)
    {
        table->setModel(makeModel(rows, 3, table));
        table->verticalHeader()->setDefaultSectionSize(24);
        table->verticalHeader()->hide();
        table->horizontalHeader()->hide();
        // Lets the last column reach the right edge, so that a click at x = 393, under the
        // scroller strip, still hits a cell.
        table->horizontalHeader()->setStretchLastSection(true);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        table->setFrameShape(QFrame::NoFrame);
        view.setDocumentArea(table);
        view.resize(400, 300);
        view.show();
        // A fatal assertion can't be used in a constructor, so a failure here is recorded and the
        // test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QWidget* viewport() { return table->viewport(); }
    // The middle of a 24-point row in viewport coordinates: row 2 of an unscrolled list gives y =
    // 48 + 12 = 60. The result follows the scroll offset, so take it again after scrolling.
    QPoint rowPoint(int row, int x = 60) { return QPoint(x, table->rowViewportPosition(row) + 12); }
};

} // namespace

// The track is the height less 6 at each end, and the thumb takes the share clip / document of it,
// at least 36 but no more than the track. A height of 112 leaves 100, whose tenth is 10, raised to
// 36; a height of 40 leaves 28, less than the minimum, so the thumb is 28. At the largest offset,
// 1000 − 100 = 900, the thumb has travelled 400 − 40 = 360 from 6 to 366 and ends at 406.
TEST(MVOverlayScroller, Metrics)
{
    // A document ten times the clip: a 400-point track gives a 40-point thumb, a 100-point one 36.
    const MVOverlayScrollerMetrics tall = MVComputeOverlayScrollerMetrics(14, 412, 100, 1000, 0);
    EXPECT_TRUE(tall.scrollable);
    EXPECT_EQ(tall.track, QRectF(0, 6, 14, 400));
    EXPECT_EQ(tall.thumb, QRectF(4, 6, 5, 40));
    EXPECT_EQ(MVComputeOverlayScrollerMetrics(14, 112, 100, 1000, 0).thumb.height(), 36);
    // At the maximum offset the thumb ends at the track's end.
    EXPECT_EQ(MVComputeOverlayScrollerMetrics(14, 412, 100, 1000, 900).thumb.bottom(), 406);
    // A short track: the thumb fills it.
    EXPECT_EQ(MVComputeOverlayScrollerMetrics(14, 40, 100, 1000, 0).thumb.height(), 28);
    // A document as long as the clip leaves nothing to scroll.
    EXPECT_FALSE(MVComputeOverlayScrollerMetrics(14, 412, 100, 100, 0).scrollable);
}

TEST(MVOverlayScroller, ShownWhileScrollingAndHoveredThenGone)
{
    List list;
    MVOverlayScrollerView* scroller = list.view.overlayScrollerView();
    // The strip is 14 wide at the right edge of the 400-point view: 400 − 14 = 386.
    EXPECT_EQ(scroller->geometry(), QRect(386, 0, 14, 300));
    EXPECT_TRUE(scroller->isScrollable());
    EXPECT_EQ(scroller->targetAlpha(), 0);
    EXPECT_TRUE(scroller->isVisible()); // unhidden at alpha 0, so hovering reveals it
    list.table->verticalScrollBar()->setValue(200);
    EXPECT_NEAR(scroller->targetAlpha(), 0.52, 1e-12);
    EXPECT_TRUE(scroller->isFadeOutTimerActive());
    // Called directly, so the test doesn't have to sit through the pause.
    scroller->fadeOutTimerFired();
    EXPECT_EQ(scroller->targetAlpha(), 0);

    // Hovered, it stays at 0.64 after the scrolling ends.
    QTest::mouseMove(list.viewport(), QPoint(393, 150));
    // The move went to the table's viewport at x = 393, inside the strip from 386 to 400, so the
    // scroller has to learn of the pointer from events that aren't its own.
    EXPECT_TRUE(scroller->hoverActive());
    list.table->verticalScrollBar()->setValue(260);
    // The end of the pause may hide the scroller only when the pointer is elsewhere; here it keeps
    // the hover value.
    scroller->fadeOutTimerFired();
    EXPECT_NEAR(scroller->targetAlpha(), 0.64, 1e-12);
    QTest::mouseMove(list.viewport(), QPoint(100, 150));
    EXPECT_FALSE(scroller->hoverActive());
    // The pause has already ended, so leaving the strip hides it at once.
    EXPECT_EQ(scroller->targetAlpha(), 0);
}

// The pause after scrolling and the fades both take their time from the scroller's interface
// clock: a stepped clock steps them, no wall-clock timer runs, and nothing stays scheduled once
// the scroller has faded out.
TEST(MVOverlayScroller, ItsPauseAndFadesRunOnItsClock)
{
    List list;
    MVOverlayScrollerView* scroller = list.view.overlayScrollerView();
    const auto clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    // Set before the scroll below, so that the pause and the fade are scheduled on this clock from
    // the start.
    scroller->setInterfaceClock(clock);
    const auto wallClockTimerRuns = [&] {
        const QList<QTimer*> timers = scroller->findChildren<QTimer*>();
        return std::any_of(timers.begin(), timers.end(), [](const QTimer* timer) { return timer->isActive(); });
    };
    list.table->verticalScrollBar()->setValue(200);
    EXPECT_TRUE(scroller->isFading());
    EXPECT_TRUE(scroller->isFadeOutTimerActive());
    EXPECT_FALSE(wallClockTimerRuns());
    // The target is set at once, but the displayed value waits for the clock to move.
    EXPECT_EQ(scroller->displayedAlpha(), 0);

    struct Step {
        const char* moment;
        double advance;
        double displayed; // NaN: between 0 and 0.52
        bool fading;
        bool pausing;
    };
    const double between = std::nan("");
    // Times add up from the scroll: 0.06, 0.16, 0.76, 0.91 and 1.21 s. The fade in is over at
    // 0.12, so 0.16 shows the full 0.52; the pause ends at 0.85, between the third and fourth
    // step; the fade out needs 0.28 more, and 1.21 is past 0.85 + 0.28 = 1.13.
    const Step steps[] = {
        {"halfway in", 0.06, between, true, true},
        {"faded in (0.12 s)", 0.1, 0.52, false, true},
        {"shown until the pause ends", 0.6, 0.52, false, true},
        {"the pause over (0.85 s): fading out", 0.15, between, true, false},
        {"faded out (0.28 s)", 0.3, 0, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.moment);
        clock->advance(step.advance);
        // NaN is unequal even to itself, so it can't be found with ==.
        if (std::isnan(step.displayed)) {
            // The limits keep 0.05 away from both ends, so a fade that hasn't started or has
            // jumped to its end fails.
            EXPECT_GT(scroller->displayedAlpha(), 0.05);
            EXPECT_LT(scroller->displayedAlpha(), 0.47);
        } else {
            EXPECT_NEAR(scroller->displayedAlpha(), step.displayed, 1e-9);
        }
        EXPECT_EQ(scroller->isFading(), step.fading);
        EXPECT_EQ(scroller->isFadeOutTimerActive(), step.pausing);
        EXPECT_FALSE(wallClockTimerRuns());
    }
    EXPECT_EQ(scroller->targetAlpha(), 0);
    EXPECT_TRUE(scroller->isVisible()) << "still there for the pointer to reveal";
    // A timer left on the clock would keep it ticking for a scroller that shows nothing.
    EXPECT_EQ(clock->validTimerCount(), 0u);
}

TEST(MVOverlayScroller, TrackPressCentresTheThumbAndStopsABounce)
{
    List list;
    MVOverlayScrollerView* scroller = list.view.overlayScrollerView();
    MVWheelScrollAnimator& animator = *list.view.wheelScrollAnimator();
    // The list is at its top, so scrolling up has nowhere to go and turns into a bounce.
    MVWheelInput up;
    up.deltaY = 3;
    up.timestamp = 3;
    animator.handleWheelEvent(up);
    double t = 10;
    // At most 60 frames, one second of stepped time, so an animation that doesn't move can't hang
    // the test.
    for (int frame = 0; frame < 60 && std::abs(animator.latestVisibleTranslation()) < 5; ++frame) {
        list.driver->step(t += 1.0 / 60);
    }
    // Fatal, because without a visible bounce the press below would have nothing to stop.
    ASSERT_GE(std::abs(animator.latestVisibleTranslation()), 5);

    // The strip is interactive while shown; a press on the track below the thumb centres it there.
    scroller->pointerEntered();
    // Kept to compare at the end. With the sums of the Metrics test, 200 rows of 24 make 4800
    // points and the track is 288; 288 × 300 / 4800 = 18 is raised to 36, so the thumb lies near
    // the top and y = 200 is on the bare track below it.
    const QRectF thumb = scroller->thumbRect();
    // Points of the scroll view (the scroller's own y), wherever the bounce has moved the viewport.
    const auto at = [&](int y) { return list.viewport()->mapFrom(&list.view, QPoint(393, y)); };
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, at(200));
    // The press has to end the bounce and take its shift back to 0 at once; otherwise the
    // animation would go on moving the content while the thumb is dragged.
    EXPECT_FALSE(animator.hasActiveAnimation());
    EXPECT_EQ(animator.latestVisibleTranslation(), 0);
    EXPECT_TRUE(scroller->isDraggingThumb());
    EXPECT_NEAR(scroller->thumbRect().center().y(), 200, 1.5);
    EXPECT_GT(list.table->verticalScrollBar()->value(), 0);
    // The strongest of the three values: 0.52 while scrolling, 0.64 under the pointer, 0.76 during
    // a drag.
    EXPECT_NEAR(scroller->targetAlpha(), 0.76, 1e-12);
    // Dragging keeps the grip point under the pointer.
    QTest::mouseMove(list.viewport(), at(220));
    // The press centred the thumb on the pointer, so the grip is its middle and a move of 20 takes
    // the centre from 200 to 220.
    EXPECT_NEAR(scroller->thumbRect().center().y(), 220, 1.5);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at(220));
    EXPECT_FALSE(scroller->isDraggingThumb());
    EXPECT_NE(thumb, scroller->thumbRect());
}

TEST(MVOverlayScroller, TheIdleStripPassesClicksThrough)
{
    List list;
    MVOverlayScrollerView* scroller = list.view.overlayScrollerView();
    // The precondition: with a target above 0 the strip would take the press itself.
    ASSERT_EQ(scroller->targetAlpha(), 0);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.rowPoint(2, 393));
    EXPECT_EQ(list.table->selectedRowIndexes(), (MVIndexSet{2}));
    EXPECT_FALSE(scroller->isDraggingThumb());
}

TEST(MVTableSeparators, BoundariesBetweenVisibleRows)
{
    // The lower edge of a row in content coordinates: row 0 ends at 24, row 3 at 96.
    const auto bottom = [](int row) { return double((row + 1) * 24); };
    const auto none = [](int) { return false; };
    const auto opaque = [](int) { return 1.0; };
    // Rows 0 to 9 visible, 3 and 4 selected: every boundary but 3 | 4, none below row 9.
    const auto selected = [](int row) { return row == 3 || row == 4; };
    std::vector<int> rows;
    // The end of the row range is exclusive, so 0 and 10 mean rows 0 to 9, with nine boundaries
    // between them.
    for (const MVSeparatorLine& line : MVComputeSeparatorLines(0, 10, 0, 1, bottom, selected, opaque)) {
        rows.push_back(line.upperRow);
    }
    // A line goes missing only where both neighbours are selected. 2 | 3 and 4 | 5 have one
    // selected side each and keep theirs.
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8}));
    // One device pixel right above the boundary, shifted with the content, at 1× and 2×.
    EXPECT_EQ(MVComputeSeparatorLines(0, 2, 0, 1, bottom, none, opaque)[0].y, 23);
    // The boundary moves with the content from 24 to 36, and the line sits one pixel above it, at
    // 35.
    EXPECT_EQ(MVComputeSeparatorLines(0, 2, 12, 1, bottom, none, opaque)[0].y, 35);
    // At 2× a device pixel is half a point, so the line begins at 24.5 − 0.5 = 24.
    EXPECT_EQ(MVComputeSeparatorLines(0, 2, 0.3, 2, bottom, none, opaque)[0].y, 24); // 24.3 snaps to 24.5
    // A nearly transparent row has no line above or below it.
    const auto faded = [](int row) { return row == 5 ? 0.01 : 1.0; };
    rows.clear();
    // Rows 3 to 7 have the boundaries 3, 4, 5 and 6. Row 5 is faded, which removes 4 | 5 and 5 |
    // 6.
    for (const MVSeparatorLine& line : MVComputeSeparatorLines(3, 8, 0, 1, bottom, none, faded)) {
        rows.push_back(line.upperRow);
    }
    EXPECT_EQ(rows, (std::vector<int>{3, 6}));
}

TEST(MVTableSeparators, OverlayFollowsTheTable)
{
    List list;
    MVTableSeparatorOverlayView* overlay = list.view.separatorOverlayView();
    EXPECT_TRUE(overlay->isVisible());
    // With the same geometry, a line's y means the same in the overlay as in the viewport.
    EXPECT_EQ(overlay->geometry(), list.viewport()->geometry());
    const std::vector<MVSeparatorLine> lines = overlay->currentLines();
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().upperRow, 0);
    EXPECT_EQ(lines.front().y, 23);
    // A single row: hidden.
    List single(1);
    // One row has no neighbour, so there is no boundary to draw.
    EXPECT_FALSE(single.view.separatorOverlayView()->isVisible());
    // Clicks on a line reach the table.
    EXPECT_EQ(list.view.childAt(60, 23), list.viewport());
}

TEST(MVContextMenuTableView, PressOnAKeptSelectionWaitsAndItsReleaseIsAPlainClick)
{
    List list;
    MVContextMenuTableView* table = list.table;
    table->selectRowIndexes({1, 2, 3});
    int provided = 0;
    // Having a provider is what makes the press wait. The count shows that it isn't asked for data
    // until a drag starts.
    table->setManualDragItemsProvider([&](MVContextMenuTableView*, const MVIndexSet&) {
        ++provided;
        auto* data = new QMimeData;
        data->setText("rows");
        return data;
    });
    QSignalSpy clicks(table, &QAbstractItemView::clicked);
    QSignalSpy activations(table, &QAbstractItemView::activated);
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, list.rowPoint(2));
    EXPECT_TRUE(table->isAwaitingManualDrag());
    EXPECT_EQ(table->selectedRowIndexes(), (MVIndexSet{1, 2, 3})) << "held for a drag of them all";
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, list.rowPoint(2));
    // No drag: the click selects its row alone and moves the current row there.
    EXPECT_FALSE(table->isAwaitingManualDrag());
    EXPECT_EQ(table->selectedRowIndexes(), MVIndexSet{2});
    EXPECT_EQ(table->currentIndex().row(), 2);
    // The press was held back, so the release has to complete the click: exactly one signal, not
    // none and not two.
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(provided, 0);
    // Left set, this would make the next press keep a selection that it should replace.
    EXPECT_FALSE(table->selectionCoordinator().preserveExistingSelectionDuringPrimaryPress());
    EXPECT_EQ(activations.count(), 0);
    // The second click of a double click on it is the table's own.
    QSignalSpy doubleClicks(table, &QAbstractItemView::doubleClicked);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.rowPoint(2));
    EXPECT_EQ(table->selectedRowIndexes(), MVIndexSet{2});
    EXPECT_EQ(doubleClicks.count(), 1);
}

TEST(MVContextMenuTableView, FourPixelsDragTheWholeSelection)
{
    List list;
    MVContextMenuTableView* table = list.table;
    table->selectRowIndexes({1, 2, 3});
    MVIndexSet begun;
    // Begins with a value that the drag won't report, so IgnoreAction below proves that the signal
    // came.
    Qt::DropAction ended = Qt::CopyAction;
    int drags = 0;
    table->setManualDragItemsProvider([&](MVContextMenuTableView*, const MVIndexSet&) {
        auto* data = new QMimeData;
        data->setText("rows");
        return data;
    });
    QObject::connect(table, &MVContextMenuTableView::manualDragBegan,
        [&](MVContextMenuTableView*, const MVIndexSet& rows) { begun = rows; });
    QObject::connect(table, &MVContextMenuTableView::manualDragEnded,
        [&](MVContextMenuTableView*, Qt::DropAction action) { ended = action; });
    // The drag leaves the program: no target, nothing dropped.
    table->setDragRunner([&](QDrag* drag, Qt::DropActions offered) {
        ++drags;
        EXPECT_EQ(drag->mimeData()->text(), "rows");
        // Without a mask for targets outside the program, moving is the one action offered.
        EXPECT_EQ(offered, Qt::MoveAction);
        // QDrag emits this from its own loop, which the runner replaces, so the runner has to
        // report the target itself.
        emit drag->targetChanged(nullptr);
        return Qt::IgnoreAction;
    });
    const QPoint start = list.rowPoint(2);
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, start);
    // Three pixels from the press are still part of a click.
    QTest::mouseMove(list.viewport(), start + QPoint(3, 0));
    EXPECT_EQ(drags, 0);
    EXPECT_TRUE(table->isAwaitingManualDrag());
    // The distance counts from the press point: (0, 4) is 4 away and starts the drag. The runner
    // returns at once, so the whole drag is over when this call returns.
    QTest::mouseMove(list.viewport(), start + QPoint(0, 4));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(begun, (MVIndexSet{1, 2, 3}));
    EXPECT_EQ(ended, Qt::IgnoreAction);
    EXPECT_EQ(table->selectionCoordinator().dragMode(), MVListSelectionCoordinator::DragModeNone);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, start + QPoint(0, 4));
    // After a drag the release isn't a click, so the selection isn't cut down to row 2.
    EXPECT_EQ(table->selectedRowIndexes(), (MVIndexSet{1, 2, 3}));
}

TEST(MVContextMenuTableView, WithoutItemsTheTableHandlesThePress)
{
    // No provider and a provider that returns null have to end alike: the press isn't kept for a
    // drag.
    for (const bool withProvider : {false, true}) {
        List list;
        MVContextMenuTableView* table = list.table;
        table->selectRowIndexes({1, 2, 3});
        if (withProvider) {
            table->setManualDragItemsProvider([](MVContextMenuTableView*, const MVIndexSet&) { return nullptr; });
        }
        const QPoint start = list.rowPoint(2);
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, start);
        // From the row's middle, 12 + 6 = 18 is still inside its 24 points, so the table's own
        // drag selection doesn't reach row 3.
        QTest::mouseMove(list.viewport(), start + QPoint(0, 6));
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, start + QPoint(0, 6));
        EXPECT_EQ(table->selectedRowIndexes(), (MVIndexSet{2})) << withProvider;
    }
}

TEST(MVContextMenuTableView, ModifierClicksTakeTheHandlersSet)
{
    List list;
    MVContextMenuTableView* table = list.table;
    table->selectRowIndexes({1});
    Qt::KeyboardModifiers seenFlags;
    // The returned set replaces the whole selection. Row 7 is added because neither click would
    // select it in the table itself, so finding it proves that the handler's set was used.
    table->setModifierSelectionHandler([&](MVContextMenuTableView*, int row, Qt::KeyboardModifiers flags,
                                           const MVIndexSet& current) -> std::optional<MVIndexSet> {
        seenFlags = flags;
        MVIndexSet next = current;
        next.insert(row);
        next.insert(7);
        return next;
    });
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, list.rowPoint(4));
    // The table's own Shift click would have extended the range from 1 to 4 and taken in 2 and 3.
    EXPECT_EQ(table->selectedRowIndexes(), (MVIndexSet{1, 4, 7}));
    EXPECT_TRUE(seenFlags & Qt::ShiftModifier);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, list.rowPoint(5));
    // The handler was given the selection left by the first click, {1, 4, 7}, and added 5.
    EXPECT_EQ(table->selectedRowIndexes(), (MVIndexSet{1, 4, 5, 7}));
    EXPECT_TRUE(seenFlags & Qt::ControlModifier);

    // A handler that declines leaves the click to the table.
    table->setModifierSelectionHandler([](MVContextMenuTableView*, int, Qt::KeyboardModifiers, const MVIndexSet&) {
        return std::optional<MVIndexSet>();
    });
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, list.rowPoint(9));
    EXPECT_EQ(table->selectedRowIndexes().count(9), 1u);
}

TEST(MVContextMenuTableView, ContextMenus)
{
    List list(5);
    MVContextMenuTableView* table = list.table;
    QMenu menu;
    table->setContextualMenu(&menu);
    // Neither a row nor the −1 used for no row, so it still being there shows that no signal came.
    int handled = -2;
    QObject::connect(table, &MVContextMenuTableView::contextMenuRowChosen, table,
        [&](MVContextMenuTableView* sender, int row, QContextMenuEvent*) {
            EXPECT_EQ(sender, table);
            handled = row;
            // The style set below has to be cleared before the signal goes out, so that a receiver
            // changing the selection doesn't inherit the fade.
            EXPECT_EQ(table->selectionCoordinator().pendingSelectionAnimationStyle(), 0);
        });
    table->selectionCoordinator().setPendingSelectionAnimationStyle(MVListSelectionCoordinator::AnimationFade);
    EXPECT_EQ(table->menuForPosition(list.rowPoint(3)), &menu);
    EXPECT_EQ(handled, 3);
    EXPECT_EQ(table->selectionCoordinator().lastContextMenuRow(), 3);

    // Below the rows: no menu, row −1 recorded.
    handled = -2;
    // Five rows of 24 end at y = 120, so 280 is on the empty area.
    EXPECT_EQ(table->menuForPosition(QPoint(60, 280)), nullptr);
    EXPECT_EQ(handled, -2);
    EXPECT_EQ(table->selectionCoordinator().lastContextMenuRow(), -1);
    EXPECT_EQ(table->selectionCoordinator().lastInteractionRow(), -1);
}

TEST(MVContextMenuTableView, EachSideOfTheProgramHasItsOwnDropActions)
{
    // The runner returns `outcome` with the pointer inside or outside the program; `reported` is
    // what remains after the mask of that side. A copy dropped inside isn't in the local mask, so
    // it is reported as ignored.
    struct Case {
        bool inside;
        Qt::DropAction outcome;
        Qt::DropAction reported;
    };
    // Local mask: move; non-local mask: copy.
    for (const Case c : {Case{true, Qt::MoveAction, Qt::MoveAction}, Case{true, Qt::CopyAction, Qt::IgnoreAction},
             Case{false, Qt::MoveAction, Qt::IgnoreAction}, Case{false, Qt::CopyAction, Qt::CopyAction}}) {
        List list;
        MVContextMenuTableView* table = list.table;
        table->setManualDragNonlocalOperationMask(Qt::CopyAction);
        // LinkAction is in none of the cases, so a signal that doesn't come can't pass for a right
        // answer.
        Qt::DropAction ended = Qt::LinkAction;
        int64_t context = 0;
        QObject::connect(table, &MVContextMenuTableView::manualDragEnded,
            [&](MVContextMenuTableView*, Qt::DropAction action) { ended = action; });
        table->setDragRunner([&](QDrag* drag, Qt::DropActions offered) {
            // The target isn't known when the drag starts, so both masks are offered together and
            // the outcome is checked against one side afterwards.
            EXPECT_EQ(offered, Qt::MoveAction | Qt::CopyAction);
            emit drag->targetChanged(c.inside ? static_cast<QObject*>(list.viewport()) : nullptr);
            // Read while the drag runs, because the mode goes back to none when it ends.
            context = table->selectionCoordinator().dragMode();
            return c.outcome;
        });
        auto* data = new QMimeData;
        data->setText("rows");
        table->setManualDragItemsProvider([&](MVContextMenuTableView*, const MVIndexSet&) { return data; });
        // Starts the drag without a mouse press, so the rows come from the argument and not from
        // the selection.
        EXPECT_TRUE(table->performManualDrag({1}));
        EXPECT_EQ(context, c.inside ? 1 : 2);
        EXPECT_EQ(ended, c.reported) << c.inside << " " << int(c.outcome);
    }
    // An empty mask lets no action through, not even a move.
    EXPECT_EQ(MVDropActionAllowed(Qt::MoveAction, Qt::IgnoreAction), Qt::IgnoreAction);
}
