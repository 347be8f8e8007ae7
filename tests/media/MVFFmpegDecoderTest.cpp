/*
 * Writes or encodes small files, opens them under a decode contract and compares the decoded
 * samples with known input, hand-computed mixes or the ffmpeg command line's output. Where no
 * mixing or resampling is due the comparison is bit for bit; elsewhere a small tolerance applies.
 * Refused opens are checked by error domain, code and message, and the number of live decoders
 * must return to zero after them. The tests share no files, as each makes its own temporary
 * folder, but the instance count and the profiler hook are process-wide.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "MVFFmpegDecoderTestSupport.h"
#include "foundation/MVStartupProfiler.h"
#include "media/MVFFmpegDecoderSupport.h"

extern "C" {
#include <libavutil/error.h>
}

using namespace MVDecoderTest;

namespace {

// A 6-channel float WAV without a channel mask whose channels hold the DC values 0.1 ... 0.6.
std::filesystem::path writeSixChannelDC(const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / "six.wav";
    std::vector<float> samples;
    // 4800 frames are 0.1 s at 48 kHz. Constant channel values make the expected mix the same in
    // every frame, so one pair of numbers checks the whole file.
    for (int frame = 0; frame < 4800; ++frame) {
        for (int channel = 0; channel < 6; ++channel) {
            samples.push_back(0.1f * static_cast<float>(channel + 1));
        }
    }
    MVTest::writeWavFile(file, samples, 6, 48000, true);
    return file;
}

// Interleaved float noise, distinct per channel, reproducible.
std::vector<float> noise(int frames, int channels, uint32_t seed)
{
    std::vector<float> samples;
    uint32_t state = seed;
    for (int index = 0; index < frames * channels; ++index) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly. Dividing by 2^24 gives 0 up to just under 1,
        // which is then stretched to about -0.8 to 0.8, inside full scale: a state of 2^31 gives
        // 0.5 and so 0.0.
        samples.push_back(static_cast<float>(state >> 8) / 16777216.0f * 1.6f - 0.8f);
    }
    return samples;
}

void expectAllFrames(const std::vector<float>& samples, float left, float right, double tolerance)
{
    // Without this, a decode that produced nothing would pass, since the loop below would not run.
    ASSERT_FALSE(samples.empty());
    // Steps through left and right pairs; index + 1 keeps the right sample in range.
    for (size_t index = 0; index + 1 < samples.size(); index += 2) {
        ASSERT_NEAR(samples[index], left, tolerance) << "frame " << index / 2;
        ASSERT_NEAR(samples[index + 1], right, tolerance) << "frame " << index / 2;
    }
}

} // namespace

TEST(MVFFmpegDecoderOpen, SixChannelsWithoutLayoutTakeTheLegacyStereoMix)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    const auto file = writeSixChannelDC(folder);
    auto decoder = openOrFail(file, stereoContract());
    // openOrFail has already recorded the failure when it returns null; this stops the test before
    // the pointer is used.
    ASSERT_TRUE(decoder);
    // With neither a channel mask nor preferred keys the channels get numbered names, counted from
    // 1.
    EXPECT_EQ(decoder->sourceChannelRoleKeys(), (std::vector<std::string>{"CH1", "CH2", "CH3", "CH4", "CH5", "CH6"}));
    EXPECT_EQ(decoder->outputChannels(), 2);
    EXPECT_EQ(decoder->outputSampleRate(), 48000);
    EXPECT_EQ(decoder->outputChannelRoleKeys(), (std::vector<std::string>{"L", "R"}));
    const Decoded decoded = decodeAll(*decoder);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.frames, 4800u);
    // Left 1, 0, 1/8 x 4; right 0, 1, 1/8 x 4.
    expectAllFrames(decoded.samples, 0.325f, 0.425f, 1e-6);
}

TEST(MVFFmpegDecoderOpen, PreferredKeysNameTheSourceAndSteerTheLegacyMix)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    const auto file = writeSixChannelDC(folder);
    auto decoder = openOrFail(file, stereoContract({"L", "R", "C", "LFE", "LS", "RS"}));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->sourceChannelRoleKeys(), (std::vector<std::string>{"L", "R", "C", "LFE", "LS", "RS"}));
    const Decoded decoded = decodeAll(*decoder);
    ASSERT_TRUE(decoded.ok);
    // The pair fits weights of 1 for the own side, 0.7071 for C, 0.5 for LFE and 0.7071 for the
    // own surround, all scaled by 2 / 2.9142. Left: (0.1 + 0.2121 + 0.2 + 0.3536) * 0.6863 =
    // 0.5941. Right: (0.2 + 0.2121 + 0.2 + 0.4243) * 0.6863 = 0.7113.
    expectAllFrames(decoded.samples, 0.594113f, 0.711270f, 1e-5);
}

TEST(MVFFmpegDecoderOpen, SourceLayoutModeIsBitIdenticalToTheInput)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    const std::filesystem::path file = folder / "six-noise.wav";
    const std::vector<float> input = noise(9600, 6, 7);
    MVTest::writeWavFile(file, input, 6, 48000, true);
    auto decoder = openOrFail(file, sourceLayoutContract());
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->outputChannels(), 6);
    // The contract names no target keys, so the source keys must come through in the same order.
    EXPECT_EQ(decoder->outputChannelRoleKeys(), decoder->sourceChannelRoleKeys());
    const Decoded decoded = decodeAll(*decoder);
    ASSERT_TRUE(decoded.ok);
    // The sizes must agree before memcmp, which would otherwise read past the shorter buffer.
    ASSERT_EQ(decoded.samples.size(), input.size());
    // Comparing bytes is stricter than comparing floats: even a change from 0.0 to -0.0 would
    // show. The file is already at the output rate of 48 kHz, so no resampling can alter a sample.
    EXPECT_EQ(std::memcmp(decoded.samples.data(), input.data(), input.size() * sizeof(float)), 0);
}

TEST(MVFFmpegDecoderOpen, FiveOneWithNativeLayoutMatchesTheCommandLineStereoDownmix)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    const std::filesystem::path file = folder / "surround.flac";
    // The six channels are different blends of a tone and seeded noise, so a swapped or wrongly
    // weighted channel changes the mix. At 44.1 kHz the file also has to be resampled to 48 kHz.
    makeMedia({"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=2", "-f", "lavfi", "-i",
        "anoisesrc=sample_rate=44100:duration=2:amplitude=0.3:seed=3", "-filter_complex",
        "[0][1]amerge=inputs=2,pan=5.1|c0=c0|c1=c1|c2=0.5*c0|c3=0.4*c1|c4=0.3*c0+0.2*c1|c5=0.6*c1[out]", "-map",
        "[out]", "-c:a", "flac", file.string()});
    auto decoder = openOrFail(file, stereoContract());
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->sourceChannelRoleKeys(), (std::vector<std::string>{"L", "R", "C", "LFE", "LS", "RS"}));
    const Decoded decoded = decodeAll(*decoder);
    ASSERT_TRUE(decoded.ok);
    // Both sides decode the same FLAC file, so the rounding done by its encoder cancels out and
    // only the downmix and the resampling are compared.
    const std::vector<float> reference = ffmpegReference(file, {"-ac", "2"});
    // Equal lengths also show that the samples held back by the resampler are delivered at the
    // end.
    ASSERT_EQ(decoded.samples.size(), reference.size());
    for (size_t index = 0; index < reference.size(); ++index) {
        ASSERT_NEAR(decoded.samples[index], reference[index], 1e-6) << "sample " << index;
    }
}

TEST(MVFFmpegDecoderOpen, AmbisonicStereoTakesTheFoldTheResamplerCannotDo)
{
    const MVTest::ProcessResult encoders = MVTest::runProcess({"ffmpeg", "-hide_banner", "-encoders"});
    // Whether libopus is present depends on how the installed ffmpeg was built, so its absence
    // skips the test instead of failing it.
    if (encoders.standardOutput.find("libopus") == std::string::npos) {
        GTEST_SKIP() << "ffmpeg has no Opus encoder for an ambisonic file";
    }
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    const std::filesystem::path file = folder / "ambisonic.ogg";
    // First order: W 0.5, Y 0.25, Z and X silent.
    makeMedia({"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*1000*t)|0.25*sin(2*PI*1000*t)|0|0:c=ambisonic 1:s=48000:d=1",
        "-c:a", "libopus", "-mapping_family", "2", "-b:a", "256k", file.string()});
    auto decoder = openOrFail(file, stereoContract());
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->sourceChannelRoleKeys(), (std::vector<std::string>{"ACN0", "ACN1", "ACN2", "ACN3"}));
    const Decoded decoded = decodeAll(*decoder);
    ASSERT_TRUE(decoded.ok) << decoded.error.debugDescription();
    // Left g (W + Y), right g (W - Y), in phase.
    float left = 0.0f;
    float right = 0.0f;
    double product = 0.0;
    // Leaves out 9600 frames, 0.2 s, at each end, where a lossy codec starts and stops. The
    // subtraction is unsigned and relies on the decoded second of audio being longer than the part
    // cut off.
    for (size_t index = 2 * 9600; index + 1 < decoded.samples.size() - 2 * 9600; index += 2) {
        left = std::max(left, std::fabs(decoded.samples[index]));
        right = std::max(right, std::fabs(decoded.samples[index + 1]));
        // Peaks taken with fabs lose the sign, so the summed products record whether both sides
        // swing the same way.
        product += decoded.samples[index] * decoded.samples[index + 1];
    }
    // Expected peaks are 0.7071 * (0.5 + 0.25) = 0.530 on the left and 0.7071 * (0.5 - 0.25) =
    // 0.177 on the right. The tolerance of 0.03 leaves room for Opus being lossy.
    EXPECT_NEAR(left, 0.7071f * 0.75f, 0.03f);
    EXPECT_NEAR(right, 0.7071f * 0.25f, 0.03f);
    EXPECT_GT(product, 0.0);
}

TEST(MVFFmpegDecoderOpen, IXMLTrackNamesNameTheChannelsOfAWavWithoutLayout)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    const auto file = writeSixChannelDC(folder);
    // Append an iXML chunk naming the tracks, and grow the RIFF size to match.
    std::string xml = "<BWFXML><TRACK_LIST><TRACK_COUNT>6</TRACK_COUNT>";
    const char* names[] = {"L", "R", "C", "LFE", "Ls", "Rs"};
    for (int track = 0; track < 6; ++track) {
        xml += "<TRACK><CHANNEL_INDEX>" + std::to_string(track + 1) + "</CHANNEL_INDEX><INTERLEAVE_INDEX>"
            + std::to_string(track + 1) + "</INTERLEAVE_INDEX><NAME>" + names[track] + "</NAME></TRACK>";
    }
    xml += "</TRACK_LIST></BWFXML>";
    // RIFF chunks start on even offsets. The padding space is added before the size is written, so
    // it counts as part of the text and no separate pad byte is needed.
    if (xml.size() % 2 == 1) {
        xml += ' ';
    }
    std::vector<uint8_t> bytes = MVTest::readFileBytes(file);
    // RIFF numbers are little-endian, so the lowest byte goes first: 0x1234 becomes 34 12 00 00.
    const auto put32 = [&](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
    };
    bytes.insert(bytes.end(), {'i', 'X', 'M', 'L'});
    put32(static_cast<uint32_t>(xml.size()));
    bytes.insert(bytes.end(), xml.begin(), xml.end());
    // The RIFF size leaves out the first 8 bytes, which are the tag and the size field itself. It
    // has to be computed after the chunk is appended.
    const uint32_t riffSize = static_cast<uint32_t>(bytes.size() - 8);
    for (int index = 0; index < 4; ++index) {
        // Overwrites the size field at offsets 4 to 7 in place.
        bytes[4 + static_cast<size_t>(index)] = static_cast<uint8_t>(riffSize >> (8 * index));
    }
    MVTest::writeFileBytes(file, bytes);

    auto decoder = openOrFail(file, stereoContract());
    ASSERT_TRUE(decoder);
    // The chunk says Ls and Rs while the decoder reports LS and RS, so track names are brought to
    // the decoder's own key spelling.
    EXPECT_EQ(decoder->sourceChannelRoleKeys(), (std::vector<std::string>{"L", "R", "C", "LFE", "LS", "RS"}));
    const Decoded decoded = decodeAll(*decoder);
    ASSERT_TRUE(decoded.ok);
    // The appended chunk follows the audio data and must not be decoded as extra frames.
    EXPECT_EQ(decoded.frames, 4800u);
    // The same result as with preferred keys in the contract: names read from the file steer the
    // mix in the same way.
    expectAllFrames(decoded.samples, 0.594113f, 0.711270f, 1e-5);
}

TEST(MVFFmpegDecoderOpen, SevenOneInSourceLayoutModeKeepsItsOrderAndKeys)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    const std::filesystem::path file = folder / "seven.wav";
    // Each channel is the same tone at its own level, from 0.1 to 0.8, so any reordering would
    // change the samples.
    makeMedia({"-f", "lavfi", "-i", "sine=duration=0.2", "-af",
        "pan=7.1|c0=0.1*c0|c1=0.2*c0|c2=0.3*c0|c3=0.4*c0|c4=0.5*c0|c5=0.6*c0|c6=0.7*c0|c7=0.8*c0", "-c:a", "pcm_f32le",
        file.string()});
    auto decoder = openOrFail(file, sourceLayoutContract());
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->outputChannels(), 8);
    EXPECT_EQ(decoder->outputChannelRoleKeys(), decoder->sourceChannelRoleKeys());
    EXPECT_EQ(decoder->sourceChannelRoleKeys().size(), 8u);
    const Decoded decoded = decodeAll(*decoder);
    ASSERT_TRUE(decoded.ok);
    // No extra arguments, so the reference keeps all eight channels.
    const std::vector<float> reference = ffmpegReference(file, {});
    ASSERT_EQ(decoded.samples.size(), reference.size());
    // Demands the very same bits as the command line, although the values pass through the pan
    // filter and, for a source that is not at 48 kHz, the resampler.
    EXPECT_EQ(std::memcmp(decoded.samples.data(), reference.data(), reference.size() * sizeof(float)), 0);
}

TEST(MVFFmpegDecoderOpen, SelectedChannelModePicksOneSourceChannelExactly)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    const std::filesystem::path file = folder / "four.wav";
    const std::vector<float> input = noise(4800, 4, 11);
    MVTest::writeWavFile(file, input, 4, 48000, true);

    auto decoder = openOrFail(file, channelContract(2));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->outputChannels(), 1);
    EXPECT_EQ(decoder->outputChannelRoleKeys(), (std::vector<std::string>{"M"}));
    const Decoded decoded = decodeAll(*decoder);
    ASSERT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.samples.size(), 4800u);
    for (size_t frame = 0; frame < 4800; ++frame) {
        // Input is interleaved by four, so channel 2 of frame 10 is sample 10 * 4 + 2 = 42. A
        // bit-exact match rules out any gain or any leak from the neighbouring channels.
        ASSERT_EQ(std::memcmp(&decoded.samples[frame], &input[frame * 4 + 2], sizeof(float)), 0) << frame;
    }

    // Without target keys the channel keeps its source key.
    auto keyed = openOrFail(file, channelContract(1, {}));
    ASSERT_TRUE(keyed);
    // The index counts from 0 and the numbered keys from 1, so index 1 is CH2.
    EXPECT_EQ(keyed->outputChannelRoleKeys(), (std::vector<std::string>{"CH2"}));
}

TEST(MVFFmpegDecoderOpen, ChannelIndexOutsideTheSourceIsRefused)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    const std::filesystem::path file = folder / "four.wav";
    MVTest::writeWavFile(file, noise(480, 4, 1), 4, 48000, true);
    // Four channels allow indices 0 to 3, so 4 and -1 are the nearest values outside. The constant
    // for no selection is refused too when a channel must be picked, and the last contract shows
    // that a stray index of 9 is refused even in stereo mode.
    for (const auto& contract :
        {channelContract(4), channelContract(-1), channelContract(MVAudioNoSelectedChannelIndex),
            MVAudioDecodeContract::create(MVAudioOutputModeStereo, 9, {"L", "R"}, {}, 1, false)}) {
        auto opened = MVFFmpegDecoder::create(file, contract);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().domain, "com.morvane.ffmpeg");
        // The decoder's own refusals carry a plain positive 22, while failures that come from
        // FFmpeg carry its AVERROR values, as other tests here check.
        EXPECT_EQ(opened.error().code, 22);
        EXPECT_EQ(opened.error().localizedDescription, "RuvuVAR 轨道索引超出范围。");
    }
}

TEST(MVFFmpegDecoderOpen, ContractAskingForMoreChannelsThanTheOutputLayoutIsRefused)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    const std::filesystem::path file = folder / "four.wav";
    MVTest::writeWavFile(file, noise(480, 4, 1), 4, 48000, true);
    // Three target keys for two output channels, then two keys for the single picked channel: a
    // surplus key would have no channel to name.
    const auto threeStereoKeys = MVAudioDecodeContract::create(
        MVAudioOutputModeStereo, MVAudioNoSelectedChannelIndex, {"L", "R", "C"}, {}, 1, false);
    const auto twoPickKeys = channelContract(0, {"M", "C"});
    for (const auto& contract : {threeStereoKeys, twoPickKeys}) {
        auto opened = MVFFmpegDecoder::create(file, contract);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().domain, "com.morvane.ffmpeg");
        EXPECT_EQ(opened.error().code, 22);
    }
}

TEST(MVFFmpegDecoderOpen, StereoFileKeepsItsKeysAndPassesThrough)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    const std::filesystem::path file = folder / "stereo.wav";
    const std::vector<float> input = noise(4800, 2, 5);
    MVTest::writeWavFile(file, input, 2, 48000, true);
    auto decoder = openOrFail(file, stereoContract());
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->outputChannelRoleKeys(), (std::vector<std::string>{"L", "R"}));
    // 4800 frames / 48000 Hz = 0.1 s.
    EXPECT_NEAR(decoder->duration(), 0.1, 1e-9);
    const Decoded decoded = decodeAll(*decoder);
    ASSERT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.samples.size(), input.size());
    EXPECT_EQ(std::memcmp(decoded.samples.data(), input.data(), input.size() * sizeof(float)), 0);
}

TEST(MVFFmpegDecoderOpen, DisplayNameIsTheTitleTagElseTheFileName)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    const std::filesystem::path tagged = folder / "tagged.flac";
    const std::filesystem::path plain = folder / "plain name.flac";
    // The spaces around the title check that tags are trimmed before they are shown.
    makeMedia({"-f", "lavfi", "-i", "sine=duration=0.2", "-metadata", "title=  夜曲 ", tagged.string()});
    makeMedia({"-f", "lavfi", "-i", "sine=duration=0.2", plain.string()});
    auto first = openOrFail(tagged, stereoContract());
    auto second = openOrFail(plain, stereoContract());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->displayName(), "夜曲");
    EXPECT_EQ(second->displayName(), "plain name.flac");
}

TEST(MVFFmpegDecoderOpen, FileNamesWithColonsOpenAsLocalFiles)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    // FFmpeg reads text before a colon as a protocol name, so this file name would look like a web
    // address if it were handed over as it stands.
    const std::filesystem::path file = folder / "http:take 1.wav";
    MVTest::writeWavFile(file, noise(480, 2, 1), 2, 48000, true);
    auto decoder = openOrFail(file, stereoContract());
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->displayName(), "http:take 1.wav");
}

TEST(MVFFmpegDecoderOpen, OpensFileURLsOnly)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    const std::filesystem::path file = folder / "stereo.wav";
    MVTest::writeWavFile(file, noise(480, 2, 1), 2, 48000, true);
    auto local = MVFFmpegDecoder::create(MVURL::fileURLWithPath(file.string()), stereoContract());
    ASSERT_TRUE(local.ok()) << local.error().debugDescription();
    EXPECT_EQ(local.value()->displayName(), "stereo.wav");
    // A well-formed address, so the refusal is about the scheme and not about parsing; .invalid is
    // reserved and never resolves.
    const auto remote = MVURL::URLWithString("https://example.invalid/a.mp3");
    ASSERT_TRUE(remote);
    auto refused = MVFFmpegDecoder::create(*remote, stereoContract());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, AVERROR_PROTOCOL_NOT_FOUND);
    // rfind with start position 0 is a prefix test. The detail in the brackets is FFmpeg's text
    // and is left out of the comparison.
    EXPECT_EQ(refused.error().localizedDescription.rfind("FFmpeg 无法打开这个文件。（", 0), 0u);
}

TEST(MVFFmpegDecoderOpen, FailuresCarryTheirMessagesAndCodes)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    // The file does not exist either, yet the error names the contract: the contract is looked at
    // before the file.
    auto missingContract = MVFFmpegDecoder::create(folder / "x.wav", nullptr);
    ASSERT_FALSE(missingContract.ok());
    EXPECT_EQ(missingContract.error(), MVError("com.morvane.ffmpeg", 22, "缺少音频解码契约。"));

    auto missingFile = MVFFmpegDecoder::create(folder / "absent.wav", stereoContract());
    ASSERT_FALSE(missingFile.ok());
    // AVERROR turns the system's errno value into FFmpeg's negative form.
    EXPECT_EQ(missingFile.error().code, AVERROR(ENOENT));
    EXPECT_EQ(missingFile.error().localizedDescription, "FFmpeg 无法打开这个文件。（No such file or directory）");

    const std::filesystem::path video = folder / "video.mkv";
    // A valid file that opens without trouble, so the failure comes from looking for an audio
    // stream in it.
    makeMedia({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=0.5", "-c:v", "ffv1", video.string()});
    auto videoOnly = MVFFmpegDecoder::create(video, stereoContract());
    ASSERT_FALSE(videoOnly.ok());
    EXPECT_EQ(videoOnly.error().domain, "com.morvane.ffmpeg");
    EXPECT_EQ(videoOnly.error().code, AVERROR_STREAM_NOT_FOUND);
    EXPECT_EQ(videoOnly.error().localizedDescription, "没有找到可播放的音频流。（Stream not found）");
}

TEST(MVFFmpegDecoderOpen, LiveInstanceCountReturnsToZeroAfterFailedOpens)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    const std::filesystem::path text = folder / "notes.wav";
    MVTest::writeFileText(text, "not audio at all");
    const std::filesystem::path four = folder / "four.wav";
    MVTest::writeWavFile(four, noise(480, 4, 1), 4, 48000, true);
    // Holds only if no other test in the process leaves a decoder alive.
    EXPECT_EQ(MVFFmpegDecoder::liveInstanceCount(), 0u);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Takes turns through three depths of failure: no file, a file that is not audio, and a
        // readable file whose channel index is out of range. A hundred rounds let a leak on any of
        // these paths add up in the count.
        const auto opened = attempt % 3 == 0 ? MVFFmpegDecoder::create(folder / "absent.flac", stereoContract())
            : attempt % 3 == 1               ? MVFFmpegDecoder::create(text, stereoContract())
                                             : MVFFmpegDecoder::create(four, channelContract(7));
        ASSERT_FALSE(opened.ok());
    }
    EXPECT_EQ(MVFFmpegDecoder::liveInstanceCount(), 0u);
    {
        // The inner block ends the decoder's life before the next count, so that one sees the
        // destructor's effect.
        auto open = openOrFail(four, stereoContract());
        EXPECT_EQ(MVFFmpegDecoder::liveInstanceCount(), 1u);
    }
    EXPECT_EQ(MVFFmpegDecoder::liveInstanceCount(), 0u);
}

TEST(MVFFmpegDecoderOpen, RegisteredProfilerTimesTheFourOpenStepsInOrder)
{
    const auto folder = MVTest::makeTemporaryDirectory("decoder");
    const std::filesystem::path file = folder / "stereo.wav";
    MVTest::writeWavFile(file, noise(480, 2, 1), 2, 48000, true);
    // Static storage lets the hook below reach the list without a capture.
    static std::vector<std::string> events;
    events.clear(); // again in a repeated run
    const MVStartupProfilerMeasureFunction previous = MVStartupProfilerMeasureHook();
    MVStartupProfilerRegisterMeasureHook([](const std::string& name, const std::function<void()>& block) {
        events.push_back(name);
        // The hook has to run the step itself, so that the name is recorded before the work is
        // done.
        block();
    });
    auto decoder = openOrFail(file, stereoContract());
    // Put back before anything is checked, so that the recording hook does not see later opens.
    MVStartupProfilerRegisterMeasureHook(previous);
    EXPECT_TRUE(decoder);
    // Comparing the whole list also catches a step that is timed twice or an additional one.
    EXPECT_EQ(events,
        (std::vector<std::string>{"MVFFmpegDecoder.openURL.avformatOpenInput",
            "MVFFmpegDecoder.openURL.avformatFindStreamInfo", "MVFFmpegDecoder.openURL.avcodecOpen",
            "MVFFmpegDecoder.openURL.swrInit"}));
}
