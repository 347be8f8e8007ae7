#pragma once

// The current default output device as an immutable snapshot (identifier, name, channels with
// their role keys), and the notification that announces its changes.
//
// Snapshots are taken on demand and never updated; they may be handed between threads.
// `MVCopyCurrentPlaybackOutputDevice` may be called from any thread. The change notification
// is posted on the main queue through the default notification centre, with no object and no
// user info; observers must expect it after the change has happened.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/MVAudioTypes.h"
#include "platform/MVOutputDeviceMonitor.h"

// "MVPlaybackOutputDeviceDidChangeNotification"
extern const std::string MVPlaybackOutputDeviceDidChangeNotification;

class MVPlaybackOutputChannel {
public:
    // A channel number of 0 is stored as 1.
    MVPlaybackOutputChannel(uint64_t channelNumber, std::string displayName, std::string roleKey);

    uint64_t channelNumber() const { return m_channelNumber; }
    const std::string& displayName() const { return m_displayName; }
    const std::string& roleKey() const { return m_roleKey; }

private:
    uint64_t m_channelNumber;
    std::string m_displayName;
    std::string m_roleKey;
};

class MVPlaybackOutputDevice {
public:
    MVPlaybackOutputDevice(std::string uid, std::string displayName, std::vector<MVPlaybackOutputChannel> channels);

    const std::string& uid() const { return m_uid; }
    const std::string& displayName() const { return m_displayName; }
    // Channel i at index i-1.
    const std::vector<MVPlaybackOutputChannel>& channels() const { return m_channels; }
    uint64_t channelCount() const { return m_channels.size(); }
    // The role key of every channel in order ("" for a channel without a role).
    std::vector<std::string> roleKeys() const;

private:
    std::string m_uid;
    std::string m_displayName;
    std::vector<MVPlaybackOutputChannel> m_channels;
};

using MVPlaybackOutputDevicePtr = std::shared_ptr<const MVPlaybackOutputDevice>;

// The role key of a speaker position; "" for positions without a role (auxiliary channels).
std::string MVRoleKeyForAudioChannel(MVAudioChannel channel);

// The role keys of a device's positions, in order. A device with back channels but no side
// channels (PulseAudio's 5.1 names its surround pair "rear") gets LS / RS for that pair when
// only then it matches a layout preset.
std::vector<std::string> MVRoleKeysForAudioChannels(const std::vector<MVAudioChannel>& channels);

// The snapshot for a device description: channels numbered from 1, named "Ch <n>" or, when
// the channel has a role, by the role's display name; "System Output" for a device without a
// name.
MVPlaybackOutputDevicePtr MVPlaybackOutputDeviceFromInfo(const MVOutputDeviceInfo& info);

// The current default output device, or nullptr when there is none.
MVPlaybackOutputDevicePtr MVCopyCurrentPlaybackOutputDevice();

// Starts the observation once per process; later calls do nothing. Posts nothing itself.
void MVEnsurePlaybackOutputDeviceChangeNotificationsRegistered();
