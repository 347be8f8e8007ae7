// Files made to hurt: each case here once hung a tool, ate gigabytes or blocked on open. Every
// one must now fail at once with a clear error, or be read within bounds.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "MVFFmpegDecoderTestSupport.h"
#include "MVFileProbeTestSupport.h"
#include "MVMIDITestFiles.h"
#include "media/MVFFmpegDecoder.h"
#include "media/MVFFmpegLocalInput.h"
#include "media/MVFFmpegMetadataLookup.h"
#include "media/MVFFmpegSampleRateBounds.h"
#include "media/MVFFmpegWaveMetadataProbe.h"
#include "media/MVMIDIFileReader.h"
#include "media/MVMIDIRenderer.h"
#include "media/MVMIDISequence.h"
#include "media/MVRecordingDeviceMetadataSnapshot.h"
#include "media/MVUserFileAccess.h"
#include "platform/MVText.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A fresh folder, removed with everything in it when the test ends (the fixtures are large).
struct ScratchFolder {
    std::filesystem::path path = MVTest::makeTemporaryDirectory("hostile");
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// A bound socket at `path`; the descriptor stays open for the test's life.
int bindSocket(const std::filesystem::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    return fd;
}

std::string repeated(const std::string& piece, int count)
{
    std::string text;
    text.reserve(piece.size() * static_cast<size_t>(count));
    for (int index = 0; index < count; ++index) {
        text += piece;
    }
    return text;
}

std::string trackList(int count)
{
    std::string xml
        = "<BWFXML><PROJECT>Hostile</PROJECT><TRACK_LIST><TRACK_COUNT>" + std::to_string(count) + "</TRACK_COUNT>";
    for (int index = 1; index <= count; ++index) {
        const std::string number = std::to_string(index);
        xml += "<TRACK><CHANNEL_INDEX>" + number + "</CHANNEL_INDEX><INTERLEAVE_INDEX>" + number
            + "</INTERLEAVE_INDEX><NAME>Mic " + number + "</NAME><FUNCTION>L</FUNCTION></TRACK>";
    }
    return xml + "</TRACK_LIST></BWFXML>";
}

} // namespace

TEST(MVHostileFile, NonRegularFilesAreRefusedAtOnceByEveryReader)
{
    const ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path;
    std::vector<std::filesystem::path> paths;
    std::vector<int> sockets;
    for (const char* extension : {".mid", ".wav", ".flac", ".txt"}) {
        const std::filesystem::path fifo = folder / (std::string("fifo") + extension);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::filesystem::path zero = folder / (std::string("zero") + extension);
        std::filesystem::create_symlink("/dev/zero", zero);
        const std::filesystem::path socket = folder / (std::string("socket") + extension);
        sockets.push_back(bindSocket(socket));
        paths.insert(paths.end(), {fifo, zero, socket});
    }
    for (const std::filesystem::path& path : paths) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(MVUserRegularFileCheck(path), EINVAL);

        const auto info = MVFFmpegDecoder::audioFileInfoForURL(path);
        ASSERT_FALSE(info);
        EXPECT_NE(info.error().localizedDescription.find("Invalid argument"), std::string::npos)
            << info.error().localizedDescription;

        const auto decoder = MVFFmpegDecoder::create(path, MVDecoderTest::stereoContract());
        ASSERT_FALSE(decoder);
        // A .mid name goes to the MIDI reader (a POSIX code), any other to FFmpeg (its code).
        EXPECT_TRUE(decoder.error().code == EINVAL || decoder.error().code == AVERROR(EINVAL)) << decoder.error().code;

        const auto sequence = MVMIDISequence::sequenceWithContentsOfURL(path);
        ASSERT_FALSE(sequence);
        EXPECT_EQ(sequence.error().code, EINVAL);

        EXPECT_EQ(MVFFmpegProbeWaveMetadataChunks(path).fmtChannelCount, 0);
        EXPECT_FALSE(MVFFmpegDecoder::embeddedArtworkDataForURL(path).ok()
            && MVFFmpegDecoder::embeddedArtworkDataForURL(path).value());
    }
    for (const int fd : sockets) {
        ::close(fd);
    }
    // A folder keeps its own error; a missing file its own.
    EXPECT_EQ(MVUserRegularFileCheck(folder), EISDIR);
    EXPECT_EQ(MVUserRegularFileCheck(folder / "missing.wav"), ENOENT);
}

