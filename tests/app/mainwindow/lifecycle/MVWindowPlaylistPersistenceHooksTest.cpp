// What the playlist persistence asks of the window is answered by the parts that know, each held
// weakly: the termination state says whether the window ends (and a window gone has ended), the
// search state builds its index over the working set's playlists, the error sheets take a store's
// error; a part gone answers nothing and nothing breaks.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/commands/MVMainWindowErrorSheetPresenter.h"
#include "app/mainwindow/lifecycle/MVWindowPlaylistPersistenceHooks.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "library/MVPlaylist.h"
#include "platform/MVURL.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/mainwindow/MVMainWindowTrackSearchState.h"

namespace {

struct Parts {
    Parts()
    {
        MVTest::appTestApplication();
        std::vector<MVPlaylistItemPtr> items{MVPlaylistItem::createWithFileURL(
            MVURL::fileURLWithPath("/music/night.flac"), "Night", 0, true, std::nullopt)};
        (void)workingSet.loadPlaylists(
            {std::make_shared<MVPlaylist>("p", "P", false, MVPlaylistPlaybackModeSequential, std::move(items))},
            std::nullopt);
    }
    MVPlaylistPersistenceHooks hooks()
    {
        return MVWindowPlaylistPersistenceHooks(*termination, workingSet, search, *errorSheets);
    }

    std::unique_ptr<MVWindowTermination> termination = std::make_unique<MVWindowTermination>();
    MVPlaylistWorkingSet workingSet;
    std::shared_ptr<MVMainWindowTrackSearchState> search = std::make_shared<MVMainWindowTrackSearchState>();
    // No window: an error shown waits as the pending one.
    std::unique_ptr<MVMainWindowErrorSheetPresenter> errorSheets
        = std::make_unique<MVMainWindowErrorSheetPresenter>(*termination, nullptr, nullptr, nullptr);
};

} // namespace

TEST(MVWindowPlaylistPersistenceHooks, TheWindowEndsWhenItsTerminationBeginsOrOnceItIsGone)
{
    Parts parts;
    const MVPlaylistPersistenceHooks hooks = parts.hooks();
    ASSERT_TRUE(hooks.preparingForTermination);
    EXPECT_FALSE(hooks.preparingForTermination());
    EXPECT_TRUE(parts.termination->beginPreparing());
    EXPECT_TRUE(hooks.preparingForTermination());

    Parts other;
    const MVPlaylistPersistenceHooks later = other.hooks();
    other.errorSheets.reset();
    other.termination.reset();
    EXPECT_TRUE(later.preparingForTermination());
}

TEST(MVWindowPlaylistPersistenceHooks, AfterASaveTheSearchIndexIsBuiltOverTheWorkingSetsPlaylists)
{
    Parts parts;
    const MVPlaylistPersistenceHooks hooks = parts.hooks();
    ASSERT_TRUE(hooks.scheduleTrackSearchIndexBuildIfNeeded);
    // The playlists changed since the last index.
    parts.search->invalidateTrackSearchIndexState();
    ASSERT_EQ(parts.search->trackSearchBuiltIndexVersion(), 0u);
    hooks.scheduleTrackSearchIndexBuildIfNeeded();
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return parts.search->trackSearchIndex() != nullptr; }, 20000));
    EXPECT_EQ(parts.search->trackSearchBuiltIndexVersion(), parts.search->trackSearchIndexVersion());
    // The one track of the working set's playlists, the Temporary playlist being empty.
    EXPECT_EQ(parts.search->trackSearchIndex()->documents().size(), 1u);

    // The search gone: nothing is built and nothing breaks.
    Parts gone;
    const MVPlaylistPersistenceHooks later = gone.hooks();
    gone.search->invalidateTrackSearchIndexState();
    gone.search.reset();
    later.scheduleTrackSearchIndexBuildIfNeeded();
}

TEST(MVWindowPlaylistPersistenceHooks, AStoresErrorGoesToTheErrorSheetsWhileTheyAreThere)
{
    Parts parts;
    const MVPlaylistPersistenceHooks hooks = parts.hooks();
    ASSERT_TRUE(hooks.showError);
    hooks.showError("The playlists could not be saved.");
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return parts.errorSheets->pendingErrorMessage().has_value(); }, 5000));
    EXPECT_EQ(*parts.errorSheets->pendingErrorMessage(), "The playlists could not be saved.");
    parts.errorSheets.reset();
    hooks.showError("Again.");
}
