#pragma once

// The stereo downmix virtual output: the preferred layout preset becomes a virtual device
// whose channels are that preset's speakers; a source is routed onto them with an ordinary
// routing matrix (stored under the virtual device's own UID), and every virtual speaker is
// folded onto the physical left and right channels with fixed gains.
//
// Pure functions; the builder writes only into the caller's gain matrix, which no other
// thread may write during the call.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "media/MVMultichannelRoutingMatrix.h"

// "dolby-stereo-downmix"
extern const std::string MVDolbyStereoDownmixOrderingStandardIdentifier;
// "com.morvane.virtual-output.dolby-stereo-downmix"
extern const std::string MVDolbyStereoDownmixVirtualDeviceUID;

bool MVMultichannelOrderingStandardIsDolbyStereoDownmix(std::string_view identifier);

// The preset's keys in "dolby" order; "stereo" for an identifier that names no preset.
MVRoleKeyList MVDolbyStereoDownmixVirtualRoleKeysForLayoutIdentifier(std::string_view layoutIdentifier);

// The fold-down gains of a virtual role (normalised before the lookup).
struct MVDolbyStereoDownmixGains {
    float left = 0;
    float right = 0;
};
MVDolbyStereoDownmixGains MVDolbyStereoDownmixGainsForVirtualRole(std::string_view roleKey);

// The first 1-based channel whose normalised key is among `roleKeys`, or 0.
size_t MVFirstPhysicalChannelNumberMatchingAnyRole(const MVRoleKeyList& deviceKeys, const MVRoleKeyList& roleKeys);

// One key per physical channel, with the chosen left and right channels marked L and R.
MVRoleKeyList MVDolbyStereoDownmixPhysicalOutputRoleKeys(
    const MVRoleKeyList& deviceRoleKeys, size_t deviceChannelCount);

// Adds the fold-down gains into `gainMatrix` (source channels × device channels, row-major,
// zeroed by the caller). The routing matrix is read by the exact source keys (the caller
// passes normalised lookup keys and a normalised matrix). True when any gain was added.
bool MVBuildDolbyStereoDownmixMatrixValues(const MVRoleKeyList& sourceRoleKeys, const MVRoleKeyList& virtualRoleKeys,
    const MVMultichannelRoutingMatrix& routingMatrix, const MVRoleKeyList& deviceRoleKeys, size_t deviceChannelCount,
    float* gainMatrix);
