/*
 * Wraps the playback routing builder in a callable that checks its owner and gathers the
 * preferences anew on every call.
 */
#include "playback/MVAudioScrubberRoutingProvider.h"

#include "playback/MVAudioPlayerRouting.h"
#include "playback/MVAudioPlayerRoutingPreferencesSnapshot.h"

MVAudioScrubberRoutingSpecProvider MVAudioScrubberPlaybackRoutingSpecProvider(std::function<bool()> isAlive)
{
    return [isAlive = std::move(isAlive)](const std::vector<std::string>& sourceRoleKeys, uint32_t sourceChannelCount,
               const std::vector<std::string>& deviceRoleKeys, uint32_t deviceChannelCount,
               MVAudioOutputPlan plan) -> MVResult<MVAudioRoutingSpecPtr> {
        // Asked when a spec is wanted, not when the provider is made; an empty function skips the
        // check.
        if (isAlive && !isAlive()) {
            return MVError::posix(22, MVAudioRoutingMissingFrozenConfigurationText);
        }
        // This local keeps the snapshot alive while the builder reads it through a raw pointer.
        const MVAudioPlayerRoutingPreferencesSnapshotPtr snapshot
            = MVAudioPlayerRoutingPreferencesSnapshotMake(nullptr, &sourceRoleKeys, sourceChannelCount, plan);
        return MVAudioPlayerBuildRoutingSpec(
            plan, snapshot.get(), &sourceRoleKeys, sourceChannelCount, &deviceRoleKeys, deviceChannelCount);
    };
}