// A track whose container names other files (here a concatenation script, which FFmpeg takes
// for a container whatever the file is called): no reader opens what it names. FFmpeg opened
// them through its own file protocol: a FIFO there blocked the reader for ever, a link to
// /dev/zero was read without end, a script naming itself recursed until no descriptor was left.
// The regular file comes first, so that a reader that follows the name fails before it reaches
// the ones that would block; a FIFO that blocks anyway is opened for writing after a while, so
// that the test ends either way.
TEST(MVHostileFile, AContainerNamingOtherFilesOpensNoneOfThem)
{
    const ScratchFolder scratch;
    const std::filesystem::path wav = scratch.path / "beside.wav";
    MVTest::writeWavFile(wav, std::vector<float>(8000, 0.25f), 1, 8000, false);
    const std::filesystem::path fifo = scratch.path / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path zero = scratch.path / "zero.mp3";
    std::filesystem::create_symlink("/dev/zero", zero);
    const std::filesystem::path itself = scratch.path / "itself.mp3";
    for (const std::filesystem::path& named : {wav, fifo, zero, itself}) {
        SCOPED_TRACE(named.filename().string());
        const std::filesystem::path track = named == itself ? itself : scratch.path / "names-another.mp3";
        MVTest::writeFileText(track, "ffconcat version 1.0\nfile " + named.filename().string() + "\n");
        std::vector<std::string> opened;
        auto reading = std::async(std::launch::async, [&] {
            if (MVFFmpegDecoder::audioFileInfoForURL(track)) {
                opened.push_back("probe");
            }
            if (MVFFmpegDecoder::create(track, MVDecoderTest::stereoContract())) {
                opened.push_back("decoder");
            }
            MVAVFormatContextHandle container;
            if (MVFFmpegOpenLocalFileInput(track, container) >= 0) {
                opened.push_back("container");
            }
        });
        const bool ended = MVTest::waitUntil(
            [&] { return reading.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 30.0);
        if (!ended) {
            // Each reader that waits on the FIFO is let go by a writer that comes and goes.
            MVTest::waitUntil([&] {
                const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) {
                    ::close(writer);
                }
                return reading.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready;
            });
        }
        ASSERT_TRUE(ended) << "a reader waited on what the container names";
        std::string names;
        for (const std::string& name : opened) {
            names += " " + name;
        }
        ASSERT_TRUE(opened.empty()) << "opened through what the container names:" << names;
    }
}

TEST(MVHostileFile, SampleRatesOutsideTheSupportedRangeAreRefused)
{
    struct Case {
        int rate;
        bool accepted;
    };
    const Case cases[] = {
        {1, false},
        {999, false},
        {1000, true},
        {48000, true},
        {1536000, true},
        {1536001, false},
        {536918912, false},
        {600000000, false},
    };
    const ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.rate);
        const std::filesystem::path file = folder / ("rate" + std::to_string(item.rate) + ".wav");
        MVProbeTest::WaveSpec spec;
        spec.channels = 1;
        spec.sampleRate = item.rate;
        // A fixed number of frames: the duration varies, the file stays small.
        spec.seconds = 1000.0 / item.rate;
        MVProbeTest::writeWave(file, spec);

        const auto info = MVFFmpegDecoder::audioFileInfoForURL(file);
        const auto decoder = MVFFmpegDecoder::create(file, MVDecoderTest::stereoContract());
        EXPECT_EQ(info.ok(), item.accepted);
        EXPECT_EQ(decoder.ok(), item.accepted);
        if (item.accepted) {
            const MVDecoderTest::Decoded decoded = MVDecoderTest::decodeAll(**decoder);
            // Resampled to 48 kHz: about 1000 frames at the source rate, stereo.
            EXPECT_NEAR(static_cast<double>(decoded.samples.size()) / 2, 1000.0 * 48000 / item.rate, 64);
        } else {
            const std::string expected = MVFFmpegUnsupportedSampleRateMessage(item.rate);
            EXPECT_EQ(info.error().localizedDescription, expected);
            EXPECT_EQ(decoder.error().localizedDescription, expected);
        }
    }
}

