// Subtitle files the program is asked to open from the desktop (the command line, a later
// launch forwarding its files) are bound as dropped ones are: the audio that came with them
// goes to the Temporary playlist and plays, the first subtitle file is bound to it a turn later
// and never becomes a playlist entry; alone, with nothing playing or selected, it is refused
// with the drop's message. Also at a cold launch, where the files wait for the main window.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/delegate/MVAppDelegate.h"
#include "foundation/MVLocalization.h"
#include "library/MVSubtitleAssociationStore.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;

namespace {

struct SubtitleLaunch {
    SubtitleLaunch()
    {
        MVTest::appTestApplication();
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        // The store is the process's: the bindings tests before this one made are dropped first.
        std::vector<std::string> keys;
        for (const auto& [key, path] : MVSubtitleAssociationStore::sharedStore().subtitlePathByTrackKey()) {
            keys.push_back(key);
        }
        MVSubtitleAssociationStore::sharedStore().removeSubtitleAssociationForTrackAssociationKeys(keys);
        folder = MVTest::makeTemporaryDirectory("morvane-incoming-subtitles");
        MVTest::writeWavFile(folder / "song.wav", std::vector<float>(22050 * 4, 0.1f), 1, 22050, false);
        // Not the song's sidecar (another name), so only an explicit binding finds them.
        for (const char* name : {"words.SRT", "second.srt"}) {
            MVTest::writeFileText(folder / name, "1\n00:00:00,000 --> 00:00:02,000\nhello\n");
        }
        MVAppDelegateOptions options;
        options.controllerOptions.playlistStoreURL = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        options.controllerOptions.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.controllerOptions.alertPresenter
            = [this](const std::string& title, const std::string&) { alerts.push_back(title); };
        options.exitProcess = [](int) {};
        delegate = std::make_unique<MVAppDelegate>(options);
    }
    ~SubtitleLaunch()
    {
        delegate.reset();
        MVDrainMainQueue();
        MVSubtitleAssociationStore::sharedStore().removeSubtitleAssociationForTrackAssociationKeys({song()});
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }

    std::string song() const { return (folder / "song.wav").string(); }
    MVMainWindowController& c() { return *delegate->mainWindowController(); }
    std::vector<std::string> temporaryPaths()
    {
        std::vector<std::string> paths;
        for (const auto& item :
            c().core().workingSet().playlistAtIndex(c().core().workingSet().temporaryPlaylistIndex())->items()) {
            paths.push_back(item->originalURL()->path());
        }
        return paths;
    }
    std::map<std::string, std::string> bindings()
    {
        return MVSubtitleAssociationStore::sharedStore().subtitlePathByTrackKey();
    }
    // The song plays with words.SRT bound to it, and no subtitle file became an entry.
    void expectTheSongPlaysWithItsSubtitle()
    {
        ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return !bindings().empty(); }, 5000))
            << "alerts " << alerts.size() << (alerts.empty() ? "" : alerts[0]) << " entries " << temporaryPaths().size()
            << " playing "
            << (c().core().playbackSession().playingItem()
                       ? c().core().playbackSession().playingItem()->originalURL()->path()
                       : "-");
        for (const auto& [key, path] : bindings()) {
            EXPECT_EQ(path, (folder / "words.SRT").string()) << key;
        }
        EXPECT_EQ(temporaryPaths(), std::vector<std::string>{song()});
        EXPECT_TRUE(MVWaitForDrainingMainQueue(
            [&] {
                const MVPlaylistItemPtr playing = c().core().playbackSession().playingItem();
                return playing && playing->originalURL()->path() == song();
            },
            5000));
        ASSERT_TRUE(MVWaitForDrainingMainQueue(
            [&] { return c().presenters().subtitles.activeSubtitleFileURL().has_value(); }, 5000));
        EXPECT_EQ(c().presenters().subtitles.activeSubtitleFileURL()->lastPathComponent(), "words.SRT");
        EXPECT_TRUE(alerts.empty());
    }

    fs::path folder;
    std::unique_ptr<MVAppDelegate> delegate;
    std::vector<std::string> alerts;
};

} // namespace

TEST(MVAppDelegateSubtitleFiles, OpenedWithAudioWhileRunningTheFirstIsBoundToIt)
{
    SubtitleLaunch f;
    f.delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return f.c().hasCompletedFullInterfaceAssembly(); }, 60000));
    ASSERT_TRUE(f.delegate->openFiles({"song.wav", "words.SRT", "second.srt"}, f.folder.string()));
    f.expectTheSongPlaysWithItsSubtitle();
}

TEST(MVAppDelegateSubtitleFiles, OpenedAtAColdLaunchTheyWaitForTheirAudio)
{
    SubtitleLaunch f;
    ASSERT_TRUE(f.delegate->openFiles({"words.SRT", "song.wav"}, f.folder.string()));
    EXPECT_EQ(f.delegate->pendingOpenURLs().size(), 2u);
    f.delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(f.delegate->pendingOpenURLs().empty());
    f.expectTheSongPlaysWithItsSubtitle();
}

TEST(MVAppDelegateSubtitleFiles, AloneWithNothingPlayingOrSelectedItIsRefused)
{
    SubtitleLaunch f;
    f.delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return f.c().hasCompletedFullInterfaceAssembly(); }, 60000));
    ASSERT_TRUE(f.delegate->openFiles({"words.SRT"}, f.folder.string()));
    ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return !f.alerts.empty(); }, 5000));
    EXPECT_EQ(f.alerts, std::vector<std::string>{"Select or play a track before importing a subtitle file."});
    EXPECT_TRUE(f.temporaryPaths().empty());
    EXPECT_TRUE(f.bindings().empty());
}
