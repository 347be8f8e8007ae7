// The toolbar presenter on its own, with a stand-in host: the stored slots become buttons in the
// grid, each slot's command goes out as its own signal (the video window's to the video
// presenter), the host's states show in the buttons' help texts, and the buttons are made anew
// only when the stored assignment changes.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/commands/MVMainWindowShortcutKeyHandler.h"
#include "app/mainwindow/controller/MVMainWindowControllerState.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/panels/MVMainWindowHoverHelpPresenter.h"
#include "app/mainwindow/panels/MVMainWindowToolbarPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "app/mainwindow/playback/MVTuningForkPlaybackState.h"
#include "app/mainwindow/video/MVMainWindowVideoPresenter.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVToolbarSlotCatalog.h"
#include "platform/MVNotificationCenter.h"
#include "playback/MVAudioPlayer.h"
#include "ui/controls/MVHoverHelpTracker.h"
#include "ui/controls/MVToolbarButton.h"
#include "ui/panels/MVControlPanelBlocks.h"
#include "ui/panels/MVUtilityButtonsGridSlotView.h"

namespace {

// One object plays three parts for the presenters under test: tone state, video host and key
// handler. Its answers are the plainest possible: an empty subtitle, and false for a key event,
// meaning not handled.
class StandInHost final : public MVTuningForkPlaybackState,
                          public MVMainWindowVideoPresenterHost,
                          public MVMainWindowShortcutKeyHandler {
public:
    bool isTuningForkPlaybackActive() const override { return tone; }
    std::string videoPresenterSubtitleText() const override { return {}; }
    bool handleApplicationShortcutKeyEvent(const MVKeyEvent&, QWidget*) override { return false; }

    // Set directly by a test. Nothing is emitted when it changes, so the presenter sees the new
    // value only when it reads it again.
    bool tone = false;
};

// The application comes first: the window and the player need it.
std::shared_ptr<MVAudioPlayer> makeSilentPlayer()
{
    // Runs inside the initialiser of the fixture's player, which is declared ahead of the window,
    // so the application exists before the first widget does.
    MVTest::appTestApplication();
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    // The backend variable has to be set before this call, so that the player is created with the
    // null backend and needs no sound device.
    return MVAudioPlayer::create();
}

// Wires up the toolbar presenter with the objects it needs but without a main window controller.
// Members are built in the order they are declared, so each one may use those above it, and they
// are destroyed in reverse: the toolbar goes before the video presenter, the states and the window
// it refers to. Keep that order when adding members.
struct PresenterFixture {
    PresenterFixture()
        : player(makeSilentPlayer())
        , shuttle(*player, termination)
        , hoverHelp(&window)
        , video(host, termination, player, shuttle, host, &window)
        , toolbar(video, hoverHelp, &window)
    {
        toolbar.setTuningForkState(&host);
        toolbar.setAppearanceState(&appearance);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        // Stored before the first rebuild, which reads the assignment to decide which buttons to
        // make.
        MVSetStoredToolbarSlotIdentifiers(assignment);
        grid = new MVControlPanelUtilityGridView(&window);
        // The buttons are made first, then the grid is handed over to hold them, and the refresh
        // at the end fills in texts and states.
        toolbar.rebuildToolbarButtonsIfNeeded();
        toolbar.setToolbarButtonsView(grid);
        toolbar.refreshToolbarButtons();
    }
    ~PresenterFixture()
    {
        // Both preferences are stored outside the fixture, so they are set again here: the default
        // slots, and Simplified Chinese as the language.
        MVSetStoredToolbarSlotIdentifiers(MVDefaultToolbarSlotIdentifiers());
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }

    // The tests address buttons by position in this list: 0 ZUNO mode, 1 tuning fork, 4 settings,
    // 5 video window, and 6 to 9 empty. Reordering it means changing those indexes too.
    const std::vector<std::string> assignment{MVToolbarItemIdentifierZUNOMode, MVToolbarItemIdentifierTuningFork,
        MVToolbarItemIdentifierMatrixRouting, MVToolbarItemIdentifierAppearanceMode, MVToolbarItemIdentifierSettings,
        MVToolbarItemIdentifierVideoWindow, MVToolbarItemIdentifierNone, MVToolbarItemIdentifierNone,
        MVToolbarItemIdentifierNone, MVToolbarItemIdentifierNone};
    std::shared_ptr<MVAudioPlayer> player;
    QWidget window;
    StandInHost host;
    MVMainWindowAppearanceState appearance;
    MVWindowTermination termination;
    MVMainWindowTransportShuttle shuttle;
    MVMainWindowHoverHelpPresenter hoverHelp;
    MVMainWindowVideoPresenter video;
    MVMainWindowToolbarPresenter toolbar;
    // A child of the window, which deletes it; the fixture keeps only a plain pointer.
    MVControlPanelUtilityGridView* grid = nullptr;
};

} // namespace

