#include <QGuiApplication>
#include <fcntl.h>
#include <unistd.h>

#include "app/mainwindow/MVMainWindowController.h"

namespace {

constexpr double kMetadataRefreshDebounceSeconds = 0.18;

} // namespace

void MVMainWindowController::mv_observeRuntimeNotifications()
{
    mv_observePreferenceNotifications();
    // The window stays when asked to close (the program decides when it ends); a pending error
    // waits for it to become active; whatever needed the pointer or a key ends when it resigns.
    m_runtimeConnections.push_back(
        connect(m_chrome.get(), &MVMainWindowChrome::windowCloseRequested, this, [this] { windowWillClose(); }));
    m_runtimeConnections.push_back(connect(m_chrome.get(), &MVMainWindowChrome::windowDidBecomeKey, this,
        [this] { m_errorSheets->presentPendingErrorMessageIfPossible(); }));
    m_runtimeConnections.push_back(
        connect(m_chrome.get(), &MVMainWindowChrome::windowDidResignKey, this, [this] { mv_interactionCleanup(); }));
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr) {
        return;
    }
    m_runtimeConnections.push_back(
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                scheduleMetadataRefreshForAllPlaylistsWithDelay(kMetadataRefreshDebounceSeconds);
            } else {
                mv_interactionCleanup();
            }
        }));
}

void MVMainWindowController::mv_stopObservingRuntimeNotifications()
{
    for (const auto& connection : m_runtimeConnections) {
        disconnect(connection);
    }
    m_runtimeConnections.clear();
    m_preferenceObservations.clear();
    m_mountNotifier.reset();
}

// The kernel flags /proc/self/mountinfo with POLLPRI whenever a mount table changes.
void MVMainWindowController::mv_watchMounts()
{
    m_mountInfoDescriptor = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_mountInfoDescriptor < 0) {
        return;
    }
    m_mountNotifier = std::make_unique<QSocketNotifier>(m_mountInfoDescriptor, QSocketNotifier::Exception);
    connect(m_mountNotifier.get(), &QSocketNotifier::activated, this, [this] {
        // Reading to the end re-arms the notification.
        char buffer[4096];
        ::lseek(m_mountInfoDescriptor, 0, SEEK_SET);
        while (::read(m_mountInfoDescriptor, buffer, sizeof(buffer)) > 0) { }
        workspaceVolumesDidChange();
    });
}

void MVMainWindowController::workspaceVolumesDidChange()
{
    // A mounted or unmounted volume moves where files are found: look for them again.
    m_trackList->trackFiles().removeAll();
    scheduleMetadataRefreshForAllPlaylistsWithDelay(kMetadataRefreshDebounceSeconds);
}

// The window no longer has the keyboard (another of the program's windows took it, or the
// program went to the background): nothing may stay held that needed the pointer or a key.
void MVMainWindowController::mv_interactionCleanup()
{
    clearActiveHoverHelpAndRefreshStatus();
    // An open volume editor keeps what was typed.
    m_inlineEditors->endActiveInlineVolumeEditingWithCommit(true);
    m_timeline->finishWaveformInteractionIfNeededPreservingPlaybackState(false);
    stopVideoShuttleIfNeeded();
}

void MVMainWindowController::scheduleMetadataRefreshForAllPlaylistsWithDelay(double seconds)
{
    if (m_preparingForTermination) {
        return;
    }
    m_hasScheduledMetadataRefresh = true;
    const uint64_t token = ++m_scheduledMetadataRefreshToken;
    QPointer<MVMainWindowController> weak(this);
    auto block = [weak, token] {
        // The termination clean-up clears the flag and moves the token on.
        if (!weak || !weak->m_hasScheduledMetadataRefresh || weak->m_scheduledMetadataRefreshToken != token) {
            return;
        }
        weak->m_hasScheduledMetadataRefresh = false;
        weak->refreshStoredMetadataForAllPlaylists();
    };
    if (seconds > 0) {
        MVDispatchQueue::main()->after(seconds, std::move(block));
    } else {
        MVDispatchQueue::main()->async(std::move(block));
    }
}

void MVMainWindowController::windowWillClose()
{
    if (m_preparingForTermination) {
        return;
    }
    m_chrome->layout().persistCurrentWindowLayoutAsLastUsedPreference();
    emit terminationRequested();
}
