/*
 * Drives the shortcut recorder with made-up mouse and key events, and checks the conversions from
 * Qt key events and to menu key sequences against tables. RecorderWindow puts the recorder in an
 * active window and counts what it reports. A recorder test starts with startRecording(), sends a
 * key or moves the focus, then compares the counters with the recorder's own state. The window has
 * to be active first, because recording depends on the keyboard focus and ends when that goes
 * elsewhere.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "foundation/MVLocalization.h"
#include "services/MVThemeManager.h"
#include "ui/controls/MVKeyEventConversion.h"
#include "ui/controls/MVShortcutRecorderControl.h"

namespace {

QApplication& application()
{
    // Qt allows one application object per process, so one that already exists is used again,
    // whoever made it.
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    static int argc = 1;
    static char name[] = "morvane-ui-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A window with the recorder and a second field to move the focus to.
struct ApplicationFirst {
    // A base class is constructed before the members of the class derived from it, so the
    // application exists before RecorderWindow's `window`. A QWidget made without an application
    // aborts the program.
    ApplicationFirst() { application(); }
};

class RecorderWindow : private ApplicationFirst {
public:
    RecorderWindow()
    {
        // The tests compare English captions, so the language is set before the recorder is made.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        auto* layout = new QVBoxLayout(&window);
        recorder = new MVShortcutRecorderControl;
        other = new QLineEdit;
        // Adding the two widgets to the layout makes `window` their parent, which deletes them;
        // the plain pointers own nothing.
        layout->addWidget(recorder);
        layout->addWidget(other);
        recorder->setCommandIdentifier("analysis.key");
        // The shortcut is read while the signal is being delivered, so a test can tell whether the
        // new value was already in place when the change was reported. The connections are made
        // before the window is shown, so a report made on opening would be counted too.
        QObject::connect(recorder, &MVShortcutRecorderControl::userChangedShortcut, &window, [this] {
            ++actions;
            shortcutAtAction = recorder->shortcut();
        });
        QObject::connect(recorder, &MVShortcutRecorderControl::beepRequested, &window, [this] { ++beeps; });
        window.resize(240, 90);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Opening the window does not start recording, even when the control gets the focus.
        EXPECT_FALSE(recorder->isRecording());
    }

    // A failed ASSERT leaves only this function; the calling test carries on with its own checks.
    void startRecording()
    {
        QTest::mouseClick(recorder, Qt::LeftButton);
        ASSERT_TRUE(recorder->isRecording());
    }

    QWidget window;
    MVShortcutRecorderControl* recorder = nullptr;
    QLineEdit* other = nullptr;
    int actions = 0;
    // What the shortcut was when the last change was reported.
    std::optional<MVKeyboardShortcut> shortcutAtAction;
    int beeps = 0;
};

// Qt's ControlModifier converts to Command and its MetaModifier to Control, so this is what
// Ctrl+Shift on the keyboard gives.
constexpr uint64_t kShiftCommand = MVShortcutModifierShift | MVShortcutModifierCommand;

} // namespace

TEST(MVShortcutRecorderControl, RecordsAKeyWithItsModifiers)
{
    RecorderWindow w;
    EXPECT_EQ(w.recorder->caption(), "Not set");
    w.startRecording();
    EXPECT_EQ(w.recorder->caption(), "Press shortcut…");
    QTest::keyClick(w.recorder, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    // The lines below dereference the optional, so the test has to stop here when nothing was
    // recorded.
    ASSERT_TRUE(w.recorder->shortcut());
    EXPECT_EQ(*w.recorder->shortcut(), MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("k", kShiftCommand));
    // Key events typed by the test library carry no scan code, so 40 has to come from the key K
    // itself. The conversion table further down has the same case with scan code 0.
    EXPECT_EQ(w.recorder->shortcut()->keyCode(), 40);
    EXPECT_EQ(w.actions, 1);
    EXPECT_EQ(w.shortcutAtAction, w.recorder->shortcut()) << "reported once the shortcut is the new one";
    EXPECT_EQ(w.beeps, 0) << "the modifiers going down first are no keys of their own";
    EXPECT_FALSE(w.recorder->isRecording());
    EXPECT_FALSE(w.recorder->hasFocus());
    EXPECT_EQ(w.recorder->caption(), "Ctrl+Shift+K");
    EXPECT_EQ(w.recorder->captionColor(), w.recorder->palette().color(QPalette::WindowText));
}

TEST(MVShortcutRecorderControl, EscapeKeepsTheShortcut)
{
    RecorderWindow w;
    w.recorder->setShortcut(
        MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("o", MVShortcutModifierCommand));
    // Setting the shortcut from code is not reported as a change by the user; otherwise the count
    // after Escape would not start from zero.
    EXPECT_EQ(w.actions, 0);
    EXPECT_EQ(w.recorder->caption(), "Ctrl+O");
    w.startRecording();
    // Escape ends recording even with Shift held, rather than being recorded as Shift+Escape.
    QTest::keyClick(w.recorder, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_FALSE(w.recorder->isRecording());
    EXPECT_EQ(w.actions, 0);
    EXPECT_EQ(w.recorder->caption(), "Ctrl+O");
}

TEST(MVShortcutRecorderControl, BackspaceOrDeleteClearsTheShortcut)
{
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        // A new window for each key starts the counters at zero again and leaves no shortcut from
        // the pass before.
        RecorderWindow w;
        w.recorder->setShortcut(
            MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("o", MVShortcutModifierCommand));
        w.startRecording();
        QTest::keyClick(w.recorder, key);
        EXPECT_FALSE(w.recorder->shortcut());
        EXPECT_EQ(w.actions, 1);
        // shortcutAtAction is empty from the start as well, so this says something only together
        // with the count of one above: the report came, and the shortcut was already gone by then.
        EXPECT_FALSE(w.shortcutAtAction);
        EXPECT_FALSE(w.recorder->isRecording());
        EXPECT_EQ(w.recorder->caption(), "Not set");
        EXPECT_EQ(w.recorder->captionColor(), w.recorder->palette().color(QPalette::PlaceholderText));
    }
}

TEST(MVShortcutRecorderControl, ADeadKeyBeepsABareModifierDoesNot)
{
    RecorderWindow w;
    w.startRecording();
    // Sent directly: the test library cannot type a dead key.
    QKeyEvent dead(QEvent::KeyPress, Qt::Key_Dead_Acute, Qt::AltModifier, 26 + 8, 0, 0);
    // The scan codes are the kernel's key numbers plus 8, which is how X11 numbers keys: left
    // Shift is 42, so the event carries 50.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 42 + 8, 0, 0);
    QApplication::sendEvent(w.recorder, &dead);
    QApplication::sendEvent(w.recorder, &shift);
    // Both events have been handled by now, since sendEvent() delivers at once; a single beep for
    // the two means that one of them passed silently.
    EXPECT_EQ(w.beeps, 1);
    EXPECT_TRUE(w.recorder->isRecording());
    EXPECT_EQ(w.actions, 0);
    EXPECT_EQ(w.recorder->caption(), "Press shortcut…");
}

TEST(MVShortcutRecorderControl, TabIsRecordedNotUsedToMoveOn)
{
    RecorderWindow w;
    w.startRecording();
    // QWidget handles Tab before keyPressEvent() and moves the focus with it. Had that happened
    // here, the recorder would have lost the focus, which ends recording without a shortcut.
    QTest::keyClick(w.recorder, Qt::Key_Tab);
    ASSERT_TRUE(w.recorder->shortcut());
    EXPECT_EQ(w.recorder->shortcut()->charactersIgnoringModifiers(), "\t");
    EXPECT_EQ(w.actions, 1);
}

TEST(MVShortcutRecorderControl, FocusElsewhereEndsRecordingWithoutChange)
{
    RecorderWindow w;
    w.startRecording();
    // In an active window the focus change is delivered inside setFocus(), so the checks can
    // follow without a turn of the event loop.
    w.other->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(w.recorder->isRecording());
    EXPECT_FALSE(w.recorder->shortcut());
    EXPECT_EQ(w.actions, 0);
}

// The settings page asks about a taken key in a modal question while the change is reported;
// answered either way, recording is over, and the next key pressed is no recording.
TEST(MVShortcutRecorderControl, AQuestionDuringTheChangeEndsRecording)
{
    for (const QMessageBox::StandardButton answer : {QMessageBox::Ok, QMessageBox::Cancel}) {
        RecorderWindow w;
        int questions = 0;
        // This is a second receiver of the signal. Receivers run in the order they were connected,
        // so RecorderWindow has counted the action before the question opens.
        QObject::connect(w.recorder, &MVShortcutRecorderControl::userChangedShortcut, &w.window, [&] {
            QMessageBox box(QMessageBox::Warning, "Shortcut Already Used", "Taken",
                QMessageBox::Ok | QMessageBox::Cancel, &w.window);
            box.setWindowModality(Qt::ApplicationModal);
            // Answered once the question has the keyboard, as a person answers it.
            QTimer::singleShot(0, &box, [&box, answer] {
                EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
                box.button(answer)->click();
            });
            // exec() runs an event loop of its own inside the signal, which is what lets the timer
            // above fire. The counter goes up only after the question has been answered.
            box.exec();
            ++questions;
        });
        w.startRecording();
        // The key press returns once the question it opened is closed, so `questions` can be
        // checked on the next line without waiting.
        QTest::keyClick(w.recorder, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(questions, 1);
        EXPECT_FALSE(w.recorder->isRecording());
        // The window gets the keyboard back; the recorder does not record from it.
        w.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
        QApplication::processEvents();
        EXPECT_FALSE(w.recorder->isRecording());
        // Which shortcut is kept after the answer is not the point here; it is remembered to show
        // that the next key leaves it alone.
        const std::optional<MVKeyboardShortcut> recorded = w.recorder->shortcut();
        QTest::keyClick(w.recorder, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(w.recorder->shortcut(), recorded) << "a key after the answer changes nothing";
        EXPECT_EQ(w.actions, 1);
        EXPECT_EQ(questions, 1);
    }
}

TEST(MVShortcutRecorderControl, ColoursFollowTheStateAndTheTheme)
{
    RecorderWindow w;
    const MVThemeManager& theme = MVThemeManager::sharedManager();
    const MVThemeColor panel = theme.panelSolidBackgroundColorForAppearance(MVThemeAppearance::Current);
    // The same panel colour is used at two strengths: 0.58 opaque at rest and 0.86 while
    // recording, checked again after the click.
    EXPECT_NEAR(w.recorder->backgroundColor().alphaF(), 0.58, 0.01);
    EXPECT_NEAR(w.recorder->backgroundColor().redF(), panel.red, 0.01);
    EXPECT_NEAR(w.recorder->borderColor().alphaF(), 0.7, 0.01);
    w.startRecording();
    EXPECT_NEAR(w.recorder->backgroundColor().alphaF(), 0.86, 0.01);
    EXPECT_NEAR(w.recorder->borderColor().redF(), theme.accentColor().red, 0.01);
    EXPECT_NEAR(w.recorder->borderColor().greenF(), theme.accentColor().green, 0.01);

    // Drawn: the accent border shows on the left edge's middle, the caption's ink in the centre.
    const QImage image = w.recorder->grab().toImage();
    const QColor edge = image.pixelColor(0, image.height() / 2);
    // This comparison relies on an accent colour with more red than blue.
    EXPECT_GT(edge.red(), edge.blue());
    int ink = 0;
    // The caption's rectangle may reach beyond the control, and pixels outside the image cannot be
    // read, so it is cut to the image first.
    const QRect caption = w.recorder->captionRect().toAlignedRect().intersected(image.rect());
    // A pixel just inside the corner, away from the border and the caption, serves as the
    // background to compare with.
    const QColor paper = image.pixelColor(3, 3);
    for (int y = caption.top(); y <= caption.bottom(); ++y) {
        for (int x = caption.left(); x <= caption.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The sum is compared before the choice is made, so a pixel adds 1 or 0. Differences
            // of 70 in red and 60 in green give 130 and count as ink; 60 and 60 give 120 and do
            // not.
            ink += std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) > 120 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 20);
}

TEST(MVShortcutRecorderControl, ACaptionWiderThanTheControlStaysCentred)
{
    RecorderWindow w;
    w.recorder->setFixedWidth(30);
    w.recorder->setShortcut(MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(
        "k", MVShortcutModifierControl | MVShortcutModifierOption | kShiftCommand));
    // The control is 30 wide, so its middle is at 15. A caption 100 wide would run from -35 to 65:
    // centred, with its left end outside the control.
    const QRectF caption = w.recorder->captionRect();
    EXPECT_LT(caption.left(), 0);
    EXPECT_NEAR(caption.center().x(), 15, 1.0);
}

TEST(MVKeyEventConversion, PhysicalKeysAndCharacters)
{
    application();
    struct Case {
        Qt::Key key;
        quint32 scanCode;
        Qt::KeyboardModifiers modifiers;
        uint16_t keyCode;
        std::string characters;
        uint64_t flags;
    };
    // With a scan code, the key code follows the position of the key while the characters follow
    // what it types. With scan code 0 the key itself decides: K still gives 40, but é has no code
    // and gives MVUnknownVirtualKeyCode. A dead key keeps its position's code and has no
    // characters.
    const Case cases[] = {
        {Qt::Key_O, 24 + 8, Qt::ControlModifier, 31, "o", MVShortcutModifierCommand},
        {Qt::Key_N, 49 + 8, Qt::AltModifier | Qt::ControlModifier, 45, "n",
            MVShortcutModifierOption | MVShortcutModifierCommand},
        {Qt::Key_M, 50 + 8, Qt::MetaModifier, 46, "m", MVShortcutModifierControl},
        {Qt::Key_Space, 57 + 8, Qt::NoModifier, 49, " ", 0},
        {Qt::Key_Left, 105 + 8, Qt::KeypadModifier, 123, "\uF702", MVShortcutModifierNumericPad},
        {Qt::Key_Up, 103 + 8, Qt::NoModifier, 126, "\uF700", 0},
        // A French layout: the key at the place of Q types A and keeps its position's code.
        {Qt::Key_A, 16 + 8, Qt::NoModifier, 12, "a", 0},
        {Qt::Key_Exclam, 2 + 8, Qt::ShiftModifier, 18, "!", MVShortcutModifierShift},
        {Qt::Key_Dead_Circumflex, 26 + 8, Qt::NoModifier, 33, "", 0},
        {Qt::Key_K, 0, Qt::ControlModifier | Qt::ShiftModifier, 40, "k", kShiftCommand},
        {Qt::Key_Eacute, 0, Qt::NoModifier, MVUnknownVirtualKeyCode, "\u00E9", 0},
        {Qt::Key_F5, 63 + 8, Qt::NoModifier, 96, "\uF708", 0},
        {Qt::Key_Escape, 1 + 8, Qt::NoModifier, 53, "\x1B", 0},
        {Qt::Key_Backspace, 14 + 8, Qt::NoModifier, 51, "\x7F", 0},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0);
        const MVKeyEvent converted = MVKeyEventFromQKeyEvent(event);
        EXPECT_EQ(converted.type, MVKeyEvent::KeyDown);
        EXPECT_EQ(converted.keyCode, c.keyCode) << c.characters;
        EXPECT_EQ(converted.charactersIgnoringModifiers, c.characters) << c.keyCode;
        EXPECT_EQ(converted.modifierFlags, c.flags) << c.characters;
    }
    // A release is converted like a press apart from its type, and a shortcut for the same key
    // matches it as well, so callers that want presses only have to look at the type.
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, 105 + 8, 0, 0);
    const MVKeyEvent up = MVKeyEventFromQKeyEvent(release);
    EXPECT_EQ(up.type, MVKeyEvent::KeyUp);
    EXPECT_TRUE(MVKeyboardShortcut::shortcutWithKeyCode(123, "\uF702", 0).matchesKeyEvent(up));
}

TEST(MVKeyEventConversion, MenuKeySequences)
{
    application();
    struct Case {
        MVKeyboardShortcut shortcut;
        QKeySequence expected;
    };
    // Command becomes CTRL and Control becomes META, the reverse of the table above. The
    // characters in the private range stand for keys that type nothing, such as the arrows and F3.
    const Case cases[] = {
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("o", MVShortcutModifierCommand),
            QKeySequence(Qt::CTRL | Qt::Key_O)},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("k", kShiftCommand),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(
             "n", MVShortcutModifierOption | MVShortcutModifierCommand),
            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N)},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(",", MVShortcutModifierCommand),
            QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("[", MVShortcutModifierCommand),
            QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers(" ", 0), QKeySequence(Qt::Key_Space)},
        {MVKeyboardShortcut::shortcutWithKeyCode(123, "\uF702", 0), QKeySequence(Qt::Key_Left)},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("\uF703", MVShortcutModifierControl),
            QKeySequence(Qt::META | Qt::Key_Right)},
        {MVKeyboardShortcut::shortcutWithKeyCode(51, "\x7F", 0), QKeySequence(Qt::Key_Backspace)},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("\uF706", 0), QKeySequence(Qt::Key_F3)},
        {MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("\u00E9", 0), QKeySequence(Qt::Key_Eacute)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVKeySequenceForShortcut(c.shortcut), c.expected) << c.expected.toString().toStdString();
    }
    // A key code alone gives no sequence: 31 is the O key in the table above, but without
    // characters there is nothing to build a menu key from.
    EXPECT_TRUE(MVKeySequenceForShortcut(MVKeyboardShortcut::shortcutWithKeyCode(31, "", 0)).isEmpty());
}
