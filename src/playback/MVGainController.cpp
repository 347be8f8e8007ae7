/*
 * Guards one gain state with a mutex: readers copy from it, and writers replace it whole, so the
 * switch and the amount change together.
 */
#include "playback/MVGainController.h"

bool MVGainController::isUnlocked() const
{
    std::lock_guard lock(m_mutex);
    return m_state.unlocked;
}

float MVGainController::gainDB() const
{
    std::lock_guard lock(m_mutex);
    return m_state.gainDB;
}

float MVGainController::effectiveGainDB() const
{
    std::lock_guard lock(m_mutex);
    return m_state.unlocked ? m_state.gainDB : 0.0f;
}

MVGainControllerState MVGainController::stateSnapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void MVGainController::setUnlocked(bool unlocked, float gainDB)
{
    std::lock_guard lock(m_mutex);
    m_state = MVGainControllerStateMake(unlocked, gainDB);
}

void MVGainController::setGainDB(float gainDB)
{
    std::lock_guard lock(m_mutex);
    m_state = MVGainControllerStateMake(m_state.unlocked, gainDB);
}

void MVGainController::setUnlocked(bool unlocked)
{
    // gainDB() has released the mutex before the two-argument overload locks it; std::mutex is not
    // recursive, so holding it across both calls would deadlock.
    const float amount = gainDB();
    setUnlocked(unlocked, amount);
}

void MVGainController::reset()
{
    setUnlocked(false, 0.0f);
}
