#pragma once

// What a main window is made with: its store, its player, and the presenters of its alerts,
// sheets and open panel, which tests replace.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/MVApplicationCore.h"
#include "app/mainwindow/commands/MVMainWindowErrorSheetPresenter.h"
#include "app/mainwindow/intake/MVMainWindowAudioIntakePresenter.h"
#include "app/mainwindow/lifecycle/MVPersistentStoreFlushers.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayer.h"
#include "tracklist/MVPlaylistPersistence.h"
#include "ui/controls/MVInterfaceClock.h"

struct MVMainWindowControllerOptions {
    // The playlists file; the default store's when absent.
    std::optional<MVURL> playlistStoreURL;
    MVAudioPlayerConfiguration playerConfiguration;
    // Warnings (title, details). The default runs an application-modal message box.
    std::function<void(const std::string&, const std::string&)> alertPresenter;
    // How the player is shut down at the end; the default asks it to stop on its decode queue
    // and report on the main queue.
    std::function<void(MVAudioPlayer&, std::function<void()>)> playerShutdown;
    // The stores flushed at the end; MVSharedPersistentStoreFlushers() when absent.
    std::optional<std::vector<MVNamedPersistentStoreFlusher>> persistentStoreFlushers;
    // Shows the open panel; the default runs a window-modal file dialog. The callback gets the
    // dialog's result (1 for OK) and the chosen files.
    MVMainWindowAudioIntakePresenter::OpenPanelPresenter openPanelPresenter;
    // The clock of the interface's fades and of the 1/30 s timeline timer; the system's when absent.
    std::shared_ptr<MVInterfaceClock> interfaceClock;
    // Begins the error sheet (title, text) on the window and calls `didEnd` when it is dismissed.
    // The default is a window-modal warning message box; without one, an `alertPresenter` gets
    // the text and the sheet ends at once.
    MVErrorSheetBeginner errorSheetPresenter;
    // Runs the playlist save's debounce block after its delay; the main queue's `after` when absent.
    MVPlaylistPersistenceScheduler playlistPersistenceScheduler;
    // A playlist file larger than this is read and parsed on the persistence queue while the
    // window is already in use; a smaller one is loaded inline by the initializer.
    uintmax_t inlinePlaylistLoadByteLimit = MVPlaylistPersistence::kInlineLoadByteLimit;

    // What the application core is made with: the store, the player and the save scheduler above.
    MVApplicationCoreOptions coreOptions() const
    {
        return {playlistStoreURL, playerConfiguration, playlistPersistenceScheduler};
    }
};
