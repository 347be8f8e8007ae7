#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/commands/MVMainWindowShortcutKeyHandler.h"
#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVStoredPreferences.h"
#include "services/MVShortcutManager.h"
#include "services/MVThemeManager.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Records what the chrome hands over and answers its questions from plain fields. The chrome keeps
// using the object after construction, since tests flip columnDrag and terminating later and see
// the effect, so it has to outlive the chrome: each test declares it first.
struct RecordingHooks : MVMainWindowChromeHooks {
    bool isAudioFileURL(const MVURL& url) override
    {
        // Decided by the extension alone and with exact case, so the dropped audio files in these
        // tests need not exist on disk.
        return url.pathExtension() == "flac" || url.pathExtension() == "wav";
    }
    void handleDroppedFileURLs(const std::vector<MVURL>& urls) override { drops.push_back(urls); }
    void showError(const std::string& message) override { errors.push_back(message); }
    void updatePlaylistSidebarColumnWidth() override { ++sidebarFits; }
    void updateTrackTableColumnWidths() override { ++columnFits; }
    bool trackColumnHeaderResizeInteractionActive() override { return columnDrag; }
    bool preparingForTermination() override { return terminating; }

    // One entry for each call, not for each file, so a test can tell one batch of three files from
    // three batches of one.
    std::vector<std::vector<MVURL>> drops;
    std::vector<std::string> errors;
    int sidebarFits = 0;
    int columnFits = 0;
    // True stands for the user dragging a column header; a refit of the track columns is then
    // skipped.
    bool columnDrag = false;
    // Read at two places: a scheduled refit is refused while it is true, and closing the window
    // really closes it instead of asking.
    bool terminating = false;
};

// Keeps a copy of each event and the window it was offered for. consumeKeys decides whether the
// event ends here or goes on to the widget it was meant for.
struct RecordingKeys : MVMainWindowShortcutKeyHandler {
    bool handleApplicationShortcutKeyEvent(const MVKeyEvent& event, QWidget* sourceWindow) override
    {
        keyEvents.push_back(event);
        sourceWindows.push_back(sourceWindow);
        return consumeKeys;
    }

    std::vector<MVKeyEvent> keyEvents;
    std::vector<QWidget*> sourceWindows;
    bool consumeKeys = false;
};

// Without this a size or theme left by an earlier test would decide how the next window starts,
// and the fixed frames expected below, all based on 980 x 560, would not hold.
void clearStoredLayouts()
{
    for (const char* key :
        {"lastUsedMainWindowContentSize", "lastUsedMainWindowSidebarWidth", "customDefaultMainWindowContentSize",
            "customDefaultMainWindowSidebarWidth", "restoreLastMainWindowLayoutOnLaunch", "interfaceThemeMode"}) {
        MVAppUserDefaults().removeObject(key);
    }
}

// The view's own geometry is relative to its direct parent, so its origin is mapped up to the
// window to make frames at different depths comparable. The window must be an ancestor of the
// view, as mapTo requires.
QRect frameInWindow(QWidget* view, QWidget* window)
{
    return QRect(view->mapTo(window, QPoint(0, 0)), view->size());
}

struct ShownChrome {
    // The order matters: the application object must exist before any widget, and the stored
    // layout must be gone before the chrome is built. Only then is the window shown and waited
    // for.
    explicit ShownChrome(RecordingHooks& hooks)
    {
        MVTest::appTestApplication();
        clearStoredLayouts();
        chrome = std::make_unique<MVMainWindowChrome>(hooks);
        chrome->window()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(chrome->window()));
        // Runs any layout still outstanding now, so a test can read frames straight away without
        // turning the event loop.
        chrome->window()->layout()->activate();
    }
    std::unique_ptr<MVMainWindowChrome> chrome;
};

} // namespace

