/*
 * Opens MIDI files through the general decoder, which hands them to the MIDI renderer and passes
 * on its 48 kHz stereo output. The first test renders a file directly and expects the decoder to
 * give the same samples under the contracts it accepts. The others cover what is refused on
 * opening, how a file is recognised as MIDI, and where seeks land, which differs from other media
 * in that no margin is kept before the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "media/MVFFmpegDecoder.h"
#include "media/MVFFmpegDecoderTestSupport.h"
#include "media/MVMIDIRenderer.h"
#include "media/MVMIDITestFiles.h"

using namespace MVDecoderTest;

namespace {

// Two notes over 0.5 s plus the 0.12 s tail.
std::filesystem::path writeMIDIFile(const std::filesystem::path& folder, const std::string& name)
{
    using namespace MVMIDITestFiles;
    const std::filesystem::path path = folder / name;
    // The longer note ends at tick 480. With 480 ticks to a quarter note and MIDI's default tempo
    // of 120 quarters a minute that is 0.5 s, and the tail makes it 0.62 s.
    MVTest::writeFileBytes(path,
        file(0, 480,
            {trackData({noteOn(0, 0, 60, 100), noteOff(480, 0, 60), noteOn(0, 9, 38, 90), noteOff(240, 9, 38)})}));
    return path;
}

} // namespace

TEST(MVFFmpegDecoderMIDI, MIDIFilesDecodeAsRenderedStereoUnderEveryContract)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("decoder-midi");
    const std::filesystem::path path = writeMIDIFile(folder, "Two Notes.mid");

    // What the renderer itself gives for the file.
    auto renderer = MVMIDIRenderer::open(path);
    ASSERT_TRUE(renderer.ok());
    std::vector<float> expected;
    for (;;) {
        auto chunk = renderer.value()->nextChunk();
        ASSERT_TRUE(chunk.ok());
        // The renderer signals its end with a chunk of no frames, as the decoder does.
        if (chunk->frameCount == 0) {
            break;
        }
        expected.insert(expected.end(), chunk->samples.begin(), chunk->samples.end());
    }

    // Picking channel 0 or no channel still gives the full stereo pair, so the same expectations
    // hold for all four contracts.
    for (const auto& contract : {sourceLayoutContract(), stereoContract(), channelContract(0),
             channelContract(MVAudioNoSelectedChannelIndex)}) {
        SCOPED_TRACE(contract->outputMode());
        auto decoder = openOrFail(path, contract);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->outputChannels(), 2);
        EXPECT_EQ(decoder->outputSampleRate(), 48000);
        EXPECT_EQ(decoder->outputChannelRoleKeys(), (std::vector<std::string>{"L", "R"}));
        EXPECT_EQ(decoder->sourceChannelRoleKeys(), (std::vector<std::string>{"L", "R"}));
        EXPECT_NEAR(decoder->duration(), 0.62, 1e-12);
        EXPECT_EQ(decoder->displayName(), "Two Notes");
        EXPECT_FALSE(decoder->isAtEndOfStream());

        const Decoded decoded = decodeAll(*decoder);
        ASSERT_TRUE(decoded.ok) << decoded.error.debugDescription();
        // memcmp below reads as many floats as expected holds, so the sizes have to agree first.
        ASSERT_EQ(decoded.samples.size(), expected.size());
        // The renderer already works at the output rate and layout, so the samples must be equal
        // bit for bit, not just close.
        EXPECT_EQ(std::memcmp(decoded.samples.data(), expected.data(), expected.size() * sizeof(float)), 0);
        // Chunks of at most 4096 frames that continue each other, then the empty end chunk.
        double next = 0;
        for (const ChunkInfo& chunk : decoded.chunks) {
            // 0.62 s are 29760 frames, so at least eight chunks are needed before the empty one.
            EXPECT_LE(chunk.frameCount, 4096u);
            EXPECT_NEAR(chunk.startTime, next, 1e-9);
            next = chunk.startTime + chunk.frameCount / 48000.0;
        }
        EXPECT_NEAR(next, 0.62, 1e-9);
        auto after = decoder->decodeNextChunk();
        ASSERT_TRUE(after.ok());
        EXPECT_EQ(after.value()->frameCount(), 0u);
        EXPECT_TRUE(decoder->isAtEndOfStream());
    }
}

TEST(MVFFmpegDecoderMIDI, OneChannelOtherThanTheFirstCannotBeIsolated)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("decoder-midi-channel");
    const std::filesystem::path path = writeMIDIFile(folder, "a.mid");
    // Index 1 is refused on opening, before anything is decoded, although the output has a second
    // channel.
    auto opened = MVFFmpegDecoder::create(path, channelContract(1));
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(
        opened.error(), MVError("com.morvane.ffmpeg", 22, "MIDI 只支持单个立体声合成输出，不能按 RuvuVAR 轨道分离。"));
}

TEST(MVFFmpegDecoderMIDI, FilesThatAreNotMIDIFailWithTheReadersError)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("decoder-midi-text");
    MVTest::writeFileText(folder / "x.MID", "a text file that only has a MIDI name");
    // The upper-case extension still selects the MIDI path, so the error comes from the sequence
    // reader and not from FFmpeg.
    auto opened = MVFFmpegDecoder::create(folder / "x.MID", stereoContract());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), MVError("com.morvane.midi.sequence", 22, "文件不是有效的 Standard MIDI File。"));

    // Without a MIDI extension, "MThd" at the start is enough to take the MIDI path.
    const MVMIDITestFiles::Bytes broken = MVMIDITestFiles::header(0, 1, 480);
    // The header announces one track and the file stops there, so the reader accepts the header
    // and then fails on the track.
    MVTest::writeFileBytes(folder / "song.bin", broken);
    opened = MVFFmpegDecoder::create(folder / "song.bin", stereoContract());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), MVError("com.morvane.midi.sequence", 22, "MIDI 音轨块不完整。"));
}

TEST(MVFFmpegDecoderMIDI, EmptyFilesEndAtOnceAndSeeksStayInsideTheFile)
{
    using namespace MVMIDITestFiles;
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("decoder-midi-seek");

    // No notes and no time: at the end right after opening.
    MVTest::writeFileBytes(folder / "empty.mid", file(0, 480, {trackData({})}));
    auto empty = openOrFail(folder / "empty.mid", stereoContract());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->duration(), 0.0);
    // The tail is not added when there is nothing to play, so the length is 0 and the end flag is
    // set before the first decode.
    EXPECT_TRUE(empty->isAtEndOfStream());
    auto chunk = empty->decodeNextChunk();
    ASSERT_TRUE(chunk.ok());
    EXPECT_EQ(chunk.value()->frameCount(), 0u);

    // A 6-second file: 5.88 s of note and the tail.
    MVTest::writeFileBytes(folder / "six.mid", singleNote(0, 5645));
    auto decoder = openOrFail(folder / "six.mid", sourceLayoutContract());
    ASSERT_TRUE(decoder);
    const double duration = decoder->duration();
    // 480 ticks a quarter at two quarters a second are 960 ticks a second: 5645 / 960 = 5.8802 s,
    // and 0.12 s more gives 6.0002 s.
    EXPECT_NEAR(duration, 5645 / 960.0 + 0.12, 1e-12);

    struct Case {
        double seek;
        double landsAt;
    };
    // One decoder serves the cases in turn, so -5 also shows that a seek leaves the end state set
    // by the case before it. NaN is treated like a time past the end.
    for (const Case& test : {Case{10.0, duration}, Case{std::nan(""), duration}, Case{-5.0, 0.0}, Case{2.5, 2.5},
             Case{duration, duration}}) {
        SCOPED_TRACE(test.seek);
        auto seek = decoder->seekToTime(test.seek);
        ASSERT_TRUE(seek.ok()) << seek.error().debugDescription();
        auto next = decoder->decodeNextChunk();
        ASSERT_TRUE(next.ok());
        // The landing point is exact: 2.5 s is frame 120000 and the end is frame 288010.
        EXPECT_DOUBLE_EQ(next.value()->startTime(), test.landsAt);
        if (test.landsAt == duration) {
            // No margin before the end: the next chunk is the empty end.
            EXPECT_EQ(next.value()->frameCount(), 0u);
            EXPECT_TRUE(decoder->isAtEndOfStream());
        } else {
            EXPECT_EQ(next.value()->frameCount(), 4096u);
            EXPECT_FALSE(decoder->isAtEndOfStream());
        }
    }
}
