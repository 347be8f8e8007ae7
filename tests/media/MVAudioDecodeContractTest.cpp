/*
 * Pins down the value behaviour of the decode contract and the basic figures of a decoded chunk.
 * The contract tests cover empty key lists, the target channel count, equality field by field, the
 * hash formula and sharing through a pointer. The chunk test covers the start time and the frame
 * count.
 */
#include <gtest/gtest.h>

#include "media/MVAudioDecodeContract.h"
#include "media/MVDecodedAudioChunk.h"

TEST(MVAudioDecodeContract, MissingArraysAreEmptyAndEqualToEmptyArrays)
{
    const MVAudioDecodeContract a(1, MVAudioNoSelectedChannelIndex, {}, {}, 0, true);
    const MVAudioDecodeContract b(
        1, MVAudioNoSelectedChannelIndex, std::vector<std::string>{}, std::vector<std::string>{}, 0, true);
    EXPECT_TRUE(a.targetChannelRoleKeys().empty());
    EXPECT_TRUE(a.preferredSourceChannelRoleKeys().empty());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
}

TEST(MVAudioDecodeContract, TargetCountFollowsPreservesSourceLayout)
{
    // The same two keys give a count of 0 when the last argument is true and 2 when it is false,
    // so the flag overrides the list.
    EXPECT_EQ(MVAudioDecodeContract(0, 0, {"L", "R"}, {}, 1, true).targetChannelCount(), 0);
    EXPECT_EQ(MVAudioDecodeContract(0, 0, {"L", "R"}, {}, 1, false).targetChannelCount(), 2);
}

TEST(MVAudioDecodeContract, EqualityComparesEveryPropertyAndKeyOrder)
{
    // Each unequal case below changes one argument of this base, so a field left out of the
    // comparison makes exactly its own line fail.
    const MVAudioDecodeContract base(0, 3, {"L", "R"}, {"L", "R", "C"}, 1, false);
    EXPECT_EQ(base, MVAudioDecodeContract(0, 3, {"L", "R"}, {"L", "R", "C"}, 1, false));
    EXPECT_NE(base, MVAudioDecodeContract(0, 3, {"R", "L"}, {"L", "R", "C"}, 1, false));
    EXPECT_NE(base, MVAudioDecodeContract(0, 3, {"L", "R"}, {"L", "C", "R"}, 1, false));
    EXPECT_NE(base, MVAudioDecodeContract(1, 3, {"L", "R"}, {"L", "R", "C"}, 1, false));
    EXPECT_NE(base, MVAudioDecodeContract(0, 2, {"L", "R"}, {"L", "R", "C"}, 1, false));
    EXPECT_NE(base, MVAudioDecodeContract(0, 3, {"L", "R"}, {"L", "R", "C"}, 0, false));
    EXPECT_NE(base, MVAudioDecodeContract(0, 3, {"L", "R"}, {"L", "R", "C"}, 1, true));
}

TEST(MVAudioDecodeContract, HashFollowsTheFormulaAndWrapsForNoChannel)
{
    const MVAudioDecodeContract none(2, MVAudioNoSelectedChannelIndex, {}, {}, 0, false);
    const MVAudioDecodeContract zero(2, -1, {}, {}, 0, false);
    // INT64_MAX + 1 wraps to 2^63, whose shift by 12 leaves 0: the same as index -1.
    EXPECT_EQ(none.hash(), zero.hash());
    const MVAudioDecodeContract a(0, 0, {}, {}, 1, true);
    const MVAudioDecodeContract b(0, 0, {}, {}, 0, true);
    // The two contracts differ only in the fifth argument, 1 against 0. XOR cancels what the
    // hashes share and leaves that field's bit, 1 << 2 = 4.
    EXPECT_EQ(a.hash() ^ b.hash(), uint64_t{1} << 2);
}

TEST(MVAudioDecodeContract, SharedCopyIsTheSameInstance)
{
    const auto contract = MVAudioDecodeContract::create(0, MVAudioNoSelectedChannelIndex, {"L", "R"}, {}, 1, false);
    const std::shared_ptr<const MVAudioDecodeContract> copy = contract;
    // Copying the pointer must not copy the contract, so the addresses are compared before the
    // values.
    EXPECT_EQ(copy.get(), contract.get());
    EXPECT_EQ(*copy, *contract);
}

TEST(MVDecodedAudioChunk, StartsAtZeroUnlessGivenAStartTime)
{
    // Four interleaved samples over two channels make 4 / 2 = 2 frames.
    const MVDecodedAudioChunk chunk(std::vector<float>(4, 0.5f), 2);
    EXPECT_EQ(chunk.startTime(), 0.0);
    EXPECT_EQ(chunk.frameCount(), 2u);
    EXPECT_EQ(chunk.pcmData().size(), 4u);
    // An empty chunk with zero channels can still be built and keeps the start time it was given.
    EXPECT_EQ(MVDecodedAudioChunk({}, 0, 1.5).startTime(), 1.5);
}
