// The main window's control panel as built into its host: built once, its blocks in order and
// in place, its controls' sizes and first state, the toolbar slots' rebuilds, the inline value
// cells' activation, the editors' callbacks once the controller is gone, and the status line's
// sources.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/controller/MVMainWindowPresenters.h"
#include "app/mainwindow/intake/MVMainWindowAudioIntakePresenter.h"
#include "app/mainwindow/intake/MVMainWindowLibraryIntake.h"
#include "app/mainwindow/panels/MVMainWindowControlPanelPresenter.h"
#include "app/mainwindow/panels/MVMainWindowHoverHelpPresenter.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "app/mainwindow/panels/MVMainWindowToolbarPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVToolbarSlotCatalog.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/controls/MVAccentSlider.h"
#include "ui/controls/MVHoverHelpTracker.h"
#include "ui/controls/MVInlineActivationView.h"
#include "ui/controls/MVToolbarButton.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/panels/MVControlPanelBlocks.h"
#include "ui/panels/MVControlPanelLayout.h"
#include "ui/panels/MVFloatingGlassContainerView.h"
#include "ui/panels/MVVerticallyCenteredLabel.h"

namespace fs = std::filesystem;

namespace {

// A whole main window controller on the null audio backend, with a stepped clock and its playlist
// file in a temporary folder. The preferences are written before the controller is made, because
// the tests compare English texts and the default order of the toolbar slots, and an earlier test
// may have left other values stored.
struct Fixture {
    Fixture()
    {
        // The application object has to exist before the controller makes its widgets; Qt cannot
        // create a QWidget without one.
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        MVSetStoredToolbarSlotIdentifiers(MVDefaultToolbarSlotIdentifiers());
        folder = MVTest::makeTemporaryDirectory("morvane-control-panel");
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        // A list with nothing in it, so this controller is given no store flushers to run.
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        // The clock member is already set here: default member initializers run before the
        // constructor's body.
        options.interfaceClock = clock;
        // Reports completion at once, inside the call, and leaves the player alone, so tearing
        // down a controller does not wait for an audio shutdown.
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        controller = MVMakeMainWindowController(options);
    }
    ~Fixture()
    {
        // The controller goes first, while the clock and the folder still exist. Draining
        // afterwards runs what its teardown left on the main queue, so that nothing queued here
        // runs during the next test.
        controller.reset();
        MVDrainMainQueue();
    }
    MVMainWindowController& c() { return *controller; }
    QWidget* host() { return c().chrome().controlPanelContentHostView(); }
    MVMainWindowControlPanelPresenter& panel() { return c().presenters().controlPanel; }
    MVMainWindowControlPanelViews& views() { return panel().controlPanelViews(); }
    // The panel in the shown window of the given size, laid out.
    void buildIn(QSize windowSize)
    {
        // The controller's construction has already built the panel, so this call finds it there
        // and changes nothing; the first test below checks exactly that.
        panel().configureControlPanelShellIfNeeded(host());
        QWidget* window = c().window();
        window->resize(windowSize);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        // Layout requests are posted events, and handling one can post another. A few turns let
        // the geometry settle before a test reads it.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
        }
    }

    // Declared before the controller because members are destroyed in reverse order: the clock
    // outlives the controller that was given it.
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    fs::path folder;
    std::unique_ptr<MVMainWindowController> controller;
};

// The view's rectangle in the host's coordinates; the view must be a descendant of the host for
// mapTo. The QRectF matters: its right() is left plus width, while QRect's is one less. A view at
// x 100 and 50 wide ends at 150 here, but at 149 through geometry().right().
QRectF frameIn(QWidget* view, QWidget* host)
{
    return QRectF(QRect(view->mapTo(host, QPoint(0, 0)), view->size()));
}

// Delivers the enter event directly, without moving the real pointer. The same point, (2, 2) in
// the view, is given in view, window and global coordinates. sendEvent returns after the handlers
// have run, so a test can check the result on the next line.
void enter(QWidget* view)
{
    QEnterEvent event(QPointF(2, 2), view->mapTo(view->window(), QPointF(2, 2)), view->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(view, &event);
}

void leave(QWidget* view)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(view, &event);
}

void doubleClick(QWidget* view)
{
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center());
}

} // namespace

