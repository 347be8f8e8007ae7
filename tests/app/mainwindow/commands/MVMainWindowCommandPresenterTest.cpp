// The main window's commands (MVMainWindowCommandPresenter): the shortcut dispatch (typing
// kept, jump keys held and tapped, windows that may not drive shortcuts), the work each command
// asks for, the validation table of the menu items, and the playlist and track commands with
// their sheets answered by the test.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <array>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisKinds.h"
#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/commands/MVMainWindowCommands.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "library/MVManagedLibraryController.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "services/MVShortcutCommandDescriptor.h"
#include "services/MVShortcutManager.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVTrackColumnCatalog.h"
#include "ui/tracktable/MVTrackTableModel.h"

namespace fs = std::filesystem;

namespace {

// A sheet the presenter asked for, held together with its completion. Nothing is shown on screen:
// the test reads the texts from `sheet` and later plays the user by calling the completion.
struct Sheet {
    MVCommandSheet sheet;
    // Takes the code of the pressed button and the text of the field. answer() moves it out of the
    // record and calls it once.
    MVCommandSheetCompletion completion;
};

// Providers of the commands other parts own, counting what they are asked for.
struct CountingSearch : MVMainWindowTrackSearchCommands {
    // Counts how often the presenter handed the focus over, which tells a dispatched Ctrl+F from
    // one that was merely reported as handled.
    int focuses = 0;
    void focusTrackSearchFieldFromShortcut() override { ++focuses; }
    bool canFocusTrackSearchField() const override { return true; }
};

// Counts the update checks and does nothing for the two preference requests, so no settings window
// opens during a test. The presenter gets it as a plain pointer, so a test has to take it back
// before the object goes out of scope.
struct CountingApplication : MVMainWindowApplicationCommands {
    int updateChecks = 0;
    void openPreferencesWindow() override { }
    void openPreferencesWindowSelectingAudio() override { }
    void checkForUpdates() override { ++updateChecks; }
};

// Reports a running operation for as long as it is installed. The presenter then answers a
// playlist command with an error in place of a sheet, without any real library task having to run.
struct BusyManagedLibrary : MVMainWindowManagedLibraryCommands {
    void toggleSelectedPlaylistManagedState() override { }
    void openSelectedManagedPlaylistFolder() override { }
    bool managedLibraryOperationInProgress() const override { return true; }
};

// A real main window controller over a playlist store in a temporary folder, with sheets, alerts,
// file panels and window state replaced by members of this struct. The Temporary playlist takes
// index 0, so the pattern at position n becomes the playlist at index n + 1: with {"ppp", "pp"},
// "List 0" is playlist 1 and "List 1" is playlist 2. The callbacks capture `this`, so the fixture
// has to stay where it was built.
struct Fixture {
    // One stored playlist per text, one track per letter: 'p' playable, 'x' not audio.
    explicit Fixture(const std::vector<std::string>& patterns = {})
    {
        // Comes first because Qt widgets need an application object before the first of them is
        // built.
        MVTest::appTestApplication();
        // The tests compare titles and messages with English text, so the language is fixed before
        // the controller builds anything.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-commands");
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        std::vector<MVPlaylistPtr> stored;
        for (size_t list = 0; list < patterns.size(); ++list) {
            std::vector<MVPlaylistItemPtr> items;
            for (size_t index = 0; index < patterns[list].size(); ++index) {
                // The name tells where a track started: "l0t3" is track 3 of list 0 and lies in
                // l0t3.wav. Tests use it to recognise a track after its index has changed.
                const std::string name = "l" + std::to_string(list) + "t" + std::to_string(index);
                const fs::path path = folder / (name + ".wav");
                const bool playable = patterns[list][index] == 'p';
                if (playable) {
                    // 22050 samples in one channel at 22050 Hz make a file of exactly one second.
                    // It is long enough to load, but short enough to end during a test that really
                    // starts playback.
                    MVTest::writeWavFile(path, std::vector<float>(22050, 0.2f), 1, 22050, false);
                } else {
                    MVTest::writeFileText(path, "not audio");
                }
                items.push_back(MVPlaylistItem::createWithFileURL(
                    MVURL::fileURLWithPath(path.string()), name, 0, playable, std::nullopt));
            }
            // The ID "list0" and the name "List 0" are separate on purpose: a rename changes the
            // name, and a test can still find the playlist by its ID.
            stored.push_back(std::make_shared<MVPlaylist>("list" + std::to_string(list), "List " + std::to_string(list),
                false, MVPlaylistPlaybackModeSequential, items));
        }
        // The store has to be on disk before the controller is made, since the options below point
        // the controller at this same file.
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        // The null backend takes the place of a sound device, so the tests also run on a machine
        // without one.
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        // Keeps the first text of an alert and drops the second, so what the tests compare in
        // `errors` is the alert's title.
        options.alertPresenter = [this](const std::string& title, const std::string&) { errors.push_back(title); };
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        // Counts the request and drops the completion, so no file is ever chosen and the playlists
        // stay as they were.
        options.openPanelPresenter = [this](QWidget*, std::function<void(int, std::vector<MVURL>)>) { ++openPanels; };
        controller = MVMakeMainWindowController(options);
        controller->showWindowAndActivate();
        // Sheets are queued here and answered later by the test. A test can therefore change the
        // selection while a sheet is still open, as a user could.
        controller->presenters().commands.setCommandSheetPresenter(
            [this](QWidget*, const MVCommandSheet& sheet, MVCommandSheetCompletion completion) {
                sheets.push_back({sheet, std::move(completion)});
            });
        // Both lambdas read the members at the time of the call, so assigning `active` or
        // `keyWindow` takes effect with the next key event.
        controller->presenters().commands.setShortcutWindowStateProviders(
            [this] { return active; }, [this] { return keyWindow; });
        keyWindow = controller->window();
    }
    // The controller goes first, by hand. Members are destroyed in reverse order of declaration,
    // so without this `sheets` and `errors` would be gone while the controller, whose callbacks
    // write to them, was still being torn down.
    ~Fixture()
    {
        controller.reset();
        // Runs what the controller left in the main queue, so that it does not run in the middle
        // of the next test.
        MVDrainMainQueue();
    }

    MVMainWindowController& c() { return *controller; }
    // Selects as the program does, not through clicks in the sidebar. `indexes` is the whole
    // selection and `active` the playlist that is shown; the refresh afterwards brings the
    // presenters in line with it.
    void selectPlaylists(const MVIndexSet& indexes, int64_t active)
    {
        c().presenters().selection.applyProgrammaticPlaylistSelectionIndexes(indexes, active);
        c().presenters().selection.refreshSelections();
    }
    // The rows belong to the playlist selected at this moment, so selectPlaylists() has to come
    // first.
    void selectRows(const MVIndexSet& rows, int64_t active)
    {
        c().presenters().selection.applyProgrammaticTrackSelectionIndexes(
            rows, active, c().presenters().selection.selectedPlaylistIndex());
    }
    // Answers the last sheet with its first button (or `code`) and the text.
    void answer(const std::string& text = {}, int64_t code = MVAlertFirstButtonReturn)
    {
        // A failed assertion leaves just this function. The calling test goes on, and its own
        // expectations then fail as well.
        ASSERT_FALSE(sheets.empty());
        // The sheet is taken off the list before its completion runs, because the completion may
        // present another sheet, and growing the vector would invalidate a reference into it.
        Sheet sheet = std::move(sheets.back());
        sheets.pop_back();
        sheet.completion(code, text);
    }
    // Drains the main queue while it waits, because a load is reported back through that queue and
    // a plain sleep would not see it arrive. Returns whether the predicate came true in time, so a
    // test that depends on it wraps the call in ASSERT_TRUE.
    bool waitFor(const std::function<bool()>& predicate) { return MVWaitForDrainingMainQueue(predicate, 5000); }

