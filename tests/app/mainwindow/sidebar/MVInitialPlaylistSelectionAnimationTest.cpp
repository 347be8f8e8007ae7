// The start-up fade of the Temporary playlist's sidebar row, with fake controller hooks and a
// scheduler the test runs by hand.

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "app/mainwindow/sidebar/MVInitialPlaylistSelectionAnimation.h"
#include "platform/MVNotFound.h"

namespace {

// Steps the fade by hand: the hook object holds the state the animation asks about and records
// what it is told to do, while the queue holds its delayed attempts until a test runs them. A test
// prepares, schedules and then runs blocks one at a time, changing the hooks in between to play
// out what happens during a delay. An attempt that finds the row off screen queues the next one
// itself, so draining the queue goes through the whole series. The pending style, the recorded
// rows and the refresh count then show whether the series ended in a fade or a drop.
struct FakeHooks : MVInitialPlaylistSelectionAnimationHooks {
    int64_t temporary = 0;
    int64_t selected = 0;
    // Both sets start on row 0, in line with `temporary` and `selected`, so an untouched instance
    // describes a start at which the fade may run.
    std::set<int64_t> coordinator{0};
    std::set<int64_t> sidebarRows{0};
    bool onScreen = true;
    bool terminating = false;
    // Starts at -1, which no test expects, so a later 0 proves that the animation wrote it.
    int64_t style = -1;
    std::vector<int64_t> prepared;
    std::vector<int64_t> animated;
    int refreshes = 0;
    int layouts = 0;

    int64_t temporaryPlaylistIndex() const override { return temporary; }
    int64_t selectedPlaylistIndex() const override { return selected; }
    std::set<int64_t> playlistCoordinatorSelection() const override { return coordinator; }
    std::set<int64_t> sidebarSelectedRows() const override { return sidebarRows; }
    void setSidebarPendingSelectionAnimationStyle(int64_t value) override { style = value; }
    bool sidebarRowIsOnScreen(int64_t) const override { return onScreen; }
    bool preparingForTermination() const override { return terminating; }
    bool hasContentView() const override { return true; }
    void layoutContentForSelectionAnimation() override { ++layouts; }
    void prepareSelectionFade(int64_t row) override { prepared.push_back(row); }
    void animateSelectionFade(int64_t row) override { animated.push_back(row); }
    void refreshVisibleSelectionAppearance() override { ++refreshes; }
};

// The scheduler captures this object's address, so the queue must stay in place while an animation
// can still schedule. The tests declare it before the animation, which makes it go last.
struct Queue {
    std::deque<std::pair<double, std::function<void()>>> blocks;
    MVInitialPlaylistSelectionAnimation::Scheduler scheduler()
    {
        return [this](double seconds, std::function<void()> block) { blocks.emplace_back(seconds, std::move(block)); };
    }
    bool runNext()
    {
        if (blocks.empty()) {
            return false;
        }
        // The block leaves the deque before it is called: an attempt may queue its successor, and
        // `blocks` then holds just what is still to run.
        auto block = std::move(blocks.front().second);
        blocks.pop_front();
        block();
        return true;
    }
};

} // namespace

TEST(MVInitialPlaylistSelectionAnimation, RowOnScreenFadesAtTheFirstAttempt)
{
    auto hooks = std::make_shared<FakeHooks>();
    Queue queue;
    MVInitialPlaylistSelectionAnimation animation(hooks, queue.scheduler());
    animation.prepareIfNeeded();
    EXPECT_EQ(hooks->style, 2);
    EXPECT_EQ(hooks->prepared, (std::vector<int64_t>{0}));
    EXPECT_TRUE(animation.shouldHoldInPreparedStateForRow(0));
    EXPECT_FALSE(animation.shouldHoldInPreparedStateForRow(1));
    EXPECT_DOUBLE_EQ(animation.programmaticTrackSelectionLeadInDelay(), 0.08);

    animation.scheduleRetry();
    animation.scheduleRetry(); // at most one queued
    ASSERT_EQ(queue.blocks.size(), 1u);
    EXPECT_DOUBLE_EQ(queue.blocks.front().first, 0.08);
    EXPECT_TRUE(animation.startScheduled());
    // One run is enough as the row shows: it lays out once, fades row 0, puts the style back from
    // 2 to 0 and queues nothing further.
    queue.runNext();
    EXPECT_EQ(hooks->layouts, 1);
    EXPECT_EQ(hooks->animated, (std::vector<int64_t>{0}));
    EXPECT_EQ(hooks->style, 0);
    EXPECT_FALSE(animation.pending());
    EXPECT_FALSE(animation.startScheduled());
    EXPECT_EQ(animation.programmaticTrackSelectionLeadInDelay(), 0);
    EXPECT_FALSE(animation.shouldHoldInPreparedStateForRow(0));
    EXPECT_TRUE(queue.blocks.empty());
}

