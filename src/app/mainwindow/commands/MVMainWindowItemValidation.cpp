/*
 * Decides whether a menu item or other command control is enabled and, for commands whose wording
 * follows the state, which title it carries. It is a pure function of the state snapshot passed
 * in, so the caller must gather fresh state before each call. Analysis commands are looked up
 * first, then the switch handles the actions with rules of their own, and what is left is matched
 * by identifier or simply enabled.
 */
#include "app/mainwindow/analysis/MVMainWindowAnalysisKinds.h"
#include "app/mainwindow/commands/MVMainWindowCommands.h"
#include "foundation/MVLocalization.h"
#include "services/MVShortcutCommandDescriptor.h"

MVItemValidation MVValidateMainWindowItem(const MVMainWindowItemValidationState& state, MVMenuAction action,
    const std::string& representedIdentifier, bool isMenuItem)
{
    using Action = MVMenuAction;
    MVItemValidation result;
    // Controls that are not menu items get no title from here; result.title keeps its initial
    // value for them, while the enabled flag is worked out the same way for both.
    const auto title = [&](const char* chinese, const char* english) {
        if (isMenuItem) {
            result.title = MVLocalizedPair(chinese, english);
        }
    };
    // Shared by the commands that change the playlist itself: exactly one playlist selected, not a
    // temporary one, and no managed library task at work that the change could cut across.
    const bool playlistCommandAllowed = state.hasSelectedPlaylist && !state.selectedPlaylistIsTemporary
        && state.singlePlaylistSelected && !state.managedLibraryTaskRunning;
    // An analysis command needs a playable selected track and no analysis of its kind running.
    if (const MVIndexedAnalysisKindCommand* command = MVAnalysisKindCommandForAction(action)) {
        // The size check guards the lookup: a kind beyond the end of analysisRunning counts as not
        // running instead of reading past the array.
        const bool running = command->kind < state.analysisRunning.size() && state.analysisRunning[command->kind];
        result.enabled = state.selectedTrackIsPlayable && state.canRunAnalysisCommands && !running;
        return result;
    }
    switch (action) {
    case Action::TogglePlayback:
        // Play is offered with nothing loaded yet, as long as the selected playlist has something
        // playable.
        result.enabled = state.hasLoadedMedia || state.selectedPlaylistHasPlayableTracks;
        state.playerState == 2 ? title("暂停", "Pause") : title("播放", "Play");
        return result;
    case Action::PreviousTrack:
    case Action::NextTrack:
        result.enabled = state.canNavigate;
        return result;
    case Action::RewindTransportJump:
    case Action::ForwardTransportJump:
        // A duration of zero, as with nothing loaded, leaves no range to jump in, so both jumps
        // are disabled.
        result.enabled = state.duration > 0;
        return result;
    case Action::ToggleTuningForkPlayback:
        result.enabled = state.tuningForkAvailable;
        state.tuningForkActive ? title("停止音叉参考音", "Stop Tuning Fork")
                               : title("播放音叉参考音", "Play Tuning Fork");
        return result;
    case Action::ToggleMute:
        result.enabled = true;
        // Compared as a 32-bit float: 0.0001f itself counts as muted.
        state.volume <= 0.0001f ? title("取消静音", "Unmute") : title("静音", "Mute");
        return result;
    case Action::ToggleGainLock:
        result.enabled = true;
        state.gainUnlocked ? title("锁定增益", "Lock Gain") : title("解锁增益", "Unlock Gain");
        return result;
    case Action::CycleSelectedPlaylistPlaybackMode:
        result.enabled = state.hasSelectedPlaylist;
        if (!state.hasSelectedPlaylist) {
            title("切换歌单播放模式", "Cycle Playlist Playback Mode");
        } else if (state.selectedPlaylistPlaybackMode == 1) {
            title("当前：单曲循环", "Current: Repeat One");
        } else if (state.selectedPlaylistPlaybackMode == 2) {
            title("当前：随机播放", "Current: Shuffle");
        } else if (state.selectedPlaylistPlaybackMode == 3) {
            title("当前：只播一次", "Current: Play Once");
        } else {
            title("当前：顺序播放", "Current: Sequential");
        }
        return result;
    case Action::ToggleVideoWindowVisibility:
        result.enabled = state.canToggleVideoWindow;
        state.videoWindowVisible ? title("隐藏视频窗口", "Hide Video Window")
                                 : title("显示视频窗口", "Show Video Window");
        return result;
    case Action::ShowCreatePlaylistDialog:
        // Creating needs no selection, so playlistCommandAllowed would be too strict here; a
        // running library task is the one thing that blocks it.
        result.enabled = !state.managedLibraryTaskRunning;
        return result;
    case Action::ShowRenamePlaylistDialog:
    case Action::ConfirmDeleteSelectedPlaylist:
        result.enabled = playlistCommandAllowed;
        return result;
    case Action::AddTracksToSelectedPlaylist:
        // Looser than playlistCommandAllowed on one point: a temporary playlist accepts added
        // tracks although it cannot be renamed or deleted.
        result.enabled = state.hasSelectedPlaylist && state.singlePlaylistSelected && !state.managedLibraryTaskRunning;
        return result;
    case Action::ToggleSelectedPlaylistManagedState:
        result.enabled = playlistCommandAllowed && state.canToggleManagedState;
        // The title follows the managed state even while the command is disabled, so a greyed item
        // still says what it would do.
        state.hasSelectedPlaylist&& state.selectedPlaylistIsManaged
            ? title("取消本地托管", "Disable Managed Library")
            : title("转为本地托管", "Convert to Managed Library");
        return result;
    case Action::OpenSelectedManagedPlaylistFolder:
        result.enabled = state.hasSelectedPlaylist && state.selectedPlaylistIsManaged
            && state.selectedPlaylistHasManagedFolderPath && !state.managedLibraryTaskRunning
            && state.canOpenManagedFolder;
        return result;
    case Action::OpenSelectedTrackInFinder:
        // A selected track without a file URL has nothing to reveal, so the selection alone is not
        // enough.
        result.enabled = state.hasSelectedTrack && state.selectedTrackHasFileURL;
        return result;
    case Action::ConfirmRemoveSelectedTrackFromPlaylist:
        // Tests the row selection of the table rather than hasSelectedTrack, since removal works
        // on the selected rows.
        result.enabled = state.hasSelectedPlaylist && state.hasTrackRowSelection;
        return result;
    case Action::QueueSelectedTrackAsNext:
        result.enabled = state.canQueueAsNext;
        return result;
    case Action::FocusTrackSearchField:
        result.enabled = state.hasWindow && state.hasTrackSearchField && !state.preparingForTermination;
        return result;
    case Action::OpenMultichannelMatrixSettings:
        result.enabled = !state.preparingForTermination && state.canOpenMatrixSettings;
        return result;
    case Action::CycleAppearanceMode:
        result.enabled = !state.preparingForTermination && state.canCycleAppearance;
        return result;
    default:
        break;
    }
    // These commands are recognised by identifier, and just for actions that have no case above:
    // an action handled in the switch has already returned, whatever its identifier.
    if (representedIdentifier == MVShortcutCommandOpenFile || representedIdentifier == MVShortcutCommandOpenSettings
        || representedIdentifier == MVShortcutCommandCheckForUpdates) {
        result.enabled = !state.preparingForTermination;
        return result;
    }
    // Anything unknown is enabled, so a new action stays available in all states until it gets a
    // case above.
    result.enabled = true;
    return result;
}
