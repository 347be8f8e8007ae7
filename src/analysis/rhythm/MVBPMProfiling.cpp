/*
 * Accumulates named stage timings and event counts in one shared table and renders them as a text
 * report. The recording functions check the switch and their arguments first, then do their
 * read-add-write as one block on the serial queue, so concurrent callers cannot lose an update.
 * The summary works from a snapshot copied on that queue, so sorting and formatting run in the
 * caller without holding up recorders.
 */
#include "analysis/rhythm/MVBPMProfiling.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/MVStringFormat.h"

namespace {

const std::string kTotalKey = "total";
const std::string kCountKey = "count";
const std::string kExtraCountKey = "extraCount";

// An unset variable is treated like an empty one, and the comparison is with the exact text "0",
// so values such as "00" or "false" switch profiling on.
bool readSwitch()
{
    const char* value = std::getenv("MV_BPM_PROFILE");
    const std::string text = value != nullptr ? value : "";
    return !text.empty() && text != "0";
}

// A missing key reads as 0, which lets the first record of an entry add to it without a separate
// setup step.
double realOf(const MVValue::Dictionary& entry, const std::string& key)
{
    const auto found = entry.find(key);
    return found != entry.end() ? found->second.doubleValue() : 0.0;
}

int64_t integerOf(const MVValue::Dictionary& entry, const std::string& key)
{
    const auto found = entry.find(key);
    return found != entry.end() ? found->second.integerValue() : 0;
}

// On the profiler's queue only.
MVValue::Dictionary& entryNamed(const std::string& name)
{
    // The lookup inserts a slot for a new name; whatever is not yet a dictionary is replaced by an
    // empty one, so the dereference below has a dictionary to point to.
    MVValue& slot = MVBPMProfilingEntries()[name];
    if (!slot.isDictionary()) {
        slot = MVValue::Dictionary();
    }
    return *slot.dictionaryIf();
}

} // namespace

bool MVBPMProfilingEnabled()
{
    static const bool enabled = readSwitch();
    return enabled;
}

MVDispatchQueuePtr MVBPMProfilingQueue()
{
    static const MVDispatchQueuePtr queue = MVDispatchQueue::createSerial("com.morvane.player.bpm-profiling");
    return queue;
}

MVValue::Dictionary& MVBPMProfilingEntries()
{
    // Lives for the whole process, also while static destructors run.
    static MVValue::Dictionary* const entries = new MVValue::Dictionary();
    return *entries;
}

void MVBPMProfileResetSession()
{
    if (!MVBPMProfilingEnabled()) {
        return;
    }
    MVBPMProfilingQueue()->sync([] { MVBPMProfilingEntries().clear(); });
}

void MVBPMProfileRecord(const std::string& name, double seconds)
{
    // NaN passes the test for negative values, so the finiteness test is what stops it; once
    // added, it would turn the total into NaN for the rest of the session.
    if (!MVBPMProfilingEnabled() || name.empty() || !std::isfinite(seconds) || seconds < 0) {
        return;
    }
    // Capturing by reference relies on the call being synchronous: the arguments outlive the
    // block. Durations of 0.25 and 0.5 under one name leave a total of 0.75 and a count of 2.
    MVBPMProfilingQueue()->sync([&] {
        MVValue::Dictionary& entry = entryNamed(name);
        const double total = realOf(entry, kTotalKey) + seconds;
        const int64_t count = integerOf(entry, kCountKey) + 1;
        entry[kTotalKey] = total;
        entry[kCountKey] = count;
    });
}

void MVBPMProfileAddCount(const std::string& name, uint64_t count)
{
    if (!MVBPMProfilingEnabled() || name.empty() || count == 0) {
        return;
    }
    MVBPMProfilingQueue()->sync([&] {
        MVValue::Dictionary& entry = entryNamed(name);
        entry[kExtraCountKey] = integerOf(entry, kExtraCountKey) + static_cast<int64_t>(count);
    });
}

MVValue::Dictionary MVBPMProfileSnapshot()
{
    if (!MVBPMProfilingEnabled()) {
        return {};
    }
    // MVValue is a value type: copying the table copies every entry dictionary with it.
    MVValue::Dictionary copy;
    MVBPMProfilingQueue()->sync([&] { copy = MVBPMProfilingEntries(); });
    return copy;
}

std::string MVBPMProfileSummary()
{
    const MVValue::Dictionary snapshot = MVBPMProfileSnapshot();
    if (snapshot.empty()) {
        return std::string();
    }
    struct Row {
        std::string name;
        double total = 0;
        int64_t count = 0;
        int64_t extraCount = 0;
    };
    std::vector<Row> rows;
    rows.reserve(snapshot.size());
    for (const auto& [name, value] : snapshot) {
        // Declared outside the conditional so that the reference below stays valid for the whole
        // iteration.
        const MVValue::Dictionary empty;
        const MVValue::Dictionary& entry = value.dictionaryIf() != nullptr ? *value.dictionaryIf() : empty;
        rows.push_back({name, realOf(entry, kTotalKey), integerOf(entry, kCountKey), integerOf(entry, kExtraCountKey)});
    }
    // Equal totals fall back to the name, so entries that hold only counts, all with total 0, come
    // out in alphabetical order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.total != b.total) {
            return a.total > b.total;
        }
        return a.name < b.name;
    });

    std::string summary = "[BPM-PROFILE] stage timing summary";
    for (const Row& row : rows) {
        const double totalMilliseconds = row.total * 1000.0;
        // Keeps the division defined for an entry that was never timed, which therefore prints
        // count=1 and avg=0.00. A total of 0.012 s over 3 records gives 12.00 ms and an average of
        // 4.00 ms.
        const int64_t count = std::max<int64_t>(row.count, 1);
        const double average = totalMilliseconds / static_cast<double>(count);
        summary += '\n';
        if (row.extraCount != 0) {
            summary += MVFormatStringWith("[BPM-PROFILE] %-28s total=%7.2fms count=%3ld avg=%6.2fms extra=%ld",
                row.name, totalMilliseconds, count, average, row.extraCount);
        } else {
            summary += MVFormatStringWith("[BPM-PROFILE] %-28s total=%7.2fms count=%3ld avg=%6.2fms", row.name,
                totalMilliseconds, count, average);
        }
    }
    return summary;
}

double MVBPMProfileClockSeconds()
{
    // The clock's starting point is arbitrary, so only the difference between two readings has a
    // meaning.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