    fs::path folder;
    std::unique_ptr<MVMainWindowController> controller;
    std::vector<std::string> errors;
    // Unanswered sheets, newest last. An empty list after a command shows that the command asked
    // nothing.
    std::vector<Sheet> sheets;
    int openPanels = 0;
    bool active = true;
    // The window the presenter is told has the keyboard. The constructor sets it to the main
    // window, and a test can name another one.
    QWidget* keyWindow = nullptr;
};

// Copies key code, character and modifiers from the shortcut, so the event matches it in all
// three. `repeat` marks an event of the keyboard's auto-repeat as opposed to a real press or
// release.
MVKeyEvent eventFor(const MVKeyboardShortcut& shortcut, int type, bool repeat = false)
{
    MVKeyEvent event;
    event.type = type;
    event.keyCode = shortcut.keyCode();
    event.charactersIgnoringModifiers = shortcut.charactersIgnoringModifiers();
    event.modifierFlags = shortcut.modifierFlags();
    event.isARepeat = repeat;
    return event;
}

// Takes the shortcut from the shared manager, so the tests follow the bindings in force and need
// no key codes of their own. A command without a shortcut fails the test and yields a default
// event in place of reading an empty optional.
MVKeyEvent eventForCommand(const std::string& identifier, int type, bool repeat = false)
{
    const auto shortcut = MVShortcutManager::sharedManager().shortcutForCommandIdentifier(identifier);
    EXPECT_TRUE(shortcut.has_value()) << identifier;
    return shortcut ? eventFor(*shortcut, type, repeat) : MVKeyEvent{};
}

// Writes the Temporary playlist as "<temporary>", so that the comparisons depend on its kind and
// position and not on its displayed name.
std::vector<std::string> playlistNames(MVMainWindowController& c)
{
    std::vector<std::string> names;
    for (const MVPlaylistPtr& playlist : c.playlists()) {
        names.push_back(playlist->isTemporary() ? "<temporary>" : playlist->name());
    }
    return names;
}

} // namespace

// Dispatch

TEST(MVMainWindowCommands, SpaceTogglesPlaybackUnlessAFieldIsBeingEdited)
{
    Fixture f({"pp"});
    MVMainWindowController& c = f.c();
    f.selectPlaylists({1}, 1);
    // The window owns the field as its Qt parent, so nothing here deletes it.
    auto* field = new QLineEdit(c.window());
    field->show();
    field->setFocus();
    // Asks the window for its focus widget and not the field for hasFocus(), which would also need
    // the window to be active. Under a test platform that is not certain.
    ASSERT_EQ(c.window()->focusWidget(), field);

    // The load generation changes when a load is requested, so it tells whether Space reached
    // playback without waiting for any audio.
    const uint64_t before = c.presenters().playback.loadGeneration();
    // False means that the event was not taken, so it goes on to the field and the space is typed.
    EXPECT_FALSE(c.presenters().commands.handleApplicationShortcutKeyEvent(
        eventForCommand(MVShortcutCommandTogglePlayback, MVKeyEvent::KeyDown), c.window()));
    EXPECT_EQ(c.presenters().playback.loadGeneration(), before);

    // Ctrl+F still reaches search while the field is edited.
    CountingSearch search;
    c.presenters().commands.setTrackSearchCommands(&search);
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(
        eventForCommand(MVShortcutCommandFocusSearch, MVKeyEvent::KeyDown), c.window()));
    EXPECT_EQ(search.focuses, 1);
    // `search` is declared after the fixture and so is destroyed before it. Taking the pointer
    // back keeps the presenter from holding one to a dead object.
    c.presenters().commands.setTrackSearchCommands(nullptr);

    // With the track table focused Space plays.
    c.presenters().trackList.trackTable()->setFocus();
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(
        eventForCommand(MVShortcutCommandTogglePlayback, MVKeyEvent::KeyDown), c.window()));
    // Looks at the request alone: the generation rises at once, while the file itself may still be
    // loading.
    EXPECT_GT(c.presenters().playback.loadGeneration(), before);
}

// Two presses of the mute key give 0.6, then 0, then 0.6 again: muting remembers the level it
// replaced. The window state is checked as well, because a window system may use the same keys for
// minimizing.
TEST(MVMainWindowCommands, ControlMMutesAndNeverMinimizes)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    // A level that is neither zero nor full, so that coming back to it shows a remembered value
    // and not a default.
    c.player()->setVolumeLevel(0.6f);
    const MVKeyEvent key = eventForCommand(MVShortcutCommandToggleMute, MVKeyEvent::KeyDown);
    // Checks the binding itself first. If the shortcut is ever moved to another key, the test
    // fails here with a clear cause.
    EXPECT_EQ(key.modifierFlags, MVShortcutModifierCommand);
    EXPECT_EQ(key.charactersIgnoringModifiers, "m");
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(key, c.window()));
    EXPECT_FLOAT_EQ(c.player()->volume(), 0.0f);
    EXPECT_FALSE(c.window()->isMinimized());
    // The same event without the repeat mark counts as a second press, although no release came
    // between.
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(key, c.window()));
    EXPECT_FLOAT_EQ(c.player()->volume(), 0.6f);
}

// A press of a jump key decides nothing yet: it stores the command as pending and starts the hold
// timer. A real release before the timer fires makes it a tap, which clears both. The test runs no
// event loop between its events, so the timer cannot fire on its own.
TEST(MVMainWindowCommands, ALeftTapJumpsOnReleaseAndRepeatsAreSwallowed)
{
    Fixture f({"p"});
    MVMainWindowController& c = f.c();
    MVMainWindowTransportShuttle& shuttle = c.presenters().shuttle;
    const std::string rewind = MVShortcutCommandRewindJump;

    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(
        eventForCommand(rewind, MVKeyEvent::KeyDown), c.window()));
    EXPECT_EQ(shuttle.pendingDirectionalTransportCommandIdentifier(), rewind);
    EXPECT_TRUE(shuttle.holdTimerActive());
    // X11 repeats a held key as release and press pairs: both swallowed, the hold goes on,
    // also when the video window (or any window) delivers them.
    QWidget other;
    // The repeat mark is what separates this release from a real one. Without that distinction the
    // first auto-repeat would end the hold as a tap.
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(
        eventForCommand(rewind, MVKeyEvent::KeyUp, true), c.window()));
    // The event arrives at another widget while `keyWindow` still names the main window.
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(
        eventForCommand(rewind, MVKeyEvent::KeyDown, true), &other));
    EXPECT_EQ(shuttle.pendingDirectionalTransportCommandIdentifier(), rewind);
    EXPECT_TRUE(shuttle.holdTimerActive());
    // The real release is the tap.
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(
        eventForCommand(rewind, MVKeyEvent::KeyUp), c.window()));
    EXPECT_TRUE(shuttle.pendingDirectionalTransportCommandIdentifier().empty());
    EXPECT_FALSE(shuttle.holdTimerActive());
    // An ordinary command's release does nothing.
    EXPECT_FALSE(c.presenters().commands.handleApplicationShortcutKeyEvent(
        eventForCommand(MVShortcutCommandToggleMute, MVKeyEvent::KeyUp), c.window()));
}

