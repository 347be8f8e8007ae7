#pragma once

// The time the picture follows: the live-scrub or slider-preview time while one is active,
// else, while playing, the output engine's played frames over its sample rate (kept within
// 0 and the duration), else the player's current time. The player hosts it; all calls are
// safe from any thread (the refresh reads it on the video queue while others write).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// What the clock reads of the output engine.
class MVVideoClockFrameSource {
public:
    virtual ~MVVideoClockFrameSource() = default;
    // The playback base frame position plus the frames rendered since, as one reading.
    virtual int64_t playedFrames() const = 0;
    virtual double sampleRate() const = 0;
};

class MVVideoPresentationClock {
public:
    // What the clock reads of the player; each is called on the reading thread.
    struct PlayerState {
        std::function<bool()> isPlaying;
        std::function<double()> duration;
        std::function<double()> currentTime;
    };

    explicit MVVideoPresentationClock(PlayerState player);

    // The engine whose played frames drive the clock; null while there is none.
    void setFrameSource(std::shared_ptr<const MVVideoClockFrameSource> source);
    std::shared_ptr<const MVVideoClockFrameSource> frameSource() const;

    // Stores the time (a time below 0 or not a number as 0), then the active flag.
    void setLiveScrubVideoPresentationTime(double seconds, bool active);
    bool isLiveScrubActive() const { return m_liveScrubActive.load(std::memory_order_acquire); }
    double liveScrubTime() const;

    double currentVideoPresentationTimeSnapshot() const;

private:
    PlayerState m_player;
    mutable std::mutex m_sourceMutex;
    std::shared_ptr<const MVVideoClockFrameSource> m_source;
    std::atomic<uint64_t> m_liveScrubTimeBits{0};
    std::atomic<bool> m_liveScrubActive{false};
};
