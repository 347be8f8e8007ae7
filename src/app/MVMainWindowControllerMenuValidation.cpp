// Menu item validation: one snapshot of the selection and playback state, judged by
// MVValidateMainWindowItem. The keyboard dispatch never asks it; each command checks its own
// preconditions.

#include "app/MVMainWindowControllerCommandState.h"

int64_t MVMainWindowController::commandSelectedTrackPlaylistIndex() const
{
    // The playlist index is given only together with a track: a selected playlist without a
    // current track yields MVNotFound, so this index and the track index are missing together.
    return commandSelectedTrack() ? selectedPlaylistIndex() : MVNotFound;
}

int64_t MVMainWindowController::commandSelectedTrackIndex() const
{
    const MVPlaylistPtr playlist = selectedPlaylist();
    if (!playlist) {
        return MVNotFound;
    }
    // The table's visible order can differ from the playlist's own, so the current row is
    // translated first. If visible row 0 maps to manual index 4, the result is 4, provided the
    // playlist has a track there. Otherwise it is MVNotFound.
    const int64_t index = manualTrackIndexForVisibleRow(currentTrackIndex(), playlist);
    return trackAtIndex(index, playlist) ? index : MVNotFound;
}

MVPlaylistItemPtr MVMainWindowController::commandSelectedTrack() const
{
    const MVPlaylistPtr playlist = selectedPlaylist();
    if (!playlist) {
        return nullptr;
    }
    return trackAtIndex(manualTrackIndexForVisibleRow(currentTrackIndex(), playlist), playlist);
}

