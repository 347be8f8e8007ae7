#include "app/MVMainWindowController.h"
#include "services/MVShortcutCommandDescriptor.h"
#include "services/MVShortcutManager.h"

bool MVMainWindowController::handleApplicationShortcutKeyEvent(const MVKeyEvent& event)
{
    if (m_preparingForTermination || (event.type != MVKeyEvent::KeyDown && event.type != MVKeyEvent::KeyUp)) {
        return false;
    }
    // Key-ups match by the same key: the jump keys act on release.
    MVKeyEvent matching = event;
    matching.type = MVKeyEvent::KeyDown;
    const MVShortcutCommandDescriptor* command
        = MVShortcutManager::sharedManager().commandDescriptorMatchingEvent(matching);
    if (command == nullptr) {
        return false;
    }
    const std::string& identifier = command->identifier();
    if (mv_handleTransportKeyEvent(identifier, event)) {
        return true;
    }
    if (event.type != MVKeyEvent::KeyDown) {
        return false;
    }
    if (identifier == MVShortcutCommandTogglePlayback) {
        if (!event.isARepeat) {
            togglePlayback();
        }
        return true;
    }
    if (identifier == MVShortcutCommandOpenFile) {
        openAudioDocument();
        return true;
    }
    if (identifier == MVShortcutCommandQuitApplication) {
        if (m_requestTermination) {
            m_requestTermination();
        }
        return true;
    }
    return false;
}
