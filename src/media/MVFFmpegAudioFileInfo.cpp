/*
 * Builds the immutable record of a probed media file, cleaning a few numeric facts as they are
 * stored so that readers get 0 for an unusable value. Strings and the channel key list are moved
 * in, and the detection result is shared through its pointer.
 */
#include "media/MVFFmpegAudioFileInfo.h"

#include <cmath>

// The bit depth kind is derived from the already cleaned `m_bitDepth`, so that member must stay
// declared before `m_bitDepthKind`: a depth of -1 with kind 2 is stored as 0 and 0. Duration and
// channel count are stored unchecked.
MVFFmpegAudioFileInfo::MVFFmpegAudioFileInfo(double duration, int64_t channelCount,
    std::vector<std::string> sourceChannelRoleKeys, int64_t sampleRate, int64_t bitDepth, int64_t bitDepthKind,
    int64_t bitRate, std::string displayName, std::optional<std::string> artist, double metadataTempo,
    std::string codecName, std::string formatName, std::string formatLongName, std::string formatDisplayName,
    std::optional<std::string> timecodeRange, std::optional<std::string> timecodeFrameRate,
    std::optional<std::string> recordingDevice,
    std::shared_ptr<const MVRecordingDeviceDetectionResult> recordingDeviceDetection, bool ruvuVARCandidate)
    : m_duration(duration)
    , m_channelCount(channelCount)
    , m_sourceChannelRoleKeys(std::move(sourceChannelRoleKeys))
    , m_sampleRate(sampleRate < 0 ? 0 : sampleRate)
    , m_bitDepth(bitDepth < 0 ? 0 : bitDepth)
    , m_bitDepthKind(m_bitDepth < 1 ? 0 : bitDepthKind)
    , m_bitRate(bitRate < 0 ? 0 : bitRate)
    , m_displayName(std::move(displayName))
    , m_artist(std::move(artist))
    , m_metadataTempo(std::isfinite(metadataTempo) && metadataTempo > 0 ? metadataTempo : 0.0)
    , m_codecName(std::move(codecName))
    , m_formatName(std::move(formatName))
    , m_formatLongName(std::move(formatLongName))
    , m_formatDisplayName(std::move(formatDisplayName))
    , m_timecodeRange(std::move(timecodeRange))
    , m_timecodeFrameRate(std::move(timecodeFrameRate))
    , m_recordingDevice(std::move(recordingDevice))
    , m_recordingDeviceDetection(std::move(recordingDeviceDetection))
    , m_ruvuVARCandidate(ruvuVARCandidate)
{
}
