#pragma once

// Helpers for the seeking and re-routing tests: a decoder that seeks like a real one (or
// refuses to, on demand), a player on the null device in manual-step mode, and the few steps
// those tests share. Nothing here depends on wall-clock time except the waits for the main
// queue.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MVLocalization.h"
#include "platform/MVDispatch.h"
#include "platform/MVNotificationCenter.h"
#include "playback/MVAudioPlayer.h"
#include "playback/MVAudioPlayerTestSeam.h"
#include "playback/MVAudioPlayerTestSupport.h"

namespace MVAudioPlayerSeekTest {

// Every sample of a ramp holds its frame's index in the stream times kRampStep, so that what
// the device plays tells the position it came from.
inline constexpr float kRampStep = 1e-7f;

// Shared by the test and every decoder its factory opens (any thread).
struct DecoderControl {
    int32_t channels = 2;
    std::vector<std::string> roleKeys = {"L", "R"};
    // Constant samples per channel when not empty; else the ramp on every channel.
    std::vector<float> channelValues;
    double seconds = 30.0;
    std::atomic<bool> seekFails{false};
    // Every open after the first fails with this text when not empty (set before the open).
    std::string laterOpensFailWith;
    // The open with this number (counted from 0) fails.
    std::atomic<int> failOpenNumber{-1};
    // The next decoder that seeks successfully fails every decode after that seek.
    std::atomic<bool> nextSeekBreaksDecoding{false};
    std::atomic<int> opened{0};
    std::atomic<int> openedOnMainThread{0};
    // When set, every open after the first waits (at most 5 s) for a signal.
    std::shared_ptr<MVDispatchSemaphore> laterOpensWaitFor;
    std::atomic<bool> laterOpenWaiting{false};
    // When set, every decoder seek waits (at most 5 s) for a signal.
    std::shared_ptr<MVDispatchSemaphore> seeksWaitFor;
    std::atomic<bool> seekWaiting{false};
};

class SeekableDecoder final : public MVAudioPlayerDecoder {
public:
    explicit SeekableDecoder(std::shared_ptr<DecoderControl> control)
        : m_control(std::move(control))
        , m_totalFrames(uint64_t(std::llround(m_control->seconds * 48000.0)))
        , m_contract(MVAudioDecodeContract::create(
              m_control->channels == 2 ? MVAudioOutputModeStereo : MVAudioOutputModeSourceLayout,
              MVAudioNoSelectedChannelIndex, m_control->roleKeys, {}, MVAudioDownmixPolicyLegacyStereoMix, false))
    {
    }

    double duration() const override { return m_control->seconds; }
    const std::vector<std::string>& sourceChannelRoleKeys() const override { return m_control->roleKeys; }
    int32_t outputChannels() const override { return m_control->channels; }
    int32_t outputSampleRate() const override { return 48000; }
    const std::vector<std::string>& outputChannelRoleKeys() const override { return m_control->roleKeys; }
    const std::string& displayName() const override { return m_name; }
    bool isAtEndOfStream() const override { return m_position >= m_totalFrames; }
    std::shared_ptr<const MVAudioDecodeContract> decodeContractSnapshot() const override { return m_contract; }

    MVResult<std::shared_ptr<const MVDecodedAudioChunk>> decodeNextChunk() override
    {
        if (m_broken) {
            return MVError("com.morvane.ffmpeg", -5, "解码失败。");
        }
        const uint64_t frames = std::min<uint64_t>(kChunkFrames, m_totalFrames - std::min(m_position, m_totalFrames));
        const size_t channels = size_t(m_control->channels);
        std::vector<float> samples(size_t(frames) * channels);
        for (uint64_t f = 0; f < frames; ++f) {
            for (size_t c = 0; c < channels; ++c) {
                samples[size_t(f) * channels + c] = m_control->channelValues.empty() ? float(m_position + f) * kRampStep
                                                                                     : m_control->channelValues[c];
            }
        }
        const double start = double(m_position) / 48000.0;
        m_position += frames;
        return std::make_shared<const MVDecodedAudioChunk>(std::move(samples), uint32_t(frames), start);
    }

