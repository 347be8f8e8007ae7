#pragma once

// Helpers for the audio player's tests: a delegate that records what it hears, a scripted
// decoder that stands in for FFmpeg, and media files made with the ffmpeg command line.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MVAudioDevice.h"
#include "platform/MVDispatch.h"
#include "playback/MVAudioPlayer.h"
#include "support/MVTestSupport.h"

namespace MVAudioPlayerTest {

// Main thread only, like every delegate.
struct RecordingDelegate : MVAudioPlayerDelegate {
    struct Event {
        std::string kind; // "state" or "metadata"
        MVAudioPlayerState state = 0;
        std::string message;
    };
    std::vector<Event> events;

    void audioPlayerDidUpdateMetadata(MVAudioPlayer*) override { events.push_back({"metadata", 0, ""}); }
    void audioPlayerDidChangeState(MVAudioPlayer*, MVAudioPlayerState state, const std::string& message) override
    {
        events.push_back({"state", state, message});
    }

    std::vector<Event> states() const
    {
        std::vector<Event> result;
        for (const Event& event : events) {
            if (event.kind == "state") {
                result.push_back(event);
            }
        }
        return result;
    }
    int count(MVAudioPlayerState state) const
    {
        int n = 0;
        for (const Event& event : events) {
            n += event.kind == "state" && event.state == state ? 1 : 0;
        }
        return n;
    }
};

// Chunks of `chunkFrames` frames whose every sample holds the frame's index in the stream
// (scaled by 1e-6), so that a test can see lost or doubled frames. Fails at chunk `failAt`
// (counted from 0) with `failureText`; chunk indices listed in `emptyChunks` come back empty.
struct ScriptedDecoderScript {
    int32_t channels = 2;
    std::vector<std::string> roleKeys = {"L", "R"};
    uint32_t chunkFrames = 1024;
    uint32_t chunkCount = 100;
    int failAt = -1;
    std::string failureText = "Scripted decoding failure.";
    std::vector<uint32_t> emptyChunks;
    double duration = 0; // 0: chunkCount × chunkFrames / 48,000
};

class ScriptedDecoder final : public MVAudioPlayerDecoder {
public:
    explicit ScriptedDecoder(ScriptedDecoderScript script)
        : m_script(std::move(script))
        , m_contract(MVAudioDecodeContract::create(MVAudioOutputModeStereo, MVAudioNoSelectedChannelIndex,
              m_script.roleKeys, {}, MVAudioDownmixPolicyLegacyStereoMix, false))
    {
    }

    double duration() const override
    {
        return m_script.duration > 0 ? m_script.duration : double(m_script.chunkCount) * m_script.chunkFrames / 48000.0;
    }
    const std::vector<std::string>& sourceChannelRoleKeys() const override { return m_script.roleKeys; }
    int32_t outputChannels() const override { return m_script.channels; }
    int32_t outputSampleRate() const override { return 48000; }
    const std::vector<std::string>& outputChannelRoleKeys() const override { return m_script.roleKeys; }
    const std::string& displayName() const override { return m_name; }
    bool isAtEndOfStream() const override { return m_next >= m_script.chunkCount; }
    std::shared_ptr<const MVAudioDecodeContract> decodeContractSnapshot() const override { return m_contract; }

    MVResult<std::shared_ptr<const MVDecodedAudioChunk>> decodeNextChunk() override
    {
        ++decodeCalls;
        if (m_next >= m_script.chunkCount) {
            return std::make_shared<const MVDecodedAudioChunk>(std::vector<float>(), 0, 0.0);
        }
        const uint32_t index = m_next++;
        if (int(index) == m_script.failAt) {
            return MVError("com.morvane.test", 1, m_script.failureText);
        }
        for (uint32_t empty : m_script.emptyChunks) {
            if (empty == index) {
                return std::make_shared<const MVDecodedAudioChunk>(std::vector<float>(), 0, 0.0);
            }
        }
        std::vector<float> samples(size_t(m_script.chunkFrames) * size_t(m_script.channels));
        for (uint32_t f = 0; f < m_script.chunkFrames; ++f) {
            const float value = float(m_framesDelivered + f) * 1e-6f;
            for (int32_t c = 0; c < m_script.channels; ++c) {
                samples[size_t(f) * size_t(m_script.channels) + size_t(c)] = value;
            }
        }
        const double start = double(m_framesDelivered) / 48000.0;
        m_framesDelivered += m_script.chunkFrames;
        return std::make_shared<const MVDecodedAudioChunk>(std::move(samples), m_script.chunkFrames, start);
    }

