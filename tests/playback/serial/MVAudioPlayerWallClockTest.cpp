// Paced by the wall clock: runs on its own, after the parallel tests (the serial folder, see
// tests/CMakeLists.txt), so that a loaded machine does not starve it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "playback/MVAudioPlayerTransportTestSupport.h"

using namespace MVAudioPlayerTest;

namespace {

// Interleaved float samples of any audio file, as ffmpeg decodes it.
std::vector<float> decodeToFloats(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    const std::filesystem::path raw = folder / (file.stem().string() + ".raw");
    const MVTest::ProcessResult result = MVTest::runProcess(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", file.string(), "-f", "f32le", raw.string()});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    const std::vector<uint8_t> bytes = MVTest::readFileBytes(raw);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

} // namespace

TEST(MVAudioPlayerWallClock, AThreeSecondSinePlaysToTheEndOnceAndReachesTheDeviceUnchanged)
{
    std::filesystem::path folder = MVTest::makeTemporaryDirectory("player-sine");
    const std::filesystem::path capture = folder / "capture.wav";
    MVAudioPlayerConfiguration configuration;
    configuration.engineOptions.captureWavPath = capture.string();
    TransportFixture fixture(configuration);
    const std::filesystem::path source = makeStereoSine(folder / "sine.wav", 3.0);
    fixture.open(source);
    const double duration = fixture.player->duration();
    ASSERT_NEAR(duration, 3.0, 0.001);

    const Clock::time_point start = Clock::now();
    fixture.player->play();
    ASSERT_EQ(fixture.delegate->states().back().state, MVAudioPlayerStatePlaying);
    EXPECT_EQ(fixture.delegate->states().back().message, "Playing.");

    std::optional<uint64_t> steadyBuffered;
    double latestTime = 0;
    bool timeWentBack = false;
    bool timeExceededDuration = false;
    const bool finished = drainMainUntil(
        [&] {
            const double now = fixture.player->currentTime();
            timeExceededDuration = timeExceededDuration || now > duration;
            timeWentBack = timeWentBack || now + 1e-9 < latestTime;
            latestTime = now;
            if (!steadyBuffered && secondsSince(start) > 1.0) {
                steadyBuffered = fixture.player->debugBufferedFrames();
            }
            return fixture.player->state() == MVAudioPlayerStateFinished;
        },
        10.0);
    const double elapsed = secondsSince(start);
    ASSERT_TRUE(finished);
    // The device drains three seconds of audio in real time; allow the null device's catch-up.
    EXPECT_GE(elapsed, 2.98);
    ASSERT_TRUE(steadyBuffered.has_value());
    EXPECT_GE(*steadyBuffered, uint64_t(1.6 * 48000));
    EXPECT_LE(*steadyBuffered, uint64_t(2.0 * 48000));
    EXPECT_FALSE(timeExceededDuration);
    EXPECT_FALSE(timeWentBack);
    EXPECT_EQ(fixture.delegate->states().back().message, "Playback finished.");
    // The end is decided only once all three seconds have been played.
    EXPECT_NEAR(fixture.player->currentTime(), duration, 1e-6);

    settle();
    EXPECT_EQ(fixture.delegate->count(MVAudioPlayerStateFinished), 1);
    EXPECT_EQ(fixture.delegate->count(MVAudioPlayerStateFailed), 0);

    // The capture is finished when the engine shuts down.
    fixture.player->shutdown();
    const std::vector<float> expected = decodeToFloats(source, folder);
    const std::vector<float> captured = decodeToFloats(capture, folder);
    const size_t frames = expected.size() / 2;
    ASSERT_EQ(frames, size_t(144000));
    ASSERT_GT(captured.size() / 2, frames);
    // Find where the source begins in the capture (the device ran before the first frame).
    const size_t probe = 1000;
    std::optional<size_t> offset;
    for (size_t d = 0; d + frames <= captured.size() / 2 && !offset; ++d) {
        bool match = true;
        for (size_t k = probe; k < probe + 16 && match; ++k) {
            match = std::fabs(captured[(d + k) * 2] - expected[k * 2]) < 1e-7f
                && std::fabs(captured[(d + k) * 2 + 1] - expected[k * 2 + 1]) < 1e-7f;
        }
        if (match) {
            offset = d;
        }
    }
    ASSERT_TRUE(offset.has_value());
    // Sample for sample, apart from the 5 ms opening gate and the closing period.
    const size_t gate = 240;
    const size_t tail = 256;
    size_t mismatches = 0;
    for (size_t k = gate; k + tail < frames; ++k) {
        for (size_t c = 0; c < 2; ++c) {
            mismatches += captured[(*offset + k) * 2 + c] == expected[k * 2 + c] ? 0 : 1;
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(MVAudioPlayerWallClock, APauseLetsTheDeviceSleepAndPlayBringsTheSoundBackAtOnceWithNothingLost)
{
    std::filesystem::path folder = MVTest::makeTemporaryDirectory("player-pause-sleeps");
    const std::filesystem::path capture = folder / "capture.wav";
    MVAudioPlayerConfiguration configuration;
    configuration.engineOptions.captureWavPath = capture.string();
    TransportFixture fixture(configuration);
    const std::filesystem::path source = makeStereoSine(folder / "sine.wav", 2.0);
    fixture.open(source);

    fixture.player->play();
    ASSERT_TRUE(drainMainUntil([&] { return fixture.player->currentTime() >= 0.6; }, 5.0));
    EXPECT_FALSE(fixture.player->debugOutputSuspended());
    fixture.player->pause();
    const Clock::time_point paused = Clock::now();
    // Silent and asleep at once: no render thread, a capture that receives the silence later.
    EXPECT_TRUE(fixture.player->debugOutputSuspended());
    const double position = fixture.player->currentTime();
    paceFor(0.8); // against the wall clock: the position must stand still meanwhile
    EXPECT_EQ(fixture.player->currentTime(), position);
    EXPECT_TRUE(fixture.player->debugOutputSuspended());

    const double pausedFor = secondsSince(paused);
    fixture.player->play();
    EXPECT_FALSE(fixture.player->debugOutputSuspended());
    ASSERT_TRUE(drainMainUntil([&] { return fixture.player->currentTime() >= position + 0.2; }, 5.0));
    // The first audible period follows the request within 50 ms.
    const double resumeLatency = fixture.player->debugLastStartToFirstAudibleOutputSeconds();
    EXPECT_GE(resumeLatency, 0);
    EXPECT_LE(resumeLatency, 0.05);
    ASSERT_TRUE(drainMainUntil([&] { return fixture.player->state() == MVAudioPlayerStateFinished; }, 5.0));
    EXPECT_TRUE(fixture.player->debugOutputSuspended());
    fixture.player->shutdown();

    // The capture holds the whole file once, with one silence in it as long as the pause.
    const std::vector<float> captured = decodeToFloats(capture, folder);
    const size_t frames = captured.size() / 2;
    size_t audible = 0;
    size_t longestSilence = 0;
    size_t silence = 0;
    bool heard = false;
    for (size_t k = 0; k < frames; ++k) {
        const bool loud = std::fabs(captured[k * 2]) > 1e-4f || std::fabs(captured[k * 2 + 1]) > 1e-4f;
        audible += loud ? 1 : 0;
        if (loud) {
            heard = true;
            silence = 0;
        } else if (heard) {
            longestSilence = std::max(longestSilence, ++silence);
        }
    }
    // A sine crosses zero: a few of its samples are quieter than the threshold.
    EXPECT_NEAR(double(audible) / 48000, 2.0, 0.03);
    EXPECT_NEAR(double(longestSilence) / 48000, pausedFor, 0.06);
}
