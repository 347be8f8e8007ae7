// The window's refresh after playlist changes: at once when a batch ends, else once on the next
// turn of the main queue however many changes came; the selections before the panels; a full
// refresh or a refresh of the selections made meanwhile takes the place of what it showed.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/MVAppTestApplication.h"
#include "app/mainwindow/tracklist/MVInterfaceRefreshCoalescer.h"
#include "library/MVPlaylist.h"
#include "platform/MVDispatch.h"
#include "tracklist/MVPlaylistWorkingSet.h"

namespace {

// What the coalescer asked for, in order: "S" the selections, "I" the panels, "|" the start of a
// turn of the main queue (its posted work run).
struct Recorded {
    explicit Recorded(MVInterfaceRefreshCoalescer& coalescer)
    {
        QObject::connect(&coalescer, &MVInterfaceRefreshCoalescer::selectionsRefreshNeeded, [this] { log += "S"; });
        QObject::connect(&coalescer, &MVInterfaceRefreshCoalescer::interfaceRefreshNeeded, [this] { log += "I"; });
    }
    void turn()
    {
        log += "|";
        MVDrainMainQueue();
    }
    std::string log;
};

} // namespace

TEST(MVInterfaceRefreshCoalescer, RefreshesOncePerBatchOrTurnWithTheSelectionsFirst)
{
    MVTest::appTestApplication();
    MVDrainMainQueue();
    // Steps: "p" a change asks for the panels, "s" for the selections too; "d" changes delivered,
    // "b" delivered as a batch ends; "f" the window refreshed in full, "r" the selections
    // refreshed; "n" the refresh asked for now; "x" what is pending discarded; "t" a turn.
    const struct {
        const char* name;
        const char* steps;
        const char* expected;
    } cases[] = {
        {"a batch's end refreshes at once", "sbt", "SI|"},
        {"single changes refresh once on the next turn", "pdpdpdt", "|I"},
        {"the selections go first whichever change asked for them", "psdpdt", "|SI"},
        {"a turn after the refresh schedules a new one", "pdtpdt", "|I|I"},
        {"a full refresh meanwhile shows what asked only for the panels", "pdft", "|"},
        {"a full refresh does not put the selections right", "sdft", "|SI"},
        {"a refresh of the selections meanwhile leaves the panels", "sdrt", "|I"},
        {"a full refresh before the selections were put right leaves the panels", "sdfrt", "|I"},
        {"a delivery with nothing asked refreshes nothing", "bdt", "|"},
        {"the refresh asked for now takes the turn's place", "pdnt", "I|"},
        {"what is discarded is not refreshed", "sdxt", "|"},
        {"a batch's end takes the scheduled refresh's place", "pdsbt", "SI|"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        MVInterfaceRefreshCoalescer coalescer;
        Recorded recorded(coalescer);
        for (const char* step = test.steps; *step != '\0'; ++step) {
            switch (*step) {
            case 'p':
                coalescer.requestRefresh(false);
                break;
            case 's':
                coalescer.requestRefresh(true);
                break;
            case 'd':
                coalescer.changesDelivered(false);
                break;
            case 'b':
                coalescer.changesDelivered(true);
                break;
            case 'f':
                coalescer.interfaceDidRefresh();
                break;
            case 'r':
                coalescer.selectionsDidRefresh();
                break;
            case 'n':
                coalescer.refreshNow();
                break;
            case 'x':
                coalescer.discardPending();
                break;
            case 't':
                recorded.turn();
                break;
            default:
                FAIL() << *step;
            }
        }
        EXPECT_EQ(recorded.log, test.expected);
        EXPECT_FALSE(coalescer.isRefreshPending());
    }
}

TEST(MVInterfaceRefreshCoalescer, ARefreshScheduledByACoalescerGoneRunsNothing)
{
    MVTest::appTestApplication();
    MVDrainMainQueue();
    std::string log;
    {
        MVInterfaceRefreshCoalescer coalescer;
        QObject::connect(&coalescer, &MVInterfaceRefreshCoalescer::interfaceRefreshNeeded, [&log] { log += "I"; });
        coalescer.requestRefresh(false);
        coalescer.changesDelivered(false);
    }
    EXPECT_GE(MVDrainMainQueue(), 1u);
    EXPECT_EQ(log, "");
}

// A player's report asking for the whole window (an unload inside a delete) waits for the
// playlists' change being made, whose one refresh shows it; outside a change it refreshes at once.
TEST(MVInterfaceRefreshCoalescer, AWindowRefreshAskedForWhileChangesAreHeldWaitsForTheirOneRefresh)
{
    MVTest::appTestApplication();
    MVDrainMainQueue();
    MVPlaylistWorkingSet workingSet;
    auto playlist = std::make_shared<MVPlaylist>(
        "list", "List", false, MVPlaylistPlaybackModeSequential, std::vector<MVPlaylistItemPtr>{});
    workingSet.insertPlaylist(playlist, 0);
    MVInterfaceRefreshCoalescer coalescer;
    coalescer.followWorkingSet(workingSet);
    Recorded recorded(coalescer);

    coalescer.requestInterfaceRefresh();
    EXPECT_EQ(recorded.log, "I");
    {
        MVPlaylistChangeBatch batch(workingSet);
        coalescer.requestInterfaceRefresh();
        EXPECT_EQ(recorded.log, "II"); // a batch that holds no change yet
        ASSERT_TRUE(workingSet.renamePlaylist(*playlist, "Renamed"));
        coalescer.requestInterfaceRefresh();
        coalescer.requestInterfaceRefresh();
        EXPECT_EQ(recorded.log, "II");
    }
    coalescer.changesDelivered(true);
    EXPECT_EQ(recorded.log, "III");
    recorded.turn();
    EXPECT_EQ(recorded.log, "III|");
}