    MVResult<bool> seekToTime(double seconds) override
    {
        if (m_control->seeksWaitFor) {
            m_control->seekWaiting.store(true);
            m_control->seeksWaitFor->wait(5.0);
            m_control->seekWaiting.store(false);
        }
        if (m_control->seekFails.load()) {
            return MVError("com.morvane.ffmpeg", -22, "定位到新进度失败。");
        }
        const double clamped = std::clamp(std::isnan(seconds) ? 0.0 : seconds, 0.0, m_control->seconds);
        m_position = std::min<uint64_t>(uint64_t(std::llround(clamped * 48000.0)), m_totalFrames);
        m_broken = m_control->nextSeekBreaksDecoding.exchange(false);
        return true;
    }

private:
    static constexpr uint64_t kChunkFrames = 1024;
    std::shared_ptr<DecoderControl> m_control;
    uint64_t m_totalFrames;
    std::shared_ptr<const MVAudioDecodeContract> m_contract;
    std::string m_name = "seekable";
    uint64_t m_position = 0;
    bool m_broken = false;
};

inline MVAudioPlayerDecoderFactory seekableDecoderFactory(std::shared_ptr<DecoderControl> control)
{
    return [control](const MVURL&,
               std::shared_ptr<const MVAudioDecodeContract>) -> MVResult<std::unique_ptr<MVAudioPlayerDecoder>> {
        const int index = control->opened.fetch_add(1);
        if (MVIsMainThread()) {
            control->openedOnMainThread.fetch_add(1);
        }
        if (index == control->failOpenNumber.load()) {
            return MVError("com.morvane.ffmpeg", -2, "无法打开文件。");
        }
        if (index > 0 && !control->laterOpensFailWith.empty()) {
            return MVError("com.morvane.ffmpeg", -2, control->laterOpensFailWith);
        }
        if (index > 0 && control->laterOpensWaitFor) {
            control->laterOpenWaiting.store(true);
            control->laterOpensWaitFor->wait(5.0);
            control->laterOpenWaiting.store(false);
        }
        return std::unique_ptr<MVAudioPlayerDecoder>(std::make_unique<SeekableDecoder>(control));
    };
}

// Engines on the null device, stepped by hand (time passes only when a test renders) unless
// `manualStepping` is false.
inline MVAudioPlayerConfiguration nullDeviceConfiguration(
    std::shared_ptr<DecoderControl> control, bool manualStepping = true)
{
    MVAudioPlayerConfiguration configuration;
    configuration.engineOptions.backend = MVAudioBackend::Null;
    configuration.engineOptions.manualStepping = manualStepping;
    configuration.decoderFactory = seekableDecoderFactory(std::move(control));
    return configuration;
}

struct PlayerFixture {
    std::shared_ptr<DecoderControl> control = std::make_shared<DecoderControl>();
    std::shared_ptr<MVAudioPlayer> player;
    std::shared_ptr<MVAudioPlayerTest::RecordingDelegate> delegate
        = std::make_shared<MVAudioPlayerTest::RecordingDelegate>();
    int topologyNotifications = 0;
    MVNotificationObservation topologyObservation;

    // Null-device engines write what they rendered here when set (the last one to stop wins).
    std::string captureWavPath;

    void create(bool manualStepping = true)
    {
        // The output device is the null device too, whatever sound server the machine has.
        setenv("MORVANE_AUDIO_BACKEND", "null", 1);
        MVSetStoredAppLanguage(MVAppLanguageEnglish);
        MVAudioPlayerConfiguration configuration = nullDeviceConfiguration(control, manualStepping);
        configuration.engineOptions.captureWavPath = captureWavPath;
        player = MVAudioPlayer::create(std::move(configuration));
        player->setDelegate(delegate);
        player->setVolumeLevel(1.0f);
        MVAudioPlayer* raw = player.get();
        topologyObservation = MVNotificationObservation(MVNotificationCenter::defaultCenter(),
            MVNotificationCenter::defaultCenter().addObserver(
                MVAudioPlayerOutputTopologyDidChangeNotification, [this, raw](const MVNotification& notification) {
                    if (notification.object == raw) {
                        ++topologyNotifications;
                    }
                }));
    }

    void open()
    {
        MVError error;
        ASSERT_TRUE(player->openURL(MVURL::fileURLWithPath("/tmp/seekable.wav"), &error)) << error.localizedDescription;
        MVAudioPlayerTest::settle();
        delegate->events.clear();
    }

    // Renders `periods` device periods on the decode queue, topping the queue up as the pump
    // would, and brings the playback time up to date. Returns the device's output.
    std::vector<float> render(uint32_t periods)
    {
        std::vector<float> output;
        MVAudioPlayerTestSeam::performDecodeQueueSync(*player, [&] {
            MVMiniAudioEngine* engine = MVAudioPlayerTestSeam::pipeline(*player).engine();
            if (!engine) {
                return;
            }
            const size_t periodSamples = size_t(MVMiniAudioEngine::kDevicePeriodFrames) * engine->deviceChannelCount();
            output.resize(size_t(periods) * periodSamples);
            for (uint32_t done = 0; done < periods;) {
                std::optional<MVError> ignored;
                MVAudioPlayerTestSeam::pipeline(*player).fillBufferToTargetFrames(
                    MVAudioPlayerTestSeam::pipeline(*player).targetFramesForSeconds(1.0), &ignored);
                const uint32_t step = std::min<uint32_t>(32, periods - done);
                engine->renderManually(step, output.data() + size_t(done) * periodSamples);
                done += step;
            }
            MVAudioPlayerTestSeam::pipeline(*player).updatePlaybackTime();
        });
        return output;
    }

    MVAudioPlayerDecoder* decoder()
    {
        MVAudioPlayerDecoder* result = nullptr;
        MVAudioPlayerTestSeam::performDecodeQueueSync(
            *player, [&] { result = MVAudioPlayerTestSeam::pipeline(*player).decoder(); });
        return result;
    }

    // The state announcements heard so far, as "N message".
    std::vector<std::string> announcements() const
    {
        std::vector<std::string> result;
        for (const auto& event : delegate->states()) {
            result.push_back(std::to_string(event.state) + " " + event.message);
        }
        return result;
    }
};

} // namespace MVAudioPlayerSeekTest
