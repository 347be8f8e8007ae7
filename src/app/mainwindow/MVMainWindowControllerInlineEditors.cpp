// The inline editors' wiring: it makes their presenter, connects it to the refreshes and answers
// what the presenter asks of the window (the control panel's presenter shows their volume texts).

#include "app/mainwindow/MVMainWindowControllerParts.h"
#include "app/mainwindow/MVMainWindowInlineEditorPresenter.h"

struct MVMainWindowController::Parts::InlineEditorWiring final : Wiring, MVMainWindowInlineEditorPresenterHost {
    explicit InlineEditorWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    double inlineEditorLastKnownPlaybackTime() const override
    {
        return m_controller.m_parts->timeline->lastKnownPlaybackTime();
    }
    void inlineEditorSetLastKnownPlaybackTime(double seconds) override
    {
        m_controller.m_parts->timeline->setLastKnownPlaybackTime(seconds);
    }
    void inlineEditorApplyVolumeGain(double gain) override
    {
        m_controller.m_parts->controlPanel->applyVolumeGain(gain);
    }
    QWidget* inlineEditorWindow() const override { return m_controller.window(); }

    MVMainWindowController& m_controller;
};

void MVMainWindowController::mv_configureInlineEditorPresenter()
{
    Parts::InlineEditorWiring& wiring = m_parts->addWiring(std::make_unique<Parts::InlineEditorWiring>(*this));
    m_parts->inlineEditors = std::make_unique<MVMainWindowInlineEditorPresenter>(wiring, m_termination, m_player);
    MVMainWindowInlineEditorPresenter* editors = m_parts->inlineEditors.get();
    // A typed time is a seek: what a seek touches follows it.
    connect(editors, &MVMainWindowInlineEditorPresenter::currentTimeCommitted, this,
        &MVMainWindowController::refreshTimelinePresentation);
    connect(editors, &MVMainWindowInlineEditorPresenter::currentTimeEditingDidFinish, this,
        [this] { m_parts->timeline->refreshPlaybackTimelineAllowPositionQuery(true, false); });
}
