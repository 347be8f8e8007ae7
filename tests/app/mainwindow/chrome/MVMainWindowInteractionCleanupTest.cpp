// The window losing the keyboard (another window activated, the program in the background) ends
// what needed a key or the pointer: a held jump key's shuttle stops and an open volume editor
// closes. Becoming active again ends nothing, and shows an error that waited for it. Driven
// through the real window on the null audio device with a generated WAV file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVCommandKeyEvents.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "services/MVShortcutCommandDescriptor.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kShown = 1; // the stored playlist, behind the Temporary one

// A complete main window controller on a playlist with one track, kept in a temporary folder.
// Sound output, alerts, error sheets and the player's shutdown are replaced through the options,
// so nothing waits for a device or a user.
struct Fixture {
    Fixture()
    {
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        // Fixes the language, so that texts do not follow the settings of the machine.
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-interaction-cleanup");
        const fs::path wav = folder / "a.wav";
        // 32000 samples in one channel at 8000 a second make 4 seconds, the length that load()
        // waits for.
        MVTest::writeWavFile(wav, std::vector<float>(32000, 0.2f), 1, 8000, false);
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        const std::vector<MVPlaylistPtr> stored{std::make_shared<MVPlaylist>("list", "List", false,
            MVPlaylistPlaybackModeSequential,
            std::vector<MVPlaylistItemPtr>{
                MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(wav.string()), "a", 0, true, std::nullopt)})};
        // Written before the controller is made, as the controller is only told where the store is
        // and has to find the playlist there.
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        // Reports the end at once. The callback has to be called, as it is how the controller
        // learns that the shutdown is done.
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        options.alertPresenter = [](const std::string&, const std::string&) {};
        options.errorSheetPresenter
            = [this](QWidget*, const std::string&, const std::string& text, std::function<void()> didEnd) {
                  // Keeps the text and ends the sheet at once, as if the user had dismissed it.
                  shownErrors.push_back(text);
                  didEnd();
              };
        controller = MVMakeMainWindowController(options);
        controller->showWindowAndActivate();
        // The interface is put together in steps on the main queue, so the tests may only start
        // when the last one is done.
        EXPECT_TRUE(MVRunMainQueueUntil([&] { return controller->hasCompletedFullInterfaceAssembly(); }, 60));
    }
    ~Fixture()
    {
        // The controller goes first and the queue is drained after it, while the members are still
        // there: the error presenter and the time source both refer to this object.
        controller.reset();
        MVDrainMainQueue();
    }
    MVMainWindowPresenters p() { return controller->presenters(); }
    // The track loaded, paused, with its length known.
    void load()
    {
        p().playback.playTrackAtIndex(0, kShown, false);
        // The length becomes known some time after the call, so the queue is kept running until it
        // does. Just under 4 seconds is enough to tell a loaded track from an empty one.
        ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return controller->player()->duration() > 3.9; }, 5000));
    }
    // The forward jump key held until its shuttle runs.
    void holdForwardJump()
    {
        MVMainWindowTransportShuttle& shuttle = p().shuttle;
        // The shuttle's clock reads a field of the fixture, which stands still, so a slow machine
        // cannot change the outcome.
        shuttle.setUptimeSource([this] { return now; });
        ASSERT_TRUE(p().commands.handleApplicationShortcutKeyEvent(
            MVTest::keyEventForCommand(MVShortcutCommandForwardJump, MVKeyEvent::KeyDown), controller->window()));
        // Does what the hold timer would do, instead of waiting for it; the key down before it is
        // what leaves a hold pending.
        shuttle.handlePendingDirectionalTransportHoldTimer();
        ASSERT_TRUE(shuttle.isVideoShuttleActive());
    }

    fs::path folder;
    std::unique_ptr<MVMainWindowController> controller;
    std::vector<std::string> shownErrors;
    double now = 1000;
};

} // namespace

TEST(MVMainWindowInteractionCleanup, LosingTheKeyboardEndsAHeldJumpKeyAndClosesAnOpenVolumeEditor)
{
    // The flag ends gives the expected result for the shuttle and the editor alike, since both
    // follow the same rule.
    const struct {
        const char* what;
        std::function<void(Fixture&)> happen;
        bool ends;
    } cases[] = {
        {"another window takes the keyboard",
            [](Fixture& f) {
                QEvent deactivate(QEvent::WindowDeactivate);
                QCoreApplication::sendEvent(f.controller->window(), &deactivate);
            },
            true},
        {"the program becomes inactive", [](Fixture&) { emit qApp->applicationStateChanged(Qt::ApplicationInactive); },
            true},
        {"the program is hidden", [](Fixture&) { emit qApp->applicationStateChanged(Qt::ApplicationHidden); }, true},
        {"the program is suspended", [](Fixture&) { emit qApp->applicationStateChanged(Qt::ApplicationSuspended); },
            true},
        {"the program becomes active", [](Fixture&) { emit qApp->applicationStateChanged(Qt::ApplicationActive); },
            false},
    };
    // Each case gets a fixture of its own, because an event that ends the shuttle and the editor
    // leaves nothing for the next one to end.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        Fixture f;
        f.load();
        f.holdForwardJump();
        f.p().inlineEditors.beginEditingVolumePercentage();
        // Makes sure the editor is open before the event, so that finding it closed afterwards
        // means something.
        ASSERT_TRUE(f.p().inlineEditors.hasActiveInlineVolumeEditor());

        test.happen(f);
        EXPECT_EQ(f.p().shuttle.isVideoShuttleActive(), !test.ends);
        EXPECT_EQ(f.p().inlineEditors.hasActiveInlineVolumeEditor(), !test.ends);
    }
}

TEST(MVMainWindowInteractionCleanup, AnErrorThatWaitedShowsWhenTheWindowBecomesActive)
{
    Fixture f;
    // Setting the message shows nothing by itself; it is kept until the window is activated.
    f.p().errorSheets.setPendingErrorMessage(std::string("The file is gone."));
    ASSERT_TRUE(f.shownErrors.empty());
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(f.controller->window(), &activate);
    EXPECT_EQ(f.shownErrors, std::vector<std::string>{"The file is gone."});
    // Taken out once shown, so the next activation does not bring the same error again.
    EXPECT_FALSE(f.p().errorSheets.pendingErrorMessage().has_value());
}