// Works on the fixture alone, without buildIn, so what it finds was made by the controller's
// construction. The title label's address and the host's child count then serve as the mark that
// later calls built nothing anew.
TEST(MVMainWindowControlPanel, BuiltDuringConstructionOnceAndNeverAgain)
{
    Fixture f;
    // The window's own host holds the panel before anything presents the window.
    QLabel* title = f.c().presenters().timeline.nowPlayingTitleLabel();
    ASSERT_NE(title, nullptr);
    EXPECT_NE(f.views().playPauseButton, nullptr);
    EXPECT_FALSE(f.c().presenters().toolbar.toolbarButtons().empty());
    EXPECT_TRUE(f.host()->isAncestorOf(title));
    const QObjectList children = f.host()->children();
    // Counted before the repeated calls. A second build into the same host would add children even
    // if the title label stayed the same.
    const auto count = children.size();
    // A later call of either entry, with any host or none, changes nothing.
    QWidget other;
    f.panel().configureControlPanelShellIfNeeded(nullptr);
    f.panel().configureControlPanel(nullptr);
    f.panel().configureControlPanel(f.host());
    f.panel().configureControlPanelShellIfNeeded(&other);
    EXPECT_EQ(f.c().presenters().timeline.nowPlayingTitleLabel(), title);
    EXPECT_EQ(f.host()->children().size(), count);
    EXPECT_TRUE(other.children().isEmpty());

    // The host's last seven children are the blocks in order.
    std::vector<QWidget*> widgets;
    // Qt keeps child widgets in stacking order, later ones above earlier ones, so this order also
    // decides which block lies on top where two overlap.
    for (QObject* child : f.host()->children()) {
        // The glass blocks' shadow underlays are drawing aids, not blocks.
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !child->inherits("MVChromeUnderlayView")) {
            widgets.push_back(widget);
        }
    }
    // Must stop the test on failure: with fewer than seven widgets, the iterator end() - 7 below
    // would point before the start of the vector.
    ASSERT_GE(widgets.size(), 7u);
    const std::vector<QWidget*> last(widgets.end() - 7, widgets.end());
    const std::vector<QWidget*> expected = {title, f.views().analysisRow,
        f.c().presenters().controlPanel.playbackStatusLabel(), f.views().utilityButtonsGridView, f.views().bottomRow,
        f.views().coverArtworkContainerView, f.views().timelineRow};
    EXPECT_EQ(last, expected);
}