// The other half of the jump key: once the hold timer has fired, the press has become a shuttle,
// and the release ends it without counting as a tap. The shuttle is tried on loaded media, so a
// track is loaded first.
TEST(MVMainWindowCommands, AHeldLeftShuttlesUntilRelease)
{
    Fixture f({"p"});
    MVMainWindowController& c = f.c();
    f.selectPlaylists({1}, 1);
    // Read before the request, so that the wait below accepts the result of this load and not of
    // an earlier one.
    const uint64_t generation = c.presenters().playback.loadGeneration();
    c.presenters().playback.playTrackAtIndex(0, 1, false);
    ASSERT_TRUE(f.waitFor([&] {
        // Both conditions are needed: the load has been applied, and the player knows a duration
        // within which the shuttle can move.
        return c.presenters().playback.lastAppliedLoadGeneration() > generation && c.player()->duration() > 0;
    }));
    MVMainWindowTransportShuttle& shuttle = c.presenters().shuttle;
    const std::string rewind = MVShortcutCommandRewindJump;
    ASSERT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(
        eventForCommand(rewind, MVKeyEvent::KeyDown), c.window()));
    // Calls the timer's handler directly, which spares the real waiting time and makes the moment
    // of the hold exact.
    shuttle.handlePendingDirectionalTransportHoldTimer(); // 0.22 s passed
    // The name speaks of video, but the state also covers this plain audio file.
    ASSERT_TRUE(shuttle.isVideoShuttleActive());
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(
        eventForCommand(rewind, MVKeyEvent::KeyUp, true), c.window()));
    EXPECT_TRUE(shuttle.isVideoShuttleActive());
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(
        eventForCommand(rewind, MVKeyEvent::KeyUp), c.window()));
    EXPECT_FALSE(shuttle.isVideoShuttleActive());
    // Cleared together with the shuttle, so that the next press starts as a new tap or hold.
    EXPECT_FALSE(shuttle.pendingDirectionalTransportTriggeredHold());
}

// Two conditions are taken away in turn: first another window has the keyboard, then the
// application is inactive. Every refused event returns false and so stays available to whoever
// should get it. With both conditions restored the very same event works, which shows that nothing
// else was blocking it.
TEST(MVMainWindowCommands, OnlyTheActiveMainOrVideoWindowDrivesShortcuts)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    c.player()->setVolumeLevel(0.5f);
    const MVKeyEvent mute = eventForCommand(MVShortcutCommandToggleMute, MVKeyEvent::KeyDown);
    QWidget settings;
    f.keyWindow = &settings; // the settings window, a sheet or any other panel
    EXPECT_FALSE(c.presenters().commands.handleApplicationShortcutKeyEvent(mute, &settings));
    // Addressing the event to the main window does not help while another window has the keyboard.
    EXPECT_FALSE(c.presenters().commands.handleApplicationShortcutKeyEvent(mute, c.window()));
    f.keyWindow = c.window();
    f.active = false;
    EXPECT_FALSE(c.presenters().commands.handleApplicationShortcutKeyEvent(mute, c.window()));
    EXPECT_FALSE(c.presenters().commands.handleApplicationShortcutKeyEvent(mute, nullptr));
    // The level is still the one set at the start, so the refused presses did not mute behind
    // their return value.
    EXPECT_FLOAT_EQ(c.player()->volume(), 0.5f);
    f.active = true;
    EXPECT_TRUE(c.presenters().commands.handleApplicationShortcutKeyEvent(mute, c.window()));
}

// Tests the matching function alone, without a controller. Three commands share one key: the jump
// wins wherever its row stands, and once it is gone the command listed earlier wins, here mute
// before the key analysis.
TEST(MVMainWindowCommands, TiesGoToTheJumpThenToTheEarlierRow)
{
    const MVKeyboardShortcut key = MVKeyboardShortcut::shortcutWithKeyCode(46, "m", MVShortcutModifierCommand);
    std::map<std::string, MVKeyboardShortcut> shortcuts{
        {MVShortcutCommandToggleMute, key}, {MVShortcutCommandRewindJump, key}, {MVShortcutCommandAnalyzeKey, key}};
    std::vector<std::string> order;
    // Takes the order from the real command table, so the tie is decided by the rows as the
    // application lists them.
    for (const auto& descriptor : MVShortcutManager::buildCommandDescriptors()) {
        order.push_back(descriptor.identifier());
    }
    const auto lookup = [&shortcuts](const std::string& identifier) -> std::optional<MVKeyboardShortcut> {
        auto found = shortcuts.find(identifier);
        // The explicit optional is needed because the two branches of the conditional would
        // otherwise have no common type.
        return found == shortcuts.end() ? std::nullopt : std::optional<MVKeyboardShortcut>(found->second);
    };
    EXPECT_EQ(MVShortcutCommandIdentifierMatchingKeyEvent(order, lookup, eventFor(key, MVKeyEvent::KeyDown)),
        MVShortcutCommandRewindJump);
    shortcuts.erase(MVShortcutCommandRewindJump);
    // A release matches as a press does. Deciding what a release means is left to the dispatch,
    // which needs it for the jump keys.
    EXPECT_EQ(MVShortcutCommandIdentifierMatchingKeyEvent(order, lookup, eventFor(key, MVKeyEvent::KeyUp)),
        MVShortcutCommandToggleMute);
    MVKeyEvent other = eventFor(key, MVKeyEvent::Other);
    // An event that is neither press nor release matches nothing, even with the right key and
    // modifiers. The empty string stands for "no command".
    EXPECT_EQ(MVShortcutCommandIdentifierMatchingKeyEvent(order, lookup, other), "");
}

// The return value tells whether a command was carried out. Identifiers that are not dispatched
// give false, and so does a known command as soon as termination has begun, without reaching its
// provider.
TEST(MVMainWindowCommands, DispatchRefusesLegacyUnknownEmptyAndDuringTermination)
{
    Fixture f;
    MVMainWindowController& c = f.c();
    // The constant still exists, but the dispatch does not accept it as a command.
    EXPECT_FALSE(c.presenters().commands.performShortcutCommandWithIdentifier(MVShortcutCommandVideoShuttleForward));
    EXPECT_FALSE(c.presenters().commands.performShortcutCommandWithIdentifier("transport.nothing"));
    EXPECT_FALSE(c.presenters().commands.performShortcutCommandWithIdentifier(""));
    EXPECT_TRUE(c.presenters().commands.performShortcutCommandWithIdentifier(MVShortcutCommandAddTracksToPlaylist));
    // With no saved playlist the Temporary one is there to take tracks, so the file panel is asked
    // for once.
    EXPECT_EQ(f.openPanels, 1);
    CountingApplication application;
    c.presenters().commands.setApplicationCommands(&application);
    EXPECT_TRUE(c.presenters().commands.performShortcutCommandWithIdentifier(MVShortcutCommandCheckForUpdates));
    EXPECT_EQ(application.updateChecks, 1);
    bool done = false;
    // The refusals below are checked right after this call and before waiting for the completion,
    // so they cover the time in which the shutdown is still under way.
    c.prepareForTerminationWithCompletion([&] { done = true; });
    EXPECT_FALSE(c.presenters().commands.performShortcutCommandWithIdentifier(MVShortcutCommandCheckForUpdates));
    EXPECT_FALSE(c.presenters().commands.performShortcutCommandWithIdentifier(MVShortcutCommandOpenFile));
    EXPECT_EQ(application.updateChecks, 1);
    // The completion writes to the local `done`, so the test stays until it has run and does not
    // leave a callback to a dead variable.
    f.waitFor([&] { return done; });
    c.presenters().commands.setApplicationCommands(nullptr);
}

