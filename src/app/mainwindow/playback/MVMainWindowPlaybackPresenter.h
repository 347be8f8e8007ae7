#pragma once

// The main window's playback: plays and pauses, loads a playlist's track into the player and starts
// it, moves to the previous and next track by the playlist's mode (the queued track first), jumps
// back and forward by the stored steps, and plays or stops the tuning fork's reference tone. What
// plays is recorded in the core's playback session by item identity. Every load raises a
// generation: the completion of an overtaken load answers only its caller, so quick skipping never
// lets an earlier file's error, identity or play request land after a later one's. GUI thread only;
// the host, the termination, the player, the working set, the session, the selection and the
// timeline presenter outlive it.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/mainwindow/playback/MVTuningForkPlaybackState.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistItem.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"
#include "tracklist/MVPlayableTrackSearch.h"

class MVAudioPlayer;
class MVMainWindowTimelinePresenter;
class MVPlaybackSession;
class MVPlaylistWorkingSet;
class MVTrackListSelection;
class MVWindowTermination;

class MVMainWindowPlaybackPresenterHost {
public:
    virtual ~MVMainWindowPlaybackPresenterHost() = default;
    // The window's one way to lock or unlock the gain stage.
    virtual void playbackApplyGainUnlocked(bool unlocked, float gainDB) = 0;
    // The player opened the item the session now plays: the window shows it (title, length, lists);
    // the length the player learnt is kept with it (`storeLoadedDurationIfNeeded`).
    virtual void playbackDidLoad(const MVPlaylistItemPtr& item) = 0;
    virtual void playbackRefreshInterface() = 0;
    virtual void playbackShowError(const std::string& message) = 0;
};

class MVMainWindowPlaybackPresenter : public QObject, public MVTuningForkPlaybackState {
    Q_OBJECT

public:
    using LoadCompletion = std::function<void(bool ok, const std::optional<MVError>& error)>;

    // The track table's active row (a visible row of the selected playlist) is where play starts
    // with nothing loaded; a loaded track's row of the selected playlist becomes its selection.
    MVMainWindowPlaybackPresenter(MVMainWindowPlaybackPresenterHost& host, const MVWindowTermination& termination,
        std::shared_ptr<MVAudioPlayer> player, MVPlaylistWorkingSet& workingSet, MVPlaybackSession& session,
        MVTrackListSelection& selection, MVMainWindowTimelinePresenter& timeline, QObject* parent = nullptr);
    ~MVMainWindowPlaybackPresenter() override;

    // ---- Play and pause ----
    // Pauses what plays, else resumes what is loaded, else plays the selected track (or the
    // selected playlist's first playable one). The pause runs off this thread: a toggle while it
    // is on its way decides whether playback resumes once it lands.
    void togglePlayback();

    // ---- Loading ----
    // Loads the track with an error sheet when it cannot be opened; the pending immediate
    // request (a row's activation) is settled when the load ends.
    void playTrackAtIndex(int64_t trackIndex, int64_t playlistIndex, bool autoPlay);
    // A row asked to play (the track list's request): loaded and started.
    void playRequestedTrack(int64_t trackIndex, int64_t playlistIndex)
    {
        playTrackAtIndex(trackIndex, playlistIndex, true);
    }
    // `completion` (may be empty) gets the outcome: false without an error when the track is
    // not there or the load was overtaken.
    void loadTrackAtIndexAsync(
        int64_t trackIndex, int64_t playlistIndex, bool autoPlay, bool showError, LoadCompletion completion);
    // Blocks until the player opened the file; overtakes every asynchronous load on its way.
    bool loadTrackAtIndex(int64_t trackIndex, int64_t playlistIndex, bool autoPlay, bool showError, MVError* error);
    // Plays the first of the inserted tracks that opens; an error sheet when none does.
    void autoPlayFirstPlayableTrackInPlaylistAtIndex(int64_t playlistIndex, int64_t startIndex, int64_t insertedCount);
    // The playing track's index when it plays in that playlist at a row, else not-found.
    int64_t trackIndexForCurrentPlaybackInPlaylistAtIndex(int64_t playlistIndex) const;
    // The loaded track's length, once the player knows it and the item has none, is kept with
    // its row (the shown rows and the table follow the replacement). A track of the Temporary
    // playlist, which is never stored, asks for no save: the hold is set around its replacement.
    void storeLoadedDurationIfNeeded();
    // The window's flag that keeps playlist changes from asking for a save while set; none: no
    // hold.
    void setPlaylistSaveHold(bool* held) { m_playlistSaveHold = held; }
    // Raised by every load; the completion of an overtaken load changes nothing.
    uint64_t loadGeneration() const { return m_loadGeneration; }
    // The generation of the load whose success was applied last.
    uint64_t lastAppliedLoadGeneration() const { return m_lastAppliedLoadGeneration; }
    // Every load still on its way completes as overtaken (termination).
    void invalidatePendingLoads() { ++m_loadGeneration; }
    // An asynchronous load is on its way: its completion, which comes after the player's
    // reports of the open, presents the loaded track.
    bool isLoadInFlight() const
    {
        return m_loadInFlightGeneration != 0 && m_loadInFlightGeneration == m_loadGeneration;
    }