// Calls each command once and checks all the spies after each call, so a command that sent a
// second signal by mistake would be noticed as well as one that sent none.
TEST(MVMainWindowToolbarPresenter, EachSlotCommandGoesOutAsItsOwnSignal)
{
    PresenterFixture f;
    const std::vector<MVToolbarButton*> buttons = f.toolbar.toolbarButtons();
    ASSERT_EQ(buttons.size(), MVToolbarSlotCount);
    EXPECT_EQ(f.toolbar.toolbarSlotIdentifiers(), f.assignment);
    EXPECT_EQ(f.toolbar.toolbarButtonsView(), f.grid);
    EXPECT_TRUE(f.grid->slotView(0, 0)->isAncestorOf(buttons[0]));

    using Signal = void (MVMainWindowToolbarPresenter::*)();
    // Listed in the order of slots 0 to 4, so an index into this list is also the slot's number.
    // The settings check below uses 4 for both.
    const std::vector<std::pair<std::string, Signal>> commands{
        {MVToolbarItemIdentifierZUNOMode, &MVMainWindowToolbarPresenter::zunoModeToggleRequested},
        {MVToolbarItemIdentifierTuningFork, &MVMainWindowToolbarPresenter::tuningForkToggleRequested},
        {MVToolbarItemIdentifierMatrixRouting, &MVMainWindowToolbarPresenter::multichannelMatrixSettingsRequested},
        {MVToolbarItemIdentifierAppearanceMode, &MVMainWindowToolbarPresenter::appearanceModeCycleRequested},
        {MVToolbarItemIdentifierSettings, &MVMainWindowToolbarPresenter::settingsWindowRequested},
    };
    // A QSignalSpy can't be copied or moved, so the vector holds pointers to them.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const auto& command : commands) {
        spies.push_back(std::make_unique<QSignalSpy>(&f.toolbar, command.second));
    }
    for (size_t index = 0; index < commands.size(); ++index) {
        const std::function<void()> action = f.toolbar.toolbarActionForIdentifier(commands[index].first);
        ASSERT_TRUE(action) << commands[index].first;
        action();
        for (size_t other = 0; other < commands.size(); ++other) {
            // The counts add up over the loop: after the command at index 2, spies 0, 1 and 2
            // stand at 1 while 3 and 4 are still at 0.
            EXPECT_EQ(spies[other]->count(), other <= index ? 1 : 0) << commands[index].first << " " << other;
        }
    }
    // The settings slot's button, clicked, asks for the settings window.
    ASSERT_TRUE(f.toolbar.toolbarButtonHasAction(4));
    buttons[4]->click();
    // One signal came from calling the action in the loop and the second from this click, so the
    // button and the looked-up action lead to the same request.
    EXPECT_EQ(spies[4]->count(), 2);

    // Nothing with a picture: the video slot is there but disabled, its command the video
    // presenter's, which does nothing yet.
    QSignalSpy video(&f.video, &MVMainWindowVideoPresenter::videoWindowVisibilityDidChange);
    EXPECT_FALSE(buttons[5]->isHidden());
    EXPECT_FALSE(buttons[5]->isEnabled());
    // Called directly, since a click on the disabled button would do nothing and so prove nothing
    // about the command.
    f.toolbar.toolbarActionForIdentifier(MVToolbarItemIdentifierVideoWindow)();
    EXPECT_EQ(video.count(), 0);

    // Empty slots: hidden, without a command or a help text.
    for (const char* identifier : {"none", "", "xyz"}) {
        // An unknown identifier is treated like an empty one: the returned function is empty, and
        // must be tested before it is called.
        EXPECT_FALSE(f.toolbar.toolbarActionForIdentifier(identifier)) << identifier;
    }
    for (size_t slot = 6; slot < MVToolbarSlotCount; ++slot) {
        EXPECT_TRUE(buttons[slot]->isHidden()) << slot;
        EXPECT_FALSE(f.toolbar.toolbarButtonHasAction(slot)) << slot;
        EXPECT_FALSE(MVHoverHelpTracker::hoverHelpTextForView(buttons[slot])) << slot;
    }
}

