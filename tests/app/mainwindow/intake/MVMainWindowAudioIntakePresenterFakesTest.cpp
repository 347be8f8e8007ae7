// The audio intake on its own, over a started application core and the window's list presenters
// made bare (no tables built), with a stand-in window: files opened from the desktop wait for the
// window, land in the Temporary playlist once each and the newest open's first file plays; the
// launch's files stand as placeholders before the window shows; the open panel's files go to the
// selected playlist without playing. Offscreen, on the null sound device, with a private store.

#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/core/MVApplicationCore.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/intake/MVMainWindowAudioIntakePresenter.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/tracktable/MVTableListSelectionUpdate.h"

namespace fs = std::filesystem;

namespace {

using ApplicationFirst = MVTest::EnglishAppTestApplication;

std::unique_ptr<MVApplicationCore> startedCore(const fs::path& folder)
{
    MVApplicationCoreOptions options;
    options.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
    options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
    auto core = std::make_unique<MVApplicationCore>(options);
    core->start();
    return core;
}

// The window around the intake: its list presenters without their tables, the assembly it waits
// for, and what the intake asks of it.
struct StandInWindow final : ApplicationFirst,
                             MVPlaylistWorkingSetHost,
                             MVMainWindowAudioIntakeHost,
                             MVMainWindowSidebarPresenterHost,
                             MVMainWindowTrackListPresenterHost,
                             MVMainWindowPlaybackPresenterHost,
                             MVMainWindowTimelinePresenterHost {
    StandInWindow()
    {
        for (const char* name : {"A", "B", "C", "D"}) {
            MVTest::writeWavFile(
                folder / (std::string(name) + ".wav"), std::vector<float>(22050, 0.1f), 1, 22050, false);
        }
        MVTest::writeFileText(folder / "notes.txt", "not audio");
        // The track list's activations reach the sidebar as in the window.
        QObject::connect(&trackList, &MVMainWindowTrackListPresenter::playlistActivationRequested, &sidebar,
            qOverload<int64_t, bool, int64_t>(&MVMainWindowSidebarPresenter::activatePlaylistAtIndex));
        workingSet().installHost(*this);
        workingSet().loadPlaylists(
            {std::make_shared<MVPlaylist>("list", "List", false, MVPlaylistPlaybackModeSequential,
                std::vector<MVPlaylistItemPtr>{
                    MVPlaylistItem::createWithFileURL(url("D"), "D", 1, true, std::nullopt)})},
            std::nullopt);
        selection.applyProgrammaticPlaylistSelectionIndexes({1}, 1);
        workingSet().resortShownPlaylist();
        changes = workingSet().subscribe([this](const MVPlaylistChange&) { ++changeCount; });
    }
    ~StandInWindow()
    {
        termination.beginPreparing();
        intake.reset();
        workingSet().uninstallHost(*this);
        MVDrainMainQueue();
    }

    // The working set's host: the playlist shown is the sidebar's.
    int64_t workingSetSelectedPlaylistIndex() const override { return selection.selectedPlaylistIndex(); }
    MVPlaylistWorkingSet& workingSet() const { return core->workingSet(); }
    MVURL url(const std::string& name) const { return MVURL::fileURLWithPath((folder / (name + ".wav")).string()); }
    int64_t temporary() const { return workingSet().temporaryPlaylistIndex(); }
    // The names of the Temporary playlist's files.
    std::vector<std::string> temporaryFiles() const
    {
        std::vector<std::string> names;
        for (const MVPlaylistItemPtr& item : workingSet().playlistAtIndex(temporary())->items()) {
            names.push_back(item->originalURL() ? item->originalURL()->lastPathComponent() : "?");
        }
        return names;
    }
    std::vector<std::string> files(int64_t playlistIndex) const
    {
        std::vector<std::string> names;
        for (const MVPlaylistItemPtr& item : workingSet().playlistAtIndex(playlistIndex)->items()) {
            names.push_back(item->originalURL() ? item->originalURL()->lastPathComponent() : "?");
        }
        return names;
    }
    // The full interface is assembled: what waited for it runs.
    void assemble()
    {
        assembled = true;
        timeline.setInterfaceAssembled(true);
        std::vector<std::function<void()>> blocks;
        blocks.swap(afterAssembly);
        for (auto& block : blocks) {
            block();
        }
    }
    std::string playingFile() const
    {
        const MVPlaylistItemPtr item = core->playbackSession().playingItem();
        return item && item->originalURL() ? item->originalURL()->lastPathComponent() : std::string();
    }
    bool waitFor(const std::function<bool()>& predicate) { return MVWaitForDrainingMainQueue(predicate, 8000); }
    bool intakeIdle()
    {
        return waitFor([&] { return !intake->isRunning() && !playback.isLoadInFlight(); });
    }

    // The intake's host.
    QWidget* audioIntakeWindow() const override { return const_cast<QWidget*>(&window); }
    bool audioIntakeHasCompletedFullInterfaceAssembly() const override { return assembled; }
    void audioIntakePerformAfterFullInterfaceAssembly(std::function<void()> block) override
    {
        if (assembled) {
            block();
        } else {
            afterAssembly.push_back(std::move(block));
        }
    }
    void audioIntakeRefreshInterface(bool) override { }
    void audioIntakeRefreshForPlaylistChangesNow() override { }
    void audioIntakeShowError(const std::string& message) override { errors.push_back(message); }
    void audioIntakeSetPendingErrorMessage(const std::string& message) override { errors.push_back(message); }
    void audioIntakeDidPrimeNowPlayingTitle(const std::string& title) override { primedTitles.push_back(title); }
    void audioIntakeManagedOperationDidChange(bool, const std::optional<std::string>&) override { }
    void audioIntakeScheduleStoredMetadataRefresh() override { }
    void audioIntakeRevealInFileManager(const MVURL&) override { }
    void audioIntakeCancelTempoAnalysisForPlaylist(const MVPlaylist&) override { }

    // The sidebar's: a playlist presented as the window presents one.
    bool sidebarPresenterHidesDeferredContentForReveal() const override { return false; }
    QWidget* sidebarPresenterWindow() const override { return const_cast<QWidget*>(&window); }
    std::shared_ptr<MVInterfaceClock> sidebarPresenterInterfaceClock() const override { return clock; }
    void sidebarPresenterSetHoverHelpText(QWidget*, const std::optional<std::string>&) override { }
    QMenu* sidebarPresenterContextMenu() override { return nullptr; }
    void sidebarPresenterPrepareSelectionFade(QTableView*, int64_t) override { }
    void sidebarPresenterAnimateSelectionFade(QTableView*, int64_t) override { }
    void sidebarPresenterRefreshVisibleSelectionAppearance(QTableView*) override { }
    void sidebarPresenterLayoutListsForSelectionAnimation() override { }
    void sidebarPresenterPresentPlaylistSelection(const MVIndexSet& indexes, int64_t activeIndex) override
    {
        const int64_t presented = selection.applyProgrammaticPlaylistSelectionIndexes(indexes, activeIndex);
        workingSet().resortShownPlaylist();
        selection.clearProgrammaticTrackSelectionForPlaylistAtIndex(presented);
        selection.refreshSelections();
    }
    void sidebarPresenterPerformTrackListTransition(const std::function<void()>& block) override { block(); }

    // The track list's; it changes the selections through the selection presenter itself.
    bool trackListWindowWasPresented() const override { return assembled; }
    bool trackListHidesDeferredContentForReveal() const override { return false; }
    std::shared_ptr<MVInterfaceClock> trackListInterfaceClock() const override { return clock; }
    QMenu* trackListTrackContextMenu() override { return nullptr; }
    QMenu* trackListPlaylistContextMenu() override { return nullptr; }
    void trackListRefreshInterface(bool) override { }
    bool trackListImportCopiedTrackItems(const std::vector<MVPlaylistItemPtr>&, int64_t) override { return false; }

    // Playback's and the timeline's; playback reads and sets the selections itself.
    void playbackApplyGainUnlocked(bool, float) override { }
    void playbackDidLoad(const MVPlaylistItemPtr&) override { }
    void playbackRefreshInterface() override { }
    void playbackShowError(const std::string& message) override { errors.push_back(message); }
    QWidget* timelineShownMainWindow() const override { return nullptr; }
    bool timelineSeenOnScreen() const override { return true; }

    MVWindowTermination termination;
    bool assembled = false;
    std::vector<std::function<void()>> afterAssembly;
    std::vector<std::string> errors;
    std::vector<std::string> primedTitles;
    std::vector<std::pair<QWidget*, std::function<void(int, std::vector<MVURL>)>>> openPanels;
    int changeCount = 0;
    MVPlaylistChangeSubscription changes;

    fs::path folder = MVTest::makeTemporaryDirectory("morvane-intake-fakes");
    QWidget window;
    std::shared_ptr<MVTest::SteppedInterfaceClock> clock = std::make_shared<MVTest::SteppedInterfaceClock>();
    std::unique_ptr<MVApplicationCore> core = startedCore(folder);
    MVMainWindowListCoordinator coordinator{core->workingSet()};
    MVMainWindowSelectionPresenter selection{core->workingSet(), coordinator};
    MVMainWindowSidebarPresenter sidebar{*this, termination, core->workingSet(), coordinator};
    MVMainWindowTrackListPresenter trackList{*this, termination, core->workingSet(), core->playbackSession(),
        core->playlistCommands(), coordinator, selection};
    MVMainWindowTransportShuttle shuttle{*core->player(), termination};
    MVMainWindowTimelinePresenter timeline{*this, termination, shuttle, core->player(), core->playbackSession(), clock};
    MVMainWindowPlaybackPresenter playback{
        *this, termination, core->player(), core->workingSet(), core->playbackSession(), selection, timeline};
    std::unique_ptr<MVMainWindowAudioIntakePresenter> intake
        = std::make_unique<MVMainWindowAudioIntakePresenter>(*this, termination, *core, selection, playback, trackList,
            sidebar, [this](QWidget* parent, std::function<void(int, std::vector<MVURL>)> done) {
                openPanels.emplace_back(parent, std::move(done));
            });
};

} // namespace

