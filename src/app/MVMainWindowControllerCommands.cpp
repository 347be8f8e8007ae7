#include "app/MVMainWindowController.h"
#include "services/MVShortcutCommandDescriptor.h"
#include "services/MVShortcutManager.h"

bool MVMainWindowController::handleApplicationShortcutKeyEvent(const MVKeyEvent& event)
{
    if (m_preparingForTermination || event.type != MVKeyEvent::KeyDown) {
        return false;
    }
    const MVShortcutCommandDescriptor* command
        = MVShortcutManager::sharedManager().commandDescriptorMatchingEvent(event);
    if (command == nullptr) {
        return false;
    }
    if (command->identifier() == MVShortcutCommandTogglePlayback) {
        togglePlayback();
        return true;
    }
    if (command->identifier() == MVShortcutCommandQuitApplication) {
        if (m_requestTermination) {
            m_requestTermination();
        }
        return true;
    }
    return false;
}
