/*
 * Stores float samples in an unnamed file and hands them back as blocks of frames. Appends go to
 * the end given by the sample count, which moves only after a complete write, and reads are
 * checked against that count. The frame reader puts one interface over memory and file: memory
 * frames are returned in place, spilled ones are copied into a block that the next call reuses.
 */
#include "analysis/tempo/BeatwrightSampleSpill.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <new>

#include "foundation/MVAppDirectories.h"

namespace {

// Writes or reads all `length` bytes at `offset`; false on an error or a short file.
bool transfer(int fd, char* bytes, size_t length, off_t offset, bool writing)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = writing ? ::pwrite(fd, bytes + done, length - done, offset + static_cast<off_t>(done))
                                  : ::pread(fd, bytes + done, length - done, offset + static_cast<off_t>(done));
        // A signal that interrupts the call before any byte moved is no failure; the same range is
        // tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes means the file ended early, and looping on would never finish.
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

BeatwrightSampleSpill::BeatwrightSampleSpill(MVFileDescriptor file)
    : m_file(std::move(file))
{
}

std::shared_ptr<BeatwrightSampleSpill> BeatwrightSampleSpill::create(const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // O_TMPFILE takes the folder itself as its path. A folder that could not be created makes this
    // open fail too, so the error ignored above still ends in null.
    MVFileDescriptor file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!file.valid()) {
        return nullptr;
    }
    return std::shared_ptr<BeatwrightSampleSpill>(new (std::nothrow) BeatwrightSampleSpill(std::move(file)));
}

std::filesystem::path BeatwrightSampleSpill::defaultFolder()
{
    return std::filesystem::path(MVAppCachesDirectoryURL().path()) / "Beatwright";
}

bool BeatwrightSampleSpill::append(const float* samples, uint64_t count)
{
    if (count == 0) {
        return true;
    }
    // Dividing the limit instead of multiplying the count keeps the byte offset and length below
    // from wrapping around.
    if (samples == nullptr || count > std::numeric_limits<uint64_t>::max() / sizeof(float) - m_count) {
        return false;
    }
    const uint64_t offset = m_count * sizeof(float);
    if (!transfer(m_file.get(), reinterpret_cast<char*>(const_cast<float*>(samples)), count * sizeof(float),
            static_cast<off_t>(offset), true)) {
        // Whatever part was written lies past the count and is never read.
        return false;
    }
    m_count += count;
    return true;
}

bool BeatwrightSampleSpill::read(uint64_t first, uint64_t count, float* into) const
{
    // Written as a subtraction because first + count could wrap around and pass the check.
    if (first > m_count || count > m_count - first || (count > 0 && into == nullptr)) {
        return false;
    }
    return transfer(m_file.get(), reinterpret_cast<char*>(into), count * sizeof(float),
        static_cast<off_t>(first * sizeof(float)), false);
}

BeatwrightFrameReader::BeatwrightFrameReader(const float* samples, uint64_t frameCount, uint64_t channelCount)
    : m_samples(samples)
    , m_frameCount(samples != nullptr && channelCount > 0 ? frameCount : 0)
    , m_channelCount(channelCount)
{
}

BeatwrightFrameReader::BeatwrightFrameReader(const BeatwrightSampleSpill& spill, uint64_t channelCount)
    : m_spill(&spill)
    , m_frameCount(channelCount > 0 ? spill.sampleCount() / channelCount : 0)
    , m_channelCount(channelCount)
{
}

const float* BeatwrightFrameReader::frames(uint64_t first, uint64_t count)
{
    if (first > m_frameCount || count > m_frameCount - first) {
        return nullptr;
    }
    if (m_samples != nullptr) {
        return m_samples + first * m_channelCount;
    }
    if (m_spill == nullptr) {
        return nullptr;
    }
    try {
        m_block.resize(count * m_channelCount);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!m_spill->read(first * m_channelCount, count * m_channelCount, m_block.data())) {
        // A file that cannot be read back (a failing disk) reads as silence, never as garbage.
        std::fill(m_block.begin(), m_block.end(), 0.0f);
    }
    return m_block.data();
}
