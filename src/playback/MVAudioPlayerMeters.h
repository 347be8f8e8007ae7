#pragma once

// The audio player's live interface values: the audio-reactive snapshot (energy, transient and
// three band levels computed from each decoded chunk) with its short history, and the source
// channel meter levels read from the output engine.
//
// Threads: update*/decayReactive/clear* run on the player's decode queue (the smoothed state is
// touched only there). The current*/latest*/history getters may run on any thread (the main
// thread); they read only values replaced whole under a short lock. The engine is borrowed.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MVDecodedAudioChunk;
class MVMiniAudioEngine;

// Finite values clamped to 0 ... 1; NaN and both infinities give 0.
double MVClampUnitDouble(double value);

class MVAudioPlayerReactiveSnapshot {
public:
    MVAudioPlayerReactiveSnapshot() = default;
    // Levels pass through MVClampUnitDouble; a timestamp not above 0 (or NaN) is stored as 0.
    MVAudioPlayerReactiveSnapshot(
        double energy, double transient, double bass, double mids, double treble, double timestamp);

    double energy() const { return m_energy; }
    double transient() const { return m_transient; }
    double bass() const { return m_bass; }
    double mids() const { return m_mids; }
    double treble() const { return m_treble; }
    double timestamp() const { return m_timestamp; }

    bool operator==(const MVAudioPlayerReactiveSnapshot&) const = default;

private:
    double m_energy = 0.0;
    double m_transient = 0.0;
    double m_bass = 0.0;
    double m_mids = 0.0;
    double m_treble = 0.0;
    double m_timestamp = 0.0;
};

class MVAudioPlayerMeters {
public:
    static constexpr size_t kReactiveHistoryCapacity = 24;

    MVAudioPlayerMeters();

    // Decode queue. Analyses one decoded chunk (or decays without a usable one). `engine`
    // gives the channel count; `currentTime` stamps decayed snapshots and chunks with a
    // negative start time.
    void updateReactiveWithChunk(const MVDecodedAudioChunk* chunk, const MVMiniAudioEngine* engine, double currentTime);
    void decayReactive(double currentTime);
    // Zeroes the smoothed state, installs an all-zero snapshot and an empty history.
    void clearReactive();
    // Stores the engine's meter levels, or nothing without an engine.
    void updateSourceChannelMeterLevels(const MVMiniAudioEngine* engine);
    void clearSourceChannelMeterLevelsSnapshot();
    // Clears the meter snapshot and the reactive values.
    void clearSourceChannelMeterState();

    // Any thread.
    // The newest history entry stamped at most 0.05 s after `currentTime`, else the newest
    // snapshot, else all zero.
    MVAudioPlayerReactiveSnapshot currentReactiveSnapshot(double currentTime) const;
    MVAudioPlayerReactiveSnapshot latestReactiveSnapshot() const;
    std::vector<MVAudioPlayerReactiveSnapshot> reactiveHistory() const;
    std::map<std::string, float> currentSourceChannelMeterLevelsByRoleKey() const;

private:
    void install(const MVAudioPlayerReactiveSnapshot& snapshot, bool replaceHistory);

    // Decode queue only.
    double m_reactiveEnergyEMA = 0.0;
    double m_reactiveBassEMA = 0.0;
    double m_reactiveMidsEMA = 0.0;
    double m_reactiveTrebleEMA = 0.0;
    double m_reactivePreviousEnergy = 0.0;

    // Replaced whole under the lock.
    mutable std::mutex m_lock;
    std::shared_ptr<const MVAudioPlayerReactiveSnapshot> m_audioReactiveSnapshot;
    std::shared_ptr<const std::vector<MVAudioPlayerReactiveSnapshot>> m_audioReactiveHistory;
    std::shared_ptr<const std::map<std::string, float>> m_sourceChannelMeterLevelsSnapshot;
};
