// The player against a private PulseAudio server that stops, comes back (or does not), and
// comes back with another sink. Skipped where no server can start.
//
// The fixture is a linear chirp, 300 Hz + 100 Hz per second, so that the frequency of any
// stretch of a capture tells which moment of the file it holds.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "foundation/MVLocalization.h"
#include "playback/MVAudioPlayerTestSupport.h"
#include "support/MVTestPulseServer.h"

using namespace MVAudioPlayerTest;

namespace {

constexpr int kRate = 48000;
constexpr double kChirpBaseHz = 300;
constexpr double kChirpSlopeHzPerSecond = 100;
const std::string kLostText = "The audio output was lost.";
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::filesystem::path makeChirp(const std::filesystem::path& path, double seconds)
{
    const size_t frames = size_t(seconds * kRate);
    std::vector<float> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double phase = 2 * M_PI * (kChirpBaseHz * t + 0.5 * kChirpSlopeHzPerSecond * t * t);
        samples[2 * i] = samples[2 * i + 1] = float(0.5 * std::sin(phase));
    }
    MVTest::writeWavFile(path, samples, 2, kRate, false);
    return path;
}

// Records a sink's monitor with the sink's own channel map, float32 at 48 kHz.
struct MonitorCapture {
    std::filesystem::path file;
    int channels;
    std::unique_ptr<MVTest::BackgroundProcess> process;

    MonitorCapture(const std::filesystem::path& path, const std::string& sink, int channelCount)
        : file(path)
        , channels(channelCount)
    {
        const std::string map = channelCount == 2 ? "front-left,front-right"
                                                  : "front-left,front-right,front-center,lfe,rear-left,rear-right";
        process = std::make_unique<MVTest::BackgroundProcess>(
            std::vector<std::string>{"parec", "-d", sink + ".monitor", "--format=float32le", "--rate=48000",
                "--channels=" + std::to_string(channelCount), "--channel-map=" + map, "--raw", "--latency-msec=10"},
            path);
    }

    std::vector<float> stopAndRead()
    {
        process->stop();
        const std::vector<uint8_t> bytes = MVTest::readFileBytes(file);
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }
};

// The file time each audible 20 ms window of channel `channel` holds, from the chirp's
// frequency (rising zero crossings, interpolated); windows that are silent, even in part, are left out.
std::vector<double> chirpTimes(const std::vector<float>& samples, int channels, int channel = 0)
{
    const size_t window = kRate / 50;
    const size_t frames = samples.size() / size_t(channels);
    std::vector<double> times;
    for (size_t start = 0; start + window <= frames; start += window) {
        double first = -1;
        double last = -1;
        double longestGap = 0;
        double shortestGap = double(window);
        int crossings = 0;
        float peak = 0;
        for (size_t i = start; i < start + window; ++i) {
            peak = std::max(peak, std::fabs(samples[i * channels + channel]));
        }
        if (peak < 0.1f) {
            continue;
        }
        for (size_t i = start + 1; i < start + window; ++i) {
            const float a = samples[(i - 1) * channels + channel];
            const float b = samples[i * channels + channel];
            if (a < 0 && b >= 0) {
                const double at = double(i - 1) + double(a / (a - b));
                if (last >= 0) {
                    longestGap = std::max(longestGap, at - last);
                    shortestGap = std::min(shortestGap, at - last);
                }
                first = first < 0 ? at : first;
                last = at;
                ++crossings;
            }
        }
        // Windows that are only partly sound would give a wrong frequency: sound either side of
        // a gap spaces two crossings wide, and where the sound stops (the end of the file) the
        // step to silence adds a crossing close to the last. Within 20 ms the chirp's period
        // changes by under 1 %, so the crossings must be evenly spaced to 10 %.
        const double meanGap = crossings > 1 ? (last - first) / (crossings - 1) : 0;
        if (crossings >= 3 && last - first > 0.8 * double(window) && longestGap < 1.1 * meanGap
            && shortestGap > 0.9 * meanGap) {
            const double frequency = (crossings - 1) * double(kRate) / (last - first);
            times.push_back((frequency - kChirpBaseHz) / kChirpSlopeHzPerSecond);
        }
    }
    return times;
}

struct SoundServerPlayer {
    std::filesystem::path folder = MVTest::makeTemporaryDirectory("player-sound-server");
    std::shared_ptr<MVAudioPlayer> player;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    SoundServerPlayer()
    {
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        MVAudioPlayerConfiguration configuration;
        configuration.engineOptions.backend = MVAudioBackend::PulseAudio;
        player = MVAudioPlayer::create(std::move(configuration));
        player->setDelegate(delegate);
        player->setVolumeLevel(1.0f);
    }
    ~SoundServerPlayer() { player->shutdown(); }

    void open(const std::filesystem::path& file)
    {
        MVError error;
        ASSERT_TRUE(player->openURL(MVURL::fileURLWithPath(file.string()), &error)) << error.localizedDescription;
        settle();
    }
    bool playsAudio(double seconds)
    {
        return drainMainUntil([&] { return player->currentTime() >= seconds; }, 10.0);
    }
};

