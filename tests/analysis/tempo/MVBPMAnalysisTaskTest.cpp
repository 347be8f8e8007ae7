// The tempo analysis task: what it stores, when it calls the facade, what it reports and on
// which queue, with a stand-in analyzer, and one real run.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "analysis/tempo/MVBPMAnalysisTask.h"
#include "analysis/tempo/MVTempoTestFiles.h"
#include "platform/MVDispatch.h"

namespace {

// The values are arbitrary: the tests that use this check only whether a result arrives or is
// dropped, not what it holds.
MVBPMAnalysisResultPtr someResult()
{
    return std::make_shared<const MVBPMAnalysisResult>(true, 120.0, "120", 0.9, 0.8, 0.7, 0.1, "low", std::nullopt,
        0.01, 4, 4, 0, 0, false, 1.0, "v", false, std::nullopt, std::nullopt);
}

// Records what a task reports, in order, from whatever thread.
struct Reports {
    // Guards the fields the handlers write. The tests read them without it, after waiting on the
    // semaphore or draining the queue.
    std::mutex lock;
    std::vector<std::string> sequence; // "p<fraction>" and "done"
    MVBPMAnalysisResultPtr result;
    std::optional<MVError> error;
    int completions = 0;
    // Starts at 0, so a wait blocks until a completion has run. A test that expects no completion
    // has to drain the queue instead.
    MVDispatchSemaphore done{0};

    MVBPMAnalysisTask::ProgressHandler progress()
    {
        // The handler captures this, so a Reports must outlive every run that may still call it.
        // std::to_string writes six decimals, so 0.25 with phase "a" is recorded as "p0.250000a".
        return [this](double fraction, const std::string& phase) {
            std::lock_guard<std::mutex> guard(lock);
            sequence.push_back("p" + std::to_string(fraction) + phase);
        };
    }
    MVBPMAnalysisTask::CompletionHandler completion()
    {
        return [this](MVBPMAnalysisResultPtr r, std::optional<MVError> e) {
            {
                std::lock_guard<std::mutex> guard(lock);
                sequence.push_back("done");
                result = std::move(r);
                error = std::move(e);
                ++completions;
            }
            // Signalled after the guarded block, so a woken test finds all the fields written and
            // the mutex released.
            done.signal();
        };
    }
};

} // namespace

TEST(MVBPMAnalysisTask, StoresTheSupportedMeterAndTheDisplayName)
{
    struct Case {
        int64_t numerator, denominator, storedNumerator, storedDenominator;
    };
    // The numerator decides and the stored denominator becomes 4: 3/8 is kept as 3/4 and 4/0 as
    // 4/4. Any other numerator here stores 0/0, which stands for no preference.
    for (const Case c : {Case{3, 8, 3, 4}, {5, 4, 0, 0}, {4, 0, 4, 4}, {0, 4, 0, 0}, {-3, 4, 0, 0}}) {
        const auto task = MVBPMAnalysisTask::create(
            MVURL::fileURLWithPath("/music/a song.flac"), "sig", 2, c.numerator, c.denominator, std::nullopt, {}, {});
        EXPECT_EQ(task->preferredMeterNumerator(), c.storedNumerator) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(task->preferredMeterDenominator(), c.storedDenominator) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(task->displayName(), "a song.flac");
        EXPECT_EQ(task->metadataSignature(), "sig");
        EXPECT_EQ(task->playbackChannelIndex(), 2);
        EXPECT_FALSE(task->isCancelled());
    }
    // With neither a URL nor a name the display name is empty rather than missing. A given name
    // wins over the file name, so "/a.wav" with "Named" shows "Named".
    EXPECT_EQ(MVBPMAnalysisTask::create(std::nullopt, std::nullopt, 0, 0, 0, std::nullopt, {}, {})->displayName(), "");
    EXPECT_EQ(MVBPMAnalysisTask::create(MVURL::fileURLWithPath("/a.wav"), std::nullopt, 0, 0, 0, "Named", {}, {})
                  ->displayName(),
        "Named");
}

TEST(MVBPMAnalysisTask, CancelledBeforeTheStartNeverCallsTheAnalyzer)
{
    std::atomic<int> calls{0};
    Reports reports;
    const auto task = MVBPMAnalysisTask::createWithAnalyzer(
        [&](auto&&...) {
            ++calls;
            return someResult();
        },
        MVURL::fileURLWithPath("/a.wav"), std::nullopt, 0, 0, 0, std::nullopt, reports.progress(),
        reports.completion());
    // Cancelling before the start means the flag is already set when the queue first gets any
    // work.
    task->cancel();
    const auto queue = MVDispatchQueue::createSerial("com.morvane.test.bpm-task");
    task->startOnQueue(queue);
    // The queue is serial, so this empty block runs after whatever the start put on it. Only then
    // does a count of 0 prove anything; waiting on the semaphore would just time out.
    queue->sync([] {});
    EXPECT_EQ(calls.load(), 0);
    EXPECT_TRUE(reports.sequence.empty());
}