// Checks the border arithmetic as a pure function, with no window. At width 1 the stroke is inset
// by half its width, rounded up to a whole device pixel: at scale 2 that is 0.5, at scale 3 it is
// 1.5 pixels taken as 2, so 2/3. The size still shrinks by the full width, 980 to 979, and the
// corner radius by half of it, 10 to 9.5.
TEST(MVChromeBorder, GeometrySnapsToThePixelGrid)
{
    struct Case {
        QSizeF size;
        double width;
        double scale;
        QRectF stroke;
        double radius;
        QRectF strip;
    };
    // The last three rows are the edges. Scale 0 gives the same result as scale 2. A height of 0.2
    // leaves a negative stroke height, and the strip is cut to 0.2 instead of a full pixel. A
    // width of 24 takes 12 from a radius of 10, which stops at 0.
    const Case cases[] = {
        {QSizeF(980, 560), 1, 2, QRectF(0.5, 0.5, 979, 559), 9.5, QRectF(0, 0, 980, 0.5)},
        {QSizeF(980, 560), 1, 3, QRectF(2.0 / 3, 2.0 / 3, 979, 559), 9.5, QRectF(0, 0, 980, 1.0 / 3)},
        {QSizeF(980, 560), 1, 0, QRectF(0.5, 0.5, 979, 559), 9.5, QRectF(0, 0, 980, 0.5)},
        {QSizeF(100, 0.2), 1, 1, QRectF(1, 1, 99, -1), 9.5, QRectF(0, 0, 100, 0.2)},
        {QSizeF(980, 560), 24, 2, QRectF(12, 12, 956, 536), 0, QRectF(0, 0, 980, 0.5)},
    };
    for (const Case& c : cases) {
        const MVChromeBorderGeometry geometry = MVComputeChromeBorderGeometry(c.size, c.width, 10, c.scale);
        // Fatal on purpose, as the remaining fields are only worth comparing when there is a path.
        ASSERT_TRUE(geometry.hasPath);
        EXPECT_NEAR(geometry.strokeRect.x(), c.stroke.x(), 1e-9) << c.scale;
        EXPECT_NEAR(geometry.strokeRect.y(), c.stroke.y(), 1e-9) << c.scale;
        EXPECT_NEAR(geometry.strokeRect.width(), c.stroke.width(), 1e-9) << c.scale;
        EXPECT_NEAR(geometry.strokeRect.height(), c.stroke.height(), 1e-9) << c.scale;
        EXPECT_NEAR(geometry.pathCornerRadius, c.radius, 1e-9);
        EXPECT_NEAR(geometry.bottomStrip.width(), c.strip.width(), 1e-9);
        EXPECT_NEAR(geometry.bottomStrip.height(), c.strip.height(), 1e-9);
    }
    // A size with no width has no border to draw, whatever the other values are.
    EXPECT_FALSE(MVComputeChromeBorderGeometry(QSizeF(0, 560), 1, 10, 2).hasPath);
}

// The setters correct their input instead of refusing it: a change as small as 0.0004 is ignored,
// negative widths and radii become 0, and an invalid colour becomes transparent. At width 0 the
// stroke disappears but the bottom strip stays; only making the border invisible hides the strip
// too.
TEST(MVChromeBorder, HostingViewSetters)
{
    MVTest::appTestApplication();
    MVChromeHostingView view;
    EXPECT_EQ(view.borderStrokeWidth(), 1.0);
    view.setBorderStrokeWidth(1.0004);
    EXPECT_EQ(view.borderStrokeWidth(), 1.0);
    view.setBorderStrokeWidth(-3);
    EXPECT_EQ(view.borderStrokeWidth(), 0.0);
    EXPECT_FALSE(view.isStrokeShown());
    EXPECT_TRUE(view.isBottomStripShown());
    view.setBorderVisible(false);
    EXPECT_FALSE(view.isBottomStripShown());
    view.setBorderCornerRadius(-1);
    EXPECT_EQ(view.borderCornerRadius(), 0.0);
    view.setBorderStrokeColor(QColor());
    EXPECT_EQ(view.borderStrokeColor(), QColor(Qt::transparent));
    EXPECT_TRUE(view.acceptDrops());
}

