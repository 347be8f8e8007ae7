/*
 * Builds small audio files at run time in temporary folders, probes them through MVFFmpegDecoder
 * and compares the reported facts with expected ones. The expected values come from ffprobe's
 * reading of the same file, from constants that follow from how the file was made, or from an
 * earlier probe of the same file. One test skips files and calls the bit depth rule directly on
 * hand-filled codec parameters. The later tests look at behaviour rather than facts: errors
 * returned as values, file descriptors released, damaged input survived and parallel probes
 * agreeing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "MVFileProbeTestSupport.h"
#include "MVMIDITestFiles.h"
#include "media/MVFFmpegBitDepth.h"
#include "media/MVFFmpegDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/samplefmt.h>
}

using namespace MVProbeTest;

namespace {

// A failed probe is recorded with EXPECT, which does not stop the calling test, and null is
// returned. A new caller should therefore assert the pointer before using it, as most facts are
// read straight through it.
std::shared_ptr<const MVFFmpegAudioFileInfo> probeOrFail(const std::filesystem::path& file)
{
    auto info = MVFFmpegDecoder::audioFileInfoForURL(file);
    // The streamed message is evaluated only when the expectation fails, so error() is not asked
    // of a successful result.
    EXPECT_TRUE(info.ok()) << file << ": " << info.error().debugDescription();
    return info.ok() ? info.value() : nullptr;
}

// ffprobe's JSON writes rates as strings and the channel count as a number, so both forms are
// read: "48000" and 48000 give the same value. Anything else, such as the null of an absent key,
// counts as 0.
int64_t jsonInteger(const nlohmann::json& value)
{
    if (value.is_string()) {
        return std::stoll(value.get<std::string>());
    }
    return value.is_number() ? value.get<int64_t>() : 0;
}

// Only the string form is read, because ffprobe prints durations as quoted decimals such as
// "1.500000". A JSON number would give 0 here, unlike in jsonInteger.
double jsonDouble(const nlohmann::json& value)
{
    return value.is_string() ? std::stod(value.get<std::string>()) : 0.0;
}

// In the cases below kind is 1 for integer samples and 2 for floating point. The lossy codecs have
// no meaningful sample depth, so both fields are 0 for them.
struct Expected {
    int64_t bitDepth;
    int64_t kind;
};

} // namespace

// Every generated format beside ffprobe's reading of the same file.
TEST(MVFFmpegFileProbe, TechnicalFactsEqualFFprobe)
{
    const auto folder = MVTest::makeTemporaryDirectory("probe-ffprobe");
    const std::string sine = "sine=frequency=440:sample_rate=48000:duration=1.5";
    // One expression per channel of the 5.1 layout: tones in the first two and silence in the
    // other four. Their number has to match the layout given by c=5.1.
    const std::string surround = "aevalsrc=0.1*sin(440*2*PI*t)|0.1*sin(550*2*PI*t)|0|0|0|0:s=48000:d=1:c=5.1";

    struct Case {
        std::string name;
        Expected expected;
    };
    std::vector<Case> cases;
    // Writing the file and recording its expectation happen in one call, so the comparison loop
    // below cannot meet one without the other.
    auto wave = [&](const std::string& name, int bits, bool floating, bool extensible, Expected expected) {
        WaveSpec spec;
        spec.bits = bits;
        spec.floatingPoint = floating;
        spec.extensible = extensible;
        // Mask 3 is the front-left bit 1 plus the front-right bit 2 of an extensible WAV header.
        // The role keys of ext-s24.wav are later expected to be L and R.
        spec.channelMask = 3;
        spec.seconds = 1.25;
        writeWave(folder / name, spec);
        cases.push_back({name, expected});
    };
    wave("plain-s16.wav", 16, false, false, {16, 1});
    wave("plain-s24.wav", 24, false, false, {24, 1});
    wave("plain-f32.wav", 32, true, false, {32, 2});
    wave("ext-s16.wav", 16, false, true, {16, 1});
    wave("ext-s24.wav", 24, false, true, {24, 1});
    wave("ext-f32.wav", 32, true, true, {32, 2});

    // The output path is appended after the caller's arguments because ffmpeg applies options to
    // the file that follows them.
    auto encoded = [&](const std::string& name, const std::vector<std::string>& arguments, Expected expected) {
        std::vector<std::string> all = arguments;
        all.push_back((folder / name).string());
        makeMedia(all);
        cases.push_back({name, expected});
    };
    encoded("s16.flac", {"-f", "lavfi", "-i", sine, "-c:a", "flac", "-sample_fmt", "s16"}, {16, 1});
    // FFmpeg's FLAC encoder takes 24-bit audio in 32-bit samples. The expected depth is 24, so a
    // probe that took the width of the sample format would fail with 32.
    encoded("s24.flac", {"-f", "lavfi", "-i", sine, "-c:a", "flac", "-sample_fmt", "s32"}, {24, 1});
    encoded("a.mp3", {"-f", "lavfi", "-i", sine, "-c:a", "libmp3lame", "-b:a", "128k"}, {0, 0});
    encoded("a.m4a", {"-f", "lavfi", "-i", sine, "-c:a", "aac", "-b:a", "96k"}, {0, 0});
    encoded("a.opus", {"-f", "lavfi", "-i", sine, "-c:a", "libopus", "-b:a", "64k"}, {0, 0});
    encoded("surround.ac3", {"-f", "lavfi", "-i", surround, "-c:a", "ac3", "-b:a", "384k"}, {0, 0});
    encoded("surround.ec3", {"-f", "lavfi", "-i", surround, "-c:a", "eac3", "-b:a", "384k", "-f", "eac3"}, {0, 0});
    encoded("a.mka", {"-f", "lavfi", "-i", sine, "-c:a", "flac"}, {16, 1});
    // The file holds a video track beside the audio, so the reported codec, rates and duration
    // must belong to the audio stream and not simply to a stream found first.
    encoded("video.mp4",
        {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1.5", "-f", "lavfi", "-i", sine, "-c:v", "mpeg4",
            "-c:a", "aac", "-shortest"},
        {0, 0});

    for (const Case& c : cases) {
        // The trace adds the file name to failures inside the loop, which would otherwise look
        // alike for all cases.
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = folder / c.name;
        const auto info = probeOrFail(file);
        ASSERT_TRUE(info);
        const nlohmann::json reference = ffprobe(file);
        ASSERT_TRUE(reference.is_object());
        // The value stays null when ffprobe lists no audio stream, and the is_object assertion
        // after the search catches that before fields are read.
        nlohmann::json audio;
        for (const auto& stream : reference["streams"]) {
            if (stream.value("codec_type", "") == "audio") {
                audio = stream;
                break;
            }
        }
        ASSERT_TRUE(audio.is_object());
        const nlohmann::json& format = reference["format"];

        EXPECT_EQ(info->codecName(), audio["codec_name"].get<std::string>());
        EXPECT_EQ(info->formatName(), format["format_name"].get<std::string>());
        EXPECT_EQ(info->formatLongName(), format["format_long_name"].get<std::string>());
        EXPECT_EQ(info->sampleRate(), jsonInteger(audio["sample_rate"]));
        EXPECT_EQ(info->channelCount(), jsonInteger(audio["channels"]));
        // ffprobe leaves bit_rate out of a stream that states none. The container's rate is then
        // the reference, so the decoder is held to the same fallback.
        const int64_t bitRate
            = audio.contains("bit_rate") ? jsonInteger(audio["bit_rate"]) : jsonInteger(format["bit_rate"]);
        EXPECT_EQ(info->bitRate(), bitRate);
        // A stream duration that is absent or zero gives way to the container's. The tolerance of
        // 1e-6 matches the six decimals that ffprobe prints.
        const double duration = audio.contains("duration") && jsonDouble(audio["duration"]) > 0
            ? jsonDouble(audio["duration"])
            : jsonDouble(format["duration"]);
        EXPECT_NEAR(info->duration(), duration, 1e-6);
        EXPECT_EQ(info->bitDepth(), c.expected.bitDepth);
        EXPECT_EQ(info->bitDepthKind(), c.expected.kind);
        EXPECT_FALSE(info->isRuvuVARCandidate());
        // A detection result is present for these files, whatever it says. The MIDI test below
        // expects null instead.
        EXPECT_TRUE(info->recordingDeviceDetection());
    }

    // Display names of the same files.
    auto displayName = [&](const std::string& name) { return probeOrFail(folder / name)->formatDisplayName(); };
    // FFmpeg reports one shared format name for M4A and MP4 files, so telling these two apart
    // takes more than formatName. The Dolby files show their codec's name, while a.mka shows its
    // container although it holds FLAC.
    EXPECT_EQ(displayName("a.m4a"), "M4A");
    EXPECT_EQ(displayName("a.mka"), "MKA");
    EXPECT_EQ(displayName("a.opus"), "OPUS");
    EXPECT_EQ(displayName("surround.ec3"), "E-AC-3");
    EXPECT_EQ(displayName("surround.ac3"), "AC-3");
    EXPECT_EQ(displayName("plain-s16.wav"), "WAV");
    EXPECT_EQ(displayName("video.mp4"), "MP4");

    // A standard stereo layout names its channels; the 5.1 files name six.
    EXPECT_EQ(probeOrFail(folder / "ext-s24.wav")->sourceChannelRoleKeys(), (std::vector<std::string>{"L", "R"}));
    EXPECT_EQ(probeOrFail(folder / "surround.ac3")->sourceChannelRoleKeys().size(), 6u);
}

// Calls the depth rule with one parameters object that is changed from case to case. Fields set
// for an earlier case stay set, so a case added in the middle can alter those after it.
TEST(MVFFmpegFileProbe, BitDepthRules)
{
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    ASSERT_NE(parameters, nullptr);
    parameters->codec_id = AV_CODEC_ID_PCM_S24LE;
    // No stated depth: estimated from the bit rate.
    MVFFmpegResolvedBitDepth depth = MVFFmpegResolvedBitDepthForStream(parameters, "pcm_s24le", 48000, 2, 2304000);
    // The bit rate divided by rate times channels gives the estimate: 2304000 / (48000 * 2) = 24.
    EXPECT_EQ(depth.bitDepth, 24);
    EXPECT_EQ(depth.kind, 1);
    // An estimate more than 0.2 from a whole number gives nothing.
    depth = MVFFmpegResolvedBitDepthForStream(parameters, "pcm_s24le", 48000, 2, 2330000);
    // Here 2330000 / 96000 is about 24.27, and 0.27 is too far from 24 to be trusted as a depth.
    EXPECT_EQ(depth.bitDepth, 0);
    EXPECT_EQ(depth.kind, 0);

    parameters->codec_id = AV_CODEC_ID_PCM_F64LE;
    parameters->format = AV_SAMPLE_FMT_DBL;
    // With a bit rate of 0 nothing can be estimated, so 64 and the floating-point kind have to
    // come from the codec or the sample format.
    depth = MVFFmpegResolvedBitDepthForStream(parameters, "pcm_f64le", 48000, 2, 0);
    EXPECT_EQ(depth.bitDepth, 64);
    EXPECT_EQ(depth.kind, 2);

    parameters->codec_id = AV_CODEC_ID_AAC;
    parameters->format = AV_SAMPLE_FMT_FLTP;
    // A lossy codec must give no depth even when the parameters state one, so these 16 bits have
    // to be ignored. The float sample format must not turn into a depth of 32 either.
    parameters->bits_per_raw_sample = 16;
    depth = MVFFmpegResolvedBitDepthForStream(parameters, "aac", 48000, 2, 128000);
    EXPECT_EQ(depth.bitDepth, 0);
    EXPECT_EQ(depth.kind, 0);
    avcodec_parameters_free(&parameters);
}

// A MIDI file holds notes and no samples, so the rate, channels and depth expected here describe
// the synthesizer's output and not anything stored in the file.
TEST(MVFFmpegFileProbe, MIDIFileHasTheSynthesizersFacts)
{
    const auto folder = MVTest::makeTemporaryDirectory("probe-midi");
    const std::filesystem::path file = folder / "tune.mid";
    // 480 ticks per quarter at 100 BPM: two quarters last 1.2 s, then the 0.12 s tail.
    MVTest::writeFileBytes(file,
        MVMIDITestFiles::file(0, 480,
            {MVMIDITestFiles::trackData({MVMIDITestFiles::tempo(0, 600000), MVMIDITestFiles::noteOn(0, 0, 60, 100),
                MVMIDITestFiles::noteOff(960, 0, 60)})}));
    const auto info = probeOrFail(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->codecName(), "SMF Synth");
    EXPECT_EQ(info->formatName(), "midi");
    EXPECT_EQ(info->formatLongName(), "Standard MIDI File");
    EXPECT_EQ(info->formatDisplayName(), "MIDI");
    EXPECT_EQ(info->sampleRate(), 48000);
    EXPECT_EQ(info->channelCount(), 2);
    EXPECT_EQ(info->sourceChannelRoleKeys(), (std::vector<std::string>{"L", "R"}));
    EXPECT_EQ(info->bitDepth(), 32);
    EXPECT_EQ(info->bitDepthKind(), 2);
    // There is no coded audio stream whose rate could be given, so the bit rate is 0 and not an
    // estimate from the file size.
    EXPECT_EQ(info->bitRate(), 0);
    EXPECT_NEAR(info->duration(), 1.32, 1e-9);
    // The tempo event gives 600000 microseconds per quarter note, and 60000000 / 600000 = 100
    // beats a minute.
    EXPECT_NEAR(info->metadataTempo(), 100.0, 1e-9);
    EXPECT_EQ(info->artist(), std::nullopt);
    EXPECT_EQ(info->recordingDeviceDetection(), nullptr);

    // A damaged MIDI file fails with the reader's error.
    const std::filesystem::path broken = folder / "broken.mid";
    // The file ends before the four-byte length of its header chunk is complete, so the reader has
    // a recognisable start but no usable header.
    MVTest::writeFileText(broken, "MThd\x00\x00");
    const auto failed = MVFFmpegDecoder::audioFileInfoForURL(broken);
    ASSERT_FALSE(failed.ok());
    EXPECT_FALSE(failed.error().localizedDescription.empty());
}

TEST(MVFFmpegFileProbe, BroadcastWaveTimecodeAndPolyphonicTracks)
{
    const auto folder = MVTest::makeTemporaryDirectory("probe-bwf");
    WaveSpec spec;
    spec.channels = 2;
    spec.bits = 24;
    spec.seconds = 10;
    // The time reference counts samples from midnight: 172800000 / 48000 = 3600 s, which is
    // 01:00:00. Adding the 10 s of audio gives the end of the expected range.
    spec.timeReference = 172800000;
    // The iXML supplies two things checked below: a track list that matches the two channels, and
    // the rate 25/1 that is shown as "25 fps".
    spec.ixml = "<BWFXML><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>"
                "<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>Boom</NAME></TRACK>"
                "<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>Lav</NAME></TRACK>"
                "</TRACK_LIST><SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE></SPEED></BWFXML>";
    spec.chnaTrackCount = 2;
    const std::filesystem::path file = folder / "take.wav";
    writeWave(file, spec);

    const auto info = probeOrFail(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->channelCount(), 2);
    EXPECT_EQ(info->bitDepth(), 24);
    // The range is written in milliseconds although a frame rate is known. The rate is reported
    // only through timecodeFrameRate.
    EXPECT_EQ(info->timecodeRange(), "01:00:00.000 → 01:00:10.000");
    EXPECT_EQ(info->timecodeFrameRate(), "25 fps");
    EXPECT_TRUE(info->isRuvuVARCandidate());
    // The file has no title tag, so its name, extension included, is shown.
    EXPECT_EQ(info->displayName(), "take.wav");

    // The same recording without chna or track list is a plain stereo file.
    WaveSpec plain;
    // A fresh spec is used instead of an edited copy, so no chunk of the recording above can carry
    // over.
    plain.channels = 2;
    writeWave(folder / "plain.wav", plain);
    EXPECT_FALSE(probeOrFail(folder / "plain.wav")->isRuvuVARCandidate());
}

TEST(MVFFmpegFileProbe, RoleKeysFromIXMLWhenTheLayoutNamesNone)
{
    const auto folder = MVTest::makeTemporaryDirectory("probe-roles");
    WaveSpec spec;
    spec.channels = 6;
    // Assigning the text gives the optional a value, which the appends through *spec.ixml below
    // depend on.
    spec.ixml = "<BWFXML><TRACK_LIST><TRACK_COUNT>6</TRACK_COUNT>";
    const char* names[] = {"Left", "Right", "Center", "LFE", "Left Surround", "Right Surround"};
    for (int index = 0; index < 6; ++index) {
        *spec.ixml += "<TRACK><CHANNEL_INDEX>" + std::to_string(index + 1) + "</CHANNEL_INDEX><INTERLEAVE_INDEX>"
            + std::to_string(index + 1) + "</INTERLEAVE_INDEX><NAME>" + names[index] + "</NAME></TRACK>";
    }
    *spec.ixml += "</TRACK_LIST></BWFXML>";
    writeWave(folder / "named.wav", spec);
    // Only the iXML is removed between the two writes. The files otherwise share one spec, so a
    // difference in role keys can come only from the track names.
    spec.ixml.reset();
    writeWave(folder / "unnamed.wav", spec);

    const auto named = probeOrFail(folder / "named.wav");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->channelCount(), 6);
    // The long track names are reduced to short keys, for example "Left Surround" to "LS", and
    // they keep the order of the channels.
    EXPECT_EQ(named->sourceChannelRoleKeys(), (std::vector<std::string>{"L", "R", "C", "LFE", "LS", "RS"}));

    const auto unnamed = probeOrFail(folder / "unnamed.wav");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->channelCount(), 6);
    EXPECT_TRUE(unnamed->sourceChannelRoleKeys().empty());
}

TEST(MVFFmpegFileProbe, TagsGiveTitleArtistTempoAndTimecode)
{
    const auto folder = MVTest::makeTemporaryDirectory("probe-tags");
    const std::string sine = "sine=frequency=440:sample_rate=48000:duration=10";
    // The file has album_artist but no artist tag, so the artist checked below shows the fallback.
    // The semicolon in the timecode marks drop-frame counting.
    makeMedia({"-f", "lavfi", "-i", sine, "-c:a", "flac", "-metadata", "title=Night Drive", "-metadata",
        "album_artist=The Band", "-metadata", "timecode=01:00:00;00", "-metadata", "timecode_rate=29.97 DF",
        (folder / "tagged.flac").string()});
    const auto tagged = probeOrFail(folder / "tagged.flac");
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->displayName(), "Night Drive");
    EXPECT_EQ(tagged->artist(), "The Band");
    // Ten seconds at 29.97 frames a second are 299.7 frames, rounded to 300, which is 10 seconds
    // of 30 counted frames. No minute boundary is crossed, so no frame numbers are dropped, and
    // the end keeps the semicolon of the start.
    EXPECT_EQ(tagged->timecodeRange(), "01:00:00;00 → 01:00:10;00");
    EXPECT_EQ(tagged->timecodeFrameRate(), "29.97 fps DF");

    // An 8-second loop suggests 120 BPM (four bars of four beats).
    WaveSpec loop;
    loop.seconds = 8.0;
    writeWave(folder / "loop.wav", loop);
    const auto looped = probeOrFail(folder / "loop.wav");
    ASSERT_TRUE(looped);
    EXPECT_DOUBLE_EQ(looped->metadataTempo(), 120.0);
    EXPECT_EQ(looped->artist(), std::nullopt);
    // Absent text is nullopt, not an empty string, so callers can tell a missing value from an
    // empty one.
    EXPECT_EQ(looped->timecodeRange(), std::nullopt);
}

TEST(MVFFmpegFileProbe, FailuresAreErrorValues)
{
    const auto folder = MVTest::makeTemporaryDirectory("probe-errors");
    const auto web = MVURL::URLWithString("https://example.com/song.mp3");
    ASSERT_TRUE(web);
    // A web address is refused with the Cocoa file error before FFmpeg's own errors come into
    // play. The artwork reader gives the same code, and an empty path gives an equal error.
    const auto notFile = MVFFmpegDecoder::audioFileInfoForURL(*web);
    ASSERT_FALSE(notFile.ok());
    EXPECT_EQ(notFile.error().domain, MVCocoaErrorDomain);
    EXPECT_EQ(notFile.error().code, 4);
    EXPECT_EQ(notFile.error().localizedDescription, "无效的音频文件路径。");
    EXPECT_EQ(MVFFmpegDecoder::embeddedArtworkDataForURL(*web).error().code, 4);
    const auto noPath = MVFFmpegDecoder::audioFileInfoForURL(std::filesystem::path());
    ASSERT_FALSE(noPath.ok());
    EXPECT_EQ(noPath.error(), notFile.error());

    const auto missing = MVFFmpegDecoder::audioFileInfoForURL(folder / "missing.wav");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().domain, "com.morvane.ffmpeg");
    // FFmpeg's error codes are negative and are passed on as they are, in a domain apart from the
    // Cocoa one.
    EXPECT_LT(missing.error().code, 0);
    // Only the start is compared, because detail follows after the opening bracket.
    EXPECT_TRUE(missing.error().localizedDescription.starts_with("FFmpeg 无法打开这个文件。（"));

    makeMedia({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=5:duration=1", "-c:v", "mpeg4",
        (folder / "silent-film.mp4").string()});
    // Counted after the film is made and just before the probe. This failure comes once the file
    // has been opened, so it shows that the early exit also closes the file.
    const size_t before = openDescriptorCount();
    const auto noAudio = MVFFmpegDecoder::audioFileInfoForURL(folder / "silent-film.mp4");
    ASSERT_FALSE(noAudio.ok());
    EXPECT_EQ(noAudio.error().code, AVERROR_STREAM_NOT_FOUND);
    EXPECT_TRUE(noAudio.error().localizedDescription.starts_with("没有找到可播放的音频流。"));
    EXPECT_EQ(openDescriptorCount(), before);

    // The name says WAV but the content does not, so the extension alone must not make the probe
    // succeed.
    MVTest::writeFileText(folder / "noise.wav", std::string(4000, 'x'));
    const auto garbage = MVFFmpegDecoder::audioFileInfoForURL(folder / "noise.wav");
    EXPECT_FALSE(garbage.ok());
}

// Runs 500 rounds of two successful probes and compares the number of open descriptors before and
// after. A single descriptor lost per call would show as hundreds, and one lost on a rarer path
// would still show.
TEST(MVFFmpegFileProbe, ThousandProbesLeaveNoDescriptorOpen)
{
    const auto folder = MVTest::makeTemporaryDirectory("probe-descriptors");
    WaveSpec spec;
    spec.ixml = "<BWFXML><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT></TRACK_LIST></BWFXML>";
    writeWave(folder / "a.wav", spec);
    const Bytes png = makePNG(folder / "cover.png", "red");
    makeMedia({"-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "flac", (folder / "plain.flac").string()});
    // Block type 6 is FLAC's PICTURE block and picture type 3 is the front cover. The block gives
    // the artwork read in the loop something to find.
    MVTest::writeFileBytes(
        folder / "b.flac", flacWithBlocks(MVTest::readFileBytes(folder / "plain.flac"), {{6, pictureBody(3, png)}}));
    // Warm up FFmpeg's one-time state before counting.
    ASSERT_TRUE(MVFFmpegDecoder::audioFileInfoForURL(folder / "a.wav").ok());
    const size_t before = openDescriptorCount();
    for (int round = 0; round < 500; ++round) {
        ASSERT_TRUE(MVFFmpegDecoder::audioFileInfoForURL(folder / "a.wav").ok());
        ASSERT_TRUE(MVFFmpegDecoder::audioFileInfoForURL(folder / "b.flac").ok());
        // The artwork read and the failing probe run on every tenth round, 50 times each, which
        // covers their paths at less cost.
        if (round % 10 == 0) {
            ASSERT_TRUE(MVFFmpegDecoder::embeddedArtworkDataForURL(folder / "b.flac").ok());
            ASSERT_FALSE(MVFFmpegDecoder::audioFileInfoForURL(folder / "missing.wav").ok());
        }
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

// Truncated and bit-flipped copies of every kind of file: each probe and artwork read gives a
// value or an error, and the sanitizers see nothing.
TEST(MVFFmpegFileProbe, DamagedFilesNeverCrash)
{
    const auto folder = MVTest::makeTemporaryDirectory("probe-damaged");
    const std::string sine = "sine=frequency=440:sample_rate=44100:duration=0.5";
    const Bytes png = makePNG(folder / "cover.png", "green");
    makeMedia({"-f", "lavfi", "-i", sine, "-c:a", "flac", (folder / "plain.flac").string()});
    // Both -map options are needed to carry the audio and the picture into one output, and the
    // picture is copied without encoding it again.
    makeMedia({"-f", "lavfi", "-i", sine, "-i", (folder / "cover.png").string(), "-map", "0", "-map", "1", "-c:a",
        "libmp3lame", "-c:v", "copy", "-id3v2_version", "3", (folder / "cover.mp3").string()});
    makeMedia({"-f", "lavfi", "-i", sine, "-i", (folder / "cover.png").string(), "-map", "0", "-map", "1", "-c:a",
        "aac", "-c:v", "copy", "-disposition:v", "attached_pic", (folder / "cover.m4a").string()});
    WaveSpec bwf;
    bwf.timeReference = 48000;
    bwf.ixml = "<BWFXML><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><NAME>Boom</NAME></TRACK></TRACK_LIST></BWFXML>";
    bwf.chnaTrackCount = 2;

    // A Vorbis comment block built by hand from little-endian 32-bit lengths: the vendor text
    // "xyz" of length 3, an entry count of 1, then one length-prefixed KEY=value entry. Each
    // length must match its text, or the intact original would already be malformed.
    Bytes comment;
    appendLE(comment, 3, 4);
    comment.insert(comment.end(), {'x', 'y', 'z'});
    appendLE(comment, 1, 4);
    const std::string coverArt = "COVERART=iVBORw0KGgo=";
    appendLE(comment, coverArt.size(), 4);
    comment.insert(comment.end(), coverArt.begin(), coverArt.end());

    // The extension is paired with intact bytes because the damaged copies are named with it. The
    // FLAC has two pictures around the comment block, and the WAV has iXML, chna and a time
    // reference, so damage can reach those readers too.
    const std::vector<std::pair<std::string, Bytes>> originals = {
        {"flac",
            flacWithBlocks(MVTest::readFileBytes(folder / "plain.flac"),
                {{6, pictureBody(0, png)}, {4, comment}, {6, pictureBody(3, png)}})},
        {"mp3", MVTest::readFileBytes(folder / "cover.mp3")},
        {"m4a", MVTest::readFileBytes(folder / "cover.m4a")},
        {"wav", waveBytes(bwf)},
        {"mid", MVMIDITestFiles::singleNote(0, 480)},
    };

    // A fixed seed makes a failure repeatable on the same toolchain. The standard fixes this
    // engine's numbers but not how uniform_int_distribution maps them, so another standard library
    // may damage other bytes.
    std::mt19937 random(20241214);
    // The counter runs on across the formats, so each variant gets its own file name.
    int index = 0;
    for (const auto& [extension, bytes] : originals) {
        std::vector<Bytes> variants;
        // The short lengths cut inside signatures and headers, and 0 gives an empty file. The last
        // three cut inside the body or drop only the final byte. A length beyond the original is
        // clamped, so a very short original yields whole copies.
        for (const size_t length : {size_t{0}, size_t{3}, size_t{4}, size_t{8}, size_t{12}, size_t{40}, size_t{60},
                 bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
            variants.emplace_back(bytes.begin(), bytes.begin() + static_cast<long>(std::min(length, bytes.size())));
        }
        // Damage is kept to the first 4096 bytes, where headers and tags are most likely to sit.
        // The original must not be empty, because head - 1 is the upper limit of the draw.
        const size_t head = std::min<size_t>(bytes.size(), 4096);
        for (int flip = 0; flip < 16; ++flip) {
            Bytes damaged = bytes;
            // The count runs 1, 2, 3, 4 and repeats over the 16 copies. Two flips may hit the same
            // bit and cancel out.
            for (int bit = 0; bit < 1 + flip % 4; ++bit) {
                const size_t at = std::uniform_int_distribution<size_t>(0, head - 1)(random);
                damaged[at] = static_cast<uint8_t>(damaged[at] ^ (1u << (random() % 8)));
            }
            variants.push_back(std::move(damaged));
        }
        // Ten truncated and sixteen flipped copies make 26 variants for each of the five formats,
        // 130 files in all.
        for (const Bytes& variant : variants) {
            const std::filesystem::path file = folder / ("damaged-" + std::to_string(index++) + "." + extension);
            MVTest::writeFileBytes(file, variant);
            const auto info = MVFFmpegDecoder::audioFileInfoForURL(file);
            // Either outcome is accepted, since a damaged file may still be readable. A NaN
            // duration fails the comparison with 0 just as a negative one does.
            if (info.ok()) {
                EXPECT_GE(info.value()->duration(), 0.0);
                EXPECT_GE(info.value()->channelCount(), 0);
            } else {
                EXPECT_FALSE(info.error().domain.empty());
            }
            // Artwork is read whether or not the probe succeeded, because that call must cope with
            // damage by itself.
            const auto artwork = MVFFmpegDecoder::embeddedArtworkDataForURL(file);
            if (!artwork.ok()) {
                EXPECT_FALSE(artwork.error().domain.empty());
            }
        }
    }
}

TEST(MVFFmpegFileProbeConcurrency, ProbesOnSeveralThreadsAgree)
{
    const auto folder = MVTest::makeTemporaryDirectory("probe-threads");
    WaveSpec spec;
    spec.seconds = 8.0;
    spec.timeReference = 96000;
    writeWave(folder / "a.wav", spec);
    makeMedia({"-f", "lavfi", "-i", "sine=duration=0.5", "-c:a", "aac", (folder / "b.m4a").string()});
    // The reference results are taken before a thread starts. The workers afterwards only read
    // them, so they need no lock.
    const auto expectedA = probeOrFail(folder / "a.wav");
    const auto expectedB = probeOrFail(folder / "b.m4a");
    ASSERT_TRUE(expectedA && expectedB);

    std::vector<std::thread> threads;
    // The workers add to an atomic counter and the one expectation is checked after joining, which
    // keeps gtest out of the threads.
    std::atomic<int> mismatches{0};
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                const auto a = MVFFmpegDecoder::audioFileInfoForURL(folder / "a.wav");
                const auto b = MVFFmpegDecoder::audioFileInfoForURL(folder / "b.m4a");
                // The two ok() checks come first, so value() is not called on a failed result. A
                // round counts at most once however many facts differ.
                if (!a.ok() || !b.ok() || a.value()->timecodeRange() != expectedA->timecodeRange()
                    || a.value()->metadataTempo() != expectedA->metadataTempo()
                    || b.value()->bitRate() != expectedB->bitRate()) {
                    ++mismatches;
                }
            }
        });
    }
    // The lambdas hold references to locals of this test, so joining must finish before those go
    // out of scope. Destroying a thread that is still joinable would also end the process.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}
