// The key and loudness analysis tasks: the progress rate limiter, cancellation, and delivery of
// the outcome on the task's queue.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "analysis/key/MVKeyAnalysisTask.h"
#include "analysis/loudness/MVLoudnessAnalysisTask.h"
#include "platform/MVNotFound.h"
#include "support/MVTestSupport.h"

namespace {

using FakeTask = MVAnalysisTask<MVKeyAnalysisResult>;

// Each call makes a new object, so a test that compares pointers has to keep the one it handed
// out.
std::shared_ptr<const MVKeyAnalysisResult> someKey()
{
    return MVKeyAnalysisResult::create(true, 2, false, 0.7, 1, false, 440, 0, 0, 5, {}, 1, "v", "D major / B minor");
}

// Waits (bounded) for a flag set on another thread.
bool waitFor(const std::atomic<bool>& flag)
{
    return MVTest::waitUntil([&] { return flag.load(); });
}

} // namespace

TEST(MVAnalysisTask, RateLimiterPassesFirstEndNewPhaseBigStepsAndLateReports)
{
    struct Report {
        double time;
        std::optional<std::string> phase;
        double progress;
        bool published;
    };
    // Refused reports do not move the point of comparison. In the second sequence 0.31 and 0.315
    // are refused and 0.32 passes, because it is 0.02 above the published 0.30 and not because of
    // its step of 0.005. In the fourth, 0.999 passes although neither time, step nor phase allows
    // it, so the end begins slightly below 1.
    const std::vector<std::vector<Report>> sequences = {
        // The first report, even at 0.
        {{1.0, "a", 0.0, true}},
        // Small steps within 0.08 s pass only the first, until the change reaches 0.02.
        {{1.0, "a", 0.30, true}, {1.02, "a", 0.31, false}, {1.04, "a", 0.315, false}, {1.05, "a", 0.32, true}},
        // A new phase text passes without a move; a missing text equals "".
        {{1.0, "a", 0.5, true}, {1.01, "b", 0.5, true}, {1.02, std::nullopt, 0.5, true}, {1.03, "", 0.5, false}},
        // The end passes at once.
        {{1.0, "a", 0.995, true}, {1.01, "a", 1.0, true}, {1.02, "a", 0.999, true}},
        // After 0.08 s any report passes; a step back of 0.02 too.
        {{1.0, "a", 0.5, true}, {1.08, "a", 0.5, true}, {1.09, "a", 0.48, true}, {1.10, "a", 0.47, false}},
    };
    for (size_t s = 0; s < sequences.size(); ++s) {
        // A new limiter for each sequence makes its first report count as the first one again.
        MVAnalysisProgressLimiter limiter;
        for (const Report& r : sequences[s]) {
            EXPECT_EQ(MVKeyAnalysisTaskShouldPublishProgress(limiter, r.phase, r.progress, r.time), r.published)
                << "sequence " << s << " at " << r.progress;
        }
    }
    MVAnalysisProgressLimiter limiter;
    EXPECT_TRUE(MVLoudnessAnalysisTaskShouldPublishProgress(limiter, "x", 0.1, 5.0));
    // A published report is recorded whole, with progress, time and phase, as the base for judging
    // the next one.
    EXPECT_EQ(limiter.lastProgress, 0.1);
    EXPECT_EQ(limiter.lastPublishTime, 5.0);
    EXPECT_EQ(limiter.lastPhase, "x");
    EXPECT_GT(MVAnalysisTaskMonotonicSeconds(), 0.0);
}

TEST(MVAnalysisTask, DisplayNameDefaultsToTheFileName)
{
    const auto named
        = MVKeyAnalysisTask::create(MVURL::fileURLWithPath("/Music/Song.flac"), "sig", 2, std::nullopt, {}, {});
    EXPECT_EQ(named->displayName(), "Song.flac");
    EXPECT_EQ(named->metadataSignature(), "sig");
    EXPECT_EQ(named->playbackChannelIndex(), 2);
    EXPECT_FALSE(named->isCancelled());
    // A name that is given wins over the file name.
    EXPECT_EQ(
        MVLoudnessAnalysisTask::create(MVURL::fileURLWithPath("/Music/Song.flac"), std::nullopt, 0, "Shown", {}, {})
            ->displayName(),
        "Shown");
    // Without a URL there is no file name to take, and the root folder below has none either. Both
    // give an empty name.
    EXPECT_EQ(MVKeyAnalysisTask::create(std::nullopt, std::nullopt, 0, std::nullopt, {}, {})->displayName(), "");
    EXPECT_EQ(
        MVKeyAnalysisTask::create(MVURL::fileURLWithPath("/"), std::nullopt, 0, std::nullopt, {}, {})->displayName(),
        "");
}

