// The decode pump: the 20 ms timer keeps 1.8 s of audio queued in the engine's ring buffer
// while the player plays; a decoded chunk that does not fit waits as the pending chunk; the
// end of the stream and decoding failures are detected here. Decode queue only.

#include <algorithm>
#include <cmath>
#include <limits>

#include "media/MVDecodedAudioChunk.h"
#include "playback/MVAudioDecoderPositioning.h"
#include "playback/MVAudioPlayerPipeline.h"

namespace {

// The smaller of the two; an available count that does not fit 32 bits counts as larger.
uint32_t MVMinFrameCount(uint32_t remaining, uint64_t available)
{
    // Testing the 64-bit value before the cast keeps a huge count from being cut down to a small
    // one. The remaining count fits 32 bits by its type, so it is the smaller here.
    if (available >= uint64_t(std::numeric_limits<uint32_t>::max())) {
        return remaining;
    }
    return std::min<uint32_t>(remaining, uint32_t(available));
}

} // namespace

uint64_t MVAudioPlayerPipeline::targetFramesForSeconds(double seconds) const
{
    // The engine's rate wins because queued frames are counted in it; the decoder's rate and then
    // the default stand in without an engine. 1.8 s at 48000 Hz gives 86400 frames.
    double rate = kDefaultSampleRate;
    if (m_engine) {
        rate = m_engine->sampleRate();
    } else if (m_decoder && m_decoder->outputSampleRate() > 0) {
        rate = m_decoder->outputSampleRate();
    }
    const double frames = seconds * rate;
    // Written as a negated comparison so that NaN, which fails every ordering test, ends up as 0
    // together with zero and negative durations instead of reaching llround.
    if (!(frames > 0)) {
        return 0;
    }
    return uint64_t(std::llround(frames));
}

void MVAudioPlayerPipeline::updatePlaybackTime()
{
    if (!m_engine) {
        m_environment.setPlaybackTime(0);
        return;
    }
    const uint32_t rate = m_engine->sampleRate();
    // A rate of 0 is replaced by 1 to keep the division finite.
    m_environment.setPlaybackTime(double(m_engine->playedFrames()) / double(rate == 0 ? 1 : rate));
}

MVAudioPlayerPipeline::PumpResult MVAudioPlayerPipeline::pump()
{
    PumpResult result;
    if (!m_decoder || !m_engine) {
        return result;
    }
    updatePlaybackTime();

    std::optional<MVError> error;
    const bool filled = fillBufferToTargetFrames(targetFramesForSeconds(kQueuedAudioSeconds), &error);
    // Either sign of failure is enough. Without an error object the message stays empty, so the
    // caller has to cope with a failure that carries no text.
    if (!filled || error) {
        result.kind = PumpResult::Failed;
        result.failureMessage = error ? error->localizedDescription : std::string();
        return result;
    }
    result.kind = PumpResult::Filled;
    updateSourceChannelMeterLevelsSnapshot();

    // The end is reported once the ring buffer has run dry, once per position.
    if (m_decoder->isAtEndOfStream() && m_engine->bufferedFrames() == 0 && !m_finishedNaturally) {
        // Keeps later timer runs from reporting the same end again.
        // primeDecoderByDecodingForwardToTime clears it once a new position is reached.
        m_finishedNaturally = true;
        // The device may have played the last frames since the time was taken above: the end
        // is reported with the position at the end.
        m_engine->waitForRunningRender();
        updatePlaybackTime();
        quiesceEngine();
        clearSourceChannelMeterState();
        suspendEngineOutput();
        result.kind = PumpResult::ReachedEnd;
    }
    return result;
}