// The frames add up across the window. Horizontally: 15 margin, 250 sidebar, 13 gap, 687 library,
// 15 margin, which is 980. Vertically: 28 band, 311 upper panels, 13 gap, 194 lower panel, 14
// margin, which is 560. Changing one of these distances moves several expected numbers.
TEST(MVMainWindowChrome, ShellGeometryAtTheDefaultSize)
{
    RecordingHooks hooks;
    ShownChrome shown(hooks);
    MVMainWindowChrome& chrome = *shown.chrome;
    QWidget* window = chrome.window();
    ASSERT_EQ(window->size(), QSize(980, 560));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(frameInWindow(chrome.chromePanelContainerViews()[0], window), QRect(15, 28, 250, 311));
    EXPECT_EQ(frameInWindow(chrome.chromePanelContainerViews()[1], window), QRect(278, 28, 687, 311));
    EXPECT_EQ(frameInWindow(chrome.chromePanelContainerViews()[2], window), QRect(15, 352, 950, 194));
    // A lower bound, because showing and laying out the window may run the fit more than once.
    EXPECT_GE(hooks.sidebarFits, 1);

    // The lower panel keeps its height of 194 at each size, so the upper panels take up the
    // difference. At the narrowest, 720 less 30 of margins and the gap of 13 leaves 677 for both,
    // enough for the minimums of 250 and 240.
    for (QSize size : {QSize(720, 430), QSize(1400, 900), QSize(760, 700)}) {
        window->resize(size);
        window->layout()->activate();
        EXPECT_EQ(chrome.chromePanelContainerViews()[2]->height(), 194) << size.width();
        EXPECT_GE(chrome.chromePanelContainerViews()[0]->width(), 250) << size.width();
        EXPECT_GE(chrome.chromePanelContainerViews()[1]->width(), 240) << size.width();
    }
}

TEST(MVMainWindowChrome, WithoutTheImmersiveTitleBarThePanelsStartAtTheTop)
{
    ::setenv("MORVANE_DISABLE_IMMERSIVE_TITLEBAR", "1", 1);
    // The variable has to be set before the chrome is built, and it is cleared right after, so the
    // windows of later tests in this process get the immersive title bar again. The window already
    // built keeps its form.
    RecordingHooks hooks;
    ShownChrome shown(hooks);
    ::unsetenv("MORVANE_DISABLE_IMMERSIVE_TITLEBAR");
    MVMainWindowChrome& chrome = *shown.chrome;
    EXPECT_FALSE(chrome.window()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(chrome.window()->windowTitle(), "Morvane");
    EXPECT_EQ(frameInWindow(chrome.chromePanelContainerViews()[0], chrome.window()).top(), 0);
    EXPECT_TRUE(chrome.windowButtons().empty());
    // Either way of having no title is accepted: a label that was never made, or one that is
    // hidden.
    EXPECT_TRUE(chrome.trafficLightTitleLabel() == nullptr || chrome.trafficLightTitleLabel()->isHidden());
}

TEST(MVMainWindowChrome, BandButtonsAndLabel)
{
    RecordingHooks hooks;
    ShownChrome shown(hooks);
    MVMainWindowChrome& chrome = *shown.chrome;
    for (QToolButton* button : chrome.windowButtons()) {
        EXPECT_EQ(button->y(), 8);
        EXPECT_EQ(button->height(), 14);
    }
    // QRect::right() is the last column inside the rectangle, one less than the edge, hence the
    // added 1. The label then starts 12 further on, at 76.
    EXPECT_EQ(chrome.windowButtons()[2]->geometry().right() + 1, 64);
    QLabel* label = chrome.trafficLightTitleLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->x(), 76);
    EXPECT_EQ(label->text(), "Morvane 0.1.0");
    // Clicks on the title have to reach the band below it, where a double click has its action.
    EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The label may use what is left between its start at 76 and a margin of 16 at the right.
    EXPECT_LE(label->width(), 980 - 76 - 16);

    // Finds the exact width at which the title gives way. A band of 94 leaves 94 - 76 - 16 = 2 for
    // the label and it stays; 93 leaves 1 and it is hidden. The layout is called directly because
    // only the band is resized here, not the window.
    chrome.chromeTopBorderView()->resize(94, 28);
    chrome.layoutWindowTrafficLightButtonsIfNeeded();
    EXPECT_FALSE(label->isHidden());
    chrome.chromeTopBorderView()->resize(93, 28);
    chrome.layoutWindowTrafficLightButtonsIfNeeded();
    EXPECT_TRUE(label->isHidden());
}

