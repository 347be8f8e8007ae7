/*
 * Builds the player, tears it down, answers reads of its values from other threads and runs the
 * periodic decode step. Construction comes in two stages: the constructor makes the queues and the
 * pipeline, then `start` adds the timer, observers and queued blocks, which need an owned object
 * to refer to. While the state is playing, each timer tick pumps the pipeline on the decode queue,
 * and a failure or the end of the media travels back through the status object. Volume and gain
 * changes go the other way, from the caller to the engine by way of that queue. Session, position
 * and clock source are shared as atomically replaced values.
 */
#include "playback/MVAudioPlayer.h"

#include <algorithm>
#include <cmath>

#include "foundation/MVPlaybackControlPreferences.h"
#include "foundation/MVStartupProfiler.h"
#include "platform/MVNotificationCenter.h"
#include "playback/MVAudioOutputPlan.h"
#include "playback/MVEngineVideoClockFrameSource.h"
#include "playback/MVMiniAudioEngine.h"
#include "playback/MVVideoPresentationHost.h"

const std::string MVAudioPlayerVolumeDidChangeNotification = "MVAudioPlayerVolumeDidChangeNotification";
const std::string MVAudioPlayerDidSeekNotification = "MVAudioPlayerDidSeekNotification";
const std::string MVAudioPlayerOutputTopologyDidChangeNotification = "MVAudioPlayerOutputTopologyDidChangeNotification";
const std::string MVAudioPlayerInvalidURLText = "音频文件 URL 无效。";
const std::string MVAudioPlayerReleasedText = "播放器实例已释放。";

namespace {

constexpr double kDecodeTimerIntervalSeconds = 0.020;
constexpr double kDecodeTimerLeewaySeconds = 0.005;
constexpr float kVolumeEpsilon = 0.0001f;

std::atomic<uint32_t> gLiveInstances{0};

} // namespace

std::shared_ptr<MVAudioPlayer> MVAudioPlayer::create()
{
    return create(MVAudioPlayerConfiguration());
}

std::shared_ptr<MVAudioPlayer> MVAudioPlayer::create(MVAudioPlayerConfiguration configuration)
{
    // The constructor is private, so `make_shared` cannot be used here. `start` has to wait until
    // the shared pointer owns the object, because `weak_from_this` yields an empty pointer during
    // construction and the timer would then never reach the player.
    std::shared_ptr<MVAudioPlayer> player(new MVAudioPlayer(std::move(configuration)));
    player->start();
    return player;
}

// The status object's callback reads the session field, which is declared after `m_status`, so it
// must not run while the members are still being initialised. The pipeline is built in the body
// for the same reason: its environment refers to members such as the meters and the gain
// controller.
MVAudioPlayer::MVAudioPlayer(MVAudioPlayerConfiguration configuration)
    : m_configuration(std::move(configuration))
    , m_decodeQueue(MVDispatchQueue::createSerial("com.morvane.player.decode"))
    , m_openQueue(MVDispatchQueue::createSerial("com.morvane.player.open"))
    , m_status(this, [this] { return currentURL().has_value(); })
{
    gLiveInstances.fetch_add(1);
    m_volume.store(std::clamp(MVResolvedLaunchVolumeGain(), 0.0f, 1.0f));
    m_pipeline = std::make_unique<MVAudioPlayerPipeline>(makePipelineEnvironment());
}

MVAudioPlayerPipeline::Environment MVAudioPlayer::makePipelineEnvironment()
{
    // The pipeline lives and dies inside the player: plain `this` captures cannot dangle.
    MVAudioPlayerPipeline::Environment environment;
    environment.engineOptions = m_configuration.engineOptions;
    environment.decoderFactory = m_configuration.decoderFactory;
    // Volume and gain are handed over as functions, not values. A change made while no engine
    // exists reaches no engine through the setters, but the pipeline can still read the current
    // level here when it needs it.
    environment.volume = [this] { return m_volume.load(); };
    environment.gain = [this] { return gainStateSnapshot(); };
    environment.setPlaybackTime = [this](double seconds) { setPlaybackTimeSnapshot(seconds); };
    environment.currentTime = [this] { return currentTime(); };
    environment.clockEngineDidChange
        = [this](const MVMiniAudioEngine* engine) { engineDidChangeForVideoClock(engine); };
    environment.meters = &m_meters;
    environment.outputLost = [this] { outputLostOffMainThread(); };
    return environment;
}

