#pragma once

// The command presenter's wiring, shared by the files of the commands' concern only: it answers
// what the commands read (MVMainWindowControllerCommands.cpp) and does their work once their
// sheets are confirmed (MVMainWindowControllerPlaylistCommands.cpp,
// MVMainWindowControllerTrackCommands.cpp). Owned by the controller, it outlives the presenter.

#include "app/core/MVApplicationCore.h"
#include "app/mainwindow/commands/MVMainWindowCommandPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "app/mainwindow/video/MVMainWindowVideoPresenter.h"
#include "library/MVPlaylist.h"
#include "tracklist/MVPlaylistCommands.h"
#include "tracklist/MVPlaylistWorkingSet.h"

struct MVMainWindowController::Parts::CommandWiring final : Wiring, MVMainWindowCommandPresenterHost {
    explicit CommandWiring(MVMainWindowController& controller)
        : m_controller(controller)
        , m_commands(controller.m_core->playlistCommands())
    {
    }

    // ---- What the commands read ----
    QWidget* commandPresenterWindow() const override { return m_controller.window(); }
    int64_t commandPresenterSelectedPlaylistIndex() const override
    {
        return m_controller.m_parts->selection->selectedPlaylistIndex();
    }
    int64_t commandPresenterCurrentTrackRow() const override
    {
        return m_controller.m_parts->selection->currentTrackIndex();
    }
    MVPlaylistItemPtr commandPresenterVisibleTrackItemAtRow(int64_t row, const MVPlaylistPtr& playlist) const override
    {
        return m_controller.m_workingSet.visibleTrackItemAtRow(row, playlist.get());
    }
    bool commandPresenterPlaylistHasPlayableTracks(const MVPlaylistPtr& playlist) const override
    {
        return MVPlaylistWorkingSet::playlistHasPlayableTracks(playlist.get());
    }
    bool commandPresenterTuningForkActive() const override
    {
        return m_controller.m_parts->playback && m_controller.m_parts->playback->isTuningForkPlaybackActive();
    }
    MVIndexSet commandPresenterSelectedPlaylistIndexes() const override
    {
        return m_controller.m_parts->listCoordinator->playlistSelectionCoordinator().selectionIndexes();
    }
    MVIndexSet commandPresenterSelectedTrackRows() const override
    {
        return m_controller.m_parts->listCoordinator->trackSelectionCoordinator().selectionIndexes();
    }
    MVMainWindowTransportShuttle& commandPresenterShuttle() override { return *m_controller.m_parts->shuttle; }
    MVMainWindowVideoPresenter& commandPresenterVideo() const override { return *m_controller.m_parts->video; }
    void commandPresenterShowError(const std::string& message) override { m_controller.showError(message); }

    // ---- The work of the confirmed commands ----
    void createPlaylistNamed(const std::string& name);
    void renamePlaylist(const MVPlaylistPtr& playlist, const std::string& name);
    void deletePlaylistsAtIndexes(const MVIndexSet& indexes);
    void removeTrackItems(
        const MVPlaylistItemPtr& anchorItem, int64_t anchorIndex, const std::vector<int64_t>& itemIndexes);
    void queueTrackAsNext(const MVPlaylistItemPtr& item, const std::string& playlistIdentifier);

    MVMainWindowController& m_controller;
    // The core's commands do the work on the playlists and the playback; what the window shows
    // afterwards stays here.
    MVPlaylistCommands& m_commands;
};
