// The dialogs the playlist commands ask with: the name field lies between the texts and the
// buttons and holds the keyboard from the moment the dialog shows, so a name typed at once,
// spaces included, lands in the field and Return confirms it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <optional>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/commands/MVMainWindowCommands.h"

namespace {

// Runs the command sheet through three cases using the keyboard alone: confirmed with Return,
// confirmed with Enter, and cancelled with Escape. Each case opens a fresh parent window, presents
// the sheet, waits for the dialog to become active, checks its layout and focus, then types and
// presses the finishing key. The sheet answers through a callback, which stores the button code
// and the text for the final checks.
struct Answer {
    int64_t code = 0;
    std::string text;
};

struct Case {
    const char* name;
    std::string fieldText;
    std::string typed;
    Qt::Key finishingKey;
    int64_t expectedCode;
    std::string expectedText;
};

// After five seconds without success this returns the last modal dialog polled, which may be null
// or not yet active.
QDialog* waitForDialog()
{
    QDialog* dialog = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Being visible is not enough: the keys are sent to the application's focus widget,
            // which belongs to the active window.
            return dialog != nullptr && dialog->isVisible() && dialog->isActiveWindow();
        },
        5000);
    return dialog;
}

} // namespace

TEST(MVCommandSheetDialog, TypingGoesIntoTheNameFieldAboveTheButtons)
{
    MVTest::appTestApplication();
    const std::vector<Case> cases = {
        {"create, typed at once", "", "Night run", Qt::Key_Return, MVAlertFirstButtonReturn, "Night run"},
        {"rename, the old name replaced", "Old name", "Gym mix", Qt::Key_Enter, MVAlertFirstButtonReturn, "Gym mix"},
        {"cancelled with Escape", "", "Jazz", Qt::Key_Escape, MVAlertSecondButtonReturn, "Jazz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        MVCommandSheet sheet;
        sheet.message = "New Playlist";
        sheet.informativeText = "Enter a playlist name";
        sheet.buttons = {"Create", "Cancel"};
        sheet.hasTextField = true;
        sheet.fieldText = c.fieldText;
        sheet.fieldPlaceholder = "Example: Favorites / Running / Night";
        // Stays empty until the callback runs, so an early answer can be told from none, whatever
        // its code.
        std::optional<Answer> answer;
        MVPresentCommandSheet(&window, sheet, [&](int64_t code, const std::string& text) { answer = {code, text}; });

        QDialog* dialog = waitForDialog();
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("MVCommandSheetField"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->size(), QSize(260, 24));
        EXPECT_EQ(field->placeholderText(), QString::fromStdString(sheet.fieldPlaceholder));
        // Field and buttons may have different parents, so both rectangles are mapped into the
        // dialog's coordinates before comparing.
        const QRect fieldRect(field->mapTo(dialog, QPoint(0, 0)), field->size());
        const auto buttons = dialog->findChildren<QAbstractButton*>();
        ASSERT_EQ(buttons.size(), 2);
        for (QAbstractButton* button : buttons) {
            const QRect buttonRect(button->mapTo(dialog, QPoint(0, 0)), button->size());
            EXPECT_LE(fieldRect.bottom(), buttonRect.top()) << button->text().toStdString();
        }
        EXPECT_EQ(QApplication::focusWidget(), field);

        // Typed where the keyboard is, as a person would: without clicking anything first.
        QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(c.typed));
        // A space sent to a focused button would press it, so "Night run" must leave the dialog
        // open and unanswered.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(answer.has_value());
        // In the rename case "Old name" is prefilled and must be gone entirely, leaving "Gym mix".
        EXPECT_EQ(field->text().toStdString(), c.typed);

        QTest::keyClick(QApplication::focusWidget(), c.finishingKey);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        EXPECT_EQ(answer->code, c.expectedCode);
        // Escape also hands back the typed text, "Jazz", so only the code tells a cancelled sheet
        // from a confirmed one.
        EXPECT_EQ(answer->text, c.expectedText);
        QApplication::processEvents();
    }
}
