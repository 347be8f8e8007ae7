#include "platform/MVDispatch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <pthread.h>

using Clock = std::chrono::steady_clock;

namespace {

const std::thread::id gMainThreadId = std::this_thread::get_id();

// Longest delay or time-out honoured (about 31 years); longer ones, infinity included, are
// clamped so that deadlines never overflow the clock.
constexpr double kMaximumDelaySeconds = 1e9;

Clock::duration secondsToDuration(double seconds)
{
    // NaN and negative delays mean "now".
    if (!(seconds > 0.0)) {
        return Clock::duration::zero();
    }
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::min(seconds, kMaximumDelaySeconds)));
}

// Blocks queued or running on queues other than the main one, for `MVWaitForBackgroundWork`.
// Never destroyed: detached workers use it until the process ends.
struct BackgroundWork {
    std::mutex mutex;
    std::condition_variable finished;
    size_t outstanding = 0;
};

BackgroundWork& backgroundWork()
{
    static auto* work = new BackgroundWork();
    return *work;
}

void countBackgroundBlock(int delta)
{
    BackgroundWork& work = backgroundWork();
    std::lock_guard<std::mutex> lock(work.mutex);
    work.outstanding = size_t(int64_t(work.outstanding) + delta);
    if (work.outstanding == 0) {
        work.finished.notify_all();
    }
}

// The queue's label, short enough for the kernel (15 bytes), names its worker threads in
// `top -H`, gdb and /proc: "com.morvane.player.key-analysis" shows as "key-analysis".
void nameCurrentThread(const std::string& label)
{
    std::string name = label;
    for (const std::string_view prefix : {"com.morvane.", "player."}) {
        if (name.rfind(prefix, 0) == 0) {
            name.erase(0, prefix.size());
        }
    }
    if (name.size() > 15) {
        name.resize(15);
    }
    ::pthread_setname_np(::pthread_self(), name.c_str());
}

} // namespace

struct MVDispatchQueue::State : std::enable_shared_from_this<MVDispatchQueue::State> {
    std::string label;
    Kind kind = Kind::Serial;
    std::mutex mutex;
    std::condition_variable condition;
    std::deque<MVDispatchBlock> blocks;
    size_t workers = 0; // threads started
    size_t idleWorkers = 0; // threads waiting for work
    size_t maxWorkers = 1;
    bool released = false; // the owning MVDispatchQueue is gone: workers exit once empty
    std::function<void()> mainDriver;

    void enqueue(MVDispatchBlock block);
    void workerLoop();
};

namespace {

thread_local std::vector<const MVDispatchQueue::State*> tCurrentQueues;

struct CurrentQueueScope {
    explicit CurrentQueueScope(const MVDispatchQueue::State* state) { tCurrentQueues.push_back(state); }
    ~CurrentQueueScope() { tCurrentQueues.pop_back(); }
};

// Work that falls due at a deadline; it is told the deadline it was scheduled for, on the clock
// that ran it.
using DeadlineWork = std::function<void(Clock::time_point due)>;
// The deadline of a piece of work from the current time of the clock that will hold it.
using DeadlineFromNow = std::function<Clock::time_point(Clock::time_point now)>;

// One thread that turns deadlines into queued blocks, for `after` and timers.
class Scheduler {
public:
    static Scheduler& shared()
    {
        static Scheduler* scheduler = new Scheduler(); // never destroyed; its thread runs for the process
        return *scheduler;
    }

    void schedule(Clock::time_point deadline, DeadlineWork fire)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.emplace(deadline, std::move(fire));
        if (!m_started) {
            m_started = true;
            std::thread([this] { run(); }).detach();
        }
        m_condition.notify_one();
    }

private:
    void run()
    {
        nameCurrentThread("timers");
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_items.empty()) {
                m_condition.wait(lock);
                continue;
            }
            const auto first = m_items.begin();
            if (first->first > Clock::now()) {
                m_condition.wait_until(lock, first->first);
                continue;
            }
            const Clock::time_point due = first->first;
            DeadlineWork fire = std::move(first->second);
            m_items.erase(first);
            lock.unlock();
            fire(due);
            fire = nullptr; // release captures before taking the lock again
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::multimap<Clock::time_point, DeadlineWork> m_items;
    bool m_started = false;
};

