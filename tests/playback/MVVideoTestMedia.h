#pragma once

// Helpers for the video tests: media made with the ffmpeg command line in a temporary
// folder, reference pictures decoded by it, a scripted frame source and a recording sink.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "playback/MVVideoFrameSink.h"
#include "playback/MVVideoFrameSource.h"
#include "support/MVTestSupport.h"

namespace MVVideoTest {

inline void runFFmpeg(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const MVTest::ProcessResult result = MVTest::runProcess(argv);
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
}

// A W×H test pattern at `rate` frames per second lasting `seconds`, H.264 in MP4.
inline std::filesystem::path makeTestPatternMP4(const std::filesystem::path& folder, const std::string& name,
    int width = 320, int height = 240, int rate = 30, int seconds = 3, const std::vector<std::string>& extra = {})
{
    const std::filesystem::path path = folder / name;
    std::vector<std::string> arguments = {"-f", "lavfi", "-i",
        "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=" + std::to_string(rate)
            + ":duration=" + std::to_string(seconds),
        "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "30"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(path.string());
    runFFmpeg(arguments);
    return path;
}

// A copy of `source` whose video stream carries the rotate tag (the ffmpeg tool turns it
// into a display matrix).
inline std::filesystem::path makeRotatedCopy(
    const std::filesystem::path& source, const std::string& name, int rotateTag)
{
    const std::filesystem::path path = source.parent_path() / name;
    runFFmpeg(
        {"-i", source.string(), "-c", "copy", "-metadata:s:v", "rotate=" + std::to_string(rotateTag), path.string()});
    return path;
}

// An MP3 whose only picture is attached cover art.
inline std::filesystem::path makeCoverArtMP3(const std::filesystem::path& folder)
{
    const std::filesystem::path path = folder / "cover.mp3";
    runFFmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-f", "lavfi", "-i",
        "testsrc=size=64x64:duration=1", "-map", "0", "-map", "1", "-frames:v", "1", "-c:v", "mjpeg", "-disposition:v",
        "attached_pic", "-c:a", "libmp3lame", path.string()});
    return path;
}

// The first picture of `source` as FFmpeg itself shows it (rotation applied), as BGRA rows.
inline std::vector<uint8_t> referenceFirstFrameBGRA(const std::filesystem::path& source)
{
    const std::filesystem::path raw = source.string() + ".bgra";
    runFFmpeg({"-i", source.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", raw.string()});
    return MVTest::readFileBytes(raw);
}

// A frame source whose frames, timestamps and seeks are scripted: frame k of `frameCount`
// has time `timeForIndex(k)`; a seek goes to the index `seekIndexForTime(t)`.
class ScriptedFrameSource final : public MVVideoFrameSource {
public:
    ScriptedFrameSource(double frameRate, int frameCount)
        : m_frameRate(frameRate)
        , m_frameCount(frameCount)
    {
        timeForIndex = [this](int index) { return index / m_frameRate; };
        // Like a backward seek: never past the last frame.
        seekIndexForTime = [this](double t) {
            return std::min(static_cast<int>(std::floor(t * m_frameRate + 1e-9)), m_frameCount - 1);
        };
    }

    MVResult<MVVideoFramePtr> decodeNextFrame() override
    {
        ++decodeCount;
        if (failNextDecode) {
            failNextDecode = false;
            return MVError("test", -1, "decode failed");
        }
        if (m_position >= m_frameCount) {
            return MVVideoFramePtr();
        }
        const double time = timeForIndex(m_position++);
        return MVVideoFramePtr(std::make_shared<const MVVideoFrame>(
            std::vector<uint8_t>(4, 0), 1, 1, 4, time, 1.0 / m_frameRate, MVVideoSize{1, 1}, 0));
    }
    std::optional<MVError> seekToTime(double seconds) override
    {
        ++seekCount;
        seekTimes.push_back(seconds);
        m_position = std::clamp(seekIndexForTime(seconds), 0, m_frameCount);
        return std::nullopt;
    }
    int64_t streamIndex() const override { return 0; }
    double duration() const override { return m_frameCount / m_frameRate; }
    MVVideoSize naturalSize() const override { return {1, 1}; }
    int displayRotationQuarterTurns() const override { return 0; }
    double nominalFrameRate() const override { return m_frameRate; }
    std::string codecName() const override { return "scripted"; }

    std::function<double(int)> timeForIndex;
    std::function<int(double)> seekIndexForTime;
    int decodeCount = 0;
    int seekCount = 0;
    std::vector<double> seekTimes;
    bool failNextDecode = false;

private:
    double m_frameRate;
    int m_frameCount;
    int m_position = 0;
};

// Seconds with three decimals, independent of the locale.
inline std::string formatTime(double seconds)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), seconds, std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}

// Records what a renderer asks of its sink: "frame <time>", "flush", "clear".
class RecordingSink final : public MVVideoFrameSink {
public:
    void enqueueFrame(MVVideoFramePtr frame) override
    {
        std::lock_guard lock(m_mutex);
        events.push_back("frame " + formatTime(frame->presentationTime()));
        frames.push_back(std::move(frame));
    }
    void flush() override
    {
        std::lock_guard lock(m_mutex);
        events.push_back("flush");
    }
    void clear() override
    {
        std::lock_guard lock(m_mutex);
        events.push_back("clear");
    }
    std::vector<std::string> takeEvents()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(events, {});
    }

    std::vector<std::string> events;
    std::vector<MVVideoFramePtr> frames;

private:
    std::mutex m_mutex;
};

} // namespace MVVideoTest
