/*
 * Ties signals of the window chrome and the application to the controller while the window is in
 * use, and cuts those connections at shutdown. The connections made here are kept as handles in
 * one list; the preference connections sit in a second list, which the same teardown empties. A
 * close request closes nothing by itself: it stores the layout and passes on a request to
 * terminate.
 */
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
    m_runtimeConnections.push_back(connect(m_chrome.get(), &MVMainWindowChrome::windowDidBecomeKey,
        m_parts->errorSheets.get(), &MVMainWindowErrorSheetPresenter::presentPendingErrorMessageIfPossible));
    m_parts->interactionCleanup = std::make_unique<MVMainWindowInteractionCleanup>(
        *m_parts->hoverHelp, *m_parts->inlineEditors, *m_parts->timeline, *m_parts->shuttle);
    MVMainWindowInteractionCleanup* cleanup = m_parts->interactionCleanup.get();
    m_runtimeConnections.push_back(connect(m_chrome.get(), &MVMainWindowChrome::windowDidResignKey, cleanup,
        &MVMainWindowInteractionCleanup::windowDidResignKey));
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // The cast gives null when the running instance is not a QGuiApplication. Only the application
    // state connection is then left out; the window connections made above stay.
    if (application == nullptr) {
        return;
    }
    m_runtimeConnections.push_back(connect(application, &QGuiApplication::applicationStateChanged, cleanup,
        &MVMainWindowInteractionCleanup::applicationStateDidChange));
}

void MVMainWindowController::mv_stopObservingRuntimeNotifications()
{
    for (const auto& connection : m_runtimeConnections) {
        disconnect(connection);
    }
    m_runtimeConnections.clear();
    // The exchange empties the member before the loop starts, so a repeated call finds nothing
    // left to cut.
    for (const auto& connection : std::exchange(m_preferenceConnections, {})) {
        disconnect(connection);
    }
}

void MVMainWindowController::windowWillClose()
{
    if (m_termination.isPreparing()) {
        return;
    }
    m_chrome->layout().persistCurrentWindowLayoutAsLastUsedPreference();
    emit terminationRequested();
}
