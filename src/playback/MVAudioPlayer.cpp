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
    std::shared_ptr<MVAudioPlayer> player(new MVAudioPlayer(std::move(configuration)));
    player->start();
    return player;
}

MVAudioPlayer::MVAudioPlayer(MVAudioPlayerConfiguration configuration)
    : m_configuration(std::move(configuration))
    , m_decodeQueue(MVDispatchQueue::createSerial("com.morvane.player.decode"))
    , m_openQueue(MVDispatchQueue::createSerial("com.morvane.player.open"))
    , m_status(this, [this] { return currentURL().has_value(); })
{
    gLiveInstances.fetch_add(1);
    m_volume.store(std::clamp(MVResolvedLaunchVolumeGain(), 0.0f, 1.0f));
}

void MVAudioPlayer::start()
{
    createVideoHost();
    // The timer holds the player weakly: it never keeps a player alive on its own.
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    m_decodeTimer = std::make_unique<MVDispatchTimer>(
        m_decodeQueue, kDecodeTimerIntervalSeconds, kDecodeTimerLeewaySeconds, [weakSelf] {
            if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
                self->handleDecodeTimerTick();
            }
        });
    m_decodeTimer->resume(0);
    createLiveScrubPreview();

    m_currentPlaybackOutputDeviceSnapshot.store(MVCopyCurrentPlaybackOutputDevice());
    MVEnsurePlaybackOutputDeviceChangeNotificationsRegistered();
    // The default engine is built off the caller's thread, so that a stereo 48 kHz file opens
    // without opening the audio device on its path.
    // The block does not keep the player alive (a player released at once goes at once): the
    // destructor clears the flag and then waits for the decode queue, so the player outlives
    // any run of this block that saw the flag set.
    m_decodeQueue->async([this, alive = m_alive] {
        if (alive->load()) {
            prewarmDefaultEngineIfNeeded();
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
    performDecodeQueueSync([this] { shutdownUnlocked(); });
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
            if (self->m_engine) {
                self->m_engine->setVolumeLevel(self->m_volume.load());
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
    const MVGainControllerState gain = gainStateSnapshot();
    if (m_liveScrubPreview) {
        m_liveScrubPreview->setGainUnlocked(gain.unlocked, gain.gainDB);
    }
    std::weak_ptr<MVAudioPlayer> weakSelf = weak_from_this();
    m_decodeQueue->async([weakSelf, gain] {
        if (std::shared_ptr<MVAudioPlayer> self = weakSelf.lock()) {
            if (self->m_engine) {
                self->m_engine->setGainUnlocked(gain.unlocked, gain.gainDB);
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

void MVAudioPlayer::beginExclusiveDecodeMutation()
{
    m_status.invalidatePendingAsyncStateUpdates();
    m_suppressDecodeTimerWork.store(true);
}

void MVAudioPlayer::endExclusiveDecodeMutation()
{
    m_status.invalidatePendingAsyncStateUpdates();
    m_suppressDecodeTimerWork.store(false);
}

bool MVAudioPlayer::isDecodeTimerWorkSuppressed() const
{
    return m_suppressDecodeTimerWork.load();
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
    if (isOnDecodeQueue()) {
        block();
        return;
    }
    m_decodeQueue->async(std::move(block));
}

void MVAudioPlayer::setPlaybackTimeSnapshot(double seconds)
{
    const double stored = seconds > 0 ? seconds : 0.0;
    m_playbackTimeSnapshotBits.store(MVDoubleBitsForValue(stored));
}

double MVAudioPlayer::playbackTimeSnapshot() const
{
    return MVDoubleValueForBits(m_playbackTimeSnapshotBits.load());
}

std::shared_ptr<const MVAudioPlayerRuntimeSessionState> MVAudioPlayer::runtimeSessionState() const
{
    return m_runtimeSessionState.load();
}

void MVAudioPlayer::setRuntimeSessionState(std::shared_ptr<const MVAudioPlayerRuntimeSessionState> state)
{
    m_runtimeSessionState.store(std::move(state));
}

void MVAudioPlayer::setEngineUnlocked(std::unique_ptr<MVMiniAudioEngine> engine)
{
    m_engine = std::move(engine);
    m_engineOutputDeviceRoleKeys.reset();
    setVideoPresentationClockEngine(m_engine);
    if (m_engine) {
        const MVGainControllerState gain = gainStateSnapshot();
        m_engine->setVolumeLevel(m_volume.load());
        m_engine->setGainUnlocked(gain.unlocked, gain.gainDB);
    }
}

void MVAudioPlayer::setDecoderUnlocked(std::unique_ptr<MVAudioPlayerDecoder> decoder)
{
    m_decoder = std::move(decoder);
}

std::shared_ptr<MVMiniAudioEngine> MVAudioPlayer::videoPresentationClockEngine() const
{
    return m_videoPresentationClockEngine.load();
}

void MVAudioPlayer::setVideoPresentationClockEngine(std::shared_ptr<MVMiniAudioEngine> engine)
{
    if (m_videoHost) {
        m_videoHost->setClockFrameSource(engine ? std::make_shared<MVEngineVideoClockFrameSource>(engine) : nullptr);
    }
    m_videoPresentationClockEngine.store(std::move(engine));
}

void MVAudioPlayer::scheduleFirstAudibleOutputProfiling(
    double playRequestStartMilliseconds, double pipelineStartMilliseconds)
{
    if (!MVStartupProfilerEnabled()) {
        return;
    }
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
    performDecodeQueueSync([&] {
        if (m_engine) {
            seconds = m_engine->debugLastStartToFirstAudibleOutputSeconds();
            awaiting = m_engine->debugAwaitingFirstAudibleOutput();
        }
    });
    if (seconds >= 0) {
        const double end = seconds * 1000.0 + playRequestStartMilliseconds;
        MVStartupProfilerRecordDuration("MVAudioPlayer.playToFirstAudibleOutput", playRequestStartMilliseconds, end);
        if (pipelineStartMilliseconds >= 0) {
            MVStartupProfilerRecordDuration(
                "MVColdOpen.audioPipeline.openURLToFirstAudibleOutput", pipelineStartMilliseconds, end);
        }
        return;
    }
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
