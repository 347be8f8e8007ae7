// Size changes of the main window's list viewports re-fit their columns through the chrome's
// coalesced refresh: a burst in one turn costs one re-fit, none runs during a column divider
// drag, and the next pass after the drag catches up.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/chrome/MVMainWindowViewportObserver.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"

namespace {

// Counts how often the main window's two lists re-fit their columns. The fixture builds a real
// window controller on a temporary playlist store, shows it, and puts one signal spy on the
// sidebar presenter and one on the track list presenter. A test resizes a list, turns the event
// loop once, and compares both spies. The counts run on through a test, because only settle()
// clears them, so each expected number includes the steps before it.
struct RefitFixture {
    RefitFixture()
    {
        // The application object has to exist before the controller creates its first widget.
        MVTest::appTestApplication();
        ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-viewport-refit");
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.interfaceClock = std::make_shared<MVTest::SteppedInterfaceClock>();
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        controller = MVMakeMainWindowController(options);
        controller->completeDeferredInterfaceAssemblyIfNeeded();
        controller->window()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
        // Both spies must exist before settle(), which clears them through their pointers.
        sidebarFits = std::make_unique<QSignalSpy>(
            &controller->presenters().sidebar, &MVMainWindowSidebarPresenter::playlistSidebarColumnRefitted);
        columnFits = std::make_unique<QSignalSpy>(
            &controller->presenters().trackList, &MVMainWindowTrackListPresenter::trackColumnsRefitted);
        settle();
    }
    ~RefitFixture()
    {
        // The spies go while the presenters they listen to still exist. The main queue is drained
        // last, so work still queued runs here and not in the next test.
        sidebarFits.reset();
        columnFits.reset();
        controller.reset();
        MVDrainMainQueue();
    }
    // Runs every pending turn, then forgets what the start-up did.
    void settle()
    {
        // Handling one turn can queue work for the next, so several are run before the counts are
        // reset.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        sidebarFits->clear();
        columnFits->clear();
    }
    void resizeFiveTimes(QWidget* list)
    {
        // The size is read once, so every step is measured from the start: 300 by 200 becomes 290
        // by 196, then 280 by 192, and ends at 250 by 180. No two steps are equal, since Qt sends
        // no resize event for an unchanged size.
        const QSize size = list->size();
        for (int step = 1; step <= 5; ++step) {
            list->resize(size.width() - 10 * step, size.height() - 4 * step);
        }
    }
    int sidebarFitCount() const { return int(sidebarFits->count()); }
    int columnFitCount() const { return int(columnFits->count()); }

    std::unique_ptr<MVMainWindowController> controller;
    std::unique_ptr<QSignalSpy> sidebarFits;
    std::unique_ptr<QSignalSpy> columnFits;
};

} // namespace

TEST(MVMainWindowViewportRefit, FiveResizesInOneTurnRefitOnce)
{
    RefitFixture f;
    MVMainWindowController& c = *f.controller;
    ASSERT_NE(c.presenters().trackList.trackTable(), nullptr);
    ASSERT_NE(c.presenters().sidebar.playlistSidebarTable(), nullptr);
    // A spy that failed to connect would stay at zero and let the checks for "no re-fit" pass
    // without testing anything.
    ASSERT_TRUE(f.sidebarFits->isValid());
    ASSERT_TRUE(f.columnFits->isValid());

    f.resizeFiveTimes(c.presenters().trackList.trackTable());
    EXPECT_EQ(f.columnFitCount(), 0) << "coalesced into a later turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(f.columnFitCount(), 1);
    EXPECT_EQ(f.sidebarFitCount(), 0);

    f.resizeFiveTimes(c.presenters().sidebar.playlistSidebarTable());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.sidebarFitCount(), 1);
    EXPECT_EQ(f.columnFitCount(), 1);

    // Other objects, and a viewport that did not change, ask for nothing.
    MVMainWindowViewportObserver observer(c.chrome());
    observer.observe(c.presenters().sidebar.playlistSidebarTable(), c.presenters().trackList.trackTable());
    QWidget other;
    other.installEventFilter(&observer);
    // The new size comes first, then the old one. They differ, so only the object it is sent to
    // can make the observer ignore this event.
    QResizeEvent otherResize(QSize(150, 80), QSize(200, 100));
    QCoreApplication::sendEvent(&other, &otherResize);
    MVTrackColumnHeaderView* header = c.presenters().trackList.trackColumnHeaderView();
    header->installEventFilter(&observer);
    // The header really shrinks by 10 pixels, yet it is not one of the observed viewports.
    header->resize(header->size() - QSize(10, 0));
    c.presenters().trackList.trackTable()->resize(c.presenters().trackList.trackTable()->size());
    c.presenters().sidebar.playlistSidebarTable()->resize(c.presenters().sidebar.playlistSidebarTable()->size());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.sidebarFitCount(), 1);
    EXPECT_EQ(f.columnFitCount(), 1);

    // The same observer takes its lists' viewports apart: the sidebar's asks for its re-fit only.
    const QSize viewport = c.presenters().sidebar.playlistSidebarTable()->viewport()->size();
    // The viewport keeps its size; the event merely reports an old size 10 pixels larger each way,
    // which is enough to count as a change.
    QResizeEvent sidebarResize(viewport, viewport + QSize(10, 10));
    QCoreApplication::sendEvent(c.presenters().sidebar.playlistSidebarTable()->viewport(), &sidebarResize);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.sidebarFitCount(), 2);
    EXPECT_EQ(f.columnFitCount(), 1);
}

TEST(MVMainWindowViewportRefit, NoneDuringAColumnDragAndTheNextPassCatchesUp)
{
    RefitFixture f;
    MVMainWindowController& c = *f.controller;
    MVTrackColumnHeaderView* header = c.presenters().trackList.trackColumnHeaderView();
    ASSERT_NE(header, nullptr);
    // Guards the front() call below, which is undefined on an empty list.
    ASSERT_FALSE(header->dividerRects().empty());

    // The pointer goes down on the first column's divider and stays there.
    const QPoint divider = header->dividerRects().front().center().toPoint();
    QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, divider);
    ASSERT_TRUE(header->dividerDragActive());
    ASSERT_TRUE(c.presenters().trackList.trackColumnHeaderResizeInteractionActive());
    f.resizeFiveTimes(c.presenters().trackList.trackTable());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.columnFitCount(), 0);

    // Released where it was pressed, so the drag ends without having moved the divider.
    QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, divider);
    ASSERT_FALSE(c.presenters().trackList.trackColumnHeaderResizeInteractionActive());
    // Only the sidebar is resized after the drag, so the one column re-fit expected below stems
    // from the burst made while the divider was held.
    f.resizeFiveTimes(c.presenters().sidebar.playlistSidebarTable());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.columnFitCount(), 1) << "the track columns stayed pending";
    EXPECT_EQ(f.sidebarFitCount(), 1);
}
