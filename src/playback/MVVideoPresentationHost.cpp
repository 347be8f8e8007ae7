/*
 * Drives one video session on a serial queue and publishes its snapshot for other threads.
 * Refreshes come from the timer's tick while playing, from the coalescer on request, and directly
 * after a session or renderer is put in place. A refresh reads the clock, has the session present
 * a preview or playback frame, then publishes the new snapshot under its mutex. Callbacks and
 * asynchronous blocks hold the host weakly, so waiting work does not keep it alive.
 */
#include "playback/MVVideoPresentationHost.h"

#include "playback/MVVideoDecoder.h"

namespace {
constexpr double kVideoTimerInterval = 0.016666666;
constexpr double kVideoTimerLeeway = 0.002;
} // namespace

// Works in two steps because the callbacks need a weak pointer, which exists only once a
// shared_ptr owns the host. The timer is resumed last: a tick can lead to a refresh, which reads
// m_coalescer.
std::shared_ptr<MVVideoPresentationHost> MVVideoPresentationHost::create(MVVideoPresentationClock::PlayerState player)
{
    std::shared_ptr<MVVideoPresentationHost> host(new MVVideoPresentationHost(std::move(player)));
    std::weak_ptr<MVVideoPresentationHost> weakHost = host;
    host->m_coalescer = MVVideoRefreshCoalescer::create(host->m_videoQueue, [weakHost](bool force) {
        if (auto strong = weakHost.lock()) {
            strong->refreshVideoPresentationOnVideoQueue(force);
        }
    });
    host->m_videoTimer
        = std::make_unique<MVDispatchTimer>(host->m_videoQueue, kVideoTimerInterval, kVideoTimerLeeway, [weakHost] {
              if (auto strong = weakHost.lock()) {
                  strong->handleVideoTimerTick();
              }
          });
    host->m_videoTimer->resume(0);
    return host;
}

MVVideoPresentationHost::MVVideoPresentationHost(MVVideoPresentationClock::PlayerState player)
    : m_player(player)
    , m_clock(player)
    , m_videoQueue(MVDispatchQueue::createSerial("com.morvane.player.video"))
{
}

// Cancels the timer first, then clears and releases the session on the video queue, the one place
// it may be used. The last reference can be dropped by a callback running on that queue; the block
// then runs at once. Callbacks still waiting find their weak pointer expired and do nothing.
MVVideoPresentationHost::~MVVideoPresentationHost()
{
    if (m_videoTimer) {
        m_videoTimer->cancel();
    }
    std::shared_ptr<MVVideoSession> session = std::move(m_videoSession);
    performVideoQueueSync([&] {
        if (session) {
            session->clearPresentedFrame();
        }
        session.reset();
    });
}

void MVVideoPresentationHost::performVideoQueueSync(const MVDispatchBlock& block)
{
    // A serial queue that waits for itself would never return, hence the direct call.
    if (m_videoQueue->isCurrent()) {
        block();
    } else {
        m_videoQueue->sync(block);
    }
}

void MVVideoPresentationHost::performVideoQueueAsync(MVDispatchBlock block)
{
    // On the queue itself the block runs before this call returns, ahead of blocks already
    // waiting; callers must not count on a delay.
    if (m_videoQueue->isCurrent()) {
        block();
    } else {
        m_videoQueue->async(std::move(block));
    }
}

std::shared_ptr<MVVideoSession> MVVideoPresentationHost::buildVideoSessionForURL(
    const std::optional<MVURL>& url, double alignedDuration)
{
    if (!url) {
        return nullptr;
    }
    auto decoder = MVVideoDecoder::createWithURL(*url);
    if (!decoder) {
        return nullptr;
    }
    return std::make_shared<MVVideoSession>(*url, decoder.value(), alignedDuration);
}

void MVVideoPresentationHost::mv_publishSnapshot(MVVideoSessionSnapshotPtr snapshot)
{
    // Only the pointer changes under the lock. A reader that fetched the previous snapshot keeps
    // it through its own reference.
    std::lock_guard lock(m_snapshotMutex);
    m_snapshot = std::move(snapshot);
}

MVVideoSessionSnapshotPtr MVVideoPresentationHost::currentVideoSessionSnapshot() const
{
    std::lock_guard lock(m_snapshotMutex);
    return m_snapshot;
}

void MVVideoPresentationHost::installVideoSession(std::shared_ptr<MVVideoSession> session)
{
    performVideoQueueSync([&] {
        std::shared_ptr<MVVideoRenderer> renderer;
        // The host keeps no renderer of its own, so it must be taken from the outgoing session
        // before that session is replaced. With no session before, the new one starts without a
        // renderer.
        if (m_videoSession) {
            renderer = m_videoSession->attachedRenderer();
            m_videoSession->clearPresentedFrame();
        }
        m_videoSession = std::move(session);
        if (!m_videoSession) {
            mv_publishSnapshot(nullptr);
            return;
        }
        if (renderer) {
            m_videoSession->attachRenderer(renderer);
        }
        wakeTimer();
        // Published ahead of the refresh, so other threads see the new session while its first
        // frame is still being prepared; the refresh publishes again.
        mv_publishSnapshot(m_videoSession->snapshot());
        refreshVideoPresentationOnVideoQueue(true);
    });
}

