/*
 * Runs waveform requests for a few files from several threads while cache pruning is scheduled
 * beside them, then compares the results and the size of the cache entries left behind. Threads
 * are joined first and prunes drained next, so the checks read settled data.
 */
#include <gtest/gtest.h>

#include <thread>

#include "analysis/waveform/MVWaveformTestSupport.h"

namespace {

using namespace MVWaveformTest;

// Requests run on several background queues at once; two requests for one file may both compute
// and both write, and the atomic write leaves one complete entry, while pruning runs beside them.
TEST(WaveformConcurrency, ParallelRequestsAgreeAndLeaveOneValidEntry)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("waveform-concurrency");
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(folder / ("tone" + std::to_string(i) + ".wav"));
        MVTest::writeWavFile(files.back(), sines({0.2f * static_cast<float>(i + 1), 0.1f}, 8000, 0.5), 2, 8000, true);
    }
    constexpr int kThreads = 6;
    // Sized before the threads start and not resized afterwards, so each thread can write its own
    // slot without a lock.
    std::vector<MVWaveformSamples> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is copied because the loop goes on changing it; the references stay valid because
        // the threads are joined in this scope.
        threads.emplace_back([&, t] {
            // Six threads over three files pair up as 0 and 3, 1 and 4, 2 and 5.
            const std::filesystem::path& file = files[static_cast<size_t>(t) % files.size()];
            for (int round = 0; round < 3; ++round) {
                Recorder recorder;
                results[static_cast<size_t>(t)]
                    = MVWaveformAnalyzer::waveformSamplesForURL(urlOf(file), 64, 1, MVNotFound, recorder.handler());
                MVWaveformAnalyzerScheduleCachePruneIfNeeded(true);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    drainPrunes();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_TRUE(results[static_cast<size_t>(t)]) << t;
        // 64 slices for two channels give 128 values.
        ASSERT_EQ(results[static_cast<size_t>(t)]->size(), 128u);
        EXPECT_EQ(*results[static_cast<size_t>(t)], *results[static_cast<size_t>(t) % files.size()]) << t;
    }
    for (const std::filesystem::path& file : files) {
        // 24 bytes plus 128 floats of 4 bytes make 536, so a truncated or doubled entry would
        // show.
        EXPECT_EQ(std::filesystem::file_size(entryPath(file, 64, 1)), 24u + 128u * 4u);
    }
}

} // namespace
