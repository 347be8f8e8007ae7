/*
 * Turns play, skip, seek and tuning fork requests into player calls and keeps the playback
 * session, selection, timeline and host in step with them. Track requests end in a load, which
 * repairs a moved location, drops a boosted gain, opens the file, and only on success updates the
 * session and selection, starts playback and tells the host. A load generation, raised by each
 * track load, lets a late asynchronous open see that it was overtaken. Asynchronous callbacks hold
 * the presenter weakly, and the user's commands are ignored once termination is being prepared,
 * except for the seek jumps.
 */
#include "app/mainwindow/playback/MVMainWindowPlaybackPresenter.h"

#include <QPointer>
#include <algorithm>
#include <utility>

#include "app/core/MVMainQueue.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackCommands.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/tracklist/MVPlaylistNavigation.h"
#include "app/mainwindow/tracklist/MVTrackListSelection.h"
#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVMetadataTextDecoding.h"
#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVStartupProfiler.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVTrackDisplayTitles.h"
#include "platform/MVNotFound.h"
#include "playback/MVAudioPlayer.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/controls/MVTuningFork.h"

namespace {

// Only a gain above this counts as a boost: 0.0004 dB is left alone, 0.001 dB is reset at a track
// switch.
constexpr float kGainBoostThresholdDB = 0.0005f;

std::string unplayableMessage(const std::optional<MVError>& error)
{
    // A failure of the system reads as our sentence, its English text only as the detail.
    const std::string sentence = MVLocalizedPair("无法播放该音频。", "Unable to play this audio file.");
    return error ? MVSystemErrorForUser(*error, sentence).localizedDescription : sentence;
}

// Two absent URLs count as equal and one absent as different. Present ones are compared in
// standardized form, so another spelling of the same path is not taken for a move.
bool standardizedURLsDiffer(const std::optional<MVURL>& a, const std::optional<MVURL>& b)
{
    if (!a || !b) {
        return a.has_value() != b.has_value();
    }
    return !(a->URLByStandardizingPath() == b->URLByStandardizingPath());
}

// The stored item, with its original location moved to where the file was found.
MVPlaylistItemPtr repairedItem(const MVPlaylistItemPtr& item)
{
    const std::optional<MVURL> resolved = item->resolvedOriginalURL();
    return item->itemByApplyingEditor([&](MVPlaylistItemEditor& editor) {
        if (resolved) {
            editor.originalURL = resolved;
        }
    });
}

// True means the playlist now holds `item` at that index, whether it was put there or stood there
// before. A missing playlist or item and an index outside the list give false; with three tracks,
// index 3 is refused.
bool replaceItem(
    MVPlaylistWorkingSet& workingSet, const MVPlaylistPtr& playlist, int64_t trackIndex, const MVPlaylistItemPtr& item)
{
    if (!playlist || !item || trackIndex < 0 || trackIndex >= int64_t(playlist->items().size())) {
        return false;
    }
    // The item already stands there: nothing changes.
    if (playlist->items()[size_t(trackIndex)] == item) {
        return true;
    }
    return workingSet.replaceItems(*playlist, {{trackIndex, item}});
}

// A file found again away from its stored place: the playlist takes the item with its location
// moved there, before it opens.
void adoptRepairedItemIfMoved(MVPlaylistWorkingSet& workingSet, const MVPlaylistPtr& playlist, int64_t trackIndex,
    const std::optional<MVURL>& openedURL, MVPlaylistItemPtr& item)
{
    // `item` is both input and output. It changes only if the playlist accepted the repaired one,
    // so the caller goes on with the object the list holds; a refused replacement leaves the
    // stored item in use.
    if (!standardizedURLsDiffer(openedURL, item->fileURL())) {
        return;
    }
    if (MVPlaylistItemPtr fixed = repairedItem(item); fixed && replaceItem(workingSet, playlist, trackIndex, fixed)) {
        item = fixed;
    }
}

void recordOpenToPlayDuration(double profilerStart)
{
    // A negative start means that nothing is measured: the loaders pass -1 when they don't play at
    // once or the profiler is off.
    if (profilerStart >= 0) {
        MVStartupProfilerRecordDuration(
            "MVColdOpen.audioPipeline.openURLToPlayRequest", profilerStart, MVStartupProfilerCurrentMilliseconds());
    }
}

} // namespace

