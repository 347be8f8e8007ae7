/*
 * Opens a playlist's track in the player and brings the session, selection, title, waveform and
 * tables in line with it. The asynchronous load and the blocking one take the same steps: look up
 * the item, adopt a moved file, reset a boosted gain, open, then apply the result. Both raise one
 * shared load generation, by which an asynchronous completion sees that a later load has overtaken
 * it. Items are replaced rather than changed in place, and each replacement is recorded so that a
 * pending completion can still find its track.
 */
#include "app/mainwindow/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/MVMainWindowController.h"
#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVMetadataTextDecoding.h"
#include "foundation/MVStartupProfiler.h"
#include "library/MVPlaylistItemEditor.h"
#include "library/MVTrackDisplayTitles.h"

namespace {

// Gains up to this count as no boost: 0.0004 dB is left alone, 0.001 dB is reset on a track
// switch.
constexpr float kGainBoostThresholdDB = 0.0005f;

// Without an error the plain sentence is used alone.
std::string unplayableMessage(const std::optional<MVError>& error)
{
    // A failure of the system reads as our sentence, its English text only as the detail.
    const std::string sentence = MVLocalizedPair("无法播放该音频。", "Unable to play this audio file.");
    return error ? MVSystemErrorForUser(*error, sentence).localizedDescription : sentence;
}

bool standardizedURLsDiffer(const std::optional<MVURL>& a, const std::optional<MVURL>& b)
{
    // Two missing locations count as equal, one missing as different; only two present ones are
    // compared, by standardized path.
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
        // If the file can't be resolved, the stored location stays instead of being wiped.
        if (resolved) {
            editor.originalURL = resolved;
        }
    });
}

bool replaceItem(
    MVPlaylistWorkingSet& workingSet, const MVPlaylistPtr& playlist, int64_t trackIndex, const MVPlaylistItemPtr& item)
{
    // False tells the caller that the playlist still holds the old item, so no replacement may be
    // recorded.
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
    // Compares the location about to be opened with the stored one; in the usual case they agree
    // and the playlist isn't touched.
    if (!standardizedURLsDiffer(openedURL, item->fileURL())) {
        return;
    }
    // The caller's item changes only after the playlist has accepted the repaired one, so the
    // caller goes on with what stands in the list. Recording the pair lets a load still pending on
    // the old item find its successor.
    if (MVPlaylistItemPtr fixed = repairedItem(item); fixed && replaceItem(workingSet, playlist, trackIndex, fixed)) {
        workingSet.recordTrackItemReplacement(item, fixed);
        item = fixed;
    }
}

} // namespace

void MVMainWindowController::playTrackAtIndex(int64_t trackIndex, int64_t playlistIndex, bool autoPlay)
{
    // Noted before the load starts, because the completion clears the pending identity and could
    // no longer tell.
    const bool pendingImmediate
        = pendingImmediatePlaybackPlaylistIndex() != MVNotFound && pendingImmediatePlaybackTrackIndex() != MVNotFound;
    QPointer<MVMainWindowController> weak(this);
    loadTrackAtIndexAsync(
        trackIndex, playlistIndex, autoPlay, true, [weak, pendingImmediate](bool ok, const std::optional<MVError>&) {
            if (!weak) {
                return;
            }
            weak->clearPendingImmediatePlaybackIdentity();
            // A successful load refreshes the interface itself; after a failure the tempo context
            // would otherwise go on showing the track that was about to play.
            if (pendingImmediate && !ok) {
                weak->analysisPresenter().refreshSelectedTempoTrackContextPresentation();
            }
        });
}

