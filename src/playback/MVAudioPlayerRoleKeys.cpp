/*
 * Turns loosely sized lists of channel role keys into lists in which entry i describes channel i,
 * so that routing code can index them without checking lengths. Source lists fall back to generic
 * names, while device lists keep unknown positions empty. The remaining functions choose which
 * channels a routing matrix addresses and pass device keys through the same resolution.
 */
#include "playback/MVAudioPlayerRoleKeys.h"

#include "media/MVChannelRoleKeys.h"
#include "media/MVDolbyStereoDownmix.h"
#include "playback/MVAudioPlayerRoutingPreferencesSnapshot.h"

std::string MVAudioPlayerNormalizedRoleKey(std::string_view key)
{
    return MVNormalizedRoleKey(key);
}

std::string MVAudioPlayerGenericRoleKeyForChannelIndex(uint32_t index)
{
    // Widened before adding 1, so the highest 32-bit index does not wrap round to CH0.
    return "CH" + std::to_string(uint64_t(index) + 1);
}

std::vector<std::string> MVAudioPlayerResolvedSourceRoleKeys(const std::vector<std::string>* keys, uint32_t count)
{
    std::vector<std::string> resolved;
    resolved.reserve(count);
    // With a wrong length no key can be tied to its channel for sure, so none is used: five keys
    // for six channels give CH1 to CH6.
    if (keys == nullptr || keys->size() != count) {
        for (uint32_t i = 0; i < count; ++i) {
            resolved.push_back(MVAudioPlayerGenericRoleKeyForChannelIndex(i));
        }
        return resolved;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::string key = MVAudioPlayerNormalizedRoleKey((*keys)[i]);
        resolved.push_back(key.empty() ? MVAudioPlayerGenericRoleKeyForChannelIndex(i) : std::move(key));
    }
    std::vector<std::string> canonical = MVCanonicalSourceRoleKeysForSemanticLayout(resolved, count);
    // A canonical list of another length would shift or lose channels, so the plain resolved keys
    // are returned instead.
    return canonical.size() == count ? canonical : resolved;
}

std::vector<std::string> MVAudioPlayerResolvedDeviceRoleKeys(const std::vector<std::string>* keys, uint32_t count)
{
    std::vector<std::string> resolved;
    resolved.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Surplus keys are ignored and missing ones become empty: L and R for four channels give
        // L, R and two empty keys.
        resolved.push_back(
            keys != nullptr && i < keys->size() ? MVAudioPlayerNormalizedRoleKey((*keys)[i]) : std::string());
    }
    return resolved;
}

uint32_t MVAudioPlayerVirtualRoutingDeviceChannelCount(
    const MVAudioPlayerRoutingPreferencesSnapshot& snapshot, uint32_t deviceChannelCount)
{
    // This test and the key source must stay the same as in
    // MVAudioPlayerVirtualRoutingDeviceRoleKeys, so that the count equals the length of that list.
    if (MVMultichannelOrderingStandardIsDolbyStereoDownmix(snapshot.orderingStandardIdentifier())) {
        return uint32_t(
            MVDolbyStereoDownmixVirtualRoleKeysForLayoutIdentifier(snapshot.preferredLayoutIdentifier()).size());
    }
    return deviceChannelCount;
}

std::vector<std::string> MVAudioPlayerVirtualRoutingDeviceRoleKeys(
    const MVAudioPlayerRoutingPreferencesSnapshot& snapshot, const std::vector<std::string>* deviceRoleKeys,
    uint32_t deviceChannelCount)
{
    if (MVMultichannelOrderingStandardIsDolbyStereoDownmix(snapshot.orderingStandardIdentifier())) {
        return MVDolbyStereoDownmixVirtualRoleKeysForLayoutIdentifier(snapshot.preferredLayoutIdentifier());
    }
    return MVAudioPlayerResolvedDeviceRoleKeys(deviceRoleKeys, deviceChannelCount);
}

std::vector<std::string> MVAudioPlayerVisibleDeviceRoleKeysForAdvancedMatrix(
    const MVPlaybackOutputDevice* device, const std::vector<std::string>* deviceRoleKeys, uint32_t count)
{
    // A device snapshot with another channel count cannot describe these channels by position, so
    // the caller's keys are used then.
    if (device != nullptr && device->channelCount() == count) {
        const std::vector<std::string> keys = device->roleKeys();
        return MVAudioPlayerResolvedDeviceRoleKeys(&keys, count);
    }
    return MVAudioPlayerResolvedDeviceRoleKeys(deviceRoleKeys, count);
}
