/*
 * Produces test input in two ways: by laying out the bytes itself or by running ffmpeg. waveBytes
 * turns a WaveSpec into a complete file in memory, which a test can alter before writing it or
 * send to disk directly through writeWave. flacWithBlocks takes an existing FLAC file apart and
 * rebuilds it with added blocks, whose bodies pictureBody can supply. RIFF numbers go through
 * appendLE and FLAC numbers through appendBE, and mixing them up yields wrong sizes.
 */
#pragma once

// Helpers for the file-probe and artwork tests: hand-built WAV and FLAC files, media made
// with the ffmpeg command line, and ffprobe's own view of a file.

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/MVTestSupport.h"

namespace MVProbeTest {

using Bytes = std::vector<uint8_t>;

// ASSERT_EQ returns from this function alone, so after a failed ffmpeg run the calling test goes
// on unless it checks for the failure itself. "-nostdin" keeps ffmpeg from reading the test's
// input.
inline void makeMedia(const std::vector<std::string>& ffmpegArguments)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), ffmpegArguments.begin(), ffmpegArguments.end());
    const MVTest::ProcessResult result = MVTest::runProcess(argv);
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
}

inline nlohmann::json ffprobe(const std::filesystem::path& file)
{
    const MVTest::ProcessResult result = MVTest::runProcess(
        {"ffprobe", "-v", "error", "-print_format", "json", "-show_format", "-show_streams", file.string()});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    // With exceptions turned off, output that is not JSON gives a discarded value instead of
    // throwing.
    return nlohmann::json::parse(result.standardOutput, nullptr, false);
}

// size must be at most 8, the width of value; higher bytes that do not fit are dropped. 0x1234 in
// two bytes becomes 34 12.
inline void appendLE(Bytes& bytes, uint64_t value, int size)
{
    for (int index = 0; index < size; ++index) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * index)));
    }
}

// Most significant byte first: 0x1234 in three bytes becomes 00 12 34, the form of a FLAC block
// length.
inline void appendBE(Bytes& bytes, uint64_t value, int size)
{
    for (int index = size - 1; index >= 0; --index) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * index)));
    }
}

inline void appendRiffChunk(Bytes& bytes, const std::string& identifier, const Bytes& payload)
{
    bytes.insert(bytes.end(), identifier.begin(), identifier.end());
    appendLE(bytes, payload.size(), 4);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    if (payload.size() % 2 == 1) {
        bytes.push_back(0);
    }
}

// The defaults describe 0.1 s of 16-bit stereo: 4800 frames, 19200 bytes of data. Optional members
// left unset, and an empty infoTags, add no chunk. channelMask has an effect only together with
// extensible.
struct WaveSpec {
    int channels = 2;
    int sampleRate = 48000;
    int bits = 16;
    bool floatingPoint = false;
    bool extensible = false;
    uint32_t channelMask = 0;
    double seconds = 0.1;
    std::optional<uint64_t> timeReference; // a bext chunk with this sample reference
    std::optional<std::string> ixml;
    std::optional<uint16_t> chnaTrackCount;
    std::vector<std::pair<std::string, std::string>> infoTags; // a LIST INFO chunk ("INAM", "IART"…)
};