MVMainWindowPlaybackPresenter::MVMainWindowPlaybackPresenter(MVMainWindowPlaybackPresenterHost& host,
    const MVWindowTermination& termination, std::shared_ptr<MVAudioPlayer> player, MVPlaylistWorkingSet& workingSet,
    MVPlaybackSession& session, MVTrackListSelection& selection, MVMainWindowTimelinePresenter& timeline,
    QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_termination(termination)
    , m_player(std::move(player))
    , m_workingSet(workingSet)
    , m_session(session)
    , m_selection(selection)
    , m_timeline(timeline)
{
}

MVMainWindowPlaybackPresenter::~MVMainWindowPlaybackPresenter() = default;

// ---- Loading ----

void MVMainWindowPlaybackPresenter::togglePlayback()
{
    if (m_termination.isPreparing()) {
        return;
    }
    // Each press during a pause flips the wish. One press means play once the pause is done; a
    // second press takes it back and playback stays paused.
    if (m_pauseInFlight) {
        // The pause runs off the main thread; a play asked for meanwhile waits for it.
        m_playAfterPause = !m_playAfterPause;
        return;
    }
    // While the output is gone the window offers play: a play keeps the resume that the output's
    // return brings, as the sound menu's play does.
    if (m_player->isPresentedAsPlaying()) {
        // Both flags are set before the pause is asked for, since its completion reads and clears
        // them.
        m_pauseInFlight = true;
        m_playAfterPause = false;
        QPointer<MVMainWindowPlaybackPresenter> weak(this);
        m_player->pauseAsync([weak] {
            if (!weak) {
                return;
            }
            weak->m_pauseInFlight = false;
            // The exchange uses up the wish, so it can't carry over into the next pause.
            // Termination is tested again because it may have begun while the pause was running.
            if (std::exchange(weak->m_playAfterPause, false) && !weak->m_termination.isPreparing()) {
                weak->m_player->play();
            }
        });
        return;
    }
    // A loaded file is resumed even if another track is selected by now; the selection counts only
    // when nothing is loaded.
    if (m_player->currentURL()) {
        m_player->play();
        return;
    }
    // Nothing loaded: the selected track, else the selected playlist's first playable one.
    const int64_t playlistIndex = m_workingSet.selectedPlaylistIndex();
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
    if (!playlist) {
        return;
    }
    // The selection is given as a visible row, while loading needs the index within the playlist,
    // so the row is translated first.
    int64_t track = m_workingSet.manualTrackIndexForVisibleRow(m_selection.currentTrackIndex(), playlist.get());
    if (track == MVNotFound) {
        track = MVPlaylistWorkingSet::firstPlayableTrackIndexInPlaylist(playlist.get());
    }
    if (track != MVNotFound) {
        playTrackAtIndex(track, playlistIndex, true);
    }
}

void MVMainWindowPlaybackPresenter::playTrackAtIndex(int64_t trackIndex, int64_t playlistIndex, bool autoPlay)
{
    // Noted before the load because the completion clears the pending request. Only a request with
    // both indexes set reports its failure through the signal.
    const bool pendingImmediate = m_session.pendingImmediatePlaylistIndex() != MVNotFound
        && m_session.pendingImmediateTrackIndex() != MVNotFound;
    QPointer<MVMainWindowPlaybackPresenter> weak(this);
    loadTrackAtIndexAsync(
        trackIndex, playlistIndex, autoPlay, true, [weak, pendingImmediate](bool ok, const std::optional<MVError>&) {
            if (!weak) {
                return;
            }
            weak->m_session.clearPendingImmediate();
            if (pendingImmediate && !ok) {
                emit weak->immediatePlaybackDidFail();
            }
        });
}

// Every path answers the completion, if there is one. A missing track answers false without an
// error and before this call returns, so a caller must be ready for its completion to run at once.
void MVMainWindowPlaybackPresenter::loadTrackAtIndexAsync(
    int64_t trackIndex, int64_t playlistIndex, bool autoPlay, bool showError, LoadCompletion completion)
{
    // Callers may pass no completion, as the queue does; the wrapper spares each exit the test.
    auto answer = [completion](bool ok, const std::optional<MVError>& error) {
        if (completion) {
            completion(ok, error);
        }
    };
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
    MVPlaylistItemPtr item = m_workingSet.trackAtIndexInPlaylistAtIndex(trackIndex, playlistIndex);
    if (!playlist || !item) {
        answer(false, std::nullopt);
        return;
    }
    const double profilerStart = autoPlay && MVStartupProfilerEnabled() ? MVStartupProfilerCurrentMilliseconds() : -1.0;
    // The file's location is resolved once, and the same URL then serves the move check, the open,
    // the title check and the waveform.
    const std::optional<MVURL> openedURL = item->resolvedFileURL();
    adoptRepairedItemIfMoved(m_workingSet, playlist, trackIndex, openedURL, item);
    // Has to run while the session still names the old track. Once the session has moved on, the
    // new indexes would match and the switch would go unnoticed.
    mv_resetUnlockedGainBeforeTrackSwitch(playlistIndex, trackIndex);
    const int64_t channelIndex = item->playbackChannelIndex();
    // Each load takes the next number. If load 5 is still opening when load 6 is asked for, the
    // completion of 5 finds 6 here and leaves session, selection and playback alone.
    const uint64_t generation = ++m_loadGeneration;
    m_loadInFlightGeneration = generation;
    const std::string playlistID = playlist->playlistID();
    QPointer<MVMainWindowPlaybackPresenter> weak(this);
    m_player->openURLAsync(openedURL, channelIndex, item->sourceChannelRoleKeys(),
        [weak, answer, item, openedURL, generation, playlistID, playlistIndex, trackIndex, profilerStart, channelIndex,
            showError, autoPlay](bool ok, const std::optional<MVError>& error) {
            if (!weak) {
                answer(false, error);
                return;
            }
            MVMainWindowPlaybackPresenter& self = *weak;
            // The termination work raises the generation too: an open that completes after it
            // lands here and answers only its caller.
            if (generation != self.m_loadGeneration) {
                // An overtaken open answers false even when the file opened, then without an
                // error, because its track did not become the playing one.
                answer(false, ok ? std::nullopt : error);
                return;
            }
            self.m_loadInFlightGeneration = 0;
            if (!ok) {
                if (showError) {
                    self.m_host.playbackShowError(unplayableMessage(error));
                }
                answer(false, error);
                return;
            }
            MVPlaylistWorkingSet& workingSet = self.m_workingSet;
            // Indexes captured at the request may be stale by now: the playlist is found again by
            // its identifier and the item by identity.
            const int64_t foundPlaylistIndex
                = playlistID.empty() ? playlistIndex : workingSet.indexOfPlaylistWithIdentifier(playlistID);
            const MVPlaylistPtr playlist = workingSet.playlistAtIndex(foundPlaylistIndex);
            // A metadata merge may have replaced the item during the open: follow it.
            const int64_t foundTrackIndex = MVPlaylistWorkingSet::indexOfTrackItem(
                workingSet.currentSuccessorOfTrackItem(item).get(), playlist.get());
            // Starts as the requested item, so that the host still gets one when the track has
            // left its playlist during the open.
            MVPlaylistItemPtr loaded = item;
            if (playlist && foundTrackIndex != MVNotFound) {
                // The title goes to the track as it stands now: the item the open began with
                // lacks what a merge gave it meanwhile (artist, rate, channels).
                if (MVPlaylistItemPtr current = MVPlaylistWorkingSet::trackAtIndex(foundTrackIndex, playlist.get())) {
                    self.mv_adoptPlayerTitleIfNeeded(playlist, foundTrackIndex, current, openedURL);
                }
                // Read a second time because adopting the title may have put a new object at this
                // index; the session has to hold the one that is in the list.
                if (MVPlaylistItemPtr current = MVPlaylistWorkingSet::trackAtIndex(foundTrackIndex, playlist.get())) {
                    loaded = current;
                }
            }
            // Gone from its list meanwhile, the item plays on detached where it was asked for.
            const std::string foundPlaylistID = playlist ? playlist->playlistID() : std::string();
            if (foundTrackIndex != MVNotFound) {
                self.m_session.play(loaded, foundPlaylistID);
            } else {
                self.m_session.playDetached(item, foundPlaylistID, trackIndex);
            }
            // A queued track that was started some other way leaves the queue here, otherwise it
            // would play again at the next skip.
            if (foundTrackIndex != MVNotFound && self.m_session.queuedPlaylistIndex() == foundPlaylistIndex
                && self.m_session.queuedTrackIndex() == foundTrackIndex) {
                self.m_session.clearQueue();
            }
            // The selection moves only if the track's playlist is still the selected one; someone
            // who switched to another list during the open keeps their selection there.
            if (playlist && foundTrackIndex != MVNotFound && workingSet.selectedPlaylistIndex() == foundPlaylistIndex) {
                self.mv_selectLoadedTrack(loaded, foundTrackIndex, foundPlaylistIndex);
            }
            // Playback starts after the session and selection have moved, so the session already
            // names the new track when the player is told to play.
            if (autoPlay) {
                recordOpenToPlayDuration(profilerStart);
                self.m_player->play();
            }
            // Uses the channel captured at the request, the one the file was opened with, even if
            // the item was replaced meanwhile.
            self.m_timeline.requestWaveformForURL(openedURL, channelIndex);
            self.m_host.playbackDidLoad(loaded);
            // Set only when a load has been carried through; failed and overtaken loads leave it
            // as it was.
            self.m_lastAppliedLoadGeneration = generation;
            answer(true, std::nullopt);
        });
}

// The blocking counterpart of the asynchronous load: the result tells whether the track was
// loaded. A missing playlist or track returns false at once, with nothing shown and `error`
// untouched; later failures fill `error` when it is given and show a message only if asked.
bool MVMainWindowPlaybackPresenter::loadTrackAtIndex(
    int64_t trackIndex, int64_t playlistIndex, bool autoPlay, bool showsError, MVError* error)
{
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
    MVPlaylistItemPtr item = m_workingSet.trackAtIndexInPlaylistAtIndex(trackIndex, playlistIndex);
    if (!playlist || !item) {
        return false;
    }
    const double profilerStart = autoPlay && MVStartupProfilerEnabled() ? MVStartupProfilerCurrentMilliseconds() : -1.0;
    const std::optional<MVURL> openedURL = item->resolvedFileURL();
    adoptRepairedItemIfMoved(m_workingSet, playlist, trackIndex, openedURL, item);
    mv_resetUnlockedGainBeforeTrackSwitch(playlistIndex, trackIndex);
    // A blocking open overtakes every asynchronous one still on its way.
    const uint64_t generation = ++m_loadGeneration;
    MVError failure;
    // Without a resolved location the player is not called at all, and the branch below supplies
    // the error that the player would otherwise have filled in.
    const bool ok = openedURL
        && m_player->openURL(*openedURL, item->playbackChannelIndex(), &item->sourceChannelRoleKeys(), &failure);
    if (!ok) {
        if (!openedURL) {
            failure = MVError::posix(22, MVAudioPlayerInvalidURLText);
        }
        if (error != nullptr) {
            *error = failure;
        }
        if (showsError) {
            m_host.playbackShowError(unplayableMessage(failure));
        }
        return false;
    }
    mv_adoptPlayerTitleIfNeeded(playlist, trackIndex, item, openedURL);
    // The title step may have replaced the item, so it is fetched again; `item` itself still has
    // the old title, but its channel remains right for the waveform.
    const MVPlaylistItemPtr loaded = MVPlaylistWorkingSet::trackAtIndex(trackIndex, playlist.get());
    m_session.play(loaded, playlist->playlistID());
    if (m_session.queuedPlaylistIndex() == playlistIndex && m_session.queuedTrackIndex() == trackIndex) {
        m_session.clearQueue();
    }
    if (m_workingSet.selectedPlaylistIndex() == playlistIndex) {
        mv_selectLoadedTrack(loaded, trackIndex, playlistIndex);
    }
    if (autoPlay) {
        recordOpenToPlayDuration(profilerStart);
        m_player->play();
    }
    m_timeline.requestWaveformForURL(openedURL, item->playbackChannelIndex());
    m_host.playbackDidLoad(loaded);
    m_lastAppliedLoadGeneration = generation;
    return true;
}

// Takes the playlist's own index and works out the visible row from it. The selection is told of
// both, even when the track has no visible row.
void MVMainWindowPlaybackPresenter::mv_selectLoadedTrack(
    const MVPlaylistItemPtr& item, int64_t trackIndex, int64_t playlistIndex)
{
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
    const int64_t row = m_workingSet.visibleRowForTrackItem(item.get(), playlist.get());
    m_selection.applyProgrammaticTrackSelectionRow(row, trackIndex, playlistIndex);
    // A track that isn't among the shown rows gives no row, and then there is nothing to announce
    // to the table.
    if (row != MVNotFound && row >= 0) {
        emit loadedTrackRowSelected(row);
    }
}

// Replaces a title only if it looks made from the file name and the player offers a different,
// readable one. A track titled after its file thus takes the player's title, while a title that
// doesn't look like a placeholder stays.
void MVMainWindowPlaybackPresenter::mv_adoptPlayerTitleIfNeeded(const MVPlaylistPtr& playlist, int64_t trackIndex,
    const MVPlaylistItemPtr& item, const std::optional<MVURL>& openedURL)
{
    const std::string displayName = m_player->displayName();
    if (displayName.empty() || MVMetadataStringLooksCorrupted(displayName) || item->title() == displayName
        || !MVTrackTitleLooksLikeFilenamePlaceholder(item->title(), openedURL)) {
        return;
    }
    // Items are not edited in place: the editor yields a new item, and the playlist swaps it in at
    // the index. Callers therefore read the track again afterwards.
    const MVPlaylistItemPtr titled
        = item->itemByApplyingEditor([&](MVPlaylistItemEditor& editor) { editor.title = displayName; });
    // The shown rows and the table follow the replacement by themselves.
    replaceItem(m_workingSet, playlist, trackIndex, titled);
}

// Tries the newly inserted tracks one after another with the blocking load until one opens. Single
// failures stay silent; only when none opens is one message shown, built from the last error.
void MVMainWindowPlaybackPresenter::autoPlayFirstPlayableTrackInPlaylistAtIndex(
    int64_t playlistIndex, int64_t startIndex, int64_t insertedCount)
{
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
    if (!playlist || insertedCount <= 0) {
        return;
    }
    // The range is cut to the list: ten items, start 8 and five inserted give an end of 10, so
    // tracks 8 and 9 are tried. A start of -1 with three inserted ends at 2 and tries 0 and 1.
    const int64_t end = std::min<int64_t>(int64_t(playlist->items().size()), startIndex + insertedCount);
    MVError lastError;
    for (int64_t index = std::max<int64_t>(startIndex, 0); index < end; ++index) {
        if (loadTrackAtIndex(index, playlistIndex, true, false, &lastError)) {
            return;
        }
    }
    m_host.playbackShowError(MVSystemErrorForUser(
        lastError, MVLocalizedPair("没有找到可播放的音频文件。", "No playable audio file was found."))
                                 .localizedDescription);
}

// A detached item gives MVNotFound even in its own playlist, since its index only remembers where
// it was asked for and another track may stand there now.
int64_t MVMainWindowPlaybackPresenter::trackIndexForCurrentPlaybackInPlaylistAtIndex(int64_t playlistIndex) const
{
    const bool here = playlistIndex != MVNotFound && playlistIndex == m_session.playingPlaylistIndex();
    return here && !m_session.detachedItem() ? m_session.playingTrackIndex() : MVNotFound;
}

void MVMainWindowPlaybackPresenter::storeLoadedDurationIfNeeded()
{
    const double duration = m_player->duration();
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(m_session.playingPlaylistIndex());
    const int64_t track = trackIndexForCurrentPlaybackInPlaylistAtIndex(m_session.playingPlaylistIndex());
    // Written as a negation so that a NaN duration is turned away together with zero and negative
    // ones.
    if (!(duration > 0) || !playlist || track == MVNotFound) {
        return;
    }
    const MVPlaylistItemPtr item = playlist->items()[size_t(track)];
    // Only a missing duration is filled in, and only while the player's file is this track's.
    // Without the URL test, one file's length could be stored on another track.
    if (item->duration() > 0 || item->resolvedFileURL() != m_player->currentURL()) {
        return;
    }
    const MVPlaylistItemPtr timed
        = item->itemByApplyingEditor([duration](MVPlaylistItemEditor& editor) { editor.duration = duration; });
    if (!timed) {
        return;
    }
    // Without a hold flag from outside, the local one stands in and has no effect.
    bool unheld = false;
    bool& hold = m_playlistSaveHold != nullptr ? *m_playlistSaveHold : unheld;
    // For the Temporary playlist the hold is raised just for this replacement, and the earlier
    // value is put back after it. A hold that was already on stays on throughout; other playlists
    // leave it as it is.
    const bool held = std::exchange(hold, hold || playlist->isTemporary());
    m_workingSet.replaceItems(*playlist, {{track, timed}});
    hold = held;
}

void MVMainWindowPlaybackPresenter::mv_resetUnlockedGainBeforeTrackSwitch(int64_t playlistIndex, int64_t trackIndex)
{
    // A boost applied to one track is not carried into the next.
    const bool switching = m_session.detachedItem() || m_session.playingPlaylistIndex() != playlistIndex
        || m_session.playingTrackIndex() != trackIndex;
    // Only a boost is taken back, and the unlock itself stays on: an unlocked +6 dB becomes 0 dB,
    // while -3 dB is kept. Loading the playing track again changes nothing, unless it plays
    // detached.
    if (switching && m_player->isGainUnlocked() && m_player->gainDB() > kGainBoostThresholdDB) {
        m_host.playbackApplyGainUnlocked(true, 0.0f);
    }
}

// ---- Navigation ----

bool MVMainWindowPlaybackPresenter::mv_playQueuedTrackIfAvailable()
{
    const std::optional<std::pair<int64_t, int64_t>> queued = m_session.takeQueued();
    if (!queued) {
        return false;
    }
    // The queued pair holds the playlist first and the track second, the reverse of the loader's
    // order. True from here means that a load was asked for, not that it worked.
    loadTrackAtIndexAsync(queued->second, queued->first, true, true, nullptr);
    return true;
}

void MVMainWindowPlaybackPresenter::previousTrack()
{
    // Going back passes over the queue, which only the next command and the end of a track look
    // at.
    mv_advanceToAdjacentTrack(-1);
}

void MVMainWindowPlaybackPresenter::nextTrack()
{
    if (!mv_playQueuedTrackIfAvailable()) {
        mv_advanceToAdjacentTrack(1);
    }
}

bool MVMainWindowPlaybackPresenter::continueAfterFinishedTrack()
{
    // Track loads raise the generation before they return, so a changed number shows that a load
    // really began. If it goes from 7 to 8, 8 is remembered as the load that followed a finished
    // track; with no playable target it stays 7 and nothing is noted.
    const uint64_t before = m_loadGeneration;
    const auto noteAdvance = [this, before] {
        if (m_loadGeneration != before) {
            m_advanceLoadGeneration = m_loadGeneration;
        }
    };
    // The queue comes before the playback mode, so a queued track plays even in a playlist set to
    // play once.
    if (mv_playQueuedTrackIfAvailable()) {
        noteAdvance();
        return true;
    }
    // Play once stops after the track, judged by the playlist it played in; without one the
    // advance falls back to the selected playlist and follows its mode.
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(m_session.playingPlaylistIndex());
    if (playlist && playlist->playbackMode() == MVPlaylistPlaybackModePlayOnce) {
        return false;
    }
    mv_advanceToAdjacentTrack(1);
    noteAdvance();
    // True also when no target was found; it says that the advance was tried, not that a track is
    // coming.
    return true;
}

void MVMainWindowPlaybackPresenter::mv_advanceToAdjacentTrack(int64_t delta)
{
    if (m_termination.isPreparing()) {
        return;
    }
    // With no playing playlist the step is made in the selected one, as when nothing has been
    // played yet.
    int64_t playlistIndex = m_session.playingPlaylistIndex();
    if (playlistIndex == MVNotFound) {
        playlistIndex = m_workingSet.selectedPlaylistIndex();
    }
    const MVPlaylistPtr playlist = m_workingSet.playlistAtIndex(playlistIndex);
    if (!playlist) {
        return;
    }
    // A detached item still counts from its remembered index here, so next and previous go to the
    // neighbours of the place it had. Otherwise the helper gives the track's index, or MVNotFound
    // in a playlist that isn't playing.
    int64_t current = playlistIndex == m_session.playingPlaylistIndex() && m_session.detachedItem()
        ? m_session.playingTrackIndex()
        : trackIndexForCurrentPlaybackInPlaylistAtIndex(playlistIndex);
    // With no playing position to start from, the step begins at the selected row.
    if (current == MVNotFound) {
        current = m_workingSet.manualTrackIndexForVisibleRow(m_selection.currentTrackIndex(), playlist.get());
    }
    int64_t target = MVNotFound;
    switch (playlist->playbackMode()) {
    case MVPlaylistPlaybackModeRepeatOne: {
        // Next and previous also stay on the same track in this mode. Only if that track can't be
        // played does the search move on in the direction asked for.
        const int64_t from = current == MVNotFound ? MVFirstPlayableTrackIndex(playlist->items()) : current;
        const MVPlaylistItemPtr item = MVPlaylistWorkingSet::trackAtIndex(from, playlist.get());
        target = item && item->isPlayable() ? from : MVWrappedPlayableTrackIndex(playlist->items(), from, delta);
        break;
    }
    case MVPlaylistPlaybackModeShuffle:
        // The current index is handed over only for a track that is still in its list; a detached
        // item's index may now belong to a different track.
        target = MVPlaylistWorkingSet::randomPlayableTrackIndexInPlaylist(
            playlist.get(), m_session.detachedItem() ? MVNotFound : current, m_randomIndexSource);
        break;
    // Play once comes here too: it stops at the end of a track before reaching this step, but the
    // next and previous commands still move through the list.
    default:
        target = MVWrappedPlayableTrackIndex(playlist->items(), current, delta);
        break;
    }
    if (target != MVNotFound) {
        playTrackAtIndex(target, playlistIndex, true);
    }
}

void MVMainWindowPlaybackPresenter::rewindTransportJump()
{
    const double step = double(MVStoredRewindSeekSeconds());
    const double current = m_player->currentTime();
    // Stops at the beginning: 4 seconds in, a step of 10 gives -6 and so seeks to 0.
    m_timeline.commitWaveformSeekToTime(current - step > 0 ? current - step : 0);
}

void MVMainWindowPlaybackPresenter::forwardTransportJump()
{
    const double step = double(MVStoredForwardSeekSeconds());
    const double duration = m_player->duration();
    const double target = m_player->currentTime() + step;
    // Stops at the end: at 175 of 180 seconds, a step of 10 gives 185 and so seeks to 180.
    m_timeline.commitWaveformSeekToTime(target > duration ? duration : target);
}

// ---- The tuning fork ----

bool MVMainWindowPlaybackPresenter::isTuningForkPlaybackURL(const std::optional<MVURL>& url) const
{
    // A resolver, when set, replaces the built-in tone for recognising as well as for opening it.
    // The URLs are then compared as they are, and an absent one on either side is no match.
    if (m_tuningForkAudioURLResolver) {
        const std::optional<MVURL> tone = m_tuningForkAudioURLResolver();
        return url && tone && *url == *tone;
    }
    return MVTuningForkURLMatchesURL(url);
}

bool MVMainWindowPlaybackPresenter::isTuningForkPlaybackLoaded() const
{
    return m_player && isTuningForkPlaybackURL(m_player->currentURL());
}

bool MVMainWindowPlaybackPresenter::isTuningForkPlaybackActive() const
{
    // Having the tone loaded is not enough: the player must also be in a state that can be
    // stopped, which decides whether the toggle stops the tone or opens it.
    return isTuningForkPlaybackLoaded() && MVTuningForkPlayerStateCanStop(m_player->state());
}

void MVMainWindowPlaybackPresenter::toggleTuningForkPlayback()
{
    if (m_termination.isPreparing() || !m_player) {
        return;
    }
    QPointer<MVMainWindowPlaybackPresenter> weak(this);
    if (isTuningForkPlaybackActive()) {
        // The interface is refreshed in a later turn of the main queue, after the stop is done,
        // and only if the presenter still exists then.
        m_player->stopAsync([weak] {
            MVRunOnMainQueue([weak] {
                if (weak) {
                    weak->m_host.playbackRefreshInterface();
                }
            });
        });
        return;
    }
    const std::optional<MVURL> url
        = m_tuningForkAudioURLResolver ? m_tuningForkAudioURLResolver() : MVTuningForkAudioURL();
    if (!url || !url->isFileURL()) {
        m_host.playbackShowError(
            MVLocalizedPair("找不到内置音叉音频。", "The bundled tuning fork audio file could not be found."));
        return;
    }
    // The scrub preview ends and the session lets go of its track before the tone is opened, so no
    // playlist track counts as playing while the player changes files. A failed open does not
    // bring that track back.
    m_timeline.stopWaveformLiveScrubPreview();
    m_session.clearPlaying();
    const MVURL location = *url;
    m_player->openURLAsync(location, MVAudioNoSelectedChannelIndex, std::nullopt,
        [weak, location](bool ok, const std::optional<MVError>& error) {
            // The result is handled on the main queue, where presenter and termination are tested
            // at that moment, since either may have changed during the open.
            MVRunOnMainQueue([weak, location, ok, error] {
                if (!weak || weak->m_termination.isPreparing()) {
                    return;
                }
                MVMainWindowPlaybackPresenter& self = *weak;
                if (!ok) {
                    const std::string sentence
                        = MVLocalizedPair("无法播放内置音叉音频。", "Unable to play the bundled tuning fork audio.");
                    self.m_host.playbackShowError(
                        error ? MVSystemErrorForUser(*error, sentence).localizedDescription : sentence);
                    // The session was cleared before the open, so after a failure the window has
                    // to be redrawn without a playing track.
                    self.m_host.playbackRefreshInterface();
                    return;
                }
                const MVPlaylistItemPtr tone = MVTuningForkPlaybackItem(location, self.m_player->duration());
                // The tone belongs to no playlist, so it plays detached with an empty identifier
                // and no index.
                self.m_session.playDetached(tone, std::string(), MVNotFound);
                self.m_timeline.requestWaveformForURL(location, MVAudioNoSelectedChannelIndex);
                self.m_player->play();
                self.m_host.playbackDidLoad(tone);
            });
        });
}