// Nothing is loaded in this test, so the values and enabled states are those of an empty window.
// Sizes are whole pixels as the widgets received them, after the layout's fractional frames were
// rounded.
TEST(MVMainWindowControlPanel, ControlsHaveTheirSizesAndFirstState)
{
    Fixture f;
    f.buildIn(QSize(1200, 800));
    MVMainWindowControlPanelViews& v = f.views();
    MVMainWindowInlineEditorViews& e = f.c().presenters().inlineEditors.inlineEditorViews();
    const int hostWidth = f.host()->width();

    // Transport and mode.
    EXPECT_EQ(v.transportBlock->size(), QSize(223, 45));
    EXPECT_EQ(v.playbackModeHost->size(), QSize(29, 45));
    // Volume block: 238 wide, both lines 218.
    EXPECT_EQ(v.volumeBlock->width(), 238);
    EXPECT_EQ(v.volumeMuteButton->size(), QSize(18, 18));
    EXPECT_EQ(v.gainLockButton->size(), QSize(18, 18));
    EXPECT_EQ(v.gainSlider->size(), QSize(136, 20));
    EXPECT_EQ(v.volumeSlider->size(), QSize(94, 20));
    EXPECT_EQ(e.volumePercentageValueContainer->width(), 40);
    EXPECT_EQ(e.volumeDecibelValueContainer->width(), 54);
    for (const char* line : {"gainLine", "volumeLine"}) {
        // The two lines are found by object name, so renaming either one in the panel breaks this
        // lookup.
        QWidget* lineView = v.volumeBlock->findChild<QWidget*>(line);
        ASSERT_NE(lineView, nullptr) << line;
        QWidget* lastChild = nullptr;
        int right = 0;
        // Looks for the child that reaches furthest right. QRect::right() is the last pixel
        // inside, so a line filled to its full 218 has right at 217, and the check below adds 1.
        for (QWidget* child : lineView->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->geometry().right() >= right) {
                right = child->geometry().right();
                lastChild = child;
            }
        }
        ASSERT_NE(lastChild, nullptr);
        EXPECT_EQ(right + 1, 218) << line;
    }
    // Timeline: 62-wide time cells, a 38-high waveform as wide as the rest.
    QWidget* timeline = v.timelineRow;
    EXPECT_EQ(e.currentTimeValueContainer->width(), 62);
    EXPECT_EQ(v.durationLabel->width(), 62);
    EXPECT_EQ(f.c().presenters().timeline.waveformView()->height(), 38);
    // What is left of the row after two 62-wide cells and two gaps of 3. A row 1000 wide would
    // leave 1000 - 124 - 6 = 870 for the waveform.
    EXPECT_EQ(f.c().presenters().timeline.waveformView()->width(), timeline->width() - 62 - 62 - 2 * 3);
    // Time and volume digits are tabular: every digit as wide as "0".
    for (QLabel* label : {f.c().presenters().timeline.playbackTimeLabel(), v.durationLabel.data(),
             v.volumePercentageLabel.data(), v.volumeDecibelLabel.data(), v.gainValueLabel.data()}) {
        const QFontMetricsF metrics(label->font());
        for (char digit = '1'; digit <= '9'; ++digit) {
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), metrics.horizontalAdvance(QLatin1Char('0')))
                << label->objectName().toStdString() << " " << digit;
        }
    }
    // Artwork 116 square, 16 from the top and trailing edges.
    EXPECT_EQ(frameIn(v.coverArtworkContainerView, f.host()), QRectF(hostWidth - 16 - 116, 16, 116, 116));
    // Its image inset 4 on every side, rounded by 6.
    EXPECT_EQ(frameIn(v.coverArtworkView, v.coverArtworkContainerView), QRectF(4, 4, 108, 108));
    EXPECT_EQ(v.coverArtworkView->cornerRadius(), 6);
    // Grid: 25.2 slots holding 22.8 buttons, slot 0 top left, slot 9 bottom right.
    MVControlPanelUtilityGridView* grid = v.utilityButtonsGridView;
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->slotView(0, 0)->geometry(), QRect(0, 0, 25, 25));
    // bottomRight() is the last pixel inside, so the grid's slots span 158 by 56. Five slots of
    // 25.2 take 126 of the width and leave 32 for the four gaps between them.
    EXPECT_EQ(grid->slotView(1, 4)->geometry().bottomRight(), QPoint(157, 55));
    const std::vector<MVToolbarButton*> buttons = f.c().presenters().toolbar.toolbarButtons();
    ASSERT_EQ(buttons.size(), 10u);
    for (size_t index = 0; index < buttons.size(); ++index) {
        EXPECT_EQ(buttons[index]->objectName().toStdString(), "toolbar-slot-" + std::to_string(index));
        // 22.8 rounded to whole pixels.
        EXPECT_EQ(buttons[index]->size(), QSize(23, 23));
        // Slots are numbered along the rows, five to a row: index 7 is row 1, column 2.
        const int row = int(index) / 5;
        const int column = int(index) % 5;
        EXPECT_TRUE(grid->slotView(row, column)->isAncestorOf(buttons[index])) << index;
    }

    // First state.
    for (QWidget* button : {static_cast<QWidget*>(v.tempoAnalyzeButton), static_cast<QWidget*>(v.tempoKeyButton),
             static_cast<QWidget*>(v.tempoLoudnessButton), static_cast<QWidget*>(v.gainSlider.data()),
             static_cast<QWidget*>(f.c().presenters().timeline.waveformView())}) {
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    }
    // isHidden() asks whether the widget itself was hidden. It does not depend on its parents
    // being shown, as isVisible() would.
    EXPECT_TRUE(v.tempoStatusCapsuleView->isHidden());
    EXPECT_TRUE(v.bpmMeterButton->isHidden());
    EXPECT_TRUE(e.volumeDecibelEditContainer->isHidden());
    EXPECT_TRUE(v.selectedTempoTrackContextLabel->stringValue().isEmpty());
    // An empty context label must take up no width at all; otherwise the BPM button, checked
    // below, would not start at the row's left edge.
    EXPECT_EQ(v.selectedTempoTrackContextLabel->maximumWidth(), 0);
    EXPECT_EQ(v.selectedTempoTrackContextLabel->width(), 0);
    EXPECT_EQ(v.tempoAnalyzeButton->geometry().left(), 0); // the row starts with BPM
    EXPECT_EQ(v.tempoAnalyzeButton->title(), "BPM");
    EXPECT_EQ(v.tempoKeyButton->title(), "KEY");
    EXPECT_EQ(v.tempoLoudnessButton->title(), "Loudness");
    EXPECT_DOUBLE_EQ(v.volumeSlider->doubleValue(), 1.0);
    EXPECT_DOUBLE_EQ(v.gainSlider->doubleValue(), 0.0);
    EXPECT_EQ(v.volumePercentageLabel->text(), "100%");
    // The leading space stands where an attenuation has its minus sign, so the text is as long as
    // one like "-20.0".
    EXPECT_EQ(v.volumeDecibelLabel->text(), " 00.0");
    EXPECT_EQ(v.gainValueLabel->text(), "+0.0");
    for (QAbstractButton* button :
        {v.previousButton.data(), v.playPauseButton.data(), v.nextButton.data(), v.playbackModeButton.data()}) {
        EXPECT_FALSE(button->property("bordered").toBool());
        EXPECT_TRUE(button->property("contentTintColor").value<QColor>().isValid());
    }
    // The context label takes the tertiary label colour of the appearance, and follows it.
    const auto tertiary
        = [&](bool dark) { return MVQColor(MVSystemDynamicColor(MVSystemColor::TertiaryLabel).forDark(dark)); };
    const bool dark = MVControlPanelAppearanceIsDark(v.selectedTempoTrackContextLabel);
    EXPECT_EQ(v.selectedTempoTrackContextLabel->textColor(), tertiary(dark));
    const int64_t themeMode = MVStoredInterfaceThemeMode();
    // Switches to the opposite appearance: mode 1 has to give the light one and mode 2 the dark
    // one, as the next check confirms. The mode stored beforehand is applied again after the
    // checks.
    f.c().chrome().applyInterfaceThemeMode(dark ? 1 : 2);
    EXPECT_EQ(MVControlPanelAppearanceIsDark(v.selectedTempoTrackContextLabel), !dark);
    EXPECT_EQ(v.selectedTempoTrackContextLabel->textColor(), tertiary(!dark));
    f.c().chrome().applyInterfaceThemeMode(themeMode);
    // Shown, the capsule is as high as the BPM button and at least 19.
    v.tempoStatusCapsuleView->show();
    // Showing the capsule only posts a layout request. Activating the layout runs it now, so the
    // height read next is the new one.
    v.analysisRow->layout()->activate();
    // The larger of the two decides: a button 17 high would give a capsule of 19, one 23 high a
    // capsule of 23.
    EXPECT_EQ(v.tempoStatusCapsuleView->height(), std::max(19, v.tempoAnalyzeButton->height()));
}

