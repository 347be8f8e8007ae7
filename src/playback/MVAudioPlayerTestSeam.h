#pragma once

// The one way tests reach inside an MVAudioPlayer: its pipeline, its status, its queues and
// the steps that normal use only triggers indirectly. The application never includes this
// header; each call keeps the thread rule of what it reaches (the pipeline: decode queue only).

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "playback/MVAudioPlayer.h"
#include "playback/MVEngineVideoClockFrameSource.h"

class MVAudioPlayerTestSeam {
public:
    using HoldReason = MVAudioPlayerDecodeTimerHolds::Reason;

    // Decode queue only.
    static MVAudioPlayerPipeline& pipeline(MVAudioPlayer& player) { return *player.m_pipeline; }
    static void performDecodeQueueSync(MVAudioPlayer& player, const std::function<void()>& block)
    {
        player.performDecodeQueueSync(block);
    }
    static void performDecodeQueueAsync(MVAudioPlayer& player, std::function<void()> block)
    {
        player.performDecodeQueueAsync(std::move(block));
    }
    // Runs `block` with the pipeline on the decode queue.
    static void withPipeline(MVAudioPlayer& player, const std::function<void(MVAudioPlayerPipeline&)>& block)
    {
        player.performDecodeQueueSync([&] { block(*player.m_pipeline); });
    }
    static void handleDecodeTimerTick(MVAudioPlayer& player) { player.handleDecodeTimerTickOnDecodeQueue(); }
    static void shutdownOnDecodeQueue(MVAudioPlayer& player) { player.shutdownOnDecodeQueue(); }
    static void prewarmDefaultEngineOnDecodeQueue(MVAudioPlayer& player) { player.prewarmDefaultEngineOnDecodeQueue(); }

    // Any thread.
    static double playbackTimeSnapshot(const MVAudioPlayer& player) { return player.playbackTimeSnapshot(); }
    static void setPlaybackTimeSnapshot(MVAudioPlayer& player, double seconds)
    {
        player.setPlaybackTimeSnapshot(seconds);
    }
    static bool isOnDecodeQueue(const MVAudioPlayer& player) { return player.isOnDecodeQueue(); }
    static MVAudioPlayerStatus& status(MVAudioPlayer& player) { return player.m_status; }
    // Moves on when the asynchronous opens asked for so far are cancelled (shutdown, unload).
    static uint64_t openGeneration(const MVAudioPlayer& player) { return player.m_openGeneration.load(); }
    static std::atomic<uint64_t>& seekRequestGeneration(MVAudioPlayer& player)
    {
        return player.m_seekRequestGeneration;
    }
    static void setRuntimeSessionState(
        MVAudioPlayer& player, std::shared_ptr<const MVAudioPlayerRuntimeSessionState> state)
    {
        player.setRuntimeSessionState(std::move(state));
    }
    static void beginExclusiveDecodeMutation(MVAudioPlayer& player, HoldReason reason)
    {
        player.beginExclusiveDecodeMutation(reason);
    }
    static void endExclusiveDecodeMutation(MVAudioPlayer& player, HoldReason reason)
    {
        player.endExclusiveDecodeMutation(reason);
    }
    static bool isDecodeTimerWorkSuppressed(const MVAudioPlayer& player)
    {
        return player.isDecodeTimerWorkSuppressed();
    }
    static void prepareVideoForSeekTime(MVAudioPlayer& player, double seconds, uint64_t seekGeneration)
    {
        player.prepareVideoForSeekTime(seconds, seekGeneration);
    }
    // The played-frame counter the video clock follows; null without one.
    static std::shared_ptr<const MVPlayedFrameCounter> videoClockCounter(const MVAudioPlayer& player)
    {
        const auto source
            = std::dynamic_pointer_cast<const MVEngineVideoClockFrameSource>(player.videoClockFrameSource());
        return source ? source->counter() : nullptr;
    }

    // Where the asynchronous pause and stop run; set before using them.
    static void setAsynchronousTransportQueue(MVAudioPlayer& player, MVDispatchQueuePtr queue)
    {
        player.m_asynchronousTransportQueue = std::move(queue);
    }

    // Main thread.
    static void handleFatalFailure(MVAudioPlayer& player, const std::string& message, bool notify)
    {
        player.handleFatalFailure(message, notify);
    }
    static void dispatchAsyncFatalFailure(
        MVAudioPlayer& player, const std::string& message, uint64_t generation, bool metadataChanged)
    {
        player.dispatchAsyncFatalFailure(message, generation, metadataChanged);
    }
};