TEST(MVHostileFile, HostileIXMLProbesWithinBounds)
{
    // Each of these hung the probe (quadratic patterns) or took hundreds of megabytes (work per
    // declared track); a test that hangs is the failure.
    const ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path;
    struct Case {
        const char* name;
        std::string ixml;
    };
    const Case cases[] = {
        {"unclosed-track.wav", "<BWFXML><TRACK_LIST>" + repeated("<TRACK>", 150000) + "</TRACK_LIST></BWFXML>"},
        {"unclosed-function.wav",
            "<BWFXML><TRACK_LIST>" + repeated("<TRACK><FUNCTION>", 62000) + "</TRACK_LIST></BWFXML>"},
        {"no-bracket.wav", repeated("<TRACK <NAME ", 80000) + "</TRACK>"},
        {"many-tracks.wav", trackList(20000)},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const std::filesystem::path file = folder / item.name;
        MVProbeTest::WaveSpec spec;
        spec.ixml = item.ixml;
        MVProbeTest::writeWave(file, spec);
        const auto info = MVFFmpegDecoder::audioFileInfoForURL(file);
        ASSERT_TRUE(info) << info.error().localizedDescription;
        EXPECT_EQ((*info)->channelCount(), 2);
    }

    // What the detector is handed from one file is capped; the file's own name always comes.
    MVFFmpegWaveMetadataProbeResult probe;
    probe.xmlSegments = {trackList(20000)};
    const MVRecordingDeviceMetadataSnapshot snapshot = MVFFmpegRecordingDeviceMetadataSnapshotForURL(
        MVURL::fileURLWithPath("/tmp/take.wav"), nullptr, &probe, "wav", "WAV");
    // PROJECT and TRACK_COUNT, 32 of each of the four track elements, the two file fields.
    EXPECT_EQ(snapshot.fields.size(), 2 + 4 * MVRecordingDeviceMaximumFieldsPerXMLElementName + 2);
    EXPECT_EQ(snapshot.fields.front().key, "PROJECT");
    EXPECT_EQ(snapshot.fields.back().key, "file_stem");

    // Past the per-name limit, unique elements still count; past the total, nothing more.
    std::string many = "<A>";
    for (size_t index = 0; index < 2 * MVRecordingDeviceMaximumGatheredFields; ++index) {
        many += "<K" + std::to_string(index) + ">v</K" + std::to_string(index) + ">";
    }
    probe.xmlSegments = {trackList(100) + "<ORIGINATOR>Recorder</ORIGINATOR>", many + "</A>"};
    const MVRecordingDeviceMetadataSnapshot capped = MVFFmpegRecordingDeviceMetadataSnapshotForURL(
        MVURL::fileURLWithPath("/tmp/take.wav"), nullptr, &probe, "wav", "WAV");
    EXPECT_EQ(capped.fields.size(), MVRecordingDeviceMaximumGatheredFields + 2);
    EXPECT_EQ(capped.fields[2 + 4 * MVRecordingDeviceMaximumFieldsPerXMLElementName].key, "ORIGINATOR");
}

TEST(MVHostileFile, ManyXMLChunksContributeABoundedNumberOfSegments)
{
    const ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path;
    const std::filesystem::path file = folder / "chunks.wav";
    Bytes bytes = MVProbeTest::waveBytes(MVProbeTest::WaveSpec{});
    Bytes chunks;
    for (int index = 0; index < 3000; ++index) {
        const std::string xml = "<BWFXML><NOTE>" + std::to_string(index) + "</NOTE><SCENE>s</SCENE></BWFXML>";
        MVProbeTest::appendRiffChunk(chunks, "iXML", Bytes(xml.begin(), xml.end()));
    }
    bytes.insert(bytes.end(), chunks.begin(), chunks.end());
    const uint32_t riffSize = static_cast<uint32_t>(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &riffSize, 4);
    MVTest::writeFileBytes(file, bytes);

    const MVFFmpegWaveMetadataProbeResult probe = MVFFmpegProbeWaveMetadataChunks(file);
    EXPECT_TRUE(probe.hasIXMLChunk);
    ASSERT_EQ(probe.xmlSegments.size(), MVFFmpegWaveMetadataMaximumXMLSegments);
    EXPECT_NE(probe.xmlSegments.front().find("<NOTE>0</NOTE>"), std::string::npos);
    EXPECT_TRUE(MVFFmpegDecoder::audioFileInfoForURL(file));
}

