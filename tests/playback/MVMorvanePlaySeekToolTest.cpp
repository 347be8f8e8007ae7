#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "playback/MVAudioPlayerTestSupport.h"

using namespace MVAudioPlayerTest;

namespace {

const std::string kTool = std::string(MORVANE_BINARY_DIR) + "/morvane-play";

// Frames from the first to the last audible sample of the left channel of a float32 stereo
// capture, decoded by ffmpeg.
size_t audibleLeftSpan(const std::filesystem::path& wav)
{
    const std::filesystem::path raw = wav.parent_path() / (wav.stem().string() + ".raw");
    const MVTest::ProcessResult result = MVTest::runProcess(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", wav.string(), "-f", "f32le", raw.string()});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    const std::vector<uint8_t> bytes = MVTest::readFileBytes(raw);
    size_t first = 0;
    size_t last = 0;
    bool found = false;
    for (size_t offset = 0, frame = 0; offset + 8 <= bytes.size(); offset += 8, ++frame) {
        float sample = 0;
        std::memcpy(&sample, bytes.data() + offset, sizeof(float));
        if (std::fabs(sample) > 1e-3f) {
            first = found ? first : frame;
            last = frame;
            found = true;
        }
    }
    return found ? last - first + 1 : 0;
}

} // namespace

// A real seek: beyond the 20 s that decoding forward can reach, on an FFmpeg-decoded file.
TEST(MVMorvanePlaySeekTool, StartsBeyondTwentySecondsBySeeking)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("play-seek-tool");
    const std::filesystem::path source = makeStereoSine(folder / "long.wav", 21.0, "pcm_s16le");
    const std::filesystem::path capture = folder / "capture.wav";
    const MVTest::ProcessResult run
        = MVTest::runProcess({kTool, source.string(), "--capture", capture.string(), "--seek", "20.5"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    // The tool runs in the default interface language, Chinese.
    using Message = MVAudioPlayerStatusMessage;
    auto line = [](MVAudioPlayerState state, Message message) {
        return "state " + std::to_string(state) + " " + std::string(MVAudioPlayerStatusMessageChinese(message)) + "\n";
    };
    EXPECT_EQ(run.standardOutput,
        line(1, Message::Loaded) + line(1, Message::Seeked) + line(2, Message::Playing) + line(4, Message::Finished));
    EXPECT_NEAR(double(audibleLeftSpan(capture)), 0.5 * 48000, 600.0);
}
