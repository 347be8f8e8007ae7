// End to end over the stored preferences: whatever the user has stored, every channel of a 5.1
// source reaches at least one output channel, following the steps the player takes to route.
#include <gtest/gtest.h>

#include "foundation/MVAppUserDefaults.h"
#include "media/MVDolbyStereoDownmix.h"
#include "media/MVMultichannelLayoutPreset.h"
#include "media/MVMultichannelOrderingStandard.h"
#include "media/MVStoredMultichannelPreferences.h"

namespace {

using Keys = std::vector<std::string>;
using Matrix = MVMultichannelRoutingMatrix;

// An output device reduced to what routing needs: its channel role keys in channel order, where an
// empty key is a channel without a label. The name appears in failure messages alone.
struct Device {
    const char* name;
    Keys keys;
};

// The player's routing: context, lookup keys, the stored matrix normalised against the rows or
// the default matrix, then the source roles without a row routed by role and side.
Matrix routedMatrix(const MVMultichannelMatrixContext& context, const Keys& lookup, const std::string& uid,
    const Keys& deviceKeys, bool completeUnmatched)
{
    std::optional<Matrix> matrix;
    // Stored matrices are looked up by device and layout together, so a matrix saved under one
    // layout is not applied to another.
    if (const std::optional<Matrix> stored
        = MVStoredMultichannelRoutingMatrixForDeviceUID(uid, context.layoutIdentifier())) {
        // The normaliser takes the generic value form, so the typed matrix is converted back
        // first. It may still yield nothing, for instance when the stored channels are all beyond
        // this device.
        matrix = MVNormalizedMultichannelRoutingMatrix(
            MVValueFromMultichannelRoutingMatrix(*stored), context.matrixRowRoleKeys(), deviceKeys.size());
    }
    // This covers both the case where nothing was stored and the one where the stored matrix had
    // no usable row.
    if (!matrix) {
        matrix = MVDefaultMultichannelRoutingMatrix(context.matrixRowRoleKeys(), deviceKeys, deviceKeys.size());
    }
    // Rows follow the chosen layout, not the source, so source roles outside that layout have no
    // entry until this step adds them. Passing false shows the matrix as it stands before.
    return completeUnmatched
        ? MVRoutingMatrixRoutingUnmatchedSourceRoles(*matrix, lookup, deviceKeys, deviceKeys.size())
        : *matrix;
}

} // namespace

TEST(MVMultichannelRoutingCoverage, UnderStereoTheSpecifiedRowsAloneDropTheCentreAndSurrounds)
{
    // No matrix stored for the sink, whatever a test before this one in the process stored.
    MVAppUserDefaults().removeObject("multichannelRoutingMatrices");
    const Keys source{"L", "R", "C", "LFE", "LS", "RS"};
    const MVMultichannelMatrixContextPtr context
        = MVMultichannelMatrixContextForSourceRoleKeys(source, 6, "stereo", "itu");
    ASSERT_TRUE(context);
    const Keys lookup
        = MVRoutingMatrixLookupRoleKeysForSourceRoleKeys(context->effectiveSourceRoleKeys(), 6, "stereo", "itu");
    const Matrix rowsOnly = routedMatrix(*context, lookup, "sink", {"L", "R"}, false);
    EXPECT_EQ(rowsOnly.count("C"), 0u) << "the fault: rows L, R leave C, LFE, LS and RS without an entry";
    const Matrix completed = routedMatrix(*context, lookup, "sink", {"L", "R"}, true);
    // With nothing stored, the rows default to L on 1 and R on 2. Completion then sends C and LFE
    // to both sides, LS to the left and RS to the right.
    EXPECT_EQ(completed, (Matrix{{"L", {1}}, {"R", {2}}, {"C", {1, 2}}, {"LFE", {1, 2}}, {"LS", {1}}, {"RS", {2}}}));
}