TEST(MVInitialPlaylistSelectionAnimation, AnotherPlaylistSelectedDropsIt)
{
    auto hooks = std::make_shared<FakeHooks>();
    Queue queue;
    MVInitialPlaylistSelectionAnimation animation(hooks, queue.scheduler());
    animation.prepareIfNeeded();
    animation.scheduleRetry();
    // The selection moves while the attempt is already waiting, so it is the attempt itself that
    // must notice that playlist 2 has replaced 0.
    hooks->selected = 2;
    hooks->coordinator = {2};
    queue.runNext();
    EXPECT_FALSE(animation.pending());
    EXPECT_TRUE(hooks->animated.empty());
    EXPECT_EQ(hooks->style, 0);
    EXPECT_EQ(hooks->refreshes, 1);

    // Not valid already at preparation: dropped there.
    auto missing = std::make_shared<FakeHooks>();
    // Without a Temporary playlist the preparation settles everything on its own: the style goes
    // from -1 to 0, and no block has to run.
    missing->temporary = MVNotFound;
    MVInitialPlaylistSelectionAnimation none(missing, queue.scheduler());
    none.prepareIfNeeded();
    EXPECT_FALSE(none.pending());
    EXPECT_EQ(missing->style, 0);
    EXPECT_TRUE(missing->prepared.empty());
}

TEST(MVInitialPlaylistSelectionAnimation, ARowThatNeverShowsIsDroppedAfter25Attempts)
{
    auto hooks = std::make_shared<FakeHooks>();
    hooks->onScreen = false;
    Queue queue;
    MVInitialPlaylistSelectionAnimation animation(hooks, queue.scheduler());
    animation.prepareIfNeeded();
    animation.scheduleRetry();
    int runs = 0;
    while (queue.runNext()) {
        ++runs;
        // Stops the test if attempts keep queueing one another without end, where the loop would
        // otherwise hang.
        ASSERT_LE(runs, 100);
    }
    EXPECT_EQ(runs, 25);
    EXPECT_FALSE(animation.pending());
    EXPECT_TRUE(hooks->animated.empty());
    EXPECT_EQ(hooks->style, 0);
    EXPECT_EQ(hooks->refreshes, 1);

    // The row shows up in time: attempts continue until it does.
    auto late = std::make_shared<FakeHooks>();
    late->onScreen = false;
    MVInitialPlaylistSelectionAnimation later(late, queue.scheduler());
    later.prepareIfNeeded();
    later.scheduleRetry();
    // Five misses stay well under the limit of 25, so the sixth attempt still finds the fade
    // pending. The first animation left the shared queue empty, so these blocks are all this
    // one's.
    for (int attempt = 0; attempt < 5; ++attempt) {
        queue.runNext();
    }
    EXPECT_TRUE(later.pending());
    late->onScreen = true;
    queue.runNext();
    EXPECT_EQ(late->animated, (std::vector<int64_t>{0}));
}

TEST(MVInitialPlaylistSelectionAnimation, TerminationAndAGoneControllerStopTheAttempts)
{
    auto hooks = std::make_shared<FakeHooks>();
    Queue queue;
    MVInitialPlaylistSelectionAnimation animation(hooks, queue.scheduler());
    // Set before scheduling, so the request itself is refused and no block is queued; clearing the
    // flag below lets the same call through.
    hooks->terminating = true;
    animation.scheduleRetry();
    EXPECT_TRUE(queue.blocks.empty());
    hooks->terminating = false;
    animation.scheduleRetry();
    // With live hooks this attempt would fade row 0 and end the pending state. That `pending()`
    // stays true shows that the animation does not keep the hooks alive and that the block gives
    // up without them.
    hooks.reset();
    EXPECT_TRUE(queue.runNext()); // does nothing
    EXPECT_TRUE(animation.pending());
}