// Validation

// The presenter dispatches; the work is asked of whoever does it, once per command.
TEST(MVMainWindowCommands, EachCommandAsksForItsWorkOnce)
{
    Fixture f({"p"});
    MVMainWindowCommandPresenter& commands = f.c().presenters().commands;
    using Commands = MVMainWindowCommandPresenter;
    using Signal = void (Commands::*)();
    // A name for each signal, so that a failure prints which request was made and not a member
    // pointer.
    const std::vector<std::pair<const char*, Signal>> requests = {
        {"openDocument", &Commands::openDocumentRequested},
        {"termination", &Commands::terminationRequested},
        {"playback", &Commands::playbackToggleRequested},
        {"previous", &Commands::previousTrackRequested},
        {"next", &Commands::nextTrackRequested},
        {"rewind", &Commands::rewindTransportJumpRequested},
        {"forward", &Commands::forwardTransportJumpRequested},
        {"playbackMode", &Commands::playlistPlaybackModeCycleRequested},
        {"mute", &Commands::muteToggleRequested},
        {"gainLock", &Commands::gainLockToggleRequested},
    };
    std::vector<std::string> asked;
    for (const auto& [name, signal] : requests) {
        // An additional listener on the real presenter. The lambda keeps its own copy of the name,
        // since it outlives this pass of the loop.
        QObject::connect(&commands, signal, &commands, [&asked, name = std::string(name)] { asked.push_back(name); });
    }
    // Opening a document and adding tracks to the selected playlist lead to the same request, so
    // eleven actions map to ten signals.
    const std::vector<std::pair<MVMenuAction, std::string>> cases = {
        {MVMenuAction::OpenDocument, "openDocument"},
        {MVMenuAction::AddTracksToSelectedPlaylist, "openDocument"},
        {MVMenuAction::Terminate, "termination"},
        {MVMenuAction::TogglePlayback, "playback"},
        {MVMenuAction::PreviousTrack, "previous"},
        {MVMenuAction::NextTrack, "next"},
        {MVMenuAction::RewindTransportJump, "rewind"},
        {MVMenuAction::ForwardTransportJump, "forward"},
        {MVMenuAction::CycleSelectedPlaylistPlaybackMode, "playbackMode"},
        {MVMenuAction::ToggleMute, "mute"},
        {MVMenuAction::ToggleGainLock, "gainLock"},
    };
    for (const auto& [action, expected] : cases) {
        asked.clear();
        commands.performMenuAction(action);
        // Comparing the whole list proves two things at once: the expected request came exactly
        // once, and none of the other listed ones came with it.
        EXPECT_EQ(asked, std::vector<std::string>{expected}) << expected;
    }
}

// Tests the validation as a plain function from a state to an enabled flag and a title, without a
// window. One state `s` is carried through the blocks and each block builds on the flags set
// before it, so moving a block or adding a flag in between can change the results further down.
TEST(MVMainWindowCommands, ValidationTable)
{
    // No fixture is built here to set the language, and the titles are compared in English.
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    using A = MVMenuAction;
    // The identifier stays empty because the action alone selects the rule in these cases.
    const auto validate
        = [](const MVMainWindowItemValidationState& s, A action) { return MVValidateMainWindowItem(s, action, ""); };
    MVMainWindowItemValidationState s;
    // Nothing loaded, an empty playlist selected.
    s.hasSelectedPlaylist = true;
    s.singlePlaylistSelected = true;
    EXPECT_FALSE(validate(s, A::TogglePlayback).enabled);
    // A disabled item still has its title, so the menu reads "Play" with nothing loaded.
    EXPECT_EQ(validate(s, A::TogglePlayback).title, "Play");
    s.hasLoadedMedia = true;
    EXPECT_TRUE(validate(s, A::TogglePlayback).enabled);
    // Of the player states used here, this is the one in which the item offers the opposite
    // action, "Pause".
    s.playerState = 2;
    EXPECT_EQ(validate(s, A::TogglePlayback).title, "Pause");

    // The Temporary playlist: no rename, delete or conversion; adding is fine.
    s.selectedPlaylistIsTemporary = true;
    // Set to true so that the Temporary playlist is the one remaining reason why the conversion is
    // off.
    s.canToggleManagedState = true;
    for (A action :
        {A::ShowRenamePlaylistDialog, A::ConfirmDeleteSelectedPlaylist, A::ToggleSelectedPlaylistManagedState}) {
        EXPECT_FALSE(validate(s, action).enabled) << int(action);
    }
    EXPECT_TRUE(validate(s, A::AddTracksToSelectedPlaylist).enabled);
    // Two playlists: all four disabled.
    s.selectedPlaylistIsTemporary = false;
    // The same state with the Temporary flag cleared enables renaming again, so that flag was what
    // disabled it.
    EXPECT_TRUE(validate(s, A::ShowRenamePlaylistDialog).enabled);
    s.singlePlaylistSelected = false;
    for (A action : {A::ShowRenamePlaylistDialog, A::ConfirmDeleteSelectedPlaylist, A::AddTracksToSelectedPlaylist,
             A::ToggleSelectedPlaylistManagedState}) {
        EXPECT_FALSE(validate(s, action).enabled) << int(action);
    }
    // Back to one playlist, so that the running library task is the only thing tested next. It
    // even blocks creating a playlist, which needs no selection.
    s.singlePlaylistSelected = true;
    s.managedLibraryTaskRunning = true;
    EXPECT_FALSE(validate(s, A::ShowCreatePlaylistDialog).enabled);
    s.managedLibraryTaskRunning = false;

    // Mute by the 32-bit comparison.
    s.volume = 0.0001f;
    // The bound itself counts as muted: 0.0001 gives "Unmute", while 0.00011, just above it, gives
    // "Mute".
    EXPECT_EQ(validate(s, A::ToggleMute).title, "Unmute");
    s.volume = 0.00011f;
    EXPECT_EQ(validate(s, A::ToggleMute).title, "Mute");
    s.gainUnlocked = true;
    // The title names what a click will do and not the present state: an unlocked gain offers to
    // lock it.
    EXPECT_EQ(validate(s, A::ToggleGainLock).title, "Lock Gain");

    // The playback mode's title.
    const std::pair<int64_t, const char*> modes[] = {{0, "Current: Sequential"}, {1, "Current: Repeat One"},
        {2, "Current: Shuffle"}, {3, "Current: Play Once"}, {7, "Current: Sequential"}, {-1, "Current: Sequential"}};
    // Modes 0 to 3 have their own titles. Stored values outside that range, tried with 7 and -1,
    // fall back to Sequential.
    for (const auto& [mode, title] : modes) {
        s.selectedPlaylistPlaybackMode = mode;
        EXPECT_EQ(validate(s, A::CycleSelectedPlaylistPlaybackMode).title, title) << mode;
    }
    // A fresh state has no selected playlist and so no mode to name: the item shows its general
    // title and is disabled.
    MVMainWindowItemValidationState none;
    EXPECT_EQ(validate(none, A::CycleSelectedPlaylistPlaybackMode).title, "Cycle Playlist Playback Mode");
    EXPECT_FALSE(validate(none, A::CycleSelectedPlaylistPlaybackMode).enabled);

    // A tempo analysis disables BPM and meter, not key.
    s.selectedTrackIsPlayable = true;
    s.canRunAnalysisCommands = true;
    // The flags are a vector that starts without entries for the kinds, so it has to get one for
    // each before any of them can be set by index.
    s.analysisRunning.assign(MVMainWindowAnalysisKinds::count, false);
    s.analysisRunning[MVAnalysisKindIndex<MVTempoAnalysisKind>] = true;
    // BPM and meter come from the same analysis kind, so one running tempo analysis blocks both.
    EXPECT_FALSE(validate(s, A::AnalyzeTempoForSelectedTrack).enabled);
    EXPECT_FALSE(validate(s, A::ToggleSelectedTrackMeter).enabled);
    EXPECT_TRUE(validate(s, A::AnalyzeKeyForSelectedTrack).enabled);

    // No duration: no jumps. Titles only for menu items.
    EXPECT_FALSE(validate(s, A::RewindTransportJump).enabled);
    EXPECT_FALSE(MVValidateMainWindowItem(s, A::ToggleMute, "", false).title.has_value());
    // Items of the delegate by their identifier.
    s.preparingForTermination = true;
    // An item without an action is judged by its identifier. While the application is ending, the
    // settings item is off, yet an item with neither action nor identifier stays enabled, as the
    // next line shows.
    EXPECT_FALSE(MVValidateMainWindowItem(s, A::None, MVShortcutCommandOpenSettings).enabled);
    EXPECT_TRUE(MVValidateMainWindowItem(s, A::None, "").enabled);
}

