// The subtitle presenter on its own: a fake window that says what plays, what is selected, where
// playback was last known to stand and whether opened audio is in; an association store on a file
// of the test's own, a subtitles queue and a player on the null sound device. Where a dropped file
// binds, which cue the window shows while paused, that only the latest track's session lands, and
// that a subtitle opened with audio waits for that audio.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/MVQuietQueues.h"
#include "app/mainwindow/MVRememberedPlaybackPosition.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/subtitles/MVMainWindowSubtitlePresenter.h"
#include "app/mainwindow/subtitles/MVSubtitleTrackKeys.h"
#include "foundation/MVLocalization.h"
#include "library/MVSubtitleAssociationStore.h"
#include "library/MVSubtitleDocument.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVTestSupport.h"
#include "ui/video/MVSubtitleDisplayView.h"
#include "ui/video/MVSubtitleWindowController.h"

namespace fs = std::filesystem;

namespace {

struct FakeSubtitleWindow final : MVMainWindowSubtitleHost {
    MVPlaylistItemPtr subtitlePlayingItem() const override { return playing; }
    MVPlaylistItemPtr subtitleSelectedItem() const override { return selected; }
    QWidget* subtitleAnchorWindow() const override { return nullptr; }
    bool subtitleOpenedAudioIsIn(std::function<void()> retry) override
    {
        if (!audioIsIn) {
            retries.push_back(std::move(retry));
        }
        return audioIsIn;
    }
    MVPlaylistItemPtr subtitleOpenedAudioItem(const std::vector<MVURL>& audioURLs) const override
    {
        askedForAudio = audioURLs;
        return openedAudio;
    }

    MVPlaylistItemPtr playing;
    MVPlaylistItemPtr selected;
    MVTest::RememberedPlaybackPosition position;
    MVWindowTermination termination;
    bool audioIsIn = true;
    MVPlaylistItemPtr openedAudio;
    std::vector<std::function<void()>> retries;
    mutable std::vector<MVURL> askedForAudio;
};

std::shared_ptr<MVAudioPlayer> makeSilentPlayer()
{
    MVTest::appTestApplication();
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    return MVAudioPlayer::create();
}

// Tracks A, B and C of six seconds; A and B have a sidecar subtitle file, C none.
struct SubtitleScene {
    SubtitleScene()
        : player(makeSilentPlayer())
        , folder(MVTest::makeTemporaryDirectory("morvane-subtitle-fakes"))
        , store(MVSubtitleAssociationStore::createWithStorageURL(
              MVURL::fileURLWithPath((folder / "associations.plist").string())))
        , queue(MVDispatchQueue::createSerial("subtitles fakes"))
        , subtitles(host, host.termination, player, host.position, queue, *store,
              [this](const std::string& message, const std::string&) { alerts.push_back(message); })
    {
        for (const char* name : {"A", "B", "C"}) {
            const fs::path path = folder / (std::string(name) + ".wav");
            MVTest::writeWavFile(path, std::vector<float>(8000 * 6, 0.1f), 1, 8000, false);
            items.push_back(
                MVPlaylistItem::createWithFileURL(MVURL::fileURLWithPath(path.string()), name, 6, true, std::nullopt));
        }
        srt(folder / "A.srt", "one", "two");
        srt(folder / "B.srt", "bee", "bee two");
        QObject::connect(&subtitles, &MVMainWindowSubtitlePresenter::presentedSubtitleText,
            [this](const std::string& text) { presented.push_back(text); });
        QObject::connect(&subtitles, &MVMainWindowSubtitlePresenter::errorOccurred,
            [this](const std::string& message) { errors.push_back(message); });
    }
    ~SubtitleScene()
    {
        subtitles.closeSubtitleWindowController();
        bool done = false;
        player->shutdownWithCompletion([&done] { done = true; });
        MVWaitForDrainingMainQueue([&done] { return done; }, 5000);
        // A lookup still on the subtitles queue reads the store, which goes with the scene.
        queue->sync([] {});
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }
    static void srt(const fs::path& path, const std::string& first, const std::string& second)
    {
        MVTest::writeFileText(path,
            "1\n00:00:00,000 --> 00:00:02,000\n" + first + "\n\n2\n00:00:03,000 --> 00:00:05,000\n" + second + "\n");
    }
    MVURL url(const std::string& name) const { return MVURL::fileURLWithPath((folder / name).string()); }
    // The track plays, as far as the window tells, and the player holds its file, paused.
    void play(int index)
    {
        host.playing = items[size_t(index)];
        MVError error;
        EXPECT_TRUE(player->openURL(*host.playing->fileURL(), &error));
    }
    std::optional<MVURL> boundFile(int index)
    {
        return store->subtitleFileURLForTrackAssociationKeys(
            MVSubtitleAssociationKeysForTrackItem(items[size_t(index)]));
    }
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 5000)
    {
        return MVWaitForDrainingMainQueue(predicate, milliseconds);
    }
    std::string windowText() const
    {
        return subtitles.subtitleWindowController() != nullptr
            ? subtitles.subtitleWindowController()->displayView()->subtitleText().toStdString()
            : std::string("<no window>");
    }

