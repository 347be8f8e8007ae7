/*
 * Builds a WAV file step by step: a header with zero sizes goes out first, samples follow it, and
 * each finalize rewrites the header over the old one with the byte count reached so far. The
 * running byte count is the state that links these steps, and it grows only after a complete
 * write. All output goes through one stream whose position must be back at the end of the data
 * before more samples arrive.
 */
#include "platform/MVAudioCaptureFile.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The RIFF size field holds the data size plus 60 and must fit in 32 bits; a margin of 80 keeps
// that sum from wrapping.
constexpr uint64_t kMaximumDataBytes = 0xFFFFFFFFull - 80;

void put16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value)
{
    // Lowest byte first, as RIFF requires: 40 becomes 28 00 00 00 in hexadecimal.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void putTag(std::vector<uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

// The WAVE speaker-mask bit of a position, 0 when the mask has none.
uint32_t speakerBit(MVAudioChannel channel)
{
    using namespace MVAudioChannelPosition;
    switch (channel) {
    case FrontLeft:
        return 0x1;
    case FrontRight:
        return 0x2;
    case FrontCenter:
        return 0x4;
    // Mono shares the front center bit, so a map holding both collides in writeHeader and gets no
    // mask.
    case Mono:
        return 0x4;
    case LFE:
        return 0x8;
    case BackLeft:
        return 0x10;
    case BackRight:
        return 0x20;
    case FrontLeftCenter:
        return 0x40;
    case FrontRightCenter:
        return 0x80;
    case BackCenter:
        return 0x100;
    case SideLeft:
        return 0x200;
    case SideRight:
        return 0x400;
    case TopCenter:
        return 0x800;
    case TopFrontLeft:
        return 0x1000;
    case TopFrontCenter:
        return 0x2000;
    case TopFrontRight:
        return 0x4000;
    case TopBackLeft:
        return 0x8000;
    case TopBackCenter:
        return 0x10000;
    case TopBackRight:
        return 0x20000;
    default:
        return 0;
    }
}

} // namespace

MVResult<std::unique_ptr<MVAudioCaptureFile>> MVAudioCaptureFile::create(
    const std::string& path, uint32_t sampleRate, const std::vector<MVAudioChannel>& channelMap)
{
    std::unique_ptr<MVAudioCaptureFile> file(new MVAudioCaptureFile());
    file->m_path = path;
    file->m_partialPath = path + ".partial";
    file->m_sampleRate = sampleRate;
    file->m_channelMap = channelMap;
    file->m_file = std::fopen(file->m_partialPath.c_str(), "w+b");
    if (file->m_file == nullptr || !file->writeHeader()) {
        // Saved before the strings are built, since later library calls may change errno.
        const int code = errno;
        return MVError::posix(code, "Cannot create the capture file " + path + ": " + std::strerror(code));
    }
    return file;
}

MVAudioCaptureFile::~MVAudioCaptureFile()
{
    if (m_file != nullptr) {
        finalize();
        std::fclose(m_file);
    }
}

bool MVAudioCaptureFile::writeHeader()
{
    const uint16_t channels = static_cast<uint16_t>(m_channelMap.size());
    uint32_t mask = 0;
    for (MVAudioChannel channel : m_channelMap) {
        const uint32_t bit = speakerBit(channel);
        // A mask lists speakers without repeats, so one position without a bit, or a bit used
        // twice, drops the whole mask to 0 instead of describing some channels wrongly.
        if (bit == 0 || (mask & bit) != 0) {
            mask = 0;
            break;
        }
        mask |= bit;
    }
    const uint32_t dataBytes = static_cast<uint32_t>(m_dataBytes);
    std::vector<uint8_t> header;
    putTag(header, "RIFF");
    put32(header, 4 + (8 + 40) + (8 + dataBytes));
    putTag(header, "WAVE");
    putTag(header, "fmt ");
    put32(header, 40);
    put16(header, 0xFFFE); // extensible
    put16(header, channels);
    put32(header, m_sampleRate);
    // Bytes per second: 48000 Hz in stereo gives 48000 * 2 * 4 = 384000.
    put32(header, m_sampleRate * channels * 4u);
    put16(header, static_cast<uint16_t>(channels * 4u));
    put16(header, 32);
    // Size of the extension that follows: 2 bytes of valid bits, 4 of mask and 16 of subtype.
    put16(header, 22);
    put16(header, 32);
    put32(header, mask);
    // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
    const uint8_t subtype[16]
        = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    header.insert(header.end(), subtype, subtype + 16);
    putTag(header, "data");
    put32(header, dataBytes);
    // The header takes 68 bytes. On the first call the position is 0 and stays after the header;
    // later it is put back to the end, so the next append does not overwrite samples.
    const long end = std::ftell(m_file);
    if (std::fseek(m_file, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), m_file) != header.size()) {
        return false;
    }
    return end <= static_cast<long>(header.size()) || std::fseek(m_file, end, SEEK_SET) == 0;
}

void MVAudioCaptureFile::append(const float* frames, uint32_t frameCount)
{
    const uint64_t bytes = uint64_t(frameCount) * m_channelMap.size() * sizeof(float);
    // A batch that would pass the limit is dropped whole, so the sizes in the header stay
    // representable.
    if (m_file == nullptr || m_dataBytes + bytes > kMaximumDataBytes) {
        return;
    }
    // Samples are written little-endian, which is the host order on every platform we build for.
    if (std::fwrite(frames, 1, bytes, m_file) == bytes) {
        m_dataBytes += bytes;
    }
}

bool MVAudioCaptureFile::finalize()
{
    // The sizes must reach the disk before the rename, or the final name could show a file with an
    // outdated header. The open stream follows the renamed file, so later calls update it in
    // place.
    if (m_file == nullptr || !writeHeader() || std::fflush(m_file) != 0 || ::fsync(::fileno(m_file)) != 0) {
        return false;
    }
    if (!m_movedIntoPlace) {
        if (std::rename(m_partialPath.c_str(), m_path.c_str()) != 0) {
            return false;
        }
        m_movedIntoPlace = true;
    }
    return true;
}
