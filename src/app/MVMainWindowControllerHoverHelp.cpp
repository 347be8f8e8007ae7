// Hover help in the main window: controls with a help text show it in the status line while
// the pointer rests on them (MVHoverHelpTracker), and the status returns when it leaves, when
// the window or the application stops being active, or when the control is hidden.

#include "app/MVMainWindowController.h"
#include "ui/controls/MVHoverHelpTracker.h"

MVHoverHelpTracker& MVMainWindowController::hoverHelpTracker()
{
    if (!m_hoverHelp) {
        QPointer<MVMainWindowController> weak(this);
        m_hoverHelp = new MVHoverHelpTracker(
            window(),
            [weak] {
                if (weak) {
                    weak->refreshPlaybackStatusLabel();
                }
            },
            this);
    }
    m_hoverHelp->setWindow(window());
    return *m_hoverHelp;
}

void MVMainWindowController::setHoverHelpText(QWidget* view, const std::optional<std::string>& text)
{
    hoverHelpTracker().setHoverHelpText(view, text);
}

std::optional<std::string> MVMainWindowController::activeHoverHelpText()
{
    return m_hoverHelp ? m_hoverHelp->activeHoverHelpText() : std::nullopt;
}

QWidget* MVMainWindowController::activeHoverHelpView() const
{
    return m_hoverHelp ? m_hoverHelp->activeHoverHelpView() : nullptr;
}

void MVMainWindowController::clearActiveHoverHelpAndRefreshStatus()
{
    if (m_hoverHelp) {
        m_hoverHelp->clearActiveHoverHelp();
    }
    refreshPlaybackStatusLabel();
}