void MVAudioPlayer::start()
{
    // The video host comes first because the state observer and the engine-change callback both
    // look at `m_videoHost`, and the latter can be reached from the decode queue once blocks are
    // queued there.
    createVideoHost();
    // The timer holds the player weakly: it never keeps a player alive on its own.
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    m_decodeTimer = std::make_unique<MVDispatchTimer>(
        m_decodeQueue, kDecodeTimerIntervalSeconds, kDecodeTimerLeewaySeconds, [weakSelf] {
            if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
                self->handleDecodeTimerTickOnDecodeQueue();
            }
        });
    // The first tick comes without delay; if the player is not playing by then, that tick puts the
    // timer to sleep.
    m_decodeTimer->resume(0);
    // The timer sleeps while nothing plays (its tick suspends it); playing wakes it at once.
    m_status.setStateSnapshotObserver([weakSelf](MVAudioPlayerState state) {
        if (state != MVAudioPlayerStatePlaying) {
            return;
        }
        if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock(); self && self->m_decodeTimer) {
            self->m_decodeTimer->resume(0);
            if (self->m_videoHost) {
                self->m_videoHost->wakeTimer();
            }
        }
    });
    createLiveScrubPreview();

    // Stored before the prewarm is queued, since that block publishes a device of its own from the
    // decode queue and a later store here could replace it with an older one.
    m_currentPlaybackOutputDeviceSnapshot.store(MVCopyCurrentPlaybackOutputDevice());
    MVEnsurePlaybackOutputDeviceChangeNotificationsRegistered();
    // The default engine is built off the caller's thread, so that a stereo 48 kHz file opens
    // without opening the audio device on its path.
    // The block does not keep the player alive (a player released at once goes at once): the
    // destructor clears the flag and then waits for the decode queue, so the player outlives
    // any run of this block that saw the flag set.
    m_decodeQueue->async([this, alive = m_alive] {
        if (alive->load()) {
            prewarmDefaultEngineOnDecodeQueue();
        }
    });
    // Run-time routing follows the routing preferences and the output device by observing
    // their notifications; that observation is registered here by the re-routing code.
    registerRuntimeChangeObservers();
}

MVAudioPlayer::~MVAudioPlayer()
{
    m_alive->store(false);
    gLiveInstances.fetch_sub(1);
    if (m_decodeTimer) {
        m_decodeTimer->cancel();
    }
    // The decoder and the engine are the decode queue's: let them go there.
    performDecodeQueueSync([this] {
        shutdownOnDecodeQueue();
        m_pipeline.reset();
    });
    m_runtimeSessionState.store(nullptr);
}

uint32_t MVAudioPlayer::liveInstanceCount()
{
    return gLiveInstances.load();
}

MVAudioPlayerState MVAudioPlayer::state() const
{
    return m_status.state();
}

std::string MVAudioPlayer::statusMessage() const
{
    if (isAwaitingOutput()) {
        // The state stays playing or paused meanwhile; what is heard is nothing.
        return MVAudioPlayerLocalizedStatusMessage(m_status.state() == MVAudioPlayerStatePlaying
                ? MVAudioPlayerStatusMessage::AwaitingOutput
                : MVAudioPlayerStatusMessage::OutputLost);
    }
    return m_status.statusMessage();
}

std::shared_ptr<MVAudioPlayerDelegate> MVAudioPlayer::delegate() const
{
    return m_status.delegate();
}

void MVAudioPlayer::setDelegate(std::weak_ptr<MVAudioPlayerDelegate> delegate)
{
    m_status.setDelegate(std::move(delegate));
}

void MVAudioPlayer::reloadLocalizedStatusMessage()
{
    m_status.reloadLocalizedStatusMessage();
}

MVAudioPlayerState MVAudioPlayer::stateSnapshot() const
{
    return m_status.stateSnapshot();
}

// The session is loaded once, so the null check and the limit concern the same file even if
// another thread swaps it meanwhile. With a stored time of 185.2 and a duration of 184.0 the
// result is 184.0; a duration of 0 sets no limit and gives 185.2.
double MVAudioPlayer::currentTime() const
{
    std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session = runtimeSessionState();
    if (!session) {
        return 0;
    }
    const double time = playbackTimeSnapshot();
    const double limit = session->duration();
    return limit > 0 ? std::min(time, limit) : time;
}

