// The real main window beside the real settings window on an X server (Xvfb), changed from the
// settings window while a generated track plays, grabbed and measured: light to dark darkens a
// patch of the sidebar and of the control panel; a new accent gives the play button, the
// sidebar's add button, the selected playlist row and the played part of the waveform its hue;
// a forward step of 30 s redraws the forward button; English relabels the status line and every
// panel text, and Chinese comes back. The test re-runs itself under Xvfb with the xcb platform.

#include <QImage>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "app/mainwindow/MVSettledScreen.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVStoredPreferences.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "services/MVThemeManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/controls/MVWaveformView.h"
#include "ui/mainwindow/MVSidebarPanel.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/settings/MVSettingsViewPage.h"
#include "ui/settings/MVSettingsViewPageController.h"
#include "ui/settings/MVSettingsWindowController.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"

namespace fs = std::filesystem;

namespace {

// Callers repeat the awaited condition as an expectation on the returned image, so a change that
// fails to appear is reported with its measured values and not only by the wait.
QImage grabScreenWhen(const std::function<bool(const QImage&)>& ready)
{
    return MVTest::grabSettledScreen(ready);
}

QImage grabScreen()
{
    return MVTest::grabSettledScreen();
}

// The image is a grab of the whole screen. For a top-level window both pos() and frameGeometry()
// include the window frame, so they cut out the same rectangle. The result of saving is not
// checked; the pictures are for looking at, and the measurements do not depend on them.
void save(const QImage& image, const QWidget* window, const std::string& name)
{
    image.copy(QRect(window->pos(), window->frameGeometry().size()))
        .save(QString::fromStdString((MVTest::screenshotFolder() / name).string()));
}

// Turns a rectangle in the view's own coordinates into one that can index a screen grab. The
// result is a fixed copy, so it holds only while the window stays where it is.
QRect onScreen(const QWidget* view, const QRect& rect)
{
    return QRect(view->mapToGlobal(rect.topLeft()), rect.size());
}

// The mean luminance (0-255) of a patch.
double luminance(const QImage& image, const QRect& patch)
{
    double sum = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
    // inclusive bounds.
    for (int y = patch.top(); y <= patch.bottom(); ++y) {
        for (int x = patch.left(); x <= patch.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The Rec. 709 weights add up to 1, so black gives 0 and white gives 255.
            sum += 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue();
        }
    }
    // The patch must not be empty, or this divides by zero.
    return sum / double(patch.width() * patch.height());
}

// The median hue of the patch's coloured pixels (-1 when it has none).
int colouredHue(const QImage& image, const QRect& patch, int* count = nullptr)
{
    std::vector<int> hues;
    for (int y = patch.top(); y <= patch.bottom(); ++y) {
        for (int x = patch.left(); x <= patch.right(); ++x) {
            const QColor c = image.pixelColor(x, y).toHsv();
            // Greys and near-black pixels are left out, since their hue is unstable or undefined;
            // Qt reports -1 for a colour without hue. What remains is the tinted part of a
            // control, without its background.
            if (c.hsvSaturation() > 70 && c.value() > 60 && c.hsvHue() >= 0) {
                hues.push_back(c.hsvHue());
            }
        }
    }
    // Filled in before the early return, so a caller also gets 0 when no pixel qualifies.
    if (count != nullptr) {
        *count = int(hues.size());
    }
    if (hues.empty()) {
        return -1;
    }
    // Only the middle element has to be in place, so a full sort is not needed. With an even
    // number the upper middle is taken: of four hues, the one at index 2. A few blended edge
    // pixels hardly move the median.
    std::nth_element(hues.begin(), hues.begin() + long(hues.size() / 2), hues.end());
    return hues[hues.size() / 2];
}

// Hues lie on a circle of 360 degrees, so the shorter way round counts: 350 and 10 differ by 340
// directly but by 20 across zero. The -1 of an uncoloured patch lies about 140 away from the green
// used below, so it fails the limit of 10.
int hueDistance(int a, int b)
{
    const int difference = std::abs(a - b);
    return std::min(difference, 360 - difference);
}

// Tests for the basic block of CJK unified ideographs. One such character is enough, so a Chinese
// text that also holds digits or Latin letters still counts.
bool hasHan(const QString& text)
{
    return std::any_of(
        text.begin(), text.end(), [](QChar ch) { return ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FFF; });
}

void choose(QComboBox* popup, int index)
{
    ASSERT_NE(popup, nullptr);
    popup->setCurrentIndex(index);
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the signal is
    // sent by hand to act as the user's choice. A null popup ends only this helper; the calling
    // test goes on to its next assertion, which checks the stored value.
    emit popup->activated(index);
}

} // namespace

