/*
 * Freezes the routing choices for one output plan, so that a routing spec can be built later
 * without reading the settings again. The factory reads the stored layout and ordering standard,
 * works out which layout namespace the source belongs to, and uses that with a device key to find
 * a stored matrix. The result is shared as const, so a changed preference takes effect through a
 * new snapshot.
 */
#include "playback/MVAudioPlayerRoutingPreferencesSnapshot.h"

#include "media/MVDolbyStereoDownmix.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "playback/MVAudioPlayerRoleKeys.h"

MVAudioPlayerRoutingPreferencesSnapshot::MVAudioPlayerRoutingPreferencesSnapshot(MVAudioOutputPlan outputPlan,
    std::string preferredLayoutIdentifier, std::string orderingStandardIdentifier, std::string resolvedLayoutIdentifier,
    MVPlaybackOutputDevicePtr outputDeviceSnapshot, std::optional<MVMultichannelRoutingMatrix> storedRoutingMatrix)
    : m_outputPlan(outputPlan)
    , m_preferredLayoutIdentifier(std::move(preferredLayoutIdentifier))
    , m_orderingStandardIdentifier(std::move(orderingStandardIdentifier))
    , m_resolvedLayoutIdentifier(std::move(resolvedLayoutIdentifier))
    , m_outputDeviceSnapshot(std::move(outputDeviceSnapshot))
    , m_storedRoutingMatrix(std::move(storedRoutingMatrix))
{
}

MVAudioPlayerRoutingPreferencesSnapshotPtr MVAudioPlayerRoutingPreferencesSnapshotMake(
    const MVPlaybackOutputDevicePtr& outputDevice, const std::vector<std::string>* sourceRoleKeys,
    uint32_t sourceChannelCount, const MVAudioOutputPlan& plan, bool readCurrentDeviceWhenNull)
{
    std::string preferredLayout;
    std::string orderingStandard;
    std::string resolvedLayout;
    std::optional<MVMultichannelRoutingMatrix> storedMatrix;
    MVPlaybackOutputDevicePtr device = outputDevice;
    // A null device stays null unless the caller allows this lookup; a device passed in is never
    // replaced.
    if (!device && readCurrentDeviceWhenNull) {
        device = MVCopyCurrentPlaybackOutputDevice();
    }
    // For any other routing mode the identifiers stay empty and no matrix is read; only the plan
    // and the device are recorded.
    if (plan.routingMode == MVAudioRoutingModeMultichannel) {
        preferredLayout = MVStoredPreferredMultichannelLayoutIdentifier();
        orderingStandard = MVStoredPreferredMultichannelOrderingStandardIdentifier();
        // Resolved in the same way as in MVAudioPlayerBuildRoutingSpec, which compares its own
        // namespace with the one found here before it uses the stored matrix.
        const std::vector<std::string> resolvedKeys
            = MVAudioPlayerResolvedSourceRoleKeys(sourceRoleKeys, sourceChannelCount);
        std::string namespaceIdentifier;
        MVRoutingMatrixNamespaceRoleKeysForSourceRoleKeys(
            resolvedKeys, preferredLayout, orderingStandard, &namespaceIdentifier);
        resolvedLayout = !namespaceIdentifier.empty() ? namespaceIdentifier : preferredLayout;
        std::string deviceKey;
        if (MVMultichannelOrderingStandardIsDolbyStereoDownmix(orderingStandard)) {
            // The downmix matrix addresses virtual speakers, so it is looked up under one fixed
            // key whatever the real device is.
            deviceKey = MVDolbyStereoDownmixVirtualDeviceUID;
        } else if (device) {
            deviceKey = device->uid();
        }
        // Both parts of the lookup key are needed; without a device or a layout the matrix stays
        // unset and the builder uses its default.
        if (!deviceKey.empty() && !resolvedLayout.empty()) {
            storedMatrix = MVStoredMultichannelRoutingMatrixForDeviceUID(deviceKey, resolvedLayout);
        }
    }
    return std::make_shared<const MVAudioPlayerRoutingPreferencesSnapshot>(plan, std::move(preferredLayout),
        std::move(orderingStandard), std::move(resolvedLayout), std::move(device), std::move(storedMatrix));
}
