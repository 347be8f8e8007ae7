// Hover help: texts kept on the widgets, the pointer followed into and out of them, the status
// line's text answered, under the offscreen platform with synthetic enter and leave events.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "ui/MVUITestApplication.h"
#include "ui/controls/MVHoverHelpTracker.h"

namespace {

// One active window with two sibling controls in a group, and a second window with a control of
// its own. The base class comes first because bases are constructed before members, and the
// widgets below need the application to exist.
struct HoverFixture : MVTest::UITestApplicationFirst {
    QWidget window;
    QWidget* group = new QWidget(&window);
    QPushButton* a = new QPushButton("A", group);
    QPushButton* b = new QPushButton("B", group);
    QWidget other;
    QPushButton* foreign = new QPushButton("F", &other);
    int refreshes = 0;
    // Declared after the window and the counter, so it is destroyed before both and never outlives
    // the window it was given.
    MVHoverHelpTracker tracker{&window};

    HoverFixture()
    {
        // Counts every change signal, so the tests can tell one refresh from several or none.
        QObject::connect(&tracker, &MVHoverHelpTracker::activeHoverHelpDidChange, [this] { ++refreshes; });
        auto* layout = new QVBoxLayout(group);
        layout->addWidget(a);
        layout->addWidget(b);
        window.resize(200, 120);
        window.show();
        // The tracker follows the pointer only while its window is active, so activation is
        // requested and then waited for, up to a second.
        QApplication::setActiveWindow(&window);
        window.activateWindow();
        (void)QTest::qWaitFor([&] { return window.isActiveWindow(); }, 1000);
    }
    // Delivers an enter event straight to the widget without moving a real pointer. The same point
    // is given in widget, window and screen coordinates, as the event requires.
    static void enter(QWidget* view)
    {
        QEnterEvent event(QPointF(2, 2), view->mapTo(view->window(), QPointF(2, 2)), view->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(view, &event);
    }
    static void leave(QWidget* view)
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(view, &event);
    }
};

} // namespace

TEST(MVHoverHelpTracker, ATextReplacesTheToolTipAndASecondTextReplacesTheFirst)
{
    HoverFixture f;
    ASSERT_TRUE(f.window.isActiveWindow());
    f.a->setToolTip("old tip");
    // Setting a text on a control that is not hovered gives no refresh: the count is still only 1
    // after the enter below.
    f.tracker.setHoverHelpText(f.a, "Open Settings");
    EXPECT_TRUE(f.a->toolTip().isEmpty());
    EXPECT_TRUE(MVHoverHelpTracker::isTrackingView(f.a));
    EXPECT_FALSE(f.tracker.activeHoverHelpText());

    f.enter(f.a);
    EXPECT_EQ(f.tracker.activeHoverHelpText(), "Open Settings");
    EXPECT_EQ(f.refreshes, 1);
    // A new text under the pointer shows at once; the view is still watched once (one refresh).
    f.tracker.setHoverHelpText(f.a, "Close Settings");
    EXPECT_EQ(f.refreshes, 2);
    EXPECT_EQ(f.tracker.activeHoverHelpText(), "Close Settings");
    f.leave(f.a);
    // One leave adds exactly one refresh. Had the second text caused the control to be watched
    // twice, a repeated signal could show up here.
    EXPECT_EQ(f.refreshes, 3);
    EXPECT_FALSE(f.tracker.activeHoverHelpText());

    // An empty text removes the help and the tool tip alike.
    f.b->setToolTip("tip");
    f.tracker.setHoverHelpText(f.b, "");
    EXPECT_TRUE(f.b->toolTip().isEmpty());
    EXPECT_FALSE(MVHoverHelpTracker::isTrackingView(f.b));
    f.enter(f.b);
    EXPECT_FALSE(f.tracker.activeHoverHelpText());
    // Neither removing the help of a control that is not hovered nor entering an untracked one
    // signals a change, so the count stays at 3.
    EXPECT_EQ(f.refreshes, 3);
    // A null control must be tolerated; the test only needs this call to return.
    f.tracker.setHoverHelpText(nullptr, "ignored");
}

TEST(MVHoverHelpTracker, EnteringTheNextControlBeforeLeavingTheLastKeepsTheNext)
{
    HoverFixture f;
    f.tracker.setHoverHelpText(f.a, "A help");
    f.tracker.setHoverHelpText(f.b, "B help");
    f.enter(f.a);
    f.enter(f.b);
    // The leave belongs to A while B is already active. Only a leave from the active control may
    // clear the text, otherwise B's help would vanish under the pointer.
    f.leave(f.a); // late
    EXPECT_EQ(f.tracker.activeHoverHelpView(), f.b);
    EXPECT_EQ(f.tracker.activeHoverHelpText(), "B help");
}

TEST(MVHoverHelpTracker, ClearingTheHoveredTextRestoresTheStatusAtOnce)
{
    HoverFixture f;
    f.tracker.setHoverHelpText(f.a, "A help");
    f.enter(f.a);
    // Later checks compare with this value, so they do not depend on how many refreshes the setup
    // caused.
    const int before = f.refreshes;
    // No leave event is sent: removing the text must itself clear the active control and signal
    // once.
    f.tracker.setHoverHelpText(f.a, std::nullopt);
    EXPECT_EQ(f.refreshes, before + 1);
    EXPECT_EQ(f.tracker.activeHoverHelpView(), nullptr);
    EXPECT_FALSE(MVHoverHelpTracker::isTrackingView(f.a));
    // No longer tracked: entering it again changes nothing.
    f.enter(f.a);
    EXPECT_FALSE(f.tracker.activeHoverHelpText());
}

