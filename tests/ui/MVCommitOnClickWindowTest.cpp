/*
 * Checks that a click on something passive ends the edit in a text field, while clicks on controls
 * leave the edit alone. The fixture shows a window with a field in edit and one widget of each
 * sort around it; the tests send clicks, moves and keys and then look at which widget has the
 * focus. The decision is also tested directly through the function that takes the clicked widget
 * and the edited field. Focus needs an active window, so the fixture waits for activation before
 * it begins an edit.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "ui/controls/MVCommitOnClickWindow.h"

namespace {

// Reuses an application that already exists, since Qt allows one per process. Otherwise it makes
// one that lives until the process ends; argc and argv are static because QApplication keeps
// referring to them.
QApplication& application()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    static int argc = 1;
    static char name[] = "morvane-ui-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Used as a base class so that the application exists before the window member of the derived
// fixture is constructed.
struct ApplicationFirst {
    ApplicationFirst() { application(); }
};

// A window with a field being edited and one of each kind of thing to click on.
struct EditingWindow : private ApplicationFirst {
    EditingWindow()
    {
        window.resize(400, 300);
        // The window is the parent of this and the other widgets and deletes them with itself, so
        // the raw pointers need no cleanup.
        field = new QLineEdit(&window);
        field->setGeometry(10, 10, 150, 24);
        other = new QLineEdit(&window);
        other->setGeometry(200, 10, 150, 24);
        label = new QLabel("Label", &window);
        label->setGeometry(10, 50, 100, 20);
        selectable = new QLabel("Selectable", &window);
        selectable->setTextInteractionFlags(Qt::TextSelectableByMouse);
        selectable->setGeometry(200, 50, 100, 20);
        button = new QPushButton("Button", &window);
        button->setGeometry(10, 90, 100, 30);
        slider = new QSlider(Qt::Horizontal, &window);
        slider->setGeometry(200, 90, 150, 30);
        list = new QListWidget(&window);
        list->addItems({"one", "two", "three"});
        list->setGeometry(10, 140, 200, 100);
        decoration = new QWidget(&window);
        decoration->setGeometry(250, 140, 100, 100);
        QObject::connect(button, &QPushButton::clicked, [this] { ++buttonClicks; });
        // QLineEdit emits this when it loses the focus, which is how ending an edit by a click
        // becomes a commit.
        QObject::connect(field, &QLineEdit::editingFinished, [this] { ++commits; });
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        beginEditing();
    }

    // Puts the field back into the edited state. Tests call it again before each click, because a
    // passive click takes the focus away.
    void beginEditing()
    {
        field->setFocus(Qt::MouseFocusReason);
        field->setText("edited");
        EXPECT_TRUE(field->hasFocus());
    }

    MVCommitOnClickWindow window;
    QLineEdit* field;
    QLineEdit* other;
    QLabel* label;
    QLabel* selectable;
    QPushButton* button;
    QSlider* slider;
    QListWidget* list;
    QWidget* decoration;
    int buttonClicks = 0;
    int commits = 0;
};

} // namespace

TEST(MVCommitOnClickWindow, PassiveClicksCommitTheEdit)
{
    EditingWindow w;
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        w.beginEditing();
        // This point lies outside the child widgets, so the press lands on the window itself.
        QTest::mouseClick(&w.window, button, {}, QPoint(380, 280));
        EXPECT_FALSE(w.field->hasFocus()) << button;
    }
    // The cast gives both list entries the type QWidget*, without which the list's type could not
    // be deduced.
    for (QWidget* passive : {static_cast<QWidget*>(w.label), w.decoration}) {
        w.beginEditing();
        QTest::mouseClick(passive, Qt::LeftButton);
        EXPECT_FALSE(w.field->hasFocus()) << passive->metaObject()->className();
    }
    w.beginEditing();
    // A disabled label must still count as a passive place to click.
    w.label->setEnabled(false);
    QTest::mouseClick(w.label, Qt::LeftButton);
    EXPECT_FALSE(w.field->hasFocus());
    // Asks for at least one commit and not an exact number, as the loop has ended several edits by
    // now.
    EXPECT_GE(w.commits, 1);
}

TEST(MVCommitOnClickWindow, ControlsListsAndTheFieldItselfKeepTheEdit)
{
    EditingWindow w;
    QTest::mouseClick(w.field, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(w.field->hasFocus());
    QTest::mouseClick(w.button, Qt::LeftButton);
    EXPECT_EQ(w.buttonClicks, 1);
    // The button may have taken the focus, so the edit starts afresh before the list is tried.
    w.beginEditing();
    QTest::mouseClick(w.list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // Whether a list takes the focus on a click may vary; what matters is that the focus is not
    // simply cleared.
    EXPECT_TRUE(w.field->hasFocus() || w.list->hasFocus());
    EXPECT_TRUE(MVWindowClickShouldBeTreatedAsPassiveView(w.decoration, w.field));
    // Mouse events of an item view arrive at its viewport, so that child has to be recognised as
    // part of a control.
    EXPECT_FALSE(MVWindowClickShouldBeTreatedAsPassiveView(w.list->viewport(), w.field));
    EXPECT_FALSE(MVWindowClickShouldBeTreatedAsPassiveView(w.slider, w.field));
    EXPECT_FALSE(MVWindowClickShouldBeTreatedAsPassiveView(w.button, w.field));
    // A label with selectable text needs the click for itself, unlike the plain label, which is
    // passive.
    EXPECT_FALSE(MVWindowClickShouldBeTreatedAsPassiveView(w.selectable, w.field));
    EXPECT_FALSE(MVWindowClickShouldBeTreatedAsPassiveView(w.other, w.field));
    EXPECT_FALSE(MVWindowClickShouldBeTreatedAsPassiveView(w.field, w.field));
    // No widget under the click counts as passive.
    EXPECT_TRUE(MVWindowClickShouldBeTreatedAsPassiveView(nullptr, w.field));
    EXPECT_TRUE(MVWindowClickShouldBeTreatedAsPassiveView(w.label, w.field));
}

TEST(MVCommitOnClickWindow, OnlyPressesEndAnEdit)
{
    EditingWindow w;
    // A move, a release without its press and a key sent to another widget must all leave the
    // focus in the field.
    QTest::mouseMove(&w.window, QPoint(380, 280));
    QTest::mouseRelease(&w.window, Qt::LeftButton, {}, QPoint(380, 280));
    QTest::keyClick(w.decoration, Qt::Key_A);
    EXPECT_TRUE(w.field->hasFocus());

    // Without an edit, clicks change no focus through the window.
    w.button->setFocus();
    // A read-only field can hold the focus without being edited, so the passive click has nothing
    // to end and the focus stays.
    w.field->setReadOnly(true);
    w.field->setFocus();
    QTest::mouseClick(w.decoration, Qt::LeftButton);
    EXPECT_TRUE(w.field->hasFocus());
}
