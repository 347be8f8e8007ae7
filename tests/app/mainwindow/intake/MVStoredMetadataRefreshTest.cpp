// The stored-metadata refresh on its own, with a scheduler that holds the debounced blocks: a
// burst of requests (asked for, on activation or on a mount change) refreshes once, and after
// the shutdown nothing waiting runs and nothing more is scheduled.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "app/MVAppTestApplication.h"
#include "app/core/MVApplicationCore.h"
#include "app/mainwindow/intake/MVStoredMetadataRefresh.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

struct HeldBlock {
    double seconds;
    std::function<void()> block;
};

struct Fixture {
    fs::path folder = MVTest::makeTemporaryDirectory("morvane-stored-metadata");
    MVApplicationCore core{[this] {
        MVApplicationCoreOptions options;
        options.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        return options;
    }()};
    std::vector<HeldBlock> held;
    std::unique_ptr<MVStoredMetadataRefresh> refresh;

    Fixture()
    {
        MVTest::appTestApplication();
        core.start();
        refresh = std::make_unique<MVStoredMetadataRefresh>(
            core, nullptr, MVWorkingSetMetadataResolverHooks{}, [this](double seconds, std::function<void()> block) {
                held.push_back({seconds, std::move(block)});
            });
    }
    ~Fixture()
    {
        refresh.reset();
        core.stop();
        fs::remove_all(folder);
    }
    // Runs the blocks held so far, in the order they were scheduled.
    void runHeld()
    {
        for (HeldBlock& block : std::exchange(held, {})) {
            block.block();
        }
    }
};

} // namespace

TEST(MVStoredMetadataRefresh, ABurstOfRequestsRefreshesOnceWithTheCoresResolver)
{
    Fixture f;
    EXPECT_EQ(f.refresh->metadataResolver(), f.core.metadataResolver().get());
    ASSERT_NE(f.refresh->metadataResolver(), nullptr);

    // Asked for, on activation and on a mount change: each is debounced, the newest wins.
    QSignalSpy moved(f.refresh.get(), &MVStoredMetadataRefresh::fileLocationsMayHaveChanged);
    f.refresh->startWatching();
    f.refresh->scheduleRefresh(0);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    emit qApp->applicationStateChanged(Qt::ApplicationInactive); // asks for nothing
    f.refresh->volumesDidChange();
    EXPECT_EQ(moved.count(), 1);
    ASSERT_EQ(f.held.size(), 3u);
    EXPECT_EQ(f.held[0].seconds, 0.0);
    EXPECT_EQ(f.held[1].seconds, MVStoredMetadataRefresh::kDebounceSeconds);
    EXPECT_EQ(f.held[2].seconds, MVStoredMetadataRefresh::kDebounceSeconds);
    EXPECT_EQ(f.refresh->refreshCount(), 0u);
    f.runHeld();
    EXPECT_EQ(f.refresh->refreshCount(), 1u);

    // A refresh asked for at once runs at once; nothing was loading.
    f.refresh->refreshNow();
    f.refresh->playlistsDidLoad();
    EXPECT_EQ(f.refresh->refreshCount(), 2u);
}

TEST(MVStoredMetadataRefresh, AfterTheShutdownNothingWaitingRunsAndNothingIsScheduled)
{
    Fixture f;
    f.refresh->startWatching();
    f.refresh->scheduleRefresh(MVStoredMetadataRefresh::kDebounceSeconds);
    f.refresh->shutdown();
    f.runHeld();
    EXPECT_EQ(f.refresh->refreshCount(), 0u);

    f.refresh->scheduleRefresh(0);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    f.refresh->startWatching(); // watches nothing again
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(f.held.empty());
    f.refresh->shutdown(); // again: nothing more
    EXPECT_TRUE(f.held.empty());
}