// The virtual time of the main queue's deferred work while a test's MVManualMainQueueClock exists.
struct ManualMainClock {
    std::mutex mutex;
    bool installed = false;
    Clock::time_point epoch;
    Clock::time_point now;
    std::multimap<Clock::time_point, DeadlineWork> items;
};

ManualMainClock& manualMainClock()
{
    static auto* clock = new ManualMainClock(); // never destroyed, as the scheduler
    return *clock;
}

// Schedules deferred work on the clock of the queue's kind: the manual clock for the main queue
// while one is installed, the real one otherwise. The manual clock's lock is held while a main
// queue's work goes to the real scheduler, so that no work falls between the two clocks while
// one is installed or removed.
void scheduleDeferred(MVDispatchQueue::Kind kind, const DeadlineFromNow& deadlineFrom, DeadlineWork fire)
{
    if (kind != MVDispatchQueue::Kind::Main) {
        Scheduler::shared().schedule(deadlineFrom(Clock::now()), std::move(fire));
        return;
    }
    ManualMainClock& manual = manualMainClock();
    std::lock_guard<std::mutex> lock(manual.mutex);
    if (manual.installed) {
        manual.items.emplace(deadlineFrom(manual.now), std::move(fire));
    } else {
        Scheduler::shared().schedule(deadlineFrom(Clock::now()), std::move(fire));
    }
}

} // namespace

void MVDispatchQueue::State::enqueue(MVDispatchBlock block)
{
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(mutex);
        blocks.push_back(std::move(block));
        if (kind != Kind::Main) {
            countBackgroundBlock(+1);
        }
        if (kind == Kind::Main) {
            wake = mainDriver;
        } else if (blocks.size() > idleWorkers && workers < maxWorkers) {
            // More work than idle threads to take it: blocks of a concurrent queue may wait on each other.
            ++workers;
            std::thread([self = shared_from_this()] { self->workerLoop(); }).detach();
        }
    }
    condition.notify_one();
    if (wake) {
        wake();
    }
}

void MVDispatchQueue::State::workerLoop()
{
    nameCurrentThread(label);
    CurrentQueueScope scope(this);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (blocks.empty()) {
            if (released) {
                break;
            }
            ++idleWorkers;
            // Idle workers retire after a while, so an idle program keeps few threads; the next
            // block starts a new one (a serial queue never has more than one at a time).
            const bool woke = condition.wait_for(lock, std::chrono::seconds(kind == Kind::Serial ? 10 : 5),
                [this] { return !blocks.empty() || released; });
            --idleWorkers;
            if (!woke) {
                break;
            }
            continue;
        }
        MVDispatchBlock block = std::move(blocks.front());
        blocks.pop_front();
        lock.unlock();
        block();
        block = nullptr; // release captures before taking the lock again
        countBackgroundBlock(-1);
        lock.lock();
    }
    --workers;
}

namespace {

std::shared_ptr<MVDispatchQueue::State> makeState(const std::string& label, MVDispatchQueue::Kind kind)
{
    auto state = std::make_shared<MVDispatchQueue::State>();
    state->label = label;
    state->kind = kind;
    state->maxWorkers
        = kind == MVDispatchQueue::Kind::Concurrent ? std::max<size_t>(4, std::thread::hardware_concurrency()) : 1;
    return state;
}

std::shared_ptr<MVDispatchQueue::State>& mainState()
{
    static auto* state
        = new std::shared_ptr<MVDispatchQueue::State>(makeState("com.morvane.main", MVDispatchQueue::Kind::Main));
    return *state;
}

} // namespace

MVDispatchQueue::MVDispatchQueue(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

MVDispatchQueue::~MVDispatchQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->released = true;
    }
    m_state->condition.notify_all();
}

MVDispatchQueuePtr MVDispatchQueue::createSerial(const std::string& label)
{
    return MVDispatchQueuePtr(new MVDispatchQueue(makeState(label, Kind::Serial)));
}

