// The main window's side of the video window: it opens when a newly loaded file has a
// picture, follows the player's state reports, offers the window the main window's shortcuts
// and shuttle, and closes when the media has no picture or the program ends.

#include <QPointer>

#include "app/MVMainWindowController.h"
#include "app/MVMainWindowTransportShuttle.h"
#include "playback/MVAudioPlayer.h"
#include "ui/video/MVVideoWindow.h"
#include "ui/video/MVVideoWindowController.h"

namespace {

class MainWindowVideoShortcuts final : public MVVideoWindowShortcutHandler {
public:
    explicit MainWindowVideoShortcuts(MVMainWindowController* controller)
        : m_controller(controller)
    {
    }
    bool handleApplicationShortcutKeyEvent(const MVKeyEvent& event, QWidget* window) override
    {
        return m_controller && m_controller->handleApplicationShortcutKeyEvent(event, window);
    }
    void stopVideoShuttleIfNeeded() override
    {
        if (m_controller) {
            m_controller->transportShuttle().stopVideoShuttleIfNeeded();
        }
    }
    bool isVideoShuttleActive() const override
    {
        return m_controller && m_controller->transportShuttle().isVideoShuttleActive();
    }
    double videoShuttlePresentationTime() const override
    {
        return m_controller ? m_controller->transportShuttle().videoShuttlePresentationTime() : 0;
    }

private:
    QPointer<MVMainWindowController> m_controller;
};

} // namespace

void MVMainWindowController::refreshVideoWindowForLoadedMedia()
{
    if (m_preparingForTermination || !m_player) {
        return;
    }
    const MVVideoSessionSnapshotPtr snapshot = m_player->currentVideoSessionSnapshot();
    if (!snapshot) {
        dropVideoWindowController();
        return;
    }
    if (!m_videoWindowController) {
        m_videoShortcuts = std::make_unique<MainWindowVideoShortcuts>(this);
        m_videoWindowController = std::make_unique<MVVideoWindowController>(m_player);
        m_videoWindowController->setShortcutCommandHandler(m_videoShortcuts.get());
    }
    if (!m_lastShownVideoURL || !(*m_lastShownVideoURL == snapshot->mediaURL)) {
        // A newly loaded video shows its window by itself.
        m_lastShownVideoURL = snapshot->mediaURL;
        m_videoWindowController->showVideoWindow();
        return;
    }
    if (m_videoWindowController->window()->isVisible()) {
        m_videoWindowController->ensureVideoRendererAttached();
        m_videoWindowController->refreshVideoSessionPresentationFromAudioPlayer();
    }
}

void MVMainWindowController::dropVideoWindowController()
{
    if (!m_videoWindowController) {
        return;
    }
    if (m_player) {
        m_player->attachVideoRenderer(nullptr);
    }
    m_videoWindowController->window()->hide();
    m_videoWindowController.reset();
    m_videoShortcuts.reset();
    m_lastShownVideoURL.reset();
}

bool MVMainWindowController::canToggleVideoWindowVisibility() const
{
    return !m_preparingForTermination && m_player && m_player->currentVideoSessionSnapshot() != nullptr;
}

void MVMainWindowController::toggleVideoWindowVisibility()
{
    if (!canToggleVideoWindowVisibility()) {
        return;
    }
    if (m_videoWindowController && m_videoWindowController->window()->isVisible()) {
        m_videoWindowController->window()->close();
        refreshToolbarButtons();
        return;
    }
    const MVVideoSessionSnapshotPtr snapshot = m_player->currentVideoSessionSnapshot();
    if (!m_videoWindowController) {
        m_videoShortcuts = std::make_unique<MainWindowVideoShortcuts>(this);
        m_videoWindowController = std::make_unique<MVVideoWindowController>(m_player);
    }
    m_videoWindowController->setShortcutCommandHandler(m_videoShortcuts.get());
    m_videoWindowController->showVideoWindow();
    m_lastShownVideoURL = snapshot->mediaURL;
    refreshToolbarButtons();
}

// MARK: - The playlist persistence queue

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