TEST(MVMainWindowChrome, ColoursForLightAndDark)
{
    // The material's own colours: no background colour stored, whatever a test before this one
    // in the process stored.
    MVTest::appTestApplication();
    MVThemeManager::sharedManager().resetStoredBackgroundSolidColor();
    RecordingHooks hooks;
    ShownChrome shown(hooks);
    MVMainWindowChrome& chrome = *shown.chrome;
    // Dark is applied before light, so both sets of colours come from a switch on the running
    // window and not just from the way it started.
    chrome.applyInterfaceThemeMode(2);
    EXPECT_TRUE(chrome.appearanceIsDark());
    const QColor darkFill = chrome.chromeTopBorderView()->fillColor();
    // Rebuilt from red, green and blue to leave the fill's alpha out of the comparison.
    EXPECT_EQ(QColor(darkFill.red(), darkFill.green(), darkFill.blue()), QColor(35, 36, 40));
    const QColor darkStroke = chrome.chromeHostingView()->borderStrokeColor();
    EXPECT_EQ(darkStroke.red(), 255);
    EXPECT_NEAR(darkStroke.alphaF(), 0.07, 0.005);
    chrome.applyInterfaceThemeMode(1);
    EXPECT_FALSE(chrome.appearanceIsDark());
    const QColor lightFill = chrome.chromeTopBorderView()->fillColor();
    EXPECT_EQ(QColor(lightFill.red(), lightFill.green(), lightFill.blue()), QColor(235, 236, 237));
    const QColor lightStroke = chrome.chromeHostingView()->borderStrokeColor();
    // The tolerances leave room for a channel rounded to 8 bits, where half a step is about 0.002.
    EXPECT_NEAR(lightStroke.redF(), 0.79, 0.003);
    EXPECT_NEAR(lightStroke.greenF(), 0.796, 0.003);
    EXPECT_NEAR(lightStroke.blueF(), 0.804, 0.003);
    EXPECT_NEAR(lightStroke.alphaF(), 0.41, 0.005);
    // Applying a mode also stores it, so it is not just a change to this one window.
    EXPECT_EQ(MVStoredInterfaceThemeMode(), 1);

    // A stored window background replaces the fill (as the theme manager gives it for the mode)
    // and arrives by notification; the border keeps the appearance's stroke.
    chrome.applyInterfaceThemeMode(3);
    ASSERT_TRUE(MVThemeManager::sharedManager().setStoredBackgroundSolidColor(MVThemeColor{0.2, 0.4, 0.6, 1}));
    const QColor custom = chrome.chromeTopBorderView()->fillColor();
    // The stored components run from 0 to 1: 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153. No
    // call to the chrome comes between storing and reading, so the new fill got there by itself.
    EXPECT_EQ(QColor(custom.red(), custom.green(), custom.blue()), QColor(51, 102, 153));
    EXPECT_NEAR(chrome.chromeHostingView()->borderStrokeColor().alphaF(), 0.41, 0.005);
    // Both the colour and the mode outlive this window, so they are reset for the tests that
    // follow.
    MVThemeManager::sharedManager().resetStoredBackgroundSolidColor();
    MVSetStoredInterfaceThemeMode(0);
}