    std::shared_ptr<MVAudioPlayer> player;
    fs::path folder;
    std::unique_ptr<MVSubtitleAssociationStore> store;
    FakeSubtitleWindow host;
    std::vector<std::string> alerts;
    MVDispatchQueuePtr queue;
    MVMainWindowSubtitlePresenter subtitles;
    std::vector<MVPlaylistItemPtr> items;
    // What the presenter told: each text set on the subtitle window, each error for the user.
    std::vector<std::string> presented;
    std::vector<std::string> errors;
};

} // namespace

// A dropped subtitle binds to the playing track, else to the selected one; with neither the user
// is told, and once termination began nothing happens.
TEST(MVMainWindowSubtitlePresenterFakes, ADropBindsToThePlayingTrackElseTheSelectedOne)
{
    struct Case {
        const char* name;
        int playing; // -1: none
        int selected;
        bool ending;
        int bound; // -1: none
        bool error;
    };
    const Case cases[] = {
        {"the playing track", 0, 2, false, 0, false},
        {"the selected track when nothing plays", -1, 2, false, 2, false},
        {"neither", -1, -1, false, -1, true},
        {"termination began", 0, 2, true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubtitleScene scene;
        if (c.playing >= 0) {
            scene.play(c.playing);
        }
        scene.host.selected = c.selected >= 0 ? scene.items[size_t(c.selected)] : nullptr;
        if (c.ending) {
            scene.host.termination.beginPreparing();
        }
        scene.subtitles.importSubtitleFileURLForCurrentContext(scene.url("B.srt"));
        if (c.bound >= 0) {
            ASSERT_TRUE(scene.waitFor([&] { return scene.boundFile(c.bound).has_value(); }));
            EXPECT_EQ(scene.boundFile(c.bound)->lastPathComponent(), "B.srt");
            ASSERT_NE(scene.subtitles.subtitleWindowController(), nullptr);
            EXPECT_TRUE(scene.subtitles.subtitleWindowController()->window()->isVisible());
        } else {
            ASSERT_TRUE(MVTest::waitForQuietQueues());
        }
        for (int other = 0; other < 3; ++other) {
            if (other != c.bound) {
                EXPECT_FALSE(scene.boundFile(other).has_value()) << other;
            }
        }
        EXPECT_EQ(scene.errors,
            c.error ? std::vector<std::string>{"Select or play a track before importing a subtitle file."}
                    : std::vector<std::string>{});
    }
}

// While paused the cue is the one at the window's last known time; the window is told once per
// change; a track without a file, and a removed association, leave it empty.
TEST(MVMainWindowSubtitlePresenterFakes, TheCueFollowsTheKnownTimeWhilePaused)
{
    SubtitleScene scene;
    scene.play(0);
    scene.host.position.seconds = 3.5;
    scene.subtitles.syncSubtitleSessionWithCurrentPlaybackItemForce(true);
    ASSERT_TRUE(scene.waitFor([&] { return scene.subtitles.activeSubtitleDocument() != nullptr; }));
    EXPECT_EQ(scene.subtitles.activeSubtitleFileURL()->lastPathComponent(), "A.srt");
    EXPECT_EQ(scene.windowText(), "two");
    ASSERT_FALSE(scene.presented.empty());
    EXPECT_EQ(scene.presented.back(), "two");

    scene.presented.clear();
    scene.host.position.seconds = 99;
    EXPECT_DOUBLE_EQ(scene.subtitles.resolvedPlaybackTimeForSubtitlePresentation(), scene.player->duration());
    scene.subtitles.refreshSubtitlePresentationForPlaybackTime(0.5);
    scene.subtitles.refreshSubtitlePresentationForPlaybackTime(1.5);
    scene.subtitles.refreshSubtitlePresentationForPlaybackTime(2.5);
    EXPECT_EQ(scene.presented, (std::vector<std::string>{"one", ""}));

    // Another track without a file: nothing shows.
    scene.play(2);
    scene.presented.clear();
    scene.subtitles.syncSubtitleSessionWithCurrentPlaybackItemForce(false);
    EXPECT_EQ(scene.presented, std::vector<std::string>{""});
    ASSERT_TRUE(scene.waitFor([&] {
        return scene.subtitles.activeSubtitleTrackIdentityKey() == MVSubtitlePrimaryTrackIdentityKey(scene.items[2]);
    }));
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(scene.subtitles.activeSubtitleFileURL(), std::nullopt);
    EXPECT_EQ(scene.windowText(), "");

    // Back to A, then its association removed by the user: the sidecar no longer counts.
    scene.play(0);
    scene.subtitles.syncSubtitleSessionWithCurrentPlaybackItemForce(false);
    ASSERT_TRUE(scene.waitFor([&] { return scene.subtitles.activeSubtitleDocument() != nullptr; }));
    scene.subtitles.removeSubtitleAssociationForContextTrack(scene.items[0]);
    EXPECT_EQ(scene.subtitles.activeSubtitleDocument(), nullptr);
    EXPECT_EQ(scene.windowText(), "");
    EXPECT_FALSE(scene.subtitles.trackItemHasResolvedSubtitleFollow(scene.items[0]));
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_EQ(scene.subtitles.activeSubtitleDocument(), nullptr);
}

// Quick skipping: the first track's file is still looked for, or already found and still being
// parsed, when the second track plays; only the second's cues ever reach the window.
TEST(MVMainWindowSubtitlePresenterFakes, OnlyTheLatestTracksSessionLands)
{
    for (const bool whileParsing : {false, true}) {
        SCOPED_TRACE(whileParsing ? "while parsed" : "while looked for");
        SubtitleScene scene;
        scene.play(0);
        scene.subtitles.syncSubtitleSessionWithCurrentPlaybackItemForce(true);
        std::promise<void> gate;
        if (whileParsing) {
            // The subtitles queue waits behind the lookup: the parse of A.srt, queued once the
            // lookup lands, runs only when the gate opens.
            scene.queue->async([opened = gate.get_future().share()] { opened.wait(); });
            ASSERT_TRUE(scene.waitFor([&] { return scene.subtitles.activeSubtitleFileURL().has_value(); }));
            EXPECT_EQ(scene.subtitles.activeSubtitleFileURL()->lastPathComponent(), "A.srt");
        }
        scene.play(1);
        scene.subtitles.syncSubtitleSessionWithCurrentPlaybackItemForce(false);
        gate.set_value();
        ASSERT_TRUE(scene.waitFor([&] { return scene.subtitles.activeSubtitleDocument() != nullptr; }));
        ASSERT_TRUE(MVTest::waitForQuietQueues());
        EXPECT_EQ(scene.subtitles.activeSubtitleFileURL()->lastPathComponent(), "B.srt");
        EXPECT_EQ(scene.windowText(), "bee");
        for (const std::string& text : scene.presented) {
            EXPECT_TRUE(text == "" || text == "bee") << text;
        }
    }
}

// A subtitle opened from the desktop with audio binds to that audio's track, once the window says
// the audio is in; until then nothing is bound.
TEST(MVMainWindowSubtitlePresenterFakes, ASubtitleOpenedWithAudioWaitsForThatAudio)
{
    SubtitleScene scene;
    scene.play(0);
    scene.host.audioIsIn = false;
    const std::vector<MVURL> audio{scene.url("C.wav")};
    scene.subtitles.openExternallyProvidedSubtitleURLs({scene.url("B.srt"), scene.url("A.srt")}, audio);
    ASSERT_TRUE(scene.waitFor([&] { return scene.host.retries.size() == 1; }));
    ASSERT_TRUE(MVTest::waitForQuietQueues());
    EXPECT_FALSE(scene.boundFile(2));

    scene.host.audioIsIn = true;
    scene.host.openedAudio = scene.items[2];
    scene.host.retries[0]();
    ASSERT_TRUE(scene.waitFor([&] { return scene.boundFile(2).has_value(); }));
    EXPECT_EQ(scene.boundFile(2)->lastPathComponent(), "B.srt");
    EXPECT_EQ(scene.host.askedForAudio, audio);
    // The playing track keeps its own sidecar.
    EXPECT_EQ(scene.boundFile(0), std::nullopt);
}
