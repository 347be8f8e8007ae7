/*
 * Checks that a routing spec owns its data: creating or copying one duplicates the role keys and
 * the gain matrix, and missing input gives defined, empty or zero contents.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "playback/MVAudioRoutingSpec.h"

TEST(MVAudioRoutingSpec, CreateCopiesKeysAndMatrixAndZeroesAMissingMatrix)
{
    const std::vector<std::string> source{"L", "R"};
    const std::vector<std::string> device{"L", "R", "C"};
    const float gains[6] = {1, 0, 0, 0, 1, 0.5f};
    MVAudioRoutingSpecPtr spec = MVAudioRoutingSpecCreate(2, 3, source, device, gains);
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->sourceRoleKeys, source);
    EXPECT_EQ(spec->deviceRoleKeys, device);
    ASSERT_EQ(spec->matrix.size(), 6u);
    // Gains are stored one source after another, so source 1 to device 2 of 3 is index 1 * 3 + 2 =
    // 5, the 0.5 above.
    EXPECT_EQ(spec->gain(1, 2), 0.5f);

    MVAudioRoutingSpecPtr zero = MVAudioRoutingSpecCreate(2, 3, nullptr, nullptr, nullptr);
    ASSERT_TRUE(zero);
    EXPECT_TRUE(zero->sourceRoleKeys.empty());
    EXPECT_EQ(zero->matrix, std::vector<float>(6, 0.0f));

    // With no source channels there is no matrix, even though gains are passed, yet a spec is
    // still returned.
    MVAudioRoutingSpecPtr empty = MVAudioRoutingSpecCreate(0, 3, nullptr, nullptr, gains);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->hasMatrix());
    MVAudioRoutingSpecDestroy(nullptr);
}

TEST(MVAudioRoutingSpec, CopyHasEveryFieldAndOutlivesItsOriginal)
{
    const float gains[2] = {0.25f, 0.75f};
    MVAudioRoutingSpecPtr original
        = MVAudioRoutingSpecCreate(2, 1, std::vector<std::string>{"L", "R"}, std::vector<std::string>{"M"}, gains);
    MVAudioRoutingSpecPtr copy = MVAudioRoutingSpecCopy(original.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(std::tie(copy->sourceChannelCount, copy->deviceChannelCount, copy->sourceRoleKeys, copy->deviceRoleKeys,
                  copy->matrix),
        std::tie(original->sourceChannelCount, original->deviceChannelCount, original->sourceRoleKeys,
            original->deviceRoleKeys, original->matrix));
    // Equal contents at different addresses show a deep copy, so the reads after the reset stay
    // valid.
    EXPECT_NE(copy->matrix.data(), original->matrix.data());
    original.reset();
    EXPECT_EQ(copy->gain(1, 0), 0.75f);
    EXPECT_EQ(copy->sourceRoleKeys[1], "R");
    EXPECT_FALSE(MVAudioRoutingSpecCopy(nullptr));
}
