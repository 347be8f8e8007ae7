#pragma once

// The one object through which the application plays media: it opens one file at a time,
// plays, pauses, stops, unloads and shuts down, and reports every change of its state to a
// single delegate on the main thread.
//
// The implementation is split by concern, all behind this header:
//   MVAudioPlayer.cpp            construction, read-only values, volume and gain, queue helpers
//   MVAudioPlayerOpening.cpp     open (synchronous and asynchronous)
//   MVAudioPlayerTransport.cpp   play, pause, stop, toggle, unload, shutdown
//   MVAudioPlayerDecodePump.cpp  the 20 ms decode timer, buffering, prime, end of stream,
//                                decoding forward, the default-engine prewarm, teardown
//   MVAudioPlayerEngineSetup.cpp fitting an engine to the decoder, the output-path steps
//   MVAudioPlayerFailure.cpp     fatal failures (state 5)
//   MVAudioPlayerMetering.cpp    meters, the audio-reactive snapshot, diagnostics
//   MVAudioPlayerVideoHosting.cpp  where the video presentation host plugs in
//   MVAudioPlayerSeeking.cpp     seeking
//   MVAudioPlayerRerouting.cpp   run-time routing changes, output-device changes, reloading
//   MVAudioPlayerScrubbing.cpp   live scrubbing through the audible scrubber
//
// Threads: create, destroy and call the public operations from the main thread unless a
// method says "any thread". The delegate is called on the main thread only. Methods whose
// names end in "Unlocked" run on the decode queue "com.morvane.player.decode" only, which
// alone touches the decoder, the pending decoded frames and the producer side of the engine;
// reach them through performDecodeQueueSync / performDecodeQueueAsync. Everything else that
// crosses threads is an atomic field or a value replaced whole. Created through `create` so
// that the timers and queued blocks can hold the player weakly.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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
#include "playback/MVAudioPlayerDecoder.h"
#include "playback/MVAudioPlayerMeters.h"
#include "playback/MVAudioPlayerRoutingPreferencesSnapshot.h"
#include "playback/MVAudioPlayerRuntimeSessionState.h"
#include "playback/MVAudioPlayerStatus.h"
#include "playback/MVAudioRoutingSpec.h"
#include "playback/MVAudioScrubber.h"
#include "playback/MVGainController.h"
#include "playback/MVMiniAudioEngine.h"
#include "playback/MVMultichannelRuntimeChangeAction.h"
#include "playback/MVVideoSessionSnapshot.h"

class MVDecodedAudioChunk;
class MVVideoPresentationHost;
class MVVideoRenderer;

// Posted on the main queue with the player as object and no user info when the volume changed.
extern const std::string MVAudioPlayerVolumeDidChangeNotification;
// Posted on the main queue with the player as object and no user info when the output device
// or the routing topology of the running session changed.
extern const std::string MVAudioPlayerOutputTopologyDidChangeNotification;

// The asynchronous open's own errors (POSIX domain).
extern const std::string MVAudioPlayerInvalidURLText; // code 22, "音频文件 URL 无效。"
extern const std::string MVAudioPlayerReleasedText; // code 89, "播放器实例已释放。"

