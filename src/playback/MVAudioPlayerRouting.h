#pragma once

// Builds the routing spec for an output plan and its frozen routing preferences: the default
// matrix under stereo routing; under multichannel routing the stored matrix of the source's
// namespace (else the default one) on the device or on the stereo downmix's virtual speakers,
// with every source channel that the matrix leaves without a row routed by its role and side
// rather than dropped. Touches no shared state; any queue. The caller owns the result.

#include <cstdint>
#include <string>
#include <vector>

#include "media/MVMultichannelMatrixContext.h"
#include "platform/MVError.h"
#include "playback/MVAudioOutputPlan.h"
#include "playback/MVAudioPlayerRoutingPreferencesSnapshot.h"
#include "playback/MVAudioRoutingSpec.h"

// POSIX-domain texts of the builder.
extern const std::string MVAudioRoutingMissingChannelsText; // code 22
extern const std::string MVAudioRoutingMissingFrozenConfigurationText; // code 22
extern const std::string MVAudioRoutingMatrixAllocationFailedText; // code 12
extern const std::string MVAudioRoutingDolbyStereoDownmixUnroutedText; // code 22
extern const std::string MVAudioRoutingSpecCreationFailedText; // code 12

// `matrixContextOut` (optional) receives the context under multichannel routing, and is left
// null under stereo routing and on every failure.
MVResult<MVAudioRoutingSpecPtr> MVAudioPlayerBuildRoutingSpec(const MVAudioOutputPlan& plan,
    const MVAudioPlayerRoutingPreferencesSnapshot* snapshot, const std::vector<std::string>* sourceRoleKeys,
    uint32_t sourceChannelCount, const std::vector<std::string>* deviceRoleKeys, uint32_t deviceChannelCount,
    MVMultichannelMatrixContextPtr* matrixContextOut = nullptr);