TEST(MVHostileFile, OversizedMIDIFilesAreRefusedByTheReader)
{
    const ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path;
    const std::filesystem::path file = folder / "huge.mid";
    MVTest::writeFileBytes(file, MVMIDITestFiles::singleNote(0, 480));
    // Sparse: the size is what counts, not the bytes on disk.
    std::filesystem::resize_file(file, (size_t(64) << 20) + 1);
    const auto sequence = MVMIDISequence::sequenceWithContentsOfURL(file);
    ASSERT_FALSE(sequence);
    EXPECT_EQ(sequence.error().domain, MVMIDISequenceErrorDomain);
    EXPECT_EQ(sequence.error().code, EFBIG);

    std::filesystem::resize_file(file, size_t(64) << 20);
    EXPECT_TRUE(MVMIDIReadWholeFile(file));
}

TEST(MVHostileFile, MIDIRestsOfCenturiesPlayForSeconds)
{
    using namespace MVMIDITestFiles;
    // One tick per quarter at the slowest tempo: every tick is almost 17 s; the second note
    // starts after centuries and the track ends centuries after that.
    const uint64_t far = uint64_t(1) << 27;
    const Bytes bytes = file(0, 1,
        {trackData({tempo(0, 0xFFFFFF), noteOn(0, 0, 60, 100), noteOff(1, 0, 60), noteOn(far, 0, 62, 100),
            noteOff(far + 1, 0, 62), {2 * far, {0xC0, 1}}})});
    const ScratchFolder scratch;
    const std::filesystem::path path = scratch.path / "decades.mid";
    MVTest::writeFileBytes(path, bytes);
    const auto sequence = MVMIDISequence::sequenceWithContentsOfURL(path);
    ASSERT_TRUE(sequence) << sequence.error().localizedDescription;
    const double tick = 16.777215;
    const double tail = MVMIDISequenceAudibleTailDuration();
    const double rest = MVMIDISequenceLongestSilence();
    ASSERT_EQ((*sequence)->notes().size(), 2u);
    EXPECT_NEAR((*sequence)->notes()[1].startTime(), tick + tail + rest, 1e-6);
    EXPECT_NEAR((*sequence)->duration(), 2 * (tick + tail) + 2 * rest, 1e-6);

    const auto info = MVFFmpegDecoder::audioFileInfoForURL(path);
    ASSERT_TRUE(info);
    EXPECT_NEAR((*info)->duration(), (*sequence)->duration(), 1e-9);

    // The decoder renders what the file plays and no more.
    const auto decoder = MVDecoderTest::openOrFail(path, MVDecoderTest::stereoContract());
    ASSERT_TRUE(decoder);
    const MVDecoderTest::Decoded decoded = MVDecoderTest::decodeAll(*decoder);
    EXPECT_TRUE(decoded.ok);
    EXPECT_NEAR(double(decoded.frames), (*sequence)->duration() * 48000, 1.0);
}

TEST(MVHostileFile, AMIDINoteHeldForCenturiesIsCappedAtADay)
{
    using namespace MVMIDITestFiles;
    const uint64_t far = uint64_t(1) << 27;
    const Bytes bytes = file(
        0, 1, {trackData({tempo(0, 0xFFFFFF), noteOn(0, 0, 60, 100), noteOff(far, 0, 60), noteOn(far, 0, 62, 1)})});
    const ScratchFolder scratch;
    const std::filesystem::path path = scratch.path / "drone.mid";
    MVTest::writeFileBytes(path, bytes);
    const auto sequence = MVMIDISequence::sequenceWithContentsOfURL(path);
    ASSERT_TRUE(sequence) << sequence.error().localizedDescription;
    EXPECT_EQ((*sequence)->duration(), 86400.0);
    ASSERT_EQ((*sequence)->notes().size(), 1u);
    EXPECT_EQ((*sequence)->notes().front().noteNumber(), 60);
    EXPECT_EQ((*sequence)->notes().front().endTime(), 86400.0);
}

