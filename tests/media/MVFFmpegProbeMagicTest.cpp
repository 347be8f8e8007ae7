// The probe names the container from the file's magic bytes and limits FFmpeg's search of
// 16-bit PCM for compressed audio to files that might hold some. These tests hold it to what
// FFmpeg decides without those short cuts: ffprobe for whole files, the path-based open for
// damaged ones.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "MVFileProbeTestSupport.h"
#include "media/MVFFmpegContainerMagic.h"
#include "media/MVFFmpegDecoder.h"
#include "media/MVFFmpegLocalInput.h"

using namespace MVProbeTest;

namespace {

// The range constructor takes its length from the vector, so zero bytes inside a header or silence
// survive; building from a char pointer would stop at the first one.
std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A file that cannot be opened gives an empty result, not an error, because the iterator on a
// failed stream equals the end iterator at once.
Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream input(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(input), {});
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
    // file is complete before a test hands its path to FFmpeg.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A 44-byte PCM WAV header (fmt chunk of 16 bytes) for `dataSize` bytes of 16-bit stereo.
Bytes pcmHeader(size_t dataSize, int sampleRate = 48000)
{
    Bytes bytes = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the audio.
    appendLE(bytes, 36 + dataSize, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    appendLE(bytes, 16, 4);
    appendLE(bytes, 1, 2);
    appendLE(bytes, 2, 2);
    appendLE(bytes, uint64_t(sampleRate), 4);
    // Two channels of 2 bytes make 4 bytes a frame, so 48000 Hz gives 192000 bytes a second. The
    // block size written next is the same 4.
    appendLE(bytes, uint64_t(sampleRate) * 4, 4);
    appendLE(bytes, 4, 2);
    appendLE(bytes, 16, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    appendLE(bytes, dataSize, 4);
    return bytes;
}

// 16-bit stereo PCM of a sine at `amplitude` (of full scale), with a little noise.
Bytes pcmSine(double seconds, double amplitude, double frequency = 440)
{
    // The fixed seed makes the noise repeat from call to call, so a failing case can be run again
    // on the same bytes.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    Bytes bytes;
    const int frames = static_cast<int>(seconds * 48000);
    for (int frame = 0; frame < frames; ++frame) {
        // The noise is at most 2 steps of 16 bits whatever the amplitude. At amplitude 0.0005 the
        // sine peaks near 16 steps, so samples stay within about 18 of zero and the negative ones
        // have 0xFF as their high byte.
        const double value = amplitude * std::sin(2 * M_PI * frequency * frame / 48000.0) + 2.0 / 32768 * noise(random);
        // Clamping before scaling keeps the rounded value between -32767 and 32767, so the
        // narrowing cast cannot wrap at full scale.
        const auto sample = static_cast<int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767));
        // The unsigned cast keeps the two's complement bits, so -1 is stored as FF FF. Left and
        // right get the same sample.
        appendLE(bytes, static_cast<uint16_t>(sample), 2);
        appendLE(bytes, static_cast<uint16_t>(sample), 2);
    }
    return bytes;
}

// A WAV whose header says 16-bit PCM around the bytes of another file (compressed audio stored
// as PCM, as a DTS music CD is ripped).
void wrapAsPCM(const std::filesystem::path& source, const std::filesystem::path& wave)
{
    const Bytes payload = readFile(source);
    // The header keeps the default 48000 Hz, which matches the rate of the sine the callers
    // encode.
    Bytes bytes = pcmHeader(payload.size());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    writeFile(wave, bytes);
}

// A failed ASSERT here leaves only this helper, so a caller looping over files still goes on to
// the next one; the trace tells which file failed.
void expectEqualsFFprobe(const std::filesystem::path& file)
{
    SCOPED_TRACE(file.filename().string());
    const auto probed = MVFFmpegDecoder::audioFileInfoForURL(file);
    ASSERT_TRUE(probed.ok()) << probed.error().debugDescription();
    const auto& info = *probed.value();
    const nlohmann::json reference = ffprobe(file);
    ASSERT_TRUE(reference.is_object());
    nlohmann::json audio;
    // Only the first audio stream is compared. If there is none, `audio` stays null and the
    // assertion after the loop stops before its fields are read.
    for (const auto& stream : reference["streams"]) {
        if (stream.value("codec_type", "") == "audio") {
            audio = stream;
            break;
        }
    }
    ASSERT_TRUE(audio.is_object());
    // ffprobe writes some integers as JSON strings (sample_rate, bit_rate) and others as numbers
    // (channels). Both are accepted, and a missing field, which reads as null, counts as 0.
    auto integer = [](const nlohmann::json& value) -> int64_t {
        return value.is_string() ? std::stoll(value.get<std::string>()) : value.is_number() ? value.get<int64_t>() : 0;
    };
    EXPECT_EQ(info.codecName(), audio["codec_name"].get<std::string>());
    EXPECT_EQ(info.formatName(), reference["format"]["format_name"].get<std::string>());
    EXPECT_EQ(info.channelCount(), integer(audio["channels"]));
    EXPECT_EQ(info.sampleRate(), integer(audio["sample_rate"]));
    // Some streams, FLAC for one, carry no bit rate of their own; the probe is then held to the
    // rate of the whole container.
    const int64_t bitRate
        = audio.contains("bit_rate") ? integer(audio["bit_rate"]) : integer(reference["format"]["bit_rate"]);
    EXPECT_EQ(info.bitRate(), bitRate);
    // The duration falls back from stream to container in the same way, then to "0". ffprobe
    // prints six decimals, hence the tolerance of 1e-6.
    const std::string duration = audio.value("duration", reference["format"].value("duration", "0"));
    EXPECT_NEAR(info.duration(), std::stod(duration), 1e-6);
}

} // namespace