void MVVideoPresentationHost::attachVideoRenderer(std::shared_ptr<MVVideoRenderer> renderer)
{
    std::weak_ptr<MVVideoPresentationHost> weakHost = weak_from_this();
    performVideoQueueAsync([weakHost, renderer = std::move(renderer)]() mutable {
        auto host = weakHost.lock();
        if (!host || !host->m_videoSession) {
            return;
        }
        // The refresh is asked for here because the timer does none while paused, and the new
        // renderer would otherwise wait for some other request.
        if (host->m_videoSession->attachRenderer(std::move(renderer))) {
            host->refreshVideoPresentationOnVideoQueue(true);
        }
    });
}

void MVVideoPresentationHost::handleVideoTimerTick()
{
    const auto presenting = [this] { return m_videoSession && m_player.isPlaying && m_player.isPlaying(); };
    if (presenting()) {
        refreshVideoPresentationOnVideoQueue(false);
        return;
    }
    // No picture or nothing playing: the timer sleeps until a session or a play wakes it. A
    // play that came before the suspension is seen by the second look.
    m_videoTimer->suspend();
    if (presenting()) {
        m_videoTimer->resume(0);
    }
}

// The player must already report that it is playing when it calls this; otherwise the next tick
// finds nothing to present and suspends the timer again.
void MVVideoPresentationHost::wakeTimer()
{
    if (m_videoTimer) {
        m_videoTimer->resume(0);
    }
}

void MVVideoPresentationHost::refreshVideoPresentationOnVideoQueue(bool force)
{
    if (!m_videoSession) {
        mv_publishSnapshot(nullptr);
        return;
    }
    const double time = m_clock.currentVideoPresentationTimeSnapshot();
    const uint64_t generation = m_coalescer->generation();
    // Failures leave the last picture; the next refresh tries again.
    if (m_clock.isLiveScrubActive()) {
        // The callback tells the session that its work is outdated. If this refresh began at
        // generation 7 and another request raises it to 8, the callback answers true. It holds the
        // coalescer itself, so it does not depend on the host.
        const std::shared_ptr<MVVideoRefreshCoalescer> coalescer = m_coalescer;
        (void)m_videoSession->presentPreviewFrameForPlaybackTime(
            time, force, [coalescer, generation] { return coalescer->generation() != generation; });
    } else {
        (void)m_videoSession->presentPlaybackFrameForPlaybackTime(time, force);
    }
    mv_publishSnapshot(m_videoSession->snapshot());
}

void MVVideoPresentationHost::setClockFrameSource(std::shared_ptr<const MVVideoClockFrameSource> source)
{
    m_clock.setFrameSource(std::move(source));
}

void MVVideoPresentationHost::setLiveScrubVideoPresentationTime(double seconds, bool active)
{
    m_clock.setLiveScrubVideoPresentationTime(seconds, active);
}

void MVVideoPresentationHost::requestImmediateVideoPresentationRefresh(bool force)
{
    m_coalescer->requestImmediateRefresh(force);
}

void MVVideoPresentationHost::beginVideoFramePreviewAtTime(double seconds)
{
    // The time must be stored before the request, which on the video queue can run the refresh
    // before it returns.
    setLiveScrubVideoPresentationTime(seconds, true);
    requestImmediateVideoPresentationRefresh(true);
}

void MVVideoPresentationHost::updateVideoFramePreviewToTime(double seconds)
{
    // Does the same as a begin, so an update without one also starts a preview.
    beginVideoFramePreviewAtTime(seconds);
}

void MVVideoPresentationHost::stopVideoFramePreview(double currentTime)
{
    // Cleared first, so refreshes that start from here on take the playback path. The block below
    // waits its turn behind a refresh already running.
    setLiveScrubVideoPresentationTime(currentTime, false);
    std::weak_ptr<MVVideoPresentationHost> weakHost = weak_from_this();
    performVideoQueueAsync([weakHost] {
        auto host = weakHost.lock();
        if (!host) {
            return;
        }
        if (host->m_videoSession) {
            host->m_videoSession->promotePreviewLaneToPlaybackLane();
            host->mv_publishSnapshot(host->m_videoSession->snapshot());
        } else {
            host->mv_publishSnapshot(nullptr);
        }
    });
    // Raised on the calling thread, not inside the block: the block cannot run until the current
    // refresh ends, and this is what tells that refresh to stop early.
    m_coalescer->raiseGeneration();
}

void MVVideoPresentationHost::prepareVideoForSeekTime(double seconds, std::function<bool()> isStillNewest)
{
    std::weak_ptr<MVVideoPresentationHost> weakHost = weak_from_this();
    performVideoQueueAsync([weakHost, seconds, isStillNewest = std::move(isStillNewest)] {
        auto host = weakHost.lock();
        // Asked when the block runs, not when it is queued, so a seek overtaken while waiting is
        // skipped. An empty function counts as newest.
        if (!host || (isStillNewest && !isStillNewest())) {
            return;
        }
        if (!host->m_videoSession) {
            host->mv_publishSnapshot(nullptr);
            return;
        }
        // A set result is an error, so the negation means success. After a failure the snapshot
        // published earlier stays.
        if (!host->m_videoSession->preparePlaybackForSeekTime(seconds)) {
            host->mv_publishSnapshot(host->m_videoSession->snapshot());
        }
    });
}
