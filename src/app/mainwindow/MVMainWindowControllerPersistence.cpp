// Keeping the playlist file in step with the playlists: every change asks for a debounced save
// (MVPlaylistPersistence), and the termination sequence flushes the last state synchronously
// and reports the flush's error.

#include "app/mainwindow/MVMainWindowController.h"

void MVMainWindowController::mv_configurePlaylistPersistence()
{
    MVPlaylistPersistenceHooks hooks;
    QPointer<MVMainWindowController> weak(this);
    hooks.preparingForTermination = [weak] { return !weak || weak->m_preparingForTermination; };
    hooks.showError = [weak](const std::string& message) {
        if (weak) {
            weak->showError(message);
        }
    };
    hooks.scheduleTrackSearchIndexBuildIfNeeded = [weak] {
        if (weak) {
            weak->scheduleTrackSearchIndexBuildIfNeeded();
        }
    };
    m_playlistPersistence = m_core->startPlaylistPersistence(std::move(hooks));
}

void MVMainWindowController::schedulePlaylistPersistence()
{
    m_playlistPersistence->requestPersistPlaylistsSave();
}

bool MVMainWindowController::playlistPersistenceScheduled() const
{
    return m_playlistPersistence->hasPendingPersistRequest();
}

std::optional<MVError> MVMainWindowController::flushPendingPlaylistPersistence()
{
    return m_playlistPersistence->flushPendingPlaylistPersistence();
}

void MVMainWindowController::performPlaylistPersistenceQueueSync(const std::function<void()>& job)
{
    if (!job) {
        return;
    }
    // A save issued from the queue itself (a flush inside a job) cannot wait for the queue.
    if (!m_playlistPersistenceQueue || m_playlistPersistenceQueue->isCurrent()) {
        job();
        return;
    }
    m_playlistPersistenceQueue->sync(job);
}

void MVMainWindowController::performPlaylistPersistenceQueueAsync(std::function<void()> job)
{
    if (!job) {
        return;
    }
    if (!m_playlistPersistenceQueue || m_playlistPersistenceQueue->isCurrent()) {
        job();
        return;
    }
    m_playlistPersistenceQueue->async(std::move(job));
}
