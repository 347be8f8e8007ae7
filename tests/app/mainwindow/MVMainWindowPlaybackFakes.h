#pragma once

// The main window as its playback and timeline presenters see it, for tests that make those
// presenters without the window: a fake host and track table selection with set answers and
// recorded calls, a real working set and playback session, a player on the null sound device and
// generated WAV files.

#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/MVAppTestApplication.h"
#include "app/MVMainQueueWaiting.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "app/mainwindow/tracklist/MVTrackListSelection.h"
#include "foundation/MVLocalization.h"
#include "library/MVPlaylist.h"
#include "platform/MVNotFound.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVTestSupport.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/MVSteppedInterfaceClock.h"
#include "ui/controls/MVWaveformView.h"

namespace MVTest {

// What the presenters ask of the window: answers the test sets, calls it reads back.
struct FakePlaybackWindow final : MVPlaylistWorkingSetHost,
                                  MVMainWindowPlaybackPresenterHost,
                                  MVMainWindowTimelinePresenterHost,
                                  MVTrackListSelection {
    // The playback presenter's host.
    void playbackApplyGainUnlocked(bool unlocked, float gainDB) override { gainChanges.push_back({unlocked, gainDB}); }
    void playbackDidLoad(const MVPlaylistItemPtr& item) override { loaded.push_back(item); }
    void playbackRefreshInterface() override { ++refreshes; }
    void playbackShowError(const std::string& message) override { errors.push_back(message); }

    // The timeline presenter's host.
    QWidget* timelineShownMainWindow() const override { return shownWindow; }
    bool timelineSeenOnScreen() const override { return seen; }

    // The working set's host: the sidebar's selected row.
    int64_t workingSetSelectedPlaylistIndex() const override { return shownPlaylistIndex; }

    // The track table's selection as playback reads and sets it: the active row is `currentRow`;
    // each track selection applied is recorded by its index in the playlist's own order.
    int64_t selectedPlaylistIndex() const override { return shownPlaylistIndex; }
    int64_t currentTrackIndex() const override { return currentRow; }
    void setCurrentTrackIndex(int64_t index) override { currentRow = index; }
    void setSelectedPlaylistIndex(int64_t) override { }
    int64_t applyProgrammaticPlaylistSelectionIndexes(const MVIndexSet&, int64_t activeRow) override
    {
        return activeRow;
    }
    void applyActivatedPlaylistSelectionUpdate(const std::optional<MVTableListSelectionUpdate>&) override { }
    MVTableListSelectionUpdate applyProgrammaticTrackSelectionIndexes(
        const MVIndexSet& indexes, int64_t activeRow, int64_t) override
    {
        MVTableListSelectionUpdate update;
        update.selectionIndexes = indexes;
        update.activeRow = activeRow;
        return update;
    }
    void applyResolvedTrackSelectionUpdate(
        const std::optional<MVTableListSelectionUpdate>&, int64_t manualTrackIndex, int64_t) override
    {
        selectedTracks.push_back(manualTrackIndex);
    }
    void clearProgrammaticTrackSelectionForPlaylistAtIndex(int64_t) override { }
    void refreshSelections() override { }

    MVWindowTermination termination;
    int64_t shownPlaylistIndex = MVNotFound;
    int64_t currentRow = MVNotFound;
    QWidget* shownWindow = nullptr;
    bool seen = true;

    std::vector<int64_t> selectedTracks;
    std::vector<std::pair<bool, float>> gainChanges;
    std::vector<MVPlaylistItemPtr> loaded;
    int refreshes = 0;
    std::vector<std::string> errors;
};

// The application comes first: the player and the widgets need it.
inline std::shared_ptr<MVAudioPlayer> makeSilentPlayer()
{
    appTestApplication();
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    MVSetStoredAppLanguage(MVAppLanguageEnglish);
    return MVAudioPlayer::create();
}

// The presenters over playlists made from patterns, one playlist per text behind the Temporary
// one, one track per letter: 'p' a playable WAV of `seconds`, 'x' a file that holds no audio,
// '-' a track marked unplayable.
struct PlaybackScene {
    explicit PlaybackScene(const std::vector<std::string>& patterns = {}, double seconds = 1.0,
        MVPlaylistPlaybackMode mode = MVPlaylistPlaybackModeSequential)
        : player(makeSilentPlayer())
        , folder(makeTemporaryDirectory("morvane-playback-fakes"))
        , workingSet(host)
        , session(workingSet)
        , shuttle(*player, host.termination)
        , timeline(host, host.termination, shuttle, player, session, clock)
        , playback(host, host.termination, player, workingSet, session, host, timeline)
    {
        timeline.setInterfaceAssembled(true);
        std::vector<MVPlaylistPtr> playlists;
        for (size_t list = 0; list < patterns.size(); ++list) {
            std::vector<MVPlaylistItemPtr> items;
            for (size_t index = 0; index < patterns[list].size(); ++index) {
                const std::string name = "l" + std::to_string(list) + "t" + std::to_string(index);
                const char kind = patterns[list][index];
                items.push_back(MVPlaylistItem::createWithFileURL(
                    MVURL::fileURLWithPath(kind == 'x' ? garbage(name) : wav(name, seconds)), name, 0, kind != '-',
                    std::nullopt));
            }
            playlists.push_back(std::make_shared<MVPlaylist>(
                "list" + std::to_string(list), "List " + std::to_string(list), false, mode, items));
        }
        workingSet.loadPlaylists(playlists, std::nullopt);
        select(patterns.empty() ? 0 : 1);
    }
    ~PlaybackScene()
    {
        bool done = false;
        player->shutdownWithCompletion([&done] { done = true; });
        MVWaitForDrainingMainQueue([&done] { return done; }, 5000);
        MVSetStoredAppLanguage(MVAppLanguageSimplifiedChinese);
    }

