#pragma once

// A connection to the PulseAudio server (PipeWire's pulse server answers the same way) on a
// threaded main loop of its own, and the small RAII and query helpers the device backend and
// the output-device monitor share.
//
// Threads: every libpulse call on the connection's objects must hold the loop lock (`Lock`),
// except from inside the connection's own callbacks, which already run with it held on the
// loop thread. The connection object itself is owned by one client; destroy it from a thread
// other than the loop thread.

#include <pulse/pulseaudio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVAudioTypes.h"

// True when a server accepts a connection within `timeoutSeconds` (no autospawn).
bool MVPulseAudioServerAnswers(double timeoutSeconds);

// PulseAudio position ↔ device-layer position.
MVAudioChannel MVAudioChannelFromPulsePosition(pa_channel_position_t position);
pa_channel_position_t MVPulsePositionFromAudioChannel(MVAudioChannel channel);

struct MVPulseSinkInfo {
    std::string name; // the sink's persistent name
    std::string description; // its human-readable name
    std::string activePort; // "" without ports
    uint32_t sampleRate = 0;
    pa_channel_map channelMap{};
    std::vector<MVAudioChannel> channels() const;
    bool operator==(const MVPulseSinkInfo& other) const;
};

// The fields we keep of a sink as the server describes it (absent texts become "").
MVPulseSinkInfo MVPulseSinkInfoFromPulse(const pa_sink_info& info);

class MVPulseAudioConnection {
public:
    // Connects within the time-out; the error carries the miniaudio-style code
    // (FailedToInitBackend, ConnectionRefused, Timeout) and an underlying PulseAudio error.
    static MVResult<std::unique_ptr<MVPulseAudioConnection>> connect(
        const std::string& clientName, double timeoutSeconds);

    ~MVPulseAudioConnection();
    MVPulseAudioConnection(const MVPulseAudioConnection&) = delete;
    MVPulseAudioConnection& operator=(const MVPulseAudioConnection&) = delete;

    pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    pa_context* context() const { return m_context; }
    bool isReady() const; // lock held

    class Lock {
    public:
        explicit Lock(const MVPulseAudioConnection& connection)
            : m_mainloop(connection.m_mainloop)
        {
            pa_threaded_mainloop_lock(m_mainloop);
        }
        ~Lock() { pa_threaded_mainloop_unlock(m_mainloop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_mainloop;
    };

    // Lock held: waits (releasing the lock while waiting) until `done` is true or the
    // time-out passes. Callbacks that change what `done` reads call `signal`.
    bool waitUntil(const std::function<bool()>& done, double timeoutSeconds) const;
    void signal() const { pa_threaded_mainloop_signal(m_mainloop, 0); }
    // Lock held: waits for an operation to finish and releases it; false on time-out or failure.
    bool waitForOperation(pa_operation* operation, double timeoutSeconds) const;

    // Lock held: the default sink, or nothing when there is none or the server does not answer.
    std::optional<MVPulseSinkInfo> queryDefaultSink(double timeoutSeconds) const;

    // Runs on the loop thread, lock held, when the context fails or is terminated by the
    // server (a restart, a crash). Set it with the lock held; it must not block.
    void setFailureHandler(std::function<void()> handler) { m_failureHandler = std::move(handler); }

    // The last PulseAudio error of the context, as an underlying error value.
    MVError lastError() const;

private:
    MVPulseAudioConnection() = default;
    static void contextStateCallback(pa_context* context, void* userdata);

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    std::function<void()> m_failureHandler;
    bool m_failed = false;
};