TEST(MVHostileFile, ZerosAfterTheAudioAreReadOnlyAsFarAsTheGuard)
{
    // One second of MP3 followed by 48 MB of zeros (sparse): the MP3 parser searches zeros for
    // frames and once held all of them; the stream now ends within the guard's reach.
    const ScratchFolder scratch;
    const std::filesystem::path file = scratch.path / "padded.mp3";
    MVDecoderTest::makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2",
        "-c:a", "libmp3lame", "-b:a", "128k", file.string()});
    const uint64_t size = uint64_t(48) << 20;
    std::filesystem::resize_file(file, size);
    const uint64_t reach = uint64_t(MVFFmpegUnframedByteLimit) + (uint64_t(2) << 20);

    const auto decoder = MVDecoderTest::openOrFail(file, MVDecoderTest::stereoContract());
    ASSERT_TRUE(decoder);
    const MVDecoderTest::Decoded decoded = MVDecoderTest::decodeAll(*decoder);
    EXPECT_TRUE(decoded.ok) << decoded.error.localizedDescription;
    EXPECT_NEAR(double(decoded.frames), 48000.0, 2400.0);
    EXPECT_LT(uint64_t(decoder->containerReadPosition()), reach);

    EXPECT_TRUE(MVFFmpegDecoder::audioFileInfoForURL(file));
}

TEST(MVHostileFile, AFileOfZerosFailsWithinTheGuard)
{
    const ScratchFolder scratch;
    const std::filesystem::path file = scratch.path / "zeros.mp3";
    MVTest::writeFileBytes(file, Bytes(16, 0));
    std::filesystem::resize_file(file, uint64_t(48) << 20);

    MVAVFormatContextHandle container;
    if (MVFFmpegOpenLocalFileInput(file, container) >= 0) {
        // FFmpeg may call the result a stream without parameters rather than a failure; either
        // way it stops within the guard's reach.
        (void)avformat_find_stream_info(container.get(), nullptr);
        EXPECT_LT(uint64_t(container->pb->pos), uint64_t(MVFFmpegUnframedByteLimit) + (uint64_t(2) << 20));
    }
    EXPECT_FALSE(MVFFmpegDecoder::create(file, MVDecoderTest::stereoContract()));
    EXPECT_FALSE(MVFFmpegDecoder::audioFileInfoForURL(file));
}

