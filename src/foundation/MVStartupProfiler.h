#pragma once

// The start-up profiler: with MORVANE_STARTUP_PROFILE switched on (present, non-empty and not
// "0", "false" or "FALSE"), marks and measured steps are recorded in milliseconds since the
// profiler's first use, and, when MORVANE_STARTUP_PROFILE_PATH names a file, the whole profile
// is rewritten there atomically after every event as pretty-printed JSON
// {"pid", "completed", "events"}. Switched off, every function returns at once (Measure still
// runs its block) and nothing is written.
//
// Any thread may call these functions; they never wait for the profiler's serial queue
// "com.morvane.startup-profiler", where events are appended and the file is written in
// submission order.

#include <functional>
#include <string>

bool MVStartupProfilerEnabled();
// Milliseconds since launch when enabled, else 0.
double MVStartupProfilerCurrentMilliseconds();
void MVStartupProfilerMark(const std::string& name);
// Runs the block on the calling thread and records how long it took.
void MVStartupProfilerMeasure(const std::string& name, const std::function<void()>& block);
// Records a duration measured by the caller (milliseconds since launch).
void MVStartupProfilerRecordDuration(const std::string& name, double startMilliseconds, double endMilliseconds);
// Marks the profile completed (once per process), with a final mark when the name is not empty.
void MVStartupProfilerComplete(const std::string& name);

// Waits until every event submitted so far has been recorded and written (tests, shutdown).
void MVStartupProfilerWaitUntilIdle();
// The profile as it would be written now (pretty-printed JSON), once the queue is idle.
std::string MVStartupProfilerJSON();

// The hook through which lower layers (the decoder's open steps) measure their work without
// knowing whether profiling is present: MVStartupProfilerMeasure unless another function, or
// none, was registered. MVStartupProfilerMeasureThroughHook runs the block itself when none is.
using MVStartupProfilerMeasureFunction = void (*)(const std::string& name, const std::function<void()>& block);
void MVStartupProfilerRegisterMeasureHook(MVStartupProfilerMeasureFunction function);
MVStartupProfilerMeasureFunction MVStartupProfilerMeasureHook();
void MVStartupProfilerMeasureThroughHook(const std::string& name, const std::function<void()>& block);
