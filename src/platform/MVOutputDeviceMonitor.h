#pragma once

// The system's default output device and its changes. On PulseAudio that is the default
// sink: its name (a persistent identifier), its description, its channel positions and rate.
// The null backend reports its configured layout (MORVANE_NULL_AUDIO_CHANNELS, default front
// left and front right) and never changes.
//
// Change handlers run on the main queue, once per change: the default sink being replaced, or
// its channel map, rate, active port or description changing. Events that change none of
// these (volume, a stream starting) are not delivered.
// When the server goes away (a restart, a crash) the watch reconnects by itself, every 0.5 s
// for 10 s and every 2 s after that, and delivers one change once the server is back (its
// default sink may be another one, or the same one with another layout).
// Threads: every member may be called from any thread; `currentDevice` blocks for at most a
// short time-out while the server answers.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVAudioTypes.h"

class MVDispatchQueue;

struct MVOutputDeviceInfo {
    std::string uid; // the sink's name; "null" for the null device
    std::string name; // its description; "" when it has none
    std::vector<MVAudioChannel> channels; // positions in device order
    uint32_t sampleRate = 0;
    std::string activePort;
    bool operator==(const MVOutputDeviceInfo&) const = default;
};

class MVOutputDeviceMonitor {
public:
    using Token = uint64_t;

    static MVOutputDeviceMonitor& shared();

    // The current default output device, or nothing when the server has none (or answers
    // nothing within the time-out).
    std::optional<MVOutputDeviceInfo> currentDevice();
    MVAudioBackend backend() const { return m_backend; }

    // Starts watching on the first handler; the handler runs on the main queue.
    Token addChangeHandler(std::function<void()> handler);
    void removeChangeHandler(Token token);

    struct PulseState;

private:
    MVOutputDeviceMonitor();
    ~MVOutputDeviceMonitor() = delete;
    void deliverChange();
    // m_mutex held: connects, reads the baseline and subscribes; false when no server answers.
    bool connectWatchLocked(double timeoutSeconds);
    // The reconnect queue: after a loss, tries again until a server answers.
    void scheduleReconnect(double delaySeconds, uint32_t attempt);

    const MVAudioBackend m_backend;
    std::mutex m_mutex;
    std::map<Token, std::shared_ptr<const std::function<void()>>> m_handlers;
    Token m_nextToken = 1;
    std::unique_ptr<PulseState> m_pulse; // guarded by m_mutex
    bool m_reconnecting = false; // guarded by m_mutex
    std::shared_ptr<MVDispatchQueue> m_reconnectQueue;
};