TEST(MVHostileFile, SimultaneousMIDINotesShareABoundedSetOfVoices)
{
    using namespace MVMIDITestFiles;
    // 200,000 zero-length notes at once: each voice is rendered for every frame, so without a
    // bound one second took minutes.
    std::vector<Event> events;
    events.reserve(200001);
    for (int index = 0; index < 200000; ++index) {
        events.push_back(noteOn(0, index % 16 == 9 ? 0 : index % 16, index % 128, 100));
    }
    events.push_back(noteOn(960, 0, 60, 0));
    const ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path;
    const std::filesystem::path path = folder / "crowd.mid";
    MVTest::writeFileBytes(path, file(0, 480, {trackData(std::move(events))}));
    const auto sequence = MVMIDISequence::sequenceWithContentsOfURL(path);
    ASSERT_TRUE(sequence);

    MVMIDIRenderer renderer(*sequence);
    uint32_t rendered = 0;
    while (rendered < 48000 && !renderer.isAtEndOfStream()) {
        auto chunk = renderer.nextChunk(4096);
        ASSERT_TRUE(chunk);
        rendered += chunk->frameCount;
        EXPECT_LE(renderer.voiceCount(), MVMIDIRenderer::kMaximumVoiceCount);
    }
    EXPECT_GT(rendered, 0u);

    // The oldest voice gives way: of notes started one after another and all held, the last
    // ones sound.
    std::vector<Event> staggered;
    const int count = static_cast<int>(MVMIDIRenderer::kMaximumVoiceCount) + 10;
    for (int index = 0; index < count; ++index) {
        staggered.push_back(noteOn(uint64_t(index), 0, index % 128, 100));
    }
    staggered.push_back(noteOff(uint64_t(count + 4800), 0, 0));
    const std::filesystem::path heldPath = folder / "held.mid";
    MVTest::writeFileBytes(heldPath, file(0, 4800, {trackData(std::move(staggered))}));
    const auto held = MVMIDISequence::sequenceWithContentsOfURL(heldPath);
    ASSERT_TRUE(held);
    MVMIDIRenderer heldRenderer(*held);
    ASSERT_TRUE(heldRenderer.nextChunk(4096));
    ASSERT_EQ(heldRenderer.voiceCount(), MVMIDIRenderer::kMaximumVoiceCount);
    double earliest = INFINITY;
    for (size_t index = 0; index < heldRenderer.voiceCount(); ++index) {
        earliest = std::min(earliest, heldRenderer.voices()[index].startTime);
    }
    const double tick = 60.0 / 120 / 4800;
    EXPECT_NEAR(earliest, 10 * tick, 1e-9);
}

TEST(MVHostileFile, ToolsReportBadNamesCleanly)
{
    const ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path;
    // A name that is not UTF-8: decoded, and described in valid JSON.
    const std::filesystem::path odd = folder / std::string("take\xff\xfe.wav");
    MVTest::writeWavFile(odd, std::vector<float>(960, 0.25f), 2, 48000, false);
    const auto decoded = MVTest::runProcess({std::string(MORVANE_BINARY_DIR) + "/morvane-decode", odd.string()});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.standardError;
    const auto description = nlohmann::json::parse(decoded.standardError, nullptr, false);
    ASSERT_FALSE(description.is_discarded()) << decoded.standardError;
    EXPECT_EQ(description["channels"], 2);
    EXPECT_EQ(MVDecoderTest::floatsFromBytes(decoded.standardOutput).size(), 960u);

    const std::string player = std::string(MORVANE_BINARY_DIR) + "/morvane-play";
    const auto empty = MVTest::runProcess({player, ""}, {"MORVANE_AUDIO_BACKEND=null"});
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_NE(empty.standardError.find("empty"), std::string::npos) << empty.standardError;

    const std::filesystem::path fifo = folder / "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto blocked = MVTest::runProcess({player, fifo.string()}, {"MORVANE_AUDIO_BACKEND=null"});
    EXPECT_EQ(blocked.exitCode, 1);
    EXPECT_NE(blocked.standardOutput.find("Invalid argument"), std::string::npos) << blocked.standardOutput;
}