// Compares the gaps between blocks with one another instead of with fixed positions, so the same
// checks hold for both window sizes.
TEST(MVMainWindowControlPanel, BlocksKeepTheirGapsInSmallAndLargeHosts)
{
    for (const QSize size : {QSize(720, 430), QSize(1400, 900)}) {
        SCOPED_TRACE(size.width());
        // A new controller for each size, so the second layout does not start from what the first
        // one left.
        Fixture f;
        f.buildIn(size);
        MVMainWindowControlPanelViews& v = f.views();
        QWidget* host = f.host();
        const QRectF title = frameIn(f.c().presenters().timeline.nowPlayingTitleLabel(), host);
        const QRectF row = frameIn(v.analysisRow, host);
        const QRectF status = frameIn(f.c().presenters().controlPanel.playbackStatusLabel(), host);
        const QRectF transport = frameIn(v.transportBlock, host);
        const QRectF grid = frameIn(v.utilityButtonsGridView, host);
        const QRectF bottom = frameIn(v.bottomRow, host);
        const double above = row.top() - title.bottom();
        const double below = status.top() - row.bottom();
        // The gaps grow downwards: if the title and the analysis row are 8 apart, the status line
        // follows after 9 and the transport block after 11. The tolerance of 1 covers edges
        // rounded to whole pixels.
        EXPECT_NEAR(below, above + 1, 1.0);
        EXPECT_NEAR(transport.top() - status.bottom(), below + 2, 1.0)
            << title.top() << " " << title.bottom() << " " << row.top() << " " << row.bottom() << " " << status.top()
            << " " << status.bottom() << " " << bottom.top() << " " << transport.top() << " " << host->height();
        EXPECT_GE(bottom.top(), title.bottom() + 8);
        for (const QRectF& line : {title, row, status}) {
            // The grid stands at the right, and each of the three text lines has to stop at least
            // 12 before it.
            EXPECT_LE(line.right(), grid.left() - 12);
        }
        // The layout keeps its computed frames unrounded, while a widget can only stand on whole
        // pixels: 11.6 here becomes 12 for the grid itself.
        EXPECT_NEAR(f.views().layout->lastFrames().frame(MVControlPanelBlock::UtilityGrid).top(), 11.6, 1e-9);
        EXPECT_EQ(grid.top(), 12);
        // A 200-character title stays on one line, cut before the grid.
        f.c().presenters().timeline.nowPlayingTitleLabel()->setText(QString(200, QLatin1Char('W')));
        // The new text alone would be laid out in a later event turn. Setting the geometry
        // directly does it at once, with the host's size unchanged.
        host->layout()->setGeometry(host->rect());
        const QRectF longTitle = frameIn(f.c().presenters().timeline.nowPlayingTitleLabel(), host);
        EXPECT_LE(longTitle.right(), grid.left() - 12);
        // The same height as the short title had: a title that wrapped would be taller.
        EXPECT_EQ(longTitle.height(), title.height());
    }
}

