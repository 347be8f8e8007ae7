#pragma once

// Role keys as the output engine names its channels: the generic "CH<n>" keys, the key of
// each speaker position of the device's channel map, and the resolution of the source's keys
// and of the device's keys (the device's own map first, the output device snapshot's roles
// where the map names none). Pure functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/MVPlaybackOutputDevice.h"
#include "platform/MVAudioTypes.h"

// "CH<index + 1>".
std::string MVGenericRoleKeyForChannelIndex(uint32_t index);
std::vector<std::string> MVGenericRoleKeysForChannelCount(uint32_t channels);

// The engine's role key of a speaker position ("" for none, auxiliary and top back centre).
std::string MVRoleKeyForMiniAudioChannel(MVAudioChannel position);

// Trimmed (white space and line breaks) and upper-cased.
std::string MVNormalizedEngineRoleKey(std::string_view key);

// Exactly `channels` keys: the given ones upper-cased (an empty one becomes its generic key)
// when there are exactly `channels` of them, else the generic keys of every position.
std::vector<std::string> MVResolvedEngineSourceRoleKeys(const std::vector<std::string>* keys, uint32_t channels);

// For each i < count: a[i] when not empty, else b[i] when b has an entry i, else "".
std::vector<std::string> MVMergedDeviceRoleKeys(
    const std::vector<std::string>& a, const std::vector<std::string>& b, uint32_t count);

// The keys of the device's channel map (position 0 past its end), completed from the output
// device snapshot (may be null).
std::vector<std::string> MVResolvedEngineDeviceRoleKeys(const std::vector<MVAudioChannel>& channelMap,
    const MVPlaybackOutputDevice* outputDevice, uint32_t deviceChannelCount);
