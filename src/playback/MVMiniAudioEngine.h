#pragma once

// The output engine: every sound the player makes passes through one. It owns a playback
// device (float32, the device's own channel count, 256-frame periods) and a ring buffer of
// interleaved frames in the *source* layout. The owner's serial queue writes decoded frames;
// the device thread pulls them in the render callback, maps each frame through the routing
// matrix (from an MVAudioRoutingSpec), applies the gain boost, a 5 ms gate and a 2 s
// output-topology transition, and keeps peak meters, underrun counters, the frame clock and a
// short history of consumed frames. The device is started once; pause closes the gate, and once
// the output is silent the owner may suspend the device until the next start.
//
// Threads and ownership:
// - One owner queue (the producer) calls everything that changes the engine: enqueue,
//   replace, applyRoutingSpec, start, pause, reset, shutdown, the topology pair, the volume,
//   gain and base-position setters, and destroys the engine.
// - The render callback runs on the device thread. It only tries the render spin lock: when
//   the owner holds it, that period is silence (counted in renderLockContentionCount) rather
//   than a real-time thread spinning on a normal one. Holders keep it for a bounded copy or
//   swap, never for work that grows with the audio. The callback allocates nothing and takes
//   no other lock. The device holds a plain
//   pointer to the engine, never ownership: shutdown (also run by the destructor) stops and
//   joins the device before anything it reads is freed.
// - The meter query, the clocks, the counters and the silence flag may be read from any
//   thread; they are atomic words.
//
// Manual stepping (null backend): no time passes on its own, so the silence waits answer at
// once from the state the last stepped callback left, and shutdown does not wait for a drain.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/MVGainStage.h"
#include "media/MVPlaybackOutputDevice.h"
#include "platform/MVAudioDevice.h"
#include "platform/MVError.h"
#include "platform/MVPCMRingBuffer.h"
#include "platform/MVSpinLock.h"
#include "playback/MVAudioPipelineRouter.h"
#include "playback/MVAudioRoutingSpec.h"
#include "playback/MVPlayedFrameCounter.h"

// Texts of the engine's allocation failures (POSIX domain, code 12).
extern const std::string MVMiniAudioEngineHistoryAllocationFailedText; // "音频输出历史缓冲分配失败。"
extern const std::string MVMiniAudioEngineLastFrameAllocationFailedText; // "音频输出状态缓冲分配失败。"
extern const std::string MVMiniAudioEngineMatrixAllocationFailedText; // "音频输出路由矩阵分配失败。"
extern const std::string MVMiniAudioEngineMeterLevelAllocationFailedText; // "音频通道电平表分配失败。"
extern const std::string MVMiniAudioEngineMeterScratchAllocationFailedText; // "音频通道电平缓冲分配失败。"

// A source channel's published meter level after one callback of `frameCount` frames: jumps to
// a louder peak at once, else falls at 150 dB per second; nothing below 0.001 (-60 dB) shows.
float MVUpdatedSourceChannelMeterLevel(uint32_t frameCount, uint32_t sampleRate, float oldLevel, float peak);
// The meters' normal form: non-finite → 0, clamped to 0 ... 1, below 0.001 → 0.
float MVNormalizedSourceChannelMeterLevel(float level);
// The tail's and ramps' step: towards the target by `step`, never past it.
inline float MVAdvanceGateGain(float current, float target, float step)
{
    if (current < target) {
        return current + step < target ? current + step : target;
    }
    if (current > target) {
        return current - step > target ? current - step : target;
    }
    return target;
}
// The crossfade shape of a queue replacement: the clamped progress to the power 0.42.
float MVShapedReplacementCrossfadeProgress(float progress);

// How an engine finds its device.
struct MVMiniAudioEngineOptions {
    MVAudioBackend backend = MVAudioBackend::Automatic;
    // Null backend only: its layout (empty: its default), manual stepping, capture file.
    std::vector<MVAudioChannel> nullChannelMap;
    bool manualStepping = false;
    std::string captureWavPath;
    // The output device whose channel roles complete the device's own map; when not
    // given, the current default output device is read.
    bool hasOutputDevice = false;
    MVPlaybackOutputDevicePtr outputDevice;
    // Called once, off the render thread, when the device's connection to the sound server
    // died (the engine then renders nothing and must be replaced).
    std::function<void()> outputLostHandler;
};

class MVMiniAudioEngine {
public:
    using Options = MVMiniAudioEngineOptions;

    // Builds the device (not started), the ring buffer (seconds × rate frames, at least
    // 16,384) and every render buffer. Errors: the device layer's for the device and the ring
    // buffer ("com.morvane.miniaudio"), POSIX 12 with the texts above for a buffer.
    static MVResult<std::unique_ptr<MVMiniAudioEngine>> create(uint32_t channels, uint32_t sampleRate,
        double bufferCapacitySec, const std::vector<std::string>* sourceChannelRoleKeys = nullptr,
        Options options = {});
    ~MVMiniAudioEngine();
    MVMiniAudioEngine(const MVMiniAudioEngine&) = delete;
    MVMiniAudioEngine& operator=(const MVMiniAudioEngine&) = delete;