// Counts rebuilds through the presenter's signal. Two calls with an unchanged stored list must
// give none, and one changed list must give exactly one.
TEST(MVMainWindowControlPanel, ToolbarSlotsRebuildOnlyWhenTheStoredListChanges)
{
    Fixture f;
    f.buildIn(QSize(1200, 800));
    // Each making of the slot buttons is one signal; the count starts here.
    QSignalSpy builds(&f.c().presenters().toolbar, &MVMainWindowToolbarPresenter::toolbarButtonsDidRebuild);
    f.c().presenters().toolbar.rebuildToolbarButtonsIfNeeded();
    f.c().presenters().toolbar.rebuildToolbarButtonsIfNeeded();
    EXPECT_EQ(builds.count(), 0);

    // A changed stored list: new buttons in the grid, slot 0 top left, slot 9 bottom right.
    std::vector<std::string> list = MVDefaultToolbarSlotIdentifiers();
    // Swapping the first and last identifiers keeps the list's length and contents, so a rebuild
    // can come only from the changed order.
    std::swap(list[0], list[9]);
    MVSetStoredToolbarSlotIdentifiers(list);
    MVNotificationCenter::defaultCenter().post(MVToolbarConfigurationDidChangeNotification);
    // The notification's effect arrives by way of the main queue, so the queue has to run before
    // the count is read.
    MVDrainMainQueue();
    EXPECT_EQ(builds.count(), 1);
    EXPECT_EQ(f.c().presenters().toolbar.toolbarSlotIdentifiers(), list);
    const std::vector<MVToolbarButton*> buttons = f.c().presenters().toolbar.toolbarButtons();
    ASSERT_EQ(buttons.size(), 10u);
    MVControlPanelUtilityGridView* grid = f.views().utilityButtonsGridView;
    EXPECT_TRUE(grid->slotView(0, 0)->isAncestorOf(buttons[0]));
    EXPECT_TRUE(grid->slotView(1, 4)->isAncestorOf(buttons[9]));
    EXPECT_TRUE(f.c().presenters().toolbar.toolbarButtonHasAction(0)); // settings now in slot 0
    EXPECT_EQ(buttons[9]->size(), QSize(23, 23));

    // Identifiers: "none", "" and unknown → no action; "settings" → the settings command.
    for (const char* identifier : {"none", "", "xyz"}) {
        EXPECT_FALSE(f.c().presenters().toolbar.toolbarActionForIdentifier(identifier)) << identifier;
    }
    MVRecordingApplicationCommands application;
    // The recorder lives on this test's stack and is destroyed before the fixture. It is therefore
    // taken out again below, before the controller could use it during its teardown.
    f.c().presenters().commands.setApplicationCommands(&application);
    std::function<void()> settings = f.c().presenters().toolbar.toolbarActionForIdentifier("settings");
    ASSERT_TRUE(settings);
    settings();
    f.c().presenters().commands.setApplicationCommands(nullptr);
    // One request, with the argument false; a second call or a different argument would fail the
    // comparison.
    EXPECT_EQ(application.settingsRequests, (std::vector<bool>{false}));
    // The stored list outlives the controller, so the default order is put back for whatever runs
    // next.
    MVSetStoredToolbarSlotIdentifiers(MVDefaultToolbarSlotIdentifiers());
}