// Compares two things: the text the presenter works out and the text attached to the button. They
// must agree before and after the states change.
TEST(MVMainWindowToolbarPresenter, TheHostsStatesShowInTheHelpTexts)
{
    PresenterFixture f;
    const std::vector<MVToolbarButton*> buttons = f.toolbar.toolbarButtons();
    ASSERT_EQ(buttons.size(), MVToolbarSlotCount);
    const std::string zunoOff = f.toolbar.zunoModeButtonHelpText();
    const std::string toneOff = f.toolbar.tuningForkButtonHelpText();
    EXPECT_EQ(MVHoverHelpTracker::hoverHelpTextForView(buttons[0]), zunoOff);
    EXPECT_EQ(MVHoverHelpTracker::hoverHelpTextForView(buttons[1]), toneOff);
    EXPECT_EQ(MVHoverHelpTracker::hoverHelpTextForView(buttons[4]), "Open Settings");

    f.appearance.zunoModeEnabled = true;
    f.host.tone = true;
    // The two states are plain fields that announce nothing, so the buttons keep their old texts
    // until this call.
    f.toolbar.refreshToolbarButtons();
    // The texts must first differ from the earlier ones. Otherwise the comparisons below would
    // also pass if neither side had changed.
    EXPECT_NE(f.toolbar.zunoModeButtonHelpText(), zunoOff);
    EXPECT_NE(f.toolbar.tuningForkButtonHelpText(), toneOff);
    EXPECT_EQ(MVHoverHelpTracker::hoverHelpTextForView(buttons[0]), f.toolbar.zunoModeButtonHelpText());
    EXPECT_EQ(MVHoverHelpTracker::hoverHelpTextForView(buttons[1]), f.toolbar.tuningForkButtonHelpText());
    // The accessible name carries the same text, so a screen reader hears the current state too.
    EXPECT_EQ(buttons[0]->accessibleName().toStdString(), f.toolbar.zunoModeButtonHelpText());
}

// Follows the same buttons through a language change, a new assignment and a repeated one. Only
// the second of these may send the rebuilt signal.
TEST(MVMainWindowToolbarPresenter, ButtonsAreMadeAnewOnlyWhenTheStoredAssignmentChanges)
{
    PresenterFixture f;
    // Made after the fixture has built its first buttons, so the count starts from 0 without that
    // build.
    QSignalSpy rebuilt(&f.toolbar, &MVMainWindowToolbarPresenter::toolbarButtonsDidRebuild);
    // Guarded pointers, because these buttons are expected to be deleted and plain pointers
    // couldn't be asked about that afterwards.
    std::vector<QPointer<MVToolbarButton>> before;
    for (MVToolbarButton* button : f.toolbar.toolbarButtons()) {
        before.emplace_back(button);
    }

    // A language change refreshes the texts and keeps the buttons.
    MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    // The notification is posted by hand and the queue drained, so the presenter's reaction has
    // run before the checks.
    MVNotificationCenter::defaultCenter().post(MVAppLanguageDidChangeNotification);
    MVDrainMainQueue();
    EXPECT_EQ(rebuilt.count(), 0);
    // Read through the old pointer: the same button is still alive and carries the new text.
    EXPECT_EQ(MVHoverHelpTracker::hoverHelpTextForView(before[4]), "打开设置");
    // Back to English, so that the settings text can be compared in English once the buttons are
    // new.
    MVSetStoredAppLanguage(MVAppLanguageEnglish);

    // A new assignment: new buttons in the grid, the old ones gone, the settings slot moved.
    std::vector<std::string> swapped = f.assignment;
    // Settings moves to slot 0 and ZUNO mode to slot 4; the other eight stay where they were.
    std::swap(swapped[0], swapped[4]);
    MVSetStoredToolbarSlotIdentifiers(swapped);
    MVNotificationCenter::defaultCenter().post(MVToolbarConfigurationDidChangeNotification);
    MVDrainMainQueue();
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(f.toolbar.toolbarSlotIdentifiers(), swapped);
    for (const QPointer<MVToolbarButton>& button : before) {
        // All the old buttons go, including those whose slots kept their identifier. Code that
        // holds a button must fetch it again after the rebuilt signal.
        EXPECT_TRUE(button.isNull());
    }
    // Fetched anew, as the earlier list refers to deleted buttons.
    const std::vector<MVToolbarButton*> after = f.toolbar.toolbarButtons();
    ASSERT_EQ(after.size(), MVToolbarSlotCount);
    EXPECT_TRUE(f.grid->slotView(0, 0)->isAncestorOf(after[0]));
    EXPECT_EQ(MVHoverHelpTracker::hoverHelpTextForView(after[0]), "Open Settings");

    // The same assignment again makes nothing.
    f.toolbar.rebuildToolbarButtonsIfNeeded();
    // The count stays at 1 from the swap, so a call with an unchanged assignment neither replaces
    // the buttons nor sends the signal.
    EXPECT_EQ(rebuilt.count(), 1);
}