MVDispatchQueuePtr MVDispatchQueue::createConcurrent(const std::string& label)
{
    return MVDispatchQueuePtr(new MVDispatchQueue(makeState(label, Kind::Concurrent)));
}

MVDispatchQueuePtr MVDispatchQueue::main()
{
    static auto* queue = new MVDispatchQueuePtr(new MVDispatchQueue(mainState()));
    return *queue;
}

MVDispatchQueuePtr MVDispatchQueue::global()
{
    static auto* queue = new MVDispatchQueuePtr(createConcurrent("com.morvane.global"));
    return *queue;
}

const std::string& MVDispatchQueue::label() const
{
    return m_state->label;
}

MVDispatchQueue::Kind MVDispatchQueue::kind() const
{
    return m_state->kind;
}

void MVDispatchQueue::async(MVDispatchBlock block)
{
    m_state->enqueue(std::move(block));
}

void MVDispatchQueue::sync(const MVDispatchBlock& block)
{
    if (isCurrent()) {
        block();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCondition;
    bool done = false;
    m_state->enqueue([&] {
        block();
        std::lock_guard<std::mutex> lock(doneMutex);
        done = true;
        doneCondition.notify_one();
    });
    std::unique_lock<std::mutex> lock(doneMutex);
    doneCondition.wait(lock, [&] { return done; });
}

void MVDispatchQueue::after(double delaySeconds, MVDispatchBlock block)
{
    // The queue's state stays alive until the block has been queued, as with the platform.
    const Clock::duration delay = secondsToDuration(delaySeconds);
    scheduleDeferred(
        m_state->kind, [delay](Clock::time_point now) { return now + delay; },
        [state = m_state, block = std::move(block)](Clock::time_point) mutable { state->enqueue(std::move(block)); });
}

bool MVDispatchQueue::isCurrent() const
{
    if (m_state->kind == Kind::Main) {
        return MVIsMainThread();
    }
    return std::find(tCurrentQueues.begin(), tCurrentQueues.end(), m_state.get()) != tCurrentQueues.end();
}

// Timer

struct MVDispatchTimer::State : std::enable_shared_from_this<MVDispatchTimer::State> {
    MVDispatchQueuePtr queue;
    Clock::duration interval;
    double leeway = 0;
    MVDispatchBlock handler;
    // Held while a handler runs and while cancelling, so that `cancel` waits for a handler
    // running on another thread; recursive, so that a handler may cancel its own timer.
    std::recursive_mutex callMutex;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> resumed{false};
    // Each resume starts a chain of deadlines; a suspension ends it by moving the generation on.
    std::atomic<uint64_t> generation{0};
    std::mutex resumeMutex;
    // A tick is queued and has not run yet: later ticks merge into it rather than pile up.
    std::atomic<bool> tickPending{false};

    void fire()
    {
        std::lock_guard<std::recursive_mutex> lock(callMutex);
        tickPending.store(false);
        if (!cancelled.load()) {
            handler();
        }
    }

    void scheduleAt(const DeadlineFromNow& deadlineFrom, uint64_t chain)
    {
        std::weak_ptr<State> weak = shared_from_this();
        scheduleDeferred(queue->kind(), deadlineFrom, [weak, chain](Clock::time_point due) {
            auto self = weak.lock();
            if (!self || self->cancelled.load() || self->generation.load() != chain) {
                return;
            }
            if (!self->tickPending.exchange(true)) {
                self->queue->async([weak] {
                    if (auto inner = weak.lock()) {
                        inner->fire();
                    }
                });
            }
            // Keep the cadence; after a long stall, start again from now rather than firing a burst.
            const Clock::duration interval = self->interval;
            self->scheduleAt(
                [due, interval](
                    Clock::time_point now) { return due + interval < now ? now + interval : due + interval; },
                chain);
        });
    }
};

MVDispatchTimer::MVDispatchTimer(
    MVDispatchQueuePtr queue, double intervalSeconds, double leewaySeconds, MVDispatchBlock handler)
    : m_state(std::make_shared<State>())
{
    m_state->queue = std::move(queue);
    // A timer never spins: NaN and tiny intervals become one microsecond.
    m_state->interval = std::max(secondsToDuration(intervalSeconds), Clock::duration(std::chrono::microseconds(1)));
    m_state->leeway = leewaySeconds;
    m_state->handler = std::move(handler);
}

MVDispatchTimer::~MVDispatchTimer()
{
    cancel();
}

void MVDispatchTimer::resume(double initialDelaySeconds)
{
    // Resume and suspend may race (a play on one thread, an idle tick on another): the flag and
    // the chain's generation change together.
    std::lock_guard<std::mutex> lock(m_state->resumeMutex);
    if (m_state->cancelled.load() || m_state->resumed.exchange(true)) {
        return;
    }
    const Clock::duration first = initialDelaySeconds < 0 ? m_state->interval : secondsToDuration(initialDelaySeconds);
    m_state->scheduleAt([first](Clock::time_point now) { return now + first; }, m_state->generation.fetch_add(1) + 1);
}

void MVDispatchTimer::suspend()
{
    std::lock_guard<std::mutex> lock(m_state->resumeMutex);
    if (m_state->resumed.exchange(false)) {
        m_state->generation.fetch_add(1);
    }
}

void MVDispatchTimer::cancel()
{
    std::lock_guard<std::recursive_mutex> lock(m_state->callMutex);
    m_state->cancelled.store(true);
}

bool MVDispatchTimer::isCancelled() const
{
    return m_state->cancelled.load();
}

// Semaphore

struct MVDispatchSemaphore::State {
    std::mutex mutex;
    std::condition_variable condition;
    int64_t value = 0;
};

MVDispatchSemaphore::MVDispatchSemaphore(int64_t value)
    : m_state(std::make_unique<State>())
{
    m_state->value = value;
}

MVDispatchSemaphore::~MVDispatchSemaphore() = default;

void MVDispatchSemaphore::signal()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    ++m_state->value;
    m_state->condition.notify_one();
}

