#pragma once

// Shared vocabulary of the audio device layer: result codes, speaker positions and the
// backend choice. The result codes and positions keep the numbering of the miniaudio library
// that the playback engine was designed around, so that stored diagnostics and the engine's
// role-key tables read the same on every backend. Pure values; usable from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVError.h"

// Result codes (miniaudio numbering).
namespace MVAudioResult {
inline constexpr int64_t Success = 0;
inline constexpr int64_t Error = -1;
inline constexpr int64_t InvalidArgs = -2;
inline constexpr int64_t InvalidOperation = -3;
inline constexpr int64_t OutOfMemory = -4;
inline constexpr int64_t AccessDenied = -6;
inline constexpr int64_t Busy = -19;
inline constexpr int64_t Unavailable = -22;
inline constexpr int64_t Timeout = -34;
inline constexpr int64_t ConnectionRefused = -48;
inline constexpr int64_t FormatNotSupported = -200;
inline constexpr int64_t NoBackend = -203;
inline constexpr int64_t NoDevice = -204;
inline constexpr int64_t InvalidDeviceConfig = -206;
inline constexpr int64_t DeviceNotInitialized = -300;
inline constexpr int64_t DeviceNotStarted = -302;
inline constexpr int64_t FailedToInitBackend = -400;
inline constexpr int64_t FailedToOpenBackendDevice = -401;
inline constexpr int64_t FailedToStartBackendDevice = -402;
inline constexpr int64_t FailedToStopBackendDevice = -403;
} // namespace MVAudioResult

// The error domain of the device layer and of the output engine built on it.
extern const std::string MVAudioDeviceErrorDomain; // "com.morvane.miniaudio"
// The domain of an underlying PulseAudio error (code = the library's error number).
extern const std::string MVPulseAudioErrorDomain; // "org.pulseaudio"

// The descriptions the output engine shows for device failures.
extern const std::string MVAudioDeviceInitFailedText; // "无法初始化音频输出设备。"
extern const std::string MVAudioDeviceStartFailedText; // "无法启动音频输出设备。"
extern const std::string MVAudioDeviceNotInitializedText; // "音频输出设备未初始化。"
extern const std::string MVAudioBufferInitFailedText; // "无法初始化音频缓冲区。"

MVError MVAudioDeviceError(int64_t result, const std::string& description);

// Speaker positions (miniaudio numbering).
using MVAudioChannel = uint8_t;
namespace MVAudioChannelPosition {
inline constexpr MVAudioChannel None = 0;
inline constexpr MVAudioChannel Mono = 1;
inline constexpr MVAudioChannel FrontLeft = 2;
inline constexpr MVAudioChannel FrontRight = 3;
inline constexpr MVAudioChannel FrontCenter = 4;
inline constexpr MVAudioChannel LFE = 5;
inline constexpr MVAudioChannel BackLeft = 6;
inline constexpr MVAudioChannel BackRight = 7;
inline constexpr MVAudioChannel FrontLeftCenter = 8;
inline constexpr MVAudioChannel FrontRightCenter = 9;
inline constexpr MVAudioChannel BackCenter = 10;
inline constexpr MVAudioChannel SideLeft = 11;
inline constexpr MVAudioChannel SideRight = 12;
inline constexpr MVAudioChannel TopCenter = 13;
inline constexpr MVAudioChannel TopFrontLeft = 14;
inline constexpr MVAudioChannel TopFrontCenter = 15;
inline constexpr MVAudioChannel TopFrontRight = 16;
inline constexpr MVAudioChannel TopBackLeft = 17;
inline constexpr MVAudioChannel TopBackCenter = 18;
inline constexpr MVAudioChannel TopBackRight = 19;
inline constexpr MVAudioChannel Aux0 = 20; // Aux0 + n for n in 0..31
inline constexpr MVAudioChannel Count = 52;
} // namespace MVAudioChannelPosition

// Reads one position name: the short names FL FR FC LFE BL BR FLC FRC BC SL SR TC TFL TFC
// TFR TBL TBC TBR MONO (or M) and AUXn, or PulseAudio's names ("front-left", "rear-right",
// "aux3"), any letter case. Nothing for an unknown name.
std::optional<MVAudioChannel> MVAudioChannelFromName(const std::string& name);
// A comma-separated list of position names, or a bare channel count (1 mono, 2 FL FR,
// 6 FL FR FC LFE SL SR, 8 adds BL BR, others the standard map for that count). Nothing when
// any item is unknown, a position repeats, the list is empty or longer than 32.
std::optional<std::vector<MVAudioChannel>> MVParseAudioChannelMap(const std::string& text);
// The standard map for a channel count: mono, or FL FR FC LFE SL SR BL BR cut to the count,
// then AUX0, AUX1, ...
std::vector<MVAudioChannel> MVStandardAudioChannelMap(uint32_t channels);
// The null backend's layout: MORVANE_NULL_AUDIO_CHANNELS when set and valid, else FL, FR.
std::vector<MVAudioChannel> MVNullAudioChannelMapFromEnvironment();

enum class MVAudioBackend { Automatic, PulseAudio, Null };
// The backend named by MORVANE_AUDIO_BACKEND ("pulse" or "null"), or, when unset or unknown,
// PulseAudio if a server answers within a short time-out, else null. The automatic probe
// runs once per process.
MVAudioBackend MVResolvedAudioBackend(MVAudioBackend requested = MVAudioBackend::Automatic);
