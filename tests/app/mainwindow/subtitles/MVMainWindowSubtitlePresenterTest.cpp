// The main window's subtitle presenter: a track follows its bound or sidecar file, drops bind a file to
// the playing or selected track, the cue for the playback time reaches the subtitle window once
// per change, and stale parses are dropped. Offscreen, on the null sound device.

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <system_error>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/subtitles/MVMainWindowSubtitlePresenter.h"
#include "app/mainwindow/subtitles/MVSubtitleTrackKeys.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "library/MVSubtitleAssociationStore.h"
#include "library/MVSubtitleDocument.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"
#include "ui/video/MVSubtitleDisplayView.h"
#include "ui/video/MVSubtitleWindowController.h"
#include "ui/video/MVVideoOverlayBand.h"

namespace fs = std::filesystem;

namespace {

struct SubtitleFixture {
    SubtitleFixture()
    {
        MVTest::appTestApplication();
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        folder = MVTest::makeTemporaryDirectory("morvane-subtitles");
        for (const char* name : {"A", "B", "C"}) {
            MVTest::writeWavFile(
                folder / (std::string(name) + ".wav"), std::vector<float>(22050 * 6, 0.1f), 1, 22050, false);
        }
        srt(folder / "A.srt", "one", "two");
        srt(folder / "B.srt", "bee", "bee two");
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        std::vector<MVPlaylistItemPtr> items;
        for (const char* name : {"A", "B", "C"}) {
            items.push_back(MVPlaylistItem::createWithFileURL(
                MVURL::fileURLWithPath((folder / (std::string(name) + ".wav")).string()), name, 6, true, std::nullopt));
        }
        std::vector<MVPlaylistPtr> stored{
            std::make_shared<MVPlaylist>("list", "List", false, MVPlaylistPlaybackModeSequential, items)};
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.alertPresenter = [this](const std::string& title, const std::string&) { alerts.push_back(title); };
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        controller = MVMakeMainWindowController(options);
        controller->showWindowAndActivate();
        EXPECT_TRUE(waitFor([&] { return controller->hasCompletedFullInterfaceAssembly(); }));
    }
    ~SubtitleFixture()
    {
        controller.reset();
        MVDrainMainQueue();
        MVSubtitleAssociationStore::sharedStore().removeSubtitleAssociationForTrackAssociationKeys(keysOf("A"));
        MVSubtitleAssociationStore::sharedStore().removeSubtitleAssociationForTrackAssociationKeys(keysOf("B"));
        MVSubtitleAssociationStore::sharedStore().removeSubtitleAssociationForTrackAssociationKeys(keysOf("C"));
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }
    static void srt(const fs::path& path, const std::string& first, const std::string& second)
    {
        MVTest::writeFileText(path,
            "1\n00:00:00,000 --> 00:00:02,000\n" + first + "\n\n2\n00:00:03,000 --> 00:00:05,000\n" + second + "\n");
    }
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 5000)
    {
        return MVWaitForDrainingMainQueue(predicate, milliseconds);
    }
    MVMainWindowController& c() { return *controller; }
    MVMainWindowSubtitlePresenter& s() { return controller->presenters().subtitles; }
    int64_t list() const { return 1; } // after the Temporary playlist
    MVPlaylistItemPtr item(int64_t index)
    {
        return c().core().workingSet().trackAtIndexInPlaylistAtIndex(index, list());
    }
    std::vector<std::string> keysOf(const std::string& name) { return {(folder / (name + ".wav")).string()}; }
    bool load(int64_t index)
    {
        const uint64_t before = c().presenters().playback.loadGeneration();
        c().presenters().playback.playTrackAtIndex(index, list(), false);
        return c().presenters().playback.loadGeneration() != before && waitFor([&] {
            return c().presenters().playback.lastAppliedLoadGeneration() == c().presenters().playback.loadGeneration();
        });
    }
    std::string windowText()
    {
        return s().subtitleWindowController() != nullptr
            ? s().subtitleWindowController()->displayView()->subtitleText().toStdString()
            : std::string("<no window>");
    }

