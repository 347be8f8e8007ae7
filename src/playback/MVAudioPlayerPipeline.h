#pragma once

// The audio player's decode-queue side: the decoder, the output engine, the decoded chunk that
// waits for room in the engine's ring buffer, and the steps that open, fill, prime, start,
// re-engine, reload and tear them down.
//
// Thread: the player's decode queue ("com.morvane.player.decode") only. The player creates
// the pipeline, then calls every method and lets it go on that queue; nothing here locks. What
// other threads see of it goes out through the Environment (atomic values and values replaced
// whole, owned by the player).
//
// The implementation is split by concern:
//   MVAudioPlayerPipeline.cpp             environment, installation, levels, the video clock
//   MVAudioPlayerPipelinePump.cpp         the pump step, filling, the pending chunk, priming, start
//   MVAudioPlayerPipelineEngineSetup.cpp  fitting an engine, routing, output-path steps, prewarm
//   MVAudioPlayerPipelineLoading.cpp      open, reload, session building, teardown, shutdown

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/MVMultichannelMatrixContext.h"
#include "media/MVPlaybackOutputDevice.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayerDecoder.h"
#include "playback/MVAudioPlayerRoutingPreferencesSnapshot.h"
#include "playback/MVAudioPlayerRuntimeSessionState.h"
#include "playback/MVAudioRoutingSpec.h"
#include "playback/MVGainController.h"
#include "playback/MVMiniAudioEngine.h"

class MVAudioPlayerMeters;
class MVDecodedAudioChunk;

// 0: plain change; 1: output topology change (faded out before, back in after).
using MVAudioOutputMutationKind = uint64_t;
inline constexpr MVAudioOutputMutationKind MVAudioOutputMutationKindPlain = 0;
inline constexpr MVAudioOutputMutationKind MVAudioOutputMutationKindOutputTopologyChange = 1;

class MVAudioPlayerPipeline {
public:
    static constexpr double kQueuedAudioSeconds = 1.8;
    static constexpr double kDefaultStartupPrimeSeconds = 0.06;
    static constexpr double kEngineBufferSeconds = 8.0;
    static constexpr uint32_t kDefaultSampleRate = 48000;

    // The player's values the pipeline reads and writes. Every callable is safe on the decode
    // queue while the main thread runs; `meters` outlives the pipeline.
    struct Environment {
        MVMiniAudioEngineOptions engineOptions;
        // Empty: MVAudioPlayerOpenFFmpegDecoder.
        MVAudioPlayerDecoderFactory decoderFactory;
        std::function<float()> volume;
        std::function<MVGainControllerState()> gain;
        std::function<void(double seconds)> setPlaybackTime;
        std::function<double()> currentTime;
        // The engine whose played frames the video clock now follows (null: none).
        std::function<void(const MVMiniAudioEngine* engine)> clockEngineDidChange;
        MVAudioPlayerMeters* meters = nullptr;
        // Every engine built reports its device's loss through this (off the render thread).
        std::function<void()> outputLost;
    };

    explicit MVAudioPlayerPipeline(Environment environment);
    ~MVAudioPlayerPipeline();
    MVAudioPlayerPipeline(const MVAudioPlayerPipeline&) = delete;
    MVAudioPlayerPipeline& operator=(const MVAudioPlayerPipeline&) = delete;

    // ---- What is installed ----
    MVMiniAudioEngine* engine() const { return m_engine.get(); }
    // Installs an engine (volume and gain handed on); it becomes the video clock's engine.
    void setEngine(std::unique_ptr<MVMiniAudioEngine> engine);
    MVAudioPlayerDecoder* decoder() const { return m_decoder.get(); }
    void setDecoder(std::unique_ptr<MVAudioPlayerDecoder> decoder);
    // Set once the end of the stream has been reported for the current position.
    bool finishedNaturally() const { return m_finishedNaturally; }
    void setFinishedNaturally(bool finished) { m_finishedNaturally = finished; }
    uint32_t pendingDecodedFrameCount() const { return m_pendingDecodedFrameCount; }
    uint32_t pendingDecodedFrameOffset() const { return m_pendingDecodedFrameOffset; }
    // Hands the player's volume and gain to the engine.
    void applyOutputLevels();

    // ---- The pump (MVAudioPlayerPipelinePump.cpp) ----
    struct PumpResult {
        enum Kind { Idle, Filled, Failed, ReachedEnd } kind = Idle;
        // Failed: the decoder's text (may be empty).
        std::string failureMessage;
    };
    // One step of the 20 ms timer while playing: time from the engine, fill to 1.8 s, meters,
    // and the end once the ring buffer has run dry (once per position; the engine is quiesced).
    // Failed leaves everything in place for the caller's shutdown.
    PumpResult pump();
    // Time = engine's played frames / its rate; 0 without an engine.
    void updatePlaybackTime();
    // Seconds × the engine's rate (else the decoder's, else 48,000), rounded half away from 0.
    uint64_t targetFramesForSeconds(double seconds) const;
    // Decodes until the engine holds `targetFrames` or the stream ends. False with the
    // decoder's error in `error` when decoding failed.
    bool fillBufferToTargetFrames(uint64_t targetFrames, std::optional<MVError>* error);
    void storePendingDecodedChunk(const std::shared_ptr<const MVDecodedAudioChunk>& chunk);
    // Writes what fits of the pending chunk; false when the ring buffer filled up first.
    bool flushPendingDecodedFrames();
    void discardPendingDecodedFrames();
    double startupPrimeDuration() const;
    // Starts the engine, or, with the stream over and nothing buffered, reports the end.
    bool startEngineForCurrentBufferedAudio(std::optional<MVError>* error, bool* reachedTerminalEOF);
    // Positions a freshly opened decoder at `seconds` (at most 20 s) by decoding forward.
    bool primeDecoderByDecodingForwardToTime(double seconds, std::optional<MVError>* error);

