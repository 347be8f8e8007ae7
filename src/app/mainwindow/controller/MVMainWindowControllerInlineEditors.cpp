// The making of the inline editors' presenter: a typed time moves the timeline, which keeps
// where playback stands; a typed volume goes to the control panel, which subscribes itself.

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/panels/MVMainWindowInlineEditorPresenter.h"
#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"

void MVMainWindowController::mv_configureInlineEditorPresenter()
{
    m_parts->inlineEditors = std::make_unique<MVMainWindowInlineEditorPresenter>(
        m_termination, m_player, *m_parts->timeline, m_chrome->window());
    // A typed time is a seek: what a seek touches follows it, through the transport presenter
    // once it is made (MVMainWindowControllerTransport.cpp).
    connect(m_parts->inlineEditors.get(), &MVMainWindowInlineEditorPresenter::currentTimeEditingDidFinish,
        m_parts->timeline.get(), &MVMainWindowTimelinePresenter::currentTimeEditingDidFinish);
}
