#pragma once

// The null playback device: renders into memory on a thread of its own, one period every
// 256 / rate seconds of CLOCK_MONOTONIC time. Like a real device with `periods()` buffers it
// absorbs lateness of up to periods-1 periods by catching up; beyond that the missed periods
// are skipped (an underrun), never rendered in a burst. In manual mode there is no thread:
// the owner steps periods with renderManually. Suspended, the thread ends until resume; in
// manual mode a suspension changes nothing. Threads: as MVAudioDevice.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/MVAudioCaptureFile.h"
#include "platform/MVAudioDeviceBackend.h"

class MVNullAudioBackend final : public MVAudioDeviceBackend {
public:
    static MVResult<std::unique_ptr<MVAudioDeviceBackend>> create(
        MVAudioDevice::Renderer& renderer, const MVAudioDevice::Config& config);
    ~MVNullAudioBackend() override;

    std::optional<MVError> start() override;
    std::optional<MVError> stop() override;
    std::optional<MVError> suspend() override;
    std::optional<MVError> resume() override;
    bool isStarted() const override;
    uint32_t channels() const override { return static_cast<uint32_t>(m_channelMap.size()); }
    const std::vector<MVAudioChannel>& channelMap() const override { return m_channelMap; }
    uint32_t periods() const override { return kPeriods; }
    std::string deviceName() const override { return "null"; }
    uint32_t renderManually(uint32_t periodCount, float* output) override;
    uint64_t droppedFrameCount() const override { return m_droppedFrames.load(std::memory_order_relaxed); }

private:
    static constexpr uint32_t kPeriods = 3;
    MVNullAudioBackend(MVAudioDevice::Renderer& renderer, const MVAudioDevice::Config& config);
    void run();
    void renderOnePeriod();
    // Ends the pacing thread; the caller has cleared m_started under the mutex.
    void joinThread(std::thread thread);
    // A capture records what was heard: the silence of a suspension is written when it ends.
    void captureSuspendedSilence();

    MVAudioDevice::Renderer& m_renderer;
    std::vector<MVAudioChannel> m_channelMap;
    uint32_t m_sampleRate;
    bool m_manual;
    std::vector<float> m_buffer;
    std::unique_ptr<MVAudioCaptureFile> m_capture;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_started = false;
    bool m_stopRequested = false;
    std::thread m_thread;
    bool m_suspended = false;
    std::chrono::steady_clock::time_point m_suspendedAt;
    std::atomic<uint64_t> m_droppedFrames{0};
};
