#pragma once

// The one object through which the application plays media.
//
// This is the player's core: its decode queue "com.morvane.player.decode" with the 20 ms
// decode timer, the state publishing (MVAudioPlayerStatus), the volume and gain operations,
// the exclusive decode mutation, the queue helpers and the read-only values of the loaded
// session. The decoder and the engine belong to the decode queue.
//
// Threads: create, destroy and call the public operations from the main thread unless a
// method says "any thread". The delegate is called on the main thread only. Created through
// `create` so that the timers and queued blocks can hold the player weakly.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/MVDispatch.h"
#include "platform/MVURL.h"
#include "playback/MVAudioPlayerRuntimeSessionState.h"
#include "playback/MVAudioPlayerStatus.h"
#include "playback/MVGainController.h"

class MVFFmpegDecoder;
class MVMiniAudioEngine;

// Posted on the main queue with the player as object and no user info when the volume changed.
extern const std::string MVAudioPlayerVolumeDidChangeNotification;

class MVAudioPlayer : public std::enable_shared_from_this<MVAudioPlayer> {
public:
    static std::shared_ptr<MVAudioPlayer> create();
    ~MVAudioPlayer();
    MVAudioPlayer(const MVAudioPlayer&) = delete;
    MVAudioPlayer& operator=(const MVAudioPlayer&) = delete;

    // Any thread: players alive in this process.
    static uint32_t liveInstanceCount();

    // Main thread (state publishing, see MVAudioPlayerStatus.h).
    MVAudioPlayerState state() const;
    std::string statusMessage() const;
    std::shared_ptr<MVAudioPlayerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<MVAudioPlayerDelegate> delegate);
    void reloadLocalizedStatusMessage();
    MVAudioPlayerStatus& status() { return m_status; }

    // Any thread.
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

    // Clamps to 0 ... 1; a change of at most 0.0001 is ignored. Forwards the level to the
    // engine on the decode queue and posts MVAudioPlayerVolumeDidChangeNotification.
    void setVolumeLevel(float volume);
    void setGainUnlocked(bool unlocked, float gainDB);
    void setGainUnlocked(bool unlocked);
    void setGainDB(float gainDB);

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

    // Decode queue only: the engine in place (may be null).
    MVMiniAudioEngine* engineUnlocked() const { return m_engine.get(); }
    void setEngineUnlocked(std::unique_ptr<MVMiniAudioEngine> engine);

private:
    MVAudioPlayer();
    void start();
    void handleDecodeTimerTick();

    MVDispatchQueuePtr m_decodeQueue;
    std::unique_ptr<MVDispatchTimer> m_decodeTimer;
    std::unique_ptr<MVFFmpegDecoder> m_decoder;
    std::unique_ptr<MVMiniAudioEngine> m_engine;
    MVGainController m_gainController;
    MVAudioPlayerStatus m_status;
    std::atomic<bool> m_suppressDecodeTimerWork { false };
    std::atomic<uint64_t> m_playbackTimeSnapshotBits { 0 };
    std::atomic<float> m_volume { 1.0f };
    std::atomic<std::shared_ptr<const MVAudioPlayerRuntimeSessionState>> m_runtimeSessionState;
};
