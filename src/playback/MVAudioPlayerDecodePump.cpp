// The decode pump: the 20 ms timer keeps 1.8 s of audio queued in the engine's ring buffer
// while the player plays; a decoded chunk that does not fit waits as the pending chunk; the
// end of the stream and decoding failures are detected here. Also the decode-queue helpers
// that the player's operations share. Everything here runs on the decode queue.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/MVLocalization.h"
#include "foundation/MVStartupProfiler.h"
#include "media/MVDecodedAudioChunk.h"
#include "playback/MVAudioPlayer.h"

#include "playback/MVAudioDecoderPositioning.h"
#include "playback/MVAudioPlayerRouting.h"

namespace {

// Goes with the two role keys, L and R, in the prewarm below; engine and routing are both built
// from this count.
constexpr uint32_t kDefaultEngineChannels = 2;

// The smaller of the two; an available count that does not fit 32 bits counts as larger.
uint32_t MVMinFrameCount(uint32_t remaining, uint64_t available)
{
    // Without this test the cast below would drop the high bits: 4294967301 writable frames would
    // become 5, and a flush of 1000 frames would be cut to 5.
    if (available >= uint64_t(std::numeric_limits<uint32_t>::max())) {
        return remaining;
    }
    return std::min<uint32_t>(remaining, uint32_t(available));
}

} // namespace

// Counts in the engine's rate when there is one, because the result is compared with the engine's
// buffered frames; the decoder's rate and then the default stand in. At 48000 Hz, 1.8 s gives
// 86400 frames.
uint64_t MVAudioPlayer::targetFramesForSecondsUnlocked(double seconds) const
{
    double rate = kDefaultSampleRate;
    if (m_engine) {
        rate = m_engine->sampleRate();
    } else if (m_decoder && m_decoder->outputSampleRate() > 0) {
        rate = m_decoder->outputSampleRate();
    }
    const double frames = seconds * rate;
    // Written as a negation so that NaN also ends here, along with zero and negative values, which
    // must not reach the unsigned conversion.
    if (!(frames > 0)) {
        return 0;
    }
    return uint64_t(std::llround(frames));
}

void MVAudioPlayer::updatePlaybackTimeSnapshotUnlocked()
{
    if (!m_engine) {
        setPlaybackTimeSnapshot(0);
        return;
    }
    const uint32_t rate = m_engine->sampleRate();
    // A rate of 0 divides by 1 instead of by zero. With 96000 frames played at 48000 Hz the
    // published time is 2.0 s.
    setPlaybackTimeSnapshot(double(m_engine->playedFrames()) / double(rate == 0 ? 1 : rate));
}

void MVAudioPlayer::handleDecodeTimerTick()
{
    // An idle tick reads one flag and the state snapshot; the pump itself runs only while playing.
    if (m_suppressDecodeTimerWork.load() || stateSnapshot() != MVAudioPlayerStatePlaying) {
        return;
    }
    if (!m_decoder || !m_engine) {
        return;
    }
    updatePlaybackTimeSnapshotUnlocked();

    std::optional<MVError> error;
    const bool filled = fillBufferUnlockedToTargetFrames(targetFramesForSecondsUnlocked(kQueuedAudioSeconds), &error);
    if (!filled || error) {
        std::string message = error ? error->localizedDescription : std::string();
        if (message.empty()) {
            message = MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::DecodingFailed);
        }
        // Must be read before the shutdown, which clears the session state this answer comes from.
        const bool hadMedia = hasLoadedMediaState();
        shutdownUnlocked();
        dispatchAsyncFatalFailure(message, m_status.currentAsyncStateGeneration(), hadMedia);
        return;
    }

    updateSourceChannelMeterLevelsSnapshotUnlocked();

    // The end is reported once the ring buffer has run dry, once per position.
    if (m_decoder->isAtEndOfStream() && m_engine->bufferedFrames() == 0 && !m_finishedNaturally) {
        // Keeps later ticks out of this branch. Teardown, shutdown and a successful decode-forward
        // clear it, so the end can be reported again from a new position.
        m_finishedNaturally = true;
        quiesceEngineUnlocked();
        clearSourceChannelMeterStateUnlocked();
        m_status.setStateSnapshot(MVAudioPlayerStateFinished);
        m_status.dispatchAsyncStateUpdate(MVAudioPlayerStateFinished,
            MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Finished),
            m_status.currentAsyncStateGeneration());
    }
}

