#pragma once

// The main window's presenters, one per part of the window: what the application's shell (its
// menus, the desktop's opens, the settings and subtitle windows) and tests reach the window
// through. Every one is made with the window and lives as long as it; the track search, made on
// first use, is the controller's trackSearchController().

class MVMainWindowAnalysisPresenter;
class MVMainWindowArtworkPresenter;
class MVMainWindowAudioIntakePresenter;
class MVMainWindowCommandPresenter;
class MVMainWindowContextMenuPresenter;
class MVMainWindowControlPanelPresenter;
class MVMainWindowErrorSheetPresenter;
class MVMainWindowHoverHelpPresenter;
class MVMainWindowInlineEditorPresenter;
class MVMainWindowNowPlayingPresenter;
class MVMainWindowPlaybackPresenter;
class MVMainWindowSelectionPresenter;
class MVMainWindowSidebarPresenter;
class MVMainWindowSubtitlePresenter;
class MVMainWindowTimelinePresenter;
class MVMainWindowToolbarPresenter;
class MVMainWindowTrackListPresenter;
class MVMainWindowTransportPresenter;
class MVMainWindowTransportShuttle;
class MVMainWindowVideoPresenter;
class MVStoredMetadataRefresh;

struct MVMainWindowPresenters {
    // The lists' selections: selected playlist, active row, remembered tracks.
    MVMainWindowSelectionPresenter& selection;
    // Loading and starting tracks, previous and next, the jumps and the tuning fork.
    MVMainWindowPlaybackPresenter& playback;
    // The jump keys' scrubbing.
    MVMainWindowTransportShuttle& shuttle;
    // The timeline, the now-playing title and the waveform, and the interface timer.
    MVMainWindowTimelinePresenter& timeline;
    // The resolver's host and the refresh of stored metadata.
    MVStoredMetadataRefresh& storedMetadata;
    MVMainWindowVideoPresenter& video;
    // The cover and ZUNO Mode.
    MVMainWindowArtworkPresenter& artwork;
    MVMainWindowErrorSheetPresenter& errorSheets;
    // Key commands, menu items and their validation.
    MVMainWindowCommandPresenter& commands;
    MVMainWindowHoverHelpPresenter& hoverHelp;
    MVMainWindowToolbarPresenter& toolbar;
    // Subtitles and lyrics.
    MVMainWindowSubtitlePresenter& subtitles;
    // The inline time and volume editors.
    MVMainWindowInlineEditorPresenter& inlineEditors;
    // The control panel, its transport and the status line.
    MVMainWindowControlPanelPresenter& controlPanel;
    // The track list: its table, sort, cells, fades, drags and moves.
    MVMainWindowTrackListPresenter& trackList;
    // The analyses and the analysis row.
    MVMainWindowAnalysisPresenter& analysis;
    MVMainWindowContextMenuPresenter& contextMenus;
    MVMainWindowSidebarPresenter& sidebar;
    // Files entering playlists: the open panel, drops, opens from the desktop and at launch.
    MVMainWindowAudioIntakePresenter& audioIntake;
    // The desktop's media controls: their commands and what plays, published to them.
    MVMainWindowNowPlayingPresenter& nowPlaying;
    // The player's reports and the refreshes short of the whole window: the transport, the
    // timeline and the status lines.
    MVMainWindowTransportPresenter& transport;
};
