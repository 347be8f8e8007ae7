/*
 * Checks how source channels are turned into a gain matrix for a device. The route helper makes an
 * output plan, freezes the preferences for that plan in a snapshot, and passes both to the
 * builder, which yields a spec and, under multichannel routing, a matrix context. Tests store a
 * switch, layout or matrix first and route afterwards, since the snapshot reads what is stored
 * when it is made. A stored matrix is found by device UID and layout namespace together. The last
 * test calls the builder directly to show what it refuses.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "media/MVDolbyStereoDownmix.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "playback/MVAudioPlayerRoleKeys.h"
#include "playback/MVAudioPlayerRouting.h"

namespace {

using Keys = std::vector<std::string>;

// Makes a device with one channel per role key, in the order given. Channel numbers start at 1, as
// they do in stored matrices, while the gain columns of a spec start at 0.
MVPlaybackOutputDevicePtr deviceWithKeys(const std::string& uid, const Keys& keys)
{
    std::vector<MVPlaybackOutputChannel> channels;
    for (size_t i = 0; i < keys.size(); ++i) {
        channels.emplace_back(i + 1, "Ch", keys[i]);
    }
    return std::make_shared<const MVPlaybackOutputDevice>(uid, "Device", std::move(channels));
}

// Holds the outcome of one routing. The spec stays null when the builder fails, and the context
// stays null under stereo routing, so tests check them before use.
struct Routed {
    MVAudioRoutingSpecPtr spec;
    MVMultichannelMatrixContextPtr context;
    float gain(size_t source, size_t device) const { return spec->gain(uint32_t(source), uint32_t(device)); }
    // Finds a matrix row by its role key instead of assuming that the spec keeps the source order.
    // A key that is absent records a test failure naming it.
    size_t row(const std::string& key) const
    {
        const auto it = std::find(spec->sourceRoleKeys.begin(), spec->sourceRoleKeys.end(), key);
        EXPECT_NE(it, spec->sourceRoleKeys.end()) << key;
        return size_t(it - spec->sourceRoleKeys.begin());
    }
};

// Routes `sourceKeys` onto a device named by `deviceKeys` under the stored switch as set.
Routed route(
    bool multichannel, const Keys& sourceKeys, const Keys& deviceKeys, int64_t selected = MVAudioNoSelectedChannelIndex)
{
    // The same plan goes into the snapshot and the builder, because the builder refuses a snapshot
    // made for another routing mode. The plan follows the argument; tests that depend on the
    // stored switch set it themselves. Matrices meant for this helper must be stored under
    // "sink-1".
    const MVAudioOutputPlan plan = MVAudioOutputPlanMake(multichannel, selected);
    const MVPlaybackOutputDevicePtr device = deviceWithKeys("sink-1", deviceKeys);
    const MVAudioPlayerRoutingPreferencesSnapshotPtr snapshot
        = MVAudioPlayerRoutingPreferencesSnapshotMake(device, &sourceKeys, uint32_t(sourceKeys.size()), plan);
    Routed routed;
    MVResult<MVAudioRoutingSpecPtr> spec = MVAudioPlayerBuildRoutingSpec(plan, snapshot.get(), &sourceKeys,
        uint32_t(sourceKeys.size()), &deviceKeys, uint32_t(deviceKeys.size()), &routed.context);
    // The error is read only when the check fails, since the streamed message is not evaluated
    // otherwise.
    EXPECT_TRUE(spec.ok()) << spec.error().debugDescription();
    if (spec.ok()) {
        routed.spec = std::move(spec.value());
    }
    return routed;
}

// Unlike a single route per key, a row here may list several channels or none. An empty list still
// names the row, which is how a matrix that routes nothing is written.
MVValue matrixValue(const std::map<std::string, std::vector<long long>>& rows)
{
    MVValue::Dictionary dictionary;
    for (const auto& [key, channels] : rows) {
        MVValue::Array list;
        for (long long channel : channels) {
            list.emplace_back(channel);
        }
        dictionary.emplace(key, MVValue(std::move(list)));
    }
    return MVValue(std::move(dictionary));
}

} // namespace

TEST(MVAudioPlayerRouting, RoleKeysResolveToExactCounts)
{
    // Three keys for two channels do not fit, so none of them is used and both channels get
    // generic names. With a fitting count, just the blank entry is replaced, by the name for its
    // own position: "  " in second place becomes CH2, while "fl" becomes L.
    const Keys threeForTwo{"L", "R", "C"};
    EXPECT_EQ(MVAudioPlayerResolvedSourceRoleKeys(&threeForTwo, 2), (Keys{"CH1", "CH2"}));
    const Keys blank{"fl", "  ", "c"};
    EXPECT_EQ(MVAudioPlayerResolvedSourceRoleKeys(&blank, 3), (Keys{"L", "CH2", "C"}));
    EXPECT_EQ(MVAudioPlayerResolvedSourceRoleKeys(nullptr, 2), (Keys{"CH1", "CH2"}));
    // Device keys are treated differently from source keys: a short list is kept and padded with
    // empty strings, not with generic names. Blanks around a key are trimmed and letters are made
    // upper case.
    const Keys device{" l ", "r"};
    EXPECT_EQ(MVAudioPlayerResolvedDeviceRoleKeys(&device, 3), (Keys{"L", "R", ""}));
    EXPECT_EQ(MVAudioPlayerNormalizedRoleKey("\n ls \t"), "LS");
    EXPECT_EQ(MVAudioPlayerGenericRoleKeyForChannelIndex(6), "CH7");
    // The device's own keys win if their number matches the requested count. At three they do; at
    // two they do not, and the first two of the given keys are used.
    const MVPlaybackOutputDevicePtr snapshotDevice = deviceWithKeys("d", {"L", "R", "LS"});
    const Keys given{"X", "Y", "Z"};
    EXPECT_EQ(
        MVAudioPlayerVisibleDeviceRoleKeysForAdvancedMatrix(snapshotDevice.get(), &given, 3), (Keys{"L", "R", "LS"}));
    EXPECT_EQ(MVAudioPlayerVisibleDeviceRoleKeysForAdvancedMatrix(snapshotDevice.get(), &given, 2), (Keys{"X", "Y"}));
}

TEST(MVAudioPlayerRouting, OneChannelDeviceSharesItsChannelUnlessAStoredMatrixRoutes)
{
    const Keys sources{"CH1", "CH2", "CH3", "CH4"};
    for (bool multichannel : {false, true}) {
        // The stored switch is kept in step with the plan on each pass. The last pass leaves it
        // on, which the stored matrix part below relies on.
        MVSetStoredMultichannelOutputUnlocked(multichannel);
        const Routed routed = route(multichannel, sources, {"M"});
        ASSERT_TRUE(routed.spec);
        for (size_t s = 0; s < 4; ++s) {
            // Four sources share one channel at 1/4 each, so their sum cannot exceed the level of
            // a single full-scale source. The share is the same under both routing modes.
            EXPECT_FLOAT_EQ(routed.gain(s, 0), 0.25f) << multichannel << " " << s;
        }
        EXPECT_EQ(bool(routed.context), multichannel);
    }

    // Stored for this device and namespace: each routed cell carries 1.0.
    const Routed probe = route(true, sources, {"M"});
    ASSERT_TRUE(probe.context);
    MVSetStoredMultichannelRoutingMatrixForDeviceUID("sink-1", probe.context->layoutIdentifier(),
        matrixValue({{"CH1", {1}}, {"CH2", {1}}, {"CH3", {1}}, {"CH4", {1}}}));
    const Routed stored = route(true, sources, {"M"});
    for (size_t s = 0; s < 4; ++s) {
        // A stored route is taken at full gain and not divided among the sources: each cell goes
        // from 0.25 to 1.0, and the column adds up to 4.
        EXPECT_EQ(stored.gain(s, 0), 1.0f) << s;
    }
}

TEST(MVAudioPlayerRouting, StereoRoutingOfADecodedPairIsTheIdentityOnTheFrontChannels)
{
    const Routed routed = route(false, {"L", "R"}, {"L", "R", "C", "LFE", "LS", "RS"});
    ASSERT_TRUE(routed.spec);
    // The matrix is stored row by row, one row per source and one column per device channel. With
    // six columns, R to the second channel sits at 1 * 6 + 1 = 7, and the other four device
    // channels stay silent.
    EXPECT_EQ(routed.spec->matrix, (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(routed.spec->deviceRoleKeys, (Keys{"L", "R", "C", "LFE", "LS", "RS"}));
    EXPECT_FALSE(routed.context) << "no context under stereo routing";

    // A selected centre channel: both sides of a stereo device, only C where there is one.
    const Routed centreOnStereo = route(false, {"C"}, {"L", "R"}, 2);
    EXPECT_EQ(centreOnStereo.spec->matrix, (std::vector<float>{1, 1}));
    const Routed centreOnSurround = route(false, {"C"}, {"L", "R", "C"}, 2);
    EXPECT_EQ(centreOnSurround.spec->matrix, (std::vector<float>{0, 0, 1}));
}

TEST(MVAudioPlayerRouting, StoredMatricesApplyOnlyInTheirNamespaceAndOnlyToExistingChannels)
{
    MVSetStoredMultichannelOutputUnlocked(true);
    MVSetStoredPreferredMultichannelLayoutIdentifier("5.1");
    const Keys source{"L", "R", "C", "LFE", "LS", "RS"};
    const Keys device{"L", "R", "C", "LFE", "LS", "RS"};
    // The routing without a stored matrix for this device serves as the baseline for the next
    // comparison.
    const Routed plain = route(true, source, device);
    ASSERT_TRUE(plain.context);
    EXPECT_EQ(plain.context->layoutIdentifier(), "5.1");

    // Saved under another namespace: ignored, the default matrix routes.
    MVSetStoredMultichannelRoutingMatrixForDeviceUID("sink-1", "7.1", matrixValue({{"L", {2}}, {"R", {1}}}));
    const Routed otherNamespace = route(true, source, device);
    // The role keys are compared along with the gains, since equal numbers over differently
    // ordered rows or columns would mean another routing.
    EXPECT_EQ(otherNamespace.spec->matrix, plain.spec->matrix);
    EXPECT_EQ(otherNamespace.spec->sourceRoleKeys, plain.spec->sourceRoleKeys);
    EXPECT_EQ(otherNamespace.spec->deviceRoleKeys, plain.spec->deviceRoleKeys);

    // Saved for this namespace with channels past the device: only existing channels count.
    MVSetStoredMultichannelRoutingMatrixForDeviceUID("sink-1", "5.1", matrixValue({{"L", {2, 9}}, {"R", {1, 7}}}));
    const Routed stored = route(true, source, device);
    const size_t left = stored.row("L");
    const size_t right = stored.row("R");
    for (size_t d = 0; d < 6; ++d) {
        EXPECT_EQ(stored.gain(left, d), d == 1 ? 1.0f : 0.0f) << d;
        EXPECT_EQ(stored.gain(right, d), d == 0 ? 1.0f : 0.0f) << d;
    }
    // The rows the stored matrix does not name are not dropped.
    EXPECT_EQ(stored.gain(stored.row("C"), 2), 1.0f);
}

TEST(MVAudioPlayerRouting, EveryFiveOneChannelReachesAStereoDeviceUnderTheStereoLayout)
{
    // Multichannel output on with the default stereo layout: the namespace has rows for L and R
    // only; the other channels are routed by side rather than dropped.
    MVSetStoredMultichannelOutputUnlocked(true);
    MVSetStoredPreferredMultichannelLayoutIdentifier("stereo");
    const Routed routed = route(true, {"L", "R", "C", "LFE", "LS", "RS"}, {"L", "R"});
    ASSERT_TRUE(routed.spec);
    // Gains are not scaled down for the fold: C and LFE go to both sides at full level, while each
    // surround joins the front channel on its own side.
    const struct {
        const char* key;
        float left;
        float right;
    } expected[] = {{"L", 1, 0}, {"R", 0, 1}, {"C", 1, 1}, {"LFE", 1, 1}, {"LS", 1, 0}, {"RS", 0, 1}};
    for (const auto& e : expected) {
        const size_t row = routed.row(e.key);
        EXPECT_EQ(routed.gain(row, 0), e.left) << e.key;
        EXPECT_EQ(routed.gain(row, 1), e.right) << e.key;
    }
}

TEST(MVAudioPlayerRouting, DolbyStereoDownmixFoldsVirtualSpeakersOntoThePhysicalPair)
{
    MVSetStoredMultichannelOutputUnlocked(true);
    MVSetStoredPreferredMultichannelLayoutIdentifier("5.1");
    MVSetStoredPreferredMultichannelOrderingStandardIdentifier("dolby-stereo-downmix");
    const Keys source{"L", "R", "C", "LFE", "LS", "RS"};
    const Routed routed = route(true, source, {"L", "R"});
    ASSERT_TRUE(routed.spec);
    // 0.7071 is 1/sqrt(2), about -3 dB, for the centre on each side. 0.5012 is 10^(-6/20), or -6
    // dB, for a surround on its own side. The front channels pass at 1.0.
    EXPECT_EQ(routed.gain(routed.row("C"), 0), 0.70710677f);
    EXPECT_EQ(routed.gain(routed.row("C"), 1), 0.70710677f);
    EXPECT_EQ(routed.gain(routed.row("LS"), 0), 0.5011872f);
    EXPECT_EQ(routed.gain(routed.row("LS"), 1), 0.0f);
    EXPECT_EQ(routed.gain(routed.row("L"), 0), 1.0f);
    EXPECT_EQ(routed.gain(routed.row("L"), 1), 0.0f);
    // The result names the physical pair, although the gains were worked out through virtual
    // speakers. The device being played to has just these two channels.
    EXPECT_EQ(routed.spec->deviceRoleKeys, (Keys{"L", "R"}));

    // On a single channel the centre's left and right parts would add up to 1.414 if both were
    // counted.
    const Routed mono = route(true, source, {"M"});
    EXPECT_EQ(mono.gain(mono.row("C"), 0), 0.70710677f) << "added once on a one-channel device";

    // The stored matrix lives under the virtual device; one that routes nothing fails.
    const MVAudioOutputPlan plan = MVAudioOutputPlanMake(true, MVAudioNoSelectedChannelIndex);
    // Each row is named with an empty list, because rows left out of a stored matrix can keep
    // their default route, as the namespace test shows for C.
    MVSetStoredMultichannelRoutingMatrixForDeviceUID(MVDolbyStereoDownmixVirtualDeviceUID, "5.1",
        matrixValue({{"L", {}}, {"R", {}}, {"C", {}}, {"LFE", {}}, {"LS", {}}, {"RS", {}}}));
    const Keys device{"L", "R"};
    const MVAudioPlayerRoutingPreferencesSnapshotPtr snapshot
        = MVAudioPlayerRoutingPreferencesSnapshotMake(deviceWithKeys("sink-1", device), &source, 6, plan);
    // The snapshot is made for "sink-1" yet finds the matrix, which confirms that the lookup used
    // the virtual device's UID under this ordering standard.
    ASSERT_TRUE(snapshot->storedRoutingMatrix().has_value());
    MVMultichannelMatrixContextPtr context;
    MVResult<MVAudioRoutingSpecPtr> silent
        = MVAudioPlayerBuildRoutingSpec(plan, snapshot.get(), &source, 6, &device, 2, &context);
    ASSERT_FALSE(silent.ok());
    EXPECT_EQ(silent.error().domain, MVPOSIXErrorDomain);
    EXPECT_EQ(silent.error().code, 22);
    EXPECT_EQ(silent.error().localizedDescription, "Dolby 立体声 Downmix 路由没有可用的矩阵映射。");
    EXPECT_FALSE(context);
}

TEST(MVAudioPlayerRouting, BuilderRefusesMissingChannelsAndAPlanMismatch)
{
    const MVAudioOutputPlan stereo = MVAudioOutputPlanMake(false, MVAudioNoSelectedChannelIndex);
    const MVAudioOutputPlan multichannel = MVAudioOutputPlanMake(true, MVAudioNoSelectedChannelIndex);
    const Keys keys{"L", "R"};
    const MVAudioPlayerRoutingPreferencesSnapshotPtr snapshot
        = MVAudioPlayerRoutingPreferencesSnapshotMake(nullptr, &keys, 2, stereo, false);
    // The context starts out non-null on purpose: the null check after the failed build then
    // proves that the builder cleared it, not that it was empty from the start.
    MVMultichannelMatrixContextPtr context = std::make_shared<const MVMultichannelMatrixContext>(Keys{}, Keys{}, "x");

    MVResult<MVAudioRoutingSpecPtr> noChannels
        = MVAudioPlayerBuildRoutingSpec(stereo, snapshot.get(), &keys, 0, &keys, 2, &context);
    ASSERT_FALSE(noChannels.ok());
    EXPECT_EQ(noChannels.error(), MVError::posix(22, "音频路由规格缺少有效的输入或输出通道。"));
    EXPECT_FALSE(context);
    // Zero device channels are refused just like zero source channels. The context argument is
    // left out here, so callers without a use for it may omit it.
    EXPECT_FALSE(MVAudioPlayerBuildRoutingSpec(stereo, snapshot.get(), &keys, 2, &keys, 0).ok());

    const MVError frozen = MVError::posix(22, "音频路由缺少已冻结的运行时配置。");
    // The snapshot was frozen for the stereo plan and is now offered with the multichannel one.
    // The builder reports this with the same error as having no snapshot at all, so neither case
    // falls back to default routing.
    MVResult<MVAudioRoutingSpecPtr> mismatch
        = MVAudioPlayerBuildRoutingSpec(multichannel, snapshot.get(), &keys, 2, &keys, 2);
    ASSERT_FALSE(mismatch.ok());
    EXPECT_EQ(mismatch.error(), frozen);
    MVResult<MVAudioRoutingSpecPtr> missing = MVAudioPlayerBuildRoutingSpec(stereo, nullptr, &keys, 2, &keys, 2);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), frozen);
}
