#pragma once

// The playback device: 32-bit float interleaved frames in the device's own channel count,
// pulled by a render callback that always asks for exactly 256 frames. After the callback the
// device applies the master volume and clips every sample to [-1, 1]. Denormals are flushed
// to zero while the callback runs.
//
// Backends: PulseAudio (also serves PipeWire) and a null device paced by the monotonic clock,
// which can instead be stepped by hand and can capture what it rendered to a WAV file.
//
// Threads: create, start, stop and destroy from one owner thread (never from inside the
// callback). The callback runs on the backend's thread, one call at a time; it must not
// allocate, block or take locks other than spin locks. `stop` returns only once no callback
// is running and none will run until the next `start`. `setMasterVolume` and the read-only
// getters may be called from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVAudioTypes.h"

class MVAudioDeviceBackend;

class MVAudioDevice {
public:
    // `output` holds frameCount × channels() floats, zeroed before the call.
    using DataCallback = std::function<void(float* output, uint32_t frameCount)>;
    // Called on the backend's thread when the server moves the stream to another sink.
    using MovedCallback = std::function<void(const std::string& newDeviceName)>;
    // Called once, on a queue of the backend's own (never the render thread), when the
    // connection to the sound server or the stream died: the device renders nothing more and
    // must be replaced.
    using LostCallback = std::function<void()>;

    static constexpr uint32_t kPeriodSizeInFrames = 256;

    struct Config {
        MVAudioBackend backend = MVAudioBackend::Automatic;
        uint32_t sampleRate = 48000;
        // 0: the device's own channel count and map (what the player asks for).
        uint32_t channels = 0;
        DataCallback dataCallback;
        MovedCallback movedCallback;
        LostCallback lostCallback;
        // Null backend only: the layout (empty: MORVANE_NULL_AUDIO_CHANNELS, else FL, FR),
        // manual stepping in place of the paced thread, and a WAV file that receives every
        // rendered frame (written under a temporary name, moved into place at stop).
        std::vector<MVAudioChannel> nullChannelMap;
        bool manualStepping = false;
        std::string captureWavPath;
    };

    // Errors: domain "com.morvane.miniaudio", miniaudio result codes, the engine's text for a
    // device that cannot be initialized; PulseAudio's own error travels as `underlying`.
    static MVResult<std::unique_ptr<MVAudioDevice>> create(Config config);

    ~MVAudioDevice();
    MVAudioDevice(const MVAudioDevice&) = delete;
    MVAudioDevice& operator=(const MVAudioDevice&) = delete;

    std::optional<MVError> start();
    std::optional<MVError> stop();
    // While a started device has nothing to play: the PulseAudio stream is corked (the server
    // mixes nothing, the desktop shows it paused) and the null device's thread sleeps; a capture
    // receives the silence of the pause when the device resumes. No callback runs in between.
    std::optional<MVError> suspend();
    std::optional<MVError> resume();
    bool isStarted() const;

    void setMasterVolume(float volume);
    float masterVolume() const;

    MVAudioBackend backend() const;
    uint32_t sampleRate() const;
    uint32_t channels() const;
    const std::vector<MVAudioChannel>& channelMap() const;
    uint32_t periodSizeInFrames() const { return kPeriodSizeInFrames; }
    // The number of periods the backend buffers ahead.
    uint32_t periods() const;
    // The sink the stream plays on ("null" for the null backend).
    std::string deviceName() const;
    // Frames handed to the callback since creation.
    uint64_t renderedFrameCount() const;
    // Frames the device skipped after it fell too far behind; any thread.
    uint64_t droppedFrameCount() const;
    // True once the server or the stream went away; any thread.
    bool isLost() const;

    // Null backend with manual stepping, started: runs `periodCount` callbacks on the calling
    // thread and copies the final output into `output` (periodCount × 256 × channels floats)
    // when given. Returns the callbacks run (0 when stopped or not in manual mode).
    uint32_t renderManually(uint32_t periodCount, float* output = nullptr);

    // The render path every backend calls, once per period, on its own thread.
    struct Renderer {
        DataCallback callback;
        uint32_t channels = 0;
        std::atomic<float> volume{1.0f};
        std::atomic<uint64_t> renderedFrames{0};
        // Set by the backend when its output died; never cleared.
        std::atomic<bool> lost{false};
        void render(float* output) noexcept;
    };

private:
    MVAudioDevice() = default;

    std::unique_ptr<Renderer> m_renderer;
    std::unique_ptr<MVAudioDeviceBackend> m_backend;
    MVAudioBackend m_backendKind = MVAudioBackend::Null;
    uint32_t m_sampleRate = 0;
};
