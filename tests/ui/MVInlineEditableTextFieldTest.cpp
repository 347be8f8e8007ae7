/*
 * Sends synthetic keys and clicks to two controls in a real window and checks when an inline edit
 * begins, commits and ends. Each field test builds an EditorWindow, attaches a Record to a field's
 * commit handler and signals, starts an edit, sends input and compares what was collected.
 * beginEditing shows the field at once but gives it the focus a turn of the event loop later, so
 * keys are sent after that turn has run. The last test covers a view that passes mouse events to
 * its parent, except for double clicks that something listens to.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <optional>

#include "ui/MVUITestApplication.h"
#include "ui/controls/MVCommitOnClickWindow.h"
#include "ui/controls/MVInlineActivationView.h"
#include "ui/controls/MVInlineEditableTextField.h"
#include "ui/controls/MVInlineEditableTextFieldFormatter.h"

namespace {

// Counts the beeps instead of sounding them.
class QuietField : public MVInlineEditableTextField {
public:
    using MVInlineEditableTextField::MVInlineEditableTextField;
    int beeps = 0;

protected:
    void beep() override { ++beeps; }
};

// What one field's handlers saw.
struct Record {
    std::vector<std::string> commits;
    std::vector<bool> ends;
    int begins = 0;
    bool hiddenAtEnd = false;
};

// The handlers hold record by reference, so it must be alive whenever the field commits or reports
// a begin or an end. Passing std::nullopt leaves the commit handler unset, which is a different
// case from a handler that answers false.
void attach(QuietField* field, Record& record, std::optional<bool> commitAnswer = true)
{
    if (commitAnswer) {
        field->setCommitHandler([&record, answer = *commitAnswer](const std::string& text) {
            record.commits.push_back(text);
            return answer;
        });
    }
    QObject::connect(field, &MVInlineEditableTextField::editingDidBegin, field, [&record] { ++record.begins; });
    // isHidden is sampled while the signal is being delivered, so hiddenAtEnd tells whether the
    // field was hidden before its listeners heard of the end.
    QObject::connect(field, &MVInlineEditableTextField::editingDidEnd, field, [&record, field](bool committed) {
        record.ends.push_back(committed);
        record.hiddenAtEnd = field->isHidden();
    });
}

// A commit-on-click window with two inline fields and a button that takes no focus.
struct EditorWindow : private MVTest::UITestApplicationFirst {
    EditorWindow()
    {
        window.resize(400, 200);
        first = new QuietField(&window);
        first->setGeometry(10, 10, 150, 24);
        second = new QuietField(&window);
        second->setGeometry(200, 10, 150, 24);
        other = new QPushButton("Other", &window);
        other->setGeometry(10, 100, 100, 30);
        window.show();
        // Qt gives the keyboard focus to a widget of the active window, so the window must be
        // active before a hasFocus check can succeed.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Begins an edit and lets the deferred activation run.
    void begin(QuietField* field, const char* text)
    {
        field->beginEditing(std::string(text));
        QCoreApplication::processEvents();
        EXPECT_TRUE(field->hasFocus());
    }

    // Base classes are constructed before members, so UITestApplicationFirst has run by the time
    // this widget is built. A QWidget needs an existing QApplication.
    MVCommitOnClickWindow window;
    // The fields and the button are children of window, which deletes them, so these pointers stay
    // valid just as long as it does.
    QuietField* first;
    QuietField* second;
    QPushButton* other;
};

} // namespace

TEST(MVInlineEditableTextField, KeysEndTheEdit)
{
    struct Case {
        const char* name;
        Qt::Key key;
        std::optional<bool> commitAnswer; // none: no commit handler
        std::vector<std::string> commits;
        bool committed;
        int beeps;
    };
    // A refused commit and a missing handler both end with committed false, but they differ on the
    // way: the refusing handler is handed "42" and the field beeps once, while without a handler
    // nothing is recorded and there is no beep.
    const Case cases[] = {
        {"Return commits", Qt::Key_Return, true, {"42"}, true, 0},
        {"Enter commits", Qt::Key_Enter, true, {"42"}, true, 0},
        {"Escape cancels", Qt::Key_Escape, true, {}, false, 0},
        {"a refused commit beeps once", Qt::Key_Return, false, {"42"}, false, 1},
        {"without a commit handler nothing is applied", Qt::Key_Return, std::nullopt, {}, false, 0},
        {"Tab moves the focus and commits", Qt::Key_Tab, true, {"42"}, true, 0},
    };
    for (const Case& c : cases) {
        EditorWindow w;
        Record record;
        attach(w.first, record, c.commitAnswer);
        w.begin(w.first, "17");
        EXPECT_TRUE(w.first->isVisible()) << c.name;
        // The starting text must be selected as a whole, or the keys typed next would be added to
        // "17" and the handler would not receive "42".
        EXPECT_EQ(w.first->selectedText(), "17") << c.name;
        QTest::keyClicks(w.first, "42"); // replaces the selection
        // Two characters were typed but one begin is expected: the signal belongs to the first
        // change of the text, not to each keystroke.
        EXPECT_EQ(record.begins, 1) << c.name;
        QTest::keyClick(w.first, c.key);
        EXPECT_EQ(record.commits, c.commits) << c.name;
        // Comparing the whole vector also proves that the edit ended once. Hiding the field and
        // moving the focus happen around the same key press and must not report a second end.
        EXPECT_EQ(record.ends, std::vector<bool>{c.committed}) << c.name;
        EXPECT_TRUE(record.hiddenAtEnd) << c.name;
        EXPECT_FALSE(w.first->isEditingValue()) << c.name;
        EXPECT_EQ(w.first->beeps, c.beeps) << c.name;
        EXPECT_EQ(w.first->pendingEndAction(), MVInlineEditableTextField::PendingEndAction::None) << c.name;
    }
}

TEST(MVInlineEditableTextField, ActivationWaitsOneTurnOfTheEventLoop)
{
    EditorWindow w;
    w.first->beginEditing(std::nullopt);
    EXPECT_TRUE(w.first->isEditingValue());
    EXPECT_TRUE(w.first->isVisible());
    EXPECT_EQ(w.first->text(), "");
    // The field is already visible and editing here, but activation is still queued. Keys meant
    // for it have to wait until processEvents has run.
    EXPECT_FALSE(w.first->hasFocus());
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.first->hasFocus());

    // A field hidden before its turn is not activated.
    Record record;
    attach(w.second, record);
    w.second->beginEditing(std::string("x"));
    // Hiding comes between beginEditing and the queued activation, so the activation has to look
    // at the field again when it runs. The focus then stays with the first field.
    w.second->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.second->hasFocus());
    EXPECT_TRUE(w.first->hasFocus());
}

TEST(MVInlineEditableTextField, RefusedKeystrokesLeaveTheText)
{
    EditorWindow w;
    Record record;
    attach(w.first, record);
    std::vector<std::string> shown;
    // The validator receives the whole text as it would become, not the single key, and its answer
    // decides whether the keystroke is applied.
    w.first->setPartialTextValidator([&shown](const std::string& text) {
        shown.push_back(text);
        return text.find_first_not_of("0123456789") == std::string::npos && text.size() <= 3;
    });
    w.begin(w.first, "");
    // Traced: "1" is taken, "1a" refused, "12" taken, "12b" refused, "123" taken, and "1234"
    // refused for being longer than three characters.
    QTest::keyClicks(w.first, "1a2b34");
    EXPECT_EQ(w.first->text(), "123");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "1a"), shown.end());
    QTest::keyClick(w.first, Qt::Key_Return);
    EXPECT_EQ(record.commits, std::vector<std::string>{"123"});
    // Without a validator, or once the field is gone, every text is acceptable.
    auto* loose = new QuietField(&w.window);
    MVInlineEditableTextFieldFormatter* formatter = loose->validationFormatter();
    ASSERT_EQ(formatter->owner(), loose);
    QString text = "anything";
    // QValidator::validate takes the text and the position by non-const reference, so both have to
    // be variables.
    int position = 0;
    EXPECT_EQ(formatter->validate(text, position), QValidator::Acceptable);
}

TEST(MVInlineEditableTextField, BeginningAnotherEditCommitsTheFirst)
{
    EditorWindow w;
    Record first;
    Record second;
    attach(w.first, first);
    attach(w.second, second);
    w.begin(w.first, "a");
    QTest::keyClicks(w.first, "b");
    // No key ends the first edit here; starting the second one does. The second field's own edit
    // must survive that, hence the check below that it has seen no end.
    w.begin(w.second, "c");
    EXPECT_EQ(first.commits, std::vector<std::string>{"b"});
    EXPECT_EQ(first.ends, std::vector<bool>{true});
    EXPECT_TRUE(w.second->isEditingValue());
    EXPECT_TRUE(second.ends.empty());
}

TEST(MVInlineEditableTextField, ABackgroundClickCommits)
{
    EditorWindow w;
    Record record;
    attach(w.first, record);
    w.begin(w.first, "5");
    QTest::keyClicks(w.first, "6");
    // The window is 400 by 200, the fields end at y 34 and the button at x 110, so this point hits
    // the bare window.
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(380, 180));
    EXPECT_EQ(record.commits, std::vector<std::string>{"6"});
    EXPECT_EQ(record.ends, std::vector<bool>{true});
    EXPECT_TRUE(w.first->isHidden());
}

TEST(MVInlineEditableTextField, CancellingEndsOnceAndIdleCancelOnlyHides)
{
    EditorWindow w;
    Record record;
    attach(w.first, record);
    w.begin(w.first, "5");
    w.first->cancelInlineEditing();
    EXPECT_TRUE(record.commits.empty());
    EXPECT_EQ(record.ends, std::vector<bool>{false});
    EXPECT_TRUE(w.first->isHidden());
    // The field is idle now: a second cancel and a later focus change run nothing.
    w.first->show();
    w.first->cancelInlineEditing();
    EXPECT_TRUE(w.first->isHidden());
    EXPECT_EQ(record.ends.size(), 1u);
    // Neither beginEditing nor cancelling counts as a begin, because "5" was shown and never
    // edited. An end can therefore arrive without a begin before it.
    EXPECT_EQ(record.begins, 0); // the text never changed

    // An edit cancelled before the field got the focus still ends, once.
    w.first->beginEditing(std::string("7"));
    // Cancelling before the event loop turns leaves the queued activation behind. It must find the
    // edit over and not take the focus, while the cancel itself still reports its one end.
    w.first->cancelInlineEditing();
    QCoreApplication::processEvents();
    EXPECT_EQ(record.ends, (std::vector<bool>{false, false}));
    EXPECT_FALSE(w.first->hasFocus());
}

TEST(MVInlineActivationView, ConnectedDoubleClicksAreTakenSingleClicksPassOn)
{
    MVTest::uiTestApplication();
    // Qt offers a mouse event that a child ignores to its parent, so these counters show which
    // events the view let through.
    struct Host : QWidget {
        int presses = 0;
        int doubleClicks = 0;
        void mousePressEvent(QMouseEvent* event) override
        {
            ++presses;
            event->accept();
        }
        void mouseDoubleClickEvent(QMouseEvent* event) override
        {
            ++doubleClicks;
            event->accept();
        }
    } host;
    host.resize(200, 100);
    auto* view = new MVInlineActivationView(&host);
    view->setGeometry(10, 10, 100, 40);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_EQ(host.presses, 1);
    QTest::mouseDClick(view, Qt::LeftButton); // with nothing connected it passes on too
    EXPECT_EQ(host.doubleClicks, 1);

    // Connected, the view takes the double click.
    QSignalSpy handled(view, &MVInlineActivationView::doubleClicked);
    QTest::mouseDClick(view, Qt::LeftButton);
    EXPECT_EQ(handled.count(), 1);
    EXPECT_EQ(host.doubleClicks, 1);
    // The count is read afresh so that the check does not depend on how many presses the double
    // clicks above delivered.
    const int presses = host.presses;
    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_EQ(host.presses, presses + 1) << "single clicks still pass";
}
