#pragma once

// One note of a MIDI sequence, timed in seconds from the start of the sequence.
// An immutable value: safe to share and read from any thread.

#include <algorithm>
#include <cstdint>

class MVMIDINoteEvent {
public:
    // The shortest note there is: 1/2400 s, which is 20 frames at the renderer's 48000 Hz.
    static constexpr double kMinimumDuration = 1.0 / 2400.0;

    // An end earlier than start + 1/2400 s is raised to exactly that.
    MVMIDINoteEvent(uint8_t channel, uint8_t noteNumber, uint8_t velocity, double startTime, double endTime)
        : m_channel(channel)
        , m_noteNumber(noteNumber)
        , m_velocity(velocity)
        , m_startTime(startTime)
        , m_endTime(std::max(endTime, startTime + kMinimumDuration))
    {
    }

    uint8_t channel() const { return m_channel; }
    uint8_t noteNumber() const { return m_noteNumber; }
    uint8_t velocity() const { return m_velocity; }
    double startTime() const { return m_startTime; }
    double endTime() const { return m_endTime; }

private:
    uint8_t m_channel;
    uint8_t m_noteNumber;
    uint8_t m_velocity;
    double m_startTime;
    double m_endTime;
};
