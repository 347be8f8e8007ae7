/*
 * Builds symbol buttons through the factory and checks them from outside: a picture is all they
 * show, the label goes to the accessible texts alone, and a click runs the given action once. Each
 * test calls application() first, since widgets need a QApplication.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QToolButton>
#include <memory>

#include "ui/controls/MVSafeSymbolButton.h"

namespace {

QApplication& application()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static like the application itself.
    static int argc = 1;
    static char name[] = "morvane-ui-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace

TEST(MVSafeSymbolButton, ShowsOnlyAnImageAndSpeaksItsLabel)
{
    application();
    int clicks = 0;
    std::unique_ptr<QToolButton> button(
        MVCreateSafeSymbolButton("gobackward.15", "Back 15 Seconds", [&] { ++clicks; }));
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_TRUE(button->toolTip().isEmpty());
    EXPECT_EQ(button->accessibleName(), "Back 15 Seconds");
    EXPECT_EQ(button->accessibleDescription(), "Back 15 Seconds");
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_GT(button->iconSize().width(), 0);
    button->click();
    button->click();
    EXPECT_EQ(clicks, 2);
}

TEST(MVSafeSymbolButton, UnknownSymbolStillGetsAnImage)
{
    application();
    std::unique_ptr<QToolButton> button(MVCreateSafeSymbolButton("no.such.symbol", "Mystery", nullptr));
    EXPECT_FALSE(button->icon().isNull());
    button->click(); // no action: nothing happens
}
