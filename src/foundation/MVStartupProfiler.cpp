/*
 * Collects timing events as JSON objects in one process-wide state and rewrites the output file
 * after each recorded event. The switch, launch time and path are set while that state is created
 * and then read from any thread without a lock; the event list and completed flag are touched only
 * on the serial queue. Recording calls submit their work and return, whereas reading the JSON or
 * waiting for idle blocks until earlier submissions are done. Lower layers reach the measuring
 * function through an atomic pointer.
 */
#include "foundation/MVStartupProfiler.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <unistd.h>
#include <vector>

#include "platform/MVDispatch.h"
#include "platform/MVPlist.h"

namespace {

using Json = nlohmann::ordered_json;

double mediaClockSeconds()
{
    // A steady clock does not jump when the system time is adjusted, but its epoch is arbitrary,
    // so only differences between readings mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct StartupProfilerState {
    bool enabled = false;
    double launchTime = 0;
    std::optional<std::string> outputPath;
    MVDispatchQueuePtr queue;
    // Changed only on `queue`.
    std::vector<Json> events;
    bool completed = false;
};

StartupProfilerState& sharedState()
{
    // Initialisation of a local static runs once even when threads race, so whichever profiler
    // call comes first fixes the launch time.
    static StartupProfilerState* const state = [] {
        auto* created = new StartupProfilerState(); // lives for the whole process, also during exit
        const char* flag = std::getenv("MORVANE_STARTUP_PROFILE");
        // The comparison is exact: "False" or "no" still switches profiling on.
        created->enabled = flag != nullptr && flag[0] != '\0' && std::string(flag) != "0"
            && std::string(flag) != "false" && std::string(flag) != "FALSE";
        created->launchTime = mediaClockSeconds();
        if (const char* path = std::getenv("MORVANE_STARTUP_PROFILE_PATH")) {
            created->outputPath = path;
        }
        created->queue = MVDispatchQueue::createSerial("com.morvane.startup-profiler");
        return created;
    }();
    return *state;
}

double elapsedMilliseconds(const StartupProfilerState& state)
{
    return (mediaClockSeconds() - state.launchTime) * 1000.0;
}

Json markEvent(const std::string& name, double time)
{
    // Each inner pair begins with a string, so the library builds an object, not an array; the
    // ordered type keeps the members in this order.
    return Json{{"type", "mark"}, {"name", name}, {"time_ms", time}};
}

Json durationEvent(const std::string& name, double start, double end, double duration)
{
    return Json{{"type", "duration"}, {"name", name}, {"start_ms", start}, {"end_ms", end}, {"duration_ms", duration}};
}

std::string profileText(const StartupProfilerState& state)
{
    Json document{{"pid", static_cast<int64_t>(::getpid())}, {"completed", state.completed}, {"events", state.events}};
    // Invalid UTF-8 in an event name is replaced instead of making the dump throw.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// On the queue only.
void flushUnlocked(const StartupProfilerState& state)
{
    // Without a path the events still gather in memory, where MVStartupProfilerJSON can read them.
    if (!state.enabled || !state.outputPath.has_value() || state.outputPath->empty()) {
        return;
    }
    std::string text;
    try {
        text = profileText(state);
    } catch (const std::exception&) {
        return; // serialisation failures are not reported; the next event tries again
    }
    MVWriteFileAtomically(*state.outputPath, std::vector<uint8_t>(text.begin(), text.end()));
}

void appendEvent(Json event)
{
    StartupProfilerState& state = sharedState();
    // Capturing the state by reference is sound because it is never destroyed; the lambda is
    // mutable so that the event can be moved out of it.
    state.queue->async([&state, event = std::move(event)]() mutable {
        state.events.push_back(std::move(event));
        flushUnlocked(state);
    });
}

std::atomic<MVStartupProfilerMeasureFunction> gMeasureHook{&MVStartupProfilerMeasure};

} // namespace

bool MVStartupProfilerEnabled()
{
    return sharedState().enabled;
}

double MVStartupProfilerCurrentMilliseconds()
{
    const StartupProfilerState& state = sharedState();
    return state.enabled ? elapsedMilliseconds(state) : 0;
}

void MVStartupProfilerMark(const std::string& name)
{
    StartupProfilerState& state = sharedState();
    if (!state.enabled || name.empty()) {
        return;
    }
    // The name is copied because the block may run after the caller's string is gone. The clock is
    // read on the queue, which keeps marks in time order among themselves.
    state.queue->async([&state, name] {
        state.events.push_back(markEvent(name, elapsedMilliseconds(state)));
        flushUnlocked(state);
    });
}

void MVStartupProfilerMeasure(const std::string& name, const std::function<void()>& block)
{
    if (!block) {
        return;
    }
    const StartupProfilerState& state = sharedState();
    // The block runs even when nothing is recorded, so switching profiling off does not change
    // what work is done.
    if (!state.enabled || name.empty()) {
        block();
        return;
    }
    const double t0 = mediaClockSeconds();
    block();
    const double t1 = mediaClockSeconds();
    // With launch at 10.0 s, a block running from 10.2 s to 10.5 s is recorded as start 200, end
    // 500 and duration 300.
    appendEvent(
        durationEvent(name, (t0 - state.launchTime) * 1000.0, (t1 - state.launchTime) * 1000.0, (t1 - t0) * 1000.0));
}

void MVStartupProfilerRecordDuration(const std::string& name, double startMilliseconds, double endMilliseconds)
{
    const StartupProfilerState& state = sharedState();
    if (!state.enabled || name.empty()) {
        return;
    }
    const double start = startMilliseconds > 0 ? startMilliseconds : 0; // NaN compares false: 0
    // An end before the start, or NaN, gives a zero length: 40 and 25 become 40 and 40.
    const double end = endMilliseconds > start ? endMilliseconds : start;
    appendEvent(durationEvent(name, start, end, end - start));
}

void MVStartupProfilerComplete(const std::string& name)
{
    StartupProfilerState& state = sharedState();
    if (!state.enabled) {
        return;
    }
    state.queue->async([&state, name] {
        // Tested on the queue, so two racing callers cannot both complete the profile; the later
        // one adds no mark.
        if (state.completed) {
            return;
        }
        if (!name.empty()) {
            state.events.push_back(markEvent(name, elapsedMilliseconds(state)));
        }
        state.completed = true;
        flushUnlocked(state);
    });
}

void MVStartupProfilerWaitUntilIdle()
{
    sharedState().queue->sync([] {});
}

std::string MVStartupProfilerJSON()
{
    StartupProfilerState& state = sharedState();
    std::string text;
    state.queue->sync([&] { text = profileText(state); });
    return text;
}

void MVStartupProfilerRegisterMeasureHook(MVStartupProfilerMeasureFunction function)
{
    gMeasureHook.store(function);
}

MVStartupProfilerMeasureFunction MVStartupProfilerMeasureHook()
{
    return gMeasureHook.load();
}

void MVStartupProfilerMeasureThroughHook(const std::string& name, const std::function<void()>& block)
{
    // Loaded once into a local, so a hook removed by another thread cannot turn null between the
    // test and the call.
    if (const MVStartupProfilerMeasureFunction hook = gMeasureHook.load()) {
        hook(name, block);
    } else if (block) {
        block();
    }
}
