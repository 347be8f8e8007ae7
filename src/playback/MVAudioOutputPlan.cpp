/*
 * Derives a plan from the multichannel switch and the selected channel, then a decode contract
 * from that plan. The contract takes its mode from the plan but its channel from the argument, so
 * both steps need the same index.
 */
#include "playback/MVAudioOutputPlan.h"

#include <bit>

#include "media/MVStoredMultichannelPreferences.h"

MVAudioOutputPlan MVAudioOutputPlanMake(bool multichannelUnlocked, int64_t selectedChannelIndex)
{
    const bool isolates = selectedChannelIndex != MVAudioNoSelectedChannelIndex;
    MVAudioOutputPlan plan;
    plan.routingMode = multichannelUnlocked ? MVAudioRoutingModeMultichannel : MVAudioRoutingModeStereo;
    // A selected channel overrides the switch for decoding only; routing still follows the switch,
    // so unlocked with a channel selected pairs multichannel routing with a selected-channel
    // decode.
    plan.decoderOutputMode = isolates
        ? MVAudioOutputModeSelectedChannel
        : (multichannelUnlocked ? MVAudioOutputModeSourceLayout : MVAudioOutputModeStereo);
    plan.multichannelUnlocked = multichannelUnlocked;
    plan.isolatesSelectedChannel = isolates;
    return plan;
}

MVAudioOutputPlan MVAudioPlayerCurrentOutputPlan(int64_t selectedChannelIndex)
{
    return MVAudioOutputPlanMake(MVStoredMultichannelOutputUnlocked(), selectedChannelIndex);
}

std::shared_ptr<const MVAudioDecodeContract> MVAudioPlayerDecodeContractMake(int64_t selectedChannelIndex,
    const std::vector<std::string>& preferredSourceChannelRoleKeys, const MVAudioOutputPlan& plan)
{
    const MVAudioOutputMode mode = plan.decoderOutputMode;
    // Stays empty for the source layout.
    std::vector<std::string> targets;
    if (mode == MVAudioOutputModeStereo) {
        targets = {"L", "R"};
    } else if (mode == MVAudioOutputModeSelectedChannel) {
        std::string key = "M";
        // An index out of range or an empty key keeps "M": index 3 with two keys gives "M".
        if (selectedChannelIndex >= 0 && uint64_t(selectedChannelIndex) < preferredSourceChannelRoleKeys.size()
            && !preferredSourceChannelRoleKeys[size_t(selectedChannelIndex)].empty()) {
            key = preferredSourceChannelRoleKeys[size_t(selectedChannelIndex)];
        }
        targets = {key};
    }
    const MVAudioDownmixPolicy policy
        = mode == MVAudioOutputModeStereo ? MVAudioDownmixPolicyLegacyStereoMix : MVAudioDownmixPolicyResamplerLayout;
    return MVAudioDecodeContract::create(mode, selectedChannelIndex, std::move(targets), preferredSourceChannelRoleKeys,
        policy, mode == MVAudioOutputModeSourceLayout);
}

// Copies the bit pattern without numeric conversion: 1.0 becomes 0x3FF0000000000000.
uint64_t MVDoubleBitsForValue(double value)
{
    return std::bit_cast<uint64_t>(value);
}

double MVDoubleValueForBits(uint64_t bits)
{
    return std::bit_cast<double>(bits);
}
