#pragma once

// 32-bit float samples kept in an unnamed temporary file instead of memory: the analysis audio's
// channel pair, which the tempo analysis reads twice in order (to measure it) and then only in
// the few stretches of its chosen segments. Appended in order, read back at any position. The
// file has no name (O_TMPFILE) and is gone with the last reference, also after a crash.
//
// One owner at a time: appending and reading are not safe at the same time from two threads.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/MVFileDescriptor.h"

class BeatwrightSampleSpill {
public:
    // A spill in `folder` (created when missing), or none when no file can be made there (the
    // caller then keeps the samples in memory).
    static std::shared_ptr<BeatwrightSampleSpill> create(const std::filesystem::path& folder);
    // The program's folder for it: the caches folder's "Beatwright" folder, on disk.
    static std::filesystem::path defaultFolder();

    // Appends `count` samples; false when the file cannot take them (disk full): the samples
    // appended so far stay.
    bool append(const float* samples, uint64_t count);
    uint64_t sampleCount() const { return m_count; }
    // Copies `count` samples from sample `first` to `into`; false when they are not all there
    // or the file cannot be read.
    bool read(uint64_t first, uint64_t count, float* into) const;

private:
    explicit BeatwrightSampleSpill(MVFileDescriptor file);
    MVFileDescriptor m_file;
    uint64_t m_count = 0;
};

// Interleaved frames of the analysis audio's channels, held in memory or in a spill, read in
// blocks: `frames` returns the frames [first, first + count) of `channelCount` samples each,
// valid until the next call; null when they lie outside or no block can be allocated. Spilled
// frames that cannot be read back read as zeros.
class BeatwrightFrameReader {
public:
    BeatwrightFrameReader(const float* samples, uint64_t frameCount, uint64_t channelCount);
    BeatwrightFrameReader(const BeatwrightSampleSpill& spill, uint64_t channelCount);

    uint64_t frameCount() const { return m_frameCount; }
    uint64_t channelCount() const { return m_channelCount; }
    const float* frames(uint64_t first, uint64_t count);

private:
    const float* m_samples = nullptr;
    const BeatwrightSampleSpill* m_spill = nullptr;
    uint64_t m_frameCount = 0;
    uint64_t m_channelCount = 0;
    std::vector<float> m_block;
};