TEST(MVBPMAnalysisTask, ForwardsProgressThenOneCompletionOnItsQueue)
{
    const auto queue = MVDispatchQueue::createSerial("com.morvane.test.bpm-task");
    Reports reports;
    // Each check is and-ed into the flag, so a single call off the queue leaves it false to the
    // end.
    std::atomic<bool> onQueue{true};
    const auto analyzer = [&](const std::optional<MVURL>&, int64_t channel, int64_t numerator, int64_t denominator,
                              const MVBPMProgressHandler& progress, const MVBPMCancellationHandler& cancellation,
                              MVError*) -> MVBPMAnalysisResultPtr {
        // The task was created with channel 1 and meter 3/8. The analyzer sees the stored meter,
        // 3/4, not the one passed in.
        EXPECT_EQ(channel, 1);
        EXPECT_EQ(numerator, 3);
        EXPECT_EQ(denominator, 4);
        EXPECT_FALSE(cancellation());
        onQueue = onQueue && queue->isCurrent();
        progress(0.25, "a");
        progress(0.5, "b");
        return someResult();
    };
    const auto task = MVBPMAnalysisTask::createWithAnalyzer(
        analyzer, MVURL::fileURLWithPath("/a.wav"), std::nullopt, 1, 3, 8, std::nullopt,
        [&](double fraction, const std::string& phase) {
            onQueue = onQueue && queue->isCurrent();
            // Builds a new handler for each event, which is harmless because what it records lives
            // in the Reports.
            reports.progress()(fraction, phase);
        },
        reports.completion());
    task->startOnQueue(queue);
    ASSERT_TRUE(reports.done.wait(10.0));
    // The semaphore shows that one completion came. Draining the queue lets a second one, if
    // queued, be counted before the checks below.
    queue->sync([] {});
    EXPECT_TRUE(onQueue.load());
    // The order matters as much as the content: both progress events must be recorded before the
    // completion.
    EXPECT_EQ(reports.sequence, (std::vector<std::string>{"p0.250000a", "p0.500000b", "done"}));
    EXPECT_EQ(reports.completions, 1);
    EXPECT_TRUE(reports.result);
    EXPECT_FALSE(reports.error);
}

TEST(MVBPMAnalysisTask, ReportsTheErrorOrNothingOnceCancelled)
{
    const auto queue = MVDispatchQueue::createSerial("com.morvane.test.bpm-task");
    {
        Reports reports;
        const auto task = MVBPMAnalysisTask::createWithAnalyzer(
            [](const std::optional<MVURL>&, int64_t, int64_t, int64_t, const MVBPMProgressHandler&,
                const MVBPMCancellationHandler&, MVError* error) -> MVBPMAnalysisResultPtr {
                *error = MVError("com.morvane.beatwright", 22, "x");
                // A null result with the error filled in is how an analyzer fails. The task hands
                // both on, so the completion gets no result and code 22.
                return nullptr;
            },
            MVURL::fileURLWithPath("/a.wav"), std::nullopt, 0, 0, 0, std::nullopt, {}, reports.completion());
        task->startOnQueue(queue);
        ASSERT_TRUE(reports.done.wait(10.0));
        EXPECT_FALSE(reports.result);
        ASSERT_TRUE(reports.error);
        EXPECT_EQ(reports.error->code, 22);
    }
    {
        // Cancelled while the analyzer runs: the later progress and the completion are dropped.
        Reports reports;
        // Declared before it is created so that the analyzer can capture it by reference and
        // cancel its own task. It is assigned before the start, so it is set by the time the
        // analyzer runs.
        std::shared_ptr<MVBPMAnalysisTask> task;
        task = MVBPMAnalysisTask::createWithAnalyzer(
            [&](const std::optional<MVURL>&, int64_t, int64_t, int64_t, const MVBPMProgressHandler& progress,
                const MVBPMCancellationHandler& cancellation, MVError*) -> MVBPMAnalysisResultPtr {
                progress(0.1, "");
                task->cancel();
                // The handler given to the running analyzer reads the live state, so it turns true
                // within the same run.
                EXPECT_TRUE(cancellation());
                progress(0.2, "");
                return someResult();
            },
            MVURL::fileURLWithPath("/a.wav"), std::nullopt, 0, 0, 0, std::nullopt, reports.progress(),
            reports.completion());
        task->startOnQueue(queue);
        // No completion is coming, so the drained queue marks the end of the run. It also keeps
        // the captured locals alive until the analyzer has returned.
        queue->sync([] {});
        EXPECT_EQ(reports.sequence, (std::vector<std::string>{"p0.100000"}));
        EXPECT_EQ(reports.completions, 0);
    }
}

TEST(MVBPMAnalysisTask, AnalysesAFileOnTheGlobalQueue)
{
    const auto folder = MVTest::makeTemporaryDirectory("bpm-task");
    const auto drums = MVTempoTestFiles::writeDrums(folder / "drums.mid", 100.0, 12);
    Reports reports;
    std::vector<double> fractions;
    std::mutex lock;
    const auto task = MVBPMAnalysisTask::create(
        MVURL::fileURLWithPath(drums.string()), std::nullopt, 0, 0, 0, std::nullopt,
        [&](double fraction, const std::string&) {
            // The handler runs on another thread, hence the mutex. The fractions are kept as
            // numbers because the order check below needs them, not the text that Reports stores.
            std::lock_guard<std::mutex> guard(lock);
            fractions.push_back(fraction);
        },
        reports.completion());
    // A null queue selects the global queue, so there is no serial queue to drain and the
    // semaphore is the only way to wait.
    task->startOnQueue(nullptr);
    // The limit is long because a real file is decoded and analysed. It bounds a hang and is not
    // an expected duration.
    ASSERT_TRUE(reports.done.wait(120.0));
    ASSERT_TRUE(reports.result) << (reports.error ? reports.error->debugDescription() : "");
    EXPECT_TRUE(reports.result->hasBPM());
    EXPECT_NEAR(reports.result->bpm(), 100.0, 0.1);
    // Equal neighbours pass: two stages may report the same fraction, but none may go back.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.size(), 8u);
    std::filesystem::remove_all(folder);
}