// Drives the cells through the activation views laid over them, then calls the validators by
// themselves, and last checks that the callbacks held by the fields cope with the controller's
// destruction.
TEST(MVMainWindowControlPanel, ValueCellsEditOnADoubleClickAndValidateKeystrokes)
{
    Fixture f;
    f.buildIn(QSize(1200, 800));
    MVMainWindowInlineEditorViews& e = f.c().presenters().inlineEditors.inlineEditorViews();
    QWidget* window = f.c().window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // A single click does not open the percent editor; a double click does.
    QTest::mouseClick(e.volumePercentageActivationView, Qt::LeftButton);
    EXPECT_FALSE(e.volumePercentageEditorField->isEditingValue());
    doubleClick(e.volumePercentageActivationView);
    EXPECT_TRUE(e.volumePercentageEditorField->isEditingValue());
    // False discards the edit. It closes the editor without changing the volume, so the typed edit
    // below starts afresh.
    f.c().presenters().inlineEditors.endActiveInlineVolumeEditingWithCommit(false);

    // A volume typed and confirmed with Return is the window's volume: the player takes it and
    // the cell shows it.
    QApplication::setActiveWindow(window);
    // A widget receives keyboard focus only in an active window; without this the wait for focus
    // below would time out.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    doubleClick(e.volumePercentageActivationView);
    ASSERT_TRUE(e.volumePercentageEditorField->isEditingValue());
    // The field takes the keyboard on the next turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.volumePercentageEditorField->hasFocus(); }, 2000));
    e.volumePercentageEditorField->setText("35");
    QTest::keyClick(e.volumePercentageEditorField, Qt::Key_Return);
    EXPECT_FALSE(e.volumePercentageEditorField->isEditingValue());
    // 35 percent is a gain of 35 / 100 = 0.35, compared as a float because the player returns one.
    EXPECT_FLOAT_EQ(f.c().player()->volume(), 0.35f);
    EXPECT_EQ(e.volumePercentageLabel->text().toStdString(), "35%");

    // The cells' keystroke validators as the panel wired them.
    const auto& percent = e.volumePercentageEditorField->partialTextValidator();
    const auto& decibels = e.volumeDecibelEditorField->partialTextValidator();
    // The validators judge a text while it is being typed, so an empty field must pass: it is what
    // remains after everything has been deleted.
    for (const char* text : {"100", ""}) {
        EXPECT_TRUE(percent(text)) << text;
    }
    for (const char* text : {"1000", "a"}) {
        EXPECT_FALSE(percent(text)) << text;
    }
    // Each beginning of an acceptable text has to pass too. Were "I" or "6." refused, neither
    // "INF" nor "6.5" could be typed character by character.
    for (const char* text : {"I", "IN", "INF", "6.", "6.5"}) {
        EXPECT_TRUE(decibels(text)) << text;
    }
    // A second decimal is refused, as is a letter that does not begin "INF".
    for (const char* text : {"6.55", "x"}) {
        EXPECT_FALSE(decibels(text)) << text;
    }

    // Without a file the current time does not open.
    doubleClick(e.currentTimeActivationView);
    EXPECT_FALSE(e.currentTimeEditorField->isEditingValue());

    // The controller gone: the time validator accepts, the commits refuse.
    QPointer<MVInlineEditableTextField> time = e.currentTimeEditorField;
    QPointer<MVInlineEditableTextField> volume = e.volumePercentageEditorField;
    // A copy of the validator, taken while the controller still exists and called after it is
    // gone.
    const auto timeValidator = time->partialTextValidator();
    // Keep the fields: they belong to the window, which goes with the controller.
    time->setParent(nullptr);
    volume->setParent(nullptr);
    // With no parent left, the fields belong to these pointers. They are declared after the
    // fixture, so the fields are deleted before it at the end of the test.
    std::unique_ptr<MVInlineEditableTextField> keepTime(time.data());
    std::unique_ptr<MVInlineEditableTextField> keepVolume(volume.data());
    f.controller.reset();
    MVDrainMainQueue();
    // The callback must notice that its controller is gone instead of reaching through it, and
    // then let the keystroke pass.
    EXPECT_TRUE(timeValidator("1:30"));
    // The edit is begun on the field itself, since the presenter that would otherwise open it went
    // with the controller.
    keepVolume->beginEditing(std::string("50"));
    keepVolume->setText("50");
    QTest::keyClick(keepVolume.get(), Qt::Key_Return);
    EXPECT_TRUE(keepVolume->isEditingValue()); // refused: the edit stays open
}

