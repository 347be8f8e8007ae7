// The desktop settings portal against a fake portal service on a private session bus. The test
// re-runs itself under dbus-run-session.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "app/MVAppTestApplication.h"
#include "app/delegate/MVDesktopSettingsPortal.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "foundation/MVStoredPreferences.h"
#include "services/MVThemeManager.h"
#include "support/MVTestPrivateBus.h"
#include "support/MVTestSupport.h"

// A fake settings portal answers Read calls over D-Bus, and two tests use this one executable. The
// outer test starts the program again on a private session bus and judges the child by its exit
// code and output. The inner one, disabled in ordinary runs, first reads with no service on the
// bus, then registers the fake and follows its values through the portal object into the theme and
// title bar helpers. The reads without a portal must come before the service is registered.
class MVFakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint32_t colorScheme = 1;
    QString doubleClick = "minimize";

public slots:
    // Answers as older portals do: the value wrapped in a second variant.
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        QVariant value;
        if (nameSpace == "org.freedesktop.appearance" && key == "color-scheme") {
            // The value keeps its unsigned 32-bit type on the bus, the same type the change signal
            // below carries.
            value = QVariant::fromValue(colorScheme);
        } else if (nameSpace == "org.gnome.desktop.wm.preferences" && key == "action-double-click-titlebar") {
            value = doubleClick;
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
    }

signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
};

TEST(MVDesktopSettingsPortal, OnAPrivateSessionBus)
{
    if (!MVTest::haveProgram("dbus-run-session")) {
        GTEST_SKIP() << "dbus-run-session is not installed";
    }
    // The filter names only the disabled test, so the child never starts this test again.
    const MVTest::ProcessResult child
        = MVTest::runProcess(MVTest::privateSessionBusCommand({MVTest::currentExecutablePath().string(),
            "--gtest_also_run_disabled_tests", "--gtest_filter=MVDesktopSettingsPortal.DISABLED_AgainstAFakePortal"}));
    EXPECT_EQ(child.exitCode, 0) << child.standardOutput << child.standardError;
    // An exit code of 0 is not enough, since a filter that matches nothing can also end with 0.
    EXPECT_NE(child.standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << child.standardOutput;
}

TEST(MVDesktopSettingsPortal, DISABLED_AgainstAFakePortal)
{
    MVTest::appTestApplication();
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());

    // No portal yet: no answer, quickly, and the palette decides.
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(MVDesktopSettingsPortal::readColorScheme(bus, 250));
    EXPECT_LT(clock.elapsed(), 2000);
    MVDesktopSettingsPortal absent(bus, 250);
    QPalette darkWindow;
    darkWindow.setColor(QPalette::Window, QColor(30, 30, 30));
    EXPECT_TRUE(absent.prefersDark(darkWindow));
    // A palette built from one colour uses it for the window role too, so this one counts as
    // light.
    EXPECT_FALSE(absent.prefersDark(QPalette(QColor(240, 240, 240))));

    MVFakeSettingsPortal fake;
    ASSERT_TRUE(bus.registerService("org.freedesktop.portal.Desktop"));
    ASSERT_TRUE(bus.registerObject(
        "/org/freedesktop/portal/desktop", &fake, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));

    MVDesktopSettingsPortal portal(bus, 1000);
    EXPECT_EQ(portal.colorScheme(), 1u);
    EXPECT_EQ(portal.titlebarDoubleClickSetting(), "minimize");
    // The palette is light, so a dark answer can only come from the fake's value 1.
    EXPECT_TRUE(portal.prefersDark(QPalette(QColor(240, 240, 240))));

    portal.install(QPalette(QColor(240, 240, 240)));
    MVSetStoredInterfaceThemeMode(0);
    EXPECT_TRUE(MVThemeAppearanceIsDark(MVThemeAppearance::Current));
    MVSetStoredInterfaceThemeMode(1);
    EXPECT_FALSE(MVThemeAppearanceIsDark(MVThemeAppearance::Current));
    MVSetStoredInterfaceThemeMode(0);
    EXPECT_EQ(MVResolvedTitlebarDoubleClickAction(), "Minimize");

    // The desktop switches to light.
    QSignalSpy changed(&portal, &MVDesktopSettingsPortal::colorSchemeChanged);
    // The fake's own field still holds 1, so the 2 read below must have come with the signal.
    emit fake.SettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(QVariant::fromValue(2u)));
    EXPECT_TRUE(changed.wait(2000));
    EXPECT_EQ(portal.colorScheme(), 2u);
    EXPECT_FALSE(MVThemeAppearanceIsDark(MVThemeAppearance::Current));
    // Both providers are held outside this test and would outlast the local portal, so they are
    // cleared before it goes.
    MVThemeManager::setSystemAppearanceIsDarkProvider(nullptr);
    MVSetTitlebarDoubleClickActionProvider(nullptr);
}

#include "MVDesktopSettingsPortalTest.moc"
