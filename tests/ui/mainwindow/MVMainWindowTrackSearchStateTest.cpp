// The search state's pipeline: index versions, query generations that drop late answers, the
// rows carried over to a new answer, the results table's reloads and the overlay's rules.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <atomic>
#include <memory>

#include "library/MVPlaylist.h"
#include "library/MVPlaylistItem.h"
#include "platform/MVDispatch.h"
#include "support/MVTestSupport.h"
#include "ui/MVUITestApplication.h"
#include "ui/mainwindow/MVMainWindowTrackSearchState.h"

namespace {

constexpr int64_t kNotFound = MVTrackSearchNotFound;

// Builds one playlist, p1, with an item for each title. The file name is the title's index, so two
// items never share a URL even when their titles are equal.
std::vector<MVPlaylistPtr> library(const std::vector<std::string>& titles)
{
    std::vector<MVPlaylistItemPtr> items;
    for (size_t i = 0; i < titles.size(); ++i) {
        MVPlaylistItemArguments arguments;
        arguments.title = titles[i];
        arguments.duration = 200;
        items.push_back(MVPlaylistItem::createWithFileURL(
            MVURL::fileURLWithPath("/nonexistent/" + std::to_string(i) + ".flac"), arguments));
    }
    return {std::make_shared<MVPlaylist>("p1", "测试", false, MVPlaylistPlaybackModeSequential, std::move(items))};
}

// Makes count rows titled with the prefix and their index, so results(2, "ab") gives ab0 and ab1.
// The title of row 0 therefore tells a test which answer the state is holding.
std::vector<MVTrackSearchResult> results(size_t count, const std::string& prefix = "r")
{
    std::vector<MVTrackSearchResult> list;
    for (size_t i = 0; i < count; ++i) {
        list.emplace_back(prefix + std::to_string(i), "测试", "", "p1",
            MVURL::fileURLWithPath("/nonexistent/" + std::to_string(i) + ".flac"), 0, int64_t(i), true);
    }
    return list;
}

// Runs the main queue until the condition holds, with a limit of 10. Callers wrap it in
// ASSERT_TRUE, so a completion that never comes ends the test instead of hanging it.
bool runUntil(const std::function<bool()>& condition)
{
    return MVRunMainQueueUntil(condition, 10);
}

// A searcher whose answers for named queries wait until released, and that answers with as
// many results as the query's length.
struct GatedSearcher {
    // Starts at 0, so the gated query blocks until a test signals. The semaphore and the counter
    // are shared pointers because the searcher keeps its own copies, which stay valid if a failed
    // assertion ends the test and destroys this struct while a search still waits.
    std::shared_ptr<MVDispatchSemaphore> gate = std::make_shared<MVDispatchSemaphore>(0);
    std::string gatedQuery;
    std::shared_ptr<std::atomic<int>> evaluated = std::make_shared<std::atomic<int>>(0);

    // Copies gatedQuery into the searcher, so the query must be set before this call; a later
    // change has no effect. The gate and the counter stay shared with the struct, so signals and
    // counts still get through.
    MVMainWindowTrackSearchState::Searcher searcher()
    {
        return [gate = gate, gated = gatedQuery, evaluated = evaluated](
                   const MVTrackSearchIndexPtr&, const std::string& query, size_t) {
            if (query == gated) {
                // The wait is bounded, so a test that ends without signalling does not block the
                // search for good.
                gate->wait(10);
            }
            // Counted after the gate, so this is the number of searches let through, not of those
            // started. The count rises before the results are returned; tests that check a dropped
            // answer must therefore also settle the queues after seeing it.
            ++*evaluated;
            return results(query.size(), query);
        };
    }
};

} // namespace

// A row is kept only when it is at least 0 and below the count, so row 1 of 1 becomes not found.
// The signature checks change one input at a time: the number, then the results, then the query;
// each change alone must give a different signature.
TEST(MVMainWindowTrackSearchState, SanitizedRowsAndSignature)
{
    EXPECT_EQ(MVTrackSearchStateSanitizedResultRow(0, 1), 0);
    EXPECT_EQ(MVTrackSearchStateSanitizedResultRow(1, 1), kNotFound);
    EXPECT_EQ(MVTrackSearchStateSanitizedResultRow(-1, 3), kNotFound);
    const auto a = results(3);
    EXPECT_EQ(MVTrackSearchStateResultsSignature(a, 1, "q"), MVTrackSearchStateResultsSignature(a, 1, "q"));
    EXPECT_NE(MVTrackSearchStateResultsSignature(a, 1, "q"), MVTrackSearchStateResultsSignature(a, 2, "q"));
    EXPECT_NE(MVTrackSearchStateResultsSignature(a, 1, "q"), MVTrackSearchStateResultsSignature(results(2), 1, "q"));
    EXPECT_NE(MVTrackSearchStateResultsSignature(a, 1, "q"), MVTrackSearchStateResultsSignature(a, 1, "p"));
}

