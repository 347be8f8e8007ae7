/*
 * Runs four decoders at a time over one FLAC file, three rounds per thread, and checks the frame
 * counts and that no decoder outlives the test. The threads record their results in a vector that
 * is read after the joins.
 */
#include <gtest/gtest.h>

#include <thread>

#include "MVFFmpegDecoderTestSupport.h"

using namespace MVDecoderTest;

// Decoders on separate threads share only the live-instance count, the one-time logging
// setup and the profiler registration; each must decode its file exactly as alone.
TEST(MVFFmpegDecoderConcurrency, IndependentDecodersOnSeparateThreads)
{
    const auto folder = MVTest::makeTemporaryDirectory("concurrency");
    const std::filesystem::path file = folder / "tone.flac";
    makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-ac", "2", file.string()});
    std::vector<size_t> frames(4, 0);
    std::vector<std::thread> threads;
    for (size_t index = 0; index < frames.size(); ++index) {
        // The index is captured by value because the loop goes on changing it; each thread writes
        // just its own element, so the vector needs no lock.
        threads.emplace_back([&, index] {
            for (int round = 0; round < 3; ++round) {
                auto opened = MVFFmpegDecoder::create(file, index % 2 == 0 ? stereoContract() : sourceLayoutContract());
                if (!opened) {
                    return;
                }
                size_t count = 0;
                while (!opened.value()->isAtEndOfStream()) {
                    auto chunk = opened.value()->decodeNextChunk();
                    if (!chunk) {
                        return;
                    }
                    count += chunk.value()->frameCount();
                }
                frames[index] = count;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t count : frames) {
        // One second at 44.1 kHz comes out as 48000 frames at the output rate, whichever contract
        // the thread used.
        EXPECT_EQ(count, 48000u);
    }
    EXPECT_EQ(MVFFmpegDecoder::liveInstanceCount(), 0u);
}
