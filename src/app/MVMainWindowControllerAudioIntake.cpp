// Files that arrive before the window's panels exist wait for the assembly, then run once.

#include "app/MVMainWindowController.h"
#include "app/MVMainWindowControllerCommandState.h"

void MVMainWindowController::performAfterFullInterfaceAssembly(std::function<void()> block)
{
    if (m_preparingForTermination || !block) {
        return;
    }
    if (m_hasCompletedFullInterfaceAssembly) {
        block();
        return;
    }
    mv_commandState()->blocksAfterFullInterfaceAssembly.push_back(std::move(block));
    scheduleDeferredInterfaceAssemblyIfNeeded();
}

void MVMainWindowController::mv_runBlocksAfterFullInterfaceAssembly()
{
    if (!m_hasCompletedFullInterfaceAssembly || m_preparingForTermination) {
        return;
    }
    std::vector<std::function<void()>> blocks = std::move(mv_commandState()->blocksAfterFullInterfaceAssembly);
    mv_commandState()->blocksAfterFullInterfaceAssembly.clear();
    if (blocks.empty()) {
        return;
    }
    // On the next turn, so that the assembly's own refresh is done first.
    QPointer<MVMainWindowController> weak(this);
    MVDispatchQueue::main()->async([weak, blocks = std::move(blocks)] {
        for (const auto& block : blocks) {
            if (!weak || weak->m_preparingForTermination) {
                return;
            }
            block();
        }
    });
}
