#pragma once

// The video side of the audio player, kept apart so that the player can host it: the serial
// video queue "com.morvane.player.video" that alone touches the video session, its 60 Hz
// timer, the video clock (from the output engine's played frames), coalesced immediate
// refreshes and the published snapshot. Public calls are safe from any thread; the session
// is used only on the video queue. The player owns one host for its lifetime.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/MVDispatch.h"
#include "playback/MVVideoPresentationClock.h"
#include "playback/MVVideoRefreshCoalescer.h"
#include "playback/MVVideoSession.h"

class MVVideoPresentationHost : public std::enable_shared_from_this<MVVideoPresentationHost> {
public:
    // `player` answers whether the player is playing, its duration and its current time.
    static std::shared_ptr<MVVideoPresentationHost> create(MVVideoPresentationClock::PlayerState player);
    ~MVVideoPresentationHost();

    // On the opening thread: a session for `url`, or null when the file has no displayable
    // picture (the decoder's error is dropped: such a file simply plays as audio).
    static std::shared_ptr<MVVideoSession> buildVideoSessionForURL(
        const std::optional<MVURL>& url, double alignedDuration);
    // Synchronously on the video queue: moves the attached renderer to `session`, publishes its
    // snapshot and shows its first frame; null unloads and drops the renderer.
    void installVideoSession(std::shared_ptr<MVVideoSession> session);
    // Asynchronously: attaches the renderer to the current session (null detaches); nothing
    // is kept without a session.
    void attachVideoRenderer(std::shared_ptr<MVVideoRenderer> renderer);

    void beginVideoFramePreviewAtTime(double seconds);
    void updateVideoFramePreviewToTime(double seconds);
    // Ends a slider preview: the clock goes back to `currentTime`, the preview lane becomes the
    // playback lane, and a preview refresh still running stops decoding ahead.
    void stopVideoFramePreview(double currentTime);

    // The seek's video step: on the video queue, when `isStillNewest` answers YES, prepares
    // the session at `seconds` and publishes its snapshot on success.
    void prepareVideoForSeekTime(double seconds, std::function<bool()> isStillNewest);

    bool hasActiveVideo() const { return currentVideoSessionSnapshot() != nullptr; }
    // The player started playing: the frame timer, which sleeps while there is no picture or
    // nothing plays, runs again. Any thread.
    void wakeTimer();
    MVVideoSessionSnapshotPtr currentVideoSessionSnapshot() const;

    MVVideoPresentationClock& clock() { return m_clock; }
    void setClockFrameSource(std::shared_ptr<const MVVideoClockFrameSource> source);
    void setLiveScrubVideoPresentationTime(double seconds, bool active);
    void requestImmediateVideoPresentationRefresh(bool force);
    double currentVideoPresentationTimeSnapshot() const { return m_clock.currentVideoPresentationTimeSnapshot(); }

    // Run `block` on the video queue; at once when already on it.
    void performVideoQueueSync(const MVDispatchBlock& block);
    void performVideoQueueAsync(MVDispatchBlock block);
    const MVDispatchQueuePtr& videoQueue() const { return m_videoQueue; }

    // Video queue: the timer's work (an unforced refresh while playing) and one refresh.
    void handleVideoTimerTick();
    void refreshVideoPresentationOnVideoQueue(bool force);

private:
    explicit MVVideoPresentationHost(MVVideoPresentationClock::PlayerState player);
    void mv_publishSnapshot(MVVideoSessionSnapshotPtr snapshot);

    MVVideoPresentationClock::PlayerState m_player;
    MVVideoPresentationClock m_clock;
    MVDispatchQueuePtr m_videoQueue;
    std::shared_ptr<MVVideoRefreshCoalescer> m_coalescer;
    std::unique_ptr<MVDispatchTimer> m_videoTimer;
    std::shared_ptr<MVVideoSession> m_videoSession; // video queue only
    mutable std::mutex m_snapshotMutex;
    MVVideoSessionSnapshotPtr m_snapshot;
};
