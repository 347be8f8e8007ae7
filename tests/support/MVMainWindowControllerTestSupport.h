#pragma once

// Main window controllers for tests that run without the application delegate: each gets an
// application core of its own, made from the controller's options (store, player, save
// scheduler); the controller starts it and, going first, stops it. Tests drive the window
// through its parts (controller.presenters()), so their full declarations come with it. Header
// only: the support library links no application code.

#include <QBoxLayout>
#include <QImage>
#include <QTableView>
#include <QTimer>
#include <memory>
#include <utility>
#include <vector>

#include "app/core/MVApplicationCore.h"
#include "app/core/MVMainQueue.h"
#include "app/mainwindow/analysis/MVMainWindowAnalysisPresenter.h"
#include "app/mainwindow/artwork/MVMainWindowArtworkPresenter.h"
#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/commands/MVMainWindowCommands.h"
#include "app/mainwindow/commands/MVMainWindowContextMenuPresenter.h"
#include "app/mainwindow/controller/MVMainWindowController.h"
#include "app/mainwindow/controller/MVMainWindowControllerOptions.h"
#include "app/mainwindow/intake/MVStoredMetadataRefresh.h"
#include "app/mainwindow/panels/MVMainWindowControlPanelPresenter.h"
#include "app/mainwindow/panels/MVMainWindowHoverHelpPresenter.h"
#include "app/mainwindow/panels/MVMainWindowInlineEditorPresenter.h"
#include "app/mainwindow/panels/MVMainWindowPanelViews.h"
#include "app/mainwindow/panels/MVMainWindowToolbarPresenter.h"
#include "app/mainwindow/playback/MVMainWindowNowPlayingPresenter.h"
#include "app/mainwindow/playback/MVMainWindowPlaybackPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "app/mainwindow/sidebar/MVMainWindowSidebarPresenter.h"
#include "app/mainwindow/subtitles/MVMainWindowSubtitlePresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowListCoordinator.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowSelectionRowOperations.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackListPresenter.h"
#include "app/mainwindow/tracklist/MVMainWindowTrackSearchController.h"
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

inline std::shared_ptr<MVApplicationCore> MVMakeApplicationCore(const MVMainWindowControllerOptions& options = {})
{
    return std::make_shared<MVApplicationCore>(options.coreOptions());
}

// Stands for the application's commands as a window without the application delegate sees them:
// records which settings page each request asked for (true: the Audio page).
struct MVRecordingApplicationCommands final : MVMainWindowApplicationCommands {
    std::vector<bool> settingsRequests;
    void openPreferencesWindow() override { settingsRequests.push_back(false); }
    void openPreferencesWindowSelectingAudio() override { settingsRequests.push_back(true); }
    void checkForUpdates() override { }
};

template <typename Controller = MVMainWindowController>
std::unique_ptr<Controller> MVMakeMainWindowController(MVMainWindowControllerOptions options = {})
{
    auto core = MVMakeApplicationCore(options);
    return std::make_unique<Controller>(std::move(core), std::move(options));
}

// The playback session set by place, as a test describes it (playlist index first, as the
// window's menus count): the item that stands there now.
namespace MVTest {

inline std::string playlistIDAt(const MVMainWindowController& c, int64_t playlistIndex)
{
    const MVPlaylistPtr playlist = c.core().workingSet().playlistAtIndex(playlistIndex);
    return playlist ? playlist->playlistID() : std::string();
}

// The track at the place plays, as if it had been loaded there.
inline void playAt(MVMainWindowController& c, int64_t playlistIndex, int64_t trackIndex)
{
    c.core().playbackSession().play(
        c.core().workingSet().trackAtIndexInPlaylistAtIndex(trackIndex, playlistIndex), playlistIDAt(c, playlistIndex));
}

inline void queueAt(MVMainWindowController& c, int64_t playlistIndex, int64_t trackIndex)
{
    c.core().playbackSession().queue(
        c.core().workingSet().trackAtIndexInPlaylistAtIndex(trackIndex, playlistIndex), playlistIDAt(c, playlistIndex));
}

inline void pendAt(MVMainWindowController& c, int64_t playlistIndex, int64_t trackIndex)
{
    c.core().playbackSession().setPendingImmediate(
        c.core().workingSet().trackAtIndexInPlaylistAtIndex(trackIndex, playlistIndex), playlistIDAt(c, playlistIndex));
}

// An item playing outside the list, the list going on from `position` of the playlist.
inline void playDetached(MVMainWindowController& c, MVPlaylistItemPtr item, int64_t position = MVNotFound,
    int64_t playlistIndex = MVNotFound)
{
    c.core().playbackSession().playDetached(std::move(item), playlistIDAt(c, playlistIndex), position);
}

} // namespace MVTest
