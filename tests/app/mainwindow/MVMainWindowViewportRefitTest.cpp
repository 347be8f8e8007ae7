// Size changes of the main window's list viewports re-fit their columns through the chrome's
// coalesced refresh: a burst in one turn costs one re-fit, none runs during a column divider
// drag, and the next pass after the drag catches up.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLayout>
#include <QTest>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/MVMainWindowChrome.h"
#include "app/mainwindow/MVMainWindowController.h"
#include "app/mainwindow/MVMainWindowControllerOptions.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/MVSteppedInterfaceClock.h"

namespace {

// Counts how often the main window re-fits its track columns and its sidebar column while the
// lists are resized. The controller below adds to a count and then runs the real fit, and a flag
// stands in for a divider drag. The fixture shows the window, lets the start-up work run out and
// sets the counts to zero. A test then resizes a list, which only asks for a pass, and processes
// events, which runs it.
class CountingController final : public MVMainWindowController {
public:
    using MVMainWindowController::MVMainWindowController;
    void updatePlaylistSidebarColumnWidth() override
    {
        ++sidebarFits;
        // The real fit still runs, so a fit whose own width changes asked for another one would
        // show up as an extra count.
        MVMainWindowController::updatePlaylistSidebarColumnWidth();
    }
    void updateTrackTableColumnWidths() override
    {
        ++columnFits;
        MVMainWindowController::updateTrackTableColumnWidths();
    }
    // Answers from the flag, so a test can begin and end a drag without sending mouse events.
    bool trackColumnHeaderResizeInteractionActive() override { return columnDrag; }

    int sidebarFits = 0;
    int columnFits = 0;
    bool columnDrag = false;
};

struct RefitFixture {
    RefitFixture()
    {
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-viewport-refit");
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = std::make_shared<MVTest::SteppedInterfaceClock>();
        // Reports the shutdown as done at once, so that teardown has no player to wait for.
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        controller = MVMakeMainWindowController<CountingController>(options);
        // Completes the assembly directly instead of waiting for it, so both lists exist before
        // the window is shown and resized.
        controller->completeDeferredInterfaceAssemblyIfNeeded();
        controller->window()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
        settle();
    }
    ~RefitFixture()
    {
        controller.reset();
        MVDrainMainQueue();
    }
    // Runs every pending turn, then forgets what the start-up did.
    void settle()
    {
        // Handling one turn may queue work for the next, so a single pass would not be enough.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        // The reset comes last, since the passes above may themselves run fits.
        controller->sidebarFits = controller->columnFits = 0;
    }
    void resizeFiveTimes(QWidget* list)
    {
        // The size is read once and each step counts from it, so all five sizes differ: a list of
        // 300 by 200 goes through 290 by 196 down to 250 by 180.
        const QSize size = list->size();
        for (int step = 1; step <= 5; ++step) {
            list->resize(size.width() - 10 * step, size.height() - 4 * step);
        }
    }

    std::unique_ptr<CountingController> controller;
};

} // namespace

// Each list is resized in turn, and the other list's count must stay as it was, which shows that
// the two fits are asked for separately.
TEST(MVMainWindowViewportRefit, FiveResizesInOneTurnRefitOnce)
{
    RefitFixture f;
    CountingController& c = *f.controller;
    ASSERT_NE(c.presenters().trackList.trackTable(), nullptr);
    ASSERT_NE(c.presenters().sidebar.playlistSidebarTable(), nullptr);

    f.resizeFiveTimes(c.presenters().trackList.trackTable());
    // No events have been processed since the resizes, so a count above 0 would mean a fit ran
    // inside a resize.
    EXPECT_EQ(c.columnFits, 0) << "coalesced into a later turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(c.columnFits, 1);
    EXPECT_EQ(c.sidebarFits, 0);

    f.resizeFiveTimes(c.presenters().sidebar.playlistSidebarTable());
    QCoreApplication::processEvents();
    EXPECT_EQ(c.sidebarFits, 1);
    EXPECT_EQ(c.columnFits, 1);

    // Other objects, and a viewport that did not change, ask for nothing.
    c.trackViewportFrameDidChange(c.presenters().sidebar.playlistSidebarTable()->viewport());
    // A null object is accepted too and asks for no pass.
    c.playlistSidebarViewportFrameDidChange(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(c.sidebarFits, 1);
    EXPECT_EQ(c.columnFits, 1);
}

TEST(MVMainWindowViewportRefit, NoneDuringAColumnDragAndTheNextPassCatchesUp)
{
    RefitFixture f;
    CountingController& c = *f.controller;
    // The flag is set before the resizes, so the pass they ask for finds the drag already active.
    c.columnDrag = true;
    f.resizeFiveTimes(c.presenters().trackList.trackTable());
    QCoreApplication::processEvents();
    EXPECT_EQ(c.columnFits, 0);

    c.columnDrag = false;
    // Only the sidebar is resized after the drag, so the one track column fit that follows must
    // come from the request held back during it.
    f.resizeFiveTimes(c.presenters().sidebar.playlistSidebarTable());
    QCoreApplication::processEvents();
    EXPECT_EQ(c.columnFits, 1) << "the track columns stayed pending";
    EXPECT_EQ(c.sidebarFits, 1);
}
