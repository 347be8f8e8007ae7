// The error sheets' presenter, made on the window with the options' sheet and alert presenters;
// once termination began it shows no sheet.

#include "app/mainwindow/commands/MVMainWindowErrorSheetPresenter.h"
#include "app/mainwindow/controller/MVMainWindowControllerParts.h"

void MVMainWindowController::mv_configureErrorSheetPresenter()
{
    m_parts->errorSheets = std::make_unique<MVMainWindowErrorSheetPresenter>(
        m_termination, m_chrome->window(), m_options.errorSheetPresenter, m_options.alertPresenter);
}