// Gathers the facts without judging them. Fields that depend on a playlist or a track keep their
// defaults when there is none.
MVMainWindowItemValidationState MVMainWindowController::itemValidationState() const
{
    const MVMainWindowCommandHooks& hooks = mv_commandState()->hooks;
    // A hook that was never set counts as a no, so the commands depending on it are reported as
    // unavailable instead of the call failing.
    const auto ask = [](const std::function<bool()>& hook) { return hook && hook(); };
    // The analysis hooks return the key of the item being worked on, and an empty key means that
    // no analysis is running.
    const auto running = [](const std::function<std::string()>& hook) { return hook && !hook().empty(); };

    MVMainWindowItemValidationState state;
    state.preparingForTermination = m_preparingForTermination;
    state.hasWindow = window() != nullptr;

    const MVPlaylistPtr playlist = selectedPlaylist();
    state.hasSelectedPlaylist = playlist != nullptr;
    if (playlist) {
        state.selectedPlaylistIsTemporary = playlist->isTemporary();
        state.selectedPlaylistIsManaged = playlist->isManaged();
        const auto& folder = playlist->managedFolderURL();
        // The folder is optional, so its presence is tested before it is read. It counts only as a
        // file URL with a path that is not empty.
        state.selectedPlaylistHasManagedFolderPath = folder && folder->isFileURL() && !folder->path().empty();
        state.selectedPlaylistPlaybackMode = playlist->playbackMode();
        state.selectedPlaylistHasPlayableTracks = playlistHasPlayableTracks(playlist);
    }
    // No selection and a multiple selection both give false.
    state.singlePlaylistSelected = m_listCoordinator->playlistSelectionCoordinator().selectionIndexes().size() == 1;
    state.managedLibraryTaskRunning = ask(hooks.managedLibraryOperationInProgress);

    state.hasLoadedMedia = m_player->currentURL().has_value();
    state.playerState = static_cast<int64_t>(m_player->state());
    state.duration = m_player->duration();
    state.volume = m_player->volume();
    state.gainUnlocked = m_player->isGainUnlocked();
    // Previous and next follow the playlist that is playing, as in the interface refresh. With
    // playlist 2 playing and playlist 0 selected, playlist 2 is judged; when playback belongs to
    // no playlist, playlist 0 is.
    const int64_t playbackPlaylist = playlistIndexForCurrentPlayback();
    const MVPlaylistPtr navigation
        = playlistAtIndex(playbackPlaylist != MVNotFound ? playbackPlaylist : selectedPlaylistIndex());
    state.canNavigate = playlistHasPlayableTracks(navigation);

    const MVPlaylistItemPtr track = commandSelectedTrack();
    const int64_t trackPlaylistIndex = commandSelectedTrackPlaylistIndex();
    const int64_t trackIndex = commandSelectedTrackIndex();
    state.hasSelectedTrack = track != nullptr;
    state.selectedTrackIsPlayable = track && track->isPlayable();
    if (track) {
        const auto url = track->resolvedFileURL();
        state.selectedTrackHasFileURL = url && url->isFileURL();
    }
    // This reads the coordinator's selected rows, while hasSelectedTrack comes from the current
    // row, so the two can differ.
    state.hasTrackRowSelection = !m_listCoordinator->trackSelectionCoordinator().selectionIndexes().empty();
    // Both indexes must match, because the same track index in another playlist is another entry.
    // A detached playback item does not count as the selected entry even when the indexes agree.
    const bool playingNow = trackPlaylistIndex == currentPlaybackPlaylistIndex()
        && trackIndex == currentPlaybackTrackIndex() && !currentPlaybackDetachedItem();
    // With track 3 of playlist 1 playing, that entry cannot be queued as next, but track 4 of the
    // same playlist can if it is playable. Without loaded media there is nothing to queue behind.
    state.canQueueAsNext = state.selectedTrackIsPlayable && state.hasLoadedMedia && trackPlaylistIndex != MVNotFound
        && trackIndex != MVNotFound && !playingNow;

    // Both halves are needed: the resource must be available and there must be a hook to carry out
    // the toggle.
    state.tuningForkAvailable = ask(hooks.tuningForkResourceAvailable) && hooks.toggleTuningForkPlayback != nullptr;
    state.tuningForkActive = ask(hooks.isTuningForkPlaybackActive);
    state.canToggleVideoWindow
        = !m_preparingForTermination && ask(hooks.canToggleVideoWindowVisibility) && hooks.toggleVideoWindowVisibility;
    state.videoWindowVisible = ask(hooks.isVideoWindowVisible);
    state.hasTrackSearchField = ask(hooks.hasTrackSearchField) && hooks.focusTrackSearchField != nullptr;
    state.bpmAnalysisRunning = running(hooks.activeBPMAnalysisItemKey);
    state.keyAnalysisRunning = running(hooks.activeKeyAnalysisItemKey);
    state.loudnessAnalysisRunning = running(hooks.activeLoudnessAnalysisItemKey);
    // From here on the fields say only that a command has a handler. Whether it suits the current
    // selection is left to the other fields of the snapshot.
    state.canCycleAppearance = hooks.cycleAppearanceMode != nullptr;
    state.canAnalyzeTempo = hooks.analyzeTempoForSelectedTrack != nullptr;
    state.canToggleMeter = hooks.toggleSelectedTrackMeter != nullptr;
    state.canAnalyzeKey = hooks.analyzeKeyForSelectedTrack != nullptr;
    state.canAnalyzeLoudness = hooks.analyzeLoudnessForSelectedTrack != nullptr;
    state.canToggleManagedState = hooks.toggleSelectedPlaylistManagedState != nullptr;
    state.canOpenManagedFolder = hooks.openSelectedManagedPlaylistFolder != nullptr;
    state.canOpenSettings = hooks.openPreferencesWindow != nullptr;
    state.canOpenMatrixSettings = hooks.openPreferencesWindowSelectingAudio != nullptr;
    return state;
}

bool MVMainWindowController::validateUserInterfaceItem(
    MVMenuAction action, const std::string& representedIdentifier, std::optional<std::string>* title)
{
    // The snapshot is taken anew on each call, so the answer reflects the state at that moment.
    // The last argument tells the judge whether the caller wants a title at all.
    const MVItemValidation validation
        = MVValidateMainWindowItem(itemValidationState(), action, representedIdentifier, title != nullptr);
    // The caller's title is overwritten for disabled items too, so no earlier value survives the
    // call.
    if (title != nullptr) {
        *title = validation.title;
    }
    return validation.enabled;
}
