/*
 * Passes a loss of keyboard focus on to four borrowed presenters, in one fixed sequence that both
 * entry points share. No state is kept here about whether the cleanup has already run, so one loss
 * reported through both entry points runs the sequence twice.
 */
#include "app/mainwindow/chrome/MVMainWindowInteractionCleanup.h"

#include "app/mainwindow/panels/MVMainWindowHoverHelpPresenter.h"
#include "app/mainwindow/panels/MVMainWindowInlineEditorPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"
#include "app/mainwindow/playback/MVMainWindowTransportShuttle.h"

MVMainWindowInteractionCleanup::MVMainWindowInteractionCleanup(MVMainWindowHoverHelpPresenter& hoverHelp,
    MVMainWindowInlineEditorPresenter& inlineEditors, MVMainWindowTimelinePresenter& timeline,
    MVMainWindowTransportShuttle& shuttle, QObject* parent)
    : QObject(parent)
    , m_hoverHelp(hoverHelp)
    , m_inlineEditors(inlineEditors)
    , m_timeline(timeline)
    , m_shuttle(shuttle)
{
}

void MVMainWindowInteractionCleanup::windowDidResignKey()
{
    m_hoverHelp.clearActiveHoverHelpAndRefreshStatus();
    // An open volume editor keeps what was typed.
    m_inlineEditors.endActiveInlineVolumeEditingWithCommit(true);
    m_timeline.finishWaveformInteractionIfNeededPreservingPlaybackState(false);
    // Once the window is inactive, the held key's release may be delivered elsewhere, so stopping
    // cannot wait for a key-up event.
    m_shuttle.stopVideoShuttleIfNeeded();
}

void MVMainWindowInteractionCleanup::applicationStateDidChange(Qt::ApplicationState state)
{
    // Becoming active is MVStoredMetadataRefresh's (stored metadata is refreshed).
    if (state != Qt::ApplicationActive) {
        // Inactive, hidden and suspended all land here, and the previous state is not compared:
        // going from inactive to hidden runs the cleanup again.
        windowDidResignKey();
    }
}
