// The error sheets' wiring: it makes their presenter on the window with the options' sheet and
// alert presenters; once termination began no sheet is shown.

#include "app/mainwindow/MVMainWindowControllerParts.h"
#include "app/mainwindow/MVMainWindowErrorSheetPresenter.h"

struct MVMainWindowController::Parts::ErrorSheetWiring final : Wiring, MVMainWindowErrorSheetPresenterHost {
    explicit ErrorSheetWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    bool errorSheetPreparingForTermination() const override { return m_controller.m_preparingForTermination; }

    MVMainWindowController& m_controller;
};

void MVMainWindowController::mv_configureErrorSheetPresenter()
{
    Parts::ErrorSheetWiring& wiring = m_parts->addWiring(std::make_unique<Parts::ErrorSheetWiring>(*this));
    m_parts->errorSheets = std::make_unique<MVMainWindowErrorSheetPresenter>(
        wiring, m_chrome->window(), m_options.errorSheetPresenter, m_options.alertPresenter);
}
