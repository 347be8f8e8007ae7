/*
 * Tests a ring buffer of interleaved float frames, first on one thread with exact positions, then
 * with a producer and a consumer thread. Data moves either through the copying calls `write` and
 * `read`, or by acquiring a contiguous region, using it and committing how much was used. Only the
 * committed part moves a position on, and counts are in frames, not samples.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "platform/MVPCMRingBuffer.h"

TEST(MVPCMRingBuffer, RejectsEmptyShapes)
{
    for (const auto& [channels, frames] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 16}, {2, 0}, {0, 0}}) {
        MVResult<std::unique_ptr<MVPCMRingBuffer>> buffer = MVPCMRingBuffer::create(channels, frames);
        ASSERT_FALSE(buffer.ok());
        EXPECT_EQ(buffer.error().domain, "com.morvane.miniaudio");
        EXPECT_EQ(buffer.error().code, MVAudioResult::InvalidArgs);
        EXPECT_EQ(buffer.error().localizedDescription, "无法初始化音频缓冲区。");
    }
}

TEST(MVPCMRingBuffer, WholeCapacityIsUsable)
{
    std::unique_ptr<MVPCMRingBuffer> buffer = std::move(MVPCMRingBuffer::create(2, 100).value());
    std::vector<float> frames(2 * 100);
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i] = float(i);
    }
    EXPECT_EQ(buffer->write(frames.data(), 100), 100u);
    EXPECT_EQ(buffer->availableRead(), 100u);
    EXPECT_EQ(buffer->availableWrite(), 0u);
    EXPECT_EQ(buffer->write(frames.data(), 1), 0u);
    std::vector<float> out(2 * 100);
    // Asking for more than is stored returns what there is; `out` has room for just those 100
    // frames of two samples.
    EXPECT_EQ(buffer->read(out.data(), 150), 100u);
    EXPECT_EQ(out, frames);
    EXPECT_EQ(buffer->availableWrite(), 100u);
}

TEST(MVPCMRingBuffer, AcquireStopsAtTheWrapAndContinuesFromTheStart)
{
    std::unique_ptr<MVPCMRingBuffer> buffer = std::move(MVPCMRingBuffer::create(1, 10).value());
    const std::vector<float> seven{0, 1, 2, 3, 4, 5, 6};
    // Writing and reading 7 frames leaves the buffer empty with both positions at 7, three frames
    // before the end of its 10.
    ASSERT_EQ(buffer->write(seven.data(), 7), 7u);
    std::vector<float> sink(7);
    ASSERT_EQ(buffer->read(sink.data(), 7), 7u);

    // Write 6 frames starting at offset 7: the first region holds 3, the second 3 more.
    uint32_t frames = 6;
    float* region = nullptr;
    // `frames` goes in as the wish and comes back as the grant, so it is set again before the next
    // call.
    buffer->acquireWrite(frames, region);
    EXPECT_EQ(frames, 3u);
    region[0] = 10;
    region[1] = 11;
    // A refused commit changes nothing: the following commit of 2 still counts from offset 7 and
    // reaches 9, which leaves one frame before the wrap for the next grant.
    EXPECT_EQ(buffer->commitWrite(4), MVAudioResult::InvalidArgs) << "cannot commit past the grant";
    EXPECT_EQ(buffer->commitWrite(2), MVAudioResult::Success) << "a partial commit is allowed";
    frames = 6;
    buffer->acquireWrite(frames, region);
    EXPECT_EQ(frames, 1u);
    region[0] = 12;
    buffer->commitWrite(1);
    frames = 6;
    // Back at the start with 3 frames stored, 7 are free, so the wish for 6 is met in full; 3 + 6
    // gives the 9 readable frames below.
    buffer->acquireWrite(frames, region);
    EXPECT_EQ(frames, 6u);
    for (int i = 0; i < 6; ++i) {
        region[i] = float(13 + i);
    }
    buffer->commitWrite(6);
    EXPECT_EQ(buffer->availableRead(), 9u);

    const float* readRegion = nullptr;
    frames = 100;
    // Nine frames are stored, but the region ends at the wrap, so the grant is the 3 from offset
    // 7; the other 6 need a second call.
    buffer->acquireRead(frames, readRegion);
    ASSERT_EQ(frames, 3u);
    EXPECT_EQ(readRegion[0], 10.0f);
    EXPECT_EQ(readRegion[2], 12.0f);
    EXPECT_EQ(buffer->commitRead(4), MVAudioResult::InvalidArgs);
    buffer->commitRead(3);
    frames = 100;
    buffer->acquireRead(frames, readRegion);
    ASSERT_EQ(frames, 6u);
    EXPECT_EQ(readRegion[0], 13.0f);
    EXPECT_EQ(readRegion[5], 18.0f);
    buffer->commitRead(6);
    buffer->reset();
    EXPECT_EQ(buffer->availableRead(), 0u);
    EXPECT_EQ(buffer->availableWrite(), 10u);
}

TEST(MVPCMRingBufferConcurrency, ConsumerSeesTheExactSequenceOfTenMillionFrames)
{
    constexpr uint32_t kChannels = 2;
    constexpr uint64_t kTotal = 10'000'000;
    std::unique_ptr<MVPCMRingBuffer> buffer = std::move(MVPCMRingBuffer::create(kChannels, 16384).value());

    std::thread producer([&] {
        std::mt19937 random(1);
        std::uniform_int_distribution<uint32_t> size(1, 6000);
        uint64_t next = 0;
        while (next < kTotal) {
            // Capped by what is left, so the last block ends exactly at the total and the
            // consumer's count can reach it.
            uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(size(random), kTotal - next));
            float* region = nullptr;
            buffer->acquireWrite(frames, region);
            if (frames == 0) {
                std::this_thread::yield();
                continue;
            }
            for (uint32_t i = 0; i < frames; ++i) {
                // Every integer below 2^24 is exact in a float.
                region[i * kChannels] = float(next + i);
                region[i * kChannels + 1] = -float(next + i);
            }
            // The commit comes after the fill, because the consumer may read the frames from then
            // on.
            buffer->commitWrite(frames);
            next += frames;
        }
    });

    std::mt19937 random(2);
    std::uniform_int_distribution<uint32_t> size(1, 9000);
    uint64_t expected = 0;
    uint64_t mismatches = 0;
    uint64_t partialCommits = 0;
    while (expected < kTotal) {
        uint32_t frames = size(random);
        const float* region = nullptr;
        buffer->acquireRead(frames, region);
        if (frames == 0) {
            std::this_thread::yield();
            continue;
        }
        // Commit a random part (possibly none) of what was granted.
        const uint32_t commit = std::uniform_int_distribution<uint32_t>(0, frames)(random);
        partialCommits += commit < frames ? 1 : 0;
        for (uint32_t i = 0; i < commit; ++i) {
            // Only committed frames are compared, as the rest is granted again on the next round.
            // The second channel is the negated first, so swapped channels or a shift by one
            // sample show up.
            mismatches
                += region[i * kChannels] != float(expected + i) || region[i * kChannels + 1] != -float(expected + i);
        }
        ASSERT_EQ(buffer->commitRead(commit), MVAudioResult::Success);
        expected += commit;
    }
    producer.join();
    EXPECT_EQ(mismatches, 0u);
    // Shows that the partial path ran at least once.
    EXPECT_GT(partialCommits, 0u);
    EXPECT_EQ(buffer->availableRead(), 0u);
}
