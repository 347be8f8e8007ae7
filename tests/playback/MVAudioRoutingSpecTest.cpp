#include <gtest/gtest.h>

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
    EXPECT_EQ(spec->gain(1, 2), 0.5f);

    MVAudioRoutingSpecPtr zero = MVAudioRoutingSpecCreate(2, 3, nullptr, nullptr, nullptr);
    ASSERT_TRUE(zero);
    EXPECT_TRUE(zero->sourceRoleKeys.empty());
    EXPECT_EQ(zero->matrix, std::vector<float>(6, 0.0f));

    MVAudioRoutingSpecPtr empty = MVAudioRoutingSpecCreate(0, 3, nullptr, nullptr, gains);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->hasMatrix());
    MVAudioRoutingSpecDestroy(nullptr);
}

TEST(MVAudioRoutingSpec, EqualityComparesCountsKeysAndMatricesByteForByte)
{
    const std::vector<std::string> keys{"L", "R"};
    const float a[4] = {1, 0, 0, 1};
    const float b[4] = {1, 0, 0, 0.5f};
    MVAudioRoutingSpecPtr first = MVAudioRoutingSpecCreate(2, 2, keys, keys, a);
    MVAudioRoutingSpecPtr second = MVAudioRoutingSpecCreate(2, 2, keys, keys, b);
    EXPECT_FALSE(MVAudioRoutingSpecEqual(first.get(), second.get()));
    EXPECT_TRUE(MVAudioRoutingSpecEqual(nullptr, nullptr));
    EXPECT_FALSE(MVAudioRoutingSpecEqual(first.get(), nullptr));
    EXPECT_TRUE(MVAudioRoutingSpecEqual(first.get(), first.get()));

    // A zero count makes the (absent) matrices irrelevant.
    MVAudioRoutingSpecPtr zeroA = MVAudioRoutingSpecCreate(0, 2, nullptr, nullptr, a);
    MVAudioRoutingSpecPtr zeroB = MVAudioRoutingSpecCreate(0, 2, nullptr, nullptr, b);
    EXPECT_TRUE(MVAudioRoutingSpecEqual(zeroA.get(), zeroB.get()));

    // Missing key arrays equal empty ones.
    const std::vector<std::string> none;
    MVAudioRoutingSpecPtr nilKeys = MVAudioRoutingSpecCreate(2, 2, nullptr, nullptr, a);
    MVAudioRoutingSpecPtr emptyKeys = MVAudioRoutingSpecCreate(2, 2, none, none, a);
    EXPECT_TRUE(MVAudioRoutingSpecEqual(nilKeys.get(), emptyKeys.get()));
    // -0 and +0 differ byte for byte.
    const float negativeZero[4] = {1, -0.0f, 0, 1};
    MVAudioRoutingSpecPtr signedZero = MVAudioRoutingSpecCreate(2, 2, keys, keys, negativeZero);
    EXPECT_FALSE(MVAudioRoutingSpecEqual(first.get(), signedZero.get()));
}

TEST(MVAudioRoutingSpec, CopyIsEqualAndOutlivesItsOriginal)
{
    const float gains[2] = {0.25f, 0.75f};
    MVAudioRoutingSpecPtr original
        = MVAudioRoutingSpecCreate(2, 1, std::vector<std::string>{"L", "R"}, std::vector<std::string>{"M"}, gains);
    MVAudioRoutingSpecPtr copy = MVAudioRoutingSpecCopy(original.get());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(MVAudioRoutingSpecEqual(original.get(), copy.get()));
    EXPECT_NE(copy->matrix.data(), original->matrix.data());
    original.reset();
    EXPECT_EQ(copy->gain(1, 0), 0.75f);
    EXPECT_EQ(copy->sourceRoleKeys[1], "R");
    EXPECT_FALSE(MVAudioRoutingSpecCopy(nullptr));
}