TEST(MVHoverHelpTracker, AHiddenControlOrParentDropsTheTextAtTheNextAsk)
{
    HoverFixture f;
    f.tracker.setHoverHelpText(f.a, "A help");
    f.enter(f.a);
    // Hiding the parent makes the control invisible without hiding it directly, so the check has
    // to look at the whole chain of ancestors.
    f.group->hide();
    EXPECT_FALSE(f.tracker.activeHoverHelpText());
    EXPECT_EQ(f.tracker.activeHoverHelpView(), nullptr);
    f.group->show();
    EXPECT_FALSE(f.tracker.activeHoverHelpText()); // forgotten, not merely hidden

    // The control is still tracked, so a new enter makes it active again; this time the control
    // itself is hidden.
    f.enter(f.a);
    f.a->hide();
    EXPECT_FALSE(f.tracker.activeHoverHelpText());
}

TEST(MVHoverHelpTracker, OnlyTheActiveWindowTracksAndClearingForgets)
{
    HoverFixture f;
    f.tracker.setHoverHelpText(f.a, "A help");
    // The text is set through the tracker of the first window, although this control lives in the
    // other one.
    f.tracker.setHoverHelpText(f.foreign, "foreign");
    f.other.show();
    // Controls of another window never become active, whatever their text.
    f.enter(f.foreign);
    EXPECT_FALSE(f.tracker.activeHoverHelpText());

    f.enter(f.a);
    EXPECT_TRUE(f.tracker.activeHoverHelpText());
    // Clearing drops only the active control, not its stored text: the next enter makes it active
    // again.
    f.tracker.clearActiveHoverHelp();
    EXPECT_FALSE(f.tracker.activeHoverHelpText());

    // The window stops being active: the shown text goes, and entering does not count.
    f.enter(f.a);
    ASSERT_TRUE(f.tracker.activeHoverHelpView());
    // Taken while the help is showing, so the check below counts only the refresh caused by
    // deactivation.
    const int before = f.refreshes;
    QApplication::setActiveWindow(&f.other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.window.isActiveWindow(); }, 1000));
    EXPECT_EQ(f.tracker.activeHoverHelpView(), nullptr);
    EXPECT_EQ(f.refreshes, before + 1);
    // The control still has its text, but its window is inactive, so the enter is ignored.
    f.enter(f.a);
    EXPECT_FALSE(f.tracker.activeHoverHelpText());
}

TEST(MVHoverHelpTracker, ADragFollowsTheWidgetUnderThePointer)
{
    HoverFixture f;
    f.tracker.setHoverHelpText(f.a, "A help");
    f.tracker.setHoverHelpText(f.b, "B help");
    f.enter(f.a);
    ASSERT_EQ(f.tracker.activeHoverHelpView(), f.a);
    // The button pressed on A grabs the mouse; Qt sends B no enter while it is held.
    const QPointF overB = f.b->mapToGlobal(QPointF(f.b->width() / 2.0, f.b->height() / 2.0));
    // The position is over B but expressed in A's coordinates, because A receives the event. No
    // button changes state in a move, while the left one is reported as held.
    QMouseEvent move(QEvent::MouseMove, f.a->mapFromGlobal(overB), f.a->mapTo(&f.window, f.a->mapFromGlobal(overB)),
        overB, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.a, &move);
    // The control is looked up from the pointer's position, not from the widget that received the
    // event.
    EXPECT_EQ(f.tracker.activeHoverHelpView(), f.b);
    EXPECT_EQ(f.tracker.activeHoverHelpText(), "B help");
    // Dragged off every tracked control: the status returns.
    const QPointF outside = f.window.mapToGlobal(QPointF(f.window.width() + 50, 5));
    QMouseEvent away(
        QEvent::MouseMove, f.a->mapFromGlobal(outside), outside, outside, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // The point lies 50 pixels beyond the window's right edge, so no tracked control is found
    // there and the active one is cleared.
    QApplication::sendEvent(f.a, &away);
    EXPECT_EQ(f.tracker.activeHoverHelpView(), nullptr);
}

// The answer is true only for a visible control inside the given window. Null on either side, a
// control of another window, a widget without a parent and a hidden ancestor each give false.
TEST(MVHoverHelpTracker, VisibilityInTheWindowHierarchy)
{
    HoverFixture f;
    EXPECT_TRUE(MVMainWindowViewIsVisibleInHierarchy(f.a, &f.window));
    EXPECT_FALSE(MVMainWindowViewIsVisibleInHierarchy(nullptr, &f.window));
    EXPECT_FALSE(MVMainWindowViewIsVisibleInHierarchy(f.a, nullptr));
    EXPECT_FALSE(MVMainWindowViewIsVisibleInHierarchy(f.foreign, &f.window));
    QWidget orphan;
    EXPECT_FALSE(MVMainWindowViewIsVisibleInHierarchy(&orphan, &f.window));
    // The button is not hidden itself; its group is, and that is enough.
    f.group->hide();
    EXPECT_FALSE(MVMainWindowViewIsVisibleInHierarchy(f.a, &f.window));
}
