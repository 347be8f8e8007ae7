/*
 * Creates the window's serial queues, so that blocks on one queue run in order.
 */
#include "app/core/MVMainWindowControllerQueues.h"

#include "app/mainwindow/analysis/MVMainWindowAnalysisKinds.h"

MVMainWindowControllerQueues MVMainWindowControllerQueues::create()
{
    MVMainWindowControllerQueues queues;
    queues.playlistPersistenceQueue = MVDispatchQueue::createSerial("com.morvane.player.playlists.persistence");
    queues.metadataQueue = MVDispatchQueue::createSerial("com.morvane.player.playlists.metadata");
    queues.artworkQueue = MVDispatchQueue::createSerial("com.morvane.player.artwork");
    // The push order becomes the index that analysisQueue() looks up, so the labels must come in
    // the order of the kinds.
    for (const std::string& label : MVAnalysisKindQueueLabels()) {
        queues.analysisQueues.push_back(MVDispatchQueue::createSerial(label));
    }
    queues.subtitleQueue = MVDispatchQueue::createSerial("com.morvane.player.subtitles");
    return queues;
}
