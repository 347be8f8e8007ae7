/*
 * Keeps at most one video window controller in step with the player. State reports are first
 * passed to the controller and then lead to a sync, which creates, refreshes, shows or drops it;
 * the toggle command can also create and show it. Both record the presented file in
 * `m_lastShownVideoURL`, which stops the sync from reopening a window for a file already
 * presented. A closed or minimized window keeps its controller, so a controller alone does not
 * mean that anything is on the screen.
 */
#include "app/mainwindow/video/MVMainWindowVideoPresenter.h"

#include "app/mainwindow/commands/MVMainWindowShortcutKeyHandler.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"
#include "playback/MVAudioPlayer.h"
#include "ui/controls/MVToolbarButton.h"
#include "ui/video/MVVideoWindow.h"
#include "ui/video/MVVideoWindowController.h"

namespace {

// What the video window may ask of the main window: its shortcuts and the jump keys' shuttle.
class MainWindowVideoShortcutHandler final : public MVVideoWindowShortcutHandler {
public:
    MainWindowVideoShortcutHandler(MVMainWindowShortcutKeyHandler& keys, MVMainWindowTransportShuttle& shuttle)
        : m_keys(keys)
        , m_shuttle(shuttle)
    {
    }
    bool handleApplicationShortcutKeyEvent(const MVKeyEvent& event, QWidget* window) override
    {
        return m_keys.handleApplicationShortcutKeyEvent(event, window);
    }
    void stopVideoShuttleIfNeeded() override { m_shuttle.stopVideoShuttleIfNeeded(); }
    bool isVideoShuttleActive() const override { return m_shuttle.isVideoShuttleActive(); }
    double videoShuttlePresentationTime() const override { return m_shuttle.videoShuttlePresentationTime(); }

private:
    MVMainWindowShortcutKeyHandler& m_keys;
    MVMainWindowTransportShuttle& m_shuttle;
};

} // namespace

