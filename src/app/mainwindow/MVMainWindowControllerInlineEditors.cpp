// The controller's side of the inline editors: it makes their presenter, connects it to the
// refreshes and answers what the presenter asks of the window (the control panel's presenter
// shows their volume texts).

#include "app/mainwindow/MVMainWindowController.h"

void MVMainWindowController::mv_configureInlineEditorPresenter()
{
    m_inlineEditors = std::make_unique<MVMainWindowInlineEditorPresenter>(
        static_cast<MVMainWindowInlineEditorPresenterHost&>(*this), m_player);
    MVMainWindowInlineEditorPresenter* editors = m_inlineEditors.get();
    connect(editors, &MVMainWindowInlineEditorPresenter::currentTimeCommitted, this, [this] { refreshInterface(); });
    connect(editors, &MVMainWindowInlineEditorPresenter::currentTimeEditingDidFinish, this,
        [this] { m_timeline->refreshPlaybackTimelineAllowPositionQuery(true, false); });
}

QWidget* MVMainWindowController::inlineEditorWindow() const
{
    return window();
}
