/*
 * Gives tests two routes to device metadata: a snapshot built straight from field rows, or one
 * read back from a real file. On the file route writeWave or makeMedia creates the file, then
 * snapshotOfFile or detectFile opens it through openFile and passes on the format context, the
 * optional chunk probe and the format names. Problems are reported as gtest failures, so the
 * helpers belong inside a running test.
 */
#pragma once

// Helpers for the recording-device tests: snapshots written as tables, hand-built WAV files
// with bext and iXML chunks, media made by the ffmpeg command line, and detection of a file
// through an opened demuxer, as the file probe does it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "media/MVFFmpegHandles.h"
#include "media/MVFFmpegWaveMetadataProbe.h"
#include "media/MVRecordingDeviceDetector.h"
#include "support/MVTestSupport.h"

namespace MVRecordingDeviceTest {

inline MVRecordingDeviceMetadataSnapshot snapshot(const std::vector<MVRecordingDeviceMetadataField>& fields,
    const std::optional<std::string>& fileName = std::nullopt)
{
    MVRecordingDeviceMetadataSnapshot result;
    result.fields = fields;
    // The name comes without its extension: ZOOM0001 gives the rows ZOOM0001.wav and ZOOM0001, and
    // fileName holds the bare stem. The rows go after the caller's own, whose order is kept.
    if (fileName) {
        result.fields.push_back({"file", "file_name", *fileName + ".wav"});
        result.fields.push_back({"file", "file_stem", *fileName});
        result.fileName = fileName;
    }
    return result;
}

struct Bext {
    std::string description;
    std::string originator;
    std::string originatorReference;
};

inline void appendU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    // Lowest byte first, as RIFF requires: 48000 is 0xBB80 and becomes 80 BB 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}

inline void appendChunk(std::vector<uint8_t>& bytes, const char identifier[5], const std::vector<uint8_t>& payload)
{
    bytes.insert(bytes.end(), identifier, identifier + 4);
    appendU32(bytes, static_cast<uint32_t>(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    // RIFF chunks start at even offsets. The pad byte is not counted in the size written above: a
    // 5-byte payload records 5 but takes up 6.
    if (payload.size() % 2 == 1) {
        bytes.push_back(0);
    }
}

// A 0.1-second mono 16-bit WAV with optional bext (version 1 layout, 602 bytes) and iXML.
inline void writeWave(
    const std::filesystem::path& path, const std::optional<Bext>& bext, const std::optional<std::string>& ixml)
{
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
    std::vector<uint8_t> fmt;
    auto append16 = [&](uint16_t value) {
        fmt.push_back(static_cast<uint8_t>(value));
        fmt.push_back(static_cast<uint8_t>(value >> 8));
    };
    append16(1);
    append16(1);
    appendU32(fmt, 48000);
    appendU32(fmt, 96000);
    append16(2);
    append16(16);
    appendChunk(body, "fmt ", fmt);
    if (bext) {
        std::vector<uint8_t> payload(602, 0);
        auto put = [&](const std::string& text, size_t offset, size_t width) {
            // Text longer than its field is cut, so a 300-character description keeps 256. Shorter
            // text leaves the zeros behind it as padding.
            std::copy_n(text.begin(), std::min(text.size(), width), payload.begin() + static_cast<long>(offset));
        };
        put(bext->description, 0, 256);
        put(bext->originator, 256, 32);
        put(bext->originatorReference, 288, 32);
        appendChunk(body, "bext", payload);
    }
    if (ixml) {
        appendChunk(body, "iXML", std::vector<uint8_t>(ixml->begin(), ixml->end()));
    }
    // 4800 silent frames of 2 bytes, a tenth of a second at 48000 frames per second.
    appendChunk(body, "data", std::vector<uint8_t>(9600, 0));
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    // The size covers the WAVE tag but not the 8-byte RIFF header. With neither optional chunk it
    // is 4 + 24 + 9608 = 9636.
    appendU32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    MVTest::writeFileBytes(path, file);
}

inline void makeMedia(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const MVTest::ProcessResult result = MVTest::runProcess(argv);
    // A failed assertion returns from this helper only; the calling test carries on.
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
}

// What the file probe does: open the demuxer, read the stream info, walk the WAV chunks of a
// WAV-family file, and hand all of it to the detector.
struct OpenedFile {
    MVAVFormatContextHandle context;
    std::optional<MVFFmpegWaveMetadataProbeResult> waveProbe;
    std::string formatName;
    std::string formatLongName;
};

inline OpenedFile openFile(const std::filesystem::path& path)
{
    OpenedFile opened;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        // The context is null and both names are empty here, and the callers still pass them on.
        return opened;
    }
    // The handle takes over the context; raw stays in use below as a borrowed pointer.
    opened.context.reset(raw);
    EXPECT_GE(avformat_find_stream_info(raw, nullptr), 0);
    opened.formatName = raw->iformat->name;
    // A demuxer may have no long name, and a std::string must not be built from null.
    opened.formatLongName = raw->iformat->long_name ? raw->iformat->long_name : "";
    if (MVFFmpegContainerLooksLikeWAVFamily(raw->iformat->name, raw->iformat->long_name)) {
        opened.waveProbe = MVFFmpegProbeWaveMetadataChunks(path);
    }
    return opened;
}

inline MVRecordingDeviceMetadataSnapshot snapshotOfFile(const std::filesystem::path& path)
{
    // Must outlive the call below, which receives bare pointers into it.
    OpenedFile opened = openFile(path);
    return MVFFmpegRecordingDeviceMetadataSnapshotForURL(MVURL::fileURLWithPath(path.string()), opened.context.get(),
        opened.waveProbe ? &*opened.waveProbe : nullptr, opened.formatName, opened.formatLongName);
}

inline MVRecordingDeviceDetectionResult detectFile(const std::filesystem::path& path)
{
    OpenedFile opened = openFile(path);
    return MVFFmpegDetectedRecordingDeviceResult(MVURL::fileURLWithPath(path.string()), opened.context.get(),
        opened.waveProbe ? &*opened.waveProbe : nullptr, opened.formatName, opened.formatLongName);
}

using Strings = std::vector<std::string>;

} // namespace MVRecordingDeviceTest
