/*
 * Exercises an audio device on its null backend, from parsing channel maps to rendering, stopping
 * and capturing to a file. Where samples are compared, the test steps the device by hand: it asks
 * for a number of periods and receives interleaved floats in its own buffer, so timing plays no
 * part. The stop test instead lets two devices run at their own pace, one serving as a clock for
 * the other. In either mode start comes first, and after stop nothing more is rendered. The
 * channel layout comes from the config or from an environment variable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/MVAudioDevice.h"
#include "support/MVTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// With manual set, rendering waits for renderManually. Without it, start alone sets the callbacks
// going. A null callback will do for a test that renders nothing.
MVAudioDevice::Config nullConfig(MVAudioDevice::DataCallback callback, bool manual)
{
    MVAudioDevice::Config config;
    config.backend = MVAudioBackend::Null;
    config.sampleRate = 48000;
    config.dataCallback = std::move(callback);
    config.manualStepping = manual;
    return config;
}

std::unique_ptr<MVAudioDevice> makeDevice(MVAudioDevice::Config config)
{
    MVResult<std::unique_ptr<MVAudioDevice>> device = MVAudioDevice::create(std::move(config));
    // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void. Callers
    // therefore check for the null pointer themselves. The error is read only on failure, as the
    // streamed part is not evaluated otherwise.
    EXPECT_TRUE(device.ok()) << device.error().debugDescription();
    return device.ok() ? std::move(device.value()) : nullptr;
}

} // namespace

TEST(MVAudioDeviceNull, ParsesChannelMapsByNameAndCount)
{
    using namespace MVAudioChannelPosition;
    struct Case {
        const char* text;
        std::vector<MVAudioChannel> expected; // empty: rejected
    };
    // Case and surrounding spaces are ignored, and long and short names both work. A lone number
    // picks a layout: 6 gives 5.1 with side channels, while the long names with rear-left give the
    // back pair. A repeated position, an empty item, a 0 or an unknown name rejects the whole
    // text, not just the item.
    const Case cases[] = {
        {"FL,FR,FC,LFE,SL,SR", {FrontLeft, FrontRight, FrontCenter, LFE, SideLeft, SideRight}},
        {" fl , fr ", {FrontLeft, FrontRight}},
        {"front-left,front-right,front-center,lfe,rear-left,rear-right",
            {FrontLeft, FrontRight, FrontCenter, LFE, BackLeft, BackRight}},
        {"mono", {Mono}},
        {"1", {Mono}},
        {"6", {FrontLeft, FrontRight, FrontCenter, LFE, SideLeft, SideRight}},
        {"FL,AUX3", {FrontLeft, static_cast<MVAudioChannel>(Aux0 + 3)}},
        {"FL,FL", {}},
        {"FL,,FR", {}},
        {"", {}},
        {"0", {}},
        {"FL,XYZ", {}},
    };
    for (const Case& c : cases) {
        const std::optional<std::vector<MVAudioChannel>> map = MVParseAudioChannelMap(c.text);
        if (c.expected.empty()) {
            EXPECT_FALSE(map.has_value()) << c.text;
        } else {
            ASSERT_TRUE(map.has_value()) << c.text;
            EXPECT_EQ(*map, c.expected) << c.text;
        }
    }
}

TEST(MVAudioDeviceNull, LayoutComesFromTheEnvironmentWithStereoAsDefault)
{
    using namespace MVAudioChannelPosition;
    ::unsetenv("MORVANE_NULL_AUDIO_CHANNELS");
    // The variable was removed first, so a value left in the environment cannot decide the layout.
    std::unique_ptr<MVAudioDevice> stereo = makeDevice(nullConfig(nullptr, true));
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->channels(), 2u);
    EXPECT_EQ(stereo->channelMap(), (std::vector<MVAudioChannel>{FrontLeft, FrontRight}));
    EXPECT_EQ(stereo->backend(), MVAudioBackend::Null);
    // The buffers in the tests below are sized for this period of 256 frames.
    EXPECT_EQ(stereo->periodSizeInFrames(), 256u);
    EXPECT_GE(stereo->periods(), 2u);

    ::setenv("MORVANE_NULL_AUDIO_CHANNELS", "FL,FR,FC,LFE,SL,SR", 1);
    std::unique_ptr<MVAudioDevice> surround = makeDevice(nullConfig(nullptr, true));
    ASSERT_TRUE(surround);
    EXPECT_EQ(surround->channels(), 6u);
    EXPECT_EQ(surround->channelMap(),
        (std::vector<MVAudioChannel>{FrontLeft, FrontRight, FrontCenter, LFE, SideLeft, SideRight}));

    ::setenv("MORVANE_NULL_AUDIO_CHANNELS", "nonsense", 1);
    // An unusable layout does not make creation fail: the device comes up in stereo.
    std::unique_ptr<MVAudioDevice> fallback = makeDevice(nullConfig(nullptr, true));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->channels(), 2u);
    ::unsetenv("MORVANE_NULL_AUDIO_CHANNELS");
}

TEST(MVAudioDeviceNull, VolumeIsAppliedAfterTheCallbackAndTheResultClipped)
{
    std::unique_ptr<MVAudioDevice> device = makeDevice(nullConfig(
        [](float* output, uint32_t frames) {
            // Stereo frames are interleaved, left at 2 * i and right at 2 * i + 1. Both samples
            // lie outside -1 to 1 so that the order of volume and clipping shows in the result.
            for (uint32_t i = 0; i < frames; ++i) {
                output[2 * i] = 1.5f;
                output[2 * i + 1] = -1.5f;
            }
        },
        true));
    ASSERT_TRUE(device);
    // Two periods of 256 frames with 2 channels, 1024 samples.
    std::vector<float> out(2 * 256 * 2);
    EXPECT_EQ(device->renderManually(1, out.data()), 0u) << "nothing renders before start";
    // start and stop return an optional error, so no value means success.
    ASSERT_FALSE(device->start().has_value());
    ASSERT_EQ(device->renderManually(2, out.data()), 2u);
    for (size_t i = 0; i < out.size(); i += 2) {
        ASSERT_EQ(out[i], 1.0f);
        ASSERT_EQ(out[i + 1], -1.0f);
    }
    device->setMasterVolume(0.5f);
    EXPECT_EQ(device->masterVolume(), 0.5f);
    ASSERT_EQ(device->renderManually(1, out.data()), 1u);
    // Just the first 512 samples, one period, were written this time. The rest still holds the
    // earlier output.
    for (size_t i = 0; i < 512; i += 2) {
        // 1.5 * 0.5 = 0.75. Clipping before the volume would give 1.0 * 0.5 = 0.5.
        ASSERT_EQ(out[i], 0.75f);
        ASSERT_EQ(out[i + 1], -0.75f);
    }
    // Two periods and then one: the refused call before start added nothing.
    EXPECT_EQ(device->renderedFrameCount(), 3u * 256u);
    ASSERT_FALSE(device->stop().has_value());
    EXPECT_EQ(device->renderManually(1, out.data()), 0u);
}

TEST(MVAudioDeviceNull, NonFiniteSamplesBecomeSilenceAndDenormalsAreFlushedInsideTheCallback)
{
    std::atomic<bool> flushed{false};
    std::unique_ptr<MVAudioDevice> device = makeDevice(nullConfig(
        [&](float* output, uint32_t) {
            // volatile keeps the compiler from working out the product itself, where the
            // floating-point mode of the running thread would not count.
            volatile float tiny = 1e-30f;
            volatile float scale = 1e-10f;
            flushed = (tiny * scale) == 0.0f; // 1e-40 is a denormal unless flushed
            output[0] = std::numeric_limits<float>::quiet_NaN();
            output[1] = std::numeric_limits<float>::infinity();
        },
        true));
    ASSERT_TRUE(device);
    ASSERT_FALSE(device->start().has_value());
    std::vector<float> out(2 * 256);
    ASSERT_EQ(device->renderManually(1, out.data()), 1u);
    EXPECT_TRUE(flushed.load());
    // NaN has no nearest value in range and becomes 0, while infinity is clipped to 1.0 like other
    // samples that are too large.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 1.0f);
    volatile float tiny = 1e-30f;
    volatile float scale = 1e-10f;
    EXPECT_NE(tiny * scale, 0.0f) << "the caller's floating-point mode is restored";
}

TEST(MVAudioDeviceNullConcurrency, NoCallbackRunsAfterStopReturns)
{
    std::atomic<bool> inCallback{false};
    std::atomic<uint64_t> calls{0};
    std::unique_ptr<MVAudioDevice> device = makeDevice(nullConfig(
        [&](float*, uint32_t) {
            inCallback = true;
            std::this_thread::sleep_for(std::chrono::microseconds(800));
            // The count goes up after the sleep but before inCallback falls, so a wait on calls
            // can return with the callback still inside. stop must then wait for it to leave.
            calls += 1;
            inCallback = false;
        },
        false));
    ASSERT_TRUE(device);
    // A second device on the same pacing counts periods passing: while it renders three, a
    // device still running would have rendered too.
    std::atomic<uint64_t> witnessCalls{0};
    std::unique_ptr<MVAudioDevice> witness
        = makeDevice(nullConfig([&](float*, uint32_t) { witnessCalls += 1; }, false));
    ASSERT_TRUE(witness);
    for (int round = 0; round < 20; ++round) {
        // calls runs on through all rounds, so each round measures from the value it finds here.
        const uint64_t before = calls.load();
        ASSERT_FALSE(device->start().has_value());
        // Stopped at different moments of a callback: after the first, second, ... of this round.
        ASSERT_TRUE(MVTest::waitUntil([&] { return calls.load() >= before + 1 + round % 3; }));
        ASSERT_FALSE(device->stop().has_value());
        EXPECT_FALSE(device->isStarted());
        EXPECT_FALSE(inCallback.load());
        const uint64_t after = calls.load();
        // Reset while the witness is stopped, so that none of its earlier periods count towards
        // the three.
        witnessCalls = 0;
        ASSERT_FALSE(witness->start().has_value());
        ASSERT_TRUE(MVTest::waitUntil([&] { return witnessCalls.load() >= 3; }));
        ASSERT_FALSE(witness->stop().has_value());
        EXPECT_EQ(calls.load(), after) << "round " << round;
    }
    EXPECT_GT(calls.load(), 0u);
}

TEST(MVAudioDeviceNull, CapturesWhatItRenderedToAWavFile)
{
    using namespace MVAudioChannelPosition;
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-capture");
    const std::filesystem::path path = folder / "render.wav";
    MVAudioDevice::Config config = nullConfig(
        [](float* output, uint32_t frames) {
            // Static, so the count runs on from one callback to the next and the sign keeps
            // alternating across period borders.
            static uint32_t frame = 0;
            for (uint32_t i = 0; i < frames; ++i, ++frame) {
                for (uint32_t c = 0; c < 6; ++c) {
                    // Channel c carries (c + 1) / 10, from 0.1 to 0.6, with the sign turning each
                    // frame, so a swapped channel or a shifted frame changes the data. All stay
                    // below 1, so clipping leaves them alone.
                    output[i * 6 + c] = float(c + 1) / 10.0f * ((frame % 2) != 0 ? -1.0f : 1.0f);
                }
            }
        },
        true);
    // This has to stay at six channels: the callback writes six samples a frame and the buffer
    // below has room for six.
    config.nullChannelMap = {FrontLeft, FrontRight, FrontCenter, LFE, SideLeft, SideRight};
    config.captureWavPath = path.string();
    std::unique_ptr<MVAudioDevice> device = makeDevice(config);
    ASSERT_TRUE(device);
    ASSERT_FALSE(device->start().has_value());
    std::vector<float> rendered(4 * 256 * 6);
    ASSERT_EQ(device->renderManually(4, rendered.data()), 4u);
    // The file is looked at only after stop, when it has its final name and the .partial one is
    // gone.
    ASSERT_FALSE(device->stop().has_value());
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".partial"));

    const std::vector<uint8_t> bytes = MVTest::readFileBytes(path);
    // 4 * 256 * 6 = 6144 samples of 4 bytes are 24576 bytes, and 68 bytes of header make 24644.
    ASSERT_EQ(bytes.size(), 68u + rendered.size() * 4);
    // Comparing memory directly relies on a little-endian machine, since the file stores
    // little-endian floats.
    EXPECT_EQ(std::memcmp(bytes.data() + 68, rendered.data(), rendered.size() * 4), 0);
    if (MVTest::haveProgram("ffprobe")) {
        const MVTest::ProcessResult probe = MVTest::runProcess({"ffprobe", "-v", "error", "-show_entries",
            "stream=codec_name,channels,sample_rate,channel_layout,duration_ts", "-of", "default=nw=1", path.string()});
        EXPECT_NE(probe.standardOutput.find("codec_name=pcm_f32le"), std::string::npos) << probe.standardOutput;
        EXPECT_NE(probe.standardOutput.find("channels=6"), std::string::npos);
        EXPECT_NE(probe.standardOutput.find("sample_rate=48000"), std::string::npos);
        EXPECT_NE(probe.standardOutput.find("channel_layout=5.1(side)"), std::string::npos) << probe.standardOutput;
        // The duration is counted in frames: 4 periods of 256.
        EXPECT_NE(probe.standardOutput.find("duration_ts=1024"), std::string::npos);
    }
}
