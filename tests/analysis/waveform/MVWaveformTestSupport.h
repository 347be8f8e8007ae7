#pragma once

// Helpers for the waveform tests: media written by the test (or made with the ffmpeg command
// line), the cache entry of a request, and a recorder of progress calls.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/waveform/MVWaveformAnalyzer.h"
#include "analysis/waveform/MVWaveformCache.h"
#include "support/MVTestSupport.h"

namespace MVWaveformTest {

struct Call {
    MVWaveformSamples samples;
    double progress;
    bool isFinal;
};

struct Recorder {
    std::vector<Call> calls;
    MVWaveformProgressHandler handler()
    {
        return [this](const MVWaveformSamples& samples, double progress, bool isFinal) {
            calls.push_back({samples, progress, isFinal});
        };
    }
};

inline MVURL urlOf(const std::filesystem::path& file)
{
    return MVURL::fileURLWithPath(file.string());
}

inline std::filesystem::path entryPath(
    const std::filesystem::path& file, uint64_t n, int64_t layout, int64_t selected = MVNotFound)
{
    const std::optional<MVURL> entry = MVWaveformAnalyzerCacheURLForFileURL(urlOf(file), n, layout, selected);
    EXPECT_TRUE(entry.has_value());
    return entry ? std::filesystem::path(entry->path()) : std::filesystem::path();
}

// Waits for every prune queued so far.
inline void drainPrunes()
{
    MVWaveformAnalyzerCachePruneQueue()->sync([] {});
}

inline bool haveFFmpeg()
{
    return MVTest::haveProgram("ffmpeg");
}

// `ffmpeg ARGS...`; the standard output (for piping to a file) on success.
inline std::string runFFmpeg(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const MVTest::ProcessResult result = MVTest::runProcess(argv);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    return result.standardOutput;
}

// A sine of `amplitude` per channel (0 for a silent channel), interleaved.
inline std::vector<float> sines(const std::vector<float>& amplitudes, int sampleRate, double seconds)
{
    const size_t frames = static_cast<size_t>(sampleRate * seconds);
    std::vector<float> samples(frames * amplitudes.size());
    for (size_t frame = 0; frame < frames; ++frame) {
        const double value = std::sin(2.0 * M_PI * 440.0 * static_cast<double>(frame) / sampleRate);
        for (size_t channel = 0; channel < amplitudes.size(); ++channel) {
            samples[frame * amplitudes.size() + channel] = static_cast<float>(amplitudes[channel] * value);
        }
    }
    return samples;
}

inline timespec accessTime(const std::filesystem::path& file)
{
    struct stat info { };
    ::stat(file.c_str(), &info);
    return info.st_atim;
}

inline double nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Sets the access and modification times (seconds since 1970).
inline void setTimes(const std::filesystem::path& file, double accessed, double modified)
{
    auto spec = [](double seconds) {
        timespec time{};
        time.tv_sec = static_cast<time_t>(std::floor(seconds));
        time.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
        return time;
    };
    const timespec times[2] = {spec(accessed), spec(modified)};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// A FLAC file written bit by bit: mono, 16-bit, 8000 Hz, frames of 4096 samples, each frame
// holding one constant value (`levels[k]` of full scale). `declaredFrames` is the length the
// header announces (0: none). A frame listed in `brokenFrames` carries a reserved subframe type
// under valid checksums, so the container reads it and the decoder rejects it.
inline std::vector<uint8_t> constantFLAC(
    const std::vector<float>& levels, uint64_t declaredFrames, const std::vector<size_t>& brokenFrames = {})
{
    constexpr uint32_t kBlock = 4096;
    auto crc8 = [](const uint8_t* data, size_t length) {
        uint8_t crc = 0;
        for (size_t i = 0; i < length; ++i) {
            crc ^= data[i];
            for (int bit = 0; bit < 8; ++bit) {
                crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
            }
        }
        return crc;
    };
    auto crc16 = [](const uint8_t* data, size_t length) {
        uint16_t crc = 0;
        for (size_t i = 0; i < length; ++i) {
            crc ^= static_cast<uint16_t>(data[i] << 8);
            for (int bit = 0; bit < 8; ++bit) {
                crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
            }
        }
        return crc;
    };
    std::vector<uint8_t> bytes = {'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 34};
    bytes.insert(bytes.end(), {kBlock >> 8, kBlock & 0xFF, kBlock >> 8, kBlock & 0xFF, 0, 0, 0, 0, 0, 0});
    const uint64_t packed = (uint64_t{8000} << 44) | (uint64_t{15} << 36) | (declaredFrames * kBlock);
    for (int shift = 56; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<uint8_t>(packed >> shift));
    }
    bytes.insert(bytes.end(), 16, 0); // no MD5
    for (size_t k = 0; k < levels.size(); ++k) {
        const size_t start = bytes.size();
        // Fixed block size, 4096 samples, 8 kHz, mono, 16 bits, frame number k (< 128).
        bytes.insert(bytes.end(), {0xFF, 0xF8, 0xC4, 0x08, static_cast<uint8_t>(k)});
        bytes.push_back(crc8(bytes.data() + start, 5));
        const bool broken = std::find(brokenFrames.begin(), brokenFrames.end(), k) != brokenFrames.end();
        const int16_t value = static_cast<int16_t>(std::lround(levels[k] * 32767.0f));
        bytes.insert(bytes.end(),
            {static_cast<uint8_t>(broken ? 0x04 : 0x00), static_cast<uint8_t>(value >> 8),
                static_cast<uint8_t>(value & 0xFF)});
        const uint16_t check = crc16(bytes.data() + start, bytes.size() - start);
        bytes.push_back(static_cast<uint8_t>(check >> 8));
        bytes.push_back(static_cast<uint8_t>(check & 0xFF));
    }
    return bytes;
}

} // namespace MVWaveformTest