// False means that decoding failed. Reaching the target, a full ring buffer, the end of the stream
// and a missing decoder or engine all return true, so true does not promise that targetFrames are
// queued.
bool MVAudioPlayerPipeline::fillBufferToTargetFrames(uint64_t targetFrames, std::optional<MVError>* error)
{
    if (!m_decoder || !m_engine) {
        return true;
    }
    if (!flushPendingDecodedFrames()) {
        return true; // the ring buffer is full
    }
    for (;;) {
        if (m_engine->bufferedFrames() >= targetFrames) {
            return true;
        }
        // Frames already decoded must go out before another chunk is decoded, because storing a
        // chunk overwrites the pending one and would lose its unsent rest.
        if (m_pendingDecodedFrameCount > 0) {
            if (!flushPendingDecodedFrames()) {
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
        // An empty chunk is neither an error nor the end; the next round asks the decoder again
        // whether the stream is over.
        if (!chunk.value() || chunk.value()->frameCount() == 0) {
            continue;
        }
        // Only stored here; the next round finds it pending and moves it into the ring buffer if
        // the target is still not met.
        storePendingDecodedChunk(chunk.value());
    }
}

void MVAudioPlayerPipeline::storePendingDecodedChunk(const std::shared_ptr<const MVDecodedAudioChunk>& chunk)
{
    if (!chunk || chunk->frameCount() == 0 || chunk->pcmData().empty() || !m_engine) {
        discardPendingDecodedFrames();
        updateAudioReactiveSnapshotWithChunk(nullptr);
        return;
    }
    const size_t channels = std::max<uint32_t>(m_engine->channels(), 1);
    // Whole frames only: 1000 samples at 6 channels hold 166 frames, and the last 4 samples are
    // left out.
    const uint64_t framesHeld = chunk->pcmData().size() / channels;
    if (framesHeld == 0) {
        discardPendingDecodedFrames();
        updateAudioReactiveSnapshotWithChunk(nullptr);
        return;
    }
    m_pendingDecodedPCMData = chunk->pcmData();
    // The smaller count keeps the flush inside the sample data when a chunk claims more frames
    // than it holds: 170 claimed with 166 held gives 166.
    m_pendingDecodedFrameCount = uint32_t(std::min<uint64_t>(chunk->frameCount(), framesHeld));
    m_pendingDecodedFrameOffset = 0;
    updateAudioReactiveSnapshotWithChunk(chunk.get());
}

// True means nothing is pending any more, false that the ring buffer filled up first. With 4096
// frames pending and room for 1000, the offset moves to 1000 and the other 3096 wait for the next
// call. Without an engine the pending frames are dropped.
bool MVAudioPlayerPipeline::flushPendingDecodedFrames()
{
    if (m_pendingDecodedFrameCount == 0 || m_pendingDecodedPCMData.empty()) {
        discardPendingDecodedFrames();
        return true;
    }
    if (m_engine) {
        const size_t channels = std::max<uint32_t>(m_engine->channels(), 1);
        while (m_pendingDecodedFrameOffset < m_pendingDecodedFrameCount) {
            const uint64_t writable = m_engine->writableFrames();
            if (writable == 0) {
                return false; // the rest stays pending
            }
            const uint32_t count = MVMinFrameCount(m_pendingDecodedFrameCount - m_pendingDecodedFrameOffset, writable);
            // The offset counts frames and the data is interleaved samples, hence the factor:
            // frame 1000 at 6 channels starts at sample 6000. Both sides must use the engine's
            // channel count, as storePendingDecodedChunk does.
            m_engine->enqueuePCMFrames(
                m_pendingDecodedPCMData.data() + size_t(m_pendingDecodedFrameOffset) * channels, count);
            m_pendingDecodedFrameOffset += count;
        }
    }
    discardPendingDecodedFrames();
    return true;
}

void MVAudioPlayerPipeline::discardPendingDecodedFrames()
{
    m_pendingDecodedPCMData.clear();
    // Clearing a vector keeps its capacity, so this asks for the memory back as well.
    m_pendingDecodedPCMData.shrink_to_fit();
    m_pendingDecodedFrameCount = 0;
    m_pendingDecodedFrameOffset = 0;
}

double MVAudioPlayerPipeline::startupPrimeDuration() const
{
    return m_engine ? m_engine->recommendedStartupPrimeDurationSeconds() : kDefaultStartupPrimeSeconds;
}

// True does not mean that the engine runs: it is also returned without a decoder or engine and
// when nothing is left to play. Only reachedTerminalEOF tells that last case apart. Marking the
// end as finished here also stops pump from reporting it a second time.
bool MVAudioPlayerPipeline::startEngineForCurrentBufferedAudio(std::optional<MVError>* error, bool* reachedTerminalEOF)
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

// False with no error set means a missing decoder or engine, or a target too far ahead; the error
// is filled in only when decoding failed.
bool MVAudioPlayerPipeline::primeDecoderByDecodingForwardToTime(double seconds, std::optional<MVError>* error)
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
    // What was decoded for the new position is queued first by the next fill. Without such a chunk
    // the old pending frames must still go, as they belong to the position left behind.
    if (position.pendingChunk) {
        storePendingDecodedChunk(position.pendingChunk);
    } else {
        discardPendingDecodedFrames();
    }
    m_engine->setPlaybackBaseFramePosition(position.baseFramePosition);
    m_environment.setPlaybackTime(position.time);
    m_finishedNaturally = false;
    return true;
}