std::optional<MVURL> MVAudioPlayer::currentURL() const
{
    std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session = runtimeSessionState();
    if (!session) {
        return std::nullopt;
    }
    return session->mediaURL();
}

double MVAudioPlayer::duration() const
{
    std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session = runtimeSessionState();
    return session ? session->duration() : 0;
}

std::string MVAudioPlayer::displayName() const
{
    std::shared_ptr<const MVAudioPlayerRuntimeSessionState> session = runtimeSessionState();
    return session ? session->displayName() : std::string();
}

float MVAudioPlayer::volume() const
{
    return m_volume.load();
}

MVGainControllerState MVAudioPlayer::gainStateSnapshot() const
{
    return m_gainController.stateSnapshot();
}

bool MVAudioPlayer::isGainUnlocked() const
{
    return m_gainController.isUnlocked();
}

float MVAudioPlayer::gainDB() const
{
    return m_gainController.gainDB();
}

void MVAudioPlayer::setVolumeLevel(float volume)
{
    // NaN counts as silence rather than poisoning the level.
    const float level = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    // The comparison is with the last accepted level, so small steps add up instead of being lost.
    // From 0.5, a request for 0.50006 is ignored, but 0.50012 after it differs from 0.5 by 0.00012
    // and is taken.
    if (std::fabs(m_volume.load() - level) <= kVolumeEpsilon) {
        return;
    }
    m_volume.store(level);
    if (m_liveScrubPreview) {
        m_liveScrubPreview->setVolumeLevel(level);
    }
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    m_decodeQueue->async([weakSelf] {
        if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
            if (MVMiniAudioEngine* engine = self->m_pipeline->engine()) {
                // The level is read when the block runs, not when it was queued, so after several
                // quick changes each waiting block applies the newest level.
                engine->setVolumeLevel(self->m_volume.load());
            }
        }
    });
    MVDispatchQueue::main()->async([weakSelf] {
        if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
            MVNotificationCenter::defaultCenter().post(MVAudioPlayerVolumeDidChangeNotification, {}, self.get());
        }
    });
}

void MVAudioPlayer::setGainUnlocked(bool unlocked, float gainDB)
{
    m_gainController.setUnlocked(unlocked, gainDB);
    // Read back from the controller so that the scrubber and the engine receive the state it
    // actually holds, not the raw arguments. The engine's block carries this copy, and the serial
    // queue applies successive copies in the order they were queued.
    const MVGainControllerState gain = gainStateSnapshot();
    if (m_liveScrubPreview) {
        m_liveScrubPreview->setGainUnlocked(gain.unlocked, gain.gainDB);
    }
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    m_decodeQueue->async([weakSelf, gain] {
        if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
            if (MVMiniAudioEngine* engine = self->m_pipeline->engine()) {
                engine->setGainUnlocked(gain.unlocked, gain.gainDB);
            }
        }
    });
}

void MVAudioPlayer::setGainUnlocked(bool unlocked)
{
    setGainUnlocked(unlocked, gainDB());
}

void MVAudioPlayer::setGainDB(float gainDB)
{
    setGainUnlocked(isGainUnlocked(), gainDB);
}

// Raising the generation makes updates already on their way to the main queue stale, such as a
// "finished" from the position being left. Each call must be paired with
// `endExclusiveDecodeMutation` for the same reason, or the pump stays idle.
void MVAudioPlayer::beginExclusiveDecodeMutation(HoldReason reason)
{
    m_status.invalidatePendingAsyncStateUpdates();
    m_decodeTimerHolds.acquire(reason);
}

void MVAudioPlayer::endExclusiveDecodeMutation(HoldReason reason)
{
    // A tick that passed its hold check just before the hold was taken can still dispatch an
    // update under the generation `beginExclusiveDecodeMutation` raised. The second raise, made
    // before the hold is released, drops that one too.
    m_status.invalidatePendingAsyncStateUpdates();
    m_decodeTimerHolds.release(reason);
}

bool MVAudioPlayer::isDecodeTimerWorkSuppressed() const
{
    return m_decodeTimerHolds.isHeld();
}

