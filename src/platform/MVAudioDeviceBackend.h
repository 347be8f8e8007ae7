#pragma once

// The interface between MVAudioDevice and its backends (internal to the device layer).
// The device serializes start/stop/destruction; backends call Renderer::render once per
// 256-frame period on their own thread, never after stop() has returned.

#include <optional>
#include <string>
#include <vector>

#include "platform/MVAudioDevice.h"

// Asks for real-time scheduling of the calling thread (a low SCHED_FIFO priority), as audio
// threads do; without the privilege the thread keeps its normal scheduling. Returns whether
// the request was granted.
bool MVAudioPromoteCurrentThreadToRealTime();

class MVAudioDeviceBackend {
public:
    virtual ~MVAudioDeviceBackend() = default;
    virtual std::optional<MVError> start() = 0;
    virtual std::optional<MVError> stop() = 0;
    virtual bool isStarted() const = 0;
    // Stops rendering without giving the output up (a paused player): no callback runs until
    // resume. By default a stop and a start.
    virtual std::optional<MVError> suspend() { return stop(); }
    virtual std::optional<MVError> resume() { return start(); }
    virtual uint32_t channels() const = 0;
    virtual const std::vector<MVAudioChannel>& channelMap() const = 0;
    virtual uint32_t periods() const = 0;
    virtual std::string deviceName() const = 0;
    virtual uint32_t renderManually(uint32_t periodCount, float* output) { return 0; }
    // Frames the device skipped because it was woken too late to catch up (an underrun of the device itself).
    virtual uint64_t droppedFrameCount() const { return 0; }
};
