// The error sheets on a plain window, without a main window controller: a text waits for the
// window and for the sheet before it, the sheet's end shows what waits, a report from another
// thread arrives on the interface thread, and once the window's termination began nothing more
// is shown.
// The sheet's own window is made at the size it is shown at, and its button reads in the interface
// language.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <map>
#include <thread>
#include <tuple>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/commands/MVMainWindowErrorSheetPresenter.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "foundation/MVLocalization.h"

namespace {

struct Sheet {
    QWidget* window;
    std::string title;
    std::string text;
    std::function<void()> didEnd;
};

// The size of a widget's window when the widget is about to be shown, before its show event.
class ShownWindowSizes final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && widget != nullptr && widget->windowHandle() != nullptr) {
            sizes[widget->objectName()] = {widget->windowHandle()->width(), widget->windowHandle()->height()};
        }
        return false;
    }
    std::map<QString, std::pair<int, int>> sizes;
};

} // namespace

TEST(MVMainWindowErrorSheetPresenter, TextsWaitForTheWindowAndTheSheetBeforeAndStopWithTheTermination)
{
    MVTest::appTestApplication();
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    MVWindowTermination termination;
    QWidget window;
    std::vector<Sheet> sheets;
    MVMainWindowErrorSheetPresenter presenter(
        termination, &window,
        [&](QWidget* on, const std::string& title, const std::string& text, std::function<void()> didEnd) {
            sheets.push_back({on, title, text, std::move(didEnd)});
        },
        nullptr);

    // No window on screen: the newest text waits, an empty one changes nothing.
    presenter.showError("first");
    presenter.showError("second");
    presenter.showError("");
    EXPECT_TRUE(sheets.empty());
    EXPECT_EQ(presenter.pendingErrorMessage(), "second");

    window.show();
    presenter.presentPendingErrorMessageIfPossible();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].window, &window);
    EXPECT_EQ(sheets[0].title, "Action Failed");
    EXPECT_EQ(sheets[0].text, "second");
    EXPECT_FALSE(presenter.pendingErrorMessage().has_value());

    // A window-modal dialog on the window holds a text back until the sheet before it ends.
    QDialog other(&window);
    other.setWindowModality(Qt::WindowModal);
    other.show();
    EXPECT_EQ(presenter.attachedSheet(), &other);
    std::thread worker([&] { presenter.showError("from a worker"); });
    worker.join();
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return presenter.pendingErrorMessage().has_value(); }, 4000));
    EXPECT_EQ(presenter.pendingErrorMessage(), "from a worker");
    other.done(0);
    sheets[0].didEnd();
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[1].text, "from a worker");

    // Once termination began nothing more is shown or kept.
    termination.beginPreparing();
    presenter.showError("too late");
    presenter.presentPendingErrorMessageIfPossible();
    EXPECT_EQ(sheets.size(), 2u);
    EXPECT_FALSE(presenter.pendingErrorMessage().has_value());
}

// A window made at one size and resized while the window manager maps it can be left believing
// the size it was made at and draw into that: the sheet stayed black. The sheet's window is made
// at the size it shows at, whatever the length of the text.
TEST(MVMainWindowErrorSheetPresenter, SheetWindowIsMadeAtTheSizeItIsShownAt)
{
    MVTest::appTestApplication();
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    const std::vector<std::string> messages = {
        "Short.",
        "The file \u201cc3.mp3\u201d could not be opened because it is not in a format this program reads.",
        "The file \u201c/home/someone/Music/a folder with a long name/and another one/a long file name that "
        "keeps going on.mp3\u201d could not be opened because it is damaged or not in a format this program "
        "reads, and nothing was added to the list.",
        "\u65e0\u6cd5\u6253\u5f00\u6587\u4ef6\u201c\u5468\u672b.mp3\u201d\u3002",
    };
    for (const std::string& message : messages) {
        SCOPED_TRACE(message);
        MVWindowTermination termination;
        QWidget window;
        window.resize(900, 600);
        window.show();
        MVMainWindowErrorSheetPresenter presenter(termination, &window, nullptr, nullptr);
        ShownWindowSizes shown;
        qApp->installEventFilter(&shown);
        presenter.showError(message);
        qApp->removeEventFilter(&shown);
        auto* sheet = qobject_cast<QMessageBox*>(presenter.attachedSheet());
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(shown.sizes.count(QStringLiteral("MVErrorSheet")));
        const std::pair<int, int> size(sheet->width(), sheet->height());
        EXPECT_EQ(shown.sizes[QStringLiteral("MVErrorSheet")], size);
        EXPECT_EQ(std::pair(sheet->windowHandle()->width(), sheet->windowHandle()->height()), size);
        EXPECT_GE(sheet->width(), 320);
        sheet->done(0);
    }
}

// The sheet's one button reads in the interface language, as its title does (Qt alone would say
// "OK" in every language).
TEST(MVMainWindowErrorSheetPresenter, ButtonReadsInTheInterfaceLanguage)
{
    MVTest::appTestApplication();
    const std::vector<std::tuple<MVAppLanguage, std::string, std::string>> cases = {
        {MVAppLanguageSimplifiedChinese, "操作失败", "好"},
        {MVAppLanguageEnglish, "Action Failed", "OK"},
    };
    for (const auto& [language, title, button] : cases) {
        SCOPED_TRACE(title);
        MVSetStoredAppLanguage(language);
        MVWindowTermination termination;
        QWidget window;
        window.show();
        MVMainWindowErrorSheetPresenter presenter(termination, &window, nullptr, nullptr);
        presenter.showError("The file could not be opened.");
        auto* sheet = qobject_cast<QMessageBox*>(presenter.attachedSheet());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->text().toStdString(), title);
        const QList<QAbstractButton*> buttons = sheet->buttons();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons[0]->text().toStdString(), button);
        sheet->done(0);
    }
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
}

// A sheet that comes up as a confirmation closes (the managed library's notice that a folder was
// kept) lost the keyboard to the main window, which the window manager activated in place of the
// closed confirmation: Returns went to the blocked window and the sheet stayed. Activating the
// window now hands the keyboard to its sheet, and Return closes it.
TEST(MVMainWindowErrorSheetPresenter, TheSheetKeepsTheKeyboardWhenItsWindowIsActivatedAndReturnClosesIt)
{
    MVTest::appTestApplication();
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    MVWindowTermination termination;
    QWidget window;
    window.resize(900, 600);
    window.show();
    QWidget confirmation;
    confirmation.show();
    confirmation.activateWindow();
    MVMainWindowErrorSheetPresenter presenter(termination, &window, nullptr, nullptr);
    confirmation.close();
    presenter.showError("The managed folder was kept because it holds files that exist only there.");
    QPointer<QWidget> sheet = presenter.attachedSheet();
    ASSERT_NE(sheet, nullptr);
    // The window manager gives the focus back to the main window.
    window.activateWindow();
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return QApplication::activeWindow() == sheet; }, 2000))
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->window(), sheet.data());
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_TRUE(MVWaitForDrainingMainQueue([&] { return !sheet || !sheet->isVisible(); }, 2000));
    EXPECT_EQ(presenter.attachedSheet(), nullptr);
}
