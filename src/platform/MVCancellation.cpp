/*
 * Links the scopes living on a thread into a list, innermost first, which a check walks outwards
 * until one asks to stop.
 */
#include "platform/MVCancellation.h"

namespace {

thread_local MVCancellationScope* gInnermostScope = nullptr;

} // namespace

MVCancellationScope::MVCancellationScope(std::function<bool()> isCancelled)
    : m_isCancelled(std::move(isCancelled))
    , m_outer(gInnermostScope)
{
    gInnermostScope = this;
}

MVCancellationScope::~MVCancellationScope()
{
    // Correct only when scopes end in reverse order of construction, on the thread that made them.
    gInnermostScope = m_outer;
}

bool MVCancellationRequested()
{
    for (const MVCancellationScope* scope = gInnermostScope; scope != nullptr; scope = scope->m_outer) {
        if (scope->m_isCancelled && scope->m_isCancelled()) {
            return true;
        }
    }
    return false;
}

void MVThrowIfCancellationRequested()
{
    if (MVCancellationRequested()) {
        throw MVCancelledOperation{};
    }
}
