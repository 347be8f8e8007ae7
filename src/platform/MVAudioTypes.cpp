/*
 * Turns user-facing text into speaker positions and channel maps, and settles which backend to
 * use. Names and environment values pass through the same trimming and lowercasing before they are
 * compared, so case and outer blanks do not matter. A map is read either as a bare count, which
 * selects a standard layout, or as a list whose items are looked up one by one. The only lasting
 * state is the result of the server probe, kept for the life of the process.
 */
#include "platform/MVAudioTypes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include "platform/MVPulseAudioConnection.h"

// These strings are built during static initialization, so initializers of globals in other source
// files must not rely on them being ready.
const std::string MVAudioDeviceErrorDomain = "com.morvane.miniaudio";
const std::string MVPulseAudioErrorDomain = "org.pulseaudio";
const std::string MVAudioDeviceInitFailedText = "无法初始化音频输出设备。";
const std::string MVAudioDeviceStartFailedText = "无法启动音频输出设备。";
const std::string MVAudioDeviceNotInitializedText = "音频输出设备未初始化。";
const std::string MVAudioBufferInitFailedText = "无法初始化音频缓冲区。";

MVError MVAudioDeviceError(int64_t result, const std::string& description)
{
    return MVError(MVAudioDeviceErrorDomain, result, description);
}