// Returns false only when decoding a chunk fails. True covers the target being reached, a full
// ring buffer, the end of the stream and a missing decoder or engine, so it does not promise that
// the target was met.
bool MVAudioPlayer::fillBufferUnlockedToTargetFrames(uint64_t targetFrames, std::optional<MVError>* error)
{
    if (!m_decoder || !m_engine) {
        return true;
    }
    // Frames left from an earlier call go in first, even when the target is already met; decoding
    // ahead of them would break the order of the audio.
    if (!flushPendingDecodedFramesUnlocked()) {
        return true; // the ring buffer is full
    }
    for (;;) {
        // Checked between chunks, so the fill can overshoot: with a target of 86400 and 86000
        // buffered, a 1024-frame chunk that fits is queued whole, giving 87024.
        if (m_engine->bufferedFrames() >= targetFrames) {
            return true;
        }
        if (m_pendingDecodedFrameCount > 0) {
            if (!flushPendingDecodedFramesUnlocked()) {
                return true;
            }
            continue;
        }
        if (m_decoder->isAtEndOfStream()) {
            return true;
        }
        MVResult<std::shared_ptr<const MVDecodedAudioChunk>> chunk = m_decoder->decodeNextChunk();
        if (!chunk) {
            if (error) {
                *error = chunk.error();
            }
            return false;
        }
        // An empty chunk is not the end of the stream; only the decoder's end state, tested on the
        // next round, stops the loop.
        if (!chunk.value() || chunk.value()->frameCount() == 0) {
            continue;
        }
        // Nothing is pending at this point, so no unplayed frames are overwritten. The next round
        // moves the chunk into the ring buffer.
        storePendingDecodedChunkUnlocked(chunk.value());
    }
}

// Replaces whatever was pending and rewinds the offset. A chunk without usable frames leaves
// nothing pending and clears the reactive snapshot's input.
void MVAudioPlayer::storePendingDecodedChunkUnlocked(const std::shared_ptr<const MVDecodedAudioChunk>& chunk)
{
    if (!chunk || chunk->frameCount() == 0 || chunk->pcmData().empty() || !m_engine) {
        discardPendingDecodedFramesUnlocked();
        updateAudioReactiveSnapshotWithChunkUnlocked(nullptr);
        return;
    }
    // The samples are interleaved and split by the engine's channel count, so the engine must have
    // the decoder's layout. The minimum of 1 avoids a division by zero.
    const size_t channels = std::max<uint32_t>(m_engine->channels(), 1);
    const uint64_t framesHeld = chunk->pcmData().size() / channels;
    if (framesHeld == 0) {
        discardPendingDecodedFramesUnlocked();
        updateAudioReactiveSnapshotWithChunkUnlocked(nullptr);
        return;
    }
    m_pendingDecodedPCMData = chunk->pcmData();
    // The smaller count keeps the flush inside the data: a chunk that states 1024 frames but holds
    // 2000 stereo samples has 1000 frames pending.
    m_pendingDecodedFrameCount = uint32_t(std::min<uint64_t>(chunk->frameCount(), framesHeld));
    m_pendingDecodedFrameOffset = 0;
    updateAudioReactiveSnapshotWithChunkUnlocked(chunk.get());
}