    static constexpr uint32_t kDevicePeriodFrames = 256;
    static double outputTopologyTransitionDuration() { return 2.0; }
    static uint64_t liveInstanceCount();

    // Fixed at construction.
    uint32_t channels() const { return m_channels; }
    uint32_t sampleRate() const { return m_sampleRate; }
    uint32_t deviceChannelCount() const { return m_deviceChannelCount; }
    const std::vector<std::string>& sourceChannelRoleKeys() const { return m_sourceChannelRoleKeys; }
    uint32_t ringBufferCapacityFrames() const { return m_ringBuffer->capacityFrames(); }
    uint32_t gateRampFrameCount() const { return m_gateRampFrameCount; }
    uint32_t outputTransitionRampFrameCount() const { return m_outputTransitionRampFrameCount; }
    uint32_t recentOutputHistoryCapacityFrames() const { return m_historyCapacityFrames; }
    MVAudioBackend backend() const;

    // Owner queue.
    const std::vector<std::string>& deviceChannelRoleKeys() const { return m_deviceChannelRoleKeys; }
    void setDeviceChannelRoleKeys(std::vector<std::string> keys) { m_deviceChannelRoleKeys = std::move(keys); }
    float volume() const { return m_volume; }

    // Writes what fits into the ring buffer; the rest is dropped (keep below writableFrames).
    void enqueuePCMFrames(const float* frames, uint32_t frameCount);
    // Drops the queue and queues `frames`, their head blended with the last consumed frames.
    void replaceQueuedPCMFrames(float* frames, uint32_t frameCount, uint32_t crossfadeFrames);
    // Installs the routing spec's matrix when its counts fit the engine, else silences the output.
    // The routing spec stays the caller's.
    void applyRoutingSpec(const MVAudioRoutingSpec* spec);
    MVAudioRoutingSpecPtr appliedRoutingSpecSnapshot() const;
    // The matrix as the callback uses it now; null when there is no matrix.
    MVAudioRoutingSpecPtr executionRoutingSpecSnapshot();

    // Starts the device the first time (or resumes a suspended one) and requests playback.
    // Error -3 once shut down.
    std::optional<MVError> start();
    void pause();
    // Paused and silent: suspends the device, so that nothing renders, the sound server mixes
    // no stream and the desktop shows the stream paused; waits up to `silenceWaitSeconds` for the
    // gate to close first. start() resumes it. Nothing while playing, with manual stepping, on a
    // lost device, or when the output did not fall silent in time. Returns whether it is suspended.
    bool suspendOutputWhenSilent(double silenceWaitSeconds);
    bool isOutputSuspended() const { return m_outputSuspended; }
    // True once two silent callbacks in a row have passed; at the time-out, whether the last
    // one was silent. A negative time-out waits without limit.
    bool waitForSilenceWithTimeout(double seconds);
    void reset();
    void shutdown();
    double shutdownDrainDuration() const;
    void setPlaybackBaseFramePosition(uint64_t frames);
    void setVolumeLevel(float volume);
    // Takes no lock; the callback reads the state once per period.
    void setGainUnlocked(bool unlocked, float gainDB);
    MVGainControllerState currentGainStateSnapshot() const;
    bool prepareForOutputTopologyChange();
    void finishOutputTopologyChangeResumingOutput(bool resume);
    double recommendedStartupPrimeDurationSeconds() const;

    // Owner queue: every source channel's meter back to 0.
    void clearSourceChannelMeters();
    // Owner queue: returns once no render is under way, so that `playedFrames` counts every
    // frame that has left the ring buffer. A render that comes meanwhile plays silence: call it
    // only when the buffer holds nothing to play.
    void waitForRunningRender() const;

    // Any thread.
    std::map<std::string, float> sourceChannelMeterLevelsByRoleKey() const;
    uint64_t playedFrames() const;
    uint64_t bufferedFrames() const;
    uint64_t writableFrames() const;
    uint64_t renderUnderrunCount() const { return m_renderUnderrunCount.load(); }
    uint64_t renderUnderrunFrames() const { return m_renderUnderrunFrames.load(); }
    // Callbacks that found the render state held by the owner and played silence.
    uint64_t renderLockContentionCount() const { return m_renderLockContentionCount.load(); }
    // The played-frame position alone, shared, for readers that must not hold the engine.
    std::shared_ptr<const MVPlayedFrameCounter> playedFrameCounter() const { return m_playedFrameCounter; }
    bool isSilent() const { return m_silent.load(); }
    // True once the device lost its server or stream: nothing will be rendered again, and the
    // waits for silence and the shutdown drain answer at once.
    bool isOutputLost() const;
    double debugLastStartToFirstAudibleOutputSeconds() const;
    bool debugAwaitingFirstAudibleOutput() const { return m_awaitingFirstAudibleOutput.load(); }

    // Null backend in manual mode: runs `periods` callbacks on the calling thread (the owner
    // queue stands in for the device thread) and copies the device output when given.
    uint32_t renderManually(uint32_t periods, float* output = nullptr);

