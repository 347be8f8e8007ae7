// The video window's wiring: it makes the video presenter beside the main window and answers
// the subtitle cue a new video window starts with and the keys it passes on to the window's
// commands.

#include "app/mainwindow/MVMainWindowControllerParts.h"
#include "app/mainwindow/MVMainWindowVideoPresenter.h"

struct MVMainWindowController::Parts::VideoWiring final : Wiring, MVMainWindowVideoPresenterHost {
    explicit VideoWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    bool videoPresenterPreparingForTermination() const override { return m_controller.m_preparingForTermination; }
    std::string videoPresenterSubtitleText() const override
    {
        return m_controller.m_parts->subtitles->activeSubtitleDisplayedText();
    }
    bool videoPresenterHandleShortcutKeyEvent(const MVKeyEvent& event, QWidget* window) override
    {
        return m_controller.m_parts->commands->handleApplicationShortcutKeyEvent(event, window);
    }

    MVMainWindowController& m_controller;
};

void MVMainWindowController::mv_configureVideoPresenter()
{
    Parts::VideoWiring& wiring = m_parts->addWiring(std::make_unique<Parts::VideoWiring>(*this));
    m_parts->video
        = std::make_unique<MVMainWindowVideoPresenter>(wiring, m_player, *m_parts->shuttle, m_chrome->window());
}
