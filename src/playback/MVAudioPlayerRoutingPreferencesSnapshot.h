#pragma once

// The routing preferences frozen for one output plan: the preferred layout, the ordering
// standard, the routing-matrix namespace the source resolves to, the output device and the
// stored matrix, read once so that a session's decoder, routing and engine agree while the
// preferences change underneath. Immutable; share as MVAudioPlayerRoutingPreferencesSnapshotPtr.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/MVMultichannelRoutingMatrix.h"
#include "media/MVPlaybackOutputDevice.h"
#include "playback/MVAudioOutputPlan.h"

class MVAudioPlayerRoutingPreferencesSnapshot {
public:
    MVAudioPlayerRoutingPreferencesSnapshot(MVAudioOutputPlan outputPlan, std::string preferredLayoutIdentifier,
        std::string orderingStandardIdentifier, std::string resolvedLayoutIdentifier,
        MVPlaybackOutputDevicePtr outputDeviceSnapshot, std::optional<MVMultichannelRoutingMatrix> storedRoutingMatrix);

    const MVAudioOutputPlan& outputPlan() const { return m_outputPlan; }
    // "" under stereo routing.
    const std::string& preferredLayoutIdentifier() const { return m_preferredLayoutIdentifier; }
    const std::string& orderingStandardIdentifier() const { return m_orderingStandardIdentifier; }
    const std::string& resolvedLayoutIdentifier() const { return m_resolvedLayoutIdentifier; }
    // May be null.
    const MVPlaybackOutputDevicePtr& outputDeviceSnapshot() const { return m_outputDeviceSnapshot; }
    const std::optional<MVMultichannelRoutingMatrix>& storedRoutingMatrix() const { return m_storedRoutingMatrix; }

    bool matchesOutputPlan(const MVAudioOutputPlan& plan) const { return m_outputPlan == plan; }

private:
    MVAudioOutputPlan m_outputPlan;
    std::string m_preferredLayoutIdentifier;
    std::string m_orderingStandardIdentifier;
    std::string m_resolvedLayoutIdentifier;
    MVPlaybackOutputDevicePtr m_outputDeviceSnapshot;
    std::optional<MVMultichannelRoutingMatrix> m_storedRoutingMatrix;
};

using MVAudioPlayerRoutingPreferencesSnapshotPtr = std::shared_ptr<const MVAudioPlayerRoutingPreferencesSnapshot>;

// Reads the stored preferences for the plan. Without a device the current output device is
// read; `hasDevice` false asks for that, true with a null device means "no device".
MVAudioPlayerRoutingPreferencesSnapshotPtr MVAudioPlayerRoutingPreferencesSnapshotMake(
    const MVPlaybackOutputDevicePtr& outputDevice, const std::vector<std::string>* sourceRoleKeys,
    uint32_t sourceChannelCount, const MVAudioOutputPlan& plan, bool readCurrentDeviceWhenNull = true);