void MVAudioPlayer::handleDecodeTimerTickOnDecodeQueue()
{
    // The pump runs only while playing. Not playing, the timer goes to sleep; a state change to
    // playing after the suspension resumes it, and one before it is seen by the second look.
    if (stateSnapshot() != MVAudioPlayerStatePlaying) {
        m_decodeTimer->suspend();
        if (stateSnapshot() == MVAudioPlayerStatePlaying) {
            m_decodeTimer->resume(0);
        }
        return;
    }
    // A hold only skips the work and leaves the timer running, so decoding resumes with the next
    // tick after the release and nobody has to wake it.
    if (isDecodeTimerWorkSuppressed()) {
        return;
    }
    const MVAudioPlayerPipeline::PumpResult result = m_pipeline->pump();
    if (result.kind == MVAudioPlayerPipeline::PumpResult::Failed) {
        std::string message = result.failureMessage;
        if (message.empty()) {
            message = MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::DecodingFailed);
        }
        // Must be read before the shutdown, which clears the session; afterwards the answer would
        // be false and the failure would be reported without a metadata change.
        const bool hadMedia = hasLoadedMediaState();
        shutdownOnDecodeQueue();
        dispatchAsyncFatalFailure(message, m_status.currentAsyncStateGeneration(), hadMedia);
    } else if (result.kind == MVAudioPlayerPipeline::PumpResult::ReachedEnd) {
        // The snapshot changes here at once, while the delegate hears of it later on the main
        // queue. The next tick therefore sees a state other than playing and suspends the timer
        // instead of pumping past the end.
        m_status.setStateSnapshot(MVAudioPlayerStateFinished);
        m_status.dispatchAsyncStateUpdate(MVAudioPlayerStateFinished,
            MVAudioPlayerLocalizedStatusMessage(MVAudioPlayerStatusMessage::Finished),
            m_status.currentAsyncStateGeneration());
    }
}

void MVAudioPlayer::shutdownOnDecodeQueue()
{
    m_pipeline->shutdown();
    // From here on `currentTime` and `duration` return 0 and `currentURL` returns nothing,
    // whatever position is still stored.
    setRuntimeSessionState(nullptr);
}

void MVAudioPlayer::prewarmDefaultEngineOnDecodeQueue()
{
    MVPlaybackOutputDevicePtr device;
    // A device is published only when the call reports success, and with `false`, so no change
    // notification goes out for it.
    if (m_pipeline->prewarmDefaultEngineIfNeeded(&device)) {
        publishCurrentPlaybackOutputDeviceSnapshot(device, false);
    }
}