// An analysis command waits only for its own kind's analysis, needs a playable selected track
// and the analyses' provider, and has no title of its state.
TEST(MVMainWindowCommands, AnAnalysisCommandWaitsOnlyForItsOwnKind)
{
    using A = MVMenuAction;
    // One past the last kind, so it can never be the index of a real one. The rows use it for "no
    // analysis is running".
    const size_t none = MVMainWindowAnalysisKinds::count;
    const size_t tempo = MVAnalysisKindIndex<MVTempoAnalysisKind>;
    const size_t key = MVAnalysisKindIndex<MVKeyAnalysisKind>;
    const size_t loudness = MVAnalysisKindIndex<MVLoudnessAnalysisKind>;
    // The order here is the order of the four flags in each row below, so both have to change
    // together.
    const A actions[] = {A::AnalyzeTempoForSelectedTrack, A::ToggleSelectedTrackMeter, A::AnalyzeKeyForSelectedTrack,
        A::AnalyzeLoudnessForSelectedTrack};
    // The first row is the ground state with everything enabled. The next three each run one kind,
    // and the last two each take away one precondition, which disables all four actions.
    const struct {
        size_t running;
        bool playable;
        bool provided;
        std::array<bool, 4> enabled;
    } rows[] = {
        {none, true, true, {true, true, true, true}},
        {tempo, true, true, {false, false, true, true}},
        {key, true, true, {true, true, false, true}},
        {loudness, true, true, {true, true, true, false}},
        {none, false, true, {false, false, false, false}},
        {none, true, false, {false, false, false, false}},
    };
    for (const auto& row : rows) {
        MVMainWindowItemValidationState state;
        state.selectedTrackIsPlayable = row.playable;
        state.canRunAnalysisCommands = row.provided;
        state.analysisRunning.assign(MVMainWindowAnalysisKinds::count, false);
        // `none` equals the size of the vector, so writing through it would go past the end.
        if (row.running != none) {
            state.analysisRunning[row.running] = true;
        }
        for (size_t index = 0; index < std::size(actions); ++index) {
            const MVItemValidation validation = MVValidateMainWindowItem(state, actions[index], "");
            // The streamed values name the row and action, since all cases fail at this same line.
            EXPECT_EQ(validation.enabled, row.enabled[index])
                << "running " << row.running << ", playable " << row.playable << ", action " << index;
            EXPECT_FALSE(validation.title.has_value()) << index;
        }
    }
}

// Whether a track can be queued depends on the item that plays, not on a row number. Track 0
// cannot follow itself, but once an item outside the list plays in its place, the same row can be
// queued.
TEST(MVMainWindowCommands, QueueNextIsOffForThePlayingTrackAndOnWithADetachedItem)
{
    Fixture f({"pp"});
    MVMainWindowController& c = f.c();
    f.selectPlaylists({1}, 1);
    const uint64_t generation = c.presenters().playback.loadGeneration();
    c.presenters().playback.playTrackAtIndex(0, 1, false);
    ASSERT_TRUE(f.waitFor([&] { return c.presenters().playback.lastAppliedLoadGeneration() > generation; }));
    f.selectRows({0}, 0);
    ASSERT_EQ(c.core().playbackSession().playingTrackIndex(), 0);
    EXPECT_FALSE(c.presenters().commands.itemValidationState().canQueueAsNext);
    // Called although the state says no: the command checks for itself and leaves the queue empty,
    // so a shortcut cannot get around a disabled menu item.
    c.presenters().commands.queueSelectedTrackAsNext();
    EXPECT_EQ(c.core().playbackSession().queuedTrackIndex(), MVNotFound);
    // The item is built here and is not part of the playlist, so the selected row 0 no longer
    // stands for what is playing.
    MVTest::playDetached(
        c, MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath("/fork.wav"), "fork", 1, true, std::nullopt), 0, 1);
    EXPECT_TRUE(c.presenters().commands.itemValidationState().canQueueAsNext);
    c.presenters().commands.queueSelectedTrackAsNext();
    // The queue records both the playlist and the track, so it can point into a list other than
    // the one being played.
    EXPECT_EQ(c.core().playbackSession().queuedPlaylistIndex(), 1);
    EXPECT_EQ(c.core().playbackSession().queuedTrackIndex(), 0);
}

// Playlists

TEST(MVMainWindowCommands, CreateRefusesBlankNamesAndAllowsDuplicates)
{
    // The name is trimmed before it is judged: " \n" becomes empty and is refused, while "  Night
    // " is stored as "Night". Two playlists may share a name, because they are told apart by their
    // IDs.
    Fixture f({"p"});
    MVMainWindowController& c = f.c();
    c.presenters().commands.showCreatePlaylistDialog();
    ASSERT_EQ(f.sheets.size(), 1u);
    EXPECT_EQ(f.sheets.back().sheet.message, "New Playlist");
    EXPECT_TRUE(f.sheets.back().sheet.hasTextField);
    f.answer(" \n");
    EXPECT_EQ(f.errors, std::vector<std::string>{"Playlist name cannot be empty."});
    // The Temporary playlist and "List 0", so the refused name created nothing.
    EXPECT_EQ(c.playlists().size(), 2u);

    c.presenters().commands.showCreatePlaylistDialog();
    f.answer("  Night  ");
    c.presenters().commands.showCreatePlaylistDialog();
    f.answer("Night");
    EXPECT_EQ(playlistNames(c), (std::vector<std::string>{"<temporary>", "List 0", "Night", "Night"}));
    // A new playlist goes to the end and becomes the selected one.
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 3);
    // The sidebar is checked too where it has a table, because the stored selection and the row
    // shown could differ.
    if (c.presenters().sidebar.playlistSidebarTable() != nullptr) {
        const QModelIndexList rows = c.presenters().sidebar.playlistSidebarTable()->selectionModel()->selectedRows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].row(), 3);
    }
    EXPECT_NE(c.playlists()[2]->playlistID(), c.playlists()[3]->playlistID());
    // Creating a playlist just asks for a save; the writing itself is still pending at this point.
    EXPECT_TRUE(c.core().playlistPersistence()->hasPendingPersistRequest());
    // Cancel changes nothing.
    c.presenters().commands.showCreatePlaylistDialog();
    // The second button cancels, and the text in the field is then ignored although it would be a
    // valid name.
    f.answer("Other", MVAlertSecondButtonReturn);
    EXPECT_EQ(c.playlists().size(), 4u);
}

