#pragma once

// A real main window controller (null sound backend, offscreen) over stored playlists of
// generated WAV files, with the questions of the intake and of the managed library answered by
// the test, for the tests of files entering playlists, the channel split and managed playlists.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/commands/MVMainWindowContextMenuPresenter.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/intake/MVMainWindowLibraryIntake.h"
#include "foundation/MVAppDirectories.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "media/MVFileProbeTestSupport.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVMainWindowControllerTestSupport.h"
#include "support/MVTestSupport.h"

namespace MVIntakeTest {

namespace fs = std::filesystem;

// Saved playlists by name, each with the files (in the window's folder) of its tracks.
using Lists = std::vector<std::pair<std::string, std::vector<std::string>>>;

struct Window {
    fs::path folder = MVTest::makeTemporaryDirectory("morvane-window-intake");
    std::vector<std::string> sheets;
    std::vector<std::string> questions;
    std::deque<std::function<void(bool)>> pendingAnswers;
    bool answerAtOnce = true;
    bool answer = true;
    std::vector<MVManagedLibraryAlert> alerts;
    bool confirm = true;
    std::vector<MVURL> revealed;
    std::unique_ptr<MVMainWindowController> controller;

    // `adjust` may change the stored playlists before the window loads them.
    explicit Window(const Lists& lists = {}, const std::function<void(std::vector<MVPlaylistPtr>&)>& adjust = {})
    {
        MVTest::appTestApplication();
        // The managed root is read once per process, so the folders of every window of a process
        // share it: every window's playlist names and identifiers differ, or a folder an earlier
        // window left behind would be claimed by its manifest as this window's playlist.
        ::setenv("MORVANE_MANAGED_PLAYLISTS_DIR", (folder / "Managed" / "Playlists").c_str(), 0);
        static int windowsMade = 0;
        const std::string identifierPrefix = "window" + std::to_string(++windowsMade) + "-list";
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        MVSetStoredAutomaticallySplitRuvuVAR(false);
        std::vector<MVPlaylistPtr> stored;
        for (size_t index = 0; index < lists.size(); ++index) {
            std::vector<MVPlaylistItemPtr> items;
            for (const std::string& name : lists[index].second) {
                items.push_back(MVPlaylistItem::createWithFileURL(
                    url(name), fs::path(name).stem().string(), 0, true, std::nullopt));
            }
            stored.push_back(std::make_shared<MVPlaylist>(identifierPrefix + std::to_string(index), lists[index].first,
                false, MVPlaylistPlaybackModeSequential, items));
        }
        if (adjust) {
            adjust(stored);
        }
        const MVURL store = MVURL::fileURLWithPath((folder / "playlists.plist").string());
        EXPECT_TRUE(MVPlaylistStore(store).savePlaylistRepresentations(MVPlaylist::persistentRepresentations(stored)));
        MVMainWindowControllerOptions options;
        options.playlistStoreURL = store;
        options.playerConfiguration.engineOptions.backend = MVAudioBackend::Null;
        options.persistentStoreFlushers = std::vector<MVNamedPersistentStoreFlusher>{};
        options.playerShutdown = [](MVAudioPlayer&, std::function<void()> done) { done(); };
        options.alertPresenter = [this](const std::string& title, const std::string&) { sheets.push_back(title); };
        options.errorSheetPresenter
            = [this](QWidget*, const std::string&, const std::string& text, std::function<void()> didEnd) {
                  sheets.push_back(text);
                  didEnd();
              };
        controller = MVMakeMainWindowController(options);
        intake().setSplitQuestionPresenter(
            [this](const MVFFmpegAudioFileInfo&, const MVURL& url, std::function<void(bool)> reply) {
                questions.push_back(url.lastPathComponent());
                if (answerAtOnce) {
                    reply(answer);
                } else {
                    pendingAnswers.push_back(std::move(reply));
                }
            });
        intake().setManagedAlertPresenter([this](const MVManagedLibraryAlert& alert, std::function<void(bool)> reply) {
            alerts.push_back(alert);
            reply(confirm);
        });
        c().presenters().commands.setFileRevealer([this](const MVURL& url) { revealed.push_back(url); });
    }
    ~Window()
    {
        controller.reset();
        MVDrainMainQueue();
        MVSetStoredAutomaticallySplitRuvuVAR(false);
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }

    MVMainWindowController& c() { return *controller; }
    MVMainWindowLibraryIntake& intake() { return *controller->presenters().audioIntake.libraryIntake(); }
    MVPlaylistPtr playlist(int64_t index) { return c().core().workingSet().playlistAtIndex(index); }
    MVURL url(const std::string& name) const { return MVURL::fileURLWithPath((folder / name).string()); }

    void show()
    {
        c().showWindowAndActivate();
        ASSERT_TRUE(MVWaitForDrainingMainQueue([&] { return c().hasCompletedFullInterfaceAssembly(); }, 60000));
    }
    void select(int64_t playlistIndex)
    {
        c().presenters().selection.applyProgrammaticPlaylistSelectionIndexes({playlistIndex}, playlistIndex);
        c().presenters().selection.refreshSelections();
    }
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 8000)
    {
        return MVWaitForDrainingMainQueue(predicate, milliseconds);
    }
    // Waits until the intake has no batch running and the main queue is drained.
    bool waitForIntake()
    {
        return waitFor([&] { return intake().intake().runningBatchCount() == 0; });
    }

    // A mono (or plain multichannel) WAV of a quiet tone.
    MVURL wav(const std::string& name, double seconds = 0.5, int channels = 1)
    {
        const int rate = 8000;
        MVTest::writeWavFile(
            folder / name, std::vector<float>(size_t(seconds * rate) * size_t(channels), 0.1f), channels, rate, false);
        return url(name);
    }
    // A polyphonic WAV: one independent track per channel (a chna chunk names them).
    MVURL polyphonicWav(const std::string& name, int channels)
    {
        MVProbeTest::WaveSpec spec;
        spec.channels = channels;
        spec.sampleRate = 8000;
        spec.seconds = 0.5;
        spec.chnaTrackCount = uint16_t(channels);
        MVProbeTest::writeWave(folder / name, spec);
        return url(name);
    }
    // A 5.1 WAV whose channel mask names every channel.
    MVURL surroundWav(const std::string& name)
    {
        MVProbeTest::WaveSpec spec;
        spec.channels = 6;
        spec.sampleRate = 8000;
        spec.seconds = 0.5;
        spec.extensible = true;
        spec.channelMask = 0x3F;
        MVProbeTest::writeWave(folder / name, spec);
        return url(name);
    }

    std::vector<std::string> titles(int64_t playlistIndex)
    {
        std::vector<std::string> result;
        for (const MVPlaylistItemPtr& item : playlist(playlistIndex)->items()) {
            result.push_back(item->title().value_or(""));
        }
        return result;
    }
    // The track menu as the table opens it at a row of the selected playlist.
    QMenu* openTrackMenu(int64_t row)
    {
        c().presenters().selection.trackSelectionCoordinator().setLastContextMenuRow(row);
        c().presenters().contextMenus.menuNeedsUpdate(c().presenters().contextMenus.trackContextMenu());
        return c().presenters().contextMenus.trackContextMenu();
    }
    static QAction* entry(QMenu* menu, const std::string& title)
    {
        for (QAction* action : menu->actions()) {
            if (action->text().toStdString() == title) {
                return action;
            }
        }
        return nullptr;
    }
};

} // namespace MVIntakeTest