MVMainWindowVideoPresenter::MVMainWindowVideoPresenter(MVMainWindowVideoPresenterHost& host,
    const MVWindowTermination& termination, std::shared_ptr<MVAudioPlayer> player,
    MVMainWindowTransportShuttle& shuttle, MVMainWindowShortcutKeyHandler& shortcutKeys, QWidget* mainWindow,
    QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_termination(termination)
    , m_player(std::move(player))
    , m_shuttle(shuttle)
    , m_mainWindow(mainWindow)
    , m_shortcuts(std::make_unique<MainWindowVideoShortcutHandler>(shortcutKeys, shuttle))
{
}

// Defined here because the header only forward declares the types its unique pointers own, and
// destroying them needs the full types.
MVMainWindowVideoPresenter::~MVMainWindowVideoPresenter() = default;

// Can be called again at no cost: an existing controller is kept, and the signal is connected only
// on creation, so one change is not told twice.
void MVMainWindowVideoPresenter::mv_makeVideoWindowControllerIfNeeded()
{
    if (!m_videoWindowController) {
        // It first opens beside the main window, not over it, and shows the cue of the moment.
        m_videoWindowController = std::make_unique<MVVideoWindowController>(m_player);
        m_videoWindowController->setPlacementAnchor(m_mainWindow);
        // Capturing `this` is sound because the presenter owns the controller that holds the
        // provider.
        m_videoWindowController->setPlacementKeepVisibleProvider(
            [this] { return m_host.videoPresenterKeepVisibleRects(); });
        m_videoWindowController->setSubtitleText(m_host.videoPresenterSubtitleText());
        // Shown, closed, minimized or restored by whatever means: the command and the toolbar
        // slot follow.
        connect(m_videoWindowController.get(), &MVVideoWindowController::windowVisibilityDidChange, this,
            &MVMainWindowVideoPresenter::videoWindowVisibilityDidChange);
    }
    // Runs for a kept controller too, so both paths that show the window have the handler in place
    // first.
    m_videoWindowController->setShortcutCommandHandler(m_shortcuts.get());
}

// Example: file A arrives with `autoShow`, is shown and recorded. If the user closes the window,
// another sync for A finds the same URL and leaves it closed, while file B differs and opens it
// again.
void MVMainWindowVideoPresenter::syncVideoWindowPresentationAllowAutoShow(bool autoShow, bool activate)
{
    if (m_termination.isPreparing() || !m_player) {
        return;
    }
    const MVVideoSessionSnapshotPtr snapshot
        = m_player->hasActiveVideo() ? m_player->currentVideoSessionSnapshot() : nullptr;
    if (!snapshot) {
        dropVideoWindowController();
        return;
    }
    // A minimized window still follows the file, to show the right picture when it comes back.
    const bool wasVisible = mv_isVideoWindowOpen();
    // Read before a controller may be created below, so a window made in this call does not count
    // as already open. A plain state report stops here when there is no controller; it never makes
    // one.
    if (!m_videoWindowController && !autoShow) {
        return;
    }
    mv_makeVideoWindowControllerIfNeeded();
    const bool isNewMedia = !m_lastShownVideoURL || !(*m_lastShownVideoURL == snapshot->mediaURL);
    // Only an open window is refreshed here. A closed one is left alone until something shows it.
    if (wasVisible && isNewMedia) {
        m_videoWindowController->ensureVideoRendererAttached();
        m_videoWindowController->refreshVideoSessionPresentationFromAudioPlayer();
    }
    bool shown = false;
    if (autoShow && isNewMedia) {
        m_videoWindowController->showVideoWindow(activate);
        shown = true;
    }
    // A file that passes while the window stays closed is not recorded, so a later sync with
    // `autoShow` can still open the window for it.
    if (shown || wasVisible || mv_isVideoWindowOpen()) {
        m_lastShownVideoURL = snapshot->mediaURL;
    }
}

void MVMainWindowVideoPresenter::audioPlayerDidReportState()
{
    if (m_videoWindowController) {
        m_videoWindowController->audioPlayerDidReportState();
    }
}

void MVMainWindowVideoPresenter::playerDidChangeState(MVAudioPlayerState state)
{
    // The report goes out before the sync, since the sync may drop the controller that should hear
    // it.
    audioPlayerDidReportState();
    if (state != MVAudioPlayerStateFinished) {
        syncVideoWindowPresentationAllowAutoShow(false);
    }
}

QWidget* MVMainWindowVideoPresenter::videoWindow() const
{
    return m_videoWindowController ? m_videoWindowController->window() : nullptr;
}

bool MVMainWindowVideoPresenter::isVideoWindowVisible() const
{
    return m_videoWindowController && m_videoWindowController->isWindowOnScreen();
}

// Qt counts a minimized window as visible, so this can be true while isVideoWindowVisible() is
// false.
bool MVMainWindowVideoPresenter::mv_isVideoWindowOpen() const
{
    QWidget* window = videoWindow();
    return window != nullptr && window->isVisible();
}

// Does not ask whether termination began, so it also works while the program is ending, when the
// sync does nothing.
void MVMainWindowVideoPresenter::dropVideoWindowController()
{
    if (m_player) {
        m_player->attachVideoRenderer(nullptr);
    }
    // Forgetting the file lets it open its window again: A, then a track without a picture, then A
    // shows the window twice.
    m_lastShownVideoURL.reset();
    if (!m_videoWindowController) {
        return;
    }
    // Closed while the controller still exists, so the window's closing path can run before its
    // owner is destroyed.
    if (QWidget* window = videoWindow()) {
        window->close();
    }
    m_videoWindowController.reset();
}

bool MVMainWindowVideoPresenter::canToggleVideoWindowVisibility() const
{
    return !m_termination.isPreparing() && m_player && m_player->hasActiveVideo()
        && m_player->currentVideoSessionSnapshot() != nullptr;
}

void MVMainWindowVideoPresenter::toggleVideoWindowVisibility()
{
    if (!canToggleVideoWindowVisibility()) {
        return;
    }
    // The window's own signal tells the change.
    if (isVideoWindowVisible()) {
        // The controller stays; closing detaches the renderer.
        videoWindow()->close();
        return;
    }
    // Hidden or minimized: it comes (back) on the screen.
    const MVVideoSessionSnapshotPtr snapshot = m_player->currentVideoSessionSnapshot();
    // The check at the top already found a snapshot, so the one read here can be used without
    // testing it again.
    mv_makeVideoWindowControllerIfNeeded();
    m_videoWindowController->showVideoWindow();
    m_lastShownVideoURL = snapshot->mediaURL;
}

std::string MVMainWindowVideoPresenter::videoWindowToggleButtonHelpText() const
{
    return MVVideoWindowToggleButtonHelpText(canToggleVideoWindowVisibility(), isVideoWindowVisible());
}

// Without a controller the text is not stored; a controller made later asks the host for the
// current cue.
void MVMainWindowVideoPresenter::showSubtitleText(const std::string& text)
{
    if (m_videoWindowController) {
        m_videoWindowController->setSubtitleText(text);
    }
}
