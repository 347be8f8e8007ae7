#pragma once

// Main window controllers for tests that run without the application delegate: each gets an
// application core of its own, made from the controller's options (store, player, save
// scheduler); the controller starts it and, going first, stops it. Header only: the support
// library links no application code.

#include <memory>
#include <utility>

#include "app/core/MVApplicationCore.h"
#include "app/mainwindow/MVMainWindowController.h"

inline std::shared_ptr<MVApplicationCore> MVMakeApplicationCore(const MVMainWindowControllerOptions& options = {})
{
    return std::make_shared<MVApplicationCore>(options.coreOptions());
}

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