    // ---- Engines and the output path (MVAudioPlayerPipelineEngineSetup.cpp) ----
    // Creates the default stereo 48 kHz engine when there is none; true when it did, with the
    // device it was built for in `device`.
    bool prewarmDefaultEngineIfNeeded(MVPlaybackOutputDevicePtr* device);
    // Keeps the engine when it fits the decoder's output and the current output device, else
    // builds one; either way applies the routing. The applied spec and the matrix context go
    // to the optional places.
    bool ensureEngineForDecoder(MVAudioPlayerDecoder* decoder,
        const MVAudioPlayerRoutingPreferencesSnapshotPtr& preferencesSnapshot, MVAudioRoutingSpecPtr* appliedSpecOut,
        MVMultichannelMatrixContextPtr* matrixContextOut, std::optional<MVError>* error);
    bool applyRoutingSpecToEngineForDecoder(MVAudioPlayerDecoder* decoder,
        const MVAudioPlayerRoutingPreferencesSnapshotPtr& preferencesSnapshot, MVAudioRoutingSpecPtr* appliedSpecOut,
        MVMultichannelMatrixContextPtr* matrixContextOut, std::optional<MVError>* error);
    // A topology change while playing first queues enough audio to carry the fade.
    void prepareBufferedAudioForMutationKindIfNeeded(MVAudioOutputMutationKind kind, bool playing);
    void prepareCurrentOutputPathForMutationKind(MVAudioOutputMutationKind kind);
    void finishCurrentOutputPathMutationKind(MVAudioOutputMutationKind kind, bool resumingPlayback);
    // Pauses the engine and waits up to 0.25 s for silence.
    void quiesceEngine();
    // Paused, stopped or at the end: the quiesced engine's device suspends (a corked stream, no
    // render thread) until the next start.
    void suspendEngineOutput();
    // The installed engine's device lost its server or stream.
    bool engineOutputLost() const { return m_engine && m_engine->isOutputLost(); }
    // Lets a lost engine go (at once: nothing drains into a dead device); the decoder stays.
    void dropEngineIfOutputLost();

    // ---- Loading and letting go (MVAudioPlayerPipelineLoading.cpp) ----
    struct LoadResult {
        std::optional<MVError> error;
        std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session;
        double duration = 0;
    };
    // Tears the previous file down, opens `url`, fits the engine and builds the session.
    LoadResult open(
        const MVURL& url, int64_t selectedChannelIndex, const std::vector<std::string>& roleKeys, bool wasPlaying);
    // Reopens `url` at `seconds` with a plan derived afresh: the new decoder is opened and
    // positioned before anything that plays is touched, so a failure there changes nothing.
    LoadResult reload(const MVURL& url, int64_t selectedChannelIndex, const std::vector<std::string>& sourceRoleTruth,
        double seconds, bool resumePlayback, MVAudioOutputMutationKind kind, bool playing);
    // Drops the decoder and the queued audio; the engine stays.
    void teardown();
    // Drops decoder and engine.
    void shutdown();

    // ---- Meters (MVAudioPlayerMeters does the analysis) ----
    void updateAudioReactiveSnapshotWithChunk(const MVDecodedAudioChunk* chunk);
    void updateSourceChannelMeterLevelsSnapshot();
    void clearSourceChannelMeterState();
    void clearAudioReactiveSnapshot();

private:
    MVResult<std::unique_ptr<MVAudioPlayerDecoder>> openDecoder(
        const MVURL& url, std::shared_ptr<const MVAudioDecodeContract> contract) const;
    MVResult<std::unique_ptr<MVMiniAudioEngine>> createEngine(uint32_t channels, uint32_t sampleRate,
        const std::vector<std::string>& sourceRoleKeys, const MVPlaybackOutputDevicePtr& device);
    bool engineFitsOutputDevice(const MVPlaybackOutputDevicePtr& device) const;
    void dropEngine();
    // The session of the decoder in place and the engine as it is now.
    std::shared_ptr<const MVAudioPlayerRuntimeSessionState> buildRuntimeSessionState(const MVURL& url,
        int64_t selectedChannelIndex, const MVAudioPlayerRoutingPreferencesSnapshotPtr& preferences,
        const std::vector<std::string>& fallbackSourceRoleKeys, MVMultichannelMatrixContextPtr matrixContext,
        MVAudioRoutingSpecPtr appliedSpec) const;

    Environment m_environment;
    std::unique_ptr<MVAudioPlayerDecoder> m_decoder;
    std::unique_ptr<MVMiniAudioEngine> m_engine;
    // Role keys of the output device the engine was built for (unknown for an engine handed in).
    std::optional<std::vector<std::string>> m_engineOutputDeviceRoleKeys;
    bool m_finishedNaturally = false;
    std::vector<float> m_pendingDecodedPCMData;
    uint32_t m_pendingDecodedFrameCount = 0;
    uint32_t m_pendingDecodedFrameOffset = 0;
};
