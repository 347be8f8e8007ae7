/*
 * Checks how a decoder is brought to a given time, by seeking or, when the seek fails, by decoding
 * forward and throwing away what lies before it. A fake decoder stands in for a real one: its
 * samples spell out their own frame numbers, so the first sample of a pending chunk shows exactly
 * where the position landed. It also records the seeks and chunks asked of it, which shows the
 * path taken and that no needless decoding was done.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "playback/MVAudioDecoderPositioning.h"

namespace {

// Stereo chunks of a fixed size whose samples count the frames (left = frame, right = -frame),
// at 48,000 Hz; its seek fails when asked to.
struct FakeDecoder {
    uint32_t chunkFrames = 1024;
    uint64_t totalFrames = 48000 * 30;
    // Failing is the default, so a test that wants the seek path has to turn this off.
    bool seekFails = true;
    // -1 matches no chunk number, so by default nothing fails.
    int failAtChunk = -1; // decodeNextChunk fails at this chunk number (0-based)
    uint64_t produced = 0;
    int chunksDecoded = 0;
    bool atEnd = false;
    // Stays at -1 until a seek succeeds; a failed seek leaves it alone.
    double seekedTo = -1;

    double duration() const { return double(totalFrames) / 48000.0; }
    int32_t outputSampleRate() const { return 48000; }
    int32_t outputChannels() const { return 2; }
    bool isAtEndOfStream() const { return atEnd; }
    MVResult<bool> seekToTime(double seconds)
    {
        if (seekFails) {
            return MVError("com.morvane.ffmpeg", -22, "定位到新进度失败。");
        }
        seekedTo = seconds;
        return true;
    }
    MVResult<std::shared_ptr<const MVDecodedAudioChunk>> decodeNextChunk()
    {
        // Compared before the count goes up: with 3, three chunks succeed and the fourth call
        // fails.
        if (chunksDecoded == failAtChunk) {
            return MVError("com.morvane.ffmpeg", -5, "音频解码失败。");
        }
        ++chunksDecoded;
        // The last chunk may be short: 4800 frames come as four chunks of 1024 and one of 704.
        const uint64_t frames = std::min<uint64_t>(chunkFrames, totalFrames - produced);
        std::vector<float> samples;
        for (uint64_t i = 0; i < frames; ++i) {
            // Floats hold whole numbers exactly up to 2^24, far above the 1440000 frames of the
            // default stream, so the tests can compare with equality.
            samples.push_back(float(produced + i));
            samples.push_back(-float(produced + i));
        }
        auto chunk = std::make_shared<const MVDecodedAudioChunk>(
            std::move(samples), uint32_t(frames), double(produced) / 48000.0);
        produced += frames;
        // Set together with the last chunk that has samples, not by a further empty one.
        if (produced >= totalFrames) {
            atEnd = true;
        }
        return std::shared_ptr<const MVDecodedAudioChunk>(chunk);
    }
};

} // namespace

TEST(MVAudioDecoderPositioning, DecodingForwardKeepsTheTailOfTheChunkThatHoldsTheTime)
{
    FakeDecoder decoder;
    auto result = MVAudioDecoderDecodeForwardToTime(decoder, 1.0);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result.value().has_value());
    const MVAudioDecoderPosition& position = *result.value();
    // 46 whole chunks cover 47104 frames. Frame 48000 lies 48000 - 47104 = 896 frames into the
    // next one, which leaves 1024 - 896 = 128.
    EXPECT_EQ(decoder.chunksDecoded, 47); // the 47th chunk starts at frame 47,104
    EXPECT_EQ(position.baseFramePosition, 48000u);
    EXPECT_EQ(position.time, 1.0);
    ASSERT_TRUE(position.pendingChunk);
    EXPECT_EQ(position.pendingChunk->frameCount(), 128u); // 896 frames skipped
    EXPECT_EQ(position.pendingChunk->startTime(), 1.0);
    ASSERT_EQ(position.pendingChunk->pcmData().size(), 256u);
    EXPECT_EQ(position.pendingChunk->pcmData()[0], 48000.0f);
    EXPECT_EQ(position.pendingChunk->pcmData()[1], -48000.0f);
    // Index 254 is the left sample of the last kept frame, 48000 + 127.
    EXPECT_EQ(position.pendingChunk->pcmData()[254], 48127.0f);
}

TEST(MVAudioDecoderPositioning, DecodingForwardEdges)
{
    // Zero, negative and non-finite times all mean the start, where no chunk has to be decoded.
    for (double start :
        {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        FakeDecoder decoder;
        auto result = MVAudioDecoderDecodeForwardToTime(decoder, start);
        ASSERT_TRUE(result && result.value());
        EXPECT_EQ(result.value()->baseFramePosition, 0u);
        EXPECT_EQ(result.value()->time, 0.0);
        EXPECT_EQ(decoder.chunksDecoded, 0) << start;
    }
    {
        FakeDecoder decoder; // beyond 20 s: nothing, and no error of its own
        auto result = MVAudioDecoderDecodeForwardToTime(decoder, 20.5);
        // The result is a success holding an empty optional: too far to decode is told apart from
        // a decoder's failure, and the caller decides what to report.
        ASSERT_TRUE(result);
        EXPECT_FALSE(result.value().has_value());
        EXPECT_EQ(decoder.chunksDecoded, 0);
    }
    {
        FakeDecoder decoder; // a chunk boundary: nothing left over
        auto result = MVAudioDecoderDecodeForwardToTime(decoder, 1024.0 / 48000.0);
        ASSERT_TRUE(result && result.value());
        EXPECT_EQ(result.value()->baseFramePosition, 1024u);
        // The first chunk ends exactly at the wanted time and leaves nothing to keep, so a second
        // one is decoded and handed on whole.
        EXPECT_EQ(decoder.chunksDecoded, 2);
        ASSERT_TRUE(result.value()->pendingChunk);
        EXPECT_EQ(result.value()->pendingChunk->frameCount(), 1024u); // the next chunk whole
        EXPECT_EQ(result.value()->pendingChunk->pcmData()[0], 1024.0f);
    }
    {
        FakeDecoder decoder; // the stream ends before the time: at the time anyway
        // A tenth of a second of sound. The position is still 0.5 * 48000 = 24000, with no chunk
        // pending.
        decoder.totalFrames = 4800;
        auto result = MVAudioDecoderDecodeForwardToTime(decoder, 0.5);
        ASSERT_TRUE(result && result.value());
        EXPECT_EQ(result.value()->baseFramePosition, 24000u);
        EXPECT_FALSE(result.value()->pendingChunk);
    }
    {
        FakeDecoder decoder; // a failure on the way is the decoder's
        // One second needs 47 chunks, so the failing one is reached on the way.
        decoder.failAtChunk = 3;
        auto result = MVAudioDecoderDecodeForwardToTime(decoder, 1.0);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().localizedDescription, "音频解码失败。");
    }
}

TEST(MVAudioDecoderPositioning, PositionSeeksWhenItCanAndDecodesForwardWhenItCannot)
{
    {
        FakeDecoder decoder;
        decoder.seekFails = false;
        auto result = MVAudioDecoderPositionAtTime(decoder, 12.5);
        ASSERT_TRUE(result);
        EXPECT_EQ(decoder.seekedTo, 12.5);
        EXPECT_EQ(decoder.chunksDecoded, 0);
        // 12.5 * 48000 = 600000: after a seek the base comes from the time alone, with nothing
        // decoded.
        EXPECT_EQ(result->baseFramePosition, 600000u);
        EXPECT_FALSE(result->decodedForward);
    }
    {
        FakeDecoder decoder; // beyond the duration: clamped to it
        decoder.seekFails = false;
        auto result = MVAudioDecoderPositionAtTime(decoder, 99.0);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->time, 30.0);
        EXPECT_EQ(result->baseFramePosition, 48000u * 30);
    }
    {
        FakeDecoder decoder;
        auto result = MVAudioDecoderPositionAtTime(decoder, 2.0);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->decodedForward);
        // 93 chunks end at frame 95232, so the 94th holds frame 96000, 768 frames in, and its tail
        // becomes the pending chunk.
        EXPECT_EQ(result->baseFramePosition, 96000u);
        ASSERT_TRUE(result->pendingChunk);
        EXPECT_EQ(result->pendingChunk->pcmData()[0], 96000.0f);
    }
    {
        FakeDecoder decoder; // cannot seek and too far to decode forward: the seek's error
        // 25 s lies within the 30 s stream but beyond the 20 s limit for decoding forward. The
        // empty result from there is turned into the error of the failed seek.
        auto result = MVAudioDecoderPositionAtTime(decoder, 25.0);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().localizedDescription, "定位到新进度失败。");
        EXPECT_EQ(decoder.chunksDecoded, 0);
    }
    {
        FakeDecoder decoder; // the start needs neither
        auto result = MVAudioDecoderPositionAtTime(decoder, -1.0);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->baseFramePosition, 0u);
        EXPECT_EQ(decoder.seekedTo, -1.0);
    }
}
