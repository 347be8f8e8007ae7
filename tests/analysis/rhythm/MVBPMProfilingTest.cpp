/*
 * Tests the BPM stage profiler through its recording calls, snapshots and text summary. The checks
 * on recorded data sit in the DISABLED_ scenarios, which an ordinary run skips; the enabled tests
 * at the end start each one through runScenario and judge it by exit code, or by printed text for
 * the switch values. Entries are shared by the whole process, so scenarios that record with
 * profiling on reset the session first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "analysis/rhythm/MVBPMProfiling.h"
#include "foundation/MVTestLocale.h"
#include "support/MVTestSupport.h"

namespace {

// The switch is read once per process: each case runs one of the disabled scenarios below in
// a child process of this test program with MV_BPM_PROFILE set as the case needs.
MVTest::ProcessResult runScenario(const std::string& scenario, const std::vector<std::string>& environment)
{
    // Both flags are needed: the filter picks one scenario, and the other flag lets a disabled
    // test run. "Summary" selects MVBPMProfilingScenario.DISABLED_Summary, so renaming a scenario
    // means changing its caller as well.
    MVTest::ProcessResult result = MVTest::runProcess(
        {MVTest::currentExecutablePath().string(), "--gtest_filter=MVBPMProfilingScenario.DISABLED_" + scenario,
            "--gtest_also_run_disabled_tests"},
        environment);
    // A failed expectation in the child reaches this process only as a nonzero exit code, so the
    // child's output is attached to show which one it was.
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput << result.standardError;
    return result;
}

// Gives 0.0 for a missing entry or a missing "total", so a wrong name fails the comparison instead
// of dereferencing null. Absence looks the same as a stored zero, which is why tests for absence
// call find directly.
double totalOf(const MVValue::Dictionary& snapshot, const std::string& name)
{
    const MVValue* entry = snapshot.count(name) ? &snapshot.at(name) : nullptr;
    const MVValue* total = entry != nullptr ? entry->find("total") : nullptr;
    return total != nullptr ? total->doubleValue() : 0.0;
}

// Falls back to 0 in the same way as totalOf.
int64_t integerOf(const MVValue::Dictionary& snapshot, const std::string& name, const std::string& key)
{
    const MVValue* entry = snapshot.count(name) ? &snapshot.at(name) : nullptr;
    const MVValue* value = entry != nullptr ? entry->find(key) : nullptr;
    return value != nullptr ? value->integerValue() : 0;
}

} // namespace

TEST(MVBPMProfilingScenario, DISABLED_PrintEnabled)
{
    // SwitchValues searches the child's standard output for this text, so the wording must match
    // there.
    std::printf("enabled=%s\n", MVBPMProfilingEnabled() ? "yes" : "no");
}

TEST(MVBPMProfilingScenario, DISABLED_RecordsAndCounts)
{
    ASSERT_TRUE(MVBPMProfilingEnabled());
    MVBPMProfileResetSession();
    // Two timings and two separate counts: the total becomes 0.005 s, "count" 2 and "extraCount"
    // 2.
    MVBPMProfileRecord("multiband_hpss", 0.002);
    MVBPMProfileRecord("multiband_hpss", 0.003);
    MVBPMProfileAddCount("multiband_hpss", 1);
    MVBPMProfileAddCount("multiband_hpss", 1);

    // Ignored without a trace.
    MVBPMProfileRecord("multiband_hpss", -0.001);
    // Once added, a NaN or an infinity would stay in the running total and spoil every later sum.
    MVBPMProfileRecord("multiband_hpss", std::numeric_limits<double>::quiet_NaN());
    MVBPMProfileRecord("multiband_hpss", std::numeric_limits<double>::infinity());
    MVBPMProfileAddCount("multiband_hpss", 0);
    MVBPMProfileRecord("", 1.0);
    MVBPMProfileAddCount("", 1);
    // These names receive nothing but rejected values, so an entry created before the value is
    // checked would show up in the snapshot size.
    MVBPMProfileRecord("negative_only", -1.0);
    MVBPMProfileAddCount("zero_only", 0);

    const MVValue::Dictionary snapshot = MVBPMProfileSnapshot();
    EXPECT_EQ(snapshot.size(), 1u);
    // The tolerance is needed because 0.002 and 0.003 have no exact binary form.
    EXPECT_NEAR(totalOf(snapshot, "multiband_hpss"), 0.005, 1e-15);
    EXPECT_EQ(integerOf(snapshot, "multiband_hpss", "count"), 2);
    EXPECT_EQ(integerOf(snapshot, "multiband_hpss", "extraCount"), 2);
    const MVValue& entry = snapshot.at("multiband_hpss");
    EXPECT_TRUE(entry.find("total")->isReal());
    EXPECT_TRUE(entry.find("count")->isInteger());
    EXPECT_TRUE(entry.find("extraCount")->isInteger());

    // A count alone creates the entry without "total" or "count".
    MVBPMProfileAddCount("decode_cache_hit", 3);
    const MVValue::Dictionary later = MVBPMProfileSnapshot();
    ASSERT_TRUE(later.count("decode_cache_hit"));
    EXPECT_EQ(later.at("decode_cache_hit").find("total"), nullptr);
    EXPECT_EQ(later.at("decode_cache_hit").find("count"), nullptr);
    EXPECT_EQ(integerOf(later, "decode_cache_hit", "extraCount"), 3);

    // The earlier snapshot kept its values.
    EXPECT_EQ(snapshot.size(), 1u);
    // If `later` shared storage with the live entries, this record would raise its total to 1.005
    // and its count to 3.
    MVBPMProfileRecord("multiband_hpss", 1.0);
    EXPECT_NEAR(totalOf(later, "multiband_hpss"), 0.005, 1e-15);
    EXPECT_EQ(integerOf(later, "multiband_hpss", "count"), 2);

    MVBPMProfileResetSession();
    EXPECT_TRUE(MVBPMProfileSnapshot().empty());
    EXPECT_EQ(MVBPMProfileSummary(), "");
}

TEST(MVBPMProfilingScenario, DISABLED_Summary)
{
    ASSERT_TRUE(MVBPMProfilingEnabled());
    // A decimal comma in the process locale must not reach the summary.
    MVTest::useGermanLocale();
    MVBPMProfileResetSession();
    // Recorded in a different order from the expected output, so the sorting is really exercised.
    // Times go in as seconds and come out as milliseconds: 0.002 + 0.003 gives 5.00 in total and
    // 2.50 on average.
    MVBPMProfileRecord("multiband_hpss", 0.002);
    MVBPMProfileRecord("multiband_hpss", 0.003);
    MVBPMProfileRecord("beattracker_total", 0.125);
    // Stages with only an added count have no timing, yet the summary prints them with total 0.00
    // and count 1, and shows the added number as `extra`.
    MVBPMProfileAddCount("fast_path_returned", 1);
    MVBPMProfileAddCount("enhanced_hpss_path_used", 2);
    // Equal totals sort by name.
    MVBPMProfileRecord("b_stage", 0.001);
    MVBPMProfileRecord("a_stage", 0.001);

    // The comparison is exact, including column padding and the absence of a newline after the
    // last line. The two stages with zero total also fall back to name order.
    const std::string expected
        = "[BPM-PROFILE] stage timing summary\n"
          "[BPM-PROFILE] beattracker_total            total= 125.00ms count=  1 avg=125.00ms\n"
          "[BPM-PROFILE] multiband_hpss               total=   5.00ms count=  2 avg=  2.50ms\n"
          "[BPM-PROFILE] a_stage                      total=   1.00ms count=  1 avg=  1.00ms\n"
          "[BPM-PROFILE] b_stage                      total=   1.00ms count=  1 avg=  1.00ms\n"
          "[BPM-PROFILE] enhanced_hpss_path_used      total=   0.00ms count=  1 avg=  0.00ms extra=2\n"
          "[BPM-PROFILE] fast_path_returned           total=   0.00ms count=  1 avg=  0.00ms extra=1";
    EXPECT_EQ(MVBPMProfileSummary(), expected);
}

TEST(MVBPMProfilingScenario, DISABLED_SwitchedOff)
{
    ASSERT_FALSE(MVBPMProfilingEnabled());
    MVBPMProfileRecord("multiband_hpss", 0.5);
    MVBPMProfileAddCount("fast_path_returned", 1);
    EXPECT_TRUE(MVBPMProfileSnapshot().empty());
    EXPECT_EQ(MVBPMProfileSummary(), "");
    // Looks at the stored entries themselves, because an empty snapshot alone could also come from
    // reads that are switched off while data is still kept.
    MVBPMProfilingQueue()->sync([] { EXPECT_TRUE(MVBPMProfilingEntries().empty()); });
}

TEST(MVBPMProfilingScenario, DISABLED_ManyThreads)
{
    ASSERT_TRUE(MVBPMProfilingEnabled());
    MVBPMProfileResetSession();
    constexpr int kThreads = 8;
    constexpr int kRecords = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value, since the loop changes it while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < kRecords; ++i) {
                // Binary fractions, so the sums are exact in any order.
                MVBPMProfileRecord("shared", 0.25);
                MVBPMProfileAddCount("shared", 2);
                // A name per thread makes new entries appear while other threads update "shared",
                // so insertion is tested alongside addition.
                MVBPMProfileRecord("thread_" + std::to_string(t), 0.5);
            }
        });
    }
    // All threads must finish before the snapshot, or it could miss records.
    for (std::thread& thread : threads) {
        thread.join();
    }
    const MVValue::Dictionary snapshot = MVBPMProfileSnapshot();
    // Exact equality is intended: 8 threads with 500 records of 0.25 give 1000.0, with count 4000
    // and extraCount 8000. Each thread's own entry sums to 250.0.
    EXPECT_EQ(totalOf(snapshot, "shared"), 0.25 * kThreads * kRecords);
    EXPECT_EQ(integerOf(snapshot, "shared", "count"), kThreads * kRecords);
    EXPECT_EQ(integerOf(snapshot, "shared", "extraCount"), 2 * kThreads * kRecords);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(totalOf(snapshot, "thread_" + std::to_string(t)), 0.5 * kRecords);
    }
}

// "00" counts as on, so the value is not read as a number; among these cases only "0" and the
// empty value switch profiling off.
TEST(MVBPMProfiling, SwitchValues)
{
    const struct {
        const char* environment;
        bool enabled;
    } cases[] = {
        {"MV_BPM_PROFILE=1", true},
        {"MV_BPM_PROFILE=yes", true},
        {"MV_BPM_PROFILE=00", true},
        {"MV_BPM_PROFILE=0", false},
        {"MV_BPM_PROFILE=", false},
    };
    for (const auto& c : cases) {
        const MVTest::ProcessResult result = runScenario("PrintEnabled", {c.environment});
        // Searches for the text instead of comparing the whole output, because gtest prints its
        // own progress lines to the same stream.
        EXPECT_NE(result.standardOutput.find(c.enabled ? "enabled=yes" : "enabled=no"), std::string::npos)
            << c.environment;
    }
}

TEST(MVBPMProfiling, RecordsAddCountsAndIgnoresInvalidInput)
{
    runScenario("RecordsAndCounts", {"MV_BPM_PROFILE=1"});
}

TEST(MVBPMProfiling, SummaryListsLargestTotalsFirst)
{
    runScenario("Summary", {"MV_BPM_PROFILE=1"});
}

TEST(MVBPMProfiling, SwitchedOffKeepsNothing)
{
    // The switch is set to 0 explicitly, so a value inherited from the surrounding environment
    // does not decide the result.
    runScenario("SwitchedOff", {"MV_BPM_PROFILE=0"});
}

TEST(MVBPMProfilingConcurrency, RecordsFromManyThreadsAddUpExactly)
{
    runScenario("ManyThreads", {"MV_BPM_PROFILE=1"});
}