// There are two places of refusal: the Temporary playlist and a running library task are turned
// away before any sheet appears, a blank name after the sheet is answered.
TEST(MVMainWindowCommands, RenameRefusesTheTemporaryPlaylistAndBlankNames)
{
    Fixture f({"p"});
    MVMainWindowController& c = f.c();
    f.selectPlaylists({0}, 0);
    c.presenters().commands.showRenamePlaylistDialog();
    EXPECT_TRUE(f.sheets.empty());
    EXPECT_EQ(f.errors.back(), "The Temporary playlist cannot be renamed. Please select a saved playlist first.");
    f.selectPlaylists({1}, 1);
    c.presenters().commands.showRenamePlaylistDialog();
    ASSERT_EQ(f.sheets.size(), 1u);
    // The field starts with the present name, so the user edits it and does not type it anew.
    EXPECT_EQ(f.sheets.back().sheet.fieldText, "List 0");
    f.answer("\t ");
    EXPECT_EQ(f.errors.back(), "Playlist name cannot be empty.");
    EXPECT_EQ(c.playlists()[1]->name(), "List 0");
    c.presenters().commands.showRenamePlaylistDialog();
    f.answer(" Runs ");
    EXPECT_EQ(c.playlists()[1]->name(), "Runs");
    // During a managed-library task nothing is asked.
    BusyManagedLibrary busy;
    c.presenters().commands.setManagedLibraryCommands(&busy);
    c.presenters().commands.showRenamePlaylistDialog();
    EXPECT_TRUE(f.sheets.empty());
    EXPECT_EQ(f.errors.back(), "A managed-library task is already running. Please wait.");
    // `busy` dies before the fixture does, so the presenter has to let go of it here.
    c.presenters().commands.setManagedLibraryCommands(nullptr);
}

// The name of a managed playlist is also the name of its folder. The folder has to accept the new
// name first, and if it cannot, the playlist keeps both its old name and its old folder.
TEST(MVMainWindowCommands, AManagedPlaylistKeepsItsNameWhenItsFolderCannotTakeTheNew)
{
    Fixture f({"p"});
    MVMainWindowController& c = f.c();
    const MVPlaylistPtr playlist = c.playlists()[1];
    // A library controller of the test's own, used to prepare the folder on disk and to learn the
    // root in which managed folders lie.
    MVManagedLibraryController library;
    playlist->setManaged(true);
    MVError error;
    const auto folder = library.preparedManagedFolderURLForPlaylist(playlist.get(), &error);
    ASSERT_TRUE(folder.has_value()) << error.localizedDescription;
    playlist->setManagedFolderURL(folder);
    const fs::path root = library.managedPlaylistsRootURL().path();
    f.selectPlaylists({1}, 1);
    // Both names contain a path separator: the first would leave the root folder, the second would
    // lead into a subfolder.
    for (const char* name : {"../escape", "a/b"}) {
        c.presenters().commands.showRenamePlaylistDialog();
        f.answer(name);
        ASSERT_FALSE(f.errors.empty()) << name;
        EXPECT_EQ(f.errors.back(), MVManagedLibraryError(5).localizedDescription) << name;
        EXPECT_EQ(playlist->name(), "List 0");
        // Nothing was created beside the root, where "../escape" would have ended up.
        EXPECT_FALSE(fs::exists(root.parent_path() / "escape"));
        EXPECT_TRUE(fs::is_directory(folder->path()));
    }
    // A good name moves the folder and the items with it.
    c.presenters().commands.showRenamePlaylistDialog();
    f.answer("Renamed");
    EXPECT_EQ(playlist->name(), "Renamed");
    // The playlist follows its folder: the stored location changes together with the name.
    EXPECT_EQ(playlist->managedFolderURL()->path(), (root / "Renamed").string());
    EXPECT_TRUE(fs::is_directory(root / "Renamed"));
}

// The session refers to the playing playlist by index, so deleting one that stands before it has
// to shift that index. Deleting the playing playlist itself has to empty the player.
TEST(MVMainWindowCommands, DeletingThePlayingPlaylistUnloadsAndAnotherKeepsPlaying)
{
    Fixture f({"p", "p", "p"});
    MVMainWindowController& c = f.c();
    f.selectPlaylists({3}, 3);
    const uint64_t generation = c.presenters().playback.loadGeneration();
    c.presenters().playback.playTrackAtIndex(0, 3, false);
    ASSERT_TRUE(f.waitFor([&] { return c.presenters().playback.lastAppliedLoadGeneration() > generation; }));
    ASSERT_TRUE(c.player()->currentURL().has_value());

    // Deleting another playlist keeps playback and moves its index.
    f.selectPlaylists({1}, 1);
    c.presenters().commands.confirmDeleteSelectedPlaylist();
    ASSERT_EQ(f.sheets.size(), 1u);
    EXPECT_TRUE(f.sheets.back().sheet.warning);
    EXPECT_EQ(f.sheets.back().sheet.informativeText,
        "Are you sure you want to delete \"List 0\"? This action cannot be undone.");
    f.answer();
    EXPECT_EQ(playlistNames(c), (std::vector<std::string>{"<temporary>", "List 1", "List 2"}));
    // It was 3. The playlist at index 1 is gone, so the playing one moved up to 2.
    EXPECT_EQ(c.core().playbackSession().playingPlaylistIndex(), 2);
    EXPECT_TRUE(c.player()->currentURL().has_value());

    // Index 2 now holds "List 2", the playlist that is playing.
    f.selectPlaylists({2}, 2);
    c.presenters().commands.confirmDeleteSelectedPlaylist();
    f.answer();
    EXPECT_FALSE(c.player()->currentURL().has_value());
    EXPECT_EQ(c.core().playbackSession().playingPlaylistIndex(), MVNotFound);
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 0); // the Temporary playlist is shown
}

// The Temporary playlist cannot be deleted, but selecting it along with others does not block the
// command: it is left out of both the count and the deletion.
TEST(MVMainWindowCommands, DeletingTwoSavedPlaylistsWithTheTemporaryOneSelected)
{
    Fixture f({"p", "p", "p"});
    MVMainWindowController& c = f.c();
    f.selectPlaylists({0}, 0);
    c.presenters().commands.confirmDeleteSelectedPlaylist();
    EXPECT_TRUE(f.sheets.empty());
    EXPECT_EQ(f.errors.back(), "The Temporary playlist cannot be deleted. Please select a saved playlist first.");

    // Three are selected and the question speaks of two, because index 0 is not counted. Indexes 1
    // and 3 are "List 0" and "List 2", so "List 1" is what remains.
    f.selectPlaylists({0, 1, 3}, 0);
    c.presenters().commands.confirmDeleteSelectedPlaylist();
    ASSERT_EQ(f.sheets.size(), 1u);
    EXPECT_EQ(f.sheets.back().sheet.informativeText,
        "Are you sure you want to delete the selected 2 playlists? This action cannot be undone.");
    // Cancel keeps everything.
    f.answer({}, MVAlertSecondButtonReturn);
    EXPECT_EQ(c.playlists().size(), 4u);
    // Asked again without a new selection, so cancelling also left the selection as it was.
    c.presenters().commands.confirmDeleteSelectedPlaylist();
    f.answer();
    EXPECT_EQ(playlistNames(c), (std::vector<std::string>{"<temporary>", "List 1"}));
    EXPECT_EQ(c.presenters().selection.selectedPlaylistIndex(), 0);
    EXPECT_EQ(c.presenters().selection.playlistSelectionCoordinator().selectionIndexes(), MVIndexSet{0});
}