// Compares two things: the help text registered for a view, looked up directly, and the text the
// status line shows once the pointer has entered that view.
TEST(MVMainWindowControlPanel, HoverHelpNamesTheControlUnderThePointer)
{
    Fixture f;
    f.buildIn(QSize(1200, 800));
    QWidget* window = f.c().window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QWidget* play = f.views().playPauseButton;
    QWidget* time = f.c().presenters().inlineEditors.inlineEditorViews().currentTimeActivationView;
    EXPECT_EQ(MVHoverHelpTracker::hoverHelpTextForView(play), play->accessibleName().toStdString());
    EXPECT_EQ(MVHoverHelpTracker::hoverHelpTextForView(time),
        std::optional<std::string>("Double-click the current time and enter h:m:s to seek."));
    EXPECT_TRUE(MVHoverHelpTracker::hoverHelpTextForView(f.views().volumeMuteButton).has_value());

    // Over a transport button the status line names it; over the current time it says how to seek.
    enter(play);
    EXPECT_EQ(f.c().presenters().hoverHelp.activeHoverHelpView(), play);
    // Asks for the redraw explicitly, so this test depends only on which text is chosen. That the
    // line redraws by itself is left to the next test.
    f.c().presenters().controlPanel.refreshPlaybackStatusLabel();
    EXPECT_EQ(f.c().presenters().controlPanel.playbackStatusLabel()->text(), play->accessibleName());
    EXPECT_FALSE(play->accessibleName().isEmpty());
    // The pointer leaves one control before it enters the next, as it would on screen; the
    // presenter must then hold the second view.
    leave(play);
    enter(time);
    EXPECT_EQ(f.c().presenters().hoverHelp.activeHoverHelpView(), time);
    f.c().presenters().controlPanel.refreshPlaybackStatusLabel();
    EXPECT_EQ(f.c().presenters().controlPanel.playbackStatusLabel()->text().toStdString(),
        "Double-click the current time and enter h:m:s to seek.");
    leave(time);
}

