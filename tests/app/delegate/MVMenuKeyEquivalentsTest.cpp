// The menu bar's keys act where no window took them, as a native application's menu keys do:
// Ctrl+W closes the settings window, Ctrl+M is Mute's alone (Minimize takes it only while no
// command holds it), the edit keys reach the focused widget once (natively in a text
// field, through the item for a widget with only the slot), Ctrl+Q quits from any window, and
// keys of the controller's commands never act from the settings window. Offscreen, real key
// presses through the application.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "foundation/MVLocalization.h"
#include "services/MVShortcutCommandDescriptor.h"
#include "services/MVShortcutManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/settings/MVSettingsViewPage.h"
#include "ui/settings/MVSettingsViewPageController.h"
#include "ui/settings/MVSettingsWindowController.h"

namespace {

// A focusable widget that copies only through its slot, as a custom view would.
class CopyOnlyThroughSlot : public QWidget {
    Q_OBJECT

public:
    CopyOnlyThroughSlot() { setFocusPolicy(Qt::StrongFocus); }
    int copies = 0;

public slots:
    void copy() { ++copies; }
};

struct KeyFixture {
    KeyFixture()
    {
        MVTest::appTestApplication();
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-menu-keys");
        MVAppDelegateOptions options;
        options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        options.controllerOptions.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.controllerOptions.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.exitProcess = [this](int code) { exitCodes.push_back(code); };
        delegate = std::make_unique<MVAppDelegate>(options);
        delegate->applicationDidFinishLaunching();
        // Offscreen the application is never active by itself: the dispatch asks these.
        c().presenters().commands.setShortcutWindowStateProviders([] { return true; }, [this] { return keyWindow; });
        keyWindow = c().window();
        c().player()->setVolumeLevel(0.6f);
    }
    ~KeyFixture()
    {
        delegate.reset();
        MVDrainMainQueue();
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }

    MVMainWindowController& c() { return *delegate->mainWindowController(); }
    MVSettingsWindowController& openSettings()
    {
        delegate->openPreferencesWindowSelectingSection(1);
        MVSettingsWindowController& settings = *delegate->settingsWindowController();
        keyWindow = settings.window();
        QApplication::setActiveWindow(settings.window());
        MVDrainMainQueue();
        return settings;
    }
    // Sends the press to the window's focused widget (else the window), as the system would.
    static void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QWidget* focus = window->focusWidget() != nullptr ? window->focusWidget() : window;
        QTest::keyClick(focus, key, modifiers);
    }

    std::filesystem::path folder;
    std::unique_ptr<MVAppDelegate> delegate;
    QWidget* keyWindow = nullptr;
    std::vector<int> exitCodes;
};

} // namespace

TEST(MVMenuKeyEquivalents, ControlMIsMutesAloneAndControlWClosesTheSettingsWindow)
{
    KeyFixture f;
    MVSettingsWindowController& settings = f.openSettings();
    QWidget* window = settings.window();
    ASSERT_TRUE(window->isVisible());

    // Ctrl+M is Mute's key: Minimize shows none and takes none, and the settings window's keys
    // never mute.
    f.press(window, Qt::Key_M);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_FLOAT_EQ(f.c().player()->volume(), 0.6f) << "the settings window's keys never mute";

    f.press(window, Qt::Key_W);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(f.c().window()->isVisible());

    // The main window: Ctrl+M mutes, nothing is minimised.
    f.keyWindow = f.c().window();
    QApplication::setActiveWindow(f.c().window());
    f.press(f.c().window(), Qt::Key_M);
    EXPECT_FLOAT_EQ(f.c().player()->volume(), 0.0f);
    EXPECT_FALSE(f.c().window()->isMinimized());
    EXPECT_TRUE(f.exitCodes.empty());

    // Once Mute has no key, Ctrl+M is Minimize's again.
    ASSERT_TRUE(MVShortcutManager::sharedManager().setShortcut(std::nullopt, MVShortcutCommandToggleMute, false));
    MVDrainMainQueue();
    MVSettingsWindowController& again = f.openSettings();
    f.press(again.window(), Qt::Key_M);
    EXPECT_TRUE(again.window()->isMinimized());
    ASSERT_TRUE(MVShortcutManager::sharedManager().resetAllShortcutsToDefaults());
    MVDrainMainQueue();
}

TEST(MVMenuKeyEquivalents, TheControllersCommandKeysDoNothingInTheSettingsWindow)
{
    KeyFixture f;
    MVSettingsWindowController& settings = f.openSettings();
    const bool wasVisible = f.c().presenters().video.videoWindowController() != nullptr
        && f.c().presenters().video.isVideoWindowVisible();
    // Space (play), Ctrl+Shift+V (video window), Ctrl+Shift+N (new playlist).
    const size_t playlists = f.c().playlists().size();
    f.press(settings.window(), Qt::Key_Space, Qt::NoModifier);
    f.press(settings.window(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    f.press(settings.window(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    MVDrainMainQueue();
    EXPECT_EQ(f.c().core().currentAudioPlayerState(), MVAudioPlayerStateNoMedia);
    EXPECT_EQ(
        f.c().presenters().video.videoWindowController() != nullptr && f.c().presenters().video.isVideoWindowVisible(),
        wasVisible);
    EXPECT_EQ(f.c().playlists().size(), playlists);
    EXPECT_TRUE(settings.window()->isVisible());
}

TEST(MVMenuKeyEquivalents, EditKeysActOnceOnTheFocusedWidget)
{
    KeyFixture f;
    MVSettingsWindowController& settings = f.openSettings();
    QLineEdit* field = settings.viewPage().controls().accentHexField;
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->setText("#3366CC");
    QApplication::clipboard()->clear();

    // A text field handles the keys itself; the menu's keys must not act a second time.
    f.press(settings.window(), Qt::Key_A);
    f.press(settings.window(), Qt::Key_X);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "#3366CC");
    f.press(settings.window(), Qt::Key_V);
    EXPECT_EQ(field->text(), "#3366CC");
    f.press(settings.window(), Qt::Key_Z);
    EXPECT_EQ(field->text(), "");

    // A widget that copies only through its slot: the Copy item's key reaches it.
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* view = new CopyOnlyThroughSlot;
    layout->addWidget(view);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QApplication::setActiveWindow(&host);
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == view; }, 2000));
    f.press(&host, Qt::Key_C);
    EXPECT_EQ(view->copies, 1);
    // Its window is closed by Ctrl+W as any other.
    f.press(&host, Qt::Key_W);
    EXPECT_FALSE(host.isVisible());
}

TEST(MVMenuKeyEquivalents, QuitFromTheSettingsWindowGoesThroughTheHandshake)
{
    KeyFixture f;
    MVSettingsWindowController& settings = f.openSettings();
    f.press(settings.window(), Qt::Key_Q);
    EXPECT_TRUE(MVWaitForDrainingMainQueue([&] { return !f.exitCodes.empty(); }, 10000));
    EXPECT_EQ(f.exitCodes, std::vector<int>{0});
}

#include "MVMenuKeyEquivalentsTest.moc"
