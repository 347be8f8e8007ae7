#include <QGuiApplication>
#include <utility>

#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/intake/MVStoredMetadataRefresh.h"

void MVMainWindowController::mv_observeRuntimeNotifications()
{
    mv_observePreferenceNotifications();
    // The window stays when asked to close (the program decides when it ends); a pending error
    // waits for it to become active; whatever needed the pointer or a key ends when it resigns.
    m_runtimeConnections.push_back(
        connect(m_chrome.get(), &MVMainWindowChrome::windowCloseRequested, this, [this] { windowWillClose(); }));
    m_runtimeConnections.push_back(connect(m_chrome.get(), &MVMainWindowChrome::windowDidBecomeKey, this,
        [this] { m_parts->errorSheets->presentPendingErrorMessageIfPossible(); }));
    m_runtimeConnections.push_back(
        connect(m_chrome.get(), &MVMainWindowChrome::windowDidResignKey, this, [this] { mv_interactionCleanup(); }));
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr) {
        return;
    }
    m_runtimeConnections.push_back(
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Becoming active refreshes stored metadata (MVStoredMetadataRefresh).
            if (state != Qt::ApplicationActive) {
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
    for (const auto& connection : std::exchange(m_preferenceConnections, {})) {
        disconnect(connection);
    }
}

// The window no longer has the keyboard (another of the program's windows took it, or the
// program went to the background): nothing may stay held that needed the pointer or a key.
void MVMainWindowController::mv_interactionCleanup()
{
    m_parts->hoverHelp->clearActiveHoverHelpAndRefreshStatus();
    // An open volume editor keeps what was typed.
    m_parts->inlineEditors->endActiveInlineVolumeEditingWithCommit(true);
    m_parts->timeline->finishWaveformInteractionIfNeededPreservingPlaybackState(false);
    stopVideoShuttleIfNeeded();
}

void MVMainWindowController::windowWillClose()
{
    if (m_termination.isPreparing()) {
        return;
    }
    m_chrome->layout().persistCurrentWindowLayoutAsLastUsedPreference();
    emit terminationRequested();
}