TEST(MVMainWindowChrome, TitlebarDoubleClickActions)
{
    // Desktop settings without a counterpart here, such as "lower", fall back to "Fill". The
    // action names behave alike further down: they are compared without regard to case, and an
    // unknown one zooms.
    EXPECT_EQ(MVTitlebarDoubleClickActionFromDesktopSetting("minimize"), "Minimize");
    EXPECT_EQ(MVTitlebarDoubleClickActionFromDesktopSetting("none"), "None");
    EXPECT_EQ(MVTitlebarDoubleClickActionFromDesktopSetting("toggle-maximize"), "Fill");
    EXPECT_EQ(MVTitlebarDoubleClickActionFromDesktopSetting("lower"), "Fill");

    RecordingHooks hooks;
    ShownChrome shown(hooks);
    QWidget* window = shown.chrome->window();
    struct Case {
        const char* action;
        bool maximized;
        bool minimized;
    };
    const Case cases[] = {{"None", false, false}, {"NONE", false, false}, {"Minimize", false, true},
        {"Fill", true, false}, {"Whatever", true, false}};
    // Taken before the first zoom, as the frame that each zoom has to return to.
    const QRect normal = window->geometry();
    for (const Case& c : cases) {
        // Brings the window back from the case before. A minimized window is restored by
        // showNormal; the zoom is a state of its own, so it is asked for and undone separately.
        window->showNormal();
        QCoreApplication::processEvents();
        if (shown.chrome->window()->isZoomed()) {
            shown.chrome->window()->toggleZoom();
        }
        // Replaces the desktop's setting, so the result does not depend on the machine the test
        // runs on.
        MVSetTitlebarDoubleClickActionProvider([&c] { return std::string(c.action); });
        MVPerformConfiguredTitlebarDoubleClickAction(window);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.chrome->window()->isZoomed(), c.maximized) << c.action;
        EXPECT_EQ(window->isMinimized(), c.minimized) << c.action;
        if (c.maximized) {
            // The zoom frame: the whole visible frame of the window's screen; the next zoom goes back.
            EXPECT_EQ(window->geometry(), window->screen()->availableGeometry()) << c.action;
            MVPerformConfiguredTitlebarDoubleClickAction(window);
            QCoreApplication::processEvents();
            EXPECT_EQ(window->geometry(), normal) << c.action;
            EXPECT_FALSE(shown.chrome->window()->isZoomed()) << c.action;
        }
    }

    // A triple click in the band acts at the second and the third click; a button keeps its own.
    int actions = 0;
    // This provider only counts and asks for nothing, so the window stays put between the clicks.
    // It refers to a local variable, which is why the provider is set back to null before the test
    // returns.
    MVSetTitlebarDoubleClickActionProvider([&actions] {
        ++actions;
        return std::string("None");
    });
    MVWindowTopBorderView* band = shown.chrome->chromeTopBorderView();
    // Inside the band of 28, to the right of the buttons that end at 64, and far enough from the
    // top edge not to count as resizing.
    const QPointF inBand(500, 10);
    // What the toolkit delivers for a triple click: press, release, double click, release, press, release.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
             QEvent::MouseButtonRelease, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // On a release the set of buttons still held is empty, while the button that caused the
        // event is named in both cases.
        QMouseEvent event(type, inBand, band->mapToGlobal(inBand), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(band, &event);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(actions, 2);
    actions = 0;
    QToolButton* close = shown.chrome->windowButtons()[0];
    QTest::mouseDClick(close, Qt::LeftButton);
    EXPECT_EQ(actions, 0);
    MVSetTitlebarDoubleClickActionProvider(nullptr);
}

// One drop may mix presets and audio. Presets are recognised by extension without regard to case
// and applied; the audio files go to the hook together and in their order, so the five files here
// become a shortcut, a theme and one batch of a, b and c.
TEST(MVMainWindowChrome, DroppedFilesGoWhereTheyBelong)
{
    RecordingHooks hooks;
    ShownChrome shown(hooks);
    MVMainWindowChrome& chrome = *shown.chrome;
    const fs::path folder = MVTest::makeTemporaryDirectory("morvane-chrome-drop");
    MVTest::writeFileText(
        folder / "Keys.morvanekeys", R"({"shortcuts":{"file.open":{"key":"k","modifiers":["command"]}}})");
    MVTest::writeFileText(folder / "X.MORVANETHEME", R"({"appearance":{"interfaceTheme":"dark"}})");
    // Starts from a mode other than dark, so the 2 found later can only come from the dropped
    // theme.
    MVSetStoredInterfaceThemeMode(0);
    const auto url = [&folder](const char* name) { return MVURL::fileURLWithPath((folder / name).string()); };

    EXPECT_TRUE(chrome.validateDroppedFileURL(url("X.MORVANETHEME")));
    EXPECT_TRUE(chrome.validateDroppedFileURL(url("a.flac")));
    // A folder is turned down, as is a file that is neither a preset nor audio for the hook.
    EXPECT_FALSE(chrome.validateDroppedFileURL(MVURL::fileURLWithPath(folder.string(), true)));
    EXPECT_FALSE(chrome.validateDroppedFileURL(url("notes.txt")));

    chrome.handleDroppedFiles(
        {url("a.flac"), url("Keys.morvanekeys"), url("b.wav"), url("X.MORVANETHEME"), url("c.flac")});
    EXPECT_EQ(MVShortcutManager::sharedManager().shortcutForCommandIdentifier("file.open"),
        MVKeyboardShortcut::shortcutWithCharactersIgnoringModifiers("k", MVShortcutModifierCommand));
    EXPECT_EQ(MVStoredInterfaceThemeMode(), 2);
    ASSERT_EQ(hooks.drops.size(), 1u);
    ASSERT_EQ(hooks.drops[0].size(), 3u);
    EXPECT_EQ(hooks.drops[0][1].lastPathComponent(), "b.wav");
    EXPECT_TRUE(hooks.errors.empty());

    // Only the first preset of a kind; a failure shows its own words.
    MVTest::writeFileText(folder / "Broken.morvanetheme", "[]");
    // The broken file is valid JSON but an array at the top, so it reaches the check for an
    // object. With no audio in the drop the hook is not called at all, and the number of batches
    // stays at 1.
    chrome.handleDroppedFiles({url("Broken.morvanetheme"), url("X.MORVANETHEME")});
    ASSERT_EQ(hooks.errors.size(), 1u);
    EXPECT_EQ(hooks.errors[0], "The preset file must contain a JSON object.");
    EXPECT_EQ(hooks.drops.size(), 1u);
    MVShortcutManager::sharedManager().resetAllShortcutsToDefaults();
    MVSetStoredInterfaceThemeMode(0);
}

