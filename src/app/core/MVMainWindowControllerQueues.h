#pragma once

// The seven serial queues of the main window controller, made once at construction with their
// fixed labels. Work on them receives what it needs as arguments and returns to the main queue
// before it touches the controller. (The subtitle queue's utility priority has no counterpart
// here: every queue runs on its own thread.)

#include "platform/MVDispatch.h"

struct MVMainWindowControllerQueues {
    MVDispatchQueuePtr playlistPersistenceQueue; // "com.morvane.player.playlists.persistence"
    MVDispatchQueuePtr metadataQueue; // "com.morvane.player.playlists.metadata"
    MVDispatchQueuePtr artworkQueue; // "com.morvane.player.artwork"
    MVDispatchQueuePtr bpmAnalysisQueue; // "com.morvane.player.bpm-analysis"
    MVDispatchQueuePtr keyAnalysisQueue; // "com.morvane.player.key-analysis"
    MVDispatchQueuePtr loudnessAnalysisQueue; // "com.morvane.player.loudness-analysis"
    MVDispatchQueuePtr subtitleQueue; // "com.morvane.player.subtitles"

    static MVMainWindowControllerQueues create();
};
