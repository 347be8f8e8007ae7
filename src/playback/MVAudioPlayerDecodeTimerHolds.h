#pragma once

// What keeps the player's decode timer idle while decoder, engine or position change. Each
// reason counts its own holds, so an operation ending on one thread never lifts a hold that
// another operation, on the same thread or another, still has; the timer works only when no
// reason holds. Any thread, lock-free.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class MVAudioPlayerDecodeTimerHolds {
public:
    enum class Reason : uint32_t {
        Open, // openURL, on the caller's thread or the open queue
        Transport, // pause, stop, unload, shutdown on the main thread
        PauseWhileNotPlaying, // a pause that publishes nothing
        Failure, // a fatal failure being handled
        Seek, // the seek's decode-queue step
        Reload, // a reload at the current position, from any thread
        Scrub, // silencing the main engine when a live scrub begins
        ShutdownWithCompletion, // from the call until the completion step on the main queue
        OutputLost, // from the loss of the sound server until the output is back or given up
    };
    static constexpr size_t kReasonCount = 9;

    void acquire(Reason reason) { m_counts[size_t(reason)].fetch_add(1); }
    // Lifts one hold of `reason`; a release without a hold is ignored rather than wrapping.
    void release(Reason reason)
    {
        std::atomic<uint32_t>& count = m_counts[size_t(reason)];
        uint32_t held = count.load();
        while (held > 0 && !count.compare_exchange_weak(held, held - 1)) { }
    }
    bool isHeld() const
    {
        for (const std::atomic<uint32_t>& count : m_counts) {
            if (count.load() > 0) {
                return true;
            }
        }
        return false;
    }
    uint32_t count(Reason reason) const { return m_counts[size_t(reason)].load(); }

private:
    std::array<std::atomic<uint32_t>, kReasonCount> m_counts{};
};