// A request only marks work to do; the pass itself runs from the event loop. Five requests in a
// row therefore give one call of the hook, and only for the part that was asked for.
TEST(MVMainWindowChrome, RefitsAreCoalescedIntoOnePass)
{
    RecordingHooks hooks;
    ShownChrome shown(hooks);
    MVMainWindowChrome& chrome = *shown.chrome;
    // Lets refits left over from showing the window run first, so the counters start from a quiet
    // state.
    QCoreApplication::processEvents();
    hooks.sidebarFits = hooks.columnFits = 0;
    for (int i = 0; i < 5; ++i) {
        chrome.scheduleResponsiveLayoutRefresh(false, true, false);
    }
    EXPECT_TRUE(chrome.responsiveLayoutRefreshScheduled());
    QCoreApplication::processEvents();
    EXPECT_EQ(hooks.columnFits, 1);
    EXPECT_EQ(hooks.sidebarFits, 0);

    // While a header is dragged the pass leaves the columns alone, so the count stays at 1.
    hooks.columnDrag = true;
    chrome.scheduleResponsiveLayoutRefresh(false, true, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(hooks.columnFits, 1);
    hooks.columnDrag = false;
    // Asks for the sidebar only, yet the columns are refitted as well and their count goes from 1
    // to 2.
    chrome.scheduleResponsiveLayoutRefresh(true, false, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(hooks.columnFits, 2);
    EXPECT_EQ(hooks.sidebarFits, 1);

    // At the end of the program the request is refused outright, not queued and dropped later.
    hooks.terminating = true;
    chrome.scheduleResponsiveLayoutRefresh(true, true, true);
    EXPECT_FALSE(chrome.responsiveLayoutRefreshScheduled());
    hooks.terminating = false;
}

TEST(MVMainWindowChrome, KeyEventsReachTheShortcutHandlerFirst)
{
    RecordingHooks hooks;
    ShownChrome shown(hooks);
    RecordingKeys keys;
    // The chrome gets a plain pointer. The handler is declared after the window and so is
    // destroyed before it, which is why it is taken out again before the test ends.
    shown.chrome->setShortcutKeyHandler(&keys);
    QWidget* target = shown.chrome->sidebarPanelContentHostView();
    QTest::keyClick(target, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    int downs = 0;
    int ups = 0;
    for (const MVKeyEvent& event : keys.keyEvents) {
        // Control and Shift are keys too and may be among the recorded events, so only those for
        // "k" are counted. Qt's Control arrives as the Command modifier.
        if (event.charactersIgnoringModifiers == "k") {
            EXPECT_EQ(event.modifierFlags, MVShortcutModifierCommand | MVShortcutModifierShift);
            downs += event.type == MVKeyEvent::KeyDown ? 1 : 0;
            ups += event.type == MVKeyEvent::KeyUp ? 1 : 0;
        }
    }
    // Exactly one of each: Qt passes an unused key event on from a widget to its parents, and the
    // handler must not be offered the same event again on the way.
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    // Each offered as the main window's.
    for (QWidget* source : keys.sourceWindows) {
        EXPECT_EQ(source, shown.chrome->window());
    }

    // A consumed event goes nowhere else.
    keys.consumeKeys = true;
    QLineEdit* field = new QLineEdit(target);
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A);
    // The key was sent straight to a text field that would accept it, so an empty field shows that
    // the handler came first and stopped it.
    EXPECT_TRUE(field->text().isEmpty());
    keys.consumeKeys = false;
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(field->text(), "a");

    // With no handler the window has its keys to itself.
    shown.chrome->setShortcutKeyHandler(nullptr);
    keys.keyEvents.clear();
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_EQ(field->text(), "ab");
    EXPECT_TRUE(keys.keyEvents.empty());
}

// The chrome does not decide about closing: it reports the wish and keeps the window until the
// hooks say that the program is terminating.
TEST(MVMainWindowChrome, CloseAndActivationAreReportedAsSignals)
{
    RecordingHooks hooks;
    ShownChrome shown(hooks);
    MVMainAppWindow* window = shown.chrome->window();
    QSignalSpy closes(shown.chrome.get(), &MVMainWindowChrome::windowCloseRequested);
    QSignalSpy activations(shown.chrome.get(), &MVMainWindowChrome::windowDidBecomeKey);
    QSignalSpy resignations(shown.chrome.get(), &MVMainWindowChrome::windowDidResignKey);

    // The close button and a close from outside are requests: the window stays.
    if (!shown.chrome->windowButtons().empty()) {
        QTest::mouseClick(shown.chrome->windowButtons()[0], Qt::LeftButton);
        EXPECT_EQ(closes.count(), 1);
    }
    closes.clear();
    // QWidget::close returns false when the close event was ignored, which tells the caller that
    // the window is still there.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(closes.count(), 1);
    EXPECT_TRUE(window->isVisible());

    // Sent directly to the window, so the result does not depend on a window manager giving it the
    // focus.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window, &activate);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(window, &deactivate);
    EXPECT_EQ(activations.count(), 1);
    EXPECT_EQ(resignations.count(), 1);

    // Once the program is ending, the window simply closes.
    hooks.terminating = true;
    EXPECT_TRUE(window->close());
    // Still 1 from the request before: a close during termination is not reported as a wish.
    EXPECT_EQ(closes.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

TEST(MVMainWindowChrome, FramelessEdgesSizeTheWindow)
{
    RecordingHooks hooks;
    ShownChrome shown(hooks);
    MVMainAppWindow* window = shown.chrome->window();
    // With no system frame the window works out its own edges. At 980 x 560 the point (978, 558)
    // lies 2 from the right and 2 from the bottom and counts as both, which makes it a corner.
    EXPECT_EQ(window->resizeEdgesAt(QPoint(2, 200)), Qt::LeftEdge);
    EXPECT_EQ(window->resizeEdgesAt(QPoint(978, 558)), Qt::RightEdge | Qt::BottomEdge);
    EXPECT_EQ(window->resizeEdgesAt(QPoint(500, 1)), Qt::TopEdge);
    EXPECT_EQ(window->resizeEdgesAt(QPoint(500, 300)), Qt::Edges());

    // The move goes to a child, as the background covers the window and would get the real one.
    // The position is given in window coordinates and mapped into the child, and the cursor is
    // read from the window.
    const auto hover = [&](QWidget* target, QPoint inWindow) {
        const QPointF local = target->mapFrom(window, inWindow);
        QMouseEvent move(
            QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        return window->cursor().shape();
    };
    QWidget* background = shown.chrome->chromeBackgroundView();
    EXPECT_EQ(hover(background, QPoint(2, 200)), Qt::SizeHorCursor);
    EXPECT_EQ(hover(background, QPoint(500, 557)), Qt::SizeVerCursor);
    EXPECT_EQ(hover(background, QPoint(978, 558)), Qt::SizeFDiagCursor);
    // Only 8 from the left edge, and already outside the zone that resizes.
    EXPECT_EQ(hover(background, QPoint(8, 300)), Qt::ArrowCursor);
    window->showMaximized();
    QCoreApplication::processEvents();
    // A maximized window has no edges to drag, so a point that counted before no longer does.
    EXPECT_EQ(window->resizeEdgesAt(QPoint(2, 200)), Qt::Edges());
}
