/*
 * Builds lists of role keys in which an entry's position is its channel index. Source keys fall
 * back to the generic numbered keys, so none ends up empty, while device keys go from the channel
 * map to the device snapshot and may stay empty. Each list gets exactly the requested number of
 * entries, whatever the inputs' lengths.
 */
#include "playback/MVMiniAudioEngineRoleKeys.h"

#include "media/MVChannelRoleKeys.h"
#include "media/MVChannelRoleTable.h"
#include "platform/MVText.h"

std::string MVGenericRoleKeyForChannelIndex(uint32_t index)
{
    // Widened before the addition so that, with a 64-bit size_t, the highest uint32_t index does
    // not wrap to 0.
    return MVGenericRoleKeyForChannelNumber(size_t(index) + 1);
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

// The engine column of the channel role table: left/right of centre are "LW"/"RW", top centre
// "TFC", top back centre "" (the snapshot's key is taken), where the snapshot has "LC"/"RC",
// "TMC" and "TRC".
std::string MVRoleKeyForMiniAudioChannel(MVAudioChannel position)
{
    return MVEngineRoleKeyForAudioChannel(position);
}

std::string MVNormalizedEngineRoleKey(std::string_view key)
{
    return MVNormalizedRoleKey(key);
}

std::vector<std::string> MVResolvedEngineSourceRoleKeys(const std::vector<std::string>* keys, uint32_t channels)
{
    // A wrong length discards the whole list instead of cutting or padding it: 6 keys for 2
    // channels give CH1 and CH2.
    if (keys == nullptr || keys->size() != channels) {
        return MVGenericRoleKeysForChannelCount(channels);
    }
    std::vector<std::string> resolved;
    resolved.reserve(channels);
    for (uint32_t i = 0; i < channels; ++i) {
        std::string key = MVTextUppercase((*keys)[i]);
        // Replaced one by one: "l" and "" become "L" and "CH2".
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
        // Past the map's end the key is empty, which lets the merge below take the snapshot's:
        // with a 2-entry map and 6 channels, indexes 2 to 5 come from the device.
        fromMap.push_back(
            MVRoleKeyForMiniAudioChannel(i < channelMap.size() ? channelMap[i] : MVAudioChannelPosition::None));
    }
    const std::vector<std::string> fromDevice
        = outputDevice != nullptr ? outputDevice->roleKeys() : std::vector<std::string>{};
    return MVMergedDeviceRoleKeys(fromMap, fromDevice, deviceChannelCount);
}
