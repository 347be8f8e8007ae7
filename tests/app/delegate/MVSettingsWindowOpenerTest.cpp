// The settings window's layout buttons act on the main window's chrome: saving stores the
// window's current size and divider as the startup default, restoring removes it and puts the
// window back at the built-in size; with the main window gone, saving beeps and restoring only
// clears the stored default.

#include <gtest/gtest.h>

#include <QLayout>
#include <QPushButton>
#include <QTest>

#include "app/MVAppTestApplication.h"
#include "app/delegate/MVSettingsWindowOpener.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "foundation/MVMainWindowLayoutPreferences.h"
#include "ui/settings/MVSettingsViewPageController.h"

namespace {

// Joins a shown main-window chrome to a settings opener whose beeps and alerts are only counted.
// The opener reaches the chrome through a callback, so a test can reset `chrome` and go on with
// the main window gone. The stored layout is cleared at both ends, so no test sees another's
// default.
struct OpenerFixture {
    MVMainWindowChromeHooks hooks;
    std::unique_ptr<MVMainWindowChrome> chrome;
    int beeps = 0;
    int alerts = 0;
    std::unique_ptr<MVSettingsWindowOpener> opener;

    OpenerFixture()
    {
        MVTest::appTestApplication();
        MVResetStoredCustomDefaultMainWindowLayout();
        chrome = std::make_unique<MVMainWindowChrome>(hooks);
        chrome->window()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(chrome->window()));
        // Lays the window out at once, so that sizes read from it don't wait for a later layout
        // pass.
        chrome->window()->layout()->activate();
        MVSettingsWindowController::Options options;
        options.beep = [this] { ++beeps; };
        options.alertRunner = [this](const MVSettingsAlert&) {
            ++alerts;
            return 0; // "Restore"
        };
        // The callback reads `chrome` at each call, so it yields null once a test has reset the
        // pointer.
        opener = std::make_unique<MVSettingsWindowOpener>([this] { return chrome.get(); }, options);
    }
    ~OpenerFixture()
    {
        // The opener goes first because its callback still refers to the chrome.
        opener.reset();
        chrome.reset();
        MVResetStoredCustomDefaultMainWindowLayout();
    }
    const MVSettingsViewPageControls& view() { return opener->settingsWindowController().viewPage().controls(); }
};

} // namespace

TEST(MVSettingsWindowOpener, SavesAndRestoresTheMainWindowLayout)
{
    OpenerFixture f;
    // This has to come before the first `settingsWindowController()` call, and so before `view()`,
    // because that call brings the controller into being.
    EXPECT_FALSE(f.opener->hasSettingsWindowController());
    MVSettingsWindowController& settings = f.opener->settingsWindowController();
    EXPECT_TRUE(f.view().saveCurrentWindowLayoutAsDefaultButton->isEnabled());
    EXPECT_TRUE(f.view().restoreSystemDefaultWindowLayoutButton->isEnabled());

    f.chrome->window()->resize(1100, 640);
    const double sidebar = f.chrome->layout().currentSidebarWidthForWindowLayout();
    f.view().saveCurrentWindowLayoutAsDefaultButton->click();
    MVMainWindowContentSize size;
    double width = 0;
    ASSERT_TRUE(MVReadStoredCustomDefaultMainWindowLayout(&size, &width));
    EXPECT_EQ(size, (MVMainWindowContentSize{1100, 640}));
    EXPECT_DOUBLE_EQ(width, sidebar);
    EXPECT_EQ(f.beeps, 0);

    // The alert runner answers 0 at once, so the restore runs through here without a dialog; the
    // count of 1 shows that it did ask.
    settings.viewPage().restoreSystemDefaultWindowLayoutConfirmed();
    EXPECT_EQ(f.alerts, 1);
    EXPECT_FALSE(MVHasStoredCustomDefaultMainWindowLayout());
    EXPECT_EQ(f.chrome->window()->size(), QSize(980, 560));
}

TEST(MVSettingsWindowOpener, WithoutAMainWindowSavingBeepsAndRestoringOnlyClears)
{
    OpenerFixture f;
    // The controller is made while the chrome still exists, so the buttons' state has to change on
    // the later show.
    f.opener->settingsWindowController();
    f.chrome.reset();
    f.opener->showSettingsWindow(); // re-reads whether a main window exists
    EXPECT_FALSE(f.view().saveCurrentWindowLayoutAsDefaultButton->isEnabled());
    EXPECT_FALSE(f.view().restoreSystemDefaultWindowLayoutButton->isEnabled()) << "nothing stored";

    // Called on the page itself, since `click()` does nothing on a disabled button.
    f.opener->settingsWindowController().viewPage().saveCurrentWindowLayoutAsStartupDefault();
    EXPECT_EQ(f.beeps, 1);
    EXPECT_FALSE(MVHasStoredCustomDefaultMainWindowLayout());

    // Stored directly, as there is no window to take a size from.
    ASSERT_TRUE(MVStoreCustomDefaultMainWindowLayout(1200, 700, 300));
    f.opener->showSettingsWindow();
    EXPECT_TRUE(f.view().restoreSystemDefaultWindowLayoutButton->isEnabled());
    f.opener->settingsWindowController().viewPage().restoreSystemDefaultWindowLayoutConfirmed();
    EXPECT_FALSE(MVHasStoredCustomDefaultMainWindowLayout());
    // No show comes between, so the restore itself must have refreshed the button.
    EXPECT_FALSE(f.view().restoreSystemDefaultWindowLayoutButton->isEnabled());
}
