#pragma once

// The output plan of one playback session: stereo or multichannel routing, and what the
// decoder delivers (a stereo downmix, the source layout, or one selected source channel),
// frozen from the stored multichannel switch when a file is opened. Also the decode contract
// the player asks the decoder for under a plan. Values; any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/MVAudioDecodeContract.h"

using MVAudioRoutingMode = uint64_t;
inline constexpr MVAudioRoutingMode MVAudioRoutingModeStereo = 0;
inline constexpr MVAudioRoutingMode MVAudioRoutingModeMultichannel = 1;

struct MVAudioOutputPlan {
    MVAudioRoutingMode routingMode = MVAudioRoutingModeStereo;
    // MVAudioOutputModeStereo, ...SourceLayout or ...SelectedChannel.
    MVAudioOutputMode decoderOutputMode = MVAudioOutputModeStereo;
    bool multichannelUnlocked = false;
    bool isolatesSelectedChannel = false;
    bool operator==(const MVAudioOutputPlan&) const = default;
};

// The plan for a switch position and a selected channel (MVAudioNoSelectedChannelIndex: none).
MVAudioOutputPlan MVAudioOutputPlanMake(bool multichannelUnlocked, int64_t selectedChannelIndex);
// The same with the stored multichannel switch.
MVAudioOutputPlan MVAudioPlayerCurrentOutputPlan(int64_t selectedChannelIndex);

// Stereo: target L, R with the legacy downmix; source layout: no targets, layout kept;
// selected channel: one target, the channel's preferred role or "M".
std::shared_ptr<const MVAudioDecodeContract> MVAudioPlayerDecodeContractMake(int64_t selectedChannelIndex,
    const std::vector<std::string>& preferredSourceChannelRoleKeys, const MVAudioOutputPlan& plan);

// The IEEE-754 bits of a double, for atomic 64-bit fields.
uint64_t MVDoubleBitsForValue(double value);
double MVDoubleValueForBits(uint64_t bits);
