#pragma once

// The PulseAudio playback device. A float32 stream opened on the default sink with that sink's
// own channel map given explicitly (the library's default map for six channels puts the rear
// pair before the centre), explicit small buffer attributes with PA_STREAM_ADJUST_LATENCY (the
// server's default target length is about two seconds), corked until start. The loop thread
// renders whole 256-frame periods into the stream's write requests.
// Threads: as MVAudioDevice; the callback runs on the connection's loop thread with its lock
// held, which is what makes stop() final. That thread is the render thread, so a move of the
// stream to another sink is only posted from it: the device name is read and the moved
// callback runs on the backend's own serial queue, never on the loop thread. A context or
// stream that fails (the server stopped, restarted or dropped the sink) marks the device lost
// on the loop thread and tells the lost callback on that same queue; after that nothing waits
// on the dead connection: stop() and the destructor return at once.

#include <memory>

#include "platform/MVAudioDeviceBackend.h"
#include "platform/MVDispatch.h"
#include "platform/MVPulseAudioConnection.h"

class MVPulseAudioBackend final : public MVAudioDeviceBackend {
public:
    static MVResult<std::unique_ptr<MVAudioDeviceBackend>> create(
        MVAudioDevice::Renderer& renderer, const MVAudioDevice::Config& config);
    ~MVPulseAudioBackend() override;

    std::optional<MVError> start() override;
    std::optional<MVError> stop() override;
    bool isStarted() const override;
    uint32_t channels() const override { return static_cast<uint32_t>(m_channelMap.size()); }
    const std::vector<MVAudioChannel>& channelMap() const override { return m_channelMap; }
    uint32_t periods() const override { return m_periods; }
    std::string deviceName() const override;

    // The name the desktop's volume mixer shows for the playback stream (media.name), such as
    // the playing track's title; every open stream takes it at once, later streams from their
    // start. Any thread but a stream's loop thread; "Morvane" until set.
    static void setStreamMediaName(const std::string& name);

private:
    void applyStreamMediaName(const std::string& name);
    static constexpr uint32_t kRequestedPeriods = 8; // about 43 ms at 48 kHz
    static constexpr double kTimeoutSeconds = 3.0;

    MVPulseAudioBackend(MVAudioDevice::Renderer& renderer, const MVAudioDevice::Config& config);
    std::optional<MVError> open(const MVAudioDevice::Config& config);
    void fillWritableSpace();
    MVError streamError(int64_t result, const std::string& text) const;

    static void streamStateCallback(pa_stream* stream, void* userdata);
    static void streamWriteCallback(pa_stream* stream, size_t bytes, void* userdata);
    static void streamMovedCallback(pa_stream* stream, void* userdata);
    // The moved queue: reads the new sink's name and tells the moved callback.
    void deliverStreamMoved();
    // Loop thread, lock held: the output is gone for good.
    void markLost();

    MVAudioDevice::Renderer& m_renderer;
    MVAudioDevice::MovedCallback m_movedCallback;
    MVAudioDevice::LostCallback m_lostCallback;
    MVDispatchQueuePtr m_movedQueue;
    std::unique_ptr<MVPulseAudioConnection> m_connection;
    pa_stream* m_stream = nullptr;
    std::vector<MVAudioChannel> m_channelMap;
    std::vector<float> m_buffer;
    size_t m_periodBytes = 0;
    uint32_t m_periods = kRequestedPeriods;
    // Guarded by the loop lock.
    std::string m_deviceName;
    bool m_running = false;
    bool m_loopThreadPromoted = false;
    // Set once the stream was ready: a failure after that is a loss, not a failed open.
    bool m_streamWasReady = false;
};