TEST(MVAnalysisTask, ACancelBeforeTheStartCallsNothing)
{
    std::atomic<int> analyzed{0};
    std::atomic<int> handled{0};
    const auto task = FakeTask::createWithAnalyzer(
        [&](const std::optional<MVURL>&, int64_t, const FakeTask::ProgressHandler&,
            const FakeTask::CancellationHandler&) -> MVResult<FakeTask::ResultPtr> {
            ++analyzed;
            return someKey();
        },
        MVURL::fileURLWithPath("/a.flac"), "sig", MVNotFound, std::nullopt,
        [&](double, const std::string&) { ++handled; },
        [&](FakeTask::ResultPtr, std::optional<MVError>) { ++handled; });
    // The cancel comes before the start, so the test does not depend on timing.
    task->cancel();
    const auto queue = MVDispatchQueue::createSerial("test.analysis-task");
    task->startOnQueue(queue);
    // The queue is serial, so this empty block runs behind whatever the start put there. Once it
    // returns, the zero counts are final.
    queue->sync([] {});
    EXPECT_EQ(analyzed.load(), 0);
    EXPECT_EQ(handled.load(), 0);
    EXPECT_TRUE(task->isCancelled());
}

TEST(MVAnalysisTask, ACancelWhileRunningDropsProgressAndTheCompletion)
{
    const auto queue = MVDispatchQueue::createSerial("test.analysis-task");
    std::atomic<int> progressCalls{0};
    std::atomic<int> completions{0};
    std::atomic<bool> sawCancel{false};
    // The pointer is declared before it is assigned because the analyzer needs it to cancel its
    // own task. The assignment is complete before the start, so the analyzer never sees it empty.
    std::shared_ptr<FakeTask> task;
    task = FakeTask::createWithAnalyzer(
        [&](const std::optional<MVURL>&, int64_t, const FakeTask::ProgressHandler& progress,
            const FakeTask::CancellationHandler& cancellation) -> MVResult<FakeTask::ResultPtr> {
            progress(0.1, "a");
            task->cancel();
            // The cancellation handler has to show the cancel at once, within the same run, since
            // a long analysis relies on it to stop early.
            sawCancel = cancellation();
            // A new phase and then the end would both pass the rate limiter, so it is the cancel
            // that holds these two reports back.
            progress(0.5, "b");
            progress(1.0, "b");
            // Even an analyzer that returns an error after the cancel does not cause the
            // completion to be called.
            return MVError::userCancelled();
        },
        MVURL::fileURLWithPath("/a.flac"), "sig", MVNotFound, std::nullopt,
        [&](double, const std::string&) { ++progressCalls; },
        [&](FakeTask::ResultPtr, std::optional<MVError>) { ++completions; });
    task->startOnQueue(queue);
    queue->sync([] {});
    EXPECT_TRUE(sawCancel.load());
    EXPECT_EQ(progressCalls.load(), 1);
    EXPECT_EQ(completions.load(), 0);
}

TEST(MVAnalysisTask, TheOutcomeReachesTheCompletionOnTheTasksQueue)
{
    const auto queue = MVDispatchQueue::createSerial("test.analysis-task");
    const auto expected = someKey();
    // Both outcomes run through the same steps: a result without an error, then an error without a
    // result.
    for (const bool fails : {false, true}) {
        std::atomic<bool> done{false};
        bool onQueue = false;
        bool progressOnQueue = false;
        std::vector<double> published;
        FakeTask::ResultPtr received;
        std::optional<MVError> error;
        const auto task = FakeTask::createWithAnalyzer(
            [&](const std::optional<MVURL>& url, int64_t channel, const FakeTask::ProgressHandler& progress,
                const FakeTask::CancellationHandler& cancellation) -> MVResult<FakeTask::ResultPtr> {
                EXPECT_EQ(url->path(), "/a.flac");
                EXPECT_EQ(channel, 3);
                EXPECT_FALSE(cancellation());
                // Of the five reports 0.0 passes as the first, 0.005 and 0.01 are less than 0.02
                // away from it, and 0.5 and 1.0 are big steps. This counts on the small ones
                // arriving within 0.08 s of the first.
                for (const double p : {0.0, 0.005, 0.01, 0.5, 1.0}) {
                    progress(p, "phase");
                }
                if (fails) {
                    return MVError("com.morvane.player.key-analyzer", 1006, "No reliable key could be resolved.");
                }
                return expected;
            },
            MVURL::fileURLWithPath("/a.flac"), "sig", 3, std::nullopt,
            [&](double p, const std::string&) {
                progressOnQueue = queue->isCurrent();
                published.push_back(p);
            },
            [&](FakeTask::ResultPtr result, std::optional<MVError> e) {
                onQueue = queue->isCurrent();
                received = result;
                error = e;
                // The flag is set last. The other variables are not atomic, and the waiting thread
                // may read them only after it has seen this one.
                done = true;
            });
        task->startOnQueue(queue);
        ASSERT_TRUE(waitFor(done));
        // The flag is set inside the completion, which may still be returning. The sync waits
        // until the block has left the queue, so that the locals it refers to outlive it.
        queue->sync([] {});
        EXPECT_TRUE(onQueue);
        EXPECT_TRUE(progressOnQueue);
        EXPECT_EQ(published, (std::vector<double>{0.0, 0.5, 1.0}));
        if (fails) {
            EXPECT_EQ(received, nullptr);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, 1006);
        } else {
            // The pointers are equal, so the task passes on the analyzer's own object and not a
            // copy.
            EXPECT_EQ(received, expected);
            EXPECT_FALSE(error);
        }
    }
}

