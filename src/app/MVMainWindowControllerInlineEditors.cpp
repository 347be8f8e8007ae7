// The controller's side of the inline editors: it makes their presenter, connects it to the
// refreshes, answers what the presenter asks of the window and keeps the volume texts in step
// with the player.

#include <QPointer>

#include "app/MVMainWindowController.h"

void MVMainWindowController::mv_configureInlineEditorPresenter()
{
    m_inlineEditors = std::make_unique<MVMainWindowInlineEditorPresenter>(
        static_cast<MVMainWindowInlineEditorPresenterHost&>(*this), m_player);
    MVMainWindowInlineEditorPresenter* editors = m_inlineEditors.get();
    connect(editors, &MVMainWindowInlineEditorPresenter::currentTimeCommitted, this, [this] { refreshInterface(); });
    connect(editors, &MVMainWindowInlineEditorPresenter::currentTimeEditingDidFinish, this,
        [this] { m_timeline->refreshPlaybackTimelineAllowPositionQuery(true, false); });

    QPointer<MVMainWindowInlineEditorPresenter> weak(editors);
    m_refreshHooks.hasActiveCurrentTimeEditor = [weak] { return weak && weak->hasActiveCurrentTimeEditor(); };
    m_refreshHooks.formattedVolumePercentageString
        = [weak] { return weak ? weak->formattedVolumePercentageString() : std::string(); };
    m_refreshHooks.formattedVolumeDecibelDisplayString
        = [weak] { return weak ? weak->formattedVolumeDecibelDisplayString() : std::string(); };
    m_refreshHooks.formattedGainDecibelValueString
        = [weak] { return weak ? weak->formattedGainDecibelValueString() : std::string(); };

    // The texts follow the player's volume, whoever changed it.
    QPointer<MVMainWindowController> controller(this);
    MVNotificationCenter& center = MVNotificationCenter::defaultCenter();
    m_playerVolumeObservation = MVNotificationObservation(center,
        center.addObserver(MVAudioPlayerVolumeDidChangeNotification, [controller](const MVNotification& notification) {
            const MVNotification copy = notification;
            MVRunOnMainQueue([controller, copy] {
                if (controller) {
                    controller->audioPlayerVolumeDidChange(copy);
                }
            });
        }));
}

QWidget* MVMainWindowController::inlineEditorWindow() const
{
    return window();
}
