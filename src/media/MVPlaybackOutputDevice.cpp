/*
 * Turns the monitor's description of the output device into an immutable snapshot whose channels
 * carry a number, a name and a role key. The speaker positions become role keys first, as a whole
 * list, because a rear pair may be renamed only in view of the other channels; names are then
 * chosen from the finished keys. A separate one-time registration passes the monitor's changes on
 * as a notification that carries no device, so an observer takes a fresh snapshot itself.
 */
#include "media/MVPlaybackOutputDevice.h"

#include <algorithm>
#include <mutex>

#include "media/MVChannelRoleKeys.h"
#include "media/MVChannelRoleTable.h"
#include "platform/MVNotificationCenter.h"

const std::string MVPlaybackOutputDeviceDidChangeNotification = "MVPlaybackOutputDeviceDidChangeNotification";

MVPlaybackOutputChannel::MVPlaybackOutputChannel(uint64_t channelNumber, std::string displayName, std::string roleKey)
    : m_channelNumber(channelNumber == 0 ? 1 : channelNumber)
    , m_displayName(std::move(displayName))
    , m_roleKey(std::move(roleKey))
{
}

MVPlaybackOutputDevice::MVPlaybackOutputDevice(
    std::string uid, std::string displayName, std::vector<MVPlaybackOutputChannel> channels)
    : m_uid(std::move(uid))
    , m_displayName(std::move(displayName))
    , m_channels(std::move(channels))
{
}

std::vector<std::string> MVPlaybackOutputDevice::roleKeys() const
{
    std::vector<std::string> keys;
    keys.reserve(m_channels.size());
    for (const MVPlaybackOutputChannel& channel : m_channels) {
        keys.push_back(channel.roleKey());
    }
    return keys;
}

std::string MVRoleKeyForAudioChannel(MVAudioChannel channel)
{
    return MVDeviceRoleKeyForAudioChannel(channel);
}

std::vector<std::string> MVRoleKeysForAudioChannels(const std::vector<MVAudioChannel>& channels)
{
    std::vector<std::string> keys;
    keys.reserve(channels.size());
    for (MVAudioChannel channel : channels) {
        keys.push_back(MVRoleKeyForAudioChannel(channel));
    }
    // The normalised list serves only the tests below. What is returned is built from `keys`,
    // which has one entry per input position, so index i still stands for channel i + 1.
    const MVRoleKeyList present = MVNormalizedRoleKeyArrayPreservingOrder(keys);
    const bool hasSide = std::find(present.begin(), present.end(), "LS") != present.end()
        || std::find(present.begin(), present.end(), "RS") != present.end();
    if (hasSide || !MVRoleKeyArrayContainsRearSurroundRoles(present)
        || !MVLayoutPresetIdentifierMatchingCanonicalRoleKeys(present, present.size()).empty()) {
        return keys;
    }
    // The renaming is done on a copy so that the rear names can still be returned when the side
    // names match no preset either.
    std::vector<std::string> sidePair = keys;
    for (std::string& key : sidePair) {
        key = key == "LRS" ? "LS" : (key == "RRS" ? "RS" : key);
    }
    const MVRoleKeyList sidePresent = MVNormalizedRoleKeyArrayPreservingOrder(sidePair);
    return MVLayoutPresetIdentifierMatchingCanonicalRoleKeys(sidePresent, sidePresent.size()).empty() ? keys : sidePair;
}

MVPlaybackOutputDevicePtr MVPlaybackOutputDeviceFromInfo(const MVOutputDeviceInfo& info)
{
    const std::vector<std::string> keys = MVRoleKeysForAudioChannels(info.channels);
    std::vector<MVPlaybackOutputChannel> channels;
    channels.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        // The server names no channel on its own, so every channel starts from the fallback
        // name, which a role's display name replaces.
        std::string name = "Ch " + std::to_string(i + 1);
        if (!keys[i].empty()) {
            // The whole key list goes along as context, so the keys must be final before the first
            // name is made.
            name = MVDisplayNameForMultichannelRoleKeyInContext(keys[i], keys, "");
        }
        channels.emplace_back(i + 1, std::move(name), keys[i]);
    }
    return std::make_shared<const MVPlaybackOutputDevice>(
        info.uid, info.name.empty() ? "System Output" : info.name, std::move(channels));
}

MVPlaybackOutputDevicePtr MVCopyCurrentPlaybackOutputDevice()
{
    const std::optional<MVOutputDeviceInfo> info = MVOutputDeviceMonitor::shared().currentDevice();
    if (!info) {
        return nullptr;
    }
    return MVPlaybackOutputDeviceFromInfo(*info);
}

void MVEnsurePlaybackOutputDeviceChangeNotificationsRegistered()
{
    static std::once_flag registered;
    // Without the once-flag a second call would add a second handler, and one device change would
    // be posted twice.
    std::call_once(registered, [] {
        // The monitor delivers on the main queue, once per change.
        MVOutputDeviceMonitor::shared().addChangeHandler(
            [] { MVNotificationCenter::defaultCenter().post(MVPlaybackOutputDeviceDidChangeNotification); });
    });
}