bool MVDispatchSemaphore::wait(double timeoutSeconds)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    auto ready = [this] { return m_state->value > 0; };
    if (timeoutSeconds < 0) {
        m_state->condition.wait(lock, ready);
    } else if (!m_state->condition.wait_for(lock, secondsToDuration(timeoutSeconds), ready)) {
        return false;
    }
    --m_state->value;
    return true;
}

// Group

struct MVDispatchGroup::State {
    std::mutex mutex;
    std::condition_variable condition;
    int64_t count = 0;
    std::vector<std::pair<MVDispatchQueuePtr, MVDispatchBlock>> notifications;

    void leave()
    {
        std::vector<std::pair<MVDispatchQueuePtr, MVDispatchBlock>> ready;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (--count == 0) {
                ready.swap(notifications);
                condition.notify_all();
            }
        }
        for (auto& [queue, block] : ready) {
            queue->async(std::move(block));
        }
    }
};

MVDispatchGroup::MVDispatchGroup()
    : m_state(std::make_shared<State>())
{
}

MVDispatchGroup::~MVDispatchGroup() = default;

void MVDispatchGroup::enter()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    ++m_state->count;
}

void MVDispatchGroup::leave()
{
    m_state->leave();
}

void MVDispatchGroup::async(const MVDispatchQueuePtr& queue, MVDispatchBlock block)
{
    enter();
    // The block keeps the group's state alive: the group object may be gone when it runs.
    queue->async([state = m_state, block = std::move(block)] {
        block();
        state->leave();
    });
}

bool MVDispatchGroup::wait(double timeoutSeconds)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    auto empty = [this] { return m_state->count <= 0; };
    if (timeoutSeconds < 0) {
        m_state->condition.wait(lock, empty);
        return true;
    }
    return m_state->condition.wait_for(lock, secondsToDuration(timeoutSeconds), empty);
}

void MVDispatchGroup::notify(const MVDispatchQueuePtr& queue, MVDispatchBlock block)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->count > 0) {
            m_state->notifications.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

// Main queue

void MVSetMainQueueDriver(std::function<void()> wake)
{
    auto& state = mainState();
    bool pending = false;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->mainDriver = wake;
        pending = !state->blocks.empty();
    }
    if (pending && wake) {
        wake();
    }
}

