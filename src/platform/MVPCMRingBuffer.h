#pragma once

// A ring buffer of interleaved 32-bit float frames for one producer thread and one consumer
// thread, lock-free. Every frame of the capacity is usable (read and write positions are
// running 64-bit counters, not wrapped indexes). Access is in place: acquire a contiguous
// region, fill or read it, commit. A region never crosses the end of the storage, so a
// transfer across the wrap takes two acquire/commit rounds (`write` and `read` do that).
//
// Threads: the acquire/commit/available calls on the write side belong to the producer, those
// on the read side to the consumer; each side may run on its own thread without a lock.
// `reset` must not run while either side is busy (callers exclude the consumer with their
// render lock). No call allocates after construction; the read side is real-time safe.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/MVAudioTypes.h"

class MVPCMRingBuffer {
public:
    // Fails with MVAudioResult::InvalidArgs for zero channels or frames, or a size that
    // overflows, and OutOfMemory when the storage cannot be allocated.
    static MVResult<std::unique_ptr<MVPCMRingBuffer>> create(uint32_t channels, uint32_t capacityFrames);

    ~MVPCMRingBuffer();
    MVPCMRingBuffer(const MVPCMRingBuffer&) = delete;
    MVPCMRingBuffer& operator=(const MVPCMRingBuffer&) = delete;

    uint32_t channels() const { return m_channels; }
    uint32_t capacityFrames() const { return m_capacity; }

    // Consumer side. `frameCount` in: the frames wanted; out: the contiguous frames granted
    // (possibly fewer, 0 when empty). Commit at most what was granted.
    int64_t acquireRead(uint32_t& frameCount, const float*& region);
    int64_t commitRead(uint32_t frameCount);
    uint32_t availableRead() const;

    // Producer side, the same shape.
    int64_t acquireWrite(uint32_t& frameCount, float*& region);
    int64_t commitWrite(uint32_t frameCount);
    uint32_t availableWrite() const;

    // Copies up to `frameCount` frames in or out, across the wrap; returns the frames moved.
    uint32_t write(const float* frames, uint32_t frameCount);
    uint32_t read(float* frames, uint32_t frameCount);

    // Empties the buffer (see the thread rule above).
    void reset();

private:
    MVPCMRingBuffer(uint32_t channels, uint32_t capacityFrames, std::unique_ptr<float[]> storage);

    const uint32_t m_channels;
    const uint32_t m_capacity;
    std::unique_ptr<float[]> m_storage;
    // Frames granted by the last acquire on each side, so that a commit cannot run past them.
    uint32_t m_readGranted = 0;
    uint32_t m_writeGranted = 0;
    alignas(64) std::atomic<uint64_t> m_readPosition{0};
    alignas(64) std::atomic<uint64_t> m_writePosition{0};
};