    // ---- Navigation, in the playing playlist, else the selected one ----
    void previousTrack();
    // The queued track first.
    void nextTrack();
    // After the player finished a track: the queued track, else the next one by the mode of the
    // playlist it played in. False when nothing follows (play once).
    bool continueAfterFinishedTrack();
    // The latest load asked for is the one an ended track started by itself (no user asked).
    bool latestLoadFollowsFinishedTrack() const
    {
        return m_loadGeneration != 0 && m_advanceLoadGeneration == m_loadGeneration;
    }
    // Seeks by the stored rewind and forward steps, within the media.
    void rewindTransportJump();
    void forwardTransportJump();
    // Shuffle's picks; the default source when none is set.
    void setRandomIndexSource(MVRandomIndexSource source) { m_randomIndexSource = std::move(source); }

    // ---- The tuning fork's reference tone ----
    // Where the tone's file is; none when it is missing. Tests and packaging set it.
    void setTuningForkAudioURLResolver(std::function<std::optional<MVURL>()> resolver)
    {
        m_tuningForkAudioURLResolver = std::move(resolver);
    }
    bool isTuningForkPlaybackURL(const std::optional<MVURL>& url) const;
    bool isTuningForkPlaybackLoaded() const;
    bool isTuningForkPlaybackActive() const override;
    // Stops the tone when it can be stopped, else loads and plays it (an error when missing).
    void toggleTuningForkPlayback();

signals:
    // An immediate play request (a row's activation) ended without the track playing.
    void immediatePlaybackDidFail();
    // A loaded track's row became the track table's selection: the table shows it (a file
    // handed over, the next track), at `row` of the shown rows.
    void loadedTrackRowSelected(int64_t row);

private:
    void mv_advanceToAdjacentTrack(int64_t delta);
    bool mv_playQueuedTrackIfAvailable();
    void mv_resetUnlockedGainBeforeTrackSwitch(int64_t playlistIndex, int64_t trackIndex);
    // The loaded track's row of the selected playlist becomes the track table's selection.
    void mv_selectLoadedTrack(const MVPlaylistItemPtr& item, int64_t trackIndex, int64_t playlistIndex);
    // A file whose placeholder title is its name takes the title the player read from it.
    void mv_adoptPlayerTitleIfNeeded(const MVPlaylistPtr& playlist, int64_t trackIndex, const MVPlaylistItemPtr& item,
        const std::optional<MVURL>& openedURL);

    MVMainWindowPlaybackPresenterHost& m_host;
    // Once termination began navigation and the tone do nothing.
    const MVWindowTermination& m_termination;
    std::shared_ptr<MVAudioPlayer> m_player;
    MVPlaylistWorkingSet& m_workingSet;
    MVPlaybackSession& m_session;
    MVTrackListSelection& m_selection;
    MVMainWindowTimelinePresenter& m_timeline;
    bool* m_playlistSaveHold = nullptr;
    uint64_t m_loadGeneration = 0;
    bool m_pauseInFlight = false;
    bool m_playAfterPause = false;
    uint64_t m_lastAppliedLoadGeneration = 0;
    // The generation of the load an ended track started; 0 for none.
    uint64_t m_advanceLoadGeneration = 0;
    // The generation of the asynchronous load on its way; 0 (never a load's) when none is.
    uint64_t m_loadInFlightGeneration = 0;
    std::function<std::optional<MVURL>()> m_tuningForkAudioURLResolver;
    MVRandomIndexSource m_randomIndexSource;
};