// Each accepted header is set beside near misses that differ in a byte or two, so a looser check
// fails here. A null expectation means the function must decline to name a container.
TEST(MVFFmpegContainerMagic, NamesOnlyContainersTheBytesProve)
{
    const Bytes sine = pcmSine(0.05, 0.3);
    Bytes wave = pcmHeader(sine.size());
    wave.insert(wave.end(), sine.begin(), sine.end());
    // The header has the same layout as that of `wave`, but only zeros follow it, so the answer
    // has to depend on the bytes after the header as well.
    Bytes silentStart = pcmHeader(4000);
    silentStart.resize(silentStart.size() + 4000, 0); // the shape FFmpeg's ACT reader also claims
    Bytes rf64 = {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E', 'd', 's', '6', '4'};
    rf64.resize(64, 0);
    Bytes bw64 = rf64;
    bw64[0] = 'B';
    bw64[1] = 'W';
    Bytes rf64WithoutDs64 = rf64;
    rf64WithoutDs64[12] = 'j';
    Bytes flac = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34, 0x10, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x0B, 0xB8, 0x02, 0xF0};
    flac.resize(64, 0);
    // Byte 8 is the high byte of the minimum block size, 0x1000 or 4096 samples. The low byte is
    // already 0, so clearing this one leaves 0.
    Bytes flacBadInfo = flac;
    flacBadInfo[8] = 0; // a minimum block of 0 samples
    Bytes ogg = {'O', 'g', 'g', 'S', 0, 2};
    ogg.resize(64, 0);
    Bytes oggVersion1 = ogg;
    oggVersion1[4] = 1;
    Bytes m4a = {0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'M', '4', 'A', ' '};
    m4a.resize(64, 0);
    // The box type is 'ftyp' as in the M4A case; only the brand after it differs, so 'ftyp' alone
    // must not be enough to answer "mov".
    Bytes jpeg2000 = {0, 0, 0, 0x14, 'f', 't', 'y', 'p', 'j', 'p', '2', ' '};
    jpeg2000.resize(64, 0);
    Bytes id3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 10};
    id3.resize(64, 0);
    Bytes mp3Sync = {0xFF, 0xFB, 0x90, 0x64};
    mp3Sync.resize(64, 0);
    Bytes midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6};

    const std::vector<std::pair<Bytes, const char*>> cases = {
        {wave, "wav"},
        {Bytes(wave.begin(), wave.begin() + 32), nullptr}, // FFmpeg needs more than 32 bytes
        {silentStart, nullptr},
        {rf64, "wav"},
        {bw64, "wav"},
        {rf64WithoutDs64, nullptr},
        {flac, "flac"},
        {flacBadInfo, nullptr},
        {ogg, "ogg"},
        {oggVersion1, nullptr},
        {m4a, "mov"},
        {jpeg2000, nullptr},
        {id3, nullptr},
        {mp3Sync, nullptr},
        {midi, nullptr},
        {Bytes(), nullptr},
    };
    for (size_t index = 0; index < cases.size(); ++index) {
        // Null becomes "-" on both sides, since a std::string must not be built from a null
        // pointer, and the comparison is of text, not of addresses. The index counts from 0: case
        // 2 is `silentStart`.
        const char* named = MVFFmpegContainerFormatNameFromMagic(text(cases[index].first));
        EXPECT_EQ(std::string(named ? named : "-"), std::string(cases[index].second ? cases[index].second : "-"))
            << "case " << index;
    }
}

