// The error sheets on a plain window, without a main window controller: a text waits for the
// window and for the sheet before it, the sheet's end shows what waits, a report from another
// thread arrives on the interface thread, and once the host is ending nothing more is shown.

#include <gtest/gtest.h>

#include <QDialog>
#include <QWidget>
#include <thread>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/MVMainWindowErrorSheetPresenter.h"
#include "foundation/MVLocalization.h"

namespace {

struct Host final : MVMainWindowErrorSheetPresenterHost {
    bool errorSheetPreparingForTermination() const override { return ending; }
    bool ending = false;
};

struct Sheet {
    QWidget* window;
    std::string title;
    std::string text;
    std::function<void()> didEnd;
};

} // namespace

TEST(MVMainWindowErrorSheetPresenter, TextsWaitForTheWindowAndTheSheetBeforeAndStopWithTheHost)
{
    MVTest::appTestApplication();
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    Host host;
    QWidget window;
    std::vector<Sheet> sheets;
    MVMainWindowErrorSheetPresenter presenter(
        host, &window,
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

    // An ending host shows and keeps nothing more.
    host.ending = true;
    presenter.showError("too late");
    presenter.presentPendingErrorMessageIfPossible();
    EXPECT_EQ(sheets.size(), 2u);
    EXPECT_FALSE(presenter.pendingErrorMessage().has_value());
}
