#pragma once

// What the file probe found in one media file, without decoding it: technical facts
// (duration, channels and their role keys, sample rate, bit depth and its kind, bit rate,
// codec and container names) and facts taken from its metadata (title, artist, tempo hint,
// timecode, recording device, whether a WAV's channels are independent recorder tracks).
// An immutable value: share it between threads as std::shared_ptr<const MVFFmpegAudioFileInfo>.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/MVRecordingDeviceDetector.h"

// Sample kind of `bitDepth`.
enum MVFFmpegBitDepthKind : int64_t {
    MVFFmpegBitDepthKindNone = 0,
    MVFFmpegBitDepthKindInteger = 1,
    MVFFmpegBitDepthKindFloatingPoint = 2,
};

class MVFFmpegAudioFileInfo {
public:
    // Stores the values as given, except: rate, depth and bit rate below 0 become 0; the kind
    // becomes 0 when the depth is below 1; a tempo that is not a finite positive number becomes 0.
    // The detection result is held, not copied.
    MVFFmpegAudioFileInfo(double duration, int64_t channelCount, std::vector<std::string> sourceChannelRoleKeys,
        int64_t sampleRate, int64_t bitDepth, int64_t bitDepthKind, int64_t bitRate, std::string displayName,
        std::optional<std::string> artist, double metadataTempo, std::string codecName, std::string formatName,
        std::string formatLongName, std::string formatDisplayName, std::optional<std::string> timecodeRange,
        std::optional<std::string> timecodeFrameRate, std::optional<std::string> recordingDevice,
        std::shared_ptr<const MVRecordingDeviceDetectionResult> recordingDeviceDetection, bool ruvuVARCandidate);

    double duration() const { return m_duration; } // seconds; 0 when the file states none
    int64_t channelCount() const { return m_channelCount; }
    // One key per channel when the file names a complete set, else empty.
    const std::vector<std::string>& sourceChannelRoleKeys() const { return m_sourceChannelRoleKeys; }
    int64_t sampleRate() const { return m_sampleRate; }
    int64_t bitDepth() const { return m_bitDepth; }
    int64_t bitDepthKind() const { return m_bitDepthKind; }
    int64_t bitRate() const { return m_bitRate; } // bits per second
    const std::string& displayName() const { return m_displayName; } // title tag, else the file name
    const std::optional<std::string>& artist() const { return m_artist; }
    double metadataTempo() const { return m_metadataTempo; } // BPM; 0 when none
    const std::string& codecName() const { return m_codecName; }
    const std::string& formatName() const { return m_formatName; }
    const std::string& formatLongName() const { return m_formatLongName; }
    const std::string& formatDisplayName() const { return m_formatDisplayName; }
    const std::optional<std::string>& timecodeRange() const { return m_timecodeRange; }
    const std::optional<std::string>& timecodeFrameRate() const { return m_timecodeFrameRate; }
    const std::optional<std::string>& recordingDevice() const { return m_recordingDevice; }
    // The full detection result; null for a MIDI file.
    const std::shared_ptr<const MVRecordingDeviceDetectionResult>& recordingDeviceDetection() const
    {
        return m_recordingDeviceDetection;
    }
    bool isRuvuVARCandidate() const { return m_ruvuVARCandidate; }

private:
    double m_duration;
    int64_t m_channelCount;
    std::vector<std::string> m_sourceChannelRoleKeys;
    int64_t m_sampleRate;
    int64_t m_bitDepth;
    int64_t m_bitDepthKind;
    int64_t m_bitRate;
    std::string m_displayName;
    std::optional<std::string> m_artist;
    double m_metadataTempo;
    std::string m_codecName;
    std::string m_formatName;
    std::string m_formatLongName;
    std::string m_formatDisplayName;
    std::optional<std::string> m_timecodeRange;
    std::optional<std::string> m_timecodeFrameRate;
    std::optional<std::string> m_recordingDevice;
    std::shared_ptr<const MVRecordingDeviceDetectionResult> m_recordingDeviceDetection;
    bool m_ruvuVARCandidate;
};
