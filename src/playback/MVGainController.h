#pragma once

// The user's gain boost setting: a switch and an amount of 0 to 20 dB. Every read and write
// takes the object's own mutex, so the main thread may set while other queues read. Locking
// the boost discards the amount; pass it again with setUnlocked(flag, dB) to restore it.

#include <mutex>

#include "media/MVGainStage.h"

class MVGainController {
public:
    MVGainController() = default;

    bool isUnlocked() const;
    // 0 whenever locked.
    float gainDB() const;
    float effectiveGainDB() const;
    MVGainControllerState stateSnapshot() const;

    void setUnlocked(bool unlocked, float gainDB);
    // Keeps the switch; while locked the amount stays 0.
    void setGainDB(float gainDB);
    // Reads the amount, then sets the switch with it (two separate steps).
    void setUnlocked(bool unlocked);
    void reset();

private:
    mutable std::mutex m_mutex;
    MVGainControllerState m_state = MVGainControllerStateMake(false, 0.0f);
};