    MVResult<bool> seekToTime(double) override
    {
        m_next = 0;
        m_framesDelivered = 0;
        return true;
    }

    int decodeCalls = 0;

private:
    ScriptedDecoderScript m_script;
    std::shared_ptr<const MVAudioDecodeContract> m_contract;
    std::string m_name = "scripted";
    uint32_t m_next = 0;
    uint64_t m_framesDelivered = 0;
};

inline MVAudioPlayerDecoderFactory scriptedDecoderFactory(ScriptedDecoderScript script)
{
    return [script](const MVURL&,
               std::shared_ptr<const MVAudioDecodeContract>) -> MVResult<std::unique_ptr<MVAudioPlayerDecoder>> {
        return std::unique_ptr<MVAudioPlayerDecoder>(std::make_unique<ScriptedDecoder>(script));
    };
}

// Runs ffmpeg with `arguments` (after "-hide_banner -loglevel error -y") and returns `output`.
inline std::filesystem::path makeMedia(const std::filesystem::path& output, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(output.string());
    const MVTest::ProcessResult result = MVTest::runProcess(argv);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    return output;
}

// A 48 kHz stereo sine (left 440 Hz, right 660 Hz) of `seconds`, as float PCM unless a codec is given.
inline std::filesystem::path makeStereoSine(
    const std::filesystem::path& output, double seconds, const std::string& codec = "pcm_f32le")
{
    const std::string duration = std::to_string(seconds);
    return makeMedia(output,
        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + duration, "-f", "lavfi", "-i",
            "sine=frequency=660:sample_rate=48000:duration=" + duration, "-filter_complex",
            "[0:a][1:a]join=inputs=2:channel_layout=stereo", "-c:a", codec});
}

inline std::filesystem::path make51Sine(const std::filesystem::path& output, double seconds)
{
    return makeMedia(output,
        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds), "-af",
            "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "pcm_s16le"});
}

inline bool drainMainUntil(const std::function<bool()>& predicate, double seconds)
{
    return MVRunMainQueueUntil(predicate, seconds);
}

// Runs what the queues hold and what that posts to the main queue until everything is quiet:
// what was asked of a player by now has been done and announced, and what has not been
// announced will not be.
inline void settle()
{
    EXPECT_TRUE(MVTest::settleQueues()) << "the background queues stayed busy";
}

// Lets a player on the paced null device play on until its clock has moved `seconds` further,
// draining the main queue meanwhile; false when it did not within a generous while.
inline bool playOn(MVAudioPlayer& player, double seconds)
{
    const double start = player.currentTime();
    return drainMainUntil([&] { return player.currentTime() >= start + seconds; }, 30 + 4 * seconds);
}

// For the tests under serial/ only, which may pace against the wall clock: drains the main
// queue for `seconds`, for checks that something stands still meanwhile.
inline void paceFor(double seconds)
{
    MVRunMainQueueUntil([] { return false; }, seconds);
}

// Lets `periods` periods of the paced null device pass: another null device on the same pacing
// renders that many. For checks that something on that pacing stands still meanwhile.
inline void letDevicePeriodsPass(int periods)
{
    std::atomic<int> rendered{0};
    MVAudioDevice::Config config;
    config.backend = MVAudioBackend::Null;
    config.sampleRate = 48000;
    config.dataCallback = [&rendered](float*, uint32_t) { rendered += 1; };
    MVResult<std::unique_ptr<MVAudioDevice>> witness = MVAudioDevice::create(std::move(config));
    ASSERT_TRUE(witness.ok()) << witness.error().debugDescription();
    ASSERT_FALSE(witness.value()->start().has_value());
    EXPECT_TRUE(drainMainUntil([&] { return rendered.load() >= periods; }, 30));
    ASSERT_FALSE(witness.value()->stop().has_value());
}

} // namespace MVAudioPlayerTest
