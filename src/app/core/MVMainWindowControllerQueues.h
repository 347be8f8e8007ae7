#pragma once

// The serial queues of the main window controller, made once at construction with their fixed
// labels: four of the window's own work and one per analysis kind (in the order of
// MVMainWindowAnalysisKinds, each labelled by its kind). Work on them receives what it needs as
// arguments and returns to the main queue before it touches the controller. (The subtitle
// queue's utility priority has no counterpart here: every queue runs on its own thread.)

#include <cstddef>
#include <vector>

#include "platform/MVDispatch.h"

struct MVMainWindowControllerQueues {
    MVDispatchQueuePtr playlistPersistenceQueue; // "com.morvane.player.playlists.persistence"
    MVDispatchQueuePtr metadataQueue; // "com.morvane.player.playlists.metadata"
    MVDispatchQueuePtr artworkQueue; // "com.morvane.player.artwork"
    // One per analysis kind, labelled by its descriptor ("com.morvane.player.<kind>-analysis").
    std::vector<MVDispatchQueuePtr> analysisQueues;
    MVDispatchQueuePtr subtitleQueue; // "com.morvane.player.subtitles"

    // The queue of the analysis kind at `kind` (MVAnalysisKindIndex).
    const MVDispatchQueuePtr& analysisQueue(size_t kind) const { return analysisQueues.at(kind); }

    static MVMainWindowControllerQueues create();
};
