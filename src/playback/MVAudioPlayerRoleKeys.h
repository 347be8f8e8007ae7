#pragma once

// The player's role-key helpers for routing: normalised and generic keys, the source and
// device key lists resolved to exact channel counts, and the channels the routing matrix
// addresses (the stereo downmix's virtual speakers, or the device's own channels).
// Pure functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/MVPlaybackOutputDevice.h"

class MVAudioPlayerRoutingPreferencesSnapshot;

// Trimmed of white space and line breaks, upper-cased.
std::string MVAudioPlayerNormalizedRoleKey(std::string_view key);
// "CH<index + 1>".
std::string MVAudioPlayerGenericRoleKeyForChannelIndex(uint32_t index);
// Exactly `count` keys: with exactly `count` given, each normalised (empty → its generic key)
// and then canonicalised when that keeps the count; otherwise every generic key.
std::vector<std::string> MVAudioPlayerResolvedSourceRoleKeys(const std::vector<std::string>* keys, uint32_t count);
// Exactly `count` keys: each existing position normalised, "" for the rest.
std::vector<std::string> MVAudioPlayerResolvedDeviceRoleKeys(const std::vector<std::string>* keys, uint32_t count);
// Under the stereo downmix the virtual speakers of the preferred layout, otherwise the device.
uint32_t MVAudioPlayerVirtualRoutingDeviceChannelCount(
    const MVAudioPlayerRoutingPreferencesSnapshot& snapshot, uint32_t deviceChannelCount);
std::vector<std::string> MVAudioPlayerVirtualRoutingDeviceRoleKeys(
    const MVAudioPlayerRoutingPreferencesSnapshot& snapshot, const std::vector<std::string>* deviceRoleKeys,
    uint32_t deviceChannelCount);
// The device snapshot's channel roles when it has exactly `count` channels, else the given keys.
std::vector<std::string> MVAudioPlayerVisibleDeviceRoleKeysForAdvancedMatrix(
    const MVPlaybackOutputDevice* device, const std::vector<std::string>* deviceRoleKeys, uint32_t count);
