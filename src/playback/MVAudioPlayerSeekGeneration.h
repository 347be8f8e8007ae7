#pragma once

// The seek requests' generation: every accepted request takes the next value, and its work
// goes on only while no newer request has been accepted. Requests may follow each other faster
// than the decode queue carries them out (a seek slider being dragged); only the newest one is
// carried out to the end and announced. Any thread; lock-free.

#include <atomic>
#include <cstdint>

class MVAudioPlayerSeekGeneration {
public:
    // Accepts a request: raises the generation by one and returns the request's value.
    uint64_t beginRequest() { return m_generation.fetch_add(1) + 1; }
    // The newest accepted request's value; 0 before the first.
    uint64_t current() const { return m_generation.load(); }
    // True while no newer request than `generation` has been accepted.
    bool isCurrent(uint64_t generation) const { return m_generation.load() == generation; }

private:
    std::atomic<uint64_t> m_generation { 0 };
};