void MVMainWindowController::loadTrackAtIndexAsync(
    int64_t trackIndex, int64_t playlistIndex, bool autoPlay, bool showError, LoadCompletion completion)
{
    // Callers may pass no completion, as playQueuedTrackIfAvailable does, so each answer goes
    // through this test.
    auto answer = [completion](bool ok, const std::optional<MVError>& error) {
        if (completion) {
            completion(ok, error);
        }
    };
    const MVPlaylistPtr playlist = playlistAtIndex(playlistIndex);
    MVPlaylistItemPtr item = trackAtIndexInPlaylistAtIndex(trackIndex, playlistIndex);
    if (!playlist || !item) {
        // Answered at once, before this method returns, and without raising the generation: a load
        // already on its way carries on.
        answer(false, std::nullopt);
        return;
    }
    // A negative start means nothing is measured; the completion records a duration only from zero
    // up.
    const double profilerStart = autoPlay && MVStartupProfilerEnabled() ? MVStartupProfilerCurrentMilliseconds() : -1.0;
    const std::optional<MVURL> openedURL = item->resolvedFileURL();
    adoptRepairedItemIfMoved(m_workingSet, playlist, trackIndex, openedURL, item);
    // Must come before the session takes the new track, since a switch is recognised by comparing
    // with the track still playing.
    resetUnlockedGainBeforeTrackSwitchIfNeededForPlaylistIndex(playlistIndex, trackIndex);
    const int64_t channelIndex = item->playbackChannelIndex();
    // Every load raises the generation: a completion whose load was overtaken only answers its
    // caller, so quick skipping never lets an earlier file's error, identity or play request
    // land after a later one's.
    const uint64_t generation = ++m_loadGeneration;
    const std::string playlistID = playlist->playlistID();
    QPointer<MVMainWindowController> weak(this);
    m_player->openURLAsync(openedURL, channelIndex, item->sourceChannelRoleKeys(),
        [weak, answer, item, openedURL, generation, playlistID, playlistIndex, trackIndex, profilerStart, channelIndex,
            showError, autoPlay](bool ok, const std::optional<MVError>& error) {
            if (!weak) {
                // The window is gone, but the caller still gets its answer; the lambda holds the
                // completion itself and needs nothing from the controller.
                answer(false, error);
                return;
            }
            MVMainWindowController& self = *weak;
            // The termination work raises the generation too: an open that completes after it
            // lands here and answers only its caller.
            if (generation != self.m_loadGeneration) {
                // An overtaken load answers false even if the file opened, but then without an
                // error, which tells it apart from a failed one. If load 5 finishes after load 6
                // began, 5 no longer equals the current generation and ends here.
                answer(false, ok ? std::nullopt : error);
                return;
            }
            if (!ok) {
                if (showError) {
                    self.showError(unplayableMessage(error));
                }
                // The caller gets the player's own error; only the message on screen is reworded.
                answer(false, error);
                return;
            }
            // Indexes captured at the request may be stale by now: the playlist is found again by
            // its identifier and the item by identity.
            const int64_t foundPlaylistIndex
                = playlistID.empty() ? playlistIndex : self.indexOfPlaylistWithIdentifier(playlistID);
            const MVPlaylistPtr playlist = self.playlistAtIndex(foundPlaylistIndex);
            // A metadata merge may have replaced the item during the open: follow it.
            const int64_t foundTrackIndex
                = indexOfTrackItem(self.m_workingSet.currentSuccessorOfTrackItem(item), playlist);
            MVPlaylistItemPtr loaded = item;
            if (playlist && foundTrackIndex != MVNotFound) {
                // Adopting the title may put a new item in this place, so the place is read again
                // below and the session gets the item that is really in the list.
                self.mv_adoptPlayerTitleIfNeeded(playlist, foundPlaylistIndex, foundTrackIndex, item, openedURL);
                if (MVPlaylistItemPtr current = trackAtIndex(foundTrackIndex, playlist)) {
                    loaded = current;
                }
            }
            // Gone from its list meanwhile, the item plays on detached where it was asked for.
            const std::string foundPlaylistID = playlist ? playlist->playlistID() : std::string();
            if (foundTrackIndex != MVNotFound) {
                self.m_playbackSession.play(loaded, foundPlaylistID);
            } else {
                self.m_playbackSession.playDetached(item, foundPlaylistID, trackIndex);
            }
            // The queued track has now been reached, by whatever route, so its entry is dropped
            // and it isn't played a second time.
            if (foundTrackIndex != MVNotFound && self.queuedPlaybackPlaylistIndex() == foundPlaylistIndex
                && self.queuedPlaybackTrackIndex() == foundTrackIndex) {
                self.clearQueuedPlaybackTrack();
            }
            if (playlist && foundTrackIndex != MVNotFound && self.selectedPlaylistIndex() == foundPlaylistIndex) {
                const int64_t row = self.visibleRowForTrackItem(loaded, playlist);
                // A track that isn't among the visible rows clears the table's selection, but its
                // position in the playlist is still stored below.
                const MVTableListSelectionUpdate update = self.applyProgrammaticTrackSelectionIndexes(
                    row == MVNotFound ? MVIndexSet{} : MVIndexSet{row}, row, foundPlaylistIndex, false);
                self.applyResolvedTrackSelectionUpdate(update, foundTrackIndex, foundPlaylistIndex);
            }
            self.m_resolvedNowPlayingTitle = MVTrackDisplayTitleForPlaylistItem(loaded);
            if (autoPlay) {
                if (profilerStart >= 0) {
                    MVStartupProfilerRecordDuration("MVColdOpen.audioPipeline.openURLToPlayRequest", profilerStart,
                        MVStartupProfilerCurrentMilliseconds());
                }
                self.m_player->play();
            }
            self.m_timeline->requestWaveformForURL(openedURL, channelIndex);
            self.mv_storeLoadedDurationIfNeeded();
            self.refreshSelections();
            self.refreshInterface();
            // Set once the load has been applied in full; failed and overtaken loads return
            // earlier and leave the previous value.
            self.m_lastAppliedLoadGeneration = generation;
            answer(true, std::nullopt);
        });
}