// 0: plain change; 1: output topology change (faded out before, back in after).
using MVAudioOutputMutationKind = uint64_t;
inline constexpr MVAudioOutputMutationKind MVAudioOutputMutationKindPlain = 0;
inline constexpr MVAudioOutputMutationKind MVAudioOutputMutationKindOutputTopologyChange = 1;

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

    static constexpr double kQueuedAudioSeconds = 1.8;
    static constexpr double kDefaultStartupPrimeSeconds = 0.06;
    static constexpr double kDecodeForwardLimitSeconds = 20.0;
    static constexpr double kEngineBufferSeconds = 8.0;
    static constexpr uint32_t kDefaultSampleRate = 48000;

    static std::shared_ptr<MVAudioPlayer> create();
    static std::shared_ptr<MVAudioPlayer> create(MVAudioPlayerConfiguration configuration);
    ~MVAudioPlayer();
    MVAudioPlayer(const MVAudioPlayer&) = delete;
    MVAudioPlayer& operator=(const MVAudioPlayer&) = delete;

    // Any thread: players alive in this process.
    static uint32_t liveInstanceCount();

    // ---- State publishing (main thread; see MVAudioPlayerStatus.h) ----
    MVAudioPlayerState state() const;
    std::string statusMessage() const;
    std::shared_ptr<MVAudioPlayerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<MVAudioPlayerDelegate> delegate);
    void reloadLocalizedStatusMessage();
    MVAudioPlayerStatus& status() { return m_status; }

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

    // ---- Volume and gain ----
    // Clamps to 0 ... 1; a change of at most 0.0001 is ignored. Forwards the level to the
    // engine on the decode queue and posts MVAudioPlayerVolumeDidChangeNotification.
    void setVolumeLevel(float volume);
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
    void pauseAsync(Completion completion);
    // Back to the start in state 1 ("Stopped."); tells the delegate unless already in state 1.
    void stop();
    void stopAsync(Completion completion);
    // pause in state 2, else play.
    void togglePlayback();
    // State 0; the engine stays for the next file.
    void unload();
    // State 0 without telling the delegate; decoder and engine go.
    void shutdown();
    // The same, the decode-queue part queued; the completion runs on the main queue after it.
    void shutdownWithCompletion(Completion completion);

    // ---- Meters and live values (any thread) ----
    MVAudioPlayerReactiveSnapshot currentAudioReactiveSnapshot() const;
    std::map<std::string, float> currentSourceChannelMeterLevelsByRoleKey() const;
    MVMultichannelMatrixContextPtr currentMultichannelMatrixContext() const;
    // The session's device, else the one last published.
    MVPlaybackOutputDevicePtr currentPlaybackOutputDeviceSnapshot() const;
    void publishCurrentPlaybackOutputDeviceSnapshot(MVPlaybackOutputDevicePtr device, bool postChangeNotification);
    // Tells the delegate, asynchronously on the main queue, that the metadata changed.
    void notifyMetadataChanged();
    // Diagnostics read synchronously on the decode queue; 0 without an engine.
    uint64_t debugBufferedFrames();
    uint64_t debugWritableFrames();
    uint64_t debugRenderUnderrunCount();
    uint64_t debugRenderUnderrunFrames();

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
    // The seek's video step: prepares the picture at `seconds` on the video queue unless a
    // newer seek than `seekGeneration` was requested by then.
    void prepareVideoForSeekTime(double seconds, uint64_t seekGeneration);
    void performVideoQueueSync(const std::function<void()>& block);
    void performVideoQueueAsync(std::function<void()> block);
    // Answered synchronously on the decode queue; nothing calls them in normal operation.
    bool debugEngineSilent();
    bool debugHasDecoder();
    bool debugHasEngine();

    // ---- Failures ----
    // Drops decoder, engine and session, then publishes state 5 with the message (or "Audio
    // playback failed."). Waits for the decode queue; never call it from there.
    void handleFatalFailure(const std::string& message, bool notify);
    // From the decode queue, which has already shut its objects down: publishes state 5 on the
    // main queue unless a user operation raised the generation meanwhile.
    void dispatchAsyncFatalFailure(const std::string& message, uint64_t generation, bool metadataChanged);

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
    // ---- end of seeking and run-time routing changes ----

    // ---- Shared machinery of the player's operations ----
    // Bracket every change of decoder, engine or position: the decode timer idles and pending
    // state updates from the decode queue are dropped.
    void beginExclusiveDecodeMutation();
    void endExclusiveDecodeMutation();
    bool isDecodeTimerWorkSuppressed() const;

    // Run the block on the decode queue, inline when already there (the asynchronous form too).
    void performDecodeQueueSync(const std::function<void()>& block);
    void performDecodeQueueAsync(std::function<void()> block);
    bool isOnDecodeQueue() const;

    // Stores max(seconds, 0); NaN becomes 0.
    void setPlaybackTimeSnapshot(double seconds);
    double playbackTimeSnapshot() const;

    std::shared_ptr<const MVAudioPlayerRuntimeSessionState> runtimeSessionState() const;
    void setRuntimeSessionState(std::shared_ptr<const MVAudioPlayerRuntimeSessionState> state);
    // Clears meters and the reactive snapshot and drops the session; any thread.
    void resetLoadedMediaState();
    // A session with a URL, a positive duration or a display name exists; any thread.
    bool hasLoadedMediaState() const;

    // The engine whose frame clock the video follows; any thread.
    std::shared_ptr<MVMiniAudioEngine> videoPresentationClockEngine() const;

    // Seek requests' generation (raised by every seek).
    std::atomic<uint64_t>& seekRequestGeneration() { return m_seekRequestGeneration; }

    // ---- Decode queue only ----
    MVMiniAudioEngine* engineUnlocked() const { return m_engine.get(); }
    // Installs an engine (volume and gain handed on); it becomes the video clock's engine.
    void setEngineUnlocked(std::unique_ptr<MVMiniAudioEngine> engine);
    MVAudioPlayerDecoder* decoderUnlocked() const { return m_decoder.get(); }
    void setDecoderUnlocked(std::unique_ptr<MVAudioPlayerDecoder> decoder);
    bool finishedNaturallyUnlocked() const { return m_finishedNaturally; }
    void setFinishedNaturallyUnlocked(bool finished) { m_finishedNaturally = finished; }

    // Time = engine's played frames / its rate; 0 without an engine.
    void updatePlaybackTimeSnapshotUnlocked();
    // One step of the pump (what the 20 ms timer runs).
    void handleDecodeTimerTick();
    // Seconds × the engine's rate (else the decoder's, else 48,000), rounded half away from 0.
    uint64_t targetFramesForSecondsUnlocked(double seconds) const;
    // Decodes until the engine holds `targetFrames` or the stream ends. False with the
    // decoder's error in `error` when decoding failed.
    bool fillBufferUnlockedToTargetFrames(uint64_t targetFrames, std::optional<MVError>* error);
    void storePendingDecodedChunkUnlocked(const std::shared_ptr<const MVDecodedAudioChunk>& chunk);
    // Writes what fits of the pending chunk; false when the ring buffer filled up first.
    bool flushPendingDecodedFramesUnlocked();
    void discardPendingDecodedFramesUnlocked();
    uint32_t pendingDecodedFrameCountUnlocked() const { return m_pendingDecodedFrameCount; }
    uint32_t pendingDecodedFrameOffsetUnlocked() const { return m_pendingDecodedFrameOffset; }
    double startupPrimeDurationUnlocked() const;
    // Starts the engine, or, with the stream over and nothing buffered, reports the end.
    bool startEngineForCurrentBufferedAudioUnlocked(std::optional<MVError>* error, bool* reachedTerminalEOF);
    // Positions a freshly opened decoder at `seconds` (at most 20 s) by decoding forward.
    bool primeDecoderByDecodingForwardToTimeUnlocked(double seconds, std::optional<MVError>* error);
    // Creates the default stereo 48 kHz engine when there is none.
    void prewarmDefaultEngineIfNeeded();
    // Drops the decoder and the queued audio; the engine stays.
    void teardownUnlocked();
    // Drops decoder, engine and session.
    void shutdownUnlocked();

    // Keeps the engine when it fits the decoder's output and the current output device, else
    // builds one; either way applies the routing. The applied spec and the matrix context go
    // to the optional places.
    bool ensureEngineUnlockedForDecoder(MVAudioPlayerDecoder* decoder,
        const MVAudioPlayerRoutingPreferencesSnapshotPtr& preferencesSnapshot, MVAudioRoutingSpecPtr* appliedSpecOut,
        MVMultichannelMatrixContextPtr* matrixContextOut, std::optional<MVError>* error);
    bool applyRoutingSpecToEngineUnlockedForDecoder(MVAudioPlayerDecoder* decoder,
        const MVAudioPlayerRoutingPreferencesSnapshotPtr& preferencesSnapshot, MVAudioRoutingSpecPtr* appliedSpecOut,
        MVMultichannelMatrixContextPtr* matrixContextOut, std::optional<MVError>* error);
    void prepareBufferedAudioForMutationKindIfNeededUnlocked(MVAudioOutputMutationKind kind);
    void prepareCurrentOutputPathForMutationKindUnlocked(MVAudioOutputMutationKind kind);
    void finishCurrentOutputPathMutationKindUnlocked(MVAudioOutputMutationKind kind, bool resumingPlayback);
    // Pauses the engine and waits up to 0.25 s for silence.
    void quiesceEngineUnlocked();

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
    void debugAssertLiveScrubPreparedSessionMatchesExpectedSnapshot(const MVAudioScrubberSessionSnapshotPtr&) const { }
    // The player's scrubber, created with the player; any thread.
    const std::shared_ptr<MVAudioScrubber>& liveScrubPreview() const { return m_liveScrubPreview; }
    bool liveScrubTransportWasPlaying() const { return m_liveScrubTransportWasPlaying.load(); }
    // ---- End of live scrubbing ----

    void updateAudioReactiveSnapshotWithChunkUnlocked(const MVDecodedAudioChunk* chunk);
    void updateSourceChannelMeterLevelsSnapshotUnlocked();
    void clearSourceChannelMeterStateUnlocked();
    void clearSourceChannelMeterLevelsSnapshot();
    void clearAudioReactiveSnapshotUnlocked();