    fs::path folder;
    std::vector<std::string> alerts;
    std::unique_ptr<MVMainWindowController> controller;
};

} // namespace

TEST(MVMainWindowSubtitlePresenter, TheCueOfThePlaybackTimeReachesTheWindowOncePerChange)
{
    SubtitleFixture f;
    EXPECT_EQ(f.s().resolvedPlaybackTimeForSubtitlePresentation(), 0); // no media
    ASSERT_TRUE(f.load(0));
    ASSERT_TRUE(f.waitFor([&] { return f.s().activeSubtitleDocument() != nullptr; }));
    EXPECT_EQ(f.s().activeSubtitleFileURL()->lastPathComponent(), "A.srt");
    ASSERT_NE(f.s().subtitleWindowController(), nullptr);
    EXPECT_TRUE(f.s().subtitleWindowController()->window()->isVisible());
    EXPECT_EQ(f.windowText(), "one");

    const struct {
        double time;
        const char* text;
        int64_t cue;
    } steps[] = {{0.0, "one", 0}, {1.99, "one", 0}, {2.0, "", MVNotFound}, {2.5, "", MVNotFound}, {3.0, "two", 1},
        {5.0, "", MVNotFound}, {-1, "", MVNotFound}, {NAN, "", MVNotFound}};
    for (const auto& step : steps) {
        f.s().refreshSubtitlePresentationForPlaybackTime(step.time);
        EXPECT_EQ(f.windowText(), step.text) << step.time;
        EXPECT_EQ(f.s().activeSubtitleDisplayedCueIndex(), step.cue) << step.time;
    }
    // The same time again does not touch the window.
    f.s().refreshSubtitlePresentationForPlaybackTime(3.0);
    int presented = 0;
    const QMetaObject::Connection counting = QObject::connect(
        &f.s(), &MVMainWindowSubtitlePresenter::presentedSubtitleText, [&presented] { ++presented; });
    f.s().refreshSubtitlePresentationForPlaybackTime(3.0);
    f.s().refreshSubtitlePresentationForPlaybackTime(3.5);
    EXPECT_EQ(presented, 0);
    QObject::disconnect(counting);

    // Not playing: the last known time (a seek), limited to the duration.
    f.c().presenters().timeline.commitWaveformSeekToTime(3.5);
    EXPECT_NEAR(f.s().resolvedPlaybackTimeForSubtitlePresentation(), 3.5, 1e-9);
    ASSERT_TRUE(f.waitFor([&] { return f.windowText() == "two"; }));

    // A closed window stays closed while cues change.
    f.s().subtitleWindowController()->window()->close();
    f.s().refreshSubtitlePresentationForPlaybackTime(0.5);
    EXPECT_EQ(f.windowText(), "one");
    EXPECT_FALSE(f.s().subtitleWindowController()->window()->isVisible());

    // A track without any subtitle: the session empties and the window shows nothing.
    ASSERT_TRUE(f.load(2));
    ASSERT_TRUE(f.waitFor([&] { return f.s().activeSubtitleFileURL() == std::nullopt; }));
    EXPECT_EQ(f.windowText(), "");
    EXPECT_NE(f.s().subtitleWindowController(), nullptr);
}

