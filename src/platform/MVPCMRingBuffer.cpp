/*
 * Moves interleaved float frames between one producer and one consumer through fixed storage. Each
 * side acquires a contiguous region, works on it in place and commits it, which advances that
 * side's running counter; `write` and `read` wrap this cycle in a copying loop. The difference
 * between the two counters is the fill level, and a counter modulo the capacity is the place in
 * storage. A release store in each commit pairs with the acquire load on the other side, so
 * samples are visible before they are counted and slots are reused only once they have been read.
 */
#include "platform/MVPCMRingBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

MVResult<std::unique_ptr<MVPCMRingBuffer>> MVPCMRingBuffer::create(uint32_t channels, uint32_t capacityFrames)
{
    if (channels == 0 || capacityFrames == 0) {
        return MVAudioDeviceError(MVAudioResult::InvalidArgs, MVAudioBufferInitFailedText);
    }
    // The product of two 32-bit numbers fits in 64 bits, so it can be checked against `size_t`
    // before anything is allocated.
    const uint64_t samples = uint64_t(channels) * uint64_t(capacityFrames);
    if (samples > std::numeric_limits<size_t>::max() / sizeof(float) / 2) {
        return MVAudioDeviceError(MVAudioResult::InvalidArgs, MVAudioBufferInitFailedText);
    }
    // The trailing parentheses zero the storage, and `nothrow` turns a failed allocation into the
    // `OutOfMemory` result below.
    std::unique_ptr<float[]> storage(new (std::nothrow) float[samples]());
    if (!storage) {
        return MVAudioDeviceError(MVAudioResult::OutOfMemory, MVAudioBufferInitFailedText);
    }
    return std::unique_ptr<MVPCMRingBuffer>(new MVPCMRingBuffer(channels, capacityFrames, std::move(storage)));
}

MVPCMRingBuffer::MVPCMRingBuffer(uint32_t channels, uint32_t capacityFrames, std::unique_ptr<float[]> storage)
    : m_channels(channels)
    , m_capacity(capacityFrames)
    , m_storage(std::move(storage))
{
}

MVPCMRingBuffer::~MVPCMRingBuffer() = default;

// Meant for the producer or the consumer thread, since then one of the two counters stands still
// between the loads. The consumer may see too few frames and the producer too many, which errs on
// the cautious side for both, as `availableWrite` is derived from this.
uint32_t MVPCMRingBuffer::availableRead() const
{
    const uint64_t written = m_writePosition.load(std::memory_order_acquire);
    const uint64_t read = m_readPosition.load(std::memory_order_acquire);
    return static_cast<uint32_t>(written - read);
}

uint32_t MVPCMRingBuffer::availableWrite() const
{
    return m_capacity - availableRead();
}

int64_t MVPCMRingBuffer::acquireRead(uint32_t& frameCount, const float*& region)
{
    const uint64_t read = m_readPosition.load(std::memory_order_relaxed);
    const uint64_t written = m_writePosition.load(std::memory_order_acquire);
    const uint32_t offset = static_cast<uint32_t>(read % m_capacity);
    // With capacity 8, read position 6 and write position 11, the offset is 6, 5 frames are
    // waiting and 2 lie before the end. A request for 4 is granted 2; after the commit the next
    // acquire starts at offset 0.
    const uint32_t granted = std::min({frameCount, static_cast<uint32_t>(written - read), m_capacity - offset});
    region = m_storage.get() + size_t(offset) * m_channels;
    frameCount = granted;
    m_readGranted = granted;
    return MVAudioResult::Success;
}

// Committing fewer frames than granted is allowed, and the rest are offered again. A successful
// commit uses up the grant, so another non-zero commit needs a new acquire; a refused one changes
// nothing.
int64_t MVPCMRingBuffer::commitRead(uint32_t frameCount)
{
    if (frameCount > m_readGranted) {
        return MVAudioResult::InvalidArgs;
    }
    m_readGranted = 0;
    m_readPosition.fetch_add(frameCount, std::memory_order_release);
    return MVAudioResult::Success;
}

int64_t MVPCMRingBuffer::acquireWrite(uint32_t& frameCount, float*& region)
{
    const uint64_t written = m_writePosition.load(std::memory_order_relaxed);
    const uint64_t read = m_readPosition.load(std::memory_order_acquire);
    const uint32_t offset = static_cast<uint32_t>(written % m_capacity);
    // Equal counters mean empty and a difference of the full capacity means full, so no slot is
    // kept spare. With capacity 8, write position 11 and read position 6, 3 frames are free from
    // offset 3.
    const uint32_t free = m_capacity - static_cast<uint32_t>(written - read);
    const uint32_t granted = std::min({frameCount, free, m_capacity - offset});
    region = m_storage.get() + size_t(offset) * m_channels;
    frameCount = granted;
    m_writeGranted = granted;
    return MVAudioResult::Success;
}

int64_t MVPCMRingBuffer::commitWrite(uint32_t frameCount)
{
    if (frameCount > m_writeGranted) {
        return MVAudioResult::InvalidArgs;
    }
    m_writeGranted = 0;
    m_writePosition.fetch_add(frameCount, std::memory_order_release);
    return MVAudioResult::Success;
}

// Never waits: a full buffer ends the loop and the return value falls short of `frameCount`. The
// loop is what carries the copy over the end of the storage.
uint32_t MVPCMRingBuffer::write(const float* frames, uint32_t frameCount)
{
    uint32_t done = 0;
    while (done < frameCount) {
        uint32_t granted = frameCount - done;
        float* region = nullptr;
        acquireWrite(granted, region);
        if (granted == 0) {
            break;
        }
        std::memcpy(region, frames + size_t(done) * m_channels, size_t(granted) * m_channels * sizeof(float));
        commitWrite(granted);
        done += granted;
    }
    return done;
}

uint32_t MVPCMRingBuffer::read(float* frames, uint32_t frameCount)
{
    uint32_t done = 0;
    while (done < frameCount) {
        uint32_t granted = frameCount - done;
        const float* region = nullptr;
        acquireRead(granted, region);
        if (granted == 0) {
            break;
        }
        std::memcpy(frames + size_t(done) * m_channels, region, size_t(granted) * m_channels * sizeof(float));
        commitRead(granted);
        done += granted;
    }
    return done;
}

// Old samples stay in storage but can no longer be reached. Outstanding grants are dropped as
// well, so a commit left over from before cannot move the fresh counters.
void MVPCMRingBuffer::reset()
{
    m_readGranted = 0;
    m_writeGranted = 0;
    m_readPosition.store(0, std::memory_order_release);
    m_writePosition.store(0, std::memory_order_release);
}