#define START_SERVER_OR_SKIP(server, sink, channels)                                                                   \
    do {                                                                                                               \
        std::string reason;                                                                                            \
        if (!MVTest::haveProgram("parec")) {                                                                           \
            GTEST_SKIP() << "parec is not installed";                                                                  \
        }                                                                                                              \
        if (!(server).start(reason, sink, channels)) {                                                                 \
            GTEST_SKIP() << "no private PulseAudio server: " << reason;                                                \
        }                                                                                                              \
    } while (0)

} // namespace

TEST(MVAudioPlayerSoundServer, AServerRestartedASecondLaterPlaysTheRestFromWhereItStopped)
{
    MVTest::PrivatePulseServer server;
    START_SERVER_OR_SKIP(server, "out", 2);
    SoundServerPlayer fixture;
    fixture.open(makeChirp(fixture.folder / "chirp.wav", 8.0));
    MonitorCapture before(fixture.folder / "before.raw", "out", 2);
    fixture.player->play();
    ASSERT_TRUE(fixture.playsAudio(3.0));

    EXPECT_FALSE(fixture.player->isAwaitingOutput());
    const int playingAnnouncements = fixture.delegate->count(MVAudioPlayerStatePlaying);
    server.stop();
    EXPECT_TRUE(drainMainUntil(
        [&] {
            return fixture.player->isAwaitingOutput()
                && fixture.delegate->count(MVAudioPlayerStatePlaying) > playingAnnouncements;
        },
        30.0));
    // Nothing is heard while the server is away: the player says so (a sound menu then shows
    // it paused), announcing its state again, which stays playing.
    EXPECT_TRUE(fixture.player->isAwaitingOutput());
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePlaying);
    EXPECT_GT(fixture.delegate->count(MVAudioPlayerStatePlaying), playingAnnouncements);
    // What the window and the sound menu both show: not playing, and why, and that it goes on.
    EXPECT_FALSE(fixture.player->isPresentedAsPlaying());
    EXPECT_EQ(fixture.player->statusMessage(), "The audio output was lost; playback resumes when it returns.");
    std::string reason;
    ASSERT_TRUE(server.start(reason, "out", 2)) << reason;
    MonitorCapture after(fixture.folder / "after.raw", "out", 2);
    EXPECT_TRUE(drainMainUntil([&] { return !fixture.player->isAwaitingOutput(); }, 10.0));
    EXPECT_TRUE(fixture.player->isPresentedAsPlaying());
    EXPECT_EQ(fixture.player->statusMessage(), "Playing.");
    const bool ended = drainMainUntil(
        [&] {
            const MVAudioPlayerState state = fixture.player->state();
            return state == MVAudioPlayerStateFinished || state == MVAudioPlayerStateFailed;
        },
        30.0);
    const std::vector<double> heardBefore = chirpTimes(before.stopAndRead(), 2);
    const std::vector<double> heardAfter = chirpTimes(after.stopAndRead(), 2);

    ASSERT_TRUE(ended) << "still in state " << fixture.player->state();
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStateFinished);
    EXPECT_EQ(fixture.delegate->count(MVAudioPlayerStateFailed), 0);
    ASSERT_FALSE(heardBefore.empty());
    ASSERT_FALSE(heardAfter.empty());
    EXPECT_NEAR(heardAfter.front(), heardBefore.back(), 0.2) << "where playback went on after the restart";
    EXPECT_GT(heardAfter.back(), 7.8) << "the rest of the file reached the new sink";
    double largestStep = 0;
    for (size_t i = 1; i < heardAfter.size(); ++i) {
        largestStep = std::max(largestStep, std::fabs(heardAfter[i] - heardAfter[i - 1]));
    }
    EXPECT_LT(largestStep, 0.1) << "the rest plays in order, nothing skipped or repeated";
}

