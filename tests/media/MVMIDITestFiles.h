#pragma once

// Builds small Standard MIDI Files byte by byte for the MIDI tests.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace MVMIDITestFiles {

using Bytes = std::vector<uint8_t>;

inline Bytes variableLength(uint32_t value)
{
    Bytes bytes{uint8_t(value & 0x7F)};
    while (value >>= 7) {
        bytes.insert(bytes.begin(), uint8_t(0x80 | (value & 0x7F)));
    }
    return bytes;
}

inline void append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

inline void appendBigEndian(Bytes& to, uint32_t value, int size)
{
    for (int index = size - 1; index >= 0; --index) {
        to.push_back(uint8_t(value >> (8 * index)));
    }
}

// An event at an absolute tick.
struct Event {
    uint64_t tick;
    Bytes bytes;
};

inline Event noteOn(uint64_t tick, int channel, int key, int velocity)
{
    return {tick, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)}};
}
inline Event noteOff(uint64_t tick, int channel, int key)
{
    return {tick, {uint8_t(0x80 | channel), uint8_t(key), 64}};
}
inline Event pedal(uint64_t tick, int channel, int value)
{
    return {tick, {uint8_t(0xB0 | channel), 64, uint8_t(value)}};
}
inline Event tempo(uint64_t tick, uint32_t microsecondsPerQuarter)
{
    return {tick,
        {0xFF, 0x51, 0x03, uint8_t(microsecondsPerQuarter >> 16), uint8_t(microsecondsPerQuarter >> 8),
            uint8_t(microsecondsPerQuarter)}};
}

// Encoded events (delta, bytes), sorted stably by tick, with an End of Track at the last tick.
inline Bytes trackData(std::vector<Event> events, bool endOfTrack = true)
{
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    Bytes data;
    uint64_t tick = 0;
    for (const Event& event : events) {
        append(data, variableLength(uint32_t(event.tick - tick)));
        append(data, event.bytes);
        tick = event.tick;
    }
    if (endOfTrack) {
        append(data, {0x00, 0xFF, 0x2F, 0x00});
    }
    return data;
}

inline Bytes chunk(const std::string& id, const Bytes& data)
{
    Bytes bytes(id.begin(), id.end());
    appendBigEndian(bytes, uint32_t(data.size()), 4);
    append(bytes, data);
    return bytes;
}

inline Bytes header(int format, int trackCount, uint16_t division, uint32_t headerLength = 6)
{
    Bytes bytes{'M', 'T', 'h', 'd'};
    appendBigEndian(bytes, headerLength, 4);
    appendBigEndian(bytes, uint32_t(format), 2);
    appendBigEndian(bytes, uint32_t(trackCount), 2);
    appendBigEndian(bytes, division, 2);
    bytes.resize(8 + headerLength, 0);
    return bytes;
}

// A whole file of MTrk chunks, each given as raw event data.
inline Bytes file(int format, uint16_t division, const std::vector<Bytes>& tracks)
{
    Bytes bytes = header(format, int(tracks.size()), division);
    for (const Bytes& data : tracks) {
        append(bytes, chunk("MTrk", data));
    }
    return bytes;
}

// One note on channel 0 from `startTick` to `endTick` under 480 ticks per quarter.
inline Bytes singleNote(uint64_t startTick, uint64_t endTick, int key = 69, int velocity = 127, int channel = 0)
{
    return file(0, 480, {trackData({noteOn(startTick, channel, key, velocity), noteOff(endTick, channel, key)})});
}

} // namespace MVMIDITestFiles
