/*
 * Checks the startup profiler's switch, event records, clock, output file and measure hook. The
 * outer cases call runScenario, which starts this program again with one disabled scenario
 * selected. The child makes the profiler calls, checks what it can see from inside and may print
 * key=value lines, while the parent checks the exit code and, where needed, those lines or the
 * JSON file. The hook case at the end runs in the parent itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "foundation/MVStartupProfiler.h"
#include "support/MVTestSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The profiler reads its environment once per process: each case runs one of the disabled
// scenarios below in a child process of this test program.
MVTest::ProcessResult runScenario(const std::string& scenario, const std::vector<std::string>& environment)
{
    // Both variables are blanked first so that values inherited from the shell running the tests
    // cannot leak in. The caller's entries follow and take precedence; an empty switch means off.
    std::vector<std::string> childEnvironment = {"MORVANE_STARTUP_PROFILE=", "MORVANE_STARTUP_PROFILE_PATH="};
    childEnvironment.insert(childEnvironment.end(), environment.begin(), environment.end());
    MVTest::ProcessResult result = MVTest::runProcess(
        {MVTest::currentExecutablePath().string(), "--gtest_filter=MVStartupProfilerScenario.DISABLED_" + scenario,
            "--gtest_also_run_disabled_tests"},
        childEnvironment);
    // The child exits with a non-zero code when its own expectations fail, so this check brings
    // those failures, with their output, into the parent.
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput << result.standardError;
    return result;
}

// Takes the first "key=" found anywhere in the text and returns the rest of that line, so a line
// "pid=42" gives "42". An absent key gives an empty string.
std::string valueAfter(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key + "=");
    if (at == std::string::npos) {
        return std::string();
    }
    const size_t start = at + key.size() + 1;
    return text.substr(start, text.find('\n', start) - start);
}

ino_t inodeOf(const std::string& path)
{
    struct stat info { };
    // Zero stands for a file that cannot be examined, so a caller has to rule it out before
    // comparing.
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

TEST(MVStartupProfilerScenario, DISABLED_PrintEnabled)
{
    std::cout << "enabled=" << (MVStartupProfilerEnabled() ? "yes" : "no") << "\n";
}

TEST(MVStartupProfilerScenario, DISABLED_MarkMeasureComplete)
{
    // The variable must exist, since a null pointer cannot become a string; runScenario passes it
    // even when it is blank.
    const std::string path = std::getenv("MORVANE_STARTUP_PROFILE_PATH");
    ASSERT_TRUE(MVStartupProfilerEnabled());
    MVStartupProfilerMark("process.main.enter");
    bool ran = false;
    MVStartupProfilerMeasure("window.build", [&] {
        ran = true;
        // The step lasts 20 ms by the profiler's own clock, which the profile must then show.
        const double start = MVStartupProfilerCurrentMilliseconds();
        // A failed ASSERT returns from this lambda only, so the scenario would carry on after the
        // measurement.
        ASSERT_TRUE(MVTest::waitUntil([&] { return MVStartupProfilerCurrentMilliseconds() - start >= 20; }));
    });
    EXPECT_TRUE(ran);
    MVStartupProfilerComplete("window.ready");
    // The wait lets pending work finish, so the file is complete when it is read below.
    MVStartupProfilerWaitUntilIdle();
    const std::vector<uint8_t> first = MVTest::readFileBytes(path);
    const ino_t inode = inodeOf(path);
    ASSERT_NE(inode, 0u);

    // A second completion adds nothing and writes nothing.
    MVStartupProfilerComplete("again");
    MVStartupProfilerWaitUntilIdle();
    // Equal bytes alone would not reveal a second write; a file replaced by an identical one has a
    // different inode.
    EXPECT_EQ(inodeOf(path), inode);
    EXPECT_EQ(MVTest::readFileBytes(path), first);
    std::cout << "pid=" << ::getpid() << "\n";
}

TEST(MVStartupProfilerScenario, DISABLED_DurationsAndEdgeCases)
{
    // Negative and NaN starts become 0, and an end before its start is raised to it: -5 to 3 is
    // kept as 0 to 3, and 10 to 4 as 10 to 10.
    MVStartupProfilerRecordDuration("negative.start", -5, 3);
    MVStartupProfilerRecordDuration("end.before.start", 10, 4);
    MVStartupProfilerRecordDuration("not.a.number", std::nan(""), 2);
    MVStartupProfilerRecordDuration("", 1, 2);
    bool ran = false;
    // An empty name drops the event but not the work: the block still runs.
    MVStartupProfilerMeasure("", [&] { ran = true; });
    EXPECT_TRUE(ran);
    // A null block is accepted and leaves no event.
    MVStartupProfilerMeasure("no.block", nullptr);
    MVStartupProfilerMark("");
    // An empty completion name still sets the profile to completed but adds no mark. The parent
    // therefore finds 4 events: three durations and the later mark.
    MVStartupProfilerComplete("");
    // Events after completion are still recorded.
    MVStartupProfilerMark("after.completion");
    MVStartupProfilerWaitUntilIdle();
    // Without an indent, dump() keeps the JSON on one line, which valueAfter needs to return it
    // whole.
    std::cout << "json=" << json::parse(MVStartupProfilerJSON()).dump() << "\n";
    std::cout << "now=" << MVStartupProfilerCurrentMilliseconds() << "\n";
}

TEST(MVStartupProfilerScenario, DISABLED_SwitchedOff)
{
    EXPECT_FALSE(MVStartupProfilerEnabled());
    EXPECT_EQ(MVStartupProfilerCurrentMilliseconds(), 0);
    bool ran = false;
    // Measured work has to run whether or not the profiler is on; only the recording is dropped.
    MVStartupProfilerMeasure("step", [&] { ran = true; });
    EXPECT_TRUE(ran);
    MVStartupProfilerMark("mark");
    MVStartupProfilerComplete("done");
    MVStartupProfilerWaitUntilIdle();
    EXPECT_EQ(json::parse(MVStartupProfilerJSON())["events"].size(), 0u);
}

TEST(MVStartupProfilerScenario, DISABLED_ManyThreads)
{
    std::vector<std::thread> threads;
    // Four threads with 25 events each give 100, the even numbers as marks and the odd ones as
    // durations.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                const std::string name = "thread" + std::to_string(t) + "." + std::to_string(i);
                if (i % 2 == 0) {
                    MVStartupProfilerMark(name);
                } else {
                    MVStartupProfilerMeasure(name, [] {});
                }
            }
            // Each thread completes, but only one completion adds its mark, and it can land among
            // the events of threads still running.
            MVStartupProfilerComplete("done" + std::to_string(t));
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    MVStartupProfilerWaitUntilIdle();
}

TEST(MVStartupProfilerConcurrency, EventsFromManyThreadsAreAllWritten)
{
    const fs::path path = MVTest::makeTemporaryDirectory("profile") / "startup.json";
    runScenario("ManyThreads", {"MORVANE_STARTUP_PROFILE=1", "MORVANE_STARTUP_PROFILE_PATH=" + path.string()});
    const std::vector<uint8_t> bytes = MVTest::readFileBytes(path);
    const json profile = json::parse(bytes.begin(), bytes.end());
    EXPECT_EQ(profile["completed"], true);
    // 100 events and exactly one completion mark; each thread's events keep their order.
    ASSERT_EQ(profile["events"].size(), 101u);
    std::map<std::string, int> lastIndex;
    for (const json& event : profile["events"]) {
        const std::string name = event["name"];
        // Leaves out the completion mark, whose name begins with "done".
        if (name.rfind("thread", 0) == 0) {
            // "thread2.17" splits into the thread "thread2" and the index 17.
            const std::string thread = name.substr(0, name.find('.'));
            const int index = std::stoi(name.substr(name.find('.') + 1));
            // The -1 lets a thread's first event, index 0, pass. Asking for strictly greater also
            // rules out an event written twice.
            EXPECT_GT(index, lastIndex.count(thread) ? lastIndex[thread] : -1) << name;
            lastIndex[thread] = index;
        }
    }
}

TEST(MVStartupProfiler, SwitchValues)
{
    // Case matters in the off spellings: "false" and "FALSE" switch the profiler off, but "False"
    // leaves it on, as "yes" does.
    const struct {
        const char* value;
        bool enabled;
    } cases[]
        = {{"1", true}, {"yes", true}, {"False", true}, {"0", false}, {"false", false}, {"FALSE", false}, {"", false}};
    for (const auto& c : cases) {
        const MVTest::ProcessResult result
            = runScenario("PrintEnabled", {std::string("MORVANE_STARTUP_PROFILE=") + c.value});
        EXPECT_EQ(valueAfter(result.standardOutput, "enabled"), c.enabled ? "yes" : "no") << "value " << c.value;
    }
}

TEST(MVStartupProfiler, ProfileFileHoldsTheEventsInOrder)
{
    const fs::path folder = MVTest::makeTemporaryDirectory("profile");
    const fs::path path = folder / "startup.json";
    const MVTest::ProcessResult result = runScenario(
        "MarkMeasureComplete", {"MORVANE_STARTUP_PROFILE=1", "MORVANE_STARTUP_PROFILE_PATH=" + path.string()});
    const std::vector<uint8_t> bytes = MVTest::readFileBytes(path);
    const json profile = json::parse(bytes.begin(), bytes.end());
    EXPECT_EQ(profile["pid"].get<int64_t>(), std::stoll(valueAfter(result.standardOutput, "pid")));
    EXPECT_EQ(profile["completed"], true);
    const json& events = profile["events"];
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["type"], "mark");
    EXPECT_EQ(events[0]["name"], "process.main.enter");
    EXPECT_GE(events[0]["time_ms"].get<double>(), 0);
    EXPECT_EQ(events[1]["type"], "duration");
    EXPECT_EQ(events[1]["name"], "window.build");
    EXPECT_GE(events[1]["duration_ms"].get<double>(), 20);
    // Subtracting two decimal values read back from JSON can differ from the stored duration by
    // rounding, hence the tolerance.
    EXPECT_NEAR(events[1]["end_ms"].get<double>() - events[1]["start_ms"].get<double>(),
        events[1]["duration_ms"].get<double>(), 1e-6);
    EXPECT_EQ(events[2]["type"], "mark");
    EXPECT_EQ(events[2]["name"], "window.ready");
    EXPECT_GE(events[2]["time_ms"].get<double>(), events[1]["end_ms"].get<double>());
    // Pretty-printed, one member per line; no temporary file left behind.
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("\n  \"completed\": true"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(MVStartupProfiler, DurationsAreClampedAndEmptyNamesIgnored)
{
    // No path is given, so the events are taken from the JSON the child prints.
    const MVTest::ProcessResult result = runScenario("DurationsAndEdgeCases", {"MORVANE_STARTUP_PROFILE=1"});
    const json profile = json::parse(valueAfter(result.standardOutput, "json"));
    EXPECT_EQ(profile["completed"], true);
    const json& events = profile["events"];
    ASSERT_EQ(events.size(), 4u) << profile.dump();
    const auto expectDuration = [](const json& event, const char* name, double start, double end) {
        EXPECT_EQ(event["name"], name);
        EXPECT_EQ(event["start_ms"].get<double>(), start);
        EXPECT_EQ(event["end_ms"].get<double>(), end);
        EXPECT_EQ(event["duration_ms"].get<double>(), end - start);
    };
    expectDuration(events[0], "negative.start", 0, 3);
    expectDuration(events[1], "end.before.start", 10, 10);
    expectDuration(events[2], "not.a.number", 0, 2);
    EXPECT_EQ(events[3]["name"], "after.completion");
    // Without a path nothing is written, but the clock runs.
    EXPECT_GT(std::stod(valueAfter(result.standardOutput, "now")), 0);
}

TEST(MVStartupProfiler, SwitchedOffRecordsNothing)
{
    // With no entries both variables stay blank. The checks are made in the child and reach this
    // case through its exit code.
    runScenario("SwitchedOff", {});
}

TEST(MVStartupProfiler, MeasureHookDefaultsToTheProfilerAndCanBeCleared)
{
    // Expects the initial hook, so a case that changes it must put it back, as the last line here
    // does; otherwise a repeated run in the same process would fail.
    EXPECT_EQ(MVStartupProfilerMeasureHook(), &MVStartupProfilerMeasure);
    int runs = 0;
    MVStartupProfilerMeasureThroughHook("decoder.open", [&] { ++runs; });
    // Null clears the hook. The block then runs without one, so runs still rises to 2.
    MVStartupProfilerRegisterMeasureHook(nullptr);
    MVStartupProfilerMeasureThroughHook("decoder.open", [&] { ++runs; });
    EXPECT_EQ(runs, 2);
    // The hook is a plain function pointer, so its lambda cannot capture; a static variable is
    // reachable without that.
    static int hookCalls;
    hookCalls = 0; // again in a repeated run
    // A hook has to call the block itself, or the measured work would be skipped.
    MVStartupProfilerRegisterMeasureHook([](const std::string& name, const std::function<void()>& block) {
        ++hookCalls;
        block();
    });
    MVStartupProfilerMeasureThroughHook("decoder.open", [&] { ++runs; });
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(runs, 3);
    MVStartupProfilerRegisterMeasureHook(&MVStartupProfilerMeasure);
}
