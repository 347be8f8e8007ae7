#pragma once

// The command presenter's wiring, shared by the files of the commands' concern only: it does the
// work of the playlist commands once their sheets are confirmed
// (MVMainWindowControllerPlaylistCommands.cpp) and queues a track to play next
// (MVMainWindowControllerTrackCommands.cpp). What the commands read is MVMainWindowCommandSources'
// and the confirmed removal of tracks MVMainWindowTrackRemoval's. Owned by the controller, it
// outlives the presenter.

#include "app/core/MVApplicationCore.h"
#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "library/MVPlaylist.h"
#include "tracklist/MVPlaylistCommands.h"
#include "tracklist/MVPlaylistWorkingSet.h"

struct MVMainWindowController::Parts::CommandWiring final : Wiring {
    explicit CommandWiring(MVMainWindowController& controller)
        : m_controller(controller)
        , m_commands(controller.m_core->playlistCommands())
    {
    }

    // ---- The work of the confirmed commands ----
    void createPlaylistNamed(const std::string& name);
    void renamePlaylist(const MVPlaylistPtr& playlist, const std::string& name);
    void deletePlaylistsAtIndexes(const MVIndexSet& indexes);
    void queueTrackAsNext(const MVPlaylistItemPtr& item, const std::string& playlistIdentifier);

    MVMainWindowController& m_controller;
    // The core's commands do the work on the playlists and the playback; what the window shows
    // afterwards stays here.
    MVPlaylistCommands& m_commands;
};
