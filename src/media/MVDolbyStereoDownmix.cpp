/*
 * Folds a set of virtual speakers down to two channels of a physical device. A layout identifier
 * gives the ordered virtual role keys, and a routing matrix sends each source to 1-based positions
 * in that list. The matrix builder turns each routed position into a fixed left/right gain pair
 * and adds it into the source's row, in the columns picked for the physical pair. The key listing
 * for the physical output uses the same pair selection, so its L and R marks agree with the
 * columns that receive gain.
 */
#include "media/MVDolbyStereoDownmix.h"

#include <algorithm>

#include "media/MVMultichannelLayoutPreset.h"
#include "media/MVMultichannelOrderingStandard.h"
#include "platform/MVText.h"

const std::string MVDolbyStereoDownmixOrderingStandardIdentifier = "dolby-stereo-downmix";
const std::string MVDolbyStereoDownmixVirtualDeviceUID = "com.morvane.virtual-output.dolby-stereo-downmix";

namespace {

// The 32-bit floats nearest to 1, 1/sqrt(2) (-3 dB) and 10^(-6/20) (-6 dB).
constexpr float kUnity = 1.0f;
constexpr float kMinus3dB = 0.70710677f;
constexpr float kMinus6dB = 0.5011872f;

} // namespace

bool MVMultichannelOrderingStandardIsDolbyStereoDownmix(std::string_view identifier)
{
    return MVTextLowercase(MVTextTrimmingWhitespaceAndNewlines(identifier))
        == MVDolbyStereoDownmixOrderingStandardIdentifier;
}

MVRoleKeyList MVDolbyStereoDownmixVirtualRoleKeysForLayoutIdentifier(std::string_view layoutIdentifier)
{
    MVMultichannelLayoutPresetPtr preset = MVMultichannelLayoutPresetWithIdentifier(layoutIdentifier);
    if (!preset) {
        preset = MVDefaultMultichannelLayoutPreset();
    }
    return MVOrderedRoleKeysForMultichannelLayout(preset->roleKeys(), "dolby");
}

// Only case and surrounding whitespace are forgiven, since no alias table is applied. A role
// outside these lists, such as "BC" or "TFC", gets zero gains and so adds nothing to the fold.
MVDolbyStereoDownmixGains MVDolbyStereoDownmixGainsForVirtualRole(std::string_view roleKey)
{
    const std::string key = MVNormalizedRoleKey(roleKey);
    if (key == "L") {
        return {kUnity, 0};
    }
    if (key == "R") {
        return {0, kUnity};
    }
    if (key == "M" || key == "C" || key == "LFE") {
        return {kMinus3dB, kMinus3dB};
    }
    for (const char* left : {"LS", "LRS", "LW", "LTF", "LTM", "LTR"}) {
        if (key == left) {
            return {kMinus6dB, 0};
        }
    }
    for (const char* right : {"RS", "RRS", "RW", "RTF", "RTM", "RTR"}) {
        if (key == right) {
            return {0, kMinus6dB};
        }
    }
    return {};
}

// Device order decides, not the order of `roleKeys`: device {"C", "R", "L"} with roles {"L", "R"}
// gives 2. Unnamed channels are passed over, and 0 can mean "none" because numbering starts at 1.
size_t MVFirstPhysicalChannelNumberMatchingAnyRole(const MVRoleKeyList& deviceKeys, const MVRoleKeyList& roleKeys)
{
    for (size_t i = 0; i < deviceKeys.size(); ++i) {
        const std::string key = MVNormalizedRoleKey(deviceKeys[i]);
        if (!key.empty() && std::any_of(roleKeys.begin(), roleKeys.end(), [&](const std::string& role) {
                return MVNormalizedRoleKey(role) == key;
            })) {
            return i + 1;
        }
    }
    return 0;
}