    std::string wav(const std::string& name, double seconds)
    {
        const std::filesystem::path path = folder / (name + ".wav");
        if (!std::filesystem::exists(path)) {
            writeWavFile(path, std::vector<float>(size_t(seconds * 8000), 0.2f), 1, 8000, false);
        }
        return path.string();
    }
    std::string garbage(const std::string& name)
    {
        const std::filesystem::path path = folder / (name + ".wav");
        writeFileText(path, "this is not audio");
        return path.string();
    }
    // The sidebar's selection, as a click in it makes it.
    void select(int64_t playlist)
    {
        host.shownPlaylistIndex = playlist;
        workingSet.resortShownPlaylist();
    }
    MVPlaylistItemPtr item(int64_t track, int64_t playlist = 1) const
    {
        return workingSet.trackAtIndexInPlaylistAtIndex(track, playlist);
    }
    bool waitFor(const std::function<bool()>& predicate, int milliseconds = 5000)
    {
        return MVWaitForDrainingMainQueue(predicate, milliseconds);
    }
    // Runs `action` and waits until the load it asked for was applied.
    bool settle(const std::function<void()>& action)
    {
        const uint64_t before = playback.loadGeneration();
        action();
        if (playback.loadGeneration() == before) {
            return false;
        }
        return waitFor([&] { return playback.lastAppliedLoadGeneration() == playback.loadGeneration(); });
    }
    bool load(int64_t track, int64_t playlist = 1, bool autoPlay = false)
    {
        return settle([&] { playback.playTrackAtIndex(track, playlist, autoPlay); });
    }

    std::shared_ptr<MVAudioPlayer> player;
    std::filesystem::path folder;
    std::shared_ptr<SteppedInterfaceClock> clock = std::make_shared<SteppedInterfaceClock>();
    FakePlaybackWindow host;
    MVPlaylistWorkingSet workingSet;
    MVPlaybackSession session;
    MVMainWindowTransportShuttle shuttle;
    MVMainWindowTimelinePresenter timeline;
    MVMainWindowPlaybackPresenter playback;
};

} // namespace MVTest
