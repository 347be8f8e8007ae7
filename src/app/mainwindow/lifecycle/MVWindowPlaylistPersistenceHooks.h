#pragma once

// What the playlist persistence (MVPlaylistPersistence) asks of the window, answered by the
// parts that know: whether the window is ending is its termination state's to say, the track
// search's index follows the playlists once they are saved (the search state, over the working
// set's playlists), and a store's error goes to the error sheets. Each answer holds its part
// weakly: the persistence may outlive the window, and a window gone has ended. The core asks
// the other two only while it runs (its working set with it). GUI thread only.

#include <memory>

#include "tracklist/MVPlaylistPersistence.h"

class MVMainWindowErrorSheetPresenter;
class MVMainWindowTrackSearchState;
class MVPlaylistWorkingSet;
class MVWindowTermination;

MVPlaylistPersistenceHooks MVWindowPlaylistPersistenceHooks(const MVWindowTermination& termination,
    const MVPlaylistWorkingSet& workingSet, const std::shared_ptr<MVMainWindowTrackSearchState>& search,
    MVMainWindowErrorSheetPresenter& errorSheets);
