/*
 * Runs the morvane-play executable as a child process and judges it from outside: by its exit
 * code, the state lines on its standard output and the WAV it captures. ffmpeg decodes a capture
 * to raw floats, from which the helpers take the left channel's length and peak. In the first test
 * the plain run comes first because its peak is the reference for the volume and gain runs. ffmpeg
 * must be runnable by name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "playback/MVAudioPlayerTestSupport.h"

using namespace MVAudioPlayerTest;

namespace {

const std::string kTool = std::string(MORVANE_BINARY_DIR) + "/morvane-play";

std::vector<std::string> lines(const std::string& text)
{
    // A final newline adds no empty entry, since the loop stops once begin reaches the end:
    // "a\nb\n" gives two entries, so the tests can compare the size with the number of printed
    // states. A blank line in the middle is kept as an empty string.
    std::vector<std::string> result;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = text.find('\n', begin);
        result.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) {
            break;
        }
        begin = end + 1;
    }
    return result;
}

// The left channel of a float32 stereo capture, decoded by ffmpeg.
std::vector<float> leftChannel(const std::filesystem::path& wav, const std::filesystem::path& folder)
{
    // The raw file takes the capture's stem, so captures in one folder need different names; with
    // -y a second one of the same stem would overwrite the first.
    const std::filesystem::path raw = folder / (wav.stem().string() + ".raw");
    const MVTest::ProcessResult result = MVTest::runProcess(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", wav.string(), "-f", "f32le", raw.string()});
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    // After a failed decode the code below still runs.
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    const std::vector<uint8_t> bytes = MVTest::readFileBytes(raw);
    std::vector<float> left;
    // A frame is two 4-byte floats with the left one first, hence the step of 8. The bound drops
    // an incomplete last frame: 20 bytes give two samples.
    for (size_t offset = 0; offset + 8 <= bytes.size(); offset += 8) {
        float sample = 0;
        std::memcpy(&sample, bytes.data() + offset, sizeof(float));
        left.push_back(sample);
    }
    return left;
}

float peak(const std::vector<float>& samples)
{
    float result = 0;
    for (float sample : samples) {
        result = std::max(result, std::fabs(sample));
    }
    return result;
}

// Frames from the first to the last audible sample.
size_t audibleSpan(const std::vector<float>& samples)
{
    // The size serves as "nothing found", which makes silence and an empty vector return 0. Quiet
    // samples between the two ends count, so the sine's zero crossings don't shorten the span:
    // audible samples at 10 and 14 give 5.
    size_t first = samples.size();
    size_t last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > 1e-4f) {
            first = std::min(first, i);
            last = i;
        }
    }
    return first < samples.size() ? last - first + 1 : 0;
}

} // namespace

TEST(MVMorvanePlayTool, PlaysToTheEndPrintsTheStatesAndCapturesWhatTheDeviceReceived)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("play-tool");
    const std::filesystem::path source = makeStereoSine(folder / "tone.wav", 0.5);
    const std::filesystem::path capture = folder / "capture.wav";
    const MVTest::ProcessResult result = MVTest::runProcess({kTool, source.string(), "--capture", capture.string()});
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    const std::vector<std::string> printed = lines(result.standardOutput);
    ASSERT_EQ(printed.size(), 3u) << result.standardOutput;
    // rfind from position 0 can only match at the start, so this is a prefix test. The space after
    // the digit keeps "state 10" from passing as state 1.
    EXPECT_EQ(printed[0].rfind("state 1 ", 0), 0u);
    EXPECT_EQ(printed[1].rfind("state 2 ", 0), 0u);
    EXPECT_EQ(printed[2].rfind("state 4 ", 0), 0u);
    const std::vector<float> full = leftChannel(capture, folder);
    // 0.5 s at 48000 frames per second is 24000 frames; the tolerance of 300 is about 6 ms.
    EXPECT_NEAR(double(audibleSpan(full)), 24000.0, 300.0);
    const float fullPeak = peak(full);
    EXPECT_NEAR(fullPeak, 0.125f, 0.01f); // ffmpeg's sine source is at 1/8

    // Half the volume, then a start at 0.25 s.
    const std::filesystem::path quiet = folder / "quiet.wav";
    ASSERT_EQ(MVTest::runProcess({kTool, source.string(), "--capture", quiet.string(), "--volume", "0.5"}).exitCode, 0);
    EXPECT_NEAR(peak(leftChannel(quiet, folder)), fullPeak * 0.5f, 0.002f);

    const std::filesystem::path late = folder / "late.wav";
    const MVTest::ProcessResult seeking
        = MVTest::runProcess({kTool, source.string(), "--capture", late.string(), "--seek", "0.25"});
    ASSERT_EQ(seeking.exitCode, 0) << seeking.standardError;
    // Starting at 0.25 s leaves 0.25 s of the tone, 12000 frames. A seek that was ignored would
    // give about 24000.
    EXPECT_NEAR(double(audibleSpan(leftChannel(late, folder))), 12000.0, 300.0);

    // A boost of 6 dB doubles the level.
    const std::filesystem::path loud = folder / "loud.wav";
    ASSERT_EQ(
        MVTest::runProcess({kTool, source.string(), "--capture", loud.string(), "--gain-db", "6.0206"}).exitCode, 0);
    // About 0.25, well below full scale, so clipping can't hide a wrong gain.
    EXPECT_NEAR(peak(leftChannel(loud, folder)), fullPeak * 2.0f, 0.01f);
}

TEST(MVMorvanePlayTool, FailuresAndUsage)
{
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("play-tool");
    const MVTest::ProcessResult missing
        = MVTest::runProcess({kTool, (folder / "missing.wav").string(), "--backend", "null"});
    // 1 stands for a file that could not be played, 2 further down for a command line that was
    // refused.
    EXPECT_EQ(missing.exitCode, 1);
    const std::vector<std::string> printed = lines(missing.standardOutput);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].rfind("state 5 ", 0), 0u);
    EXPECT_GT(printed[0].size(), std::string("state 5 ").size()); // with the decoder's text

    // No file, a backend name that isn't accepted, an option without its value, and a capture
    // combined with the pulse backend. The test never creates x.wav, so exit code 2 rather than 1
    // also shows that the arguments are checked before the file is opened.
    EXPECT_EQ(MVTest::runProcess({kTool}).exitCode, 2);
    EXPECT_EQ(MVTest::runProcess({kTool, "x.wav", "--backend", "alsa"}).exitCode, 2);
    EXPECT_EQ(MVTest::runProcess({kTool, "x.wav", "--volume"}).exitCode, 2);
    EXPECT_EQ(MVTest::runProcess({kTool, "x.wav", "--backend", "pulse", "--capture", "o.wav"}).exitCode, 2);

    // One channel of the file on its own.
    const std::filesystem::path source = makeStereoSine(folder / "tone.wav", 0.2);
    EXPECT_EQ(MVTest::runProcess({kTool, source.string(), "--backend", "null", "--channel", "1"}).exitCode, 0);
}

TEST(MVMorvanePlayTool, AVideoWhoseSoundEndsEarlyPlaysToTheEndOfItsPicture)
{
    // A 5-s picture with 0.5 s of sound, started at 3.5 s: the player plays the last 1.5 s
    // (silence, while the picture goes on) and only then finishes.
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("play-tool");
    const std::filesystem::path video = folder / "short-sound.mkv";
    // Without -shortest ffmpeg writes both streams to their own ends, which leaves 4.5 s of
    // picture without sound.
    const MVTest::ProcessResult made = MVTest::runProcess(
        {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=5", "-f",
            "lavfi", "-i", "sine=sample_rate=48000:duration=0.5", "-c:v", "mpeg4", "-c:a", "aac", video.string()});
    ASSERT_EQ(made.exitCode, 0) << made.standardError;
    const std::filesystem::path capture = folder / "end.wav";
    const MVTest::ProcessResult result
        = MVTest::runProcess({kTool, video.string(), "--capture", capture.string(), "--seek", "3.5"});
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_NE(result.standardOutput.find("state 4 "), std::string::npos) << result.standardOutput;
    const std::vector<float> end = leftChannel(capture, folder);
    // The full length is measured, as audibleSpan would be 0 here. It also guards the next check,
    // because peak returns 0 for an empty capture too.
    EXPECT_NEAR(double(end.size()) / 48000.0, 1.5, 0.1);
    EXPECT_EQ(peak(end), 0.0f);
}