void MVAudioPlayer::resetLoadedMediaState()
{
    m_meters.clearSourceChannelMeterLevelsSnapshot();
    // The smoothed reactive values belong to the decode queue: clear them there.
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    // Off the decode queue this only queues the clearing, so the reactive values may outlast this
    // call for a moment although the session is already gone when it returns.
    performDecodeQueueAsync([weakSelf] {
        if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
            self->m_pipeline->clearAudioReactiveSnapshot();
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
    return !session->mediaURL().absoluteString().empty() || session->duration() > 0 || !session->displayName().empty();
}

bool MVAudioPlayer::isOnDecodeQueue() const
{
    return m_decodeQueue->isCurrent();
}

void MVAudioPlayer::performDecodeQueueSync(const std::function<void()>& block)
{
    if (!block) {
        return;
    }
    // Waiting on a serial queue from one of its own blocks would never end, hence the inline run.
    if (isOnDecodeQueue()) {
        block();
        return;
    }
    m_decodeQueue->sync(block);
}

void MVAudioPlayer::performDecodeQueueAsync(std::function<void()> block)
{
    if (!block) {
        return;
    }
    // Called from the decode queue, the block finishes before this returns and ahead of blocks
    // already waiting. Callers must not count on it running later.
    if (isOnDecodeQueue()) {
        block();
        return;
    }
    m_decodeQueue->async(std::move(block));
}

void MVAudioPlayer::setPlaybackTimeSnapshot(double seconds)
{
    const double stored = seconds > 0 ? seconds : 0.0;
    // The double is kept as its bits in a 64-bit atomic, which readers on other threads load
    // whole. `playbackTimeSnapshot` reverses the conversion, so the two must change together.
    m_playbackTimeSnapshotBits.store(MVDoubleBitsForValue(stored));
}

double MVAudioPlayer::playbackTimeSnapshot() const
{
    return MVDoubleValueForBits(m_playbackTimeSnapshotBits.load());
}

std::shared_ptr<const MVAudioPlayerRuntimeSessionState> MVAudioPlayer::runtimeSessionState() const
{
    // The returned pointer keeps its session alive even if another thread replaces it. Callers
    // needing several values should take them from one such copy, as separate calls may straddle a
    // change of file.
    return m_runtimeSessionState.load();
}

void MVAudioPlayer::setRuntimeSessionState(std::shared_ptr<const MVAudioPlayerRuntimeSessionState> state)
{
    m_runtimeSessionState.store(std::move(state));
}

std::shared_ptr<const MVVideoClockFrameSource> MVAudioPlayer::videoClockFrameSource() const
{
    return m_videoClockFrameSource.load();
}

void MVAudioPlayer::engineDidChangeForVideoClock(const MVMiniAudioEngine* engine)
{
    // The clock gets the engine's played-frame counter only, never the engine itself.
    std::shared_ptr<const MVVideoClockFrameSource> source = engine
        ? std::make_shared<MVEngineVideoClockFrameSource>(engine->playedFrameCounter(), engine->sampleRate())
        : nullptr;
    if (m_videoHost) {
        m_videoHost->setClockFrameSource(source);
    }
    // The move comes last because it empties `source`; the host has to get its copy before that.
    // Without an engine both receive null.
    m_videoClockFrameSource.store(std::move(source));
}

void MVAudioPlayer::scheduleFirstAudibleOutputProfiling(
    double playRequestStartMilliseconds, double pipelineStartMilliseconds)
{
    if (!MVStartupProfilerEnabled()) {
        return;
    }
    // `fetch_add` returns the old value, so adding 1 gives the number now stored: the first play
    // gets token 1. A second play stores 2, and the poll still carrying 1 stops at its next run.
    const uint32_t token = m_firstAudibleOutputProfileToken.fetch_add(1) + 1;
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    MVDispatchQueue::main()->after(0.002, [weakSelf, token, playRequestStartMilliseconds, pipelineStartMilliseconds] {
        if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
            self->pollFirstAudibleOutputProfiling(token, playRequestStartMilliseconds, pipelineStartMilliseconds);
        }
    });
}

void MVAudioPlayer::pollFirstAudibleOutputProfiling(
    uint32_t token, double playRequestStartMilliseconds, double pipelineStartMilliseconds)
{
    if (m_firstAudibleOutputProfileToken.load() != token) {
        return; // a newer play took over
    }
    double seconds = -1.0;
    bool awaiting = false;
    // Polls are scheduled on the main queue, and this makes them wait for whatever the decode
    // queue is doing. Without an engine the defaults stay, -1 and false, and polling ends below.
    performDecodeQueueSync([&] {
        if (const MVMiniAudioEngine* engine = m_pipeline->engine()) {
            seconds = engine->debugLastStartToFirstAudibleOutputSeconds();
            awaiting = engine->debugAwaitingFirstAudibleOutput();
        }
    });
    if (seconds >= 0) {
        // The engine's seconds are turned into milliseconds on the profiler's time line: 0.035 s
        // after a play requested at 1200 ms ends at 1235 ms. A negative pipeline start leaves out
        // the second record.
        const double end = seconds * 1000.0 + playRequestStartMilliseconds;
        MVStartupProfilerRecordDuration("MVAudioPlayer.playToFirstAudibleOutput", playRequestStartMilliseconds, end);
        if (pipelineStartMilliseconds >= 0) {
            MVStartupProfilerRecordDuration(
                "MVColdOpen.audioPipeline.openURLToFirstAudibleOutput", pipelineStartMilliseconds, end);
        }
        return;
    }
    // Polling goes on every 2 ms only while the engine still expects its first audible frame, and
    // for less than 2 seconds after the play request, so a silent opening cannot keep it going for
    // ever.
    if (!awaiting || MVStartupProfilerCurrentMilliseconds() - playRequestStartMilliseconds >= 2000.0) {
        return;
    }
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    MVDispatchQueue::main()->after(0.002, [weakSelf, token, playRequestStartMilliseconds, pipelineStartMilliseconds] {
        if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
            self->pollFirstAudibleOutputProfiling(token, playRequestStartMilliseconds, pipelineStartMilliseconds);
        }
    });
}