// Files opened from the desktop wait for the window's assembly; then they enter the Temporary
// playlist once each (a file it holds already is not added again), the Temporary playlist is
// selected and the first file of the newest open plays, even when an older open lands after it
// was asked for.
TEST(MVMainWindowAudioIntakePresenterFakes, DesktopFilesWaitForTheWindowAndTheNewestOpensFirstFilePlays)
{
    StandInWindow window;
    window.intake->appendURLsToTemporaryPlaylist({window.url("B")});
    window.intake->openExternallyProvidedAudioURLs({window.url("A"), window.url("B")}, 0);
    ASSERT_TRUE(window.intakeIdle());
    EXPECT_EQ(window.temporaryFiles(), (std::vector<std::string>{"B.wav"}));
    EXPECT_EQ(window.selection.selectedPlaylistIndex(), 1);

    window.assemble();
    ASSERT_TRUE(window.waitFor([&] { return window.playingFile() == "A.wav"; })) << window.playingFile();
    EXPECT_EQ(window.temporaryFiles(), (std::vector<std::string>{"B.wav", "A.wav"}));
    EXPECT_EQ(window.selection.selectedPlaylistIndex(), window.temporary());
    EXPECT_EQ(window.core->player()->currentURL(), window.url("A"));

    // Two opens close together: only the second one's first file is loaded, and plays.
    const uint64_t loads = window.playback.loadGeneration();
    window.intake->openExternallyProvidedAudioURLs({window.url("C")}, 0);
    window.intake->openExternallyProvidedAudioURLs({window.url("B")}, 0);
    ASSERT_TRUE(window.intakeIdle());
    ASSERT_TRUE(window.waitFor([&] { return window.playingFile() == "B.wav"; })) << window.playingFile();
    // Once all that was set going has run: nothing else starts.
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(window.playingFile(), "B.wav");
    EXPECT_EQ(window.playback.loadGeneration(), loads + 1);
    EXPECT_EQ(window.temporaryFiles(), (std::vector<std::string>{"B.wav", "A.wav", "C.wav"}));
    EXPECT_TRUE(window.errors.empty());
}