// Blocks until the file is open and reports by its return value. If the track doesn't exist it
// returns false with the error untouched and no message, even when showsError is set.
bool MVMainWindowController::loadTrackAtIndex(
    int64_t trackIndex, int64_t playlistIndex, bool autoPlay, bool showsError, MVError* error)
{
    const MVPlaylistPtr playlist = playlistAtIndex(playlistIndex);
    MVPlaylistItemPtr item = trackAtIndexInPlaylistAtIndex(trackIndex, playlistIndex);
    if (!playlist || !item) {
        return false;
    }
    const double profilerStart = autoPlay && MVStartupProfilerEnabled() ? MVStartupProfilerCurrentMilliseconds() : -1.0;
    const std::optional<MVURL> openedURL = item->resolvedFileURL();
    adoptRepairedItemIfMoved(m_workingSet, playlist, trackIndex, openedURL, item);
    resetUnlockedGainBeforeTrackSwitchIfNeededForPlaylistIndex(playlistIndex, trackIndex);
    // A blocking open overtakes every asynchronous one still on its way.
    const uint64_t generation = ++m_loadGeneration;
    MVError failure;
    const bool ok = openedURL
        && m_player->openURL(*openedURL, item->playbackChannelIndex(), &item->sourceChannelRoleKeys(), &failure);
    if (!ok) {
        // Without a location the player was never asked, so the failure is still blank and is
        // filled in here.
        if (!openedURL) {
            failure = MVError::posix(22, MVAudioPlayerInvalidURLText);
        }
        if (error != nullptr) {
            *error = failure;
        }
        if (showsError) {
            showError(unplayableMessage(failure));
        }
        return false;
    }
    mv_adoptPlayerTitleIfNeeded(playlist, playlistIndex, trackIndex, item, openedURL);
    // Read again from the playlist, as the title adoption above may have replaced the item.
    const MVPlaylistItemPtr loaded = trackAtIndex(trackIndex, playlist);
    m_playbackSession.play(loaded, playlist->playlistID());
    if (queuedPlaybackPlaylistIndex() == playlistIndex && queuedPlaybackTrackIndex() == trackIndex) {
        clearQueuedPlaybackTrack();
    }
    if (selectedPlaylistIndex() == playlistIndex) {
        applyProgrammaticTrackSelectionRow(visibleRowForTrackItem(loaded, playlist), trackIndex, playlistIndex, false);
    }
    m_resolvedNowPlayingTitle = MVTrackDisplayTitleForPlaylistItem(loaded);
    if (autoPlay) {
        if (profilerStart >= 0) {
            MVStartupProfilerRecordDuration(
                "MVColdOpen.audioPipeline.openURLToPlayRequest", profilerStart, MVStartupProfilerCurrentMilliseconds());
        }
        m_player->play();
    }
    m_timeline->requestWaveformForURL(openedURL, item->playbackChannelIndex());
    mv_storeLoadedDurationIfNeeded();
    refreshSelections();
    refreshInterface();
    m_lastAppliedLoadGeneration = generation;
    return true;
}