namespace {

struct PhysicalPair {
    MVRoleKeyList keys;
    size_t left = 0; // 1-based
    size_t right = 0; // 1-based
};

PhysicalPair physicalPair(const MVRoleKeyList& deviceRoleKeys, size_t deviceChannelCount)
{
    PhysicalPair pair;
    if (deviceChannelCount == 0) {
        return pair;
    }
    MVRoleKeyList device = MVNormalizedDeviceRoleKeyArrayPreservingOrder(deviceRoleKeys);
    // Pads unnamed channels with empty keys and cuts surplus ones, so a match cannot lie beyond
    // the device's real channels.
    device.resize(deviceChannelCount);
    pair.left = MVFirstPhysicalChannelNumberMatchingAnyRole(device, {"L"});
    if (pair.left == 0) {
        pair.left = 1;
    }
    pair.right = MVFirstPhysicalChannelNumberMatchingAnyRole(device, {"R"});
    if (pair.right == 0) {
        // A one-channel device ends with left and right both on channel 1, which the builder
        // handles as a mono fold.
        pair.right = deviceChannelCount >= 2 ? 2 : pair.left;
    }
    for (size_t i = 0; i < deviceChannelCount; ++i) {
        // Left is tested first, so a channel serving as both sides is marked "L".
        pair.keys.push_back(i + 1 == pair.left ? "L" : (i + 1 == pair.right ? "R" : device[i]));
    }
    return pair;
}

} // namespace

MVRoleKeyList MVDolbyStereoDownmixPhysicalOutputRoleKeys(const MVRoleKeyList& deviceRoleKeys, size_t deviceChannelCount)
{
    return physicalPair(deviceRoleKeys, deviceChannelCount).keys;
}

bool MVBuildDolbyStereoDownmixMatrixValues(const MVRoleKeyList& sourceRoleKeys, const MVRoleKeyList& virtualRoleKeys,
    const MVMultichannelRoutingMatrix& routingMatrix, const MVRoleKeyList& deviceRoleKeys, size_t deviceChannelCount,
    float* gainMatrix)
{
    if (gainMatrix == nullptr || deviceChannelCount == 0 || sourceRoleKeys.empty() || virtualRoleKeys.empty()) {
        return false;
    }
    const MVRoleKeyList sources = MVNormalizedRoleKeyArrayPreservingOrder(sourceRoleKeys);
    const MVRoleKeyList virtuals = MVNormalizedRoleKeyArrayPreservingOrder(virtualRoleKeys);
    // The count is nonzero here, so both numbers are at least 1 and the subtraction below cannot
    // wrap.
    const PhysicalPair pair = physicalPair(deviceRoleKeys, deviceChannelCount);
    // Both are found among the marked keys again, which gives back the chosen channels.
    const size_t leftColumn = std::min(pair.left, deviceChannelCount) - 1;
    const size_t rightColumn = std::min(pair.right, deviceChannelCount) - 1;
    bool added = false;
    for (size_t s = 0; s < sources.size(); ++s) {
        const auto entry = routingMatrix.find(sources[s]);
        if (entry == routingMatrix.end()) {
            continue;
        }
        float* row = gainMatrix + s * deviceChannelCount;
        for (int64_t channel : entry->second) {
            // Matrix entries are 1-based; zero, negative and too large numbers are skipped.
            const int64_t v = channel - 1;
            if (v < 0 || uint64_t(v) >= virtuals.size()) {
                continue;
            }
            const MVDolbyStereoDownmixGains gains = MVDolbyStereoDownmixGainsForVirtualRole(virtuals[size_t(v)]);
            if (leftColumn == rightColumn) {
                // With one shared column the larger gain is used rather than the sum, so "C" adds
                // about 0.707 instead of 1.414.
                const float larger = std::max(gains.left, gains.right);
                if (larger > 0) {
                    row[leftColumn] += larger;
                    added = true;
                }
            } else {
                if (gains.left > 0) {
                    // Gains accumulate over the routed speakers: a source sent to virtual "L" and
                    // "C" gets about 1.707 on the left and 0.707 on the right.
                    row[leftColumn] += gains.left;
                    added = true;
                }
                if (gains.right > 0) {
                    row[rightColumn] += gains.right;
                    added = true;
                }
            }
        }
    }
    return added;
}
