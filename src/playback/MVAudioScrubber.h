#pragma once

// The audible scrubber: while the user drags the play head (or turns the video shuttle) it
// plays a continuous preview of the audio around the drag position, with a decoder and an
// output engine of its own. The preview runs at a varispeed rate that follows the drag
// velocity (backwards for a backward drag), crossfades over 10 ms whenever the target moves,
// gets quieter and duller as the drag gets faster, and plays on at normal speed when the drag
// holds still. A 144 Hz timer keeps about 22 ms queued on the engine, only during a scrub.
//
// Threads: every public operation is safe from any thread. All state lives on the serial
// queue "com.morvane.player.scrubber": prepare, stop, shutdown and the snapshot reads wait
// for it; begin, update, volume, gain and run-time changes are queued. Called on the queue
// itself, each runs inline. Methods that say "queue only" must run on that queue. The engine
// renders on its own device thread; the scrubber's queue is its only producer. Created
// through `create` so that the timer and queued blocks can hold it weakly.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "playback/MVAudioOutputPlan.h"
#include "playback/MVAudioRoutingSpec.h"
#include "playback/MVAudioScrubberFilters.h"
#include "playback/MVAudioScrubberPreviewStream.h"
#include "playback/MVAudioScrubberSessionSnapshot.h"
#include "playback/MVAudioScrubberSourceCache.h"
#include "playback/MVMiniAudioEngine.h"
#include "playback/MVMultichannelRuntimeChangeAction.h"

class MVFFmpegDecoder;

extern const std::string MVAudioScrubberQueueLabel; // "com.morvane.player.scrubber"

// Builds the routing spec for the scrubber's engine the way playback builds it: from the decoded
// channels' role keys and count, the device's role keys and count, and the output plan. The
// caller owns the result. Runs on the scrubber's queue.
using MVAudioScrubberRoutingSpecProvider = std::function<MVResult<MVAudioRoutingSpecPtr>(
    const std::vector<std::string>& sourceRoleKeys, uint32_t sourceChannelCount,
    const std::vector<std::string>& deviceRoleKeys, uint32_t deviceChannelCount, MVAudioOutputPlan plan)>;

struct MVAudioScrubberOptions {
    // How the scrubber's engine finds its device (by default as every engine does).
    MVMiniAudioEngineOptions engineOptions;
    // Seconds on a monotonic clock, for the idle detection; the steady clock when empty.
    std::function<double()> clock;
    // False leaves the 144 Hz timer off, so that a test drives every tick itself.
    bool runsPreviewTimer = true;
};

// The scrubber's fields at one moment (diagnostics and tests).
struct MVAudioScrubberStateSnapshot {
    bool hasDecoder = false;
    bool hasEngine = false;
    bool sessionActive = false;
    bool previewDirty = false;
    bool previewTimerRunning = false;
    double pendingTargetTime = 0;
    double smoothedVelocity = 0;
    float volume = 1.0f;
    bool gainUnlocked = false;
    float gainDB = 0;
    double streamSourceFrame = 0;
    double streamRate = 0;
    double pendingStreamSourceFrame = 0;
    double pendingStreamRate = 0;
    double crossfadeSourceFrame = 0;
    double crossfadeRate = 0;
    uint32_t crossfadeRemainingFrames = 0;
    uint32_t crossfadeTotalFrames = 0;
    bool streamInitialized = false;
    bool needsStreamFadeIn = false;
    uint64_t sourceCacheStartFrame = 0;
    uint32_t sourceCacheFrameCount = 0;
    uint64_t secondarySourceCacheStartFrame = 0;
    uint32_t secondarySourceCacheFrameCount = 0;
    uint32_t lowpassStateChannelCount = 0;
    // Decoder and engine pairs built so far.
    uint64_t buildCount = 0;
};

class MVAudioScrubber : public std::enable_shared_from_this<MVAudioScrubber> {
public:
    static constexpr double kPreviewTimerInterval = 0.006944444; // 1/144 s
    static constexpr double kPreviewTimerLeeway = 0.002;
    static constexpr double kIdleAfterSeconds = 0.02;
    static constexpr double kEngineBufferSeconds = 0.2;
    // After a scrub ends: long enough for the preview's 5 ms gate to close.
    static constexpr double kEngineSuspendDelaySeconds = 0.05;

    // Volume 1.0, gain boost off, the timer off.
    static std::shared_ptr<MVAudioScrubber> create(
        MVAudioScrubberRoutingSpecProvider routingSpecProvider, MVAudioScrubberOptions options = {});
    ~MVAudioScrubber();
    MVAudioScrubber(const MVAudioScrubber&) = delete;
    MVAudioScrubber& operator=(const MVAudioScrubber&) = delete;