private:
    explicit MVAudioPlayer(MVAudioPlayerConfiguration configuration);
    void start();

    // Opening (MVAudioPlayerOpening.cpp).
    struct OpenResult;
    void openOnDecodeQueueUnlocked(const MVURL& url, int64_t selectedChannelIndex,
        const std::vector<std::string>& roleKeys, bool wasPlaying, OpenResult& result);
    // Decode queue: the session of the decoder in place and the engine as it is now.
    std::shared_ptr<const MVAudioPlayerRuntimeSessionState> buildRuntimeSessionStateForDecoderUnlocked(const MVURL& url,
        int64_t selectedChannelIndex, const MVAudioPlayerRoutingPreferencesSnapshotPtr& preferences,
        const std::vector<std::string>& fallbackSourceRoleKeys, MVMultichannelMatrixContextPtr matrixContext,
        MVAudioRoutingSpecPtr appliedSpec) const;
    MVResult<std::unique_ptr<MVAudioPlayerDecoder>> openDecoder(
        const MVURL& url, std::shared_ptr<const MVAudioDecodeContract> contract) const;
    // A new engine for the configuration and the given output device.
    MVResult<std::unique_ptr<MVMiniAudioEngine>> createEngineUnlocked(uint32_t channels, uint32_t sampleRate,
        const std::vector<std::string>& sourceRoleKeys, const MVPlaybackOutputDevicePtr& device);
    bool engineFitsOutputDeviceUnlocked(const MVPlaybackOutputDevicePtr& device) const;
    void setVideoPresentationClockEngine(std::shared_ptr<MVMiniAudioEngine> engine);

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

    MVAudioPlayerConfiguration m_configuration;
    // Created before the decode queue's first block, gone after the player's own teardown.
    std::shared_ptr<MVVideoPresentationHost> m_videoHost;
    // Cleared first thing in destruction: blocks queued at construction check it instead of
    // keeping the player alive.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    MVDispatchQueuePtr m_decodeQueue;
    // Serial: asynchronous opens, in the order they were asked for.
    MVDispatchQueuePtr m_openQueue;
    std::unique_ptr<MVDispatchTimer> m_decodeTimer;

    // Decode queue only.
    std::unique_ptr<MVAudioPlayerDecoder> m_decoder;
    std::shared_ptr<MVMiniAudioEngine> m_engine;
    // Role keys of the output device the engine was built for (unknown for an engine handed in).
    std::optional<std::vector<std::string>> m_engineOutputDeviceRoleKeys;
    bool m_finishedNaturally = false;
    std::vector<float> m_pendingDecodedPCMData;
    uint32_t m_pendingDecodedFrameCount = 0;
    uint32_t m_pendingDecodedFrameOffset = 0;

    MVGainController m_gainController;
    MVAudioPlayerStatus m_status;
    MVAudioPlayerMeters m_meters;
    std::atomic<uint64_t> m_seekRequestGeneration{0};
    std::atomic<bool> m_suppressDecodeTimerWork{false};
    std::atomic<uint32_t> m_firstAudibleOutputProfileToken{0};
    std::atomic<uint64_t> m_playbackTimeSnapshotBits{0};
    std::atomic<float> m_volume{1.0f};
    MVAtomicSharedPtr<const MVAudioPlayerRuntimeSessionState> m_runtimeSessionState;
    MVAtomicSharedPtr<MVMiniAudioEngine> m_videoPresentationClockEngine;
    MVAtomicSharedPtr<const MVPlaybackOutputDevice> m_currentPlaybackOutputDeviceSnapshot;
    // ---- Seeking and run-time routing changes (MVAudioPlayerSeeking.cpp, MVAudioPlayerRerouting.cpp) ----
    struct SeekOutcome;
    struct ReloadResult;
    void seekOnDecodeQueueUnlocked(double target, uint64_t generation, const Completion& completion);
    void repositionForSeekUnlocked(double target, SeekOutcome& outcome);
    void announceSeekOutcome(
        uint64_t generation, uint64_t stateGeneration, const SeekOutcome& outcome, const Completion& completion);
    void registerRuntimeChangeObservers();
    void reloadOrRebuildOutputAfterRuntimeChange(bool announceWhateverTheOutcome);
    void rerouteInPlaceUnlocked();
    void reloadOnDecodeQueueUnlocked(const MVURL& url, int64_t selectedChannelIndex,
        const std::vector<std::string>& sourceRoleTruth, double seconds, bool resumePlayback,
        MVAudioOutputMutationKind kind, ReloadResult& result);
    void reportFatalFailureFromDecodeQueueUnlocked(const std::string& message);
    MVNotificationObservation m_routingPreferencesObservation;
    MVNotificationObservation m_outputDeviceObservation;
    // ---- end of seeking and run-time routing changes ----
    // Live scrubbing.
    std::shared_ptr<MVAudioScrubber> m_liveScrubPreview;
    std::atomic<bool> m_liveScrubTransportWasPlaying{false};
};
