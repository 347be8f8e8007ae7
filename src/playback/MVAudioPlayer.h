#pragma once

// The one object through which the application plays media: it opens one file at a time,
// plays, pauses, stops, unloads and shuts down, and reports every change of its state to a
// single delegate on the main thread.
//
// The implementation is split by concern, all behind this header:
//   MVAudioPlayer.cpp            construction, read-only values, volume and gain, queue helpers,
//                                the 20 ms decode timer's step
//   MVAudioPlayerOpening.cpp     open (synchronous and asynchronous)
//   MVAudioPlayerTransport.cpp   play, pause, stop, toggle, unload, shutdown
//   MVAudioPlayerPipeline*.cpp   the decode-queue side: decoder, engine, pending chunk, pump,
//                                priming, engine set-up, reloads, teardown (MVAudioPlayerPipeline.h)
//   MVAudioPlayerFailure.cpp     fatal failures (state 5)
//   MVAudioPlayerMetering.cpp    meters, the audio-reactive snapshot, diagnostics
//   MVAudioPlayerVideoHosting.cpp  where the video presentation host plugs in
//   MVAudioPlayerSeeking.cpp     seeking
//   MVAudioPlayerRerouting.cpp   run-time routing changes, output-device changes, reloading
//   MVAudioPlayerScrubbing.cpp   live scrubbing through the audible scrubber
//
// Threads: create, destroy and call the public operations from the main thread unless a
// method says "any thread". The delegate is called on the main thread only. The decode queue
// "com.morvane.player.decode" alone touches the pipeline (decoder, pending decoded frames,
// the producer side of the engine); private steps that run there end in "OnDecodeQueue".
// Everything else that crosses threads is an atomic field or a value replaced whole. Created
// through `create` so that the timers and queued blocks can hold the player weakly.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/MVAudioDecodeContract.h"
#include "media/MVMultichannelMatrixContext.h"
#include "media/MVPlaybackOutputDevice.h"
#include "platform/MVAtomicSharedPtr.h"
#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVNotificationCenter.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayerDecodeTimerHolds.h"
#include "playback/MVAudioPlayerDecoder.h"
#include "playback/MVAudioPlayerMeters.h"
#include "playback/MVAudioPlayerPipeline.h"
#include "playback/MVAudioPlayerRoutingPreferencesSnapshot.h"
#include "playback/MVAudioPlayerRuntimeSessionState.h"
#include "playback/MVAudioPlayerStatus.h"
#include "playback/MVAudioRoutingSpec.h"
#include "playback/MVAudioScrubber.h"
#include "playback/MVGainController.h"
#include "playback/MVMiniAudioEngine.h"
#include "playback/MVMultichannelRuntimeChangeAction.h"
#include "playback/MVVideoSessionSnapshot.h"

class MVVideoClockFrameSource;
class MVVideoPresentationHost;
class MVVideoRenderer;

// Posted on the main queue with the player as object and no user info when the volume changed.
extern const std::string MVAudioPlayerVolumeDidChangeNotification;
// Posted on the main queue with the player as object and no user info when the output device
// or the routing topology of the running session changed.
extern const std::string MVAudioPlayerOutputTopologyDidChangeNotification;

// Posted on the main queue with the player as object when a seek of any origin (a click, a
// jump, the shuttle, a scrub's release, a remote command) took effect and was announced;
// userInfo "time": the position sought, in seconds.
extern const std::string MVAudioPlayerDidSeekNotification;

// The asynchronous open's own errors (POSIX domain).
extern const std::string MVAudioPlayerInvalidURLText; // code 22, "音频文件 URL 无效。"
extern const std::string MVAudioPlayerReleasedText; // code 89, "播放器实例已释放。"

// How a player builds what it plays through. The defaults serve the application: engines on
// the backend MORVANE_AUDIO_BACKEND names (else PulseAudio when it answers) and FFmpeg
// decoders.
struct MVAudioPlayerConfiguration {
    // Every engine the player creates gets these options (backend, null-device layout, a
    // capture file); the output device is filled in by the player.
    MVMiniAudioEngineOptions engineOptions;
    // Empty: MVAudioPlayerOpenFFmpegDecoder.
    MVAudioPlayerDecoderFactory decoderFactory;
};

