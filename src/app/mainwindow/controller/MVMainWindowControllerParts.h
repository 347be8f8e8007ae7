#pragma once

// The complete types of the main window's parts, for the controller's own files (its header
// only names them).

#include <QBoxLayout>
#include <QImage>
#include <QTableView>
#include <QTimer>

#include "app/core/MVMainQueue.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/artwork/MVMainWindowArtworkPresenter.h"
#include "app/mainwindow/artwork/MVMainWindowArtworkSources.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/chrome/MVMainWindowInteractionCleanup.h"
#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/commands/MVMainWindowCommandSources.h"
#include "app/mainwindow/commands/MVMainWindowCommands.h"
#include "app/mainwindow/commands/MVMainWindowContextMenuPresenter.h"
#include "app/mainwindow/commands/MVMainWindowTrackRemoval.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/intake/MVStoredMetadataRefresh.h"
#include "app/mainwindow/panels/MVMainWindowControlPanelPresenter.h"
#include "app/mainwindow/panels/MVMainWindowHoverHelpPresenter.h"
#include "app/mainwindow/panels/MVMainWindowInlineEditorPresenter.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "app/mainwindow/panels/MVMainWindowStatusLineSources.h"
#include "app/mainwindow/panels/MVMainWindowToolbarPresenter.h"
#include "app/mainwindow/playback/MVMainWindowNowPlayingPresenter.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackPresenter.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackWindows.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/playback/MVMainWindowTransportPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/subtitles/MVMainWindowSubtitlePresenter.h"
#include "app/mainwindow/tracklist/MVInterfaceRefreshCoalescer.h"
#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"
#include "app/mainwindow/tracklist/MVMainWindowPlaylistChangeWiring.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionRowOperations.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"
#include "app/mainwindow/tracklist/MVMainWindowWorkingSetHost.h"
#include "app/mainwindow/tracklist/MVPlaylistNavigation.h"
#include "app/mainwindow/video/MVMainWindowVideoPresenter.h"
#include "library/MVPlaylist.h"
#include "library/MVPlaylistStore.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotFound.h"
#include "tracklist/MVMetadataResolver.h"
#include "tracklist/MVPlaybackSession.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "tracklist/MVTrackSorting.h"
#include "ui/controls/MVListSelectionCoordinator.h"
#include "ui/controls/MVWaveformKeyMarkers.h"
#include "ui/controls/MVWaveformView.h"
#include "ui/mainwindow/MVLibraryPanel.h"
#include "ui/mainwindow/MVMainWindowWaveformState.h"
#include "ui/mainwindow/MVSidebarPanel.h"
#include "ui/tracktable/MVPlaylistSidebarModel.h"
#include "ui/tracktable/MVTableListDragHost.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"
#include "ui/tracktable/MVTrackColumnLayout.h"
#include "ui/tracktable/MVTrackListTransition.h"
#include "ui/tracktable/MVTrackResolvedFileCache.h"
#include "ui/tracktable/MVTrackTableModel.h"
#include "ui/tracktable/MVTrackTablePresenter.h"
#include "ui/tracktable/MVWorkingSetMetadataResolverHost.h"

// The window's parts, owned by the controller in the order they are made; members go in reverse,
// so each comment says what a part must outlive.
struct MVMainWindowController::Parts {
    // A part's wiring: it answers its presenter as the presenter's host, from the window's
    // state, and connects the presenter's signals. Each is defined in its concern's file, so this
    // header names them only; owned here, made before the presenters, so they outlive them (the
    // analyses' wiring is owned with their presenters, in `analysis`).
    struct Wiring {
        virtual ~Wiring() = default;
    };
    template <typename W> W& addWiring(std::unique_ptr<W> wiring)
    {
        W& added = *wiring;
        wirings.push_back(std::move(wiring));
        return added;
    }
    struct AnalysisWiring;
    struct AudioIntakeWiring;
    struct ChromeWiring;
    struct CommandWiring;
    struct ControlPanelWiring;
    struct PlaybackWiring;
    struct PreferenceWiring;
    struct SidebarWiring;
    struct SubtitleWiring;
    struct TrackListWiring;
    struct TrackSearchWiring;
    struct VideoWiring;
    std::vector<std::unique_ptr<Wiring>> wirings;
    // The window's refresh after the working set's changes, the wiring that follows them, and
    // the working set's host (the shown playlist, what plays), from the first step of
    // construction to the last of destruction.
    std::unique_ptr<MVInterfaceRefreshCoalescer> refreshCoalescer;
    std::unique_ptr<MVMainWindowPlaylistChangeWiring> playlistChanges;
    std::unique_ptr<MVMainWindowWorkingSetHost> workingSetHost;

