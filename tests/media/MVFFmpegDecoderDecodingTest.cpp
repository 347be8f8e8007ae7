/*
 * Decodes generated media files through the FFmpeg decoder and compares frame counts, chunk times
 * and samples with known figures or with the ffmpeg command line. A test opens a decoder with a
 * contract, may seek, and then pulls chunks until the end flag is set; a seek moves the position
 * and clears that flag. Chunk times are in seconds and frames are counted at the 48 kHz output
 * rate. The last tests cover streams that change format midway and videos whose sound stops before
 * the picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "MVFFmpegDecoderTestSupport.h"
#include "MVFileProbeTestSupport.h"

using namespace MVDecoderTest;

namespace {

// Requires each chunk to start where the one before it ended: 4800 frames from 1.0 s put the next
// start at 1.1 s. The tolerance covers rounding in the timestamps. A failed ASSERT leaves just
// this helper, and the calling test goes on; lists of one chunk or none pass.
void expectContiguous(const std::vector<ChunkInfo>& chunks, double tolerance)
{
    for (size_t index = 1; index < chunks.size(); ++index) {
        const double expected = chunks[index - 1].startTime + chunks[index - 1].frameCount / 48000.0;
        ASSERT_NEAR(chunks[index].startTime, expected, tolerance) << "chunk " << index;
    }
}

// Returns null after recording a test failure, so callers have to check the pointer before using
// it. The error text is built only when the check fails, because gtest skips the streamed part on
// success.
std::shared_ptr<const MVDecodedAudioChunk> nextChunk(MVFFmpegDecoder& decoder)
{
    auto chunk = decoder.decodeNextChunk();
    EXPECT_TRUE(chunk.ok()) << chunk.error().debugDescription();
    return chunk.ok() ? chunk.value() : nullptr;
}

// The first chunk with samples after a seek.
std::shared_ptr<const MVDecodedAudioChunk> firstAudibleChunk(MVFFmpegDecoder& decoder)
{
    // A call may give an empty chunk before the end, so those are skipped. The limit of 100 calls
    // keeps a decoder that gives nothing but empty chunks from hanging the test. At the end of the
    // stream the empty end chunk is returned, which is why a non-null result can still hold no
    // frames.
    for (int call = 0; call < 100; ++call) {
        auto chunk = nextChunk(decoder);
        if (!chunk || chunk->frameCount() > 0 || decoder.isAtEndOfStream()) {
            return chunk;
        }
    }
    return nullptr;
}

} // namespace

TEST(MVFFmpegDecoderDecoding, OneSecondAt48kHzGivesExactly48000FramesThenEmptyEndChunks)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoding");
    const std::filesystem::path file = folder / "one.wav";
    makeMedia({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=1", "-ac", "2", file.string()});
    auto decoder = openOrFail(file, stereoContract());
    ASSERT_TRUE(decoder);
    const Decoded decoded = decodeAll(*decoder);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.frames, 48000u);
    ASSERT_FALSE(decoded.chunks.empty());
    // The end is reported as a chunk without samples that still carries the end position, here 1.0
    // s.
    EXPECT_EQ(decoded.chunks.back().frameCount, 0u);
    EXPECT_NEAR(decoded.chunks.back().startTime, 1.0, 1e-9);
    EXPECT_EQ(decoded.chunks.front().startTime, 0.0);
    expectContiguous(decoded.chunks, 1e-9);
    // Reading on after the end has to stay harmless: further calls succeed, give no frames and
    // keep the flag set.
    for (int again = 0; again < 3; ++again) {
        auto chunk = nextChunk(*decoder);
        ASSERT_TRUE(chunk);
        EXPECT_EQ(chunk->frameCount(), 0u);
        EXPECT_TRUE(decoder->isAtEndOfStream());
    }
}

TEST(MVFFmpegDecoderDecoding, ResampledFileKeepsItsLastMillisecondsAndMatchesTheCommandLine)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoding");
    const std::filesystem::path file = folder / "cd.wav";
    makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-ac", "2", file.string()});
    auto decoder = openOrFail(file, stereoContract());
    ASSERT_TRUE(decoder);
    const Decoded decoded = decodeAll(*decoder);
    ASSERT_TRUE(decoded.ok);
    // 44100 input frames times 48000 / 44100 make 48000. A resampler holds back some input for its
    // filter, so the total is reached only if that remainder is drained at the end.
    EXPECT_NEAR(static_cast<double>(decoded.frames), 48000.0, 2.0);
    EXPECT_EQ(decoded.chunks.back().frameCount, 0u);
    // Converted timestamps may be off by up to one output frame, about 21 microseconds.
    expectContiguous(decoded.chunks, 1.0 / 48000.0);

    const std::vector<float> reference = ffmpegReference(file, {"-ac", "2"});
    // The sizes have to match before the loop, which uses one index for both vectors.
    ASSERT_EQ(decoded.samples.size(), reference.size());
    for (size_t index = 0; index < reference.size(); ++index) {
        ASSERT_NEAR(decoded.samples[index], reference[index], 1e-6) << "sample " << index;
    }
}

TEST(MVFFmpegDecoderDecoding, CompressedFormatsDecodeLikeTheCommandLine)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoding");
    // The file extension tells ffmpeg which format to write, so the loop covers three codecs with
    // the same arguments.
    for (const char* name : {"tone.mp3", "tone.flac", "tone.ogg"}) {
        const std::filesystem::path file = folder / name;
        makeMedia(
            {"-f", "lavfi", "-i", "sine=frequency=523:sample_rate=44100:duration=1.5", "-ac", "2", file.string()});
        auto decoder = openOrFail(file, stereoContract());
        ASSERT_TRUE(decoder);
        const Decoded decoded = decodeAll(*decoder);
        ASSERT_TRUE(decoded.ok) << name << ": " << decoded.error.debugDescription();
        const std::vector<float> reference = ffmpegReference(file, {"-ac", "2"});
        // Equal lengths show that encoder padding at the start and end is treated as the command
        // line treats it; a shift of even one sample would also fail the comparison below.
        ASSERT_EQ(decoded.samples.size(), reference.size()) << name;
        for (size_t index = 0; index < reference.size(); ++index) {
            ASSERT_NEAR(decoded.samples[index], reference[index], 1e-6) << name << " sample " << index;
        }
    }
}

TEST(MVFFmpegDecoderDecoding, SeeksClampToTheFileAndClearTheEnd)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoding");
    const std::filesystem::path file = folder / "minute.wav";
    makeMedia(
        {"-f", "lavfi", "-i", "sine=frequency=200:sample_rate=48000:duration=60", "-c:a", "pcm_s16le", file.string()});
    auto decoder = openOrFail(file, stereoContract());
    ASSERT_TRUE(decoder);
    EXPECT_NEAR(decoder->duration(), 60.0, 1e-9);

    // Before the start: position 0.
    ASSERT_TRUE(decoder->seekToTime(-5).ok());
    auto chunk = firstAudibleChunk(*decoder);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->startTime(), 0.0);

    // Into the middle: at or just before the target.
    ASSERT_TRUE(decoder->seekToTime(30).ok());
    chunk = firstAudibleChunk(*decoder);
    ASSERT_TRUE(chunk);
    // The landing point may be up to 50 ms early, 2400 frames, but not late, since a late start
    // would lose sound at the target.
    EXPECT_LE(chunk->startTime(), 30.0);
    EXPECT_GE(chunk->startTime(), 29.95);

    // Past the end: the margin before the end (0.02 s), then the end; a later seek clears it.
    ASSERT_TRUE(decoder->seekToTime(100).ok());
    chunk = firstAudibleChunk(*decoder);
    ASSERT_TRUE(chunk);
    // The limit is 60 - 0.02 = 59.98 s, which leaves a little sound to decode after a seek beyond
    // the end.
    EXPECT_NEAR(chunk->startTime(), 59.98, 0.05);
    // Decoding the remainder sets the end flag, so that the seek after it has something to clear.
    decodeAll(*decoder);
    EXPECT_TRUE(decoder->isAtEndOfStream());
    ASSERT_TRUE(decoder->seekToTime(10).ok());
    EXPECT_FALSE(decoder->isAtEndOfStream());
    chunk = firstAudibleChunk(*decoder);
    ASSERT_TRUE(chunk);
    EXPECT_NEAR(chunk->startTime(), 10.0, 0.05);
    EXPECT_GT(chunk->frameCount(), 0u);
    const Decoded rest = decodeAll(*decoder);
    ASSERT_TRUE(rest.ok);
    // The chunk already taken belongs to the total: from 10 s to 60 s there are 2,400,000 frames,
    // with 0.1 s allowed for where the seek lands.
    EXPECT_NEAR(static_cast<double>(rest.frames + chunk->frameCount()), 50.0 * 48000.0, 4800.0);
}

TEST(MVFFmpegDecoderDecoding, SeekInCompressedFileLandsNearTheTarget)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoding");
    for (const char* name : {"long.flac", "long.mp3"}) {
        const std::filesystem::path file = folder / name;
        makeMedia({"-f", "lavfi", "-i", "sine=frequency=200:sample_rate=44100:duration=40", file.string()});
        auto decoder = openOrFail(file, stereoContract());
        ASSERT_TRUE(decoder);
        ASSERT_TRUE(decoder->seekToTime(30).ok()) << name;
        auto chunk = firstAudibleChunk(*decoder);
        ASSERT_TRUE(chunk) << name;
        // The bounds are the same as for WAV although compressed audio is stored in frames; an MP3
        // frame of 1152 samples at 44.1 kHz lasts about 26 ms.
        EXPECT_LE(chunk->startTime(), 30.0) << name;
        EXPECT_GE(chunk->startTime(), 29.95) << name;
    }
}

TEST(MVFFmpegDecoderDecoding, LegacyMatrixSurvivesASeek)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoding");
    const std::filesystem::path file = folder / "six.wav";
    std::vector<float> samples;
    for (int frame = 0; frame < 48000; ++frame) {
        for (int channel = 0; channel < 6; ++channel) {
            // Each channel holds a constant level, 0.1 for the first up to 0.6 for the sixth, so
            // the expected mix is the same wherever the seek lands.
            samples.push_back(0.1f * static_cast<float>(channel + 1));
        }
    }
    MVTest::writeWavFile(file, samples, 6, 48000, true);
    auto decoder = openOrFail(file, stereoContract());
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(decoder->seekToTime(0.5).ok());
    auto chunk = firstAudibleChunk(*decoder);
    ASSERT_TRUE(chunk);
    ASSERT_GT(chunk->frameCount(), 0u);
    // Copying the front pair would give 0.1 and 0.2; 0.325 and 0.425 show that the other channels
    // are still mixed in after the seek.
    EXPECT_NEAR(chunk->pcmData()[0], 0.325f, 1e-6);
    EXPECT_NEAR(chunk->pcmData()[1], 0.425f, 1e-6);
}

TEST(MVFFmpegDecoderDecoding, StreamsThatChangeChannelsOrRateMidwayDecodeLikeTheCommandLine)
{
    // Joined MP3 files change from mono to stereo, or from 44.1 to 22.05 kHz, between frames;
    // a resampler set up for the first frames must not read the later ones out of bounds.
    const auto folder = MVTest::makeTemporaryDirectory("decoding");
    const std::filesystem::path mono = folder / "mono.mp3";
    const std::filesystem::path stereo = folder / "stereo.mp3";
    const std::filesystem::path low = folder / "low.mp3";
    makeMedia({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100:duration=1", "-ac", "1", mono.string()});
    makeMedia({"-f", "lavfi", "-i", "sine=frequency=500:sample_rate=44100:duration=1", "-ac", "2", stereo.string()});
    // Mono like the first file, so joining the two changes the rate alone, while the stereo file
    // at 44.1 kHz changes the channel count alone.
    makeMedia({"-f", "lavfi", "-i", "sine=frequency=500:sample_rate=22050:duration=1", "-ac", "1", low.string()});
    // Plain concatenation works because MP3 frames each carry their own header with rate and
    // channel mode, so a decoder can read across the join.
    const auto join = [&](const std::filesystem::path& second, const std::string& name) {
        std::vector<uint8_t> bytes = MVTest::readFileBytes(mono);
        const std::vector<uint8_t> tail = MVTest::readFileBytes(second);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        MVTest::writeFileBytes(folder / name, bytes);
        return folder / name;
    };
    for (const std::filesystem::path& file : {join(stereo, "channels.mp3"), join(low, "rates.mp3")}) {
        auto decoder = openOrFail(file, stereoContract());
        ASSERT_TRUE(decoder);
        const Decoded decoded = decodeAll(*decoder);
        ASSERT_TRUE(decoded.ok) << decoded.error.debugDescription();
        const std::vector<float> reference = ffmpegReference(file, {"-ac", "2"});
        ASSERT_EQ(decoded.samples.size(), reference.size()) << file;
        for (size_t index = 0; index < reference.size(); ++index) {
            ASSERT_NEAR(decoded.samples[index], reference[index], 1e-6) << file << " sample " << index;
        }
    }

    // A picked channel keeps its one-channel matrix: frames of another channel count are passed over.
    auto picked = openOrFail(folder / "channels.mp3", channelContract(0));
    ASSERT_TRUE(picked);
    const Decoded decoded = decodeAll(*picked);
    ASSERT_TRUE(decoded.ok);
    // The file holds one second of mono and one of stereo. Just the mono second counts, so about
    // 48000 frames come out instead of 96000; the 2400 allow for MP3 padding.
    EXPECT_NEAR(static_cast<double>(decoded.frames), 48000.0, 2400.0);
}

TEST(MVFFmpegDecoderDecoding, AVideoWhoseAudioEndsEarlyPlaysItsPictureToTheEndOverSilence)
{
    const auto folder = MVTest::makeTemporaryDirectory("picture-to-end");
    // A 6-s picture with 1 s of sound, in a container that states the audio's length (MP4) and
    // one that does not (Matroska); an audio file of the same sound is not stretched.
    struct Case {
        std::string name;
        double expectedDuration;
    };
    for (const Case& test : {Case{"video.mp4", 6.0}, Case{"video.mkv", 6.0}, Case{"sound.m4a", 1.0}}) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path file = folder / test.name;
        std::vector<std::string> arguments;
        // rfind with position 0 can match only at the start, so this tests for the prefix "video".
        if (test.name.rfind("video", 0) == 0) {
            // The two inputs have different lengths and nothing asks ffmpeg to stop at the shorter
            // one, so the file runs for the 6 s of the picture.
            arguments = {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=6", "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=48000:duration=1", "-c:v", "mpeg4", "-c:a", "aac", file.string()};
        } else {
            arguments = {
                "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-c:a", "aac", file.string()};
        }
        makeMedia(arguments);
        const nlohmann::json reference = MVProbeTest::ffprobe(file);
        // ffprobe writes the duration as a JSON string, hence the conversion.
        const double containerDuration = std::stod(reference["format"]["duration"].get<std::string>());
        EXPECT_NEAR(containerDuration, test.expectedDuration, 0.1);

        // The probe and the decoder give the length that plays: the container's for the videos.
        const auto info = MVFFmpegDecoder::audioFileInfoForURL(file);
        ASSERT_TRUE(info.ok()) << info.error().debugDescription();
        auto decoder = openOrFail(file, stereoContract());
        ASSERT_TRUE(decoder);
        EXPECT_NEAR(decoder->duration(), test.expectedDuration, 0.1);
        // Both have to come from the same rule, or the length shown for a file would differ from
        // the length that plays.
        EXPECT_DOUBLE_EQ(info.value()->duration(), decoder->duration());

        // All of it decodes: the sound, then silence to the end.
        const Decoded decoded = decodeAll(*decoder);
        ASSERT_TRUE(decoded.ok);
        EXPECT_NEAR(decoded.frames / 48000.0, decoder->duration(), 0.05);
        // 0.03 s is a little more than one AAC frame of 1024 samples, 21 ms at 48 kHz, which
        // leaves room for the change from sound to silence.
        expectContiguous(decoded.chunks, 0.03);
        float loudBefore = 0;
        float loudAfter = 0;
        for (size_t index = 0; index < decoded.samples.size(); ++index) {
            // Samples are interleaved stereo, so the integer division by 2 gives both samples of a
            // frame the same time.
            const double seconds = static_cast<double>(index / 2) / 48000.0;
            // Samples from 0.9 to 1.2 s count as sound, so the codec's decay around the 1 s mark
            // does not break the check for exact silence later on.
            float& loudest = seconds < 0.9 ? loudBefore : seconds > 1.2 ? loudAfter : loudBefore;
            loudest = std::max(loudest, std::fabs(decoded.samples[index]));
        }
        EXPECT_GT(loudBefore, 0.05f);
        EXPECT_EQ(loudAfter, 0.0f);

        // A seek past the audio's end lands where it was asked, in silence, and plays on to the end.
        if (test.expectedDuration > 2) {
            for (int again = 0; again < 2; ++again) { // the second time the audio's end is known
                ASSERT_TRUE(decoder->seekToTime(4.0).ok());
                const Decoded rest = decodeAll(*decoder);
                ASSERT_TRUE(rest.ok);
                ASSERT_FALSE(rest.chunks.empty());
                EXPECT_NEAR(rest.chunks.front().startTime, 4.0, 0.03);
                // About 2 s of silence remain, 96000 frames, just as when the file is decoded from
                // its start.
                EXPECT_NEAR(rest.frames / 48000.0, decoder->duration() - 4.0, 0.05);
                EXPECT_EQ(*std::max_element(rest.samples.begin(), rest.samples.end()), 0.0f);
            }
            // And back into the sound, which plays again.
            ASSERT_TRUE(decoder->seekToTime(0.2).ok());
            const Decoded again = decodeAll(*decoder);
            ASSERT_TRUE(again.ok);
            // 5.8 s are expected: the rest of the sound and the silent part once more, so the
            // earlier seeks into silence must not have changed the length.
            EXPECT_NEAR(again.frames / 48000.0, decoder->duration() - 0.2, 0.06);
            EXPECT_GT(*std::max_element(again.samples.begin(), again.samples.end()), 0.05f);
        }
    }
}