TEST(MVFFmpegContainerMagic, PCMIsToldFromCompressedAudioStoredAsPCM)
{
    // Plain PCM: loud, quiet (the small negative samples are full of 0xFF bytes), and noise.
    EXPECT_FALSE(MVFFmpegPCMDataMayCarryCompressedAudio(text(pcmSine(0.7, 0.5))));
    EXPECT_FALSE(MVFFmpegPCMDataMayCarryCompressedAudio(text(pcmSine(0.7, 0.0005, 60))));
    EXPECT_FALSE(MVFFmpegPCMDataMayCarryCompressedAudio(text(Bytes(131072, 0))));

    const auto folder = MVTest::makeTemporaryDirectory("probe-compressed");
    const std::string sine = "sine=frequency=440:sample_rate=48000:duration=1";
    // File name and encoder arguments for each stream. FFmpeg counts its DTS encoder as
    // experimental and refuses it without "-strict -2".
    const std::vector<std::pair<std::string, std::vector<std::string>>> streams = {
        {"a.ac3", {"-c:a", "ac3", "-f", "ac3"}},
        {"a.eac3", {"-c:a", "eac3", "-f", "eac3"}},
        {"a.dts", {"-c:a", "dca", "-strict", "-2", "-f", "dts"}},
        {"a.mp3", {"-c:a", "libmp3lame", "-f", "mp3"}},
        {"a.aac", {"-c:a", "aac", "-f", "adts"}},
        {"a.spdif", {"-c:a", "ac3", "-f", "spdif"}},
    };
    for (const auto& [name, arguments] : streams) {
        // ffmpeg applies options to the file named after them, so the input comes first, then the
        // encoder arguments, and the output path last.
        std::vector<std::string> all = {"-f", "lavfi", "-i", sine, "-ac", "2"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        all.push_back((folder / name).string());
        makeMedia(all);
        Bytes bytes = readFile(folder / name);
        // Whatever PCM stands before it, within the bytes FFmpeg would search.
        Bytes withLeadIn = pcmSine(0.1, 0.2);
        // The lead-in is 4800 frames or 19200 bytes, a whole number of frames, so the compressed
        // bytes keep their alignment to 16-bit samples.
        withLeadIn.insert(withLeadIn.end(), bytes.begin(), bytes.end());
        // The minimum only ever shortens the data; a plain resize would pad short streams with
        // zeros.
        withLeadIn.resize(std::min<size_t>(withLeadIn.size(), 131072));
        EXPECT_TRUE(MVFFmpegPCMDataMayCarryCompressedAudio(text(bytes))) << name;
        EXPECT_TRUE(MVFFmpegPCMDataMayCarryCompressedAudio(text(withLeadIn))) << name;
    }
}

TEST(MVFFmpegProbeMagic, CompressedAudioStoredAsPCMProbesAsFFprobeReadsIt)
{
    const auto folder = MVTest::makeTemporaryDirectory("probe-disguised");
    const std::string sine = "sine=frequency=440:sample_rate=48000:duration=3";
    makeMedia({"-f", "lavfi", "-i", sine, "-ac", "2", "-c:a", "ac3", "-b:a", "384k", "-f", "ac3",
        (folder / "a.ac3").string()});
    makeMedia({"-f", "lavfi", "-i", sine, "-ac", "2", "-c:a", "dca", "-strict", "-2", "-f", "dts",
        (folder / "a.dts").string()});
    makeMedia({"-f", "lavfi", "-i", sine, "-ac", "2", "-c:a", "ac3", "-f", "spdif", (folder / "a.spdif").string()});
    wrapAsPCM(folder / "a.ac3", folder / "ac3-as-pcm.wav");
    wrapAsPCM(folder / "a.dts", folder / "dts-as-pcm.wav");
    wrapAsPCM(folder / "a.spdif", folder / "iec61937.wav");
    for (const char* name : {"ac3-as-pcm.wav", "dts-as-pcm.wav", "iec61937.wav"}) {
        expectEqualsFFprobe(folder / name);
    }
    // And they are what FFmpeg's search says they are.
    EXPECT_EQ(MVFFmpegDecoder::audioFileInfoForURL(folder / "ac3-as-pcm.wav").value()->codecName(), "ac3");
    EXPECT_EQ(MVFFmpegDecoder::audioFileInfoForURL(folder / "dts-as-pcm.wav").value()->codecName(), "dts");
}

TEST(MVFFmpegProbeMagic, MisleadingNamesAndQuietPCMProbeAsFFprobeReadsThem)
{
    const auto folder = MVTest::makeTemporaryDirectory("probe-misnamed");
    const std::string sine = "sine=frequency=440:sample_rate=44100:duration=2";
    // The format is always given with -f, because ffmpeg would otherwise choose it from the
    // misleading extension.
    makeMedia(
        {"-f", "lavfi", "-i", sine, "-ac", "2", "-c:a", "pcm_s16le", "-f", "wav", (folder / "wave.mp3").string()});
    makeMedia({"-f", "lavfi", "-i", sine, "-ac", "2", "-c:a", "flac", "-f", "flac", (folder / "flac.wav").string()});
    makeMedia({"-f", "lavfi", "-i", sine, "-ac", "2", "-c:a", "libopus", "-f", "ogg", (folder / "opus.m4a").string()});
    makeMedia({"-f", "lavfi", "-i", sine, "-ac", "2", "-c:a", "aac", "-f", "mp4", (folder / "aac.ogg").string()});
    // "-rf64 always" forces the RF64 header on a file far too small to need one.
    makeMedia({"-f", "lavfi", "-i", sine, "-ac", "1", "-c:a", "pcm_s16le", "-rf64", "always", "-f", "wav",
        (folder / "rf64.wav").string()});
    const Bytes quiet = pcmSine(2.0, 0.0005, 60);
    Bytes quietWave = pcmHeader(quiet.size());
    quietWave.insert(quietWave.end(), quiet.begin(), quiet.end());
    writeFile(folder / "quiet.wav", quietWave);
    for (const char* name : {"wave.mp3", "flac.wav", "opus.m4a", "aac.ogg", "rf64.wav", "quiet.wav"}) {
        expectEqualsFFprobe(folder / name);
    }
    // The name still chooses among the names of the container FFmpeg found.
    EXPECT_EQ(MVFFmpegDecoder::audioFileInfoForURL(folder / "wave.mp3").value()->formatDisplayName(), "WAV");
}

TEST(MVFFmpegProbeMagic, DamagedFilesFailOrSucceedAsThePathBasedOpenDoes)
{
    const auto folder = MVTest::makeTemporaryDirectory("probe-damaged");
    const std::string sine = "sine=frequency=440:sample_rate=48000:duration=1";
    // With no -f here, ffmpeg picks the container from the extension.
    makeMedia({"-f", "lavfi", "-i", sine, "-c:a", "flac", (folder / "whole.flac").string()});
    makeMedia({"-f", "lavfi", "-i", sine, "-c:a", "libvorbis", (folder / "whole.ogg").string()});
    makeMedia({"-f", "lavfi", "-i", sine, "-c:a", "aac", (folder / "whole.m4a").string()});
    const Bytes pcm = pcmSine(1.0, 0.3);
    Bytes wave = pcmHeader(pcm.size());
    wave.insert(wave.end(), pcm.begin(), pcm.end());
    writeFile(folder / "whole.wav", wave);

    // Each cut short at several lengths: the header alone, part of it, a little audio.
    std::vector<std::filesystem::path> damaged;
    for (const char* name : {"whole.wav", "whole.flac", "whole.ogg", "whole.m4a"}) {
        const Bytes bytes = readFile(folder / name);
        // In the WAV, 12 bytes end after "WAVE", 33 is one more than the 32 that are too few to
        // name it, 44 is the header without audio, and 60 adds 16 bytes or 4 frames.
        for (const size_t length : {size_t(12), size_t(33), size_t(44), size_t(60), size_t(200), size_t(3000)}) {
            const auto path = folder / ("cut-" + std::to_string(length) + "-" + name);
            // A file shorter than the wanted length is copied whole, which keeps the end iterator
            // inside the vector.
            writeFile(path, Bytes(bytes.begin(), bytes.begin() + std::min(length, bytes.size())));
            damaged.push_back(path);
        }
    }
    // A WAV header that promises much more audio than follows.
    Bytes promise = pcmHeader(100'000'000);
    promise.insert(promise.end(), pcm.begin(), pcm.begin() + 5000);
    writeFile(folder / "promise.wav", promise);
    damaged.push_back(folder / "promise.wav");

    for (const auto& path : damaged) {
        SCOPED_TRACE(path.filename().string());
        const auto probed = MVFFmpegDecoder::audioFileInfoForURL(path);
        MVResult<MVAVFormatContextHandle> reference = MVFFmpegOpenLocalFileWithStreamInfo(path);
        // When the reference open fails, the probe must fail with the same code and the same
        // message. The loop then moves on, as there is no context to compare.
        if (!reference.ok()) {
            ASSERT_FALSE(probed.ok());
            EXPECT_EQ(probed.error().code, reference.error().code);
            EXPECT_EQ(probed.error().localizedDescription, reference.error().localizedDescription);
            continue;
        }
        // The pointer is borrowed from the handle in `reference`, which must outlive every use of
        // `context` below.
        AVFormatContext* context = reference.value().get();
        const int stream = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // Index 0 is a valid stream; a negative result is an FFmpeg error code, and the probe must
        // report that very code.
        if (stream < 0) {
            ASSERT_FALSE(probed.ok());
            EXPECT_EQ(probed.error().code, stream);
            continue;
        }
        ASSERT_TRUE(probed.ok()) << probed.error().debugDescription();
        // This is the demuxer's full name, which for an M4A is a comma-separated list, not the
        // short "mov" expected from the magic bytes.
        EXPECT_EQ(probed.value()->formatName(), context->iformat->name);
        EXPECT_EQ(probed.value()->codecName(), avcodec_get_name(context->streams[stream]->codecpar->codec_id));
        EXPECT_EQ(probed.value()->sampleRate(), context->streams[stream]->codecpar->sample_rate);
        EXPECT_EQ(probed.value()->channelCount(), context->streams[stream]->codecpar->ch_layout.nb_channels);
    }
}