class MVAudioPlayer : public std::enable_shared_from_this<MVAudioPlayer> {
public:
    using OpenCompletion = std::function<void(bool ok, const std::optional<MVError>& error)>;
    using Completion = std::function<void()>;

    static constexpr double kQueuedAudioSeconds = MVAudioPlayerPipeline::kQueuedAudioSeconds;
    static constexpr double kDefaultStartupPrimeSeconds = MVAudioPlayerPipeline::kDefaultStartupPrimeSeconds;
    static constexpr double kDecodeForwardLimitSeconds = 20.0;
    static constexpr double kEngineBufferSeconds = MVAudioPlayerPipeline::kEngineBufferSeconds;
    static constexpr uint32_t kDefaultSampleRate = MVAudioPlayerPipeline::kDefaultSampleRate;

    static std::shared_ptr<MVAudioPlayer> create();
    static std::shared_ptr<MVAudioPlayer> create(MVAudioPlayerConfiguration configuration);
    ~MVAudioPlayer();
    MVAudioPlayer(const MVAudioPlayer&) = delete;
    MVAudioPlayer& operator=(const MVAudioPlayer&) = delete;

    // Any thread: players alive in this process.
    static uint32_t liveInstanceCount();

    // ---- State publishing (main thread; see MVAudioPlayerStatus.h) ----
    MVAudioPlayerState state() const;
    // While the output is gone (isAwaitingOutput), the loss and whether playback resumes with it.
    std::string statusMessage() const;
    std::shared_ptr<MVAudioPlayerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<MVAudioPlayerDelegate> delegate);
    void reloadLocalizedStatusMessage();
    // True while the sound server is gone and the player waits for it to come back: the state
    // stays what it was, but nothing is heard and the position stands still. Its start and end
    // are announced as a state change (the same state again).
    bool isAwaitingOutput() const;
    // Playing as a listener meets it, and as the window and the sound menu both show it: the
    // state is playing and the output is there.
    bool isPresentedAsPlaying() const;

    // ---- Read-only values (any thread) ----
    MVAudioPlayerState stateSnapshot() const;
    // 0 without a loaded file; never more than a known duration.
    double currentTime() const;
    std::optional<MVURL> currentURL() const;
    double duration() const;
    std::string displayName() const;
    float volume() const;
    MVGainControllerState gainStateSnapshot() const;
    bool isGainUnlocked() const;
    float gainDB() const;
    // The loaded file's session; null without one.
    std::shared_ptr<const MVAudioPlayerRuntimeSessionState> runtimeSessionState() const;
    // A session with a URL, a positive duration or a display name exists.
    bool hasLoadedMediaState() const;

    // ---- Volume and gain ----
    // Clamps to 0 ... 1; a change of at most 0.0001 is ignored. Forwards the level to the
    // engine on the decode queue and posts MVAudioPlayerVolumeDidChangeNotification.
    void setVolumeLevel(float volume);
    // The gain boost: allowed or not ("unlocked"), and its level in dB.
    void setGainUnlocked(bool unlocked, float gainDB);
    void setGainUnlocked(bool unlocked);
    void setGainDB(float gainDB);

    // ---- Transport ----
    // Returns at once; the synchronous open runs on a background queue and the completion on
    // the main queue, after the state change and the metadata update. No URL: the completion
    // gets NO and POSIX 22, nothing else happens.
    void openURLAsync(std::optional<MVURL> url, int64_t selectedChannelIndex,
        std::optional<std::vector<std::string>> sourceChannelRoleKeys, OpenCompletion completion);
    // Blocks until the file is open (state 1) or has failed (state 5, the error in `error`).
    bool openURL(const MVURL& url, int64_t selectedChannelIndex = MVAudioNoSelectedChannelIndex,
        const std::vector<std::string>* sourceChannelRoleKeys = nullptr, MVError* error = nullptr);
    bool openURL(const MVURL& url, MVError* error);
    // Makes the engine ready, decodes the start-up prime and starts the engine (state 2), or
    // announces state 4 when nothing is left. Nothing without media.
    void play();
    // From state 2 to 3; in any other state only pauses the engine.
    void pause();
    // `pause` on a background queue, then the completion on the main queue. A play asked for
    // after it (before the pause has begun) wins: the pause then does nothing; one already
    // pausing finishes before the play goes on.
    void pauseAsync(Completion completion);
    // Back to the start in state 1 ("Stopped."); tells the delegate unless already in state 1.
    void stop();
    // As `pauseAsync`, with `stop`.
    void stopAsync(Completion completion);
    // pause in state 2, else play.
    void togglePlayback();
    // State 0; the engine stays for the next file.
    void unload();
    // State 0 without telling the delegate; decoder and engine go. Waits for an asynchronous
    // open that is running; it and every one still queued complete with NO and POSIX 89
    // without touching the player's state.
    void shutdown();
    // The same, the decode-queue part queued behind the asynchronous opens asked for before it;
    // the completion runs on the main queue after it.
    void shutdownWithCompletion(Completion completion);
    // A loaded file of unknown length cannot be seeked: this starts it at `seconds` (at most
    // 20 s) by decoding forward from where its decoder stands, before play. False when the
    // time lies beyond that limit, the file cannot be decoded that far, or nothing is loaded.
    bool startLoadedMediaByDecodingForwardToTime(double seconds);

    // ---- Meters and live values (any thread) ----
    MVAudioPlayerReactiveSnapshot currentAudioReactiveSnapshot() const;
    std::map<std::string, float> currentSourceChannelMeterLevelsByRoleKey() const;
    MVMultichannelMatrixContextPtr currentMultichannelMatrixContext() const;
    // The session's device, else the one last published.
    MVPlaybackOutputDevicePtr currentPlaybackOutputDeviceSnapshot() const;
    // Tells the delegate, asynchronously on the main queue, that the metadata changed.
    void notifyMetadataChanged();
    // Diagnostics read synchronously on the decode queue; 0 without an engine.
    uint64_t debugBufferedFrames();
    uint64_t debugWritableFrames();
    uint64_t debugRenderUnderrunCount();
    uint64_t debugRenderUnderrunFrames();
    // Render callbacks that found the engine's state busy and played silence instead.
    uint64_t debugRenderLockContentionCount();
    // Seconds from the last start to the first audible frame; negative before it.
    double debugLastStartToFirstAudibleOutputSeconds();

    // ---- Video (any thread; MVAudioPlayerVideoHosting.cpp) ----
    // The video window's renderer for the loaded file's picture (null detaches); it moves to
    // the next video file and is dropped when audio-only media is opened.
    void attachVideoRenderer(std::shared_ptr<MVVideoRenderer> renderer);
    // A seek slider's preview: the picture follows `seconds` until stopVideoFramePreview.
    void beginVideoFramePreviewAtTime(double seconds);
    void updateVideoFramePreviewToTime(double seconds);
    void stopVideoFramePreview();
    // YES while the loaded file has a displayable picture.
    bool hasActiveVideo() const;
    MVVideoSessionSnapshotPtr currentVideoSessionSnapshot() const;
    // The time the picture follows during a live scrub or a preview.
    void setLiveScrubVideoPresentationTime(double seconds, bool active);
    // Coalesced: requests made while a refresh runs are served by one more refresh.
    void requestImmediateVideoPresentationRefresh(bool force);
    double currentVideoPresentationTimeSnapshot() const;
    void performVideoQueueSync(const std::function<void()>& block);
    void performVideoQueueAsync(std::function<void()> block);
    // Answered synchronously on the decode queue; nothing calls them in normal operation.
    bool debugEngineSilent();
    // Whether the output device sleeps (paused, stopped or finished: a corked stream).
    bool debugOutputSuspended();
    bool debugHasDecoder();
    bool debugHasEngine();

    // ---- Seeking and run-time routing changes (MVAudioPlayerSeeking.cpp, MVAudioPlayerRerouting.cpp) ----
    // Returns at once. Without media, or with a duration of 0, nothing happens and the
    // completion never runs. Otherwise the time is clamped to the media, the decode queue
    // repositions, and the main queue announces the result (2 "Seeked and resumed playback.",
    // 4 "Playback finished.", 3 or 1 "Seeked.") and then runs the completion; of requests that
    // overtake each other only the newest is announced and completed, and a request overtaken by
    // pause, stop, play, open or unload is neither (their own state stands). A seek the decoder cannot
    // carry out is repaired by reopening the file at the time; when that fails too, the media
    // stays where it was, the unchanged state is announced with "Seek failed." and the
    // completion does not run.
    void seekToTime(double seconds);
    void seekToTime(double seconds, Completion completion);
    // Observed from construction on (any sender, the posting thread): "layout", "matrix" and
    // "orderingStandard" re-route in place, "lock" and an output-device change reload at the
    // current position, both behind a 2 s fade, and each announces
    // MVAudioPlayerOutputTopologyDidChangeNotification. The work runs on the decode queue.
    void multichannelOutputRoutingPreferencesDidChange(const MVNotification& notification);
    void playbackOutputDeviceDidChange(const MVNotification& notification);
    void handleMultichannelRuntimeChangeAction(MVMultichannelRuntimeChangeAction action);
    // Reopens the loaded file at `seconds` (clamped to its duration) with a plan derived afresh
    // from the stored switch, resuming playback when asked. The new decoder is opened and
    // positioned before the running one is touched: when that fails nothing changes. Any
    // thread; the work runs synchronously on the decode queue (inline when already there).
    // False without media (no error) or on failure (with the error).
    bool reloadCurrentMediaAtTime(
        double seconds, bool resumePlayback, MVAudioOutputMutationKind kind, std::optional<MVError>* error);
    bool reloadCurrentMediaAtTime(double seconds, bool resumePlayback, std::optional<MVError>* error);

    // ---- Live scrubbing (MVAudioPlayerScrubbing.cpp) ----
    // The waveform drag and the video shuttle: while the drag lasts the player's audible
    // scrubber previews the media on its own engine and the main engine is silenced (a
    // playing player stays in state 2); the release seeks to the drop point. Main thread.
    //
    // Prepares the scrubber for the loaded session and starts the preview at `time`. False
    // without an error when nothing is loaded; false with the scrubber's error when it cannot
    // be prepared.
    bool beginLiveScrubPreviewAtTime(double time, double normalizedVelocity, MVError* error = nullptr);
    void updateLiveScrubPreviewToTime(double time, double normalizedVelocity);
    // Stops the preview and moves playback to `time` (clamped to the media); playback goes on
    // when `resumePlayback` or when it ran as the scrub began, else a playing player pauses.
    void endLiveScrubPreviewSeekingToTime(double time, bool resumePlayback);
    // Stops the preview only; the main engine is not restarted.
    void stopLiveScrubPreview();
    // None without a session or its media URL; any thread.
    static MVAudioScrubberSessionSnapshotPtr liveScrubSessionSnapshotForRuntimeSessionState(
        const MVAudioPlayerRuntimeSessionState* state);
    // The player's scrubber, created with the player; any thread.
    const std::shared_ptr<MVAudioScrubber>& liveScrubPreview() const { return m_liveScrubPreview; }
    bool liveScrubTransportWasPlaying() const { return m_liveScrubTransportWasPlaying.load(); }