// Each source of the status line reaches the panel by its own connection and redraws the line
// once: no refresh of the window runs for it, and an unchanged source redraws nothing.
TEST(MVMainWindowControlPanel, EachStatusSourceRedrawsTheStatusLineOnceByItself)
{
    Fixture f;
    f.buildIn(QSize(1200, 800));
    // Runs what construction and showing the window left queued, so that no late redraw is counted
    // against the first case.
    MVDrainMainQueue();
    MVMainWindowPresenters p = f.c().presenters();
    QLabel* status = f.panel().playbackStatusLabel();
    ASSERT_NE(status, nullptr);
    f.panel().refreshPlaybackStatusLabel();
    // The text with no help and no progress to show. Most cases below must bring the line back to
    // exactly this.
    const std::string idle = status->text().toStdString();
    ASSERT_FALSE(idle.empty());
    QWidget* play = f.views().playPauseButton;
    const std::string playName = play->accessibleName().toStdString();
    ASSERT_FALSE(playName.empty());
    MVMainWindowLibraryIntake& intake = *p.audioIntake.libraryIntake();
    // Nothing reaches the line through the window's controller: cut off from it, each source
    // still redraws the line.
    for (QObject* source : std::initializer_list<QObject*>{&p.hoverHelp, &p.timeline, &p.audioIntake, &p.analysis}) {
        // Removes the connections from this source to the controller alone. Those that lead
        // straight to the panel stay, and they are what the cases exercise.
        QObject::disconnect(source, nullptr, f.controller.get(), nullptr);
    }
    const std::string progress = "Adding audio files... 3/10";
    struct Case {
        const char* source;
        std::function<void()> change;
        uint64_t redraws;
        std::optional<std::string> shows; // the line's text afterwards, where the case decides it
    };
    // The order matters, for each case starts from the state the previous one left: the pointer
    // has to be inside to leave, and repeated progress is unchanged only because the same text was
    // set just before. The waveform case needs no real loading, since it emits the presenter's
    // signal itself.
    const Case cases[] = {
        {"the pointer enters a control", [&] { enter(play); }, 1, playName},
        {"the pointer leaves it", [&] { leave(play); }, 1, idle},
        {"the window stops being key", [&] { p.hoverHelp.clearActiveHoverHelpAndRefreshStatus(); }, 1, idle},
        {"the waveform's loading takes a step", [&] { emit p.timeline.waveformLoadingStatusDidChange(); }, 1, idle},
        {"a long batch reports its progress", [&] { intake.intakeSetProgressText(progress); }, 1, progress},
        {"the same progress again", [&] { intake.intakeSetProgressText(progress); }, 0, progress},
        {"the batch ends", [&] { intake.intakeSetProgressText(std::nullopt); }, 1, idle},
        {"the loudness display changes",
            [&] {
                // Delivered through the main queue, so the draining belongs to the change; without
                // it the redraw would come after the count is read.
                MVNotificationCenter::defaultCenter().post(MVLoudnessDisplayPreferencesDidChangeNotification);
                MVDrainMainQueue();
            },
            1, idle},
    };
    for (const Case& c : cases) {
        // The counter runs on through the whole test, so each case looks at its growth. This also
        // tells a redraw with the same text from no redraw, which the label alone could not show.
        const uint64_t before = f.panel().playbackStatusLabelRefreshCount();
        c.change();
        EXPECT_EQ(f.panel().playbackStatusLabelRefreshCount() - before, c.redraws) << c.source;
        if (c.shows) {
            EXPECT_EQ(status->text().toStdString(), *c.shows) << c.source;
        }
    }
}

// Presses the six buttons in turn and reads all six signals after every press, which catches a
// button wired to the wrong signal as well as one that asks twice.
TEST(MVMainWindowControlPanel, TransportButtonsAskForTheirCommandThroughOneSignalEach)
{
    Fixture f;
    // Cut off from playback so that a click only asks: the presenter's own signals are counted.
    QObject::disconnect(&f.panel(), nullptr, f.controller.get(), nullptr);
    using Presenter = MVMainWindowControlPanelPresenter;
    MVMainWindowControlPanelViews& v = f.views();
    // Pairs a button with the signal it must raise. Holding the signal as a member function
    // pointer lets one loop attach all the spies.
    struct Case {
        QAbstractButton* button;
        void (Presenter::*signal)();
    };
    const Case cases[] = {
        {v.previousButton, &Presenter::previousTrackRequested},
        {v.rewindSeekButton, &Presenter::rewindJumpRequested},
        {v.playPauseButton, &Presenter::playPauseRequested},
        {v.forwardSeekButton, &Presenter::forwardJumpRequested},
        {v.nextButton, &Presenter::nextTrackRequested},
        {v.playbackModeButton, &Presenter::playbackModeCycleRequested},
    };
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // All spies are attached before the first press, so a signal raised by the wrong button is
    // seen too. They are held by pointer because a QSignalSpy, being a QObject, cannot be copied
    // or moved into the vector.
    for (const Case& entry : cases) {
        ASSERT_NE(entry.button, nullptr);
        spies.push_back(std::make_unique<QSignalSpy>(&f.panel(), entry.signal));
    }
    for (size_t pressed = 0; pressed < std::size(cases); ++pressed) {
        // click() does nothing on a disabled button, and with no track loaded some of these may be
        // disabled.
        cases[pressed].button->setEnabled(true);
        cases[pressed].button->click();
        for (size_t index = 0; index < std::size(cases); ++index) {
            // The counts add up over the presses: after the third button, signals 0 to 2 stand at
            // 1 and signals 3 to 5 still at 0.
            EXPECT_EQ(spies[index]->count(), index <= pressed ? 1 : 0) << pressed << " " << index;
        }
    }
}