TEST(MVMainWindowTrackSearchState, IndexBuildsOnlyWhenOutOfDate)
{
    auto state = std::make_shared<MVMainWindowTrackSearchState>();
    EXPECT_EQ(state->trackSearchQueue()->label(), "com.morvane.player.search");
    int completions = 0;
    state->scheduleTrackSearchIndexBuildIfNeeded(library({"周末见"}), [&] { ++completions; });
    EXPECT_EQ(completions, 1) << "before the first invalidation: at once, nothing built";
    EXPECT_EQ(state->trackSearchQueuedIndexVersion(), 0u);

    // Makes the index out of date, so the next call queues a build for version 1 and its
    // completion waits for that build.
    state->invalidateTrackSearchIndexState();
    state->scheduleTrackSearchIndexBuildIfNeeded(library({"周末见"}), [&] { ++completions; });
    EXPECT_EQ(state->trackSearchQueuedIndexVersion(), 1u);
    // Already being built for this version: at once.
    state->scheduleTrackSearchIndexBuildIfNeeded(library({"周末见"}), [&] { ++completions; });
    // One completion came from the call before the invalidation and one from the repeated call.
    // The call that started the build is still owed its own, which brings the count to 3 once the
    // main queue runs.
    EXPECT_EQ(completions, 2);
    ASSERT_TRUE(runUntil([&] { return completions == 3; }));
    EXPECT_NE(state->trackSearchIndex(), nullptr);
    EXPECT_EQ(state->trackSearchBuiltIndexVersion(), 1u);
    // Zero means that no build is queued, as in the fresh state above.
    EXPECT_EQ(state->trackSearchQueuedIndexVersion(), 0u);

    // A build overtaken by another change is thrown away and does not complete.
    state->invalidateTrackSearchIndexState();
    bool overtaken = false;
    // Queued for a version that the next invalidation makes stale before the main queue has run,
    // so its result can no longer be adopted.
    state->scheduleTrackSearchIndexBuildIfNeeded(library({"a"}), [&] { overtaken = true; });
    state->invalidateTrackSearchIndexState();
    bool current = false;
    state->scheduleTrackSearchIndexBuildIfNeeded(library({"b"}), [&] { current = true; });
    ASSERT_TRUE(runUntil([&] { return current; }));
    // The newer build may complete while the stale one is still on its way. Without settling, the
    // check that the stale one never completes could pass merely by looking too early.
    ASSERT_TRUE(MVTest::settleQueues());
    EXPECT_FALSE(overtaken);
    EXPECT_EQ(state->trackSearchBuiltIndexVersion(), state->trackSearchIndexVersion());
}

