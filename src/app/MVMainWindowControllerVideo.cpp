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

// The video window first opens beside the main window, not over it, and shows the cue of the
// moment.
std::unique_ptr<MVVideoWindowController> makeVideoWindowController(
    const std::shared_ptr<MVAudioPlayer>& player, QWidget* mainWindow, const std::string& cue)
{
    auto controller = std::make_unique<MVVideoWindowController>(player);
    controller->setPlacementAnchor(mainWindow);
    controller->setSubtitleText(cue);
    return controller;
}

} // namespace

void MVMainWindowController::refreshVideoWindowForLoadedMedia()
{
    syncVideoWindowPresentationAllowAutoShow(true);
}

void MVMainWindowController::syncVideoWindowPresentationAllowAutoShow(bool autoShow)
{
    if (m_preparingForTermination || !m_player) {
        return;
    }
    const MVVideoSessionSnapshotPtr snapshot
        = m_player->hasActiveVideo() ? m_player->currentVideoSessionSnapshot() : nullptr;
    if (!snapshot) {
        dropVideoWindowController();
        return;
    }
    const bool wasVisible = isVideoWindowControllerWindowVisible();
    if (!m_videoWindowController) {
        if (!autoShow) {
            return;
        }
        m_videoShortcuts = std::make_unique<MainWindowVideoShortcuts>(this);
        m_videoWindowController
            = makeVideoWindowController(m_player, window(), m_subtitles->activeSubtitleDisplayedText());
    }
    m_videoWindowController->setShortcutCommandHandler(m_videoShortcuts.get());
    const bool isNewMedia = !m_lastShownVideoURL || !(*m_lastShownVideoURL == snapshot->mediaURL);
    if (wasVisible && isNewMedia) {
        m_videoWindowController->ensureVideoRendererAttached();
        m_videoWindowController->refreshVideoSessionPresentationFromAudioPlayer();
    }
    // A file shows its window by itself once: closed by hand, it stays closed for that file.
    bool shown = false;
    if (autoShow && isNewMedia) {
        m_videoWindowController->showVideoWindow();
        shown = true;
    }
    if (shown || wasVisible || isVideoWindowControllerWindowVisible()) {
        m_lastShownVideoURL = snapshot->mediaURL;
    }
}

bool MVMainWindowController::isVideoWindowControllerWindowVisible() const
{
    return m_videoWindowController && m_videoWindowController->window() != nullptr
        && m_videoWindowController->window()->isVisible();
}

void MVMainWindowController::dropVideoWindowController()
{
    if (m_player) {
        m_player->attachVideoRenderer(nullptr);
    }
    m_lastShownVideoURL.reset();
    if (!m_videoWindowController) {
        return;
    }
    // Closed through the window's own path (which ends a shuttle), then dropped.
    if (m_videoWindowController->window() != nullptr) {
        m_videoWindowController->window()->close();
    }
    m_videoWindowController.reset();
    m_videoShortcuts.reset();
}

bool MVMainWindowController::canToggleVideoWindowVisibility() const
{
    return !m_preparingForTermination && m_player && m_player->hasActiveVideo()
        && m_player->currentVideoSessionSnapshot() != nullptr;
}

void MVMainWindowController::toggleVideoWindowVisibility()
{
    if (!canToggleVideoWindowVisibility()) {
        return;
    }
    if (isVideoWindowControllerWindowVisible()) {
        // The controller stays; closing detaches the renderer.
        m_videoWindowController->window()->close();
        refreshToolbarButtons();
        return;
    }
    const MVVideoSessionSnapshotPtr snapshot = m_player->currentVideoSessionSnapshot();
    if (!m_videoWindowController) {
        m_videoShortcuts = std::make_unique<MainWindowVideoShortcuts>(this);
        m_videoWindowController
            = makeVideoWindowController(m_player, window(), m_subtitles->activeSubtitleDisplayedText());
    }
    m_videoWindowController->setShortcutCommandHandler(m_videoShortcuts.get());
    m_videoWindowController->showVideoWindow();
    m_lastShownVideoURL = snapshot->mediaURL;
    refreshToolbarButtons();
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