size_t MVDrainMainQueue()
{
    auto& state = mainState();
    size_t ran = 0;
    // Only the blocks present now: blocks queued by these blocks wait for the next turn.
    std::deque<MVDispatchBlock> batch;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        batch.swap(state->blocks);
    }
    CurrentQueueScope scope(state.get());
    for (auto& block : batch) {
        block();
        block = nullptr;
        ++ran;
    }
    return ran;
}

bool MVRunMainQueueUntil(const std::function<bool()>& predicate, double timeoutSeconds)
{
    auto& state = mainState();
    const Clock::time_point deadline = Clock::now() + secondsToDuration(timeoutSeconds);
    for (;;) {
        MVDrainMainQueue();
        if (predicate()) {
            return true;
        }
        std::unique_lock<std::mutex> lock(state->mutex);
        if (Clock::now() >= deadline) {
            lock.unlock();
            return predicate();
        }
        state->condition.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(10)),
            [&] { return !state->blocks.empty(); });
    }
}

// Manual clock

namespace {

// Runs the main queue until it is idle: blocks queued by the blocks that ran belong to the same
// moment. Bounded, so that a block that keeps queueing itself cannot hang a test.
void drainMainQueueUntilIdle()
{
    constexpr int kMaximumTurns = 100;
    for (int turn = 0; turn < kMaximumTurns && MVDrainMainQueue() > 0; ++turn) { }
}

} // namespace

MVManualMainQueueClock::MVManualMainQueueClock()
{
    ManualMainClock& manual = manualMainClock();
    std::lock_guard<std::mutex> lock(manual.mutex);
    if (manual.installed || !MVIsMainThread()) {
        std::fputs("MVManualMainQueueClock: one at a time, on the main thread\n", stderr);
        std::abort();
    }
    manual.installed = true;
    manual.epoch = manual.now = Clock::now();
}

MVManualMainQueueClock::~MVManualMainQueueClock()
{
    ManualMainClock& manual = manualMainClock();
    std::lock_guard<std::mutex> lock(manual.mutex);
    manual.installed = false;
    const Clock::time_point realNow = Clock::now();
    for (auto& [deadline, fire] : manual.items) {
        Scheduler::shared().schedule(realNow + (deadline - manual.now), std::move(fire));
    }
    manual.items.clear();
}

void MVManualMainQueueClock::advance(double seconds)
{
    ManualMainClock& manual = manualMainClock();
    drainMainQueueUntilIdle();
    Clock::time_point target;
    {
        std::lock_guard<std::mutex> lock(manual.mutex);
        target = manual.now + secondsToDuration(seconds);
    }
    for (;;) {
        Clock::time_point due;
        DeadlineWork fire;
        {
            std::lock_guard<std::mutex> lock(manual.mutex);
            if (manual.items.empty() || manual.items.begin()->first > target) {
                manual.now = std::max(manual.now, target);
                return;
            }
            const auto first = manual.items.begin();
            due = first->first;
            fire = std::move(first->second);
            manual.items.erase(first);
            manual.now = std::max(manual.now, due);
        }
        fire(due);
        fire = nullptr;
        drainMainQueueUntilIdle();
    }
}

double MVManualMainQueueClock::elapsedSeconds() const
{
    ManualMainClock& manual = manualMainClock();
    std::lock_guard<std::mutex> lock(manual.mutex);
    return std::chrono::duration<double>(manual.now - manual.epoch).count();
}

size_t MVManualMainQueueClock::pendingCount() const
{
    ManualMainClock& manual = manualMainClock();
    std::lock_guard<std::mutex> lock(manual.mutex);
    return manual.items.size();
}

bool MVWaitForBackgroundWork(double timeoutSeconds)
{
    BackgroundWork& work = backgroundWork();
    std::unique_lock<std::mutex> lock(work.mutex);
    return work.finished.wait_for(lock, secondsToDuration(timeoutSeconds), [&] { return work.outstanding == 0; });
}

bool MVIsMainThread()
{
    return std::this_thread::get_id() == gMainThreadId;
}
