#include "playback/MVMiniAudioEngineRoleKeys.h"

#include "platform/MVText.h"

std::string MVGenericRoleKeyForChannelIndex(uint32_t index)
{
    return "CH" + std::to_string(uint64_t(index) + 1);
}

std::vector<std::string> MVGenericRoleKeysForChannelCount(uint32_t channels)
{
    std::vector<std::string> keys;
    keys.reserve(channels);
    for (uint32_t i = 0; i < channels; ++i) {
        keys.push_back(MVGenericRoleKeyForChannelIndex(i));
    }
    return keys;
}

std::string MVRoleKeyForMiniAudioChannel(MVAudioChannel position)
{
    using namespace MVAudioChannelPosition;
    switch (position) {
    case Mono:
        return "M";
    case FrontLeft:
        return "L";
    case FrontRight:
        return "R";
    case FrontCenter:
        return "C";
    case LFE:
        return "LFE";
    case BackLeft:
        return "LRS";
    case BackRight:
        return "RRS";
    case FrontLeftCenter:
        return "LW";
    case FrontRightCenter:
        return "RW";
    case BackCenter:
        return "BC";
    case SideLeft:
        return "LS";
    case SideRight:
        return "RS";
    case TopCenter:
        return "TFC";
    case TopFrontLeft:
        return "LTF";
    case TopFrontCenter:
        return "TFC";
    case TopFrontRight:
        return "RTF";
    case TopBackLeft:
        return "LTR";
    case TopBackRight:
        return "RTR";
    default:
        return ""; // none, top back centre, auxiliary
    }
}

std::string MVNormalizedEngineRoleKey(std::string_view key)
{
    return MVTextUppercase(MVTextTrimmingWhitespaceAndNewlines(key));
}

std::vector<std::string> MVResolvedEngineSourceRoleKeys(const std::vector<std::string>* keys, uint32_t channels)
{
    if (keys == nullptr || keys->size() != channels) {
        return MVGenericRoleKeysForChannelCount(channels);
    }
    std::vector<std::string> resolved;
    resolved.reserve(channels);
    for (uint32_t i = 0; i < channels; ++i) {
        std::string key = MVTextUppercase((*keys)[i]);
        resolved.push_back(key.empty() ? MVGenericRoleKeyForChannelIndex(i) : std::move(key));
    }
    return resolved;
}

std::vector<std::string> MVMergedDeviceRoleKeys(
    const std::vector<std::string>& a, const std::vector<std::string>& b, uint32_t count)
{
    std::vector<std::string> merged;
    merged.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (i < a.size() && !a[i].empty()) {
            merged.push_back(a[i]);
        } else if (i < b.size()) {
            merged.push_back(b[i]);
        } else {
            merged.emplace_back();
        }
    }
    return merged;
}

std::vector<std::string> MVResolvedEngineDeviceRoleKeys(const std::vector<MVAudioChannel>& channelMap,
    const MVPlaybackOutputDevice* outputDevice, uint32_t deviceChannelCount)
{
    std::vector<std::string> fromMap;
    fromMap.reserve(deviceChannelCount);
    for (uint32_t i = 0; i < deviceChannelCount; ++i) {
        fromMap.push_back(
            MVRoleKeyForMiniAudioChannel(i < channelMap.size() ? channelMap[i] : MVAudioChannelPosition::None));
    }
    const std::vector<std::string> fromDevice
        = outputDevice != nullptr ? outputDevice->roleKeys() : std::vector<std::string>{};
    return MVMergedDeviceRoleKeys(fromMap, fromDevice, deviceChannelCount);
}