// Starts the test below in a process of its own under Xvfb and passes on its result. The DISABLED_
// prefix keeps that test out of ordinary runs, where there may be no X server. The screen is 1600
// wide, enough for the main window's 1000 and the settings window placed at 1010.
TEST(MVMainWindowPreferenceChangesScreenshot, MeasuredUnderXvfb)
{
    if (!MVTest::haveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    MVTest::expectOneTestPassed(
        MVTest::runTestUnderXvfb("MVMainWindowPreferenceChangesScreenshot.DISABLED_OnX11", "1600x1000x24"));
}

TEST(MVMainWindowPreferenceChangesScreenshot, DISABLED_OnX11)
{
    MVTest::appTestApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // The starting preferences are stored before the delegate exists, so the window is built with
    // them, and each later choice is a real change from a known value.
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    MVSetStoredInterfaceThemeMode(1);
    MVSetStoredForwardSeekSeconds(10);
    MVThemeManager::sharedManager().setStoredAccentColor(MVThemeManager::defaultAccentColor());

    const fs::path folder = MVTest::makeTemporaryDirectory("preference-changes-shot");
    const fs::path file = folder / "tone.wav";
    // 60 seconds at 8000 samples a second make 480000 samples. The tone is steady at half
    // amplitude, so the waveform has something to draw along its whole length.
    std::vector<float> samples(size_t(60 * 8000));
    for (size_t index = 0; index < samples.size(); ++index) {
        samples[index] = 0.5f * float(std::sin(double(index) * 0.2));
    }
    MVTest::writeWavFile(file, samples, 1, 8000, false);

    MVAppDelegateOptions options;
    options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
    options.controllerOptions.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    // Nothing steps the device, so the track stays playing at the seek below however long a busy
    // machine takes over the screenshots (in real time it would end before the last of them).
    options.controllerOptions.playerConfiguration.engineOptions.manualStepping = true;
    // An unexpected alert fails the test with its text instead of opening a dialog over the areas
    // being measured.
    options.controllerOptions.alertPresenter
        = [](const std::string& title, const std::string& details) { ADD_FAILURE() << title << ": " << details; };
    // Replaces the exit with nothing, so the delegate cannot end the test process before the
    // checks are done.
    options.exitProcess = [](int) {};
    auto delegate = std::make_unique<MVAppDelegate>(options);
    delegate->ensureMainWindowController();
    MVMainWindowController& c = *delegate->mainWindowController();
    delegate->handleIncomingAudioURLs({MVURL::fileURLWithPath(file.string())});
    // Playback and the assembly of the interface can finish in either order, so both are awaited
    // before any view is used.
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] {
            return c.core().currentAudioPlayerState() == MVAudioPlayerStatePlaying
                && c.hasCompletedFullInterfaceAssembly();
        },
        10000));
    QWidget* main = c.window();
    // Every rectangle measured below is in screen coordinates, so the window needs a fixed place
    // and size. At 1000 wide it ends short of the settings window, which therefore covers none of
    // the patches.
    main->move(0, 0);
    main->resize(1000, 680);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    // Well into the track, so that the waveform has a played part.
    c.player()->seekToTime(25);
    // The samples may arrive after playback has started, and without them there is no played part
    // to measure.
    ASSERT_TRUE(MVWaitForDrainingMainQueue(
        [&] { return c.presenters().timeline.waveformView()->waveformSamples() != nullptr; }, 10000));

    delegate->openPreferencesWindow();
    MVSettingsWindowController* settings = delegate->settingsWindowController();
    ASSERT_NE(settings, nullptr);
    QWidget* settingsWindow = settings->window();
    settingsWindow->move(1010, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settingsWindow));

    // Patches of plain panel surface: the sidebar's and the control panel's left margins.
    QWidget* sidebarHost = c.chrome().sidebarPanelContentHostView();
    QWidget* controlHost = c.chrome().controlPanelContentHostView();
    // Eight by eight pixels, three in from the left edge. The same rectangle is read from the
    // light and the dark grab, so any difference comes from the theme and not from the place.
    const QRect sidebarPatch = onScreen(sidebarHost, QRect(3, sidebarHost->height() * 3 / 5, 8, 8));
    const QRect controlPatch = onScreen(controlHost, QRect(3, controlHost->height() / 2, 8, 8));

    // Light to dark in the settings window.
    const QImage light = grabScreen();
    save(light, main, "preference-changes-light-zh.png");
    choose(settings->viewPage().controls().appearanceModePopupButton, 2);
    ASSERT_EQ(MVStoredInterfaceThemeMode(), 2);
    const double lightSidebar = luminance(light, sidebarPatch);
    // The wait looks at the sidebar alone; the control panel is then measured in the same grab, so
    // both must have turned dark together. The drop of 60 is on the 0-255 scale.
    const QImage dark
        = grabScreenWhen([&](const QImage& image) { return luminance(image, sidebarPatch) < lightSidebar - 60; });
    save(dark, main, "preference-changes-dark-zh.png");
    EXPECT_LT(luminance(dark, sidebarPatch), lightSidebar - 60) << lightSidebar;
    EXPECT_LT(luminance(dark, controlPatch), luminance(light, controlPatch) - 60) << luminance(light, controlPatch);

    // Another accent, typed into the settings window's hex field.
    const QColor green(0x1F, 0xA3, 0x4A);
    QLineEdit* hex = settings->viewPage().controls().accentHexField;
    ASSERT_NE(hex, nullptr);
    hex->setText(QStringLiteral("#1FA34A"));
    // setText does not emit editingFinished, so the signal is sent by hand to commit the colour as
    // leaving the field would.
    emit hex->editingFinished();
    // Confirms that the theme manager took the colour before any pixel is examined, which
    // separates a rejected entry from a control that was not repainted.
    ASSERT_EQ(MVQColor(MVThemeManager::sharedManager().accentColor()).rgb(), green.rgb());
    const MVMainWindowControlPanelViews& views = c.presenters().controlPanel.controlPanelViews();
    const QRect play = onScreen(views.playPauseButton, views.playPauseButton->rect());
    QAbstractButton* add = c.presenters().sidebar.sidebarPanelViews().addTracksButton;
    const QRect addRect = onScreen(add, add->rect());
    QTableView* sidebar = c.presenters().sidebar.playlistSidebarTable();
    // visualRect is in viewport coordinates, so the viewport and not the table is mapped to the
    // screen. The inset of 2 keeps the row's edges out of the sample.
    const QRect row
        = onScreen(sidebar->viewport(), sidebar->visualRect(sidebar->model()->index(0, 0)).adjusted(2, 2, -2, -2));
    MVWaveformView* waveform = c.presenters().timeline.waveformView();
    const QRectF content = waveform->waveformContentRect();
    // Covers 80 percent of the played width, to stay clear of the boundary with the unplayed part.
    // After the seek to 25 of 60 seconds, progress is about 0.42, so the strip takes about a third
    // of the content width.
    const QRect played = onScreen(waveform,
        QRect(int(content.left()) + 2, int(content.top()), int(content.width() * waveform->progress() * 0.8),
            int(content.height())));
    // Guards the hue checks against a strip that is empty or only a few pixels wide, as it would
    // be if the seek had not taken effect.
    ASSERT_GT(played.width(), 20);
    // Waits for the play button and the waveform only; the add button and the selected row are
    // then checked in the same grab, so they must have changed by that time too.
    const QImage accent = grabScreenWhen([&](const QImage& image) {
        return hueDistance(colouredHue(image, play), green.hsvHue()) <= 10
            && hueDistance(colouredHue(image, played), green.hsvHue()) <= 10;
    });
    save(accent, main, "preference-changes-accent-zh.png");
    for (const auto& [name, rect] : std::vector<std::pair<std::string, QRect>>{
             {"play button", play}, {"add button", addRect}, {"selected row", row}, {"played waveform", played}}) {
        int count = 0;
        const int hue = colouredHue(accent, rect, &count);
        // A hue drawn from a handful of stray pixels would mean little, so a minimum number of
        // coloured ones is required first.
        EXPECT_GT(count, 4) << name;
        EXPECT_LE(hueDistance(hue, green.hsvHue()), 10) << name << " hue " << hue;
    }

    // The forward step from 10 s to 30 s.
    QAbstractButton* forward = views.forwardSeekButton;
    const QRect forwardRect = onScreen(forward, forward->rect());
    // Taken from the grab that already has the new accent, so a later difference in this area
    // comes from the step and not from the colour.
    const QImage tenSeconds = accent.copy(forwardRect);
    choose(settings->generalPage().forwardSeekSecondsPopupButton(), 3);
    ASSERT_EQ(MVStoredForwardSeekSeconds(), 30);
    // Any changed pixel in the button ends the wait. That alone does not tell which symbol was
    // drawn, so the symbol name and the accessible name are checked as well.
    const QImage thirty = grabScreenWhen([&](const QImage& image) { return image.copy(forwardRect) != tenSeconds; });
    save(thirty, main, "preference-changes-seek-30-zh.png");
    EXPECT_NE(thirty.copy(forwardRect), tenSeconds);
    EXPECT_EQ(forward->property("symbolName").toString(), QStringLiteral("goforward.30"));
    EXPECT_EQ(forward->accessibleName(), QStringLiteral("前进 30 秒"));
    int ink = 0;
    EXPECT_GE(colouredHue(thirty, forwardRect, &ink), 0);
    EXPECT_GT(ink, 10) << "the 30-s symbol is drawn in the accent";

    // English while the track plays: the status line and every panel text, then Chinese again.
    ASSERT_EQ(c.core().currentAudioPlayerState(), MVAudioPlayerStatePlaying);
    const QLabel* status = c.presenters().controlPanel.playbackStatusLabel();
    const QRect statusRect = onScreen(status, status->rect());
    // Cut from the last Chinese grab, to be compared with the English one. The check that follows
    // makes sure the label really held Chinese, since otherwise the later test for no Han
    // characters would pass without any translation.
    const QImage chineseStatus = thirty.copy(statusRect);
    ASSERT_TRUE(hasHan(status->text())) << status->text().toStdString();
    choose(settings->generalPage().languagePopupButton(), 2);
    ASSERT_EQ(MVStoredAppLanguage(), MVAppLanguageEnglish);
    QWidget* header = c.presenters().trackList.trackColumnHeaderView();
    const QRect headerRect = onScreen(header, header->rect());
    // Waits for both the status line and the column header, because both are compared below and a
    // grab showing only one of them changed would be too early.
    const QImage english = grabScreenWhen([&](const QImage& image) {
        return image.copy(statusRect) != chineseStatus && image.copy(headerRect) != thirty.copy(headerRect);
    });
    save(english, main, "preference-changes-english.png");
    EXPECT_NE(english.copy(statusRect), chineseStatus);
    EXPECT_FALSE(hasHan(status->text())) << status->text().toStdString();
    for (const QLabel* label : main->findChildren<QLabel*>()) {
        // Labels hidden inside the window are passed over, as their text may be out of use. The
        // fields and buttons below have no such filter, so even hidden ones must have been
        // relabelled.
        if (label->isVisibleTo(main)) {
            EXPECT_FALSE(hasHan(label->text()))
                << label->objectName().toStdString() << ": " << label->text().toStdString();
        }
    }
    for (const QLineEdit* field : main->findChildren<QLineEdit*>()) {
        EXPECT_FALSE(hasHan(field->placeholderText())) << field->placeholderText().toStdString();
    }
    for (const QAbstractButton* button : main->findChildren<QAbstractButton*>()) {
        EXPECT_FALSE(hasHan(button->accessibleName())) << button->accessibleName().toStdString();
    }
    EXPECT_EQ(c.presenters().sidebar.sidebarPanel()->views().sidebarTitleLabel->text(), QStringLiteral("Playlists"));
    for (const MVTrackColumnHeaderDescriptor& column :
        c.presenters().trackList.trackColumnHeaderView()->columnDescriptors()) {
        EXPECT_FALSE(hasHan(QString::fromStdString(column.title))) << column.title;
    }
    // The header is drawn in English too, not only described so: its strip changed on screen.
    EXPECT_NE(english.copy(headerRect), thirty.copy(headerRect));

    choose(settings->generalPage().languagePopupButton(), 0);
    ASSERT_EQ(MVStoredAppLanguage(), MVAppLanguageSimplifiedChinese);
    // Compared with the English picture, not the first Chinese one, so the wait ends when the line
    // is redrawn rather than when it matches an older image.
    const QImage chinese
        = grabScreenWhen([&](const QImage& image) { return image.copy(statusRect) != english.copy(statusRect); });
    save(chinese, main, "preference-changes-chinese-again.png");
    EXPECT_TRUE(hasHan(status->text())) << status->text().toStdString();
    EXPECT_EQ(c.presenters().sidebar.sidebarPanel()->views().sidebarTitleLabel->text(), QStringLiteral("歌单"));

    // The window is taken down and the queue drained before the preferences are put back, so no
    // live window reacts to the resets. The language needs no reset here, as the last choice
    // already returned it to Chinese.
    delegate.reset();
    MVDrainMainQueue();
    MVSetStoredInterfaceThemeMode(0);
    MVSetStoredForwardSeekSeconds(10);
    MVThemeManager::sharedManager().setStoredAccentColor(MVThemeManager::defaultAccentColor());
}