// A WAV of silence with the chunks a broadcast WAV carries; the bext chunk comes before the data.
inline Bytes waveBytes(const WaveSpec& spec)
{
    // Bytes per frame: 2 channels of 16 bits make 4. The byte rate and the data size are both
    // derived from it.
    const int blockAlign = spec.channels * spec.bits / 8;
    Bytes fmt;
    // An extensible header has its own tag, so PCM or float is then told by the first byte of the
    // GUID below instead.
    const uint16_t tag = spec.extensible ? 0xFFFE : (spec.floatingPoint ? 3 : 1);
    appendLE(fmt, tag, 2);
    appendLE(fmt, static_cast<uint64_t>(spec.channels), 2);
    appendLE(fmt, static_cast<uint64_t>(spec.sampleRate), 4);
    appendLE(fmt, static_cast<uint64_t>(spec.sampleRate) * static_cast<uint64_t>(blockAlign), 4);
    appendLE(fmt, static_cast<uint64_t>(blockAlign), 2);
    appendLE(fmt, static_cast<uint64_t>(spec.bits), 2);
    if (spec.extensible) {
        // The extension holds 2 + 4 + 16 = 22 bytes after this field, which brings the chunk to
        // 40.
        appendLE(fmt, 22, 2);
        appendLE(fmt, static_cast<uint64_t>(spec.bits), 2);
        appendLE(fmt, spec.channelMask, 4);
        // KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT: {0000000X-0000-0010-8000-00AA00389B71}
        const uint8_t guid[16] = {static_cast<uint8_t>(spec.floatingPoint ? 3 : 1), 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0,
            0xAA, 0, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), guid, guid + 16);
    }
    // The form type is part of the body because the RIFF size counts it.
    Bytes body = {'W', 'A', 'V', 'E'};
    appendRiffChunk(body, "fmt ", fmt);
    if (spec.timeReference) {
        // 602 bytes is the fixed part of a bext chunk. The time reference lies at 338, behind the
        // description (256), two 32-byte names, the date (10) and the time (8), and is stored low
        // byte first.
        Bytes bext(602, 0);
        const std::string description = "probe test";
        std::memcpy(bext.data(), description.data(), description.size());
        for (int index = 0; index < 8; ++index) {
            bext[338 + static_cast<size_t>(index)] = static_cast<uint8_t>(*spec.timeReference >> (8 * index));
        }
        appendRiffChunk(body, "bext", bext);
    }
    if (spec.ixml) {
        appendRiffChunk(body, "iXML", Bytes(spec.ixml->begin(), spec.ixml->end()));
    }
    if (spec.chnaTrackCount) {
        Bytes chna;
        appendLE(chna, *spec.chnaTrackCount, 2);
        appendLE(chna, *spec.chnaTrackCount, 2);
        for (uint16_t track = 1; track <= *spec.chnaTrackCount; ++track) {
            // Only the track number is filled in; the rest of the 40-byte entry stays zero.
            Bytes entry(40, 0);
            entry[0] = static_cast<uint8_t>(track);
            chna.insert(chna.end(), entry.begin(), entry.end());
        }
        appendRiffChunk(body, "chna", chna);
    }
    if (!spec.infoTags.empty()) {
        Bytes list = {'I', 'N', 'F', 'O'};
        for (const auto& [identifier, text] : spec.infoTags) {
            Bytes value(text.begin(), text.end());
            // The closing zero belongs to the value and is counted in its size: "abc" is stored
            // with size 4.
            value.push_back(0);
            appendRiffChunk(list, identifier, value);
        }
        appendRiffChunk(body, "LIST", list);
    }
    // Adding 0.5 rounds to the nearest frame; plain truncation could lose one when the product
    // falls just below a whole number.
    const auto frames = static_cast<size_t>(spec.seconds * spec.sampleRate + 0.5);
    appendRiffChunk(body, "data", Bytes(frames * static_cast<size_t>(blockAlign), 0));
    Bytes file = {'R', 'I', 'F', 'F'};
    // Counts what follows this field, so it is the file's length less 8.
    appendLE(file, body.size(), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

inline void writeWave(const std::filesystem::path& path, const WaveSpec& spec)
{
    MVTest::writeFileBytes(path, waveBytes(spec));
}

// A FLAC PICTURE block body.
inline Bytes pictureBody(uint32_t type, const Bytes& image, std::optional<uint32_t> statedLength = std::nullopt)
{
    Bytes body;
    appendBE(body, type, 4);
    const std::string mime = "image/png";
    appendBE(body, mime.size(), 4);
    body.insert(body.end(), mime.begin(), mime.end());
    appendBE(body, 0, 4); // no description
    // Width, height, colour depth and palette size are fixed to suit the 16x16 image from makePNG;
    // they are not read from the image.
    appendBE(body, 16, 4);
    appendBE(body, 16, 4);
    appendBE(body, 24, 4);
    appendBE(body, 0, 4);
    // A stated length lets the block claim more or fewer bytes than the image appended after it.
    appendBE(body, statedLength.value_or(static_cast<uint32_t>(image.size())), 4);
    body.insert(body.end(), image.begin(), image.end());
    return body;
}

struct FLACBlock {
    uint8_t type = 0;
    Bytes body;
};

// The FLAC file with `extra` blocks inserted right after STREAMINFO, the last-block flags set again.
inline Bytes flacWithBlocks(const Bytes& original, const std::vector<FLACBlock>& extra)
{
    EXPECT_GE(original.size(), 8u);
    std::vector<FLACBlock> blocks;
    // Starts behind the four-byte "fLaC" marker. The input must be a complete FLAC file, since the
    // block lengths found in it are used as they stand.
    size_t position = 4;
    bool last = false;
    while (!last && position + 4 <= original.size()) {
        last = (original[position] & 0x80) != 0;
        const uint8_t type = original[position] & 0x7F;
        // A 24-bit big-endian length: 00 00 22 is 34, the size of STREAMINFO.
        const size_t length = (size_t{original[position + 1]} << 16) | (size_t{original[position + 2]} << 8)
            | size_t{original[position + 3]};
        position += 4;
        blocks.push_back({type,
            Bytes(original.begin() + static_cast<long>(position),
                original.begin() + static_cast<long>(position + length))});
        position += length;
    }
    // Position 1 keeps STREAMINFO first, as the format demands, and needs at least one block to
    // have been read.
    blocks.insert(blocks.begin() + 1, extra.begin(), extra.end());
    Bytes file = {'f', 'L', 'a', 'C'};
    for (size_t index = 0; index < blocks.size(); ++index) {
        // The flag is worked out from the final order, because the block that carried it may no
        // longer be last. Reading stripped it from the stored types.
        const bool isLast = index + 1 == blocks.size();
        file.push_back(static_cast<uint8_t>(blocks[index].type | (isLast ? 0x80 : 0)));
        appendBE(file, blocks[index].body.size(), 3);
        file.insert(file.end(), blocks[index].body.begin(), blocks[index].body.end());
    }
    // After the loop, position is where the audio frames begin; they are copied unchanged.
    file.insert(file.end(), original.begin() + static_cast<long>(position), original.end());
    return file;
}

// Open file descriptors of this process.
inline size_t openDescriptorCount()
{
    // The directory iterator holds a descriptor of its own while it counts, so the number suits
    // comparing two calls rather than an exact total. /proc makes this specific to Linux.
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// A small PNG made by ffmpeg in `folder`.
inline Bytes makePNG(const std::filesystem::path& path, const std::string& colour)
{
    makeMedia({"-f", "lavfi", "-i", "color=c=" + colour + ":s=16x16", "-frames:v", "1", path.string()});
    return MVTest::readFileBytes(path);
}

} // namespace MVProbeTest