// Tracks

TEST(MVMainWindowCommands, RemovingTracksMovesThePlayingAndQueuedIndexes)
{
    Fixture f({"ppppppppppppp"});
    MVMainWindowController& c = f.c();
    f.selectPlaylists({1}, 1);
    // Thirteen tracks, number 5 playing and number 8 queued. Of the removed rows 2 and 10, one
    // lies before both and one after both, so each index has to drop by one, to 4 and 7.
    MVTest::playAt(c, 1, 5);
    MVTest::queueAt(c, 1, 8);
    f.selectRows({2, 10}, 10);
    c.presenters().commands.confirmRemoveSelectedTrackFromPlaylist();
    ASSERT_EQ(f.sheets.size(), 1u);
    EXPECT_EQ(f.sheets.back().sheet.informativeText, "Remove the selected 2 tracks from \"List 0\"?");
    f.answer();
    EXPECT_EQ(c.playlists()[1]->items().size(), 11u);
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 4);
    EXPECT_EQ(c.core().playbackSession().queuedTrackIndex(), 7);
    // The focus goes to the item that now stands at the anchor's place.
    EXPECT_EQ(*c.playlists()[1]
                   ->items()[size_t(c.core().workingSet().manualTrackIndexForVisibleRow(
                       c.presenters().selection.currentTrackIndex(), c.playlists()[1].get()))]
                   ->title(),
        "l0t12");

    // Removing the queued track clears it.
    f.selectRows({7}, 7);
    c.presenters().commands.confirmRemoveSelectedTrackFromPlaylist();
    EXPECT_EQ(f.sheets.back().sheet.informativeText, "Remove \"l0t8\" from \"List 0\"?");
    f.answer();
    EXPECT_EQ(c.core().playbackSession().queuedTrackIndex(), MVNotFound);
    // The removed track stood after the playing one, so this index stays.
    EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), 4);
}

// The answer belongs to the playlist for which the question was asked. If the user has moved on in
// the meantime, neither list may lose a track.
TEST(MVMainWindowCommands, ARemovalConfirmedAfterThePlaylistChangedDoesNothing)
{
    Fixture f({"ppp", "pp"});
    MVMainWindowController& c = f.c();
    f.selectPlaylists({1}, 1);
    f.selectRows({1}, 1);
    c.presenters().commands.confirmRemoveSelectedTrackFromPlaylist();
    ASSERT_EQ(f.sheets.size(), 1u);
    // The other list also has a row 1, so a removal that went by the row alone would take a track
    // the user was not asked about.
    f.selectPlaylists({2}, 2);
    f.answer();
    EXPECT_EQ(c.playlists()[1]->items().size(), 3u);
    EXPECT_EQ(c.playlists()[2]->items().size(), 2u);
    // Without rows: an error, no sheet.
    c.presenters().selection.clearProgrammaticTrackSelectionForPlaylistAtIndex(2);
    c.presenters().commands.confirmRemoveSelectedTrackFromPlaylist();
    EXPECT_TRUE(f.sheets.empty());
    EXPECT_EQ(f.errors.back(), "Please select a track first.");
}

TEST(MVMainWindowCommands, RevealNeedsAFileLocation)
{
    Fixture f({"p"});
    MVMainWindowController& c = f.c();
    std::vector<MVURL> revealed;
    // Collects the locations, so no file manager opens during the test.
    c.presenters().commands.setFileRevealer([&](const MVURL& url) { revealed.push_back(url); });
    f.selectPlaylists({1}, 1);
    f.selectRows({0}, 0);
    c.presenters().commands.openSelectedTrackInFinder();
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0], *c.playlists()[1]->items()[0]->resolvedFileURL());

    const auto remote = MVURL::URLWithString("https://example.com/a.mp3");
    ASSERT_TRUE(remote.has_value());
    // Swaps the content of the same playlist for an item with a web address, which has no place on
    // disk to show.
    c.playlists()[1]->setItems({MVPlaylistItem::createWithFileURL(*remote, "remote", 0, true, std::nullopt)});
    // The items were replaced behind the back of the working set, so its order of rows is rebuilt
    // before the command looks up the selected row.
    c.core().workingSet().resortShownPlaylist();
    c.presenters().commands.openSelectedTrackInFinder();
    EXPECT_EQ(revealed.size(), 1u);
    EXPECT_EQ(f.errors.back(), "Unable to locate this audio file.");
}

TEST(MVMainWindowCommands, TheThemeCyclesAndTheVideoWindowNeedsAVideo)
{
    Fixture f({"p"});
    MVMainWindowController& c = f.c();
    // A known start, so that the four steps read 1, 2, 3 and then wrap to 0. The last step also
    // leaves the stored mode as it was set here.
    MVSetStoredInterfaceThemeMode(0);
    std::vector<int64_t> modes;
    for (int step = 0; step < 4; ++step) {
        EXPECT_TRUE(c.presenters().commands.performShortcutCommandWithIdentifier(MVShortcutCommandCycleAppearanceMode));
        modes.push_back(MVStoredInterfaceThemeMode());
    }
    EXPECT_EQ(modes, (std::vector<int64_t>{1, 2, 3, 0}));
    // Without a video there is no video window to show.
    const MVMainWindowItemValidationState state = c.presenters().commands.itemValidationState();
    EXPECT_FALSE(state.canToggleVideoWindow);
    EXPECT_FALSE(state.videoWindowVisible);
    EXPECT_EQ(
        MVValidateMainWindowItem(state, MVMenuAction::ToggleVideoWindowVisibility, "").title, "Show Video Window");
    c.presenters().commands.performMenuAction(MVMenuAction::ToggleVideoWindowVisibility);
    // The action is refused by the command too: no window controller is created for a video that
    // does not exist.
    EXPECT_EQ(c.presenters().video.videoWindowController(), nullptr);
}