TEST(MVAnalysisTask, WithoutAQueueTheWorkRunsOnTheGlobalQueue)
{
    std::atomic<bool> done{false};
    std::atomic<bool> onGlobal{false};
    const auto task = FakeTask::createWithAnalyzer(
        [&](const std::optional<MVURL>&, int64_t, const FakeTask::ProgressHandler&,
            const FakeTask::CancellationHandler&) -> MVResult<FakeTask::ResultPtr> {
            // The analyzer itself records where it runs, as this can only be seen from inside the
            // work.
            onGlobal = MVDispatchQueue::global()->isCurrent() && !MVIsMainThread();
            return someKey();
        },
        MVURL::fileURLWithPath("/a.flac"), "sig", 0, std::nullopt, {},
        [&](FakeTask::ResultPtr, std::optional<MVError>) { done = true; });
    task->startOnQueue();
    ASSERT_TRUE(waitFor(done));
    EXPECT_TRUE(onGlobal.load());
}

TEST(MVAnalysisTask, KeyAndLoudnessTasksRunTheirAnalyzers)
{
    const auto folder = MVTest::makeTemporaryDirectory("analysis-task");
    const auto path = folder / "tone.wav";
    // Four seconds at 48000 samples per second make 192000 samples, in one channel.
    std::vector<float> samples(48000 * 4);
    for (size_t n = 0; n < samples.size(); ++n) {
        const double t = double(n) / 48000.0;
        // The three tones are C, G and E, a C major chord, so there is a clear key to find. At 0.2
        // each their sum stays within 0.6 and cannot clip.
        samples[n] = float(0.2 * std::sin(2 * std::numbers::pi * 261.63 * t)
            + 0.2 * std::sin(2 * std::numbers::pi * 392.0 * t) + 0.2 * std::sin(2 * std::numbers::pi * 329.63 * t));
    }
    MVTest::writeWavFile(path, samples, 1, 48000, true);
    // All three tasks share one serial queue, so they run one after another in the order they are
    // started.
    const auto queue = MVDispatchQueue::createSerial("com.morvane.player.key-analysis");
    const MVURL url = MVURL::fileURLWithPath(path.string());

    std::atomic<bool> keyDone{false};
    std::shared_ptr<const MVKeyAnalysisResult> key;
    std::vector<double> keyProgress;
    // The test keeps no pointer to the task after this statement, so the work must go on without
    // one being held here.
    MVKeyAnalysisTask::create(
        url, "sig", MVNotFound, std::nullopt, [&](double p, const std::string&) { keyProgress.push_back(p); },
        [&](std::shared_ptr<const MVKeyAnalysisResult> result, std::optional<MVError> error) {
            // The text behind the check is evaluated only when the check fails, that is, when
            // there is an error to describe.
            EXPECT_FALSE(error) << error->debugDescription();
            key = result;
            keyDone = true;
        })
        ->startOnQueue(queue);

    std::atomic<bool> loudnessDone{false};
    std::shared_ptr<const MVLoudnessAnalysisResult> loudness;
    MVLoudnessAnalysisTask::create(url, "sig", 0, std::nullopt, {},
        [&](std::shared_ptr<const MVLoudnessAnalysisResult> result, std::optional<MVError> error) {
            EXPECT_FALSE(error) << error->debugDescription();
            loudness = result;
            loudnessDone = true;
        })
        ->startOnQueue(queue);

    std::atomic<bool> failedDone{false};
    std::optional<MVError> failure;
    // A web address is not a local file, so the analyzer has to report a failure, and it arrives
    // through the same completion.
    MVKeyAnalysisTask::create(MVURL::URLWithString("https://example.com/a.flac"), "sig", MVNotFound, std::nullopt, {},
        [&](std::shared_ptr<const MVKeyAnalysisResult> result, std::optional<MVError> error) {
            EXPECT_EQ(result, nullptr);
            failure = error;
            failedDone = true;
        })
        ->startOnQueue(queue);

    ASSERT_TRUE(waitFor(keyDone));
    ASSERT_TRUE(waitFor(loudnessDone));
    ASSERT_TRUE(waitFor(failedDone));
    // Once this returns, the last completion has left the queue and the locals that the handlers
    // captured can be read and destroyed.
    queue->sync([] {});
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->hasKey());
    ASSERT_FALSE(keyProgress.empty());
    // The last report is the end itself: the rate limiter may skip steps on the way but not this
    // one.
    EXPECT_EQ(keyProgress.back(), 1.0);
    ASSERT_TRUE(loudness);
    EXPECT_TRUE(loudness->hasMeasurement());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 1004);
}