    // Its resolver's host shows merges in the track list's model; the core stops the resolver
    // before the members go.
    std::unique_ptr<MVStoredMetadataRefresh> storedMetadata;
    std::unique_ptr<MVMainWindowListCoordinator> listCoordinator;
    // Share the list coordinator's selection and the working set; made before the chrome, which
    // builds the library panel's shell through the track list.
    std::unique_ptr<MVMainWindowSidebarPresenter> sidebar;
    std::unique_ptr<MVMainWindowTrackListPresenter> trackList;
    // Its refreshes reload the sidebar and the track list: goes before them all.
    std::unique_ptr<MVMainWindowSelectionPresenter> selection;
    std::unique_ptr<MVMainWindowTransportShuttle> shuttle;
    // After the shuttle, which its video window's keys drive.
    std::unique_ptr<MVMainWindowVideoPresenter> video;
    // The toolbar uses the video presenter and the hover help.
    std::unique_ptr<MVMainWindowHoverHelpPresenter> hoverHelp;
    std::unique_ptr<MVMainWindowToolbarPresenter> toolbar;
    std::unique_ptr<MVMainWindowErrorSheetPresenter> errorSheets;
    // What the commands read, from the parts above and the playback presenter (watched: it goes
    // first) once they are attached at the end of construction.
    std::unique_ptr<MVMainWindowCommandSources> commandSources;
    // After the shuttle, the lists and the video and error sheet presenters.
    std::unique_ptr<MVMainWindowCommandPresenter> commands;
    // The confirmed removal of tracks; uses the selection and the lists.
    std::unique_ptr<MVMainWindowTrackRemoval> trackRemoval;
    // The windows the timeline's tick feeds, which the timeline asks about.
    std::unique_ptr<MVMainWindowPlaybackWindows> playbackWindows;
    // Keeps where playback stands for the inline editors and the subtitles, which go first;
    // the playback presenter uses it, and the desktop's media controls the playback presenter.
    std::unique_ptr<MVMainWindowTimelinePresenter> timeline;
    // After the chrome: gone before the window whose fields call it.
    std::unique_ptr<MVMainWindowInlineEditorPresenter> inlineEditors;
    std::unique_ptr<MVMainWindowSubtitlePresenter> subtitles;
    std::unique_ptr<MVMainWindowPlaybackPresenter> playback;
    std::unique_ptr<MVMainWindowNowPlayingPresenter> nowPlaying;
    // What the status line reads besides the player and the working set; before the panel.
    std::unique_ptr<MVMainWindowStatusLineSources> statusLineSources;
    // Uses the inline editors, the toolbar and the hover help.
    std::unique_ptr<MVMainWindowControlPanelPresenter> controlPanel;
    // What the window's losing the keyboard ends: uses the hover help, the inline editors, the
    // timeline and the shuttle.
    std::unique_ptr<MVMainWindowInteractionCleanup> interactionCleanup;
    // The analysis and context menu presenters with their host; late, so that they go before
    // the state the tasks' reports touch. Complete only in MVMainWindowControllerAnalysis.cpp,
    // which deletes them too.
    struct AnalysisPartsDeleter {
        void operator()(MVMainWindowAnalysisParts* parts) const;
    };
    std::unique_ptr<MVMainWindowAnalysisParts, AnalysisPartsDeleter> analysis;
    // The cover and ZUNO Mode, reading what plays from its sources.
    std::unique_ptr<MVMainWindowArtworkSources> artworkSources;
    std::unique_ptr<MVMainWindowArtworkPresenter> artwork;
    // The player's reports and the partial refreshes; drives the presenters above, so it goes
    // before them.
    std::unique_ptr<MVMainWindowTransportPresenter> transport;
    // Its wiring asks the members above, so it goes before them.
    std::unique_ptr<MVMainWindowTrackSearchController> trackSearch;
    // Last, so it goes first: late reports of the library intake's parts find it gone.
    std::unique_ptr<MVMainWindowAudioIntakePresenter> audioIntake;
};
