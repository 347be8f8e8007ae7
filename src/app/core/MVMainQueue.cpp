/*
 * Hands interface work to the GUI thread, keeping a caller already there synchronous.
 */
#include "app/core/MVMainQueue.h"

#include "platform/MVDispatch.h"

void MVRunOnMainQueue(std::function<void()> block)
{
    if (!block) {
        return;
    }
    if (MVIsMainThread()) {
        block();
        return;
    }
    MVDispatchQueue::main()->async(std::move(block));
}