// True means nothing is pending any more, false that the ring buffer filled up first. Without an
// engine the pending frames are dropped and the result is true.
bool MVAudioPlayer::flushPendingDecodedFramesUnlocked()
{
    if (m_pendingDecodedFrameCount == 0 || m_pendingDecodedPCMData.empty()) {
        discardPendingDecodedFramesUnlocked();
        return true;
    }
    if (m_engine) {
        const size_t channels = std::max<uint32_t>(m_engine->channels(), 1);
        // With 1024 frames pending and room for 600, the first pass queues 600; if no room is left
        // after that, 424 stay pending and the next flush resumes at offset 600.
        while (m_pendingDecodedFrameOffset < m_pendingDecodedFrameCount) {
            const uint64_t writable = m_engine->writableFrames();
            if (writable == 0) {
                return false; // the rest stays pending
            }
            const uint32_t count = MVMinFrameCount(m_pendingDecodedFrameCount - m_pendingDecodedFrameOffset, writable);
            // The offset counts frames while the pointer moves by samples: frame 600 in stereo
            // starts at sample 1200.
            m_engine->enqueuePCMFrames(
                m_pendingDecodedPCMData.data() + size_t(m_pendingDecodedFrameOffset) * channels, count);
            m_pendingDecodedFrameOffset += count;
        }
    }
    discardPendingDecodedFramesUnlocked();
    return true;
}

void MVAudioPlayer::discardPendingDecodedFramesUnlocked()
{
    m_pendingDecodedPCMData.clear();
    // Clearing alone keeps the capacity; this asks for the memory back as well.
    m_pendingDecodedPCMData.shrink_to_fit();
    m_pendingDecodedFrameCount = 0;
    m_pendingDecodedFrameOffset = 0;
}

double MVAudioPlayer::startupPrimeDurationUnlocked() const
{
    return m_engine ? m_engine->recommendedStartupPrimeDurationSeconds() : kDefaultStartupPrimeSeconds;
}

// True means either that the engine started or that there was nothing to start; only
// reachedTerminalEOF tells the two apart. False means the engine failed to start.
bool MVAudioPlayer::startEngineForCurrentBufferedAudioUnlocked(std::optional<MVError>* error, bool* reachedTerminalEOF)
{
    if (reachedTerminalEOF) {
        *reachedTerminalEOF = false;
    }
    if (!m_decoder || !m_engine) {
        return true;
    }
    if (!m_decoder->isAtEndOfStream() || m_engine->bufferedFrames() > 0) {
        if (std::optional<MVError> failure = m_engine->start()) {
            if (error) {
                *error = std::move(failure);
            }
            return false;
        }
        return true;
    }
    // The stream is over and nothing is buffered: there is nothing to start.
    m_finishedNaturally = true;
    m_engine->pause();
    if (reachedTerminalEOF) {
        *reachedTerminalEOF = true;
    }
    return true;
}

// False with no error set means a missing decoder or engine, or a target too far ahead to reach by
// decoding; a decoding failure fills in the error.
bool MVAudioPlayer::primeDecoderByDecodingForwardToTimeUnlocked(double seconds, std::optional<MVError>* error)
{
    if (!m_decoder || !m_engine) {
        return false;
    }
    MVResult<std::optional<MVAudioDecoderPosition>> reached = MVAudioDecoderDecodeForwardToTime(*m_decoder, seconds);
    if (!reached) {
        if (error) {
            *error = reached.error();
        }
        return false;
    }
    if (!reached.value()) {
        return false; // beyond the decode-forward limit
    }
    const MVAudioDecoderPosition& position = *reached.value();
    // The chunk left over at the new position becomes the pending one. If there is none, the old
    // pending frames must still go, as they belong to the previous position.
    if (position.pendingChunk) {
        storePendingDecodedChunkUnlocked(position.pendingChunk);
    } else {
        discardPendingDecodedFramesUnlocked();
    }
    // Engine base and published time both come from the position reached, not from the seconds
    // asked for.
    m_engine->setPlaybackBaseFramePosition(position.baseFramePosition);
    setPlaybackTimeSnapshot(position.time);
    m_finishedNaturally = false;
    return true;
}