    // The render callback (device thread; public for the device's callback only).
    void renderToOutput(float* output, uint32_t frameCount) noexcept;

private:
    // Tests hold the render state through this seam to see the callback give way.
    friend class MVMiniAudioEngineTestSeam;

    MVMiniAudioEngine(uint32_t channels, uint32_t sampleRate);
    std::optional<MVError> mv_build(
        double bufferCapacitySec, const std::vector<std::string>* sourceChannelRoleKeys, Options options);
    void writeFramesToRingBuffer(const float* frames, uint32_t frameCount);
    void writeTailToOutput(
        float* output, uint32_t startFrame, uint32_t frameCount, bool& emittedAudibleSignal) noexcept;
    void appendRecentOutputHistoryLocked(const float* frames, uint32_t frameCount) noexcept;
    // Copies the last `frameCount` consumed frames (at most the history) into the replacement
    // scratch, oldest first; returns how many.
    uint32_t copyRecentOutputHistoryLocked(uint32_t frameCount) noexcept;
    void blendReplacementFrames(
        float* frames, uint32_t frameCount, uint32_t historyFrames, uint32_t crossfadeFrames) const noexcept;
    void clearLastOutputSamplesLocked() noexcept;
    void zeroOutputHistory() noexcept;
    void publishSourceChannelMeterLevelsForFrameCount(uint32_t frameCount) noexcept;
    void clearSourceChannelMeterLevels() noexcept;
    void rebuildRoutedCellsLocked() noexcept;
    // The flags of a start: playback requested, its first audible output awaited from now.
    void requestPlayback();

    // Configuration.
    uint32_t m_channels;
    uint32_t m_sampleRate;
    uint32_t m_deviceChannelCount;
    std::vector<std::string> m_sourceChannelRoleKeys;
    std::vector<std::string> m_deviceChannelRoleKeys;
    float m_volume = 1.0f;
    bool m_manualStepping = false;
    uint32_t m_gateRampFrameCount = 0;
    uint32_t m_outputTransitionRampFrameCount = 0;
    uint32_t m_historyCapacityFrames = 0;

    // Device and buffer (device last, so that it goes first).
    std::unique_ptr<MVPCMRingBuffer> m_ringBuffer;
    bool m_deviceInitialized = false;
    bool m_deviceStarted = false;
    bool m_outputSuspended = false;

    // Locks.
    mutable MVSpinLock m_renderStateLock;
    mutable MVSpinLock m_routingSnapshotLock;

    // Counters and flags.
    // The playback base frame position and the frames rendered since, published together so
    // that the video clock never reads a new base with an old count.
    std::shared_ptr<MVPlayedFrameCounter> m_playedFrameCounter = std::make_shared<MVPlayedFrameCounter>();
    std::atomic<uint64_t> m_renderUnderrunCount{0};
    std::atomic<uint64_t> m_renderLockContentionCount{0};
    std::atomic<uint64_t> m_renderUnderrunFrames{0};
    std::atomic<uint32_t> m_silentCallbackCount{2};
    std::atomic<bool> m_playbackRequested{false};
    std::atomic<bool> m_silent{true};
    std::atomic<bool> m_awaitingFirstAudibleOutput{false};
    std::atomic<bool> m_gainUnlocked{false};
    std::atomic<uint32_t> m_gainDBBits{0};
    std::atomic<uint32_t> m_outputTransitionTargetGainBits;
    std::atomic<uint64_t> m_lastStartHostTimeTicks{0};
    std::atomic<uint64_t> m_firstAudibleOutputHostTimeTicks{0};

    // Render state (renderStateLock).
    float m_gateGain = 0.0f;
    float m_outputTransitionGain = 1.0f;
    std::unique_ptr<float[]> m_lastOutputSamples;
    std::unique_ptr<float[]> m_recentOutputHistorySamples;
    // Owner queue: the history as copied out for a queue replacement's crossfade.
    std::unique_ptr<float[]> m_replacementHistoryScratch;
    uint32_t m_historyLengthFrames = 0;
    uint32_t m_historyWriteIndex = 0;
    std::unique_ptr<float[]> m_outputRoutingMatrix;
    // The matrix's weights above the skip threshold, row by row (column and weight), so that
    // the callback walks only the routed cells; rebuilt with the matrix.
    std::unique_ptr<uint32_t[]> m_routedColumns;
    std::unique_ptr<float[]> m_routedWeights;
    std::unique_ptr<uint32_t[]> m_routedCounts;
    std::unique_ptr<float[]> m_sourceChannelMeterScratchPeaks;
    MVAudioPipelineRouter m_audioPipelineRouter;

    // Meters (atomic float bits).
    std::unique_ptr<std::atomic<uint32_t>[]> m_sourceChannelMeterLevelBits;

    // Routing snapshot (routingSnapshotLock).
    MVAudioRoutingSpecPtr m_appliedRoutingSpecSnapshot;
    std::vector<std::string> m_appliedRoutingSourceRoleKeys;

    std::unique_ptr<MVAudioDevice> m_device;
};