// What plays and what is queued are items, not rows: while the list changes around them the
// playing track keeps playing and keeps its mark in the table, "next" then plays the track after
// it in the list as it is now, and a track queued with "Play Next" is the one "next" plays.
TEST(MVMainWindowCommands, PlayingAndQueuedTracksStayWithTheirItemsWhileTheListChanges)
{
    // One way of changing the list. It takes the fixture as an argument because each run builds a
    // new one.
    struct Case {
        const char* name;
        std::function<void(Fixture&)> change;
    };
    const std::vector<Case> cases = {
        {"rows above it deleted",
            [](Fixture& f) {
                // Removes l0t0 and l0t1, so l0t3 moves from index 3 to 1.
                f.selectRows({0, 1}, 1);
                f.c().presenters().commands.confirmRemoveSelectedTrackFromPlaylist();
                f.answer();
            }},
        {"sorted by another column",
            [](Fixture& f) {
                f.c().presenters().trackList.setTrackSortForPlaylist(
                    f.c().core().workingSet().playlistAtIndex(1), MVTrackSortColumnTitle, -1);
                f.c().presenters().selection.refreshSelections();
            }},
        {"dragged to the top", [](Fixture& f) { f.c().presenters().trackList.moveTracksAtIndexes({3}, 1, 0); }},
        {"its playlist renamed and reordered",
            [](Fixture& f) {
                f.c().presenters().commands.showRenamePlaylistDialog();
                f.answer("Renamed");
                // The target is counted before the playlist is taken out: 3 is the end of the
                // three playlists, and after the move "Renamed" stands at index 2.
                f.c().presenters().trackList.movePlaylistsAtIndexes({1}, 3);
                ASSERT_EQ(f.c().playlists()[2]->name(), "Renamed");
            }},
        {"metadata merged",
            [](Fixture& f) {
                // The file changes (a new file put in its place): the resolver merges what it reads.
                const MVPlaylistPtr playlist = f.c().core().workingSet().playlistAtIndex(1);
                const fs::path path = f.folder / "l0t3.wav";
                const fs::path next = f.folder / "l0t3.next.wav";
                // Written under another name and then renamed over the old file, so the path never
                // holds a half-written file. The new one has 44100 samples, two seconds where the
                // old had one.
                MVTest::writeWavFile(next, std::vector<float>(44100, 0.1f), 1, 22050, false);
                fs::rename(next, path);
                // Taken from the new file, so the wait below ends when the item carries exactly
                // this signature and not on some other update.
                const std::optional<std::string> signature
                    = MVPlaylistItem::metadataSignatureForFileURL(MVURL::fileURLWithPath(path.string()));
                const auto merged = [&] {
                    for (const MVPlaylistItemPtr& item : playlist->items()) {
                        if (item->fileURL()->lastPathComponent() == "l0t3.wav"
                            && item->metadataSignature() == signature) {
                            return true;
                        }
                    }
                    return false;
                };
                f.c().presenters().storedMetadata.refreshNow();
                ASSERT_TRUE(f.waitFor(merged));
            }},
    };
    // Tracks are told apart by their files: a title may change as the player or a merge reads it.
    const auto titleOf = [](const MVPlaylistItemPtr& item) {
        return item && item->fileURL() ? item->fileURL()->lastPathComponent() : std::string("-");
    };
    for (const Case& change : cases) {
        // Each change runs twice on a fresh fixture, once with l0t3 playing and once with l0t3
        // queued behind a track of the other list.
        for (const bool queued : {false, true}) {
            SCOPED_TRACE(std::string(change.name) + (queued ? ", queued" : ", playing"));
            Fixture f({"pppppp", "pp"});
            MVMainWindowController& c = f.c();
            const auto play = [&](int64_t track, int64_t playlist) {
                const uint64_t before = c.presenters().playback.loadGeneration();
                // Loaded without starting: a one-second file must not end and advance meanwhile.
                c.presenters().playback.playTrackAtIndex(track, playlist, false);
                // Requires a new load to have been requested before waiting. Otherwise a refused
                // request would pass at once, with the applied generation already equal to the
                // current one.
                return c.presenters().playback.loadGeneration() != before && f.waitFor([&] {
                    return c.presenters().playback.lastAppliedLoadGeneration()
                        == c.presenters().playback.loadGeneration();
                });
            };
            f.selectPlaylists({1}, 1);
            // Playing: l0t3 in the list; queued: l1t0 plays in the other list, l0t3 is queued.
            ASSERT_TRUE(queued ? play(0, 2) : play(3, 1));
            // Selects the first list again, since the changes act on it whatever the loading did
            // to the selection.
            f.selectPlaylists({1}, 1);
            if (queued) {
                f.selectRows({3}, 3);
                c.presenters().commands.queueSelectedTrackAsNext();
                ASSERT_EQ(c.core().playbackSession().queuedTrackIndex(), 3);
            }
            // Remembered to prove later that the change itself loaded nothing.
            const std::optional<MVURL> loaded = c.player()->currentURL();

            change.change(f);
            // An assertion inside the lambda leaves only the lambda, so the test has to stop here
            // by itself.
            if (::testing::Test::HasFatalFailure()) {
                return;
            }

            const MVPlaylistPtr list
                = c.core().workingSet().playlistAtIndex(c.presenters().selection.selectedPlaylistIndex());
            // The playlist is found through the selection and checked by its ID, because the
            // rename case changes both its name and its index.
            ASSERT_EQ(list->playlistID(), "list0");
            const auto& items = list->items();
            const auto indexOfTitle = [&](const std::string& title) {
                for (size_t index = 0; index < items.size(); ++index) {
                    if (titleOf(items[index]) == title) {
                        return int64_t(index);
                    }
                }
                return MVNotFound;
            };
            const int64_t followed = indexOfTitle("l0t3.wav");
            ASSERT_NE(followed, MVNotFound);
            EXPECT_EQ(c.player()->currentURL(), loaded) << "nothing else was loaded";
            if (queued) {
                EXPECT_EQ(
                    c.core().playbackSession().queuedPlaylistIndex(), c.presenters().selection.selectedPlaylistIndex());
                EXPECT_EQ(c.core().playbackSession().queuedTrackIndex(), followed);
                const uint64_t before = c.presenters().playback.loadGeneration();
                // l1t0 is playing, so without the queue the next track would come from the second
                // list.
                c.presenters().playback.nextTrack();
                ASSERT_NE(c.presenters().playback.loadGeneration(), before);
                ASSERT_TRUE(f.waitFor([&] {
                    return c.presenters().playback.lastAppliedLoadGeneration()
                        == c.presenters().playback.loadGeneration();
                }));
                EXPECT_EQ(titleOf(c.core().playbackSession().playingItem()), "l0t3.wav");
                // The queue entry is used up once its track plays.
                EXPECT_EQ(c.core().playbackSession().queuedTrackIndex(), MVNotFound);
                continue;
            }
            // Still playing, still marked where its row is shown now.
            EXPECT_EQ(
                c.core().playbackSession().playingPlaylistIndex(), c.presenters().selection.selectedPlaylistIndex());
            EXPECT_EQ(c.core().playbackSession().playingTrackIndex(), followed);
            // Compares the object and not a copy or a title: the session and the list still share
            // the same item, even after its metadata was merged.
            EXPECT_EQ(c.core().playbackSession().playingItem(), items[size_t(followed)]);
            EXPECT_EQ(c.core().playbackSession().detachedItem(), nullptr);
            // The index in the list and the row in the table are two different numbers once the
            // table is sorted, and the mark belongs to the row.
            const int64_t row = c.core().workingSet().visibleRowForTrackItem(items[size_t(followed)].get(), list.get());
            QAbstractItemModel* model = c.presenters().trackList.trackTable()->model();
            const int title = MVTrackTableModel::sectionForColumnIdentifier(MVTrackNameColumnIdentifier);
            // Gathers all marked rows, so a mark left behind at the old place fails as well as a
            // missing one.
            std::vector<int64_t> marked;
            for (int shown = 0; shown < model->rowCount(); ++shown) {
                if (model->index(shown, title).data(MVTrackTableModel::NowPlayingRole).toBool()) {
                    marked.push_back(shown);
                }
            }
            EXPECT_EQ(marked, std::vector<int64_t>{row});
            // Next: the track after it in the list as it is now.
            const std::string after = titleOf(items[size_t(followed + 1) % items.size()]);
            const uint64_t before = c.presenters().playback.loadGeneration();
            c.presenters().playback.nextTrack();
            ASSERT_NE(c.presenters().playback.loadGeneration(), before);
            ASSERT_TRUE(f.waitFor([&] {
                return c.presenters().playback.lastAppliedLoadGeneration() == c.presenters().playback.loadGeneration();
            }));
            EXPECT_EQ(titleOf(c.core().playbackSession().playingItem()), after);
        }
    }
}