// Builds a stereo engine before a decoder needs one. It is kept later only if channels, rate, role
// keys and output device fit; otherwise ensureEngineUnlockedForDecoder replaces it.
void MVAudioPlayer::prewarmDefaultEngineIfNeeded()
{
    if (m_engine) {
        return;
    }
    MVStartupProfilerMeasureThroughHook("MVAudioPlayer.prewarmDefaultEngine", [this] {
        const std::vector<std::string> stereoKeys = {"L", "R"};
        // Read once, so that the engine, its recorded role keys, the published snapshot and the
        // routing all describe the same device.
        const MVPlaybackOutputDevicePtr device = MVCopyCurrentPlaybackOutputDevice();
        MVResult<std::unique_ptr<MVMiniAudioEngine>> created
            = createEngineUnlocked(kDefaultEngineChannels, kDefaultSampleRate, stereoKeys, device);
        if (!created) {
            return; // the first open builds one
        }
        m_engine = std::move(created.value());
        m_engineOutputDeviceRoleKeys = device ? std::optional(device->roleKeys()) : std::nullopt;
        setVideoPresentationClockEngine(m_engine);
        publishCurrentPlaybackOutputDeviceSnapshot(device, false);

        // Plain stereo, whatever the stored multichannel switch says.
        const MVAudioOutputPlan plan = MVAudioOutputPlanMake(false, MVAudioNoSelectedChannelIndex);
        const MVAudioPlayerRoutingPreferencesSnapshotPtr preferences
            = MVAudioPlayerRoutingPreferencesSnapshotMake(device, &stereoKeys, kDefaultEngineChannels, plan, false);
        MVResult<MVAudioRoutingSpecPtr> spec = MVAudioPlayerBuildRoutingSpec(plan, preferences.get(), &stereoKeys,
            kDefaultEngineChannels, &m_engine->deviceChannelRoleKeys(), m_engine->deviceChannelCount());
        // Without a spec the engine is kept all the same; routing is applied again when it is
        // fitted to a decoder.
        if (spec && spec.value()) {
            m_engine->applyRoutingSpec(spec.value().get());
        }
        const MVGainControllerState gain = gainStateSnapshot();
        m_engine->setVolumeLevel(m_volume.load());
        m_engine->setGainUnlocked(gain.unlocked, gain.gainDB);
    });
}

// Lets go of the stream but keeps the engine, reset for reuse, and leaves the session state alone.
// shutdownUnlocked gives up both.
void MVAudioPlayer::teardownUnlocked()
{
    quiesceEngineUnlocked();
    discardPendingDecodedFramesUnlocked();
    if (m_engine) {
        m_engine->reset();
    }
    clearSourceChannelMeterLevelsSnapshot();
    clearAudioReactiveSnapshotUnlocked();
    m_decoder.reset();
    m_finishedNaturally = false;
}

void MVAudioPlayer::shutdownUnlocked()
{
    discardPendingDecodedFramesUnlocked();
    if (m_engine) {
        // Pauses and waits up to 0.25 s for silence before the output is shut down.
        quiesceEngineUnlocked();
        m_engine->shutdown();
    }
    clearSourceChannelMeterLevelsSnapshot();
    clearAudioReactiveSnapshotUnlocked();
    setRuntimeSessionState(nullptr);
    m_decoder.reset();
    m_finishedNaturally = false;
    m_engine.reset();
    m_engineOutputDeviceRoleKeys.reset();
    setVideoPresentationClockEngine(nullptr);
}

void MVAudioPlayer::resetLoadedMediaState()
{
    clearSourceChannelMeterLevelsSnapshot();
    // The smoothed reactive values belong to the decode queue: clear them there.
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    // The weak pointer keeps a queued step from prolonging the player's life; if the player is
    // gone by then, the step does nothing.
    performDecodeQueueAsync([weakSelf] {
        if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
            self->clearAudioReactiveSnapshotUnlocked();
        }
    });
    setRuntimeSessionState(nullptr);
}

bool MVAudioPlayer::hasLoadedMediaState() const
{
    std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session = runtimeSessionState();
    if (!session) {
        return false;
    }
    // One of the three is enough, so media of unknown duration, reported as 0, still counts
    // through its URL or name.
    return !session->mediaURL().absoluteString().empty() || session->duration() > 0 || !session->displayName().empty();
}
