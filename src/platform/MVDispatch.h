#pragma once

// Work queues, and the timers, semaphores and groups that go with them.
//
// - A serial queue runs its blocks one at a time, in order, on a worker thread of its own.
// - A concurrent queue runs blocks on a small pool of worker threads.
// - The main queue runs on the program's main thread. Who drains it is pluggable: the
//   application installs a driver that wakes its event loop (`MVSetMainQueueDriver`),
//   tests and command-line tools call `MVRunMainQueueUntil`.
// A queue lives on while blocks are pending, even after its last owner lets go.
// All members are thread-safe.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class MVDispatchQueue;
using MVDispatchQueuePtr = std::shared_ptr<MVDispatchQueue>;
using MVDispatchBlock = std::function<void()>;

class MVDispatchQueue : public std::enable_shared_from_this<MVDispatchQueue> {
public:
    enum class Kind { Serial, Concurrent, Main };

    static MVDispatchQueuePtr createSerial(const std::string& label);
    static MVDispatchQueuePtr createConcurrent(const std::string& label);
    static MVDispatchQueuePtr main();
    // The shared concurrent queue for background work.
    static MVDispatchQueuePtr global();

    ~MVDispatchQueue();
    MVDispatchQueue(const MVDispatchQueue&) = delete;
    MVDispatchQueue& operator=(const MVDispatchQueue&) = delete;

    const std::string& label() const;
    Kind kind() const;

    void async(MVDispatchBlock block);
    // Runs the block on the queue and waits for it. Called from a block already running on
    // this queue it runs the block at once instead of deadlocking.
    void sync(const MVDispatchBlock& block);
    // Queues the block no earlier than `delaySeconds` from now.
    void after(double delaySeconds, MVDispatchBlock block);
    // True while the calling thread runs a block of this queue (for the main queue: on the main thread).
    bool isCurrent() const;

    struct State;

private:
    explicit MVDispatchQueue(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

// A repeating timer that runs its handler on a queue every `interval` seconds, allowed to be
// late by up to `leeway`. Ticks that fall due while one is still waiting on a busy queue merge
// into it. Start with `resume`. After `cancel` (or the destructor) returns no handler runs: a
// handler running on another thread is waited for, so it may use what the caller frees next.
// A handler may cancel its own timer; never cancel from a thread that the handler waits on.
class MVDispatchTimer {
public:
    MVDispatchTimer(MVDispatchQueuePtr queue, double intervalSeconds, double leewaySeconds, MVDispatchBlock handler);
    ~MVDispatchTimer();
    MVDispatchTimer(const MVDispatchTimer&) = delete;
    MVDispatchTimer& operator=(const MVDispatchTimer&) = delete;

    // First fire after `initialDelaySeconds` (default: one interval). Nothing while resumed.
    void resume(double initialDelaySeconds = -1);
    // No fires from now until the next resume (one already queued still runs), and no wake-ups
    // once the pending deadline has passed: a suspended timer costs nothing. Any thread.
    void suspend();
    void cancel();
    bool isCancelled() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// A virtual clock for the main queue's deferred work, for tests that must not wait for real
// time. While one exists, blocks given to the main queue's `after` and the ticks of timers on the
// main queue fall due only when `advance` moves its time on; other queues keep the real clock,
// and the main queue's `async` is untouched. Its time starts at the real time of installation.
// Work scheduled before installation keeps its real deadline (a main-queue timer moves to the
// virtual clock when it re-arms); what still waits when the clock goes is handed to the real
// clock with the time it had left. Make, advance and destroy it on the main thread, one at a
// time; `after` and timers stay usable from any thread meanwhile.
class MVManualMainQueueClock {
public:
    MVManualMainQueueClock();
    ~MVManualMainQueueClock();
    MVManualMainQueueClock(const MVManualMainQueueClock&) = delete;
    MVManualMainQueueClock& operator=(const MVManualMainQueueClock&) = delete;

    // Moves time on by `seconds`, as an idle main loop would live through it: the main queue is
    // drained now, then each block or tick falling due on the way is queued in deadline order
    // (ties in the order they were scheduled) and the main queue drained at its deadline, so
    // that work scheduled on the way which falls due within the span runs too. A timer re-arms
    // on the virtual cadence: advancing by three intervals runs its handler three times.
    void advance(double seconds);
    // Virtual seconds since installation.
    double elapsedSeconds() const;
    // Blocks and timer ticks waiting on this clock (the next tick of a suspended or cancelled
    // timer counts until its deadline passes).
    size_t pendingCount() const;
};

class MVDispatchSemaphore {
public:
    explicit MVDispatchSemaphore(int64_t value = 0);
    ~MVDispatchSemaphore();
    void signal();
    // Waits up to `timeoutSeconds` (negative: for ever). Returns false on time-out.
    bool wait(double timeoutSeconds = -1);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

class MVDispatchGroup {
public:
    MVDispatchGroup();
    ~MVDispatchGroup();
    void enter();
    void leave();
    void async(const MVDispatchQueuePtr& queue, MVDispatchBlock block);
    // Waits until every entered block has left; negative timeout waits for ever. False on time-out.
    bool wait(double timeoutSeconds = -1);
    // Runs the block on the queue once the group is empty (at once if it is empty now).
    void notify(const MVDispatchQueuePtr& queue, MVDispatchBlock block);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// The main queue's driver: called (from any thread) whenever the main queue gains work, so
// that the event loop can call `MVDrainMainQueue` on the main thread soon.
void MVSetMainQueueDriver(std::function<void()> wake);
// Runs every block currently due on the main queue; call on the main thread only.
// Returns the number of blocks run.
size_t MVDrainMainQueue();
// Drains the main queue on the calling thread until `predicate` returns true or the time-out
// passes. Returns the predicate's last value. For tests and command-line tools.
bool MVRunMainQueueUntil(const std::function<bool()>& predicate, double timeoutSeconds);
// Waits until no block is queued or running on any queue but the main one, or the time-out
// passes; returns whether the background went quiet. Called before the process exits, so that
// late work (a cache prune, a sidecar lookup) does not meet process-wide tables being destroyed.
bool MVWaitForBackgroundWork(double timeoutSeconds);
// True on the thread that runs the main queue (the thread that started the program).
bool MVIsMainThread();
