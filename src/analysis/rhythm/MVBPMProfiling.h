#pragma once

// The tempo analysis stage profiler: a process-wide table of stage durations and event counts
// that the rhythm extractors and the tempo engine feed, and that the engine clears at the start
// of each analysis and reads once at its end.
//
// Switched by MV_BPM_PROFILE, read once per process: on unless absent, empty or exactly "0".
// Switched off, every function returns at once (the snapshot is empty, the summary "").
// Switched on, every read and change of the table runs synchronously on the profiler's serial
// queue, so any thread may call; never call from a block running on that queue.
//
// The table maps an entry name to a dictionary with "total" (seconds, real), "count" (integer)
// and "extraCount" (integer); an entry created by a count alone has neither "total" nor "count".

#include <cstdint>
#include <string>

#include "platform/MVDispatch.h"
#include "platform/MVValue.h"

bool MVBPMProfilingEnabled();
// The serial queue "com.morvane.player.bpm-profiling", created once.
MVDispatchQueuePtr MVBPMProfilingQueue();
// The process-wide table. Read or change it only inside a block on MVBPMProfilingQueue().
MVValue::Dictionary& MVBPMProfilingEntries();

// Removes every entry.
void MVBPMProfileResetSession();
// Adds `seconds` to the entry's "total" and 1 to its "count". An empty name or a negative,
// NaN or infinite duration is ignored.
void MVBPMProfileRecord(const std::string& name, double seconds);
// Adds `count` to the entry's "extraCount". An empty name or a count of 0 is ignored.
void MVBPMProfileAddCount(const std::string& name, uint64_t count);
// An independent copy of the table (empty when off).
MVValue::Dictionary MVBPMProfileSnapshot();
// One line per entry under a heading, largest total first; "" when off or empty.
std::string MVBPMProfileSummary();

// The clock that stage durations are measured with, in seconds (monotonic, so a duration is
// never negative because the wall clock was set back).
double MVBPMProfileClockSeconds();

// Records the time from construction to destruction under `name` (a literal that outlives the
// scope). Switched off, it costs one check of the switch and reads no clock.
class MVBPMProfileScope {
public:
    explicit MVBPMProfileScope(const char* name)
        : m_name(MVBPMProfilingEnabled() ? name : nullptr)
        , m_start(m_name != nullptr ? MVBPMProfileClockSeconds() : 0.0)
    {
    }
    ~MVBPMProfileScope()
    {
        if (m_name != nullptr) {
            MVBPMProfileRecord(m_name, MVBPMProfileClockSeconds() - m_start);
        }
    }
    MVBPMProfileScope(const MVBPMProfileScope&) = delete;
    MVBPMProfileScope& operator=(const MVBPMProfileScope&) = delete;

private:
    const char* m_name;
    double m_start;
};
