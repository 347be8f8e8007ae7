/*
 * Plays short stretches of audio that follow a moving scrub position. The public operations hop
 * onto one serial queue, and the mv_ methods ending in Unlocked expect to be on it already, since
 * they touch the shared decoder, engine, stream and caches without locks. Preparing must come
 * before scrubbing, because a scrub without a decoder and engine is ignored. Updates only record a
 * target time and a smoothed velocity; the timer tick turns these into a stream position and rate,
 * then renders blocks until the engine has enough queued. Stopping keeps the decoder and engine
 * for the next scrub, while shutdown drops them.
 */
#include "playback/MVAudioScrubber.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "media/MVFFmpegDecoder.h"
#include "media/MVGainStage.h"
#include "playback/MVAudioPlayerRouting.h"
#include "playback/MVAudioScrubberVelocityCurves.h"

const std::string MVAudioScrubberQueueLabel = "com.morvane.player.scrubber";

namespace {

// Retarget when the target moved by more than this many frames or the rate by more than this.
constexpr double kRetargetFrameThreshold = 8.0;
constexpr double kRetargetRateThreshold = 0.03;
// Above these rates the high cut (and, lower, the transient high cut) runs on every block.
constexpr double kHighCutRate = 1.4;
// At a steady rate of 1.2 only the transient cut runs; at 1.5 both do.
constexpr double kTransientHighCutRate = 1.16;
// Frames the caches must hold beyond the block, for the spline's look-ahead.
constexpr uint32_t kCacheLookAheadFrames = 4;

float clampedUnit(float value)
{
    // NaN is caught first because std::clamp would hand it back unchanged.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

} // namespace

std::shared_ptr<MVAudioScrubber> MVAudioScrubber::create(
    MVAudioScrubberRoutingSpecProvider routingSpecProvider, MVAudioScrubberOptions options)
{
    // Owned by a shared_ptr from the start, because queued blocks and the timer take their weak
    // references from weak_from_this.
    return std::shared_ptr<MVAudioScrubber>(new MVAudioScrubber(std::move(routingSpecProvider), std::move(options)));
}

MVAudioScrubber::MVAudioScrubber(MVAudioScrubberRoutingSpecProvider routingSpecProvider, MVAudioScrubberOptions options)
    : m_queue(MVDispatchQueue::createSerial(MVAudioScrubberQueueLabel))
    , m_routingSpecProvider(std::move(routingSpecProvider))
    , m_options(std::move(options))
{
}

MVAudioScrubber::~MVAudioScrubber()
{
    // Runs on the queue so that it can't overlap a block already there. During destruction
    // weak_from_this yields no owner, so the delayed suspend that stopping schedules does nothing.
    performQueueSync([this] {
        mv_stopPreviewTimerUnlocked();
        mv_shutdownUnlocked();
    });
}

// Queue

void MVAudioScrubber::performQueueSync(const std::function<void()>& block) const
{
    if (!block) {
        return;
    }
    // A serial queue waiting on itself would deadlock, so nested calls run in place. The
    // destructor needs this too, as a queued block may hold the last reference and destroy the
    // scrubber on the queue.
    if (m_queue->isCurrent()) {
        block();
        return;
    }
    m_queue->sync(block);
}

void MVAudioScrubber::performQueueAsync(std::function<void()> block) const
{
    if (!block) {
        return;
    }
    // When already on the queue, the block runs at once, ahead of blocks still waiting, and has
    // finished when this returns.
    if (m_queue->isCurrent()) {
        block();
        return;
    }
    m_queue->async(std::move(block));
}

bool MVAudioScrubber::isOnQueue() const
{
    return m_queue->isCurrent();
}

double MVAudioScrubber::mv_now() const
{
    if (m_options.clock) {
        return m_options.clock();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint32_t MVAudioScrubber::mv_sampleRateUnlocked() const
{
    return m_decoder && m_decoder->outputSampleRate() > 0 ? uint32_t(m_decoder->outputSampleRate()) : 0;
}

double MVAudioScrubber::mv_durationUnlocked() const
{
    return m_decoder ? m_decoder->duration() : 0.0;
}

// Public operations

MVResult<bool> MVAudioScrubber::prepareWithSessionSnapshot(
    const MVAudioScrubberSessionSnapshotPtr& snapshot, float volume)
{
    // False without an error means there was nothing to prepare; whatever an earlier call prepared
    // stays.
    if (!snapshot || !snapshot->URL()) {
        return false;
    }
    std::optional<MVError> error;
    performQueueSync([&] {
        error = mv_ensurePreparedUnlocked(snapshot, volume);
        // A failure ends a running scrub. If only the rerouting of an existing engine failed, that
        // engine and its decoder stay in place.
        if (error) {
            mv_stopUnlocked();
        }
    });
    if (error) {
        return *error;
    }
    return true;
}

void MVAudioScrubber::beginScrubbingAtTime(double time, double normalizedVelocity)
{
    // The weak reference keeps a waiting block from extending the scrubber's life; if the scrubber
    // is gone by then, the request is dropped.
    std::weak_ptr<MVAudioScrubber> weak = weak_from_this();
    performQueueAsync([weak, time, normalizedVelocity] {
        if (auto self = weak.lock()) {
            self->mv_beginScrubbingUnlocked(time, normalizedVelocity);
        }
    });
}

void MVAudioScrubber::updateScrubTime(double time, double normalizedVelocity)
{
    std::weak_ptr<MVAudioScrubber> weak = weak_from_this();
    performQueueAsync([weak, time, normalizedVelocity] {
        if (auto self = weak.lock()) {
            self->mv_updateScrubTimeUnlocked(time, normalizedVelocity);
        }
    });
}

void MVAudioScrubber::stop()
{
    // The caller waits here, so capturing this is enough, and the scrub has ended on return.
    performQueueSync([this] { mv_stopUnlocked(); });
}

void MVAudioScrubber::shutdown()
{
    performQueueSync([this] { mv_shutdownUnlocked(); });
}

void MVAudioScrubber::setVolumeLevel(float volume)
{
    std::weak_ptr<MVAudioScrubber> weak = weak_from_this();
    performQueueAsync([weak, volume] {
        if (auto self = weak.lock()) {
            self->m_volume = clampedUnit(volume);
            // The engine's level depends on velocity as well, so the new volume is combined with
            // the current velocity instead of being set directly.
            self->mv_applyPreviewVolumeUnlocked(self->m_smoothedVelocity);
        }
    });
}

void MVAudioScrubber::setGainUnlocked(bool unlocked, float gainDB)
{
    std::weak_ptr<MVAudioScrubber> weak = weak_from_this();
    performQueueAsync([weak, unlocked, gainDB] {
        if (auto self = weak.lock()) {
            self->m_gainUnlocked = unlocked;
            self->m_gainDB = MVGainControllerClampedDB(gainDB);
            // Without an engine the values are only stored; preparing hands them to the next one.
            if (self->m_engine) {
                self->m_engine->setGainUnlocked(self->m_gainUnlocked, self->m_gainDB);
            }
        }
    });
}

MVAudioScrubberSessionSnapshotPtr MVAudioScrubber::preparedSessionSnapshot() const
{
    MVAudioScrubberSessionSnapshotPtr snapshot;
    performQueueSync([&] { snapshot = m_preparedSessionSnapshot; });
    return snapshot;
}

void MVAudioScrubber::handleRuntimeChangeAction(
    MVMultichannelRuntimeChangeAction action, MVAudioScrubberSessionSnapshotPtr snapshot)
{
    std::weak_ptr<MVAudioScrubber> weak = weak_from_this();
    performQueueAsync([weak, action, snapshot = std::move(snapshot)] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // Stored whatever the action, so that a later prepare with an equal snapshot can reuse the
        // engine. A reload clears it again in the shutdown below, and the next prepare then
        // rebuilds.
        self->m_preparedSessionSnapshot = snapshot;
        const bool wasActive = self->m_sessionActive;
        if (action == MVMultichannelRuntimeChangeActionReload) {
            self->mv_prepareOutputPathForMutationUnlocked();
            self->mv_shutdownUnlocked();
        } else if (action == MVMultichannelRuntimeChangeActionReroute && snapshot) {
            self->mv_prepareOutputPathForMutationUnlocked();
            (void)self->mv_applyRoutingSpecUnlocked(
                self->m_decoder.get(), self->m_engine.get(), snapshot->outputPlan());
            // Output resumes only if a scrub was under way before the change.
            self->mv_finishOutputPathMutationUnlocked(wasActive);
        }
    });
}

MVAudioScrubberStateSnapshot MVAudioScrubber::stateSnapshot() const
{
    MVAudioScrubberStateSnapshot state;
    // One pass on the queue keeps the fields consistent with each other, since no tick can run
    // between two reads.
    performQueueSync([&] {
        state.hasDecoder = m_decoder != nullptr;
        state.hasEngine = m_engine != nullptr;
        state.sessionActive = m_sessionActive;
        state.previewDirty = m_previewDirty;
        state.previewTimerRunning = m_previewTimerActive;
        state.pendingTargetTime = m_pendingTargetTime;
        state.smoothedVelocity = m_smoothedVelocity;
        state.volume = m_volume;
        state.gainUnlocked = m_gainUnlocked;
        state.gainDB = m_gainDB;
        state.streamSourceFrame = m_stream.sourceFrame();
        state.streamRate = m_stream.rate();
        state.pendingStreamSourceFrame = m_stream.pendingSourceFrame();
        state.pendingStreamRate = m_stream.pendingRate();
        state.crossfadeSourceFrame = m_stream.crossfadeSourceFrame();
        state.crossfadeRate = m_stream.crossfadeRate();
        state.crossfadeRemainingFrames = m_stream.crossfadeRemainingFrames();
        state.crossfadeTotalFrames = m_stream.crossfadeTotalFrames();
        state.streamInitialized = m_stream.isInitialized();
        state.needsStreamFadeIn = m_stream.needsFadeIn();
        state.sourceCacheStartFrame = m_sourceCache.startFrame();
        state.sourceCacheFrameCount = m_sourceCache.frameCount();
        state.secondarySourceCacheStartFrame = m_secondarySourceCache.startFrame();
        state.secondarySourceCacheFrameCount = m_secondarySourceCache.frameCount();
        state.lowpassStateChannelCount = m_highCut.channelCount();
        state.buildCount = m_buildCount;
    });
    return state;
}

// Preparation

std::optional<MVError> MVAudioScrubber::mv_ensurePreparedUnlocked(
    const MVAudioScrubberSessionSnapshotPtr& snapshot, float volume)
{
    m_volume = clampedUnit(volume);
    const MVAudioOutputPlan plan = snapshot->outputPlan();
    // Read before the shutdown below, which clears the flag.
    const bool wasActive = m_sessionActive;

    // An engine whose sound server went away is rebuilt on whatever server answers now.
    if (m_decoder && m_engine && !m_engine->isOutputLost()
        && MVAudioScrubberSessionSnapshotsEqual(m_preparedSessionSnapshot.get(), snapshot.get())) {
        // Reuse path: the caches and a running scrub stay as they are, and only volume, gain and
        // routing are applied again.
        m_engine->setVolumeLevel(m_volume);
        m_engine->setGainUnlocked(m_gainUnlocked, m_gainDB);
        return mv_applyRoutingSpecUnlocked(m_decoder.get(), m_engine.get(), plan);
    }

    // The old output is prepared while its engine still exists. The shutdown then drops engine and
    // decoder, so an error after this point leaves nothing prepared.
    mv_prepareOutputPathForMutationUnlocked();
    mv_shutdownUnlocked();

    MVResult<std::unique_ptr<MVFFmpegDecoder>> decoder
        = MVFFmpegDecoder::create(*snapshot->URL(), snapshot->decodeContract());
    if (!decoder) {
        return decoder.error();
    }
    const int32_t channels = std::max<int32_t>(decoder.value()->outputChannels(), 0);
    const uint32_t sampleRate = uint32_t(std::max<int32_t>(decoder.value()->outputSampleRate(), 0));
    MVResult<std::unique_ptr<MVMiniAudioEngine>> engine = MVMiniAudioEngine::create(uint32_t(channels), sampleRate,
        kEngineBufferSeconds, &decoder.value()->outputChannelRoleKeys(), m_options.engineOptions);
    if (!engine) {
        return engine.error();
    }
    // Decoder and engine are still locals here, so a routing failure shuts the new engine down and
    // leaves the members empty.
    if (std::optional<MVError> error = mv_applyRoutingSpecUnlocked(decoder.value().get(), engine.value().get(), plan)) {
        engine.value()->shutdown();
        return error;
    }
    engine.value()->setVolumeLevel(m_volume);
    engine.value()->setGainUnlocked(m_gainUnlocked, m_gainDB);
    m_decoder = std::move(decoder.value());
    m_engine = std::move(engine.value());
    m_preparedSessionSnapshot = snapshot;
    m_highCut.resize(uint32_t(channels));
    // Sized for the largest block, with one float per channel and frame; the append step refuses a
    // block that would not fit.
    m_previewBlock.assign(size_t(MVScrubPreviewBlockFrameCount) * std::max<uint32_t>(m_engine->channels(), 1), 0.0f);
    ++m_buildCount;
    mv_resetTransitionStateUnlocked();
    mv_finishOutputPathMutationUnlocked(wasActive);
    return std::nullopt;
}

std::optional<MVError> MVAudioScrubber::mv_applyRoutingSpecUnlocked(
    MVFFmpegDecoder* decoder, MVMiniAudioEngine* engine, const MVAudioOutputPlan& plan)
{
    if (!decoder || !engine || !m_routingSpecProvider) {
        return std::nullopt;
    }
    const uint32_t sourceChannels = uint32_t(std::max<int32_t>(decoder->outputChannels(), 0));
    MVResult<MVAudioRoutingSpecPtr> spec = m_routingSpecProvider(decoder->outputChannelRoleKeys(), sourceChannels,
        engine->deviceChannelRoleKeys(), engine->deviceChannelCount(), plan);
    if (!spec) {
        return spec.error();
    }
    // A provider can succeed and still hand back a null spec, which is turned into an error here.
    if (!spec.value()) {
        return MVError::posix(12, MVAudioRoutingSpecCreationFailedText);
    }
    // Reached only with a spec in hand, so after a failure the engine's earlier routing is
    // untouched.
    engine->applyRoutingSpec(spec.value().get());
    return std::nullopt;
}

// Scrubbing

void MVAudioScrubber::mv_beginScrubbingUnlocked(double time, double velocity)
{
    if (!m_decoder || !m_engine) {
        return;
    }
    const uint32_t sampleRate = mv_sampleRateUnlocked();
    const double t = MVClampScrubTime(time, mv_durationUnlocked());
    mv_resetTransitionStateUnlocked();
    m_smoothedVelocity = MVClampedScrubVelocity(velocity);
    m_sessionActive = true;
    m_previewDirty = true;
    m_pendingTargetTime = t;
    m_lastInputTimestamp = mv_now();
    // The stream is emptied first; the fade-in request and the new target belong to the fresh
    // stream and are set after it.
    m_stream.reset();
    m_stream.setNeedsFadeIn(true);
    m_stream.setPending(t * double(sampleRate), MVScrubStreamRateForVelocity(m_smoothedVelocity, false));
    m_engine->reset();
    // At 48000 Hz a start at 2.5 s gives base frame 120000.
    m_engine->setPlaybackBaseFramePosition(uint64_t(std::llround(t * double(sampleRate))));
    mv_applyPreviewVolumeUnlocked(m_smoothedVelocity);
    mv_startPreviewTimerUnlocked();
    // The first tick runs right here, so sound is queued without waiting for the timer, even when
    // the options switch the timer off.
    handlePreviewTimerTick();
}

void MVAudioScrubber::mv_updateScrubTimeUnlocked(double time, double velocity)
{
    if (!m_sessionActive || !m_decoder) {
        return;
    }
    m_pendingTargetTime = MVClampScrubTime(time, mv_durationUnlocked());
    // A weighted average damps jumpy input: from 1.0, a clamped input of 2.0 gives 0.64 + 0.72 =
    // 1.36.
    m_smoothedVelocity = 0.64 * m_smoothedVelocity + 0.36 * MVClampedScrubVelocity(velocity);
    m_lastInputTimestamp = mv_now();
    // Nothing is rendered here, so several updates between two ticks collapse into the latest
    // target.
    m_previewDirty = true;
}

void MVAudioScrubber::handlePreviewTimerTick()
{
    if (!m_sessionActive || !m_decoder || !m_engine) {
        return;
    }
    const double sampleRate = double(mv_sampleRateUnlocked());
    // Idle time counts from the last begin or update, not from the last tick.
    const bool idle = mv_now() - m_lastInputTimestamp >= kIdleAfterSeconds;
    const double rate = MVScrubStreamRateForVelocity(m_smoothedVelocity, idle);
    double targetFrame = MVClampScrubTime(m_pendingTargetTime, mv_durationUnlocked()) * sampleRate;
    if (idle && m_stream.isInitialized()) {
        // Holding still: the preview plays on at normal speed from where it is.
        targetFrame = m_stream.currentSourceFrame();
    }
    m_stream.setPending(targetFrame, rate);
    if (!m_stream.isInitialized()) {
        // A fresh stream is marked dirty, so the retarget below runs for it too and then clears
        // the flag.
        m_stream.start(targetFrame, rate);
        m_previewDirty = true;
    }
    // Small drifts are left alone, since each retarget asks for a crossfade: 5 frames or 0.02 of
    // rate change nothing, 9 frames or 0.05 do.
    if (m_previewDirty || std::fabs(m_stream.currentSourceFrame() - targetFrame) > kRetargetFrameThreshold
        || std::fabs(m_stream.currentRate() - rate) > kRetargetRateThreshold) {
        mv_beginRetargetCrossfadeUnlocked(targetFrame, rate);
        m_previewDirty = false;
    }
    // Runs whether or not the stream was retargeted, because the output keeps draining what is
    // queued.
    mv_maintainPreviewStreamUnlocked();
}

// Moves the stream by a crossfade instead of a jump. While it lasts, the append step has to fill a
// second cache for the crossfade's own position.
void MVAudioScrubber::mv_beginRetargetCrossfadeUnlocked(double sourceFrame, double rate)
{
    const uint32_t sampleRate = mv_sampleRateUnlocked();
    m_stream.retarget(sourceFrame, rate, MVScrubTotalSourceFrames(mv_durationUnlocked(), sampleRate),
        MVScrubRetargetCrossfadeFrameCount(sampleRate));
}

void MVAudioScrubber::mv_maintainPreviewStreamUnlocked()
{
    if (!m_decoder || !m_engine || !m_sessionActive || !m_stream.isInitialized()) {
        return;
    }
    const uint64_t target = MVScrubQueuedPreviewTargetFrameCount(mv_sampleRateUnlocked());
    // The fill level is read again each round because the output drains it while this loop adds.
    // With 300 frames missing and 200 writable, a round adds at most 200.
    for (uint64_t buffered = m_engine->bufferedFrames(); buffered < target; buffered = m_engine->bufferedFrames()) {
        const uint64_t writable = m_engine->writableFrames();
        if (writable == 0) {
            break;
        }
        const uint32_t n = uint32_t(std::min<uint64_t>({writable, target - buffered, MVScrubPreviewBlockFrameCount}));
        // A failed append has to end the loop, or the unchanged fill level would keep it going.
        if (n == 0 || !mv_appendContinuousPreviewFramesUnlocked(n)) {
            break;
        }
    }
    (void)m_engine->start();
}

bool MVAudioScrubber::mv_appendContinuousPreviewFramesUnlocked(uint32_t frameCount)
{
    if (!m_decoder || !m_engine || frameCount == 0 || !m_stream.isInitialized()) {
        return false;
    }
    const uint32_t sampleRate = mv_sampleRateUnlocked();
    const uint32_t channels = m_engine->channels();
    const uint32_t n = std::min(frameCount, MVScrubPreviewBlockFrameCount);
    if (m_previewBlock.size() < size_t(n) * channels) {
        return false;
    }
    const double total = MVScrubTotalSourceFrames(mv_durationUnlocked(), sampleRate);
    // The caches are filled before anything is rendered, so a failure here queues no partial
    // block.
    if (!m_sourceCache.ensure(m_decoder.get(), m_stream.sourceFrame(), m_stream.rate(), n + kCacheLookAheadFrames)) {
        return false;
    }
    if (m_stream.isCrossfading()
        && !m_secondarySourceCache.ensure(
            m_decoder.get(), m_stream.crossfadeSourceFrame(), m_stream.crossfadeRate(), n + kCacheLookAheadFrames)) {
        return false;
    }
    const bool crossfading = m_stream.isCrossfading();
    // The pending rate counts too, so the cuts already apply while a faster rate is waiting.
    // Absolute values treat reverse like forward.
    const double fastest = std::max(std::fabs(m_stream.rate()), std::fabs(m_stream.pendingRate()));
    const bool highCut = crossfading || fastest >= kHighCutRate;
    const bool transient = m_stream.needsFadeIn() || crossfading || fastest >= kTransientHighCutRate;

    float* block = m_previewBlock.data();
    m_stream.render(block, n, channels, total, m_sourceCache, m_secondarySourceCache);
    if (m_stream.needsFadeIn()) {
        MVApplyScrubPreviewSafetyFadeIn(block, n, channels, sampleRate);
        // Cleared after one block, so only the first block of a scrub gets the fade.
        m_stream.setNeedsFadeIn(false);
    }
    // Below the high-cut rate and outside a crossfade, velocity counts as zero for both the volume
    // and the transient cut.
    const double velocity = highCut ? m_smoothedVelocity : 0.0;
    mv_applyPreviewVolumeUnlocked(velocity);
    if (highCut) {
        m_highCut.apply(block, n, channels, sampleRate, velocity);
    }
    if (transient) {
        MVApplyScrubTransientHighCut(block, n, channels, sampleRate, velocity);
    }
    m_engine->enqueuePCMFrames(block, n);
    return true;
}

// The requested level stays in m_volume and the engine gets a value derived from it, so repeated
// calls don't compound.
void MVAudioScrubber::mv_applyPreviewVolumeUnlocked(double velocity)
{
    if (m_engine) {
        m_engine->setVolumeLevel(MVScrubEffectivePreviewVolume(m_volume, velocity));
    }
}

// Stop, shutdown, output-path changes

void MVAudioScrubber::mv_resetTransitionStateUnlocked()
{
    // Cached audio and filter history belong to the old position or decoder and must not carry
    // over into the next scrub.
    m_sourceCache.clear();
    m_secondarySourceCache.clear();
    m_highCut.reset();
}

void MVAudioScrubber::mv_stopUnlocked()
{
    // Cleared first, as ticks and the delayed suspend below both test this flag.
    m_sessionActive = false;
    m_previewDirty = false;
    m_pendingTargetTime = 0;
    m_smoothedVelocity = 0;
    m_lastInputTimestamp = 0;
    mv_resetTransitionStateUnlocked();
    m_stream.reset();
    mv_stopPreviewTimerUnlocked();
    if (m_engine) {
        m_engine->pause();
        m_engine->reset();
        // Once its gate has closed the preview's output sleeps until the next scrub; the wait
        // for that runs later on this queue, never in the caller's stop.
        std::weak_ptr<MVAudioScrubber> weak = weak_from_this();
        // A scrub begun within the delay sets the session flag again, and the check then leaves
        // its output awake.
        m_queue->after(kEngineSuspendDelaySeconds, [weak] {
            if (auto self = weak.lock(); self && !self->m_sessionActive && self->m_engine) {
                self->m_engine->suspendOutputWhenSilent(0);
            }
        });
    }
}

void MVAudioScrubber::mv_shutdownUnlocked()
{
    // Stopping comes first because it still pauses and resets the engine that is dropped below.
    mv_stopUnlocked();
    if (m_engine) {
        m_engine->shutdown();
    }
    m_engine.reset();
    m_decoder.reset();
    m_preparedSessionSnapshot.reset();
}

// Has to run before the routing or the engine changes, while the old path can still play.
void MVAudioScrubber::mv_prepareOutputPathForMutationUnlocked()
{
    if (!m_engine) {
        return;
    }
    if (m_sessionActive) {
        // Material for the fade-out.
        mv_maintainPreviewStreamUnlocked();
    }
    m_engine->prepareForOutputTopologyChange();
}

// After a rebuild this reaches the new engine. Resuming output does not revive the scrub session;
// that takes a new begin.
void MVAudioScrubber::mv_finishOutputPathMutationUnlocked(bool resumeOutput)
{
    if (m_engine) {
        m_engine->finishOutputTopologyChangeResumingOutput(resumeOutput);
    }
}

void MVAudioScrubber::mv_startPreviewTimerUnlocked()
{
    // Set even when the options switch the timer off, so the flag doesn't prove that a timer
    // object exists.
    m_previewTimerActive = true;
    // A timer left from an earlier begin keeps running, so repeated begins don't add a second one.
    if (m_previewTimer || !m_options.runsPreviewTimer) {
        return;
    }
    // The scrubber owns the timer, so a strong capture would keep both alive.
    std::weak_ptr<MVAudioScrubber> weak = weak_from_this();
    m_previewTimer = std::make_unique<MVDispatchTimer>(m_queue, kPreviewTimerInterval, kPreviewTimerLeeway, [weak] {
        if (auto self = weak.lock()) {
            self->handlePreviewTimerTick();
        }
    });
    m_previewTimer->resume(0);
}

void MVAudioScrubber::mv_stopPreviewTimerUnlocked()
{
    m_previewTimerActive = false;
    // The object is dropped as well as cancelled, so that the next start builds a new timer
    // instead of finding a dead one.
    if (m_previewTimer) {
        m_previewTimer->cancel();
        m_previewTimer.reset();
    }
}