TEST(MVMultichannelRoutingCoverage, EveryStoredCombinationRoutesEveryFiveOneChannel)
{
    // The same six channels with side labels, with back labels, in another order, with generic
    // numbers and with no labels, so that routing cannot lean on one naming or position.
    const std::vector<Keys> sources{
        {"L", "R", "C", "LFE", "LS", "RS"},
        {"FL", "FR", "FC", "LFE", "BL", "BR"},
        {"L", "C", "R", "LS", "RS", "LFE"},
        {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6"},
        {"", "", "", "", "", ""},
    };
    // The devices run from fewer channels than the source to more. The unlabelled pair offers no
    // role to match, and the quad and 7.1 devices carry the back pair LRS and RRS, which the
    // sources do not name that way.
    const std::vector<Device> devices{
        {"mono", {"M"}},
        {"stereo", {"L", "R"}},
        {"unlabelled pair", {"", ""}},
        {"5.1", {"L", "R", "C", "LFE", "LS", "RS"}},
        {"7.1", {"L", "R", "C", "LFE", "LRS", "RRS", "LS", "RS"}},
        {"quad", {"L", "R", "LRS", "RRS"}},
    };
    // The empty and unrecognised identifiers stand beside the supported ones, since a stored
    // preference may hold either. The standards below are built the same way.
    std::vector<std::string> layouts{"", "unknown"};
    for (const MVMultichannelLayoutPresetPtr& preset : MVSupportedMultichannelLayoutPresets()) {
        layouts.push_back(preset->identifier());
    }
    std::vector<std::string> standards{"", "legacy"};
    for (const MVMultichannelOrderingStandardPtr& standard : MVSupportedMultichannelOrderingStandards()) {
        standards.push_back(standard->identifier());
    }
    // What may be stored for the device: nothing, the pair the settings window shows for a
    // stereo routing (swapped), or a damaged matrix whose channels are all out of range.
    enum class Stored { Nothing, FrontPairOnly, OutOfRange };

    size_t combinations = 0;
    for (const std::string& layout : layouts) {
        for (const std::string& standard : standards) {
            MVSetStoredPreferredMultichannelLayoutIdentifier(layout);
            MVSetStoredPreferredMultichannelOrderingStandardIdentifier(standard);
            // The preferences are read back instead of reusing the loop values, so the rest of the
            // pass works with whatever the getters make of an empty or unrecognised identifier.
            const std::string storedLayout = MVStoredPreferredMultichannelLayoutIdentifier();
            const std::string storedStandard = MVStoredPreferredMultichannelOrderingStandardIdentifier();
            const bool downmix = MVMultichannelOrderingStandardIsDolbyStereoDownmix(storedStandard);
            for (const Keys& source : sources) {
                const MVMultichannelMatrixContextPtr context
                    = MVMultichannelMatrixContextForSourceRoleKeys(source, 6, storedLayout, storedStandard);
                if (!context) {
                    // Unlabelled channels under a layout of another size have no roles to route
                    // by; the player then keeps its plain path for them.
                    EXPECT_TRUE(MVNormalizedRoleKeyArrayPreservingOrder(source).empty()) << storedLayout;
                    continue;
                }
                // The context's effective roles go in, not the raw source labels: six empty labels
                // would give no lookup keys at all.
                const Keys lookup = MVRoutingMatrixLookupRoleKeysForSourceRoleKeys(
                    context->effectiveSourceRoleKeys(), 6, storedLayout, storedStandard);
                ASSERT_EQ(lookup.size(), 6u);
                for (const Device& device : devices) {
                    // In downmix mode the matrix addresses the channels of a virtual device
                    // derived from the layout. The real device then matters only when the gains
                    // are built further down.
                    const Keys matrixDevice
                        = downmix ? MVDolbyStereoDownmixVirtualRoleKeysForLayoutIdentifier(storedLayout) : device.keys;
                    const std::string uid = downmix ? MVDolbyStereoDownmixVirtualDeviceUID : std::string("sink");
                    for (Stored stored : {Stored::Nothing, Stored::FrontPairOnly, Stored::OutOfRange}) {
                        // The store outlives each pass, so the entry is cleared first. Otherwise
                        // the Nothing case would find the matrix left by the previous device's
                        // OutOfRange case.
                        MVResetStoredMultichannelRoutingMatrixForDeviceUID(uid, context->layoutIdentifier());
                        if (stored == Stored::FrontPairOnly) {
                            // Channels are numbered from 1, so this sends L to the second channel
                            // and R to the first. On the mono device channel 2 does not exist, and
                            // L has to get its route from the completion step.
                            MVSetStoredMultichannelRoutingMatrixForDeviceUID(uid, context->layoutIdentifier(),
                                MVValue(MVValue::Dictionary{
                                    {"L", MVValue(MVValue::Array{2})}, {"R", MVValue(MVValue::Array{1})}}));
                        } else if (stored == Stored::OutOfRange) {
                            MVSetStoredMultichannelRoutingMatrixForDeviceUID(uid, context->layoutIdentifier(),
                                MVValue(MVValue::Dictionary{{"L", MVValue(MVValue::Array{99})}}));
                        }
                        const Matrix matrix = routedMatrix(*context, lookup, uid, matrixDevice, true);
                        const std::string where
                            = storedLayout + " / " + storedStandard + " / " + device.name + " / source " + source[0];
                        ++combinations;
                        for (const std::string& key : lookup) {
                            // A missing entry and an empty one both mean silence, so either fails
                            // the test.
                            const auto entry = matrix.find(key);
                            ASSERT_TRUE(entry != matrix.end() && !entry->second.empty())
                                << key << " unrouted under " << where;
                            // The upper bound is the size of the device the matrix was built for,
                            // which in downmix mode is the virtual one.
                            for (int64_t channel : entry->second) {
                                ASSERT_TRUE(channel >= 1 && uint64_t(channel) <= matrixDevice.size())
                                    << key << " under " << where;
                            }
                        }
                        if (downmix) {
                            // One row per source channel and one column per output of the real
                            // device. On a stereo device, source 3 to output 1 lies at 3 * 2 + 1 =
                            // 7.
                            std::vector<float> gains(6 * device.keys.size(), 0.0f);
                            ASSERT_TRUE(MVBuildDolbyStereoDownmixMatrixValues(
                                lookup, matrixDevice, matrix, device.keys, device.keys.size(), gains.data()));
                            // A valid matrix onto the virtual device is not enough: each source
                            // channel must also keep some gain on the real outputs after the
                            // downmix.
                            for (size_t s = 0; s < 6; ++s) {
                                float sum = 0;
                                for (size_t c = 0; c < device.keys.size(); ++c) {
                                    sum += gains[s * device.keys.size() + c];
                                }
                                EXPECT_GT(sum, 0.0f) << lookup[s] << " silent in the downmix under " << where;
                            }
                        }
                    }
                }
            }
        }
    }
    // Sources without a context are skipped, so the loops could pass while checking almost
    // nothing. A layout and standard pair gives at most 5 sources * 6 devices * 3 stored states =
    // 90 combinations, so more than 1000 takes at least 12 pairs.
    EXPECT_GT(combinations, 1000u);
}
