/*
 * Checks the Dolby stereo downmix helpers, which give a virtual device's channel roles for a
 * layout, settle the roles of the physical outputs and fill a gain matrix between source channels
 * and outputs. A source role goes through the routing matrix to numbered virtual channels, and the
 * role found there decides the gain into L, R or M. The caller supplies a zeroed buffer of sources
 * times outputs floats, which a failed build leaves unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "media/MVDolbyStereoDownmix.h"

namespace {

using Keys = std::vector<std::string>;
const Keys kFiveOne{"L", "R", "C", "LFE", "LS", "RS"};
// Channel numbers count from 1, so {1} means the first entry of the virtual role list and 0 is out
// of range.
const MVMultichannelRoutingMatrix kOneToOne{{"L", {1}}, {"R", {2}}, {"C", {3}}, {"LFE", {4}}, {"LS", {5}}, {"RS", {6}}};

} // namespace

TEST(MVDolbyStereoDownmix, RecognisesItsOrderingStandard)
{
    EXPECT_TRUE(MVMultichannelOrderingStandardIsDolbyStereoDownmix(" Dolby-Stereo-DOWNMIX\n"));
    EXPECT_FALSE(MVMultichannelOrderingStandardIsDolbyStereoDownmix("dolby"));
    EXPECT_EQ(MVDolbyStereoDownmixOrderingStandardIdentifier, "dolby-stereo-downmix");
    EXPECT_EQ(MVDolbyStereoDownmixVirtualDeviceUID, "com.morvane.virtual-output.dolby-stereo-downmix");
}

TEST(MVDolbyStereoDownmix, VirtualRoleKeysFollowTheDolbyOrder)
{
    const std::pair<const char*, Keys> cases[] = {
        {"mono", {"M"}},
        {"stereo", {"L", "R"}},
        {"unknown", {"L", "R"}},
        {"2.1", {"L", "R", "LFE"}},
        {"5.1", kFiveOne},
        {"5.1.4", {"L", "R", "C", "LFE", "LS", "RS", "LTF", "RTF", "LTR", "RTR"}},
        {"7.1.6", {"L", "R", "C", "LFE", "LS", "RS", "LRS", "RRS", "LTF", "RTF", "LTM", "RTM", "LTR", "RTR"}},
        {"9.1", {"L", "R", "C", "LFE", "LS", "RS", "LRS", "RRS", "LW", "RW"}},
    };
    for (const auto& [layout, keys] : cases) {
        EXPECT_EQ(MVDolbyStereoDownmixVirtualRoleKeysForLayoutIdentifier(layout), keys) << layout;
    }
}

TEST(MVDolbyStereoDownmix, PhysicalOutputKeys)
{
    // A list that already names L and R within the channel count keeps its places. Otherwise L and
    // R take the first channels and empty roles pad the rest; a single channel gets L alone.
    EXPECT_EQ(MVDolbyStereoDownmixPhysicalOutputRoleKeys(kFiveOne, 6), kFiveOne);
    EXPECT_EQ(MVDolbyStereoDownmixPhysicalOutputRoleKeys({}, 6), (Keys{"L", "R", "", "", "", ""}));
    EXPECT_EQ(MVDolbyStereoDownmixPhysicalOutputRoleKeys({"X", "Y", "L", "R"}, 4), (Keys{"X", "Y", "L", "R"}));
    EXPECT_EQ(MVDolbyStereoDownmixPhysicalOutputRoleKeys({"C"}, 1), (Keys{"L"}));
    EXPECT_EQ(MVDolbyStereoDownmixPhysicalOutputRoleKeys({"L", "R", "C"}, 2), (Keys{"L", "R"}));
    EXPECT_TRUE(MVDolbyStereoDownmixPhysicalOutputRoleKeys(kFiveOne, 0).empty());
}

TEST(MVDolbyStereoDownmix, FiveOneOntoTheVirtualBedFoldsWithExactGains)
{
    std::vector<float> gains(6 * 2, 0.0f);
    ASSERT_TRUE(MVBuildDolbyStereoDownmixMatrixValues(kFiveOne,
        MVDolbyStereoDownmixVirtualRoleKeysForLayoutIdentifier("5.1"), kOneToOne, {"L", "R"}, 2, gains.data()));
    // Rows are source channels and columns are outputs: C is the third row, so entries 4 and 5
    // carry it to both sides, while LS reaches the left alone.
    const std::vector<float> expected{
        1.0f, 0.0f, 0.0f, 1.0f, 0.70710677f, 0.70710677f, 0.70710677f, 0.70710677f, 0.5011872f, 0.0f, 0.0f, 0.5011872f};
    EXPECT_EQ(gains, expected);
    EXPECT_EQ(0.70710677f, static_cast<float>(1.0 / std::sqrt(2.0)));
    EXPECT_EQ(0.5011872f, static_cast<float>(std::pow(10.0, -6.0 / 20.0)));

    std::vector<float> mono(6, 0.0f);
    ASSERT_TRUE(MVBuildDolbyStereoDownmixMatrixValues(kFiveOne, kFiveOne, kOneToOne, {"M"}, 1, mono.data()));
    EXPECT_EQ(mono, (std::vector<float>{1.0f, 1.0f, 0.70710677f, 0.70710677f, 0.5011872f, 0.5011872f}));

    // On a device whose front pair sits on channels 3 and 4.
    std::vector<float> wide(6 * 4, 0.0f);
    ASSERT_TRUE(
        MVBuildDolbyStereoDownmixMatrixValues(kFiveOne, kFiveOne, kOneToOne, {"X", "Y", "L", "R"}, 4, wide.data()));
    // The index is the source row times 4 plus the output, so 2 is L onto channel 3.
    EXPECT_EQ(wide[2], 1.0f);
    EXPECT_EQ(wide[4 + 3], 1.0f);
    EXPECT_EQ(wide[0] + wide[1] + wide[4] + wide[5], 0.0f);
}

TEST(MVDolbyStereoDownmix, GainsAccumulateAndUnusableRoutesAddNothing)
{
    std::vector<float> gains(2, 0.0f);
    // L is sent to virtual channels 1 and 5, whose roles L and LS both fold to the left, so the
    // gains add up to about 1.5012.
    ASSERT_TRUE(MVBuildDolbyStereoDownmixMatrixValues({"L"}, kFiveOne, {{"L", {1, 5}}}, {"L", "R"}, 2, gains.data()));
    EXPECT_EQ(gains[0], 1.0f + 0.5011872f);
    EXPECT_EQ(gains[1], 0.0f);

    std::vector<float> untouched(4, 0.0f);
    // Channels 0 and 7 lie outside 1 to 6. In the next two calls "XX" has no gain in the fold, and
    // a route for C serves no source when the sources are L and R.
    EXPECT_FALSE(
        MVBuildDolbyStereoDownmixMatrixValues({"L", "R"}, kFiveOne, {{"L", {0, 7}}}, {"L", "R"}, 2, untouched.data()));
    EXPECT_FALSE(MVBuildDolbyStereoDownmixMatrixValues(
        {"L", "R"}, {"L", "R", "XX"}, {{"L", {3}}}, {"L", "R"}, 2, untouched.data()));
    EXPECT_FALSE(
        MVBuildDolbyStereoDownmixMatrixValues({"L", "R"}, kFiveOne, {{"C", {3}}}, {"L", "R"}, 2, untouched.data()));
    EXPECT_FALSE(MVBuildDolbyStereoDownmixMatrixValues({}, kFiveOne, kOneToOne, {"L", "R"}, 2, untouched.data()));
    EXPECT_FALSE(MVBuildDolbyStereoDownmixMatrixValues(kFiveOne, kFiveOne, kOneToOne, {"L", "R"}, 0, untouched.data()));
    EXPECT_FALSE(MVBuildDolbyStereoDownmixMatrixValues(kFiveOne, kFiveOne, kOneToOne, {"L", "R"}, 2, nullptr));
    EXPECT_EQ(untouched, std::vector<float>(4, 0.0f));
}