    // Builds (or, for a snapshot equal to the prepared one, re-routes) the decoder and engine.
    // false without an error for a missing snapshot or URL; the decoder's, the engine's or the
    // provider's error when preparation fails, after which the scrubber is stopped.
    MVResult<bool> prepareWithSessionSnapshot(const MVAudioScrubberSessionSnapshotPtr& snapshot, float volume);
    // Starts a scrub at `time` seconds with a normalized drag velocity (nothing when unprepared).
    void beginScrubbingAtTime(double time, double normalizedVelocity);
    // Moves the scrub target; the next tick renders it. Only during a scrub.
    void updateScrubTime(double time, double normalizedVelocity);
    // Ends the scrub: the timer stops and the queued preview is dropped; decoder and engine stay.
    void stop();
    // Stops, then releases engine, decoder and prepared snapshot.
    void shutdown();
    void setVolumeLevel(float volume);
    // The amount is kept (clamped to 0 ... 20 dB) even when the boost is off.
    void setGainUnlocked(bool unlocked, float gainDB);
    MVAudioScrubberSessionSnapshotPtr preparedSessionSnapshot() const;
    // Reload (2): everything is released so that the next preparation rebuilds. Re-route (1)
    // with a snapshot: the engine gets a fresh routing spec behind a topology fade. Always: the
    // prepared snapshot becomes `snapshot`.
    void handleRuntimeChangeAction(
        MVMultichannelRuntimeChangeAction action, MVAudioScrubberSessionSnapshotPtr snapshot);

    MVAudioScrubberStateSnapshot stateSnapshot() const;

    // Run a block on the scrubber queue, inline when already there.
    void performQueueSync(const std::function<void()>& block) const;
    void performQueueAsync(std::function<void()> block) const;
    bool isOnQueue() const;

    // Queue only.
    void handlePreviewTimerTick();
    MVMiniAudioEngine* engineUnlocked() const { return m_engine.get(); }
    MVFFmpegDecoder* decoderUnlocked() const { return m_decoder.get(); }

private:
    MVAudioScrubber(MVAudioScrubberRoutingSpecProvider routingSpecProvider, MVAudioScrubberOptions options);

    double mv_now() const;
    uint32_t mv_sampleRateUnlocked() const;
    double mv_durationUnlocked() const;
    std::optional<MVError> mv_ensurePreparedUnlocked(const MVAudioScrubberSessionSnapshotPtr& snapshot, float volume);
    std::optional<MVError> mv_applyRoutingSpecUnlocked(
        MVFFmpegDecoder* decoder, MVMiniAudioEngine* engine, const MVAudioOutputPlan& plan);
    void mv_beginScrubbingUnlocked(double time, double velocity);
    void mv_updateScrubTimeUnlocked(double time, double velocity);
    void mv_beginRetargetCrossfadeUnlocked(double sourceFrame, double rate);
    void mv_maintainPreviewStreamUnlocked();
    bool mv_appendContinuousPreviewFramesUnlocked(uint32_t frameCount);
    void mv_applyPreviewVolumeUnlocked(double velocity);
    void mv_resetTransitionStateUnlocked();
    void mv_stopUnlocked();
    void mv_shutdownUnlocked();
    void mv_prepareOutputPathForMutationUnlocked();
    void mv_finishOutputPathMutationUnlocked(bool resumeOutput);
    void mv_startPreviewTimerUnlocked();
    void mv_stopPreviewTimerUnlocked();

    MVDispatchQueuePtr m_queue;
    MVAudioScrubberRoutingSpecProvider m_routingSpecProvider;
    MVAudioScrubberOptions m_options;
    std::unique_ptr<MVDispatchTimer> m_previewTimer;
    // The timer is wanted (a scrub runs), whether or not the options let it fire.
    bool m_previewTimerActive = false;

    // Everything below: scrubber queue only.
    std::unique_ptr<MVFFmpegDecoder> m_decoder;
    std::unique_ptr<MVMiniAudioEngine> m_engine;
    MVAudioScrubberSessionSnapshotPtr m_preparedSessionSnapshot;
    float m_volume = 1.0f;
    bool m_gainUnlocked = false;
    float m_gainDB = 0.0f;
    bool m_sessionActive = false;
    bool m_previewDirty = false;
    double m_pendingTargetTime = 0;
    double m_smoothedVelocity = 0;
    double m_lastInputTimestamp = 0;
    MVScrubHighCutFilter m_highCut;
    MVAudioScrubberSourceCache m_sourceCache;
    MVAudioScrubberSourceCache m_secondarySourceCache;
    MVAudioScrubberPreviewStream m_stream;
    std::vector<float> m_previewBlock;
    uint64_t m_buildCount = 0;
};
