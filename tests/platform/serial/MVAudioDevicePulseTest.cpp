/*
 * Drives the audio device's PulseAudio path against real servers that the tests start for
 * themselves, or against an address where nothing listens. Most device tests follow one path:
 * start a server, create a device (which opens a corked stream), start it, then compare what the
 * device reports with what the server shows through pactl. Sound is checked by recording the
 * sink's monitor and comparing it with a manually stepped null device fed by the same tone.
 * Callbacks can arrive on other threads, so what they share with the test body is atomic or
 * guarded by a mutex, and is declared before the device so that it outlives it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/MVAudioDevice.h"
#include "platform/MVPulseAudioBackend.h"
#include "support/MVTestPulseServer.h"
#include "support/MVTestSupport.h"

namespace {

using namespace MVAudioChannelPosition;

// Matches the six-channel layout of the private server's default sink; the interleaved buffers
// below are indexed with it.
constexpr uint32_t kChannels = 6;
constexpr double kPi = 3.14159265358979323846;

// A 1 kHz cosine per channel at a different level each, so that a swapped channel shows.
// Channel 5 is driven past full scale to show the clipping as well.
struct ToneSource {
    // Runs on across calls, so the tone has no phase jump where one period ends and the next
    // begins.
    uint64_t frame = 0;
    void render(float* output, uint32_t frames)
    {
        // At the master volume of 0.9 used below, channel 0 peaks at 0.45, while channel 5 would
        // reach 1.26 and is clipped to 1.0.
        static constexpr float kLevels[kChannels] = {0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 1.4f};
        for (uint32_t i = 0; i < frames; ++i, ++frame) {
            // One cycle is 48000 / 1000 = 48 frames. Reducing the frame number first makes every
            // cycle bit-identical, so a recording can be aligned by phase alone. Frame 0 is the
            // cosine's peak, which the last checks of the capture test rely on.
            const float value = float(std::cos(2.0 * kPi * 1000.0 * double(frame % 48) / 48000.0));
            for (uint32_t c = 0; c < kChannels; ++c) {
                output[i * kChannels + c] = kLevels[c] * value;
            }
        }
    }
};

// Declares the server in the caller's own scope, so it runs until that scope ends. It is a macro
// because GTEST_SKIP returns from the function it is expanded in: inside a helper it would leave
// only the helper, and the test would go on without a server. The do block keeps `reason` local,
// but `server` has to stay outside it.
#define START_PRIVATE_SERVER(server)                                                                                   \
    MVTest::PrivatePulseServer server;                                                                                 \
    do {                                                                                                               \
        std::string reason;                                                                                            \
        if (!server.start(reason)) {                                                                                   \
            GTEST_SKIP() << "no private PulseAudio server: " << reason;                                                \
        }                                                                                                              \
    } while (0)

} // namespace

TEST(MVAudioDevicePulse, OpensTheDefaultSinkWithItsOwnChannelMap)
{
    START_PRIVATE_SERVER(server);
    MVAudioDevice::Config config;
    config.sampleRate = 48000;
    std::atomic<uint64_t> wrongSizes{0};
    config.dataCallback = [&](float*, uint32_t frames) { wrongSizes += frames != 256 ? 1 : 0; };
    // The config names no backend, so the check below also covers the automatic choice.
    MVResult<std::unique_ptr<MVAudioDevice>> created = MVAudioDevice::create(config);
    ASSERT_TRUE(created.ok()) << created.error().debugDescription();
    MVAudioDevice& device = *created.value();
    EXPECT_EQ(device.backend(), MVAudioBackend::PulseAudio);
    EXPECT_EQ(device.channels(), 6u);
    EXPECT_EQ(device.channelMap(),
        (std::vector<MVAudioChannel>{FrontLeft, FrontRight, FrontCenter, LFE, BackLeft, BackRight}));
    EXPECT_EQ(device.deviceName(), "surround");
    EXPECT_EQ(device.periodSizeInFrames(), 256u);
    EXPECT_GE(device.periods(), 2u);
    EXPECT_LE(device.periods(), 16u) << "the buffer is small, not the server's two-second default";
    EXPECT_EQ(device.renderedFrameCount(), 0u) << "corked until start: no callback yet";

    std::string inputs;
    // Asks the server itself, so format, map and corked state are checked independently of what
    // the device says about them.
    server.pactl({"list", "sink-inputs"}, &inputs);
    EXPECT_NE(inputs.find("Corked: yes"), std::string::npos) << inputs;
    EXPECT_NE(inputs.find("float32le 6ch 48000Hz"), std::string::npos) << inputs;
    EXPECT_NE(inputs.find("front-left,front-right,front-center,lfe,rear-left,rear-right"), std::string::npos) << inputs;

    ASSERT_FALSE(device.start().has_value());
    // 24000 frames are half a second at 48000 Hz, a little under 94 periods of 256.
    MVTest::waitUntil([&] { return device.renderedFrameCount() >= 24000; }, 30);
    ASSERT_FALSE(device.stop().has_value());
    EXPECT_GE(device.renderedFrameCount(), 24000u);
    EXPECT_EQ(wrongSizes.load(), 0u);
    // Read after stop() has returned. The 100 ms that follow would hold about 18 periods, so a
    // render thread still at work would move the count.
    const uint64_t afterStop = device.renderedFrameCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(device.renderedFrameCount(), afterStop);
}

TEST(MVAudioDevicePulse, ReportsAMissingServerWithTheDeviceErrorCode)
{
    // A fresh directory in which no socket named "nothing" is made, so the connection has no
    // server to reach.
    const std::filesystem::path empty = MVTest::makeTemporaryDirectory("morvane-no-pulse");
    ::setenv("XDG_RUNTIME_DIR", empty.c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + (empty / "nothing").string()).c_str(), 1);
    MVAudioDevice::Config config;
    // Named explicitly, since the automatic choice would fall back to the null backend here and
    // there would be no error to look at.
    config.backend = MVAudioBackend::PulseAudio;
    MVResult<std::unique_ptr<MVAudioDevice>> created = MVAudioDevice::create(config);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().domain, "com.morvane.miniaudio");
    EXPECT_LT(created.error().code, 0);
    EXPECT_EQ(created.error().localizedDescription, "无法初始化音频输出设备。");
    // The outer error carries the message for the user; the PulseAudio cause travels beneath it.
    ASSERT_TRUE(created.error().underlying);
    EXPECT_EQ(created.error().underlying->domain, "org.pulseaudio");
}

TEST(MVAudioDevicePulse, ToneCapturedFromTheSinkMonitorMatchesTheNullRender)
{
    if (!MVTest::haveProgram("parec")) {
        GTEST_SKIP() << "parec is not installed";
    }
    START_PRIVATE_SERVER(server);
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-pulse-capture");

    // What the null device renders for the same input.
    constexpr uint32_t kPeriods = 188; // about one second
    // Stepped by hand, so the reference depends on neither a clock nor the load of the machine.
    MVAudioDevice::Config nullConfig;
    nullConfig.backend = MVAudioBackend::Null;
    nullConfig.manualStepping = true;
    // The same order as the sink's own map, so that sample i means the same channel in both
    // buffers.
    nullConfig.nullChannelMap = {FrontLeft, FrontRight, FrontCenter, LFE, BackLeft, BackRight};
    // Shared with the callback by value, so the source lives as long as any copy of the callback
    // does.
    auto nullSource = std::make_shared<ToneSource>();
    nullConfig.dataCallback = [nullSource](float* output, uint32_t frames) { nullSource->render(output, frames); };
    std::unique_ptr<MVAudioDevice> nullDevice = std::move(MVAudioDevice::create(nullConfig).value());
    // Must equal the volume set on the PulseAudio device below, or each sample would differ by the
    // ratio of the two.
    nullDevice->setMasterVolume(0.9f);
    ASSERT_FALSE(nullDevice->start().has_value());
    // 188 periods * 256 frames * 6 channels = 288768 samples, well beyond the highest index
    // compared below.
    std::vector<float> expected(size_t(kPeriods) * 256 * kChannels);
    ASSERT_EQ(nullDevice->renderManually(kPeriods, expected.data()), kPeriods);
    nullDevice->stop();

    // One playback captured from the monitor; a description of the first difference, or "".
    // A starved machine can make the server insert silence, so a run with a gap is retried.
    const auto playAndCompare = [&](int attempt) -> std::string {
        // Each attempt has its own file, so a retry cannot read an earlier recording.
        const std::filesystem::path raw = folder / ("monitor-" + std::to_string(attempt) + ".raw");
        // Started before the device, so that the beginning of the tone can be recorded. Rate,
        // channel count and map repeat those of the sink, because a conversion or remix would
        // spoil the comparison sample by sample.
        MVTest::BackgroundProcess recorder(
            {"parec", "-d", "surround.monitor", "--format=float32le", "--rate=48000", "--channels=6",
                "--channel-map=front-left,front-right,front-center,lfe,rear-left,rear-right", "--raw",
                "--latency-msec=20"},
            raw);
        // The lambda returns a string, and the ASSERT macros work only in functions returning
        // void, so each failure is handed back as text. That also lets the loop below retry it.
        if (!recorder.started()) {
            return "parec did not start";
        }
        // Waits up to 100 * 20 ms, about two seconds, until the server lists the recording stream.
        // Running out of turns is not an error here: a recording that comes out too short is
        // reported further down.
        for (int wait = 0; wait < 100; ++wait) {
            std::string outputs;
            server.pactl({"list", "short", "source-outputs"}, &outputs);
            if (!outputs.empty()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }

        MVAudioDevice::Config config;
        // A new source for each attempt, so that the tone starts at frame 0 again.
        auto source = std::make_shared<ToneSource>();
        config.dataCallback = [source](float* output, uint32_t frames) { source->render(output, frames); };
        MVResult<std::unique_ptr<MVAudioDevice>> created = MVAudioDevice::create(config);
        if (!created.ok()) {
            return created.error().debugDescription();
        }
        MVAudioDevice& device = *created.value();
        device.setMasterVolume(0.9f);
        if (device.start().has_value()) {
            return "the device did not start";
        }
        // 228 periods are 58368 frames, about 1.2 s. The comparison needs 28800 frames from the
        // onset, which leaves room for a start that the monitor misses.
        MVTest::waitUntil([&] { return device.renderedFrameCount() >= uint64_t(kPeriods + 40) * 256; }, 30);
        // Rendered frames are still buffered on their way to the sink; this gives them time to be
        // played and recorded before the stream stops.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        device.stop();
        // The recorder has to end before its file is read.
        recorder.stop();

        const std::vector<uint8_t> bytes = MVTest::readFileBytes(raw);
        // The division drops a trailing partial float, so the copy never reads past `bytes`.
        // Copying also avoids reading floats through a byte pointer.
        std::vector<float> captured(bytes.size() / sizeof(float));
        std::memcpy(captured.data(), bytes.data(), captured.size() * sizeof(float));
        const size_t capturedFrames = captured.size() / kChannels;
        // The server may drop the first moments of a stream from the monitor when it rewinds
        // the sink for a quick start, so align on the tone's phase a little after it appears,
        // then compare half a second sample by sample: a gap, a level or a channel out of
        // place shows.
        size_t onset = 0;
        // Channel 5 is the loudest, so it passes the threshold soonest. If no tone was recorded,
        // onset ends at capturedFrames and the length check below reports it.
        while (onset < capturedFrames && std::fabs(captured[onset * kChannels + 5]) < 0.05f) {
            ++onset;
        }
        constexpr size_t kCompared = 24000;
        // 4800 frames are 100 ms past the onset. This check also bounds every index into
        // `captured` below.
        const size_t start = onset + 4800;
        if (start + kCompared > capturedFrames) {
            return "captured " + std::to_string(capturedFrames) + " frames, tone at " + std::to_string(onset);
        }
        // The recording may begin anywhere in a cycle. Each of the 48 possible offsets is tried
        // over one full cycle of all six channels, and the one with the smallest summed difference
        // wins.
        size_t phase = 0;
        double bestError = 1e30;
        for (size_t k = 0; k < 48; ++k) {
            double error = 0;
            for (size_t j = 0; j < 48 * kChannels; ++j) {
                error += std::fabs(captured[start * kChannels + j] - expected[k * kChannels + j]);
            }
            if (error < bestError) {
                bestError = error;
                phase = k;
            }
        }
        // Only the start is aligned; from there both buffers advance in step, so a lost or
        // inserted frame shifts everything after it. The highest index into `expected` lies below
        // (47 + 24000) * 6 = 144282.
        for (size_t i = 0; i < kCompared * kChannels; ++i) {
            const float difference = std::fabs(captured[start * kChannels + i] - expected[phase * kChannels + i]);
            // Wide enough for rounding, yet far below a slip of one frame: even at the peak of the
            // quietest channel, 0.09, that changes the sample by about 0.0008.
            if (difference > 1e-4f) {
                // The frame is counted from the start of the compared stretch, not from the start
                // of the recording.
                return "difference " + std::to_string(difference) + " at frame " + std::to_string(i / kChannels)
                    + " channel " + std::to_string(i % kChannels);
            }
        }
        return "";
    };
    std::vector<std::string> failures;
    // The first attempt that matches ends the loop, so three entries mean that every attempt
    // failed.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string failure = playAndCompare(attempt);
        if (failure.empty()) {
            break;
        }
        failures.push_back(failure);
    }
    // The streamed operands are evaluated only when the check fails, and then all three entries
    // exist.
    EXPECT_LT(failures.size(), 3u) << failures[0] << "; " << failures[1] << "; " << failures[2];
    // Frame 0 is the peak: 1.4 * 0.9 = 1.26 is cut to 1.0, which shows that clipping follows the
    // volume. Channel 0 gives 0.5 * 0.9 = 0.45.
    EXPECT_EQ(expected[5], 1.0f) << "the over-range channel is clipped";
    EXPECT_FLOAT_EQ(expected[0], 0.45f);
}

TEST(MVAudioDevicePulse, ReportsTheStreamBeingMovedToAnotherSink)
{
    START_PRIVATE_SERVER(server);
    // Loading a sink does not move the stream; that takes the explicit move-sink-input below.
    ASSERT_EQ(server.pactl({"load-module", "module-null-sink", "sink_name=pair", "channels=2"}), 0);
    std::mutex mutex;
    std::vector<std::string> moves;
    MVAudioDevice::Config config;
    config.movedCallback = [&](const std::string& name) {
        std::lock_guard lock(mutex);
        moves.push_back(name);
    };
    MVResult<std::unique_ptr<MVAudioDevice>> created = MVAudioDevice::create(config);
    ASSERT_TRUE(created.ok()) << created.error().debugDescription();
    MVAudioDevice& device = *created.value();
    ASSERT_FALSE(device.start().has_value());
    std::string inputs;
    server.pactl({"list", "short", "sink-inputs"}, &inputs);
    // The short listing has one stream per line with its index in the first column. The device's
    // stream is the one expected on this private server, so the text before the first tab or space
    // is its index.
    const std::string index = inputs.substr(0, inputs.find_first_of(" \t"));
    ASSERT_FALSE(index.empty()) << inputs;
    ASSERT_EQ(server.pactl({"move-sink-input", index, "pair"}), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            // Held only for the look at the list, not during the sleep, so the callback can get in
            // to add its entry.
            std::lock_guard lock(mutex);
            if (!moves.empty()) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
        std::lock_guard lock(mutex);
        // Comparing the whole list also catches a move that is reported twice.
        ASSERT_EQ(moves, (std::vector<std::string>{"pair"}));
    }
    EXPECT_EQ(device.deviceName(), "pair");
    EXPECT_FALSE(device.stop().has_value());
}

TEST(MVAudioDevicePulse, AutomaticChoiceTakesAnAnsweringServer)
{
    START_PRIVATE_SERVER(server);
    ::unsetenv("MORVANE_AUDIO_BACKEND");
    EXPECT_EQ(MVResolvedAudioBackend(), MVAudioBackend::PulseAudio);
}

TEST(MVAudioDevicePulse, AutomaticChoiceFallsBackToNullQuickly)
{
    const std::filesystem::path empty = MVTest::makeTemporaryDirectory("morvane-no-pulse");
    ::setenv("XDG_RUNTIME_DIR", empty.c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + (empty / "nothing").string()).c_str(), 1);
    ::unsetenv("MORVANE_AUDIO_BACKEND");
    const auto begin = std::chrono::steady_clock::now();
    // Nothing listens at the address set above, and the limit of one second covers the whole
    // attempt to find out.
    EXPECT_EQ(MVResolvedAudioBackend(), MVAudioBackend::Null);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    ::setenv("MORVANE_AUDIO_BACKEND", "pulse", 1);
    // The address still leads nowhere, so this shows that a named backend is not swapped for the
    // null one.
    EXPECT_EQ(MVResolvedAudioBackend(), MVAudioBackend::PulseAudio) << "an explicit choice is taken as it stands";
    ::setenv("MORVANE_AUDIO_BACKEND", "null", 1);
    EXPECT_EQ(MVResolvedAudioBackend(), MVAudioBackend::Null);
}

namespace {

// Unloads the module that made the sink "surround": the server lives on, the sink is gone.
bool unloadSurroundSink(const MVTest::PrivatePulseServer& server)
{
    // Each line of the short listing holds the module's index, its name and its arguments,
    // separated by tabs. The index before the first tab is what unload-module takes.
    std::string modules;
    if (server.pactl({"list", "short", "modules"}, &modules) != 0) {
        return false;
    }
    size_t lineStart = 0;
    while (lineStart < modules.size()) {
        // A last line without a newline makes find() return npos, which min() turns into the end
        // of the text.
        const size_t lineEnd = std::min(modules.find('\n', lineStart), modules.size());
        const std::string line = modules.substr(lineStart, lineEnd - lineStart);
        // Both parts are needed: the module name alone would also match other null sinks.
        if (line.find("module-null-sink") != std::string::npos
            && line.find("sink_name=surround") != std::string::npos) {
            return server.pactl({"unload-module", line.substr(0, line.find('\t'))}) == 0;
        }
        lineStart = lineEnd + 1;
    }
    return false;
}

} // namespace

TEST(MVAudioDevicePulse, ReportsALostServerOrSinkAtOnceOffTheRenderThreadAndNeverWaitsOnIt)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        bool (*loseOutput)(MVTest::PrivatePulseServer& server);
    };
    const Case cases[] = {
        {"server stopped",
            [](MVTest::PrivatePulseServer& server) {
                server.stop();
                return true;
            }},
        {"sink unloaded", [](MVTest::PrivatePulseServer& server) { return unloadSurroundSink(server); }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case loses its server or sink for good, so each gets a new server, which is
        // destroyed at the end of the pass.
        START_PRIVATE_SERVER(server);
        std::atomic<pthread_t> renderThread{};
        std::atomic<int> lostCalls{0};
        std::atomic<bool> lostOnRenderThread{false};
        std::atomic<uint64_t> renderedAtLoss{0};
        // The lost callback needs the device, which does not exist yet when the config is filled
        // in. The pointer is set before start().
        MVAudioDevice* devicePointer = nullptr;
        MVAudioDevice::Config config;
        config.backend = MVAudioBackend::PulseAudio;
        config.dataCallback = [&](float*, uint32_t) { renderThread.store(pthread_self()); };
        config.lostCallback = [&] {
            lostOnRenderThread = pthread_equal(pthread_self(), renderThread.load()) != 0;
            renderedAtLoss = devicePointer->renderedFrameCount();
            // Counted last: the test thread waits for this counter, so once it moves the two
            // values above are already stored.
            ++lostCalls;
        };
        MVResult<std::unique_ptr<MVAudioDevice>> created = MVAudioDevice::create(config);
        ASSERT_TRUE(created) << created.error().localizedDescription;
        std::unique_ptr<MVAudioDevice> device = std::move(created.value());
        devicePointer = device.get();
        ASSERT_FALSE(device->start());
        // 12000 frames, a quarter of a second, so the render thread has certainly noted its id
        // before the loss.
        MVTest::waitUntil([&] { return device->renderedFrameCount() >= 48000 / 4; }, 30);
        ASSERT_GE(device->renderedFrameCount(), 48000u / 4) << "the stream never ran";
        EXPECT_FALSE(device->isLost());

        // Taken before the loss is caused, so the 500 ms include the time that stopping the server
        // or running pactl takes.
        const auto lostAt = std::chrono::steady_clock::now();
        ASSERT_TRUE(testCase.loseOutput(server));
        MVTest::waitUntil([&] { return lostCalls.load() != 0; }, 30);
        EXPECT_EQ(lostCalls.load(), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - lostAt, std::chrono::milliseconds(500)) << "noticed at once";
        EXPECT_FALSE(lostOnRenderThread.load());
        EXPECT_TRUE(device->isLost());
        // A live stream would render about 37 periods in this time.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(device->renderedFrameCount(), renderedAtLoss.load()) << "nothing renders into a dead stream";

        const auto stopping = std::chrono::steady_clock::now();
        // Stopping a lost device is no error. The time limit below covers both this call and the
        // destructor.
        EXPECT_FALSE(device->stop());
        device.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::milliseconds(200))
            << "stop and teardown do not wait on the dead connection";
        // Checked again because neither stop nor teardown may report the loss a second time.
        EXPECT_EQ(lostCalls.load(), 1);
    }
}

TEST(MVAudioDevicePulse, TheMixerShowsTheStreamUnderTheTracksTitle)
{
    START_PRIVATE_SERVER(server);
    // Polls for up to three seconds, because the listing may not show a new title at once. On a
    // timeout it adds a failure with the last listing, so the log shows which name was there
    // instead.
    const auto mediaNameShown = [&server](const std::string& expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        std::string inputs;
        while (std::chrono::steady_clock::now() < deadline) {
            inputs.clear();
            server.pactl({"list", "sink-inputs"}, &inputs);
            if (inputs.find("media.name = \"" + expected + "\"") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << inputs;
        return false;
    };
    // A stream that is open takes a new title at once; one opened later starts with it.
    MVPulseAudioBackend::setStreamMediaName("The Beast of Insanity");
    // Never started: an open, corked stream is already listed by the server.
    MVResult<std::unique_ptr<MVAudioDevice>> created = MVAudioDevice::create(MVAudioDevice::Config{});
    ASSERT_TRUE(created.ok()) << created.error().debugDescription();
    EXPECT_TRUE(mediaNameShown("The Beast of Insanity"));
    MVPulseAudioBackend::setStreamMediaName("周末见");
    EXPECT_TRUE(mediaNameShown("周末见"));
    // Closes the first stream, so the match below has to come from the new one, which takes the
    // title without it being set again.
    created.value().reset();
    MVResult<std::unique_ptr<MVAudioDevice>> again = MVAudioDevice::create(MVAudioDevice::Config{});
    ASSERT_TRUE(again.ok()) << again.error().debugDescription();
    EXPECT_TRUE(mediaNameShown("周末见"));
    // Nothing playing: the program's name.
    MVPulseAudioBackend::setStreamMediaName("");
    EXPECT_TRUE(mediaNameShown("Morvane"));
}