// The window opens by itself only for a track with subtitles or lyrics, and once the user closes
// it, it stays closed (new tracks with lyrics, a reload) until the user binds a file again.
TEST(MVMainWindowSubtitlePresenter, TheWindowOpensForLyricsOnlyAndStaysClosedOnceTheUserClosesIt)
{
    SubtitleFixture f;
    const auto visible = [&] {
        return f.s().subtitleWindowController() != nullptr && f.s().subtitleWindowController()->window()->isVisible();
    };
    ASSERT_TRUE(f.load(2)); // C has nothing to show
    ASSERT_TRUE(f.waitFor([&] { return f.s().subtitleSessionSettled(); }));
    EXPECT_FALSE(visible()) << "opened for a track without subtitles or lyrics";

    ASSERT_TRUE(f.load(0)); // A.srt
    ASSERT_TRUE(f.waitFor(visible));
    ASSERT_TRUE(f.load(2));
    ASSERT_TRUE(f.waitFor([&] { return f.s().subtitleSessionSettled(); }));
    EXPECT_FALSE(visible()) << "stays up over a track with nothing to show";
    ASSERT_TRUE(f.load(1)); // B.srt: back by itself, as the user never closed it
    ASSERT_TRUE(f.waitFor(visible));

    // The user closes it: lyrics of the next tracks and a reload leave it closed.
    QTest::mouseClick(f.s().subtitleWindowController()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(visible());
    for (const int64_t track : {0, 2, 1}) {
        SCOPED_TRACE(track);
        ASSERT_TRUE(f.load(track));
        ASSERT_TRUE(f.waitFor([&] { return f.s().subtitleSessionSettled(); }));
        EXPECT_FALSE(visible()) << "came back after the user closed it";
    }
    f.s().syncSubtitleSessionWithCurrentPlaybackItemForce(true);
    ASSERT_TRUE(f.waitFor([&] { return f.s().subtitleSessionSettled(); }));
    EXPECT_FALSE(visible());

    // Binding a file to the playing track is asking to see it.
    const fs::path bound = f.folder / "bound.srt";
    SubtitleFixture::srt(bound, "bound", "bound two");
    f.s().importSubtitleFileURLForTrackItem(MVURL::fileURLWithPath(bound.string()), f.item(1));
    ASSERT_TRUE(f.waitFor(visible));
}

TEST(MVMainWindowSubtitlePresenter, OnlyTheLastTracksDocumentIsShown)
{
    SubtitleFixture f;
    ASSERT_TRUE(f.load(0));
    ASSERT_TRUE(f.waitFor([&] { return f.s().activeSubtitleDocument() != nullptr; }));
    // Two syncs in a row: the first parse's answer arrives after the second began.
    const uint64_t before = f.s().subtitleRequestIdentifier();
    f.s().syncSubtitleSessionWithCurrentPlaybackItemForce(true);
    MVTest::playAt(f.c(), f.c().core().playbackSession().playingPlaylistIndex(), 1);
    f.s().syncSubtitleSessionWithCurrentPlaybackItemForce(false);
    EXPECT_EQ(f.s().subtitleRequestIdentifier(), before + 2);
    ASSERT_TRUE(f.waitFor([&] { return f.s().activeSubtitleDocument() != nullptr; }));
    MVDrainMainQueue();
    EXPECT_EQ(f.s().activeSubtitleFileURL()->lastPathComponent(), "B.srt");
    EXPECT_EQ(f.s().activeSubtitleDocument()->cues().front().text(), "bee");
    // Unchanged track and file: no new load.
    f.s().syncSubtitleSessionWithCurrentPlaybackItemForce(false);
    EXPECT_EQ(f.s().subtitleRequestIdentifier(), before + 2);
}

// The sidecar search lists the track's folder: it runs on the subtitles queue, never inside
// the window's refresh, and a refresh still notices a file that appeared since.
TEST(MVMainWindowSubtitlePresenter, TheTracksFileIsFoundOffTheInterfaceThreadAndALaterSidecarIsTaken)
{
    SubtitleFixture f;
    ASSERT_TRUE(f.load(2));
    ASSERT_TRUE(f.waitFor([&] { return f.s().activeSubtitleTrackIdentityKey() != ""; }));
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(f.s().activeSubtitleFileURL(), std::nullopt);
    const uint64_t before = f.s().subtitleRequestIdentifier();

    SubtitleFixture::srt(f.folder / "C.srt", "sea", "sea two");
    for (int refresh = 0; refresh < 50; ++refresh) {
        f.s().syncSubtitleSessionWithCurrentPlaybackItemForce(false);
    }
    EXPECT_EQ(f.s().activeSubtitleFileURL(), std::nullopt) << "found on this thread";
    // The lookup runs on the subtitles queue: a loaded machine can take seconds.
    ASSERT_TRUE(f.waitFor([&] { return f.s().activeSubtitleDocument() != nullptr; }, 20000));
    EXPECT_EQ(f.s().activeSubtitleFileURL()->lastPathComponent(), "C.srt");
    EXPECT_EQ(f.s().activeSubtitleDocument()->cues().front().text(), "sea");
    // Fifty refreshes, one check: the new file is one new session.
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(f.s().subtitleRequestIdentifier(), before + 1);

    // A forced sync starts over at once and finds the same file again.
    f.s().syncSubtitleSessionWithCurrentPlaybackItemForce(true);
    EXPECT_EQ(f.s().activeSubtitleDocument(), nullptr);
    ASSERT_TRUE(f.waitFor([&] { return f.s().activeSubtitleDocument() != nullptr; }));
    EXPECT_EQ(f.s().activeSubtitleFileURL()->lastPathComponent(), "C.srt");

    // The file gone: a refresh empties the session.
    fs::remove(f.folder / "C.srt");
    f.s().syncSubtitleSessionWithCurrentPlaybackItemForce(false);
    ASSERT_TRUE(f.waitFor([&] { return f.s().activeSubtitleFileURL() == std::nullopt; }));
    EXPECT_EQ(f.windowText(), "");
}

TEST(MVMainWindowSubtitlePresenter, ExplicitDeletedAndDisabledAssociations)
{
    SubtitleFixture f;
    MVSubtitleAssociationStore& store = MVSubtitleAssociationStore::sharedStore();
    const fs::path other = f.folder / "other" / "Lyrics.lrc";
    fs::create_directories(other.parent_path());
    MVTest::writeFileText(other, "[00:00.00]la\n");
    // A folder left empty could be an unmounted volume; this one keeps another file.
    MVTest::writeFileText(other.parent_path() / "notes.txt", "x");
    const MVPlaylistItemPtr a = f.item(0);
    store.setSubtitleFileURL(MVURL::fileURLWithPath(other.string()), MVSubtitleAssociationKeysForTrackItem(a));
    EXPECT_EQ(f.s().resolvedSubtitleFileURLForTrackItem(a)->path(), other.string());

    // The bound file deleted: the sidecar takes over and the stale key is gone.
    fs::remove(other);
    EXPECT_EQ(f.s().resolvedSubtitleFileURLForTrackItem(a)->lastPathComponent(), "A.srt");
    EXPECT_EQ(store.subtitlePathByTrackKey().count(f.keysOf("A").front()), 0u);

    // Removed by the user: nothing, even beside a sidecar; the active session is cleared.
    ASSERT_TRUE(f.load(0));
    ASSERT_TRUE(f.waitFor([&] { return f.s().activeSubtitleDocument() != nullptr; }));
    f.s().removeSubtitleAssociationForContextTrack(a);
    EXPECT_TRUE(store.subtitleAssociationIsExplicitlyDisabledForTrackAssociationKeys(f.keysOf("A")));
    EXPECT_FALSE(f.s().trackItemHasResolvedSubtitleFollow(a));
    EXPECT_EQ(f.s().activeSubtitleDocument(), nullptr);
    EXPECT_EQ(f.s().activeSubtitleFileURL(), std::nullopt);
    EXPECT_EQ(f.windowText(), "");
    EXPECT_FALSE(f.s().resolvedSubtitleFileURLForTrackItem(nullptr));

    // A later drop binds again.
    f.s().importSubtitleFileURLForCurrentContext(MVURL::fileURLWithPath((f.folder / "B.srt").string()));
    ASSERT_TRUE(f.waitFor([&] { return f.s().activeSubtitleDocument() != nullptr; }));
    EXPECT_EQ(f.s().resolvedSubtitleFileURLForTrackItem(a)->lastPathComponent(), "B.srt");
    EXPECT_TRUE(f.alerts.empty());
}

TEST(MVMainWindowSubtitlePresenter, DropsAndImports)
{
    SubtitleFixture f;
    MVSubtitleAssociationStore& store = MVSubtitleAssociationStore::sharedStore();
    const auto storedPaths = [&] {
        std::vector<std::string> paths;
        for (const auto& [key, path] : store.subtitlePathByTrackKey()) {
            paths.push_back(path);
        }
        return paths;
    };
    // The store is the process's: the bindings tests before this one made are dropped first.
    std::vector<std::string> earlier;
    for (const auto& [key, path] : store.subtitlePathByTrackKey()) {
        earlier.push_back(key);
    }
    store.removeSubtitleAssociationForTrackAssociationKeys(earlier);
    // Nothing playing or selected.
    f.c().presenters().selection.applyProgrammaticPlaylistSelectionIndexes({0}, 0);
    f.c().presenters().selection.refreshSelections();
    f.s().importSubtitleFileURLForCurrentContext(MVURL::fileURLWithPath((f.folder / "A.srt").string()));
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0], "Select or play a track before importing a subtitle file.");
    EXPECT_TRUE(storedPaths().empty());

    // An unparsable file: the parser's text; nothing stored.
    ASSERT_TRUE(f.load(2));
    const fs::path broken = f.folder / "broken.srt";
    MVTest::writeFileText(broken, "no timeline here\n");
    f.s().importSubtitleFileURLForCurrentContext(MVURL::fileURLWithPath(broken.string()));
    ASSERT_TRUE(f.waitFor([&] { return f.alerts.size() == 2; }));
    EXPECT_FALSE(f.alerts[1].empty());
    EXPECT_TRUE(storedPaths().empty());

    // A file the system will not read: our sentence, the system's English text only as its detail.
    const fs::path folderNamedLikeASubtitle = f.folder / "folder.srt";
    fs::create_directories(folderNamedLikeASubtitle);
    f.s().importSubtitleFileURLForCurrentContext(MVURL::fileURLWithPath(folderNamedLikeASubtitle.string()));
    ASSERT_TRUE(f.waitFor([&] { return f.alerts.size() == 3; }));
    EXPECT_EQ(f.alerts[2], "Failed to import subtitle file. (" + std::generic_category().message(EISDIR) + ")");
    EXPECT_TRUE(storedPaths().empty());

    // A URL that cannot be read as a file: code 5, at once.
    bool answered = false;
    f.s().loadSubtitleDocumentAtURL(
        MVURL::URLWithString("https://example.com/a.srt"), [&](const MVSubtitleDocumentPtr& document, auto error) {
            answered = true;
            EXPECT_EQ(document, nullptr);
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->domain, "com.morvane.player.subtitle-document");
            EXPECT_EQ(error->code, 5);
            EXPECT_EQ(error->localizedDescription, "Subtitle file path is invalid.");
        });
    EXPECT_TRUE(answered);

    // Audio with two subtitle files (one in upper case): the audio joins the selected playlist
    // and plays; only the first subtitle is imported, a turn later.
    f.c().presenters().selection.applyProgrammaticPlaylistSelectionIndexes({f.list()}, f.list());
    f.c().presenters().selection.refreshSelections();
    const fs::path extra = f.folder / "D.wav";
    MVTest::writeWavFile(extra, std::vector<float>(22050 * 2, 0.1f), 1, 22050, false);
    const fs::path upper = f.folder / "A.SRT";
    fs::copy_file(f.folder / "A.srt", upper);
    const size_t before = f.c().core().workingSet().playlistAtIndex(f.list())->items().size();
    f.c().chrome().handleDroppedFiles({MVURL::fileURLWithPath(extra.string()), MVURL::fileURLWithPath(upper.string()),
        MVURL::fileURLWithPath((f.folder / "B.srt").string())});
    EXPECT_TRUE(storedPaths().empty()); // not yet
    // The audio is added in the background; the subtitle waits for it.
    ASSERT_TRUE(
        f.waitFor([&] { return f.c().core().workingSet().playlistAtIndex(f.list())->items().size() == before + 1; }));
    ASSERT_TRUE(f.waitFor([&] { return !storedPaths().empty(); }));
    for (const std::string& path : storedPaths()) {
        EXPECT_EQ(path, upper.string());
    }
    EXPECT_TRUE(f.waitFor([&] {
        const MVPlaylistItemPtr playing = f.c().core().playbackSession().playingItem();
        return playing && playing->originalURL()->lastPathComponent() == "D.wav"
            && f.c().player()->state() == MVAudioPlayerStatePlaying;
    }));
    EXPECT_EQ(f.alerts.size(), 3u);
}