namespace {

// Lookup lowercases the short name but compares the PulseAudio name as it stands, so new entries
// need the latter in lower case. Auxiliary channels are handled by number and have no entry.
struct PositionName {
    MVAudioChannel channel;
    const char* shortName;
    const char* pulseName;
};

// Each position with its short name and its PulseAudio name.
constexpr std::array<PositionName, 19> kPositionNames{{
    {MVAudioChannelPosition::Mono, "MONO", "mono"},
    {MVAudioChannelPosition::FrontLeft, "FL", "front-left"},
    {MVAudioChannelPosition::FrontRight, "FR", "front-right"},
    {MVAudioChannelPosition::FrontCenter, "FC", "front-center"},
    {MVAudioChannelPosition::LFE, "LFE", "lfe"},
    {MVAudioChannelPosition::BackLeft, "BL", "rear-left"},
    {MVAudioChannelPosition::BackRight, "BR", "rear-right"},
    {MVAudioChannelPosition::FrontLeftCenter, "FLC", "front-left-of-center"},
    {MVAudioChannelPosition::FrontRightCenter, "FRC", "front-right-of-center"},
    {MVAudioChannelPosition::BackCenter, "BC", "rear-center"},
    {MVAudioChannelPosition::SideLeft, "SL", "side-left"},
    {MVAudioChannelPosition::SideRight, "SR", "side-right"},
    {MVAudioChannelPosition::TopCenter, "TC", "top-center"},
    {MVAudioChannelPosition::TopFrontLeft, "TFL", "top-front-left"},
    {MVAudioChannelPosition::TopFrontCenter, "TFC", "top-front-center"},
    {MVAudioChannelPosition::TopFrontRight, "TFR", "top-front-right"},
    {MVAudioChannelPosition::TopBackLeft, "TBL", "top-rear-left"},
    {MVAudioChannelPosition::TopBackCenter, "TBC", "top-rear-center"},
    {MVAudioChannelPosition::TopBackRight, "TBR", "top-rear-right"},
}};

// Handles ASCII letters only and ignores the locale. Blanks inside the text stay, so " Front Left
// " becomes "front left", which matches no name.
std::string trimmedLower(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\n' || text[begin] == '\r')) {
        ++begin;
    }
    while (end > begin
        && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r')) {
        --end;
    }
    std::string result = text.substr(begin, end - begin);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

// The whole text must be digits: "6" gives 6, while "6ch", "-1", "+6", an empty text and a number
// too large for unsigned give nothing.
std::optional<unsigned> parseUnsigned(const std::string& text)
{
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<MVAudioChannel> MVAudioChannelFromName(const std::string& name)
{
    const std::string lower = trimmedLower(name);
    if (lower.empty()) {
        return std::nullopt;
    }
    // The table knows mono only by its longer name, so the one-letter form is matched here.
    if (lower == "m") {
        return MVAudioChannelPosition::Mono;
    }
    for (const PositionName& entry : kPositionNames) {
        if (lower == trimmedLower(entry.shortName) || lower == entry.pulseName) {
            return entry.channel;
        }
    }
    // "aux3" gives 20 + 3 = 23. A bare "aux" leaves no digits and is refused, as is "aux32", which
    // would reach the value of Count.
    if (lower.rfind("aux", 0) == 0) {
        const std::optional<unsigned> index = parseUnsigned(lower.substr(3));
        if (index && *index < 32) {
            return static_cast<MVAudioChannel>(MVAudioChannelPosition::Aux0 + *index);
        }
    }
    return std::nullopt;
}

// Count 0 gives an empty map, and counts above 32 are cut to 32.
std::vector<MVAudioChannel> MVStandardAudioChannelMap(uint32_t channels)
{
    using namespace MVAudioChannelPosition;
    if (channels == 1) {
        return {Mono};
    }
    // FL FR FC LFE, the 5.1 surround pair on the sides (as desktop 5.1 layouts have it), the
    // 7.1 back pair, then auxiliary channels.
    static constexpr std::array<MVAudioChannel, 8> kBase{
        FrontLeft, FrontRight, FrontCenter, LFE, SideLeft, SideRight, BackLeft, BackRight};
    std::vector<MVAudioChannel> map;
    for (uint32_t i = 0; i < channels && i < 32; ++i) {
        // The first eight come from the base layout; with 10 channels, indexes 8 and 9 become Aux0
        // and Aux0 + 1.
        map.push_back(i < kBase.size() ? kBase[i] : static_cast<MVAudioChannel>(Aux0 + (i - kBase.size())));
    }
    return map;
}

std::optional<std::vector<MVAudioChannel>> MVParseAudioChannelMap(const std::string& text)
{
    const std::string trimmed = trimmedLower(text);
    // Tried first, since no position name is a plain number. A count outside 1 to 32 is an error
    // here and is not shortened.
    if (const std::optional<unsigned> count = parseUnsigned(trimmed)) {
        if (*count == 0 || *count > 32) {
            return std::nullopt;
        }
        return MVStandardAudioChannelMap(*count);
    }
    std::vector<MVAudioChannel> map;
    size_t start = 0;
    // The condition includes the end position so that a trailing comma yields one last empty item:
    // "fl," is refused, not read as one channel. For "fl, fr" the items are "fl" and " fr", and
    // the name lookup trims the second.
    while (start <= trimmed.size()) {
        size_t comma = trimmed.find(',', start);
        if (comma == std::string::npos) {
            comma = trimmed.size();
        }
        const std::optional<MVAudioChannel> channel = MVAudioChannelFromName(trimmed.substr(start, comma - start));
        // Duplicates are found by position and not by spelling, so "fl,front-left" is refused.
        if (!channel || std::find(map.begin(), map.end(), *channel) != map.end()) {
            return std::nullopt;
        }
        map.push_back(*channel);
        start = comma + 1;
    }
    // There are 19 named and 32 auxiliary positions, so a list without repeats can still exceed
    // 32.
    if (map.empty() || map.size() > 32) {
        return std::nullopt;
    }
    return map;
}

std::vector<MVAudioChannel> MVNullAudioChannelMapFromEnvironment()
{
    if (const char* value = std::getenv("MORVANE_NULL_AUDIO_CHANNELS")) {
        // An invalid value is ignored without a message, and stereo is used.
        if (std::optional<std::vector<MVAudioChannel>> map = MVParseAudioChannelMap(value)) {
            return *map;
        }
    }
    return {MVAudioChannelPosition::FrontLeft, MVAudioChannelPosition::FrontRight};
}

MVAudioBackend MVResolvedAudioBackend(MVAudioBackend requested)
{
    // An explicit request wins over the environment variable.
    if (requested != MVAudioBackend::Automatic) {
        return requested;
    }
    if (const char* value = std::getenv("MORVANE_AUDIO_BACKEND")) {
        const std::string name = trimmedLower(value);
        if (name == "pulse" || name == "pulseaudio") {
            // Chosen without probing for a server, so a missing one only shows when the backend is
            // created.
            return MVAudioBackend::PulseAudio;
        }
        if (name == "null") {
            return MVAudioBackend::Null;
        }
    }
    static std::once_flag probed;
    static MVAudioBackend automatic = MVAudioBackend::Null;
    // Callers arriving during the probe wait for it, and afterwards read a value that no longer
    // changes. The environment is still read on each call, so it can override the cached answer.
    std::call_once(
        probed, [] { automatic = MVPulseAudioServerAnswers(0.5) ? MVAudioBackend::PulseAudio : MVAudioBackend::Null; });
    return automatic;
}
