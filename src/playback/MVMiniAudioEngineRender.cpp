// The output engine's device-thread side: the render callback and what it calls. Nothing here
// allocates, blocks or takes a lock other than the render spin lock.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include "playback/MVMiniAudioEngine.h"

namespace {

// Serves two purposes in the render code: a ramp gain at or below it counts as closed, and an
// output sample must exceed it in magnitude to count as audible. 0.0001 is -80 dB.
constexpr float kEpsilon = 0.0001f;
constexpr float kWeightThreshold = 1.1920929e-7f;
constexpr float kMeterFloor = 0.001f;
constexpr float kMeterDecayDBPerSecond = 150.0f;

// A NaN or infinity let through here would reach every device channel its source is routed to, and
// from there the held last frame.
inline float finiteSample(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

// One source frame through the boost, the ramps and the routed cells of each source channel,
// added into a zeroed device frame; the source peaks are taken before any gain. Weights at or
// below the skip threshold were left out of the routed cells when the matrix was installed.
inline void writeMappedOutputFrame(const float* source, uint32_t Sc, float* destination, uint32_t Dc,
    uint32_t cellStride, const uint32_t* columns, const float* weights, const uint32_t* counts, float* peaks,
    float boost, float ramp, bool processed)
{
    if (destination == nullptr || Dc == 0) {
        return;
    }
    for (uint32_t d = 0; d < Dc; ++d) {
        destination[d] = 0.0f;
    }
    if (source == nullptr || Sc == 0) {
        return;
    }
    for (uint32_t s = 0; s < Sc; ++s) {
        const float x = finiteSample(source[s]);
        peaks[s] = std::max(peaks[s], std::fabs(x));
        // The ramp multiplies the transfer's result, so a closing gate scales the finished sample
        // without changing the level that the transfer sees.
        const float y = processed ? MVGainProcessorApplyTransferToSample(x, boost) * ramp : x * ramp;
        // Rows start `cellStride` cells apart, but just the first `counts[s]` cells belong to the
        // current matrix. The rest of a row can still hold cells of an earlier one.
        const uint32_t* rowColumns = columns + size_t(s) * cellStride;
        const float* rowWeights = weights + size_t(s) * cellStride;
        const uint32_t count = counts[s];
        for (uint32_t k = 0; k < count; ++k) {
            destination[rowColumns[k]] += y * rowWeights[k];
        }
    }
}

// Nanoseconds of a monotonic clock with no fixed epoch: use differences between two readings, not
// a reading as a time of day.
uint64_t hostTimeTicksNow()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

float MVNormalizedSourceChannelMeterLevel(float level)
{
    // Tested before the clamp, because std::clamp passes NaN through and would turn infinity into
    // a full-scale 1.
    if (!std::isfinite(level)) {
        return 0.0f;
    }
    level = std::clamp(level, 0.0f, 1.0f);
    return level < kMeterFloor ? 0.0f : level;
}

float MVUpdatedSourceChannelMeterLevel(uint32_t frameCount, uint32_t sampleRate, float oldLevel, float peak)
{
    const float old = MVNormalizedSourceChannelMeterLevel(oldLevel);
    const float current = MVNormalizedSourceChannelMeterLevel(peak);
    if (current >= old) {
        return current;
    }
    if (old <= 0.0f) {
        return 0.0f;
    }
    // Zero counts are taken as 1, which avoids a division by zero and still lets the level fall a
    // little.
    const float seconds = float(frameCount == 0 ? 1 : frameCount) / float(sampleRate == 0 ? 1 : sampleRate);
    // The fall is linear in dB. 256 frames at 48,000 Hz last 5.33 ms and cost 0.8 dB, so an old
    // level of 0.5 (-6.02 dB) becomes about 0.456. From full scale to the floor takes 60 / 150 =
    // 0.4 s.
    const float dB = 20.0f * std::log10(std::max(old, kMeterFloor)) - seconds * kMeterDecayDBPerSecond;
    if (!std::isfinite(dB) || dB <= 20.0f * std::log10(kMeterFloor)) {
        return 0.0f;
    }
    return MVNormalizedSourceChannelMeterLevel(std::pow(10.0f, dB / 20.0f));
}

float MVShapedReplacementCrossfadeProgress(float progress)
{
    return std::pow(std::clamp(progress, 0.0f, 1.0f), 0.42f);
}

// Moves frames from the ring buffer to the output until the period is full, the buffer is empty or
// a ramp has closed. An unfilled period then gets a fading tail of the last frame if there is
// something to fade. The gains, silence state, meters and frame clock are published at the end,
// still under the lock.
void MVMiniAudioEngine::renderToOutput(float* output, uint32_t frameCount) noexcept
{
    const uint32_t F = frameCount;
    const uint32_t Sc = m_channels;
    const uint32_t Dc = m_deviceChannelCount;
    // Zeroed first, so that each early exit below (lock held, ramp closed, buffer empty) leaves
    // silence in the frames it did not reach.
    std::fill(output, output + size_t(F) * Dc, 0.0f);

    // With a ramp of 240 frames the gain moves 1/240 per frame; a ramp of 0 frames opens or closes
    // within one frame.
    const float gateStep = m_gateRampFrameCount == 0 ? 1.0f : 1.0f / float(m_gateRampFrameCount);
    const float transitionStep
        = m_outputTransitionRampFrameCount == 0 ? 1.0f : 1.0f / float(m_outputTransitionRampFrameCount);
    uint32_t written = 0;
    uint64_t consumed = 0;
    bool audible = false;
    bool underrunCounted = false;
    const auto transitionTarget = [this] { return std::bit_cast<float>(m_outputTransitionTargetGainBits.load()); };

    // The owner holds the state for a bounded copy at most; rather than spin on it from this
    // thread, the period stays silent and is counted.
    if (!m_renderStateLock.try_lock()) {
        // This exit leaves the gains, meters, silence flag and silent-callback count as the
        // previous period left them, and consumes no frames.
        m_renderLockContentionCount.fetch_add(1);
        return;
    }
    // Both gains are worked on as locals and stored back after the tail, so every path past the
    // lock has to reach those stores and the unlock.
    float g = m_gateGain;
    float t = m_outputTransitionGain;
    float* peaks = m_sourceChannelMeterScratchPeaks.get();
    float* last = m_lastOutputSamples.get();
    std::fill(peaks, peaks + Sc, 0.0f);
    const MVGainControllerState gainState = currentGainStateSnapshot();
    const bool processed = m_audioPipelineRouter.shouldUseProcessedPipelineForGainState(gainState);

    bool finished = false;
    while (written < F && !finished) {
        bool requested = m_playbackRequested.load();
        float target = transitionTarget();
        // With playback not requested and the gate closed, or the transition resting at zero, the
        // ring buffer is not touched and its queue waits for the next start.
        if ((!requested && g <= kEpsilon) || (target <= kEpsilon && t <= kEpsilon)) {
            break;
        }
        uint32_t available = F - written;
        const float* region = nullptr;
        // `available` goes in as the frames wanted and comes back as the frames in `region`. When
        // that is fewer than wanted, the outer loop asks again for the rest.
        if (m_ringBuffer->acquireRead(available, region) != MVAudioResult::Success || available == 0) {
            // Running dry while pausing or fading out for a topology change is no underrun. With
            // 100 frames queued for a 256-frame period, one underrun of 156 frames is counted.
            if (requested && target > kEpsilon) {
                m_renderUnderrunCount.fetch_add(1);
                m_renderUnderrunFrames.fetch_add(F - written);
                underrunCounted = true;
            }
            break;
        }
        uint32_t used = 0;
        for (uint32_t j = 0; j < available && written < F; ++j) {
            // Both targets are read again for each frame, so a pause or a topology change starts
            // its ramp in the middle of a period. The gains move before the frame is mapped, so
            // the first frame after a start already has one step of gain.
            requested = m_playbackRequested.load();
            target = transitionTarget();
            g = MVAdvanceGateGain(g, requested ? 1.0f : 0.0f, gateStep);
            t = MVAdvanceGateGain(t, target, transitionStep);
            // Asked once per frame, outside the channel loop, so that all channels of a frame get
            // the same boost.
            const float boost = processed ? m_audioPipelineRouter.nextRenderGainLinearForGainState(gainState) : 1.0f;
            float* frame = output + size_t(written) * Dc;
            writeMappedOutputFrame(region + size_t(j) * Sc, Sc, frame, Dc, Dc, m_routedColumns.get(),
                m_routedWeights.get(), m_routedCounts.get(), peaks, boost, g * t, processed);
            bool frameAudible = false;
            // Keeps the device frame as it was after all gains. It outlives the callback, so a
            // buffer that is empty at the start of the next period can still fade from it.
            for (uint32_t d = 0; d < Dc; ++d) {
                last[d] = frame[d];
                frameAudible |= std::fabs(frame[d]) > kEpsilon;
            }
            audible = audible || frameAudible;
            // Set before the test for a closed ramp, so the closing frame is committed with the
            // others although `written` does not count it.
            used = j + 1;
            if ((!requested && g <= kEpsilon) || (target <= kEpsilon && t <= kEpsilon)) {
                // The ramp has closed on this frame: it counts as consumed but is not written
                // (left silent), and the rest stays queued.
                std::fill(frame, frame + Dc, 0.0f);
                g = 0.0f;
                // A pause in the middle of a topology transition closes the gate but keeps `t`, so
                // the transition goes on from where it stood. It drops to zero just when the
                // transition itself is the ramp heading for silence.
                if (target <= kEpsilon) {
                    t = 0.0f;
                }
                finished = true;
                break;
            }
            ++written;
        }
        // History is taken before the commit, since the producer may overwrite the region once it
        // is given back. It holds source-layout frames without gain, which is what a replacement
        // queue is blended with.
        appendRecentOutputHistoryLocked(region, used);
        m_ringBuffer->commitRead(used);
        consumed += used;
    }

    if (written < F) {
        bool lastHoldsSignal = false;
        for (uint32_t d = 0; d < Dc; ++d) {
            lastHoldsSignal = lastHoldsSignal || std::fabs(last[d]) > kEpsilon;
        }
        // The first period that runs dry fades out the held frame. The tail clears that frame and
        // the gate drops to 0, so later empty periods skip this branch, and returning audio ramps
        // in from silence.
        if (g * t > kEpsilon || lastHoldsSignal) {
            writeTailToOutput(output, written, F - written, audible);
            g = 0.0f;
            if (transitionTarget() <= kEpsilon) {
                t = 0.0f;
            }
        } else if (!underrunCounted && m_playbackRequested.load() && transitionTarget() > kEpsilon) {
            // Reached when the loop stopped at a closed ramp and the owner requested playback or
            // raised the target just afterwards. The flag keeps a period already counted in the
            // loop from counting twice.
            m_renderUnderrunCount.fetch_add(1);
            m_renderUnderrunFrames.fetch_add(F - written);
        }
    }

    m_gateGain = g;
    m_outputTransitionGain = t;
    // Quiet material behind an open gate is not silence, because `g * t` is then above the
    // threshold. An empty period after the tail is, even while playback is requested.
    const bool silentNow = !audible && g * t <= kEpsilon;
    if (silentNow) {
        m_gateGain = 0.0f;
        // Forgets the history, so that a queue replaced after silence is not crossfaded with sound
        // from before it.
        zeroOutputHistory();
    } else if (audible && m_awaitingFirstAudibleOutput.load()) {
        // The time is stored before the flag is cleared, so a reader that sees the flag down finds
        // the time in place.
        m_firstAudibleOutputHostTimeTicks.store(hostTimeTicksNow());
        m_awaitingFirstAudibleOutput.store(false);
    }
    m_silent.store(silentNow);
    if (silentNow) {
        m_silentCallbackCount.fetch_add(1);
    } else {
        m_silentCallbackCount.store(0);
    }
    // Runs for periods without source frames too: their peaks are 0, so the meters fall during an
    // underrun or pause.
    publishSourceChannelMeterLevelsForFrameCount(F);
    // Counted before the state is let go: whoever holds it finds the frames that left the ring
    // buffer in the played position.
    m_playedFrameCounter->addRenderedFrames(consumed);
    m_renderStateLock.unlock();
}

void MVMiniAudioEngine::writeTailToOutput(
    float* output, uint32_t startFrame, uint32_t frameCount, bool& emittedAudibleSignal) noexcept
{
    float* last = m_lastOutputSamples.get();
    if (last == nullptr || frameCount == 0) {
        return;
    }
    const uint32_t Dc = m_deviceChannelCount;
    // The tail is cut to the frames left, so it ends within this period. With one frame left its
    // single factor is 0, and the output drops at once.
    const uint32_t n
        = (m_gateRampFrameCount == 0 || m_gateRampFrameCount > frameCount) ? frameCount : m_gateRampFrameCount;
    // Each step scales the held frame again, so it falls faster than a straight line and is
    // exactly 0 on the last step.
    for (uint32_t k = 1; k <= n; ++k) {
        // For n = 4 the factors 0.75, 0.5, 0.25 and 0 multiply up to gains of 0.75, 0.375, 0.094
        // and 0.
        const float factor = 1.0f - float(k) / float(n);
        float* frame = output + size_t(startFrame + k - 1) * Dc;
        for (uint32_t c = 0; c < Dc; ++c) {
            last[c] = last[c] * factor;
            frame[c] = last[c];
            emittedAudibleSignal = emittedAudibleSignal || std::fabs(last[c]) > kEpsilon;
        }
    }
    std::fill(output + size_t(startFrame + n) * Dc, output + size_t(startFrame + frameCount) * Dc, 0.0f);
    clearLastOutputSamplesLocked();
}

void MVMiniAudioEngine::appendRecentOutputHistoryLocked(const float* frames, uint32_t frameCount) noexcept
{
    float* history = m_recentOutputHistorySamples.get();
    const uint32_t capacity = m_historyCapacityFrames;
    if (history == nullptr || capacity == 0 || frames == nullptr || frameCount == 0) {
        return;
    }
    const uint32_t Sc = m_channels;
    const uint32_t n = std::min(frameCount, capacity);
    // Input longer than the history keeps its newest `capacity` frames.
    const float* source = frames + size_t(frameCount - n) * Sc;
    uint32_t index = m_historyWriteIndex;
    uint32_t remaining = n;
    while (remaining > 0) {
        // Copies up to the end of the ring, then goes on at slot 0. With a capacity of 1,000 and
        // the index at 900, 256 frames go in as 100 and 156, and the index ends at 156.
        const uint32_t run = std::min(remaining, capacity - index);
        std::memcpy(history + size_t(index) * Sc, source, size_t(run) * Sc * sizeof(float));
        source += size_t(run) * Sc;
        remaining -= run;
        index = (index + run) % capacity;
    }
    m_historyWriteIndex = index;
    m_historyLengthFrames = std::min(capacity, m_historyLengthFrames + n);
}

uint32_t MVMiniAudioEngine::copyRecentOutputHistoryLocked(uint32_t frameCount) noexcept
{
    const float* history = m_recentOutputHistorySamples.get();
    float* scratch = m_replacementHistoryScratch.get();
    const uint32_t capacity = m_historyCapacityFrames;
    if (history == nullptr || scratch == nullptr || capacity == 0 || m_historyLengthFrames == 0) {
        return 0;
    }
    const uint32_t Sc = m_channels;
    const uint32_t n = std::min(m_historyLengthFrames, frameCount);
    // `capacity` is added before the subtraction to keep the unsigned value from wrapping. With
    // the write index at 156, n = 256 and a capacity of 1,000, reading starts at slot 900.
    uint32_t slot = (m_historyWriteIndex + capacity - n) % capacity;
    uint32_t copied = 0;
    while (copied < n) {
        const uint32_t run = std::min(n - copied, capacity - slot);
        std::memcpy(scratch + size_t(copied) * Sc, history + size_t(slot) * Sc, size_t(run) * Sc * sizeof(float));
        copied += run;
        slot = (slot + run) % capacity;
    }
    return n;
}

// Works on the copied scratch and the caller's frames, not on the history the callback writes, so
// it needs no render lock.
void MVMiniAudioEngine::blendReplacementFrames(
    float* frames, uint32_t frameCount, uint32_t historyFrames, uint32_t crossfadeFrames) const noexcept
{
    const float* history = m_replacementHistoryScratch.get();
    if (frames == nullptr || frameCount == 0 || crossfadeFrames == 0 || history == nullptr || historyFrames == 0) {
        return;
    }
    const uint32_t Sc = m_channels;
    const uint32_t n = std::min({historyFrames, crossfadeFrames, frameCount});
    // The newest n frames of the copied history, oldest first.
    const float* old = history + size_t(historyFrames - n) * Sc;
    for (uint32_t i = 0; i < n; ++i) {
        // Dividing by n + 1 leaves out both ends, so each blended frame holds some old and some
        // new sound. For n = 3 the middle frame has progress 0.5, shaped to about 0.747, which
        // gives the old sound 0.386 and the new 0.922. The squares of the two gains add up to 1.
        const float p = MVShapedReplacementCrossfadeProgress(float(i + 1) / float(n + 1));
        const double theta = 1.5707963267948966 * double(p);
        const float fadeOut = float(std::cos(theta));
        const float fadeIn = float(std::sin(theta));
        float* frame = frames + size_t(i) * Sc;
        for (uint32_t c = 0; c < Sc; ++c) {
            frame[c] = old[size_t(i) * Sc + c] * fadeOut + frame[c] * fadeIn;
        }
    }
}

// Has to run under the same hold of the render lock as a change to the matrix, or the callback
// would mix with the previous cells. The matrix must exist: it is not tested for null.
void MVMiniAudioEngine::rebuildRoutedCellsLocked() noexcept
{
    const uint32_t Sc = m_channels;
    const uint32_t Dc = m_deviceChannelCount;
    const float* matrix = m_outputRoutingMatrix.get();
    for (uint32_t s = 0; s < Sc; ++s) {
        uint32_t count = 0;
        for (uint32_t d = 0; d < Dc; ++d) {
            const float w = matrix[size_t(s) * Dc + d];
            // Compares magnitudes, so negative weights stay routed. For a 2 × 2 identity matrix
            // each row gets one cell: column 0 at index 0 and column 1 at index 2.
            if (std::fabs(w) > kWeightThreshold) {
                m_routedColumns[size_t(s) * Dc + count] = d;
                m_routedWeights[size_t(s) * Dc + count] = w;
                ++count;
            }
        }
        m_routedCounts[s] = count;
    }
}

void MVMiniAudioEngine::clearLastOutputSamplesLocked() noexcept
{
    if (m_lastOutputSamples) {
        std::fill(m_lastOutputSamples.get(), m_lastOutputSamples.get() + m_deviceChannelCount, 0.0f);
    }
}

void MVMiniAudioEngine::zeroOutputHistory() noexcept
{
    clearLastOutputSamplesLocked();
    // The samples stay in memory; a length of 0 is what keeps the copy from reading them.
    m_historyLengthFrames = 0;
    m_historyWriteIndex = 0;
}

void MVMiniAudioEngine::publishSourceChannelMeterLevelsForFrameCount(uint32_t frameCount) noexcept
{
    if (!m_sourceChannelMeterLevelBits || m_channels == 0) {
        return;
    }
    float* peaks = m_sourceChannelMeterScratchPeaks.get();
    for (uint32_t s = 0; s < m_channels; ++s) {
        const float old = std::bit_cast<float>(m_sourceChannelMeterLevelBits[s].load());
        const float level
            = MVUpdatedSourceChannelMeterLevel(frameCount, m_sampleRate, old, peaks != nullptr ? peaks[s] : 0.0f);
        m_sourceChannelMeterLevelBits[s].store(std::bit_cast<uint32_t>(level));
        if (peaks != nullptr) {
            peaks[s] = 0.0f;
        }
    }
}

// Needs the callback kept out: publishing loads, updates and stores each level, and could
// otherwise put an old one back. The scratch peaks are cleared as well, so that nothing gathered
// earlier shows up later.
void MVMiniAudioEngine::clearSourceChannelMeterLevels() noexcept
{
    if (m_sourceChannelMeterLevelBits) {
        for (uint32_t s = 0; s < m_channels; ++s) {
            m_sourceChannelMeterLevelBits[s].store(std::bit_cast<uint32_t>(0.0f));
        }
    }
    if (m_sourceChannelMeterScratchPeaks) {
        std::fill(m_sourceChannelMeterScratchPeaks.get(), m_sourceChannelMeterScratchPeaks.get() + m_channels, 0.0f);
    }
}