// The Temporary playlist answers where each given file stands in it, in request order, adding
// only the files it lacks (one change for all of them) and leaving out what is not a file.
TEST(MVMainWindowAudioIntakePresenterFakes, TheTemporaryPlaylistTakesEachFileOnce)
{
    StandInWindow window;
    const int changesBefore = window.changeCount;
    EXPECT_EQ(window.intake->appendURLsToTemporaryPlaylist({window.url("A"), window.url("B"), window.url("A"),
                  *MVURL::URLWithString("https://example.org/x.mp3")}),
        (std::vector<int64_t>{0, 1, 0}));
    EXPECT_EQ(window.changeCount, changesBefore + 1);
    EXPECT_EQ(
        window.intake->appendURLsToTemporaryPlaylist({window.url("B"), window.url("C")}), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(window.intake->appendURLsToTemporaryPlaylist({window.url("C")}), (std::vector<int64_t>{2}));
    EXPECT_EQ(window.changeCount, changesBefore + 2);
    EXPECT_EQ(window.temporaryFiles(), (std::vector<std::string>{"A.wav", "B.wav", "C.wav"}));
    // A file that is gone stands as an unplayable entry.
    EXPECT_EQ(window.intake->appendURLsToTemporaryPlaylist({window.url("gone")}), (std::vector<int64_t>{3}));
    EXPECT_FALSE(window.workingSet().playlistAtIndex(window.temporary())->items()[3]->isPlayable());
}

// The launch's files: the first file's title stands as the now-playing title and the status line
// stays empty until the player says something; before the window shows they stand as placeholders
// in the Temporary playlist, selected, without anyone being told; once the window is assembled
// that path adds nothing.
TEST(MVMainWindowAudioIntakePresenterFakes, TheLaunchsFilesStandAsPlaceholdersBeforeTheWindowShows)
{
    StandInWindow window;
    window.intake->primeColdLaunchNowPlayingTitleWithAudioURLs(
        {*MVURL::URLWithString("https://example.org/x.mp3"), window.url("A"), window.url("B")});
    ASSERT_EQ(window.primedTitles.size(), 1u);
    EXPECT_EQ(window.intake->primedColdLaunchNowPlayingTitle(), window.primedTitles[0]);
    EXPECT_NE(window.primedTitles[0].find('A'), std::string::npos) << window.primedTitles[0];
    EXPECT_TRUE(window.intake->holdsColdLaunchPlaybackStatusPlaceholder());
    window.intake->playerDidChangeState(MVAudioPlayerStateLoaded, "");
    EXPECT_TRUE(window.intake->holdsColdLaunchPlaybackStatusPlaceholder());
    window.intake->playerDidChangeState(MVAudioPlayerStateLoaded, "Stopped.");
    EXPECT_FALSE(window.intake->holdsColdLaunchPlaybackStatusPlaceholder());

    const int changesBefore = window.changeCount;
    EXPECT_TRUE(window.intake->preloadColdLaunchExternalAudioURLsForFirstPresentation(
        {window.url("A"), window.url("B"), MVURL::fileURLWithPath((window.folder / "notes.txt").string())}));
    EXPECT_EQ(window.temporaryFiles(), (std::vector<std::string>{"A.wav", "B.wav"}));
    EXPECT_EQ(window.selection.selectedPlaylistIndex(), window.temporary());
    EXPECT_EQ(window.changeCount, changesBefore);
    EXPECT_FALSE(window.intake->preloadColdLaunchExternalAudioURLsForFirstPresentation({window.url("A")}));

    window.assemble();
    EXPECT_FALSE(window.intake->preloadColdLaunchExternalAudioURLsForFirstPresentation({window.url("C")}));
    EXPECT_EQ(window.temporaryFiles(), (std::vector<std::string>{"A.wav", "B.wav"}));
}

// The open panel opens on the window; its files go to the selected playlist and nothing plays;
// a cancelled panel adds nothing, and files none of which is audio are refused with a message.
TEST(MVMainWindowAudioIntakePresenterFakes, TheOpenPanelsFilesGoToTheSelectedPlaylistWithoutPlaying)
{
    StandInWindow window;
    window.assemble();
    struct Case {
        const char* name;
        int result;
        std::vector<std::string> files;
        std::vector<std::string> listAfter;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"cancelled", 0, {"C.wav"}, {"D.wav"}, {}},
        {"two files", 1, {"C.wav", "A.wav"}, {"D.wav", "C.wav", "A.wav"}, {}},
        {"no audio", 1, {"notes.txt"}, {"D.wav", "C.wav", "A.wav"}, {"No importable audio files were detected."}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        window.errors.clear();
        window.intake->openAudioDocument();
        ASSERT_EQ(window.openPanels.size(), 1u);
        EXPECT_EQ(window.openPanels[0].first, &window.window);
        std::vector<MVURL> urls;
        for (const std::string& file : test.files) {
            urls.push_back(MVURL::fileURLWithPath((window.folder / file).string()));
        }
        auto done = std::move(window.openPanels[0].second);
        window.openPanels.clear();
        done(test.result, urls);
        ASSERT_TRUE(window.intakeIdle());
        ASSERT_TRUE(window.waitFor([&] { return window.files(1) == test.listAfter; })) << window.files(1).size();
        EXPECT_EQ(window.errors, test.errors);
        EXPECT_EQ(window.playingFile(), "");
        EXPECT_FALSE(window.core->player()->currentURL().has_value());
    }
}