namespace {

// An ID3v2.4 tag (sizes as four 7-bit bytes) holding the given frames.
Bytes id3v2Tag(const std::vector<std::pair<std::string, Bytes>>& frames)
{
    auto synchsafe = [](Bytes& bytes, size_t value) {
        for (int shift = 21; shift >= 0; shift -= 7) {
            bytes.push_back(static_cast<uint8_t>((value >> shift) & 0x7F));
        }
    };
    Bytes body;
    for (const auto& [identifier, payload] : frames) {
        body.insert(body.end(), identifier.begin(), identifier.end());
        synchsafe(body, payload.size());
        body.push_back(0);
        body.push_back(0);
        body.insert(body.end(), payload.begin(), payload.end());
    }
    Bytes tag = {'I', 'D', '3', 4, 0, 0};
    synchsafe(tag, body.size());
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

// A text frame's payload: encoding 3 (UTF-8), then the text.
Bytes utf8TextFrame(const std::string& text)
{
    Bytes payload = {3};
    payload.insert(payload.end(), text.begin(), text.end());
    return payload;
}

// A short MP3 with `tag` in front of it.
std::filesystem::path mp3WithTag(const std::filesystem::path& folder, const std::string& name, const Bytes& tag)
{
    const auto plain = folder / ("plain-" + name);
    MVProbeTest::makeMedia(
        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:a", "libmp3lame", plain.string()});
    Bytes bytes = tag;
    const Bytes audio = MVTest::readFileBytes(plain);
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    const auto path = folder / name;
    MVTest::writeFileBytes(path, bytes);
    return path;
}

size_t codePointCount(const std::string& text)
{
    size_t count = 0;
    for (const char byte : text) {
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(MVHostileFile, HugeTextTagsReachTheProbesFieldsBounded)
{
    const ScratchFolder scratch;
    // 2 MB each, with three-byte characters so that a cut by bytes would split one.
    const std::string title = "Ω" + repeated("夜の運転 ", 160000);
    const std::string artist = repeated("Ärtist ", 300000);
    const auto path = mp3WithTag(
        scratch.path, "huge-tags.mp3", id3v2Tag({{"TIT2", utf8TextFrame(title)}, {"TPE1", utf8TextFrame(artist)}}));
    const auto info = MVFFmpegDecoder::audioFileInfoForURL(path);
    ASSERT_TRUE(info.ok()) << info.error().debugDescription();
    const std::string& displayName = info.value()->displayName();
    ASSERT_TRUE(info.value()->artist());
    const std::string& artistName = *info.value()->artist();
    for (const auto& [field, original] : {std::pair{displayName, title}, std::pair{artistName, artist}}) {
        EXPECT_TRUE(MVTextIsValidUTF8(field));
        EXPECT_GT(codePointCount(field), 4000u);
        EXPECT_LE(codePointCount(field), MVFFmpegMetadataTextMaximumCharacters);
        EXPECT_EQ(original.compare(0, field.size(), field), 0) << "not the start of the tag";
    }

    // An open container holds the tags cut too, whoever reads it (the decoder, the analysers).
    MVAVFormatContextHandle container;
    ASSERT_GE(MVFFmpegOpenLocalFileInput(path, container), 0);
    ASSERT_GE(MVFFmpegFindAudioStreamInfo(container.get()), 0);
    size_t entries = 0;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(container->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        ++entries;
        const std::string value = entry->value;
        EXPECT_LE(value.size(), MVFFmpegMetadataTextMaximumBytes) << entry->key;
        EXPECT_TRUE(MVTextIsValidUTF8(value)) << entry->key;
    }
    EXPECT_GE(entries, 2u);
}

TEST(MVHostileFile, OversizedAttachedPicturesCountAsNoArtwork)
{
    const ScratchFolder scratch;
    // An APIC frame: encoding, MIME type, picture type 3, empty description, then the image.
    auto apic = [](size_t imageSize) {
        Bytes payload = {0};
        const std::string mime = "image/png";
        payload.insert(payload.end(), mime.begin(), mime.end());
        payload.push_back(0);
        payload.push_back(3);
        payload.push_back(0);
        const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        payload.insert(payload.end(), png.begin(), png.end());
        payload.resize(payload.size() + imageSize - png.size(), 0);
        return payload;
    };
    const auto small = mp3WithTag(scratch.path, "small-cover.mp3", id3v2Tag({{"APIC", apic(64 * 1024)}}));
    const auto large
        = mp3WithTag(scratch.path, "large-cover.mp3", id3v2Tag({{"APIC", apic(MVFFmpegArtworkMaximumBytes + 1024)}}));

    const auto smallArtwork = MVFFmpegDecoder::embeddedArtworkDataForURL(small);
    ASSERT_TRUE(smallArtwork.ok()) << smallArtwork.error().debugDescription();
    ASSERT_TRUE(smallArtwork.value());
    EXPECT_EQ(smallArtwork.value()->size(), 64u * 1024);

    const auto largeArtwork = MVFFmpegDecoder::embeddedArtworkDataForURL(large);
    ASSERT_TRUE(largeArtwork.ok()) << largeArtwork.error().debugDescription();
    EXPECT_EQ(largeArtwork.value(), std::nullopt);
    // The probe reads the file as before.
    EXPECT_TRUE(MVFFmpegDecoder::audioFileInfoForURL(large).ok());
}