TEST(MVAudioPlayerSoundServer, AServerThatStaysAwayPausesWithTheLostTextAndAPlayLaterResumesThere)
{
    MVTest::PrivatePulseServer server;
    START_SERVER_OR_SKIP(server, "out", 2);
    SoundServerPlayer fixture;
    fixture.open(makeChirp(fixture.folder / "chirp.wav", 8.0));
    fixture.player->play();
    ASSERT_TRUE(fixture.playsAudio(1.5));

    const double positionAtLoss = fixture.player->currentTime();
    const Clock::time_point lost = Clock::now();
    server.stop();
    const bool paused = drainMainUntil([&] { return fixture.player->state() == MVAudioPlayerStatePaused; }, 12.0);
    ASSERT_TRUE(paused) << "still in state " << fixture.player->state();
    EXPECT_LE(secondsSince(lost), 11.0);
    EXPECT_EQ(fixture.player->statusMessage(), kLostText);
    // The position was read before the loss was noticed; what played until then (longer on a
    // loaded machine) counts, nothing beyond.
    const double pausedAt = fixture.player->currentTime();
    EXPECT_GE(pausedAt, positionAtLoss - 0.05);
    EXPECT_LE(pausedAt, positionAtLoss + 0.5);
    EXPECT_EQ(fixture.delegate->count(MVAudioPlayerStateFailed), 0);

    // Still no server: play says the same and stays paused where it stopped.
    fixture.player->play();
    settle();
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePaused);
    EXPECT_EQ(fixture.player->statusMessage(), kLostText);
    const double kept = fixture.player->currentTime();
    EXPECT_NEAR(kept, pausedAt, 0.01);

    std::string reason;
    ASSERT_TRUE(server.start(reason, "out", 2)) << reason;
    MonitorCapture after(fixture.folder / "after.raw", "out", 2);
    // On a loaded machine the player may not have seen the new server yet: a user presses
    // play again, so does the test, for a few seconds.
    fixture.player->play();
    for (int attempt = 0; attempt < 40 && fixture.player->state() != MVAudioPlayerStatePlaying; ++attempt) {
        drainMainUntil([&] { return fixture.player->state() == MVAudioPlayerStatePlaying; }, 0.2);
        fixture.player->play();
    }
    EXPECT_EQ(fixture.player->state(), MVAudioPlayerStatePlaying);
    EXPECT_EQ(fixture.player->statusMessage(), "Playing.");
    ASSERT_TRUE(fixture.playsAudio(kept + 1.0));
    const std::vector<double> heard = chirpTimes(after.stopAndRead(), 2);
    ASSERT_FALSE(heard.empty());
    EXPECT_NEAR(heard.front(), kept, 0.2) << "play resumes at the kept position";
    EXPECT_EQ(fixture.delegate->count(MVAudioPlayerStateFailed), 0);
}

TEST(MVAudioPlayerSoundServer, AServerBackWithASixChannelSinkGetsTheStereoFileOnTheFrontPairOnly)
{
    MVTest::PrivatePulseServer server;
    START_SERVER_OR_SKIP(server, "out", 2);
    SoundServerPlayer fixture;
    fixture.open(makeChirp(fixture.folder / "chirp.wav", 6.0));
    fixture.player->play();
    ASSERT_TRUE(fixture.playsAudio(1.0));

    server.stop();
    std::string reason;
    ASSERT_TRUE(server.start(reason, "surround", 6)) << reason;
    MonitorCapture after(fixture.folder / "after.raw", "surround", 6);
    const bool ended = drainMainUntil([&] { return fixture.player->state() == MVAudioPlayerStateFinished; }, 30.0);
    const std::vector<float> samples = after.stopAndRead();
    ASSERT_TRUE(ended) << "still in state " << fixture.player->state();
    ASSERT_NE(fixture.player->runtimeSessionState(), nullptr);
    EXPECT_EQ(fixture.player->runtimeSessionState()->deviceChannelCount(), 6u);

    std::vector<float> peaks(6, 0.0f);
    for (size_t i = 0; i < samples.size(); ++i) {
        peaks[i % 6] = std::max(peaks[i % 6], std::fabs(samples[i]));
    }
    EXPECT_GT(peaks[0], 0.3f);
    EXPECT_GT(peaks[1], 0.3f);
    for (size_t channel = 2; channel < 6; ++channel) {
        EXPECT_LT(peaks[channel], 1e-3f) << "channel " << channel << " of front-left, front-right, centre, LFE, rears";
    }
    EXPECT_FALSE(chirpTimes(samples, 6, 0).empty());
}

TEST(MVAudioPlayerSoundServer, APausedStreamIsCorkedAndPlayUncorksItWhereItStopped)
{
    MVTest::PrivatePulseServer server;
    START_SERVER_OR_SKIP(server, "surround", 6);
    SoundServerPlayer p;
    p.open(makeChirp(p.folder / "chirp.wav", 4.0));
    const auto streams = [&] {
        std::string listing;
        EXPECT_EQ(server.pactl({"list", "sink-inputs"}, &listing), 0);
        return listing;
    };
    p.player->play();
    ASSERT_TRUE(p.playsAudio(0.4));
    EXPECT_NE(streams().find("Corked: no"), std::string::npos) << streams();

    // Paused: the stream sleeps, as the desktop's mixer shows.
    p.player->pause();
    const double position = p.player->currentTime();
    EXPECT_NE(streams().find("Corked: yes"), std::string::npos) << streams();
    paceFor(0.5); // against the wall clock: the position must stand still meanwhile
    EXPECT_EQ(p.player->currentTime(), position);

    p.player->play();
    EXPECT_NE(streams().find("Corked: no"), std::string::npos) << streams();
    ASSERT_TRUE(p.playsAudio(position + 0.3));
    EXPECT_LE(p.player->debugLastStartToFirstAudibleOutputSeconds(), 0.05);
}
