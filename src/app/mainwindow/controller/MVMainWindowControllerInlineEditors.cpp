// The making of the inline editors' presenter: a typed time moves the timeline, which keeps
// where playback stands; a typed volume goes to the control panel, which subscribes itself.

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/panels/MVMainWindowInlineEditorPresenter.h"

void MVMainWindowController::mv_configureInlineEditorPresenter()
{
    m_parts->inlineEditors = std::make_unique<MVMainWindowInlineEditorPresenter>(
        m_termination, m_player, *m_parts->timeline, m_chrome->window());
    MVMainWindowInlineEditorPresenter* editors = m_parts->inlineEditors.get();
    // A typed time is a seek: what a seek touches follows it.
    connect(editors, &MVMainWindowInlineEditorPresenter::currentTimeCommitted, this,
        &MVMainWindowController::refreshTimelinePresentation);
    connect(editors, &MVMainWindowInlineEditorPresenter::currentTimeEditingDidFinish, this,
        [this] { m_parts->timeline->refreshPlaybackTimelineAllowPositionQuery(true, false); });
}
