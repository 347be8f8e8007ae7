#pragma once

// Cooperative cancellation for long computations that have no cancellation parameter of their
// own (the tempo engine's stages, the rhythm extractors). Whoever runs such a computation puts an
// `MVCancellationScope` with its question on the stack of the computing thread; the
// computation's inner loops (a decoded chunk, a segment, a block of frames) call
// `MVThrowIfCancellationRequested()`, which unwinds to the scope's owner by throwing
// `MVCancelledOperation`. The owner catches it before its own caller sees anything: the
// exception never crosses a layer's interface.
//
// Threads: a scope belongs to the thread that made it; scopes nest (the innermost asks, then the
// ones around it). Outside any scope the checks do nothing. The question is asked on the
// computing thread and must be cheap (an atomic load); every check calls it.

#include <functional>

// Not a std::exception: generic handlers in the computation (for bad_alloc and the like) let it
// through to the scope's owner.
struct MVCancelledOperation { };

class MVCancellationScope {
public:
    explicit MVCancellationScope(std::function<bool()> isCancelled);
    ~MVCancellationScope();
    MVCancellationScope(const MVCancellationScope&) = delete;
    MVCancellationScope& operator=(const MVCancellationScope&) = delete;

private:
    friend bool MVCancellationRequested();
    std::function<bool()> m_isCancelled;
    MVCancellationScope* m_outer;
};

// Whether a scope on this thread asks to stop.
bool MVCancellationRequested();
// Throws MVCancelledOperation when a scope on this thread asks to stop.
void MVThrowIfCancellationRequested();
