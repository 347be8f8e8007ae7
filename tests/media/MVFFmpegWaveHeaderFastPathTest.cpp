/*
 * Compares two ways of probing a WAV file: a fast path that answers from the header, and FFmpeg's
 * full probe. Each case is written to disk byte by byte, offered to the fast path to see whether
 * it accepts the file, and then probed both ways. The two results must agree in success and in the
 * compared fields, also where the fast path declines and the probe has to fall back. Well-formed
 * files come from a table of formats and chunks; the damaged ones are made by altering one good
 * file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/MVFFmpegContainerMagic.h"
#include "media/MVFFmpegWaveHeaderFastPath.h"
#include "support/MVTestSupport.h"

namespace {

// One file to generate. The last two members have defaults, so most rows leave them out; 4800
// frames at 48000 Hz last 0.1 s.
struct WaveCase {
    std::string name;
    uint16_t tag; // 1 PCM, 3 float
    int bits;
    int channels;
    bool extensible;
    uint32_t mask; // extensible only
    std::vector<std::pair<std::string, std::string>> extraChunks; // after "fmt "
    bool fastPathExpected;
    int rate = 48000;
    uint32_t frames = 4800;
};

// WAV fields are little-endian, so the low byte goes first whatever the byte order of the machine.
void put16(std::string& out, uint16_t value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char(value >> 8));
}

void put32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(char((value >> shift) & 0xFF));
    }
}

// The size names the body alone. An odd body gets a pad byte that is not counted, because the next
// chunk must start at an even offset.
std::string chunk(const std::string& id, const std::string& body)
{
    std::string out = id;
    put32(out, uint32_t(body.size()));
    out += body;
    if (body.size() % 2 != 0) {
        out.push_back('\0');
    }
    return out;
}

std::string waveFile(const WaveCase& c)
{
    // Bytes in one frame over all channels, for example 2 * 24 / 8 = 6.
    const uint16_t blockAlign = uint16_t(c.channels * c.bits / 8);
    std::string fmt;
    // 0xFFFE marks the extensible form; the real tag then follows as the first two bytes of the
    // subformat.
    put16(fmt, c.extensible ? 0xFFFE : c.tag);
    put16(fmt, uint16_t(c.channels));
    put32(fmt, uint32_t(c.rate));
    put32(fmt, uint32_t(c.rate) * blockAlign);
    put16(fmt, blockAlign);
    put16(fmt, uint16_t(c.bits));
    if (c.extensible) {
        // The extension holds 2 bytes of valid bits, 4 of mask and a 16-byte subformat: 22 in all.
        put16(fmt, 22);
        put16(fmt, uint16_t(c.bits));
        put32(fmt, c.mask);
        put16(fmt, c.tag);
        // The length is given because the literal contains zero bytes; without it the string would
        // end before the first one.
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string data;
    data.reserve(size_t(c.frames) * blockAlign);
    // A quiet ramp, so the data is no silence that FFmpeg could read anything into.
    for (uint32_t frame = 0; frame < c.frames; ++frame) {
        for (int channel = 0; channel < c.channels; ++channel) {
            for (int byte = 0; byte < c.bits / 8; ++byte) {
                // In samples of several bytes the last, most significant one stays 0 and the
                // others run from 0 to 63. Frame 10 of channel 1 gives 71 & 0x3F = 7.
                data.push_back(byte == c.bits / 8 - 1 ? char(0) : char((frame * 7 + uint32_t(channel)) & 0x3F));
            }
        }
    }
    std::string body = "WAVE" + chunk("fmt ", fmt);
    for (const auto& [id, content] : c.extraChunks) {
        body += chunk(id, content);
    }
    body += chunk("data", data);
    std::string file = "RIFF";
    // The RIFF size counts WAVE and all chunks, but not the eight bytes of RIFF and the size
    // itself.
    put32(file, uint32_t(body.size()));
    return file + body;
}

// Values are compared exactly, durations and rates included, so the fast path has to reach the
// very same numbers and not just close ones.
void expectSameFields(const MVFFmpegAudioFileInfo& fast, const MVFFmpegAudioFileInfo& full, const std::string& name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(fast.duration(), full.duration());
    EXPECT_EQ(fast.channelCount(), full.channelCount());
    EXPECT_EQ(fast.sourceChannelRoleKeys(), full.sourceChannelRoleKeys());
    EXPECT_EQ(fast.sampleRate(), full.sampleRate());
    EXPECT_EQ(fast.bitDepth(), full.bitDepth());
    EXPECT_EQ(fast.bitDepthKind(), full.bitDepthKind());
    EXPECT_EQ(fast.bitRate(), full.bitRate());
    EXPECT_EQ(fast.displayName(), full.displayName());
    EXPECT_EQ(fast.artist(), full.artist());
    EXPECT_EQ(fast.metadataTempo(), full.metadataTempo());
    EXPECT_EQ(fast.codecName(), full.codecName());
    EXPECT_EQ(fast.formatName(), full.formatName());
    EXPECT_EQ(fast.formatLongName(), full.formatLongName());
    EXPECT_EQ(fast.formatDisplayName(), full.formatDisplayName());
    EXPECT_EQ(fast.timecodeRange(), full.timecodeRange());
    EXPECT_EQ(fast.timecodeFrameRate(), full.timecodeFrameRate());
    EXPECT_EQ(fast.recordingDevice(), full.recordingDevice());
    // Both must have a detection or neither, before the pointers are followed. A failed ASSERT
    // leaves only this helper, and the caller goes on with its next file.
    ASSERT_EQ(fast.recordingDeviceDetection() != nullptr, full.recordingDeviceDetection() != nullptr);
    if (fast.recordingDeviceDetection()) {
        EXPECT_EQ(*fast.recordingDeviceDetection(), *full.recordingDeviceDetection());
    }
    EXPECT_EQ(fast.isRuvuVARCandidate(), full.isRuvuVARCandidate());
}

std::vector<WaveCase> cases()
{
    std::vector<WaveCase> table;
    const std::vector<std::pair<uint16_t, int>> encodings = {{1, 8}, {1, 16}, {1, 24}, {1, 32}, {3, 32}, {3, 64}};
    // Each mask has as many bits set as there are channels: 0x33 has four, 0x63F has eight.
    const std::vector<std::pair<int, uint32_t>> layouts
        = {{1, 0x4}, {2, 0x3}, {3, 0x7}, {4, 0x33}, {6, 0x3F}, {8, 0x63F}};
    for (const auto& [tag, bits] : encodings) {
        for (const auto& [channels, mask] : layouts) {
            const std::string stem
                = std::string(tag == 3 ? "f" : "i") + std::to_string(bits) + " " + std::to_string(channels) + "ch";
            table.push_back({stem + " plain", tag, bits, channels, false, 0, {}, true});
            table.push_back({stem + " extensible", tag, bits, channels, true, mask, {}, true});
            // A mask of 0 names no positions but does not contradict the channel count, so the
            // fast path is still expected.
            table.push_back({stem + " extensible no mask", tag, bits, channels, true, 0, {}, true});
        }
    }
    // The body is the frame count, matching the default of 4800 frames.
    std::string fact;
    put32(fact, 4800);
    table.push_back({"float with fact", 3, 32, 2, false, 0, {{"fact", fact}}, true});
    table.push_back({"odd rate", 1, 16, 2, false, 0, {}, true, 44100, 4410});
    // Chunks that may carry tags, timecode or channel names: FFmpeg's path.
    std::string bext(602, '\0');
    // Broadcast Wave has fixed offsets, with the description at 0 and the originator at 256, so
    // the texts are written into a zeroed block.
    bext.replace(0, 11, "Description");
    bext.replace(256, 6, "Zoom F8");
    table.push_back({"bext", 1, 24, 2, false, 0, {{"bext", bext}}, false});
    table.push_back({"iXML", 1, 24, 4, false, 0,
        {{"iXML", "<BWFXML><TRACK_LIST><TRACK><NAME>Boom</NAME></TRACK></TRACK_LIST></BWFXML>"}}, false});
    // The inner size of 6 covers Title and its closing zero. The explicit length 10 keeps the zero
    // bytes of the literal in the string.
    table.push_back({"LIST INFO", 1, 16, 2, false, 0,
        {{"LIST", std::string("INFOINAM") + std::string("\x06\0\0\0Title\0", 10)}}, false});
    // A data chunk of odd length is padded; FFmpeg's path decides what the pad byte means.
    table.push_back({"odd data size", 1, 24, 1, false, 0, {}, false, 48000, 4801});
    // 0x3 names two positions for six channels, so the header leaves four without a place.
    table.push_back({"mask of too few channels", 1, 16, 6, true, 0x3, {}, false});
    return table;
}

} // namespace

// The header fast path answers every field as FFmpeg's full path does, or is not taken.
TEST(MVFFmpegWaveHeaderFastPath, AnswersTheFullProbesFieldsOrIsNotTaken)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-fast-wave");
    for (const WaveCase& c : cases()) {
        const std::filesystem::path path = folder / (c.name + ".wav");
        // The temporary stream is closed at the end of this statement, so the whole file is
        // written before it is opened below.
        std::ofstream(path, std::ios::binary) << waveFile(c);
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        std::string head(MVFFmpegContainerMagicLength, '\0');
        // Cuts the buffer to the bytes really read; a failed read gives -1 and thus an empty head.
        // pread leaves the file offset where it was.
        head.resize(size_t(std::max<ssize_t>(0, ::pread(descriptor, head.data(), head.size(), 0))));
        const bool taken = MVFFmpegFastWaveContextForFile(descriptor, head) != nullptr;
        ::close(descriptor);
        // An EXPECT lets the comparison below run even when the choice of path was wrong.
        EXPECT_EQ(taken, c.fastPathExpected) << c.name;

        const auto fast = MVFFmpegProbeAudioFile(path, true);
        const auto full = MVFFmpegProbeAudioFile(path, false);
        // Once both are known to agree, checking full alone is enough before either value is read.
        ASSERT_EQ(fast.ok(), full.ok()) << c.name;
        if (full.ok()) {
            expectSameFields(*fast.value(), *full.value(), c.name);
        }
    }
}

// Damaged headers never get the fast path's facts: truncated data, odd sizes, a lying byte rate.
TEST(MVFFmpegWaveHeaderFastPath, DamagedHeadersTakeTheFullPath)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-fast-wave-damaged");
    const WaveCase plain{"plain", 1, 16, 2, false, 0, {}, true};
    std::string truncated = waveFile(plain);
    // The data chunk still announces 19200 bytes, but only 19100 follow.
    truncated.resize(truncated.size() - 100);
    std::string lyingRate = waveFile(plain);
    // Offset 28 is the byte rate: 12 bytes of RIFF header, 8 of chunk header, then tag, channels
    // and sample rate. 192000 becomes 192001, which no longer equals sample rate times block size.
    lyingRate[28] = char(lyingRate[28] + 1);
    // Three bytes after the last chunk are too few for another chunk header and lie outside the
    // RIFF size.
    std::string trailing = waveFile(plain) + "xyz";
    // 30 bytes end inside the fmt chunk, after 10 of its 16 bytes.
    std::string tooShort = waveFile(plain).substr(0, 30);
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"truncated", truncated}, {"lying rate", lyingRate}, {"trailing", trailing}, {"too short", tooShort}}) {
        const std::filesystem::path path = folder / (name + ".wav");
        std::ofstream(path, std::ios::binary) << bytes;
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        EXPECT_EQ(MVFFmpegFastWaveContextForFile(descriptor, bytes.substr(0, MVFFmpegContainerMagicLength)), nullptr)
            << name;
        ::close(descriptor);
        const auto fast = MVFFmpegProbeAudioFile(path, true);
        const auto full = MVFFmpegProbeAudioFile(path, false);
        // A file that neither way can read also passes: both must fail, and the fields are then
        // left alone.
        ASSERT_EQ(fast.ok(), full.ok()) << name;
        if (full.ok()) {
            expectSameFields(*fast.value(), *full.value(), name);
        }
    }
}
