// An inline edit in the main window's control panel ends as a user expects from a click on a
// passive part of the window: committed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "foundation/MVAppUserDefaults.h"
#include "ui/controls/MVInlineEditableTextField.h"

namespace {

// Puts an inline field into the control panel of a real window chrome through its hook, types a
// new value and clicks an empty part of the panel. The edit must then end through the commit
// handler and the editingDidEnd signal, with the field hidden.
struct EditorHooks : MVMainWindowChromeHooks {
    MVInlineEditableTextField* field = nullptr;
    void configureControlPanelShell(QWidget* content) override
    {
        field = new MVInlineEditableTextField(content);
        field->setGeometry(16, 12, 120, 22);
    }
};

} // namespace

TEST(MVInlineEditingInMainWindow, ABackgroundClickCommits)
{
    MVTest::appTestApplication();
    // Cleared before the chrome is made, so that a layout kept from earlier cannot shape this
    // window.
    for (const char* key :
        {"lastUsedMainWindowContentSize", "lastUsedMainWindowSidebarWidth", "restoreLastMainWindowLayoutOnLaunch"}) {
        MVAppUserDefaults().removeObject(key);
    }
    EditorHooks hooks;
    MVMainWindowChrome chrome(hooks);
    MVMainAppWindow* window = chrome.window();
    window->show();
    QApplication::setActiveWindow(window);
    // A widget has keyboard focus only in the active window, so the focus check and the typing
    // depend on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_NE(hooks.field, nullptr);

    std::vector<std::string> commits;
    std::vector<bool> ends;
    hooks.field->setCommitHandler([&commits](const std::string& text) {
        commits.push_back(text);
        return true;
    });
    QObject::connect(hooks.field, &MVInlineEditableTextField::editingDidEnd, hooks.field,
        [&ends](bool committed) { ends.push_back(committed); });
    hooks.field->beginEditing(std::string("-12.0"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(hooks.field->hasFocus());
    QTest::keyClicks(hooks.field, "-6.5");

    QWidget* panel = chrome.controlPanelContentHostView();
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() - 20, panel->height() - 20));
    // One entry in each list: the click commits once and ends once. The typed text has replaced
    // "-12.0", not been added to it.
    EXPECT_EQ(commits, std::vector<std::string>{"-6.5"});
    EXPECT_EQ(ends, std::vector<bool>{true});
    EXPECT_TRUE(hooks.field->isHidden());
    EXPECT_FALSE(hooks.field->isEditingValue());
}