TEST(MVMainWindowTrackSearchState, RealQueryFindsTheTrackAndAdoptsItsIndex)
{
    auto state = std::make_shared<MVMainWindowTrackSearchState>();
    // Marks the index out of date without scheduling a build, so the index found at the end can
    // only have come from the query itself.
    state->invalidateTrackSearchIndexState();
    bool done = false;
    // zmj are the pinyin initials of 周末见 (zhou mo jian). The other titles would be yq and qt, so
    // exactly one row may match. No searcher is set here, so the state's own one runs.
    state->queueSearchForQuery("zmj", "zmj", library({"周末见", "夜曲", "晴天"}), 32, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    ASSERT_EQ(state->trackSearchResults().size(), 1u);
    EXPECT_EQ(state->trackSearchResults()[0].title(), "周末见");
    EXPECT_NE(state->trackSearchIndex(), nullptr) << "the query's own index is kept";
    // Results are reused only for the query they answer: zm is a prefix of zmj, yet its results
    // have to be searched for.
    EXPECT_TRUE(state->canReuseResolvedResultsForNormalizedQuery("zmj"));
    EXPECT_FALSE(state->canReuseResolvedResultsForNormalizedQuery("zm"));
}

TEST(MVMainWindowTrackSearchState, EmptyQueryResolvesAtOnce)
{
    auto state = std::make_shared<MVMainWindowTrackSearchState>();
    // Rows and a selection are put in place first, so that the checks below show the empty query
    // clearing them.
    state->setTrackSearchResults(results(3));
    state->setResolvedSearchResultRow(1, true);
    bool done = false;
    state->queueSearchForQuery("  ", "", {}, 32, [&] { done = true; });
    // Checked without running the main queue: for an empty normalized query the completion is
    // called before queueSearchForQuery returns. The raw text is two spaces, so it is the
    // normalized text that decides.
    EXPECT_TRUE(done);
    EXPECT_TRUE(state->trackSearchResults().empty());
    EXPECT_EQ(state->trackSearchResolvedGeneration(), state->trackSearchGeneration());
    EXPECT_EQ(state->resolvedSelectedSearchResultRow(), kNotFound);
}

TEST(MVMainWindowTrackSearchState, OnlyTheNewestQueryIsShown)
{
    auto state = std::make_shared<MVMainWindowTrackSearchState>();
    state->invalidateTrackSearchIndexState();
    GatedSearcher gated;
    gated.gatedQuery = "a";
    state->setSearcher(gated.searcher());
    bool first = false;
    bool second = false;
    // This answer is held at the gate until the second query has completed, which forces the two
    // to arrive in the opposite order to the one they were asked in.
    state->queueSearchForQuery("a", "a", library({"x"}), 32, [&] { first = true; });
    state->queueSearchForQuery("ab", "ab", library({"x"}), 32, [&] { second = true; });
    ASSERT_TRUE(runUntil([&] { return second; }));
    // The first answer arrives last.
    gated.gate->signal();
    ASSERT_TRUE(runUntil([&] { return *gated.evaluated == 2; }));
    ASSERT_TRUE(MVTest::settleQueues());
    EXPECT_FALSE(first);
    // Two rows starting with ab0 belong to the second query. Had the late answer been taken, there
    // would be a single row titled a0.
    ASSERT_EQ(state->trackSearchResults().size(), 2u);
    EXPECT_EQ(state->trackSearchResults()[0].title(), "ab0");
}

TEST(MVMainWindowTrackSearchState, InvalidationDropsTheAnswerInFlight)
{
    auto state = std::make_shared<MVMainWindowTrackSearchState>();
    state->setTrackSearchResults(results(2, "shown"));
    GatedSearcher gated;
    gated.gatedQuery = "abc";
    state->setSearcher(gated.searcher());
    bool done = false;
    state->queueSearchForQuery("abc", "abc", library({"x"}), 32, [&] { done = true; });
    // The gate is still closed here, so the invalidation is certain to come before the answer. The
    // signal must stay after it, or the answer could be delivered first and the test would prove
    // nothing.
    state->invalidateTrackSearchIndexState();
    gated.gate->signal();
    ASSERT_TRUE(runUntil([&] { return *gated.evaluated == 1; }));
    ASSERT_TRUE(MVTest::settleQueues());
    EXPECT_FALSE(done);
    // The two rows from before the query remain: an invalidation drops the pending answer but does
    // not clear what is shown. The dropped answer would have been three rows starting with abc0.
    ASSERT_EQ(state->trackSearchResults().size(), 2u);
    EXPECT_EQ(state->trackSearchResults()[0].title(), "shown0");
}

TEST(MVMainWindowTrackSearchState, RowsCarryOverWhileTheyExist)
{
    auto state = std::make_shared<MVMainWindowTrackSearchState>();
    // The number of results is the query's length, so the queries below give four, five and then
    // three rows. Row 3 exists in the first two answers and not in the last.
    state->setSearcher(
        [](const MVTrackSearchIndexPtr&, const std::string& query, size_t) { return results(query.size()); });
    bool done = false;
    state->queueSearchForQuery("abcd", "abcd", {}, 32, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    // With false the row is selected but not activated, so the activated index stays not found.
    state->setResolvedSearchResultRow(3, false);
    EXPECT_EQ(state->resolvedSelectedSearchResultRow(), 3);
    EXPECT_EQ(state->trackSearchActivatedResultIndex(), kNotFound);

    done = false;
    state->queueSearchForQuery("abcde", "abcde", {}, 32, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(state->resolvedSelectedSearchResultRow(), 3) << "still inside five results";
    // A selection that is carried over is stamped with the new answer's generation, so it counts
    // as belonging to the rows now shown.
    EXPECT_EQ(state->trackSearchSelectedResultGeneration(), state->trackSearchGeneration());
    // The activated row takes the selected one.
    EXPECT_EQ(state->resolvedActivatedSearchResultRowAllowingFirstResult(false), 3);

    done = false;
    state->queueSearchForQuery("abc", "abc", {}, 32, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    // Three results have rows 0 to 2, so row 3 is dropped rather than moved to the last row, and
    // its generation goes back to 0.
    EXPECT_EQ(state->resolvedSelectedSearchResultRow(), kNotFound);
    EXPECT_EQ(state->trackSearchSelectedResultGeneration(), 0u);
    EXPECT_EQ(state->resolvedActivatedSearchResultRowAllowingFirstResult(false), kNotFound);
    // The first row is only a fallback for when nothing is selected. With row 2 selected below,
    // the same call gives 2, and with no results at all it gives not found.
    EXPECT_EQ(state->resolvedActivatedSearchResultRowAllowingFirstResult(true), 0);

    state->captureSelectionFromResultsTableSelectionIndexes({2});
    EXPECT_EQ(state->resolvedActivatedSearchResultRowAllowingFirstResult(true), 2);
    state->captureSelectionFromResultsTableSelectionIndexes({});
    EXPECT_EQ(state->resolvedSelectedSearchResultRow(), kNotFound);
    state->setTrackSearchResults({});
    EXPECT_EQ(state->resolvedActivatedSearchResultRowAllowingFirstResult(true), kNotFound);
}

TEST(MVMainWindowTrackSearchState, TableReloadsOncePerAnswerAndFollowsTheSelection)
{
    MVTest::uiTestApplication();
    auto state = std::make_shared<MVMainWindowTrackSearchState>();
    QTableView table;
    // Five rows to match the five results set below, so that row 2 can be selected in the table.
    QStandardItemModel model(5, 1);
    table.setModel(&model);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    state->trackSearchResultsTableView = &table;
    int reloads = 0;
    QObject::connect(state.get(), &MVMainWindowTrackSearchState::resultsTableNeedsReload, [&] { ++reloads; });
    state->setTrackSearchResults(results(5));
    EXPECT_TRUE(state->applyResultsPresentationIfNeeded());
    // Nothing has changed since the call before, so there is no second reload and the signal count
    // stays at 1.
    EXPECT_FALSE(state->applyResultsPresentationIfNeeded());
    EXPECT_EQ(reloads, 1);
    // Forces a reload although the results are the same, which takes the count to 2.
    state->markResultsTableNeedsReload();
    EXPECT_TRUE(state->reloadResultsTableIfNeeded());
    EXPECT_EQ(reloads, 2);

    int selectionChanges = 0;
    // Connected only after the reloads, so the count covers nothing but the selection calls that
    // follow.
    QObject::connect(table.selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++selectionChanges; });
    state->setResolvedSearchResultRow(2, true);
    state->syncResultsTableSelectionFromState();
    EXPECT_TRUE(table.selectionModel()->isRowSelected(2, {}));
    state->syncResultsTableSelectionFromState();
    EXPECT_EQ(selectionChanges, 1) << "an equal selection is left untouched";
    state->clearResolvedSearchResultSelection();
    state->syncResultsTableSelectionFromState();
    EXPECT_FALSE(table.selectionModel()->hasSelection());
}

// The height follows the number of results but never exceeds the room available: six and nine rows
// both stop at 260, and nine rows in a room of 100 get 100. With no results it equals the 44
// passed in. Half a point of room is too little to show anything, and an unresolved query stays
// hidden even though it has three results.
TEST(MVTrackSearchOverlay, PlanHeights)
{
    struct Case {
        const char* name;
        size_t results;
        double available;
        bool resolved;
        bool show;
        double height;
    };
    for (const Case& c : {Case{"one result", 1, 260, true, true, 52}, Case{"nine results", 9, 260, true, true, 260},
             Case{"six results", 6, 260, true, true, 260}, Case{"no results", 0, 260, true, true, 44},
             Case{"little room", 9, 100, true, true, 100}, Case{"no room", 3, 0.5, true, false, 0},
             Case{"answer still running", 3, 260, false, false, 0}}) {
        SCOPED_TRACE(c.name);
        const MVTrackSearchPresentationPlan plan = MVTrackSearchPresentationPlanFor(
            MVTrackSearchPresentationContext(true, c.resolved, true, true, c.available), c.results, 44);
        EXPECT_EQ(plan.shouldShowOverlay, c.show);
        EXPECT_EQ(plan.shouldInstallEventMonitor, c.show);
        EXPECT_EQ(plan.targetHeight, c.height);
        // Results or empty label is decided by the count alone, even while the overlay is hidden:
        // the case with no room has three results and still expects true here.
        EXPECT_EQ(plan.shouldShowResults, c.results > 0);
        EXPECT_EQ(plan.shouldShowEmptyLabel, c.results == 0);
    }
    // Without a query nothing shows, whatever else holds.
    const MVTrackSearchPresentationPlan none
        = MVTrackSearchPresentationPlanFor(MVTrackSearchPresentationContext(false, true, true, true, 260), 3, 44);
    EXPECT_FALSE(none.shouldShowOverlay);
    EXPECT_FALSE(none.shouldShowEmptyLabel);
    // Unusable sizes are clamped: negative room becomes 0, and the content width of an empty
    // rectangle becomes 1.
    EXPECT_EQ(MVTrackSearchPresentationContext(true, true, true, true, -5).availableOverlayHeight, 0);
    EXPECT_EQ(MVTrackSearchOverlayLayout(QRectF(), 0.5, -3).tableContentWidth, 1);
}

TEST(MVTrackSearchOverlay, PlacementOnScreen)
{
    const QRectF screen(0, 0, 1280, 800);
    const QRectF anchor(30, 100, 234, 34);
    // The field ends at 134 and the overlay starts 8 lower, at 142; its width is raised from 234
    // to 420. For the field at 700, a place below would run from 742 to 794, only 6 from the
    // screen's bottom, so it goes above: 700 - 8 - 52 = 640. At the right edge, 1280 - 14 - 420
    // gives 846.
    EXPECT_EQ(MVTrackSearchOverlayScreenRect(anchor, screen, 52, 44), QRectF(30, 142, 420, 52));
    // Near the bottom: above the field.
    EXPECT_EQ(MVTrackSearchOverlayScreenRect(QRectF(30, 700, 234, 34), screen, 52, 44), QRectF(30, 640, 420, 52));
    // Near the right edge: moved left to keep 14 points.
    EXPECT_EQ(MVTrackSearchOverlayScreenRect(QRectF(1000, 100, 234, 34), screen, 52, 44).left(), 846);
    // A wide anchor gives a wide overlay, never wider than the screen less 28.
    EXPECT_EQ(MVTrackSearchOverlayScreenRect(QRectF(30, 100, 600, 34), screen, 52, 44).width(), 600);
    // 1280 less 14 on each side leaves 1252.
    EXPECT_EQ(MVTrackSearchOverlayScreenRect(QRectF(0, 100, 2000, 34), screen, 52, 44).width(), 1252);
    // Right to left it ends with the field's right edge, and is kept 14 from the screen's left.
    EXPECT_EQ(MVTrackSearchOverlayScreenRect(QRectF(1000, 100, 234, 34), screen, 52, 44, Qt::RightToLeft),
        QRectF(814, 142, 420, 52));
    // The field's right edge is at 264, so a width of 420 would start at -156; the left edge is
    // moved to 14.
    EXPECT_EQ(MVTrackSearchOverlayScreenRect(anchor, screen, 52, 44, Qt::RightToLeft).left(), 14);
    // There is far more than 260 free below the field, so 260 is the upper limit; without an
    // anchor the same value is given.
    EXPECT_EQ(MVTrackSearchAvailableOverlayHeight(anchor, screen), 260);
    EXPECT_EQ(MVTrackSearchAvailableOverlayHeight(std::nullopt, screen), 260);
    // The field runs from 20 to 780, which leaves 20 above and 20 below. Less the gap of 8 that is
    // 12, under the 14 kept from the screen's edge, so the height is 0 rather than negative.
    EXPECT_EQ(MVTrackSearchAvailableOverlayHeight(QRectF(0, 20, 200, 760), screen), 0);
}