// Needs the file open already, since the title comes from the player. The indexes must be current,
// because the edited item is written to exactly that place.
void MVMainWindowController::mv_adoptPlayerTitleIfNeeded(const MVPlaylistPtr& playlist, int64_t playlistIndex,
    int64_t trackIndex, const MVPlaylistItemPtr& item, const std::optional<MVURL>& openedURL)
{
    const std::string displayName = m_player->displayName();
    if (displayName.empty() || MVMetadataStringLooksCorrupted(displayName) || item->title() == displayName
        || !MVTrackTitleLooksLikeFilenamePlaceholder(item->title(), openedURL)) {
        return;
    }
    const MVPlaylistItemPtr titled
        = item->itemByApplyingEditor([&](MVPlaylistItemEditor& editor) { editor.title = displayName; });
    if (!replaceItem(m_workingSet, playlist, trackIndex, titled)) {
        return;
    }
    m_workingSet.recordTrackItemReplacement(item, titled);
    const bool selected = selectedPlaylistIndex() == playlistIndex;
    // The visible items still hold the old pointer; without this rebuild the row lookup below,
    // which goes by pointer, wouldn't find the new item.
    if (selected) {
        rebuildVisibleTrackItemsForSelectedPlaylist();
    }
    if (!selected || !trackTable()) {
        return;
    }
    // Only the one row is reloaded.
    m_trackList->reloadTrackTableRow(visibleRowForTrackItem(titled, playlist));
}

// Opens the newly added tracks one after another with the blocking load until one plays.
void MVMainWindowController::autoPlayFirstPlayableTrackInPlaylistAtIndex(
    int64_t playlistIndex, int64_t startIndex, int64_t insertedCount)
{
    const MVPlaylistPtr playlist = playlistAtIndex(playlistIndex);
    if (!playlist || insertedCount <= 0) {
        return;
    }
    // Limits the range to what the playlist holds. Starting at 4 with 3 inserted into 10 tracks,
    // it tries 4, 5 and 6; a start of -1 with 3 inserted gives an end of 2 and tries 0 and 1.
    const int64_t end = std::min<int64_t>(int64_t(playlist->items().size()), startIndex + insertedCount);
    MVError lastError;
    for (int64_t index = std::max<int64_t>(startIndex, 0); index < end; ++index) {
        // Single failures show no message; each overwrites lastError, so the one sheet after the
        // loop carries the last reason.
        if (loadTrackAtIndex(index, playlistIndex, true, false, &lastError)) {
            return;
        }
    }
    showError(MVSystemErrorForUser(
        lastError, MVLocalizedPair("没有找到可播放的音频文件。", "No playable audio file was found."))
                  .localizedDescription);
}

int64_t MVMainWindowController::playlistIndexForCurrentPlayback() const
{
    return m_playbackSession.playingPlaylistIndex();
}

// A detached item has no place in the list any more, so it gives MVNotFound even for the playlist
// it came from.
int64_t MVMainWindowController::trackIndexForCurrentPlaybackInPlaylistAtIndex(int64_t playlistIndex) const
{
    const bool here = playlistIndex != MVNotFound && playlistIndex == currentPlaybackPlaylistIndex();
    return here && !currentPlaybackDetachedItem() ? currentPlaybackTrackIndex() : MVNotFound;
}

void MVMainWindowController::resetUnlockedGainBeforeTrackSwitchIfNeededForPlaylistIndex(
    int64_t playlistIndex, int64_t trackIndex)
{
    // A detached item always counts as a switch, whatever the indexes say.
    const bool switching = currentPlaybackDetachedItem() || currentPlaybackPlaylistIndex() != playlistIndex
        || currentPlaybackTrackIndex() != trackIndex;
    // Only a boost is taken back. At +6 dB, going from track 2 to track 3 gives 0 dB with the gain
    // still unlocked; -3 dB is kept, and so is +6 dB when the same track is loaded again.
    if (switching && m_player->isGainUnlocked() && m_player->gainDB() > kGainBoostThresholdDB) {
        applyGainUnlocked(true, 0.0f);
    }
}

void MVMainWindowController::applyGainUnlocked(bool unlocked, float gainDB)
{
    // The player takes the new gain first; the waveform and the interface are refreshed after it.
    m_player->setGainUnlocked(unlocked, gainDB);
    m_timeline->updateDisplayedWaveformSamplesFromRawWaveformIfNeeded();
    refreshInterface();
}

bool MVMainWindowController::playQueuedTrackIfAvailable()
{
    const std::optional<std::pair<int64_t, int64_t>> queued = m_playbackSession.takeQueued();
    if (!queued) {
        return false;
    }
    // The queued pair holds the playlist first and the track second, the reverse of the load's
    // arguments.
    loadTrackAtIndexAsync(queued->second, queued->first, true, true, nullptr);
    // True means that a load has started, not that the track plays; a failure comes later and is
    // shown by the load.
    return true;
}