private:
    // Tests reach the pipeline, the status and the queues through this seam.
    friend class MVAudioPlayerTestSeam;
    using HoldReason = MVAudioPlayerDecodeTimerHolds::Reason;

    explicit MVAudioPlayer(MVAudioPlayerConfiguration configuration);
    void start();
    MVAudioPlayerPipeline::Environment makePipelineEnvironment();

    // ---- Opening (MVAudioPlayerOpening.cpp) ----
    // openURL for an asynchronous open asked for under `openGeneration`: a shutdown since then
    // cancels it (false, POSIX 89) before it publishes anything.
    bool openURLUnlessShutDown(const MVURL& url, int64_t selectedChannelIndex,
        const std::vector<std::string>* sourceChannelRoleKeys, std::optional<uint64_t> openGeneration, MVError* error);
    bool isOpenGenerationCurrent(std::optional<uint64_t> openGeneration) const;
    // Cancels the asynchronous opens asked for so far; the running one stops before it publishes.
    void cancelAsynchronousOpens();
    // Blocks until the open queue has run everything queued before this call (not on that queue).
    void waitForAsynchronousOpens();

    // ---- Shared machinery of the player's operations ----
    // Bracket every change of decoder, engine or position: the decode timer idles while any
    // reason holds it, and pending state updates from the decode queue are dropped.
    void beginExclusiveDecodeMutation(HoldReason reason);
    void endExclusiveDecodeMutation(HoldReason reason);
    bool isDecodeTimerWorkSuppressed() const;
    // Run the block on the decode queue, inline when already there (the asynchronous form too).
    void performDecodeQueueSync(const std::function<void()>& block);
    void performDecodeQueueAsync(std::function<void()> block);
    // `action` (pause or stop) on the asynchronous transport queue unless a play was asked for
    // since, then the completion on the main queue.
    void performTransportAsync(void (MVAudioPlayer::*action)(), Completion completion);
    bool isOnDecodeQueue() const;
    // Stores max(seconds, 0); NaN becomes 0. Any thread.
    void setPlaybackTimeSnapshot(double seconds);
    double playbackTimeSnapshot() const;
    void setRuntimeSessionState(std::shared_ptr<const MVAudioPlayerRuntimeSessionState> state);
    // Clears meters and the reactive snapshot and drops the session; any thread.
    void resetLoadedMediaState();
    void publishCurrentPlaybackOutputDeviceSnapshot(MVPlaybackOutputDevicePtr device, bool postChangeNotification);
    // The frame source the video clock follows (the engine's played-frame counter); any thread.
    std::shared_ptr<const MVVideoClockFrameSource> videoClockFrameSource() const;
    void engineDidChangeForVideoClock(const MVMiniAudioEngine* engine);

    // ---- Losing the sound server (MVAudioPlayerOutputRecovery.cpp; main thread unless said) ----
    // Any thread (the device's own queue): hands the loss to the main queue.
    void outputLostOffMainThread();
    void handleOutputLoss();
    void scheduleOutputRecoveryAttempt(double delaySeconds);
    void attemptOutputRecovery(uint64_t token);
    // `announce`: tell the delegate that the output is back (the state again).
    void endOutputRecovery(bool announce = true);
    void announceOutputAvailabilityChange();
    // Reloads at `time` on the server's default sink; false when no server answers or it fails.
    bool reloadAfterOutputLoss(double time, bool resume);
    // play() while the output is being recovered or was given up; false: play as usual.
    bool playAfterOutputLoss();
    bool isRecoveringOutput() const;

    // ---- Failures (MVAudioPlayerFailure.cpp) ----
    // Drops decoder, engine and session, then publishes state 5 with the message (or "Audio
    // playback failed."). Waits for the decode queue; never call it from there.
    void handleFatalFailure(const std::string& message, bool notify);
    // From the decode queue, which has already shut its objects down: publishes state 5 on the
    // main queue unless a user operation raised the generation meanwhile.
    void dispatchAsyncFatalFailure(const std::string& message, uint64_t generation, bool metadataChanged);

    // ---- Decode queue ----
    // One step of the 20 ms timer: the pump while playing, then its failure or end announced.
    void handleDecodeTimerTickOnDecodeQueue();
    // The pipeline's shutdown, and the session goes with it.
    void shutdownOnDecodeQueue();
    void prewarmDefaultEngineOnDecodeQueue();

    // Opening (MVAudioPlayerOpening.cpp).
    // Start-up profiling of the first audible output after play.
    void scheduleFirstAudibleOutputProfiling(double playRequestStartMilliseconds, double pipelineStartMilliseconds);
    void pollFirstAudibleOutputProfiling(
        uint32_t token, double playRequestStartMilliseconds, double pipelineStartMilliseconds);

    // Live scrubbing (MVAudioPlayerScrubbing.cpp): the scrubber is made in `start`, with a
    // routing provider that holds the player weakly; opening, unloading, shutdown and failures
    // shut it down.
    void createLiveScrubPreview();
    void shutdownLiveScrubPreview();
    // Hands a run-time routing action and the session as it now stands to the scrubber, so that
    // its next preparation re-routes, reuses or rebuilds accordingly.
    void notifyLiveScrubPreviewOfRuntimeChange(MVMultichannelRuntimeChangeAction action);

    // Video presentation (MVAudioPlayerVideoHosting.cpp): where the video host plugs in.
    void videoHostingDidOpenURL(const MVURL& url, double alignedDuration);
    void videoHostingDidUnloadMedia();
    void videoHostingRequestForcedRefresh();
    void createVideoHost();
    // The seek's video step: prepares the picture at `seconds` on the video queue unless a
    // newer seek than `seekGeneration` was requested by then.
    void prepareVideoForSeekTime(double seconds, uint64_t seekGeneration);

    // Seeking and run-time routing changes (MVAudioPlayerSeeking.cpp, MVAudioPlayerRerouting.cpp).
    struct SeekOutcome;
    void seekOnDecodeQueue(double target, uint64_t generation, const Completion& completion);
    void repositionForSeekOnDecodeQueue(double target, SeekOutcome& outcome);
    void announceSeekOutcome(
        uint64_t generation, uint64_t stateGeneration, const SeekOutcome& outcome, const Completion& completion);
    void registerRuntimeChangeObservers();
    void reloadOrRebuildOutputAfterRuntimeChange(bool announceWhateverTheOutcome);
    void rerouteInPlaceOnDecodeQueue();
    void reportFatalFailureFromDecodeQueue(const std::string& message);

    MVAudioPlayerConfiguration m_configuration;
    // Created before the decode queue's first block, gone after the player's own teardown.
    std::shared_ptr<MVVideoPresentationHost> m_videoHost;
    // Cleared first thing in destruction: blocks queued at construction check it instead of
    // keeping the player alive.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    MVDispatchQueuePtr m_decodeQueue;
    // Serial: asynchronous opens, in the order they were asked for.
    MVDispatchQueuePtr m_openQueue;
    // Raised by every shutdown: an asynchronous open asked for under an older value is cancelled.
    std::atomic<uint64_t> m_openGeneration{0};
    // Asynchronous opens asked for and not yet finished; shared with their blocks.
    std::shared_ptr<std::atomic<uint32_t>> m_asynchronousOpensInFlight = std::make_shared<std::atomic<uint32_t>>(0);
    std::unique_ptr<MVDispatchTimer> m_decodeTimer;

    MVGainController m_gainController;
    MVAudioPlayerStatus m_status;
    MVAudioPlayerMeters m_meters;
    std::atomic<float> m_volume{1.0f};
    std::atomic<uint64_t> m_playbackTimeSnapshotBits{0};
    // Decode queue only (created with the player, shut down there by the destructor).
    std::unique_ptr<MVAudioPlayerPipeline> m_pipeline;

    // Seek requests' generation (raised by every seek).
    std::atomic<uint64_t> m_seekRequestGeneration{0};
    // Raised by every play, under the mutex that an asynchronous pause or stop holds while it
    // decides and runs: one asked for under an older value does nothing.
    std::mutex m_asynchronousTransportMutex;
    uint64_t m_playRequestGeneration = 0;
    // Where the asynchronous pause and stop run (a global queue; tests hold it to order them).
    MVDispatchQueuePtr m_asynchronousTransportQueue = MVDispatchQueue::global();
    MVAudioPlayerDecodeTimerHolds m_decodeTimerHolds;
    std::atomic<uint32_t> m_firstAudibleOutputProfileToken{0};
    MVAtomicSharedPtr<const MVAudioPlayerRuntimeSessionState> m_runtimeSessionState;
    MVAtomicSharedPtr<const MVVideoClockFrameSource> m_videoClockFrameSource;
    MVAtomicSharedPtr<const MVPlaybackOutputDevice> m_currentPlaybackOutputDeviceSnapshot;
    MVNotificationObservation m_routingPreferencesObservation;
    MVNotificationObservation m_outputDeviceObservation;
    // The recovery after a lost sound server (active: retrying; gaveUp: state 3 with the lost
    // text, play reloads). Main thread, except that the flags are also read by the
    // output-device observer on the posting thread.
    struct OutputRecovery {
        std::atomic<bool> active{false};
        std::atomic<bool> gaveUp{false};
        // Set by a successful recovery until the next output-device change is looked at.
        std::atomic<bool> justRecovered{false};
        std::optional<MVURL> url;
        double deadline = 0;
        uint64_t token = 0;
    } m_outputRecovery;
    // Live scrubbing.
    std::shared_ptr<MVAudioScrubber> m_liveScrubPreview;
    std::atomic<bool> m_liveScrubTransportWasPlaying{false};
};
