#pragma once

// One entry of a MIDI file's tempo map: from `tick` on, a quarter note lasts
// `microsecondsPerQuarter`. `order` is the reading order of the Set Tempo event in the file.
// An immutable value.

#include <cstdint>

class MVMIDITempoEvent {
public:
    MVMIDITempoEvent(uint64_t tick, uint32_t microsecondsPerQuarter, uint64_t order)
        : m_tick(tick)
        , m_microsecondsPerQuarter(microsecondsPerQuarter)
        , m_order(order)
    {
    }

    uint64_t tick() const { return m_tick; }
    uint32_t microsecondsPerQuarter() const { return m_microsecondsPerQuarter; }
    uint64_t order() const { return m_order; }

    bool operator==(const MVMIDITempoEvent&) const = default;

private:
    uint64_t m_tick;
    uint32_t m_microsecondsPerQuarter;
    uint64_t m_order;
};
