/*
 * Checks how channel role keys become the gains of a stereo downmix. The matrix is one flat array,
 * first a gain per channel for the left side and then one per channel for the right. A key is
 * normalized and looked up in a fixed table, a channel without an entry gets gains by its
 * position, and a row whose absolute gains sum to more than 2 is scaled down to 2.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "media/MVFFmpegLegacyStereoMix.h"

namespace {

// This is 1/√2, a cut of about 3 dB. Some tests compare it with EXPECT_EQ, so it must be exactly
// the same double as the one in the table.
constexpr double g = 0.70710678118654757;

void expectRows(const std::vector<double>& matrix, const std::vector<double>& left, const std::vector<double>& right,
    double tolerance = 1e-12)
{
    // The right row starts at left.size(), so a wrong total size would make the reads below run
    // past the end. A failure here leaves only this helper, and the calling test goes on.
    ASSERT_EQ(matrix.size(), left.size() + right.size());
    for (size_t channel = 0; channel < left.size(); ++channel) {
        EXPECT_NEAR(matrix[channel], left[channel], tolerance) << "left " << channel;
        EXPECT_NEAR(matrix[left.size() + channel], right[channel], tolerance) << "right " << channel;
    }
}

} // namespace

TEST(MVFFmpegLegacyStereoMix, FiveOneRowsAreScaledToSumTwo)
{
    const auto matrix = MVFFmpegCreateLegacyStereoMixMatrix({"L", "R", "C", "LFE", "LS", "RS"}, 6);
    // The left row sums to 1 + 0.707 + 0.5 + 0.707 = 2.914, so the scale is about 0.686. The right
    // row has the same sum.
    const double scale = 2.0 / (1.0 + g + 0.5 + g);
    expectRows(
        matrix, {scale, 0, g * scale, 0.5 * scale, g * scale, 0}, {0, scale, g * scale, 0.5 * scale, 0, g * scale});
    EXPECT_NEAR(matrix[0], 0.686, 1e-3);
    EXPECT_NEAR(matrix[2], 0.485, 1e-3);
}

TEST(MVFFmpegLegacyStereoMix, RowsWithinTwoStayUnscaled)
{
    expectRows(MVFFmpegCreateLegacyStereoMixMatrix({"L", "R", "C"}, 3), {1, 0, g}, {0, 1, g});
    // The first two channels go left and right, and the other four share 0.5, which is 0.125 each.
    // The row sums to 1.5 and needs no scaling.
    expectRows(MVFFmpegCreateLegacyStereoMixMatrix({"CH1", "CH2", "CH3", "CH4", "CH5", "CH6"}, 6),
        {1, 0, 0.125, 0.125, 0.125, 0.125}, {0, 1, 0.125, 0.125, 0.125, 0.125});
}

TEST(MVFFmpegLegacyStereoMix, MissingAndUnknownKeysAreSpreadByPosition)
{
    // Two keys for four channels: the last two have no role and share 0.5 / 2 each side.
    expectRows(MVFFmpegCreateLegacyStereoMixMatrix({"L", "R"}, 4), {1, 0, 0.25, 0.25}, {0, 1, 0.25, 0.25});
    // Unknown keys in the first places go left, then right.
    expectRows(MVFFmpegCreateLegacyStereoMixMatrix({"BOOM", "LAV", "C"}, 3), {1, 0, g}, {0, 1, g});
}

TEST(MVFFmpegLegacyStereoMix, KeysAreNormalizedBeforeLookup)
{
    double left = -1;
    double right = -1;
    ASSERT_TRUE(MVFFmpegLegacyStereoMixGainsForRoleKey(" ls\n", &left, &right));
    EXPECT_EQ(left, g);
    EXPECT_EQ(right, 0.0);
    // Either output pointer may be null when the caller wants one side only.
    EXPECT_TRUE(MVFFmpegLegacyStereoMixGainsForRoleKey("lfe2", &left, nullptr));
    EXPECT_EQ(left, 0.5);
    EXPECT_EQ(MVFFmpegNormalizedRoleKey("  rtm \t"), "RTM");
}

TEST(MVFFmpegLegacyStereoMix, TableGivesEachRoleItsGains)
{
    struct Case {
        const char* key;
        bool fixed;
        double left;
        double right;
    };
    const Case cases[] = {
        {"M", true, 1, 1},
        {"L", true, 1, 0},
        {"R", true, 0, 1},
        {"C", true, g, g},
        {"BC", true, g, g},
        {"TFC", true, g, g},
        {"LFE", true, .5, .5},
        {"LRS", true, g, 0},
        {"LW", true, g, 0},
        {"DL", true, g, 0},
        {"LBF", true, g, 0},
        {"RRS", true, 0, g},
        {"RSD", true, 0, g},
        {"DR", true, 0, g},
        {"TMC", true, g, g},
        {"TRC", true, g, g},
        {"CBF", true, g, g},
        {"CH3", false, 0, 0},
        {"", false, 0, 0},
        {"BL", false, 0, 0},
        {"XYZ", false, 0, 0},
    };
    for (const Case& item : cases) {
        // The 7 is a marker no role yields, so it shows that an unknown key leaves both outputs
        // untouched.
        double left = 7;
        double right = 7;
        EXPECT_EQ(MVFFmpegLegacyStereoMixGainsForRoleKey(item.key, &left, &right), item.fixed) << item.key;
        EXPECT_EQ(left, item.fixed ? item.left : 7) << item.key;
        EXPECT_EQ(right, item.fixed ? item.right : 7) << item.key;
    }
}

TEST(MVFFmpegLegacyStereoMix, AmbisonicComponentsDecodeToBothSides)
{
    // W to both sides, Y to the left and inverted to the right, Z and X cancel in a left-right pair.
    expectRows(MVFFmpegCreateLegacyStereoMixMatrix({"ACN0", "ACN1", "ACN2", "ACN3"}, 4), {g, g, 0, 0}, {g, -g, 0, 0});
    double left = 7;
    double right = 7;
    // A higher component is a known key with zero gains, so the result is true. An unknown key
    // would give false and be spread by position.
    EXPECT_TRUE(MVFFmpegLegacyStereoMixGainsForRoleKey("acn15", &left, &right));
    EXPECT_EQ(left, 0.0);
    EXPECT_EQ(right, 0.0);
}

TEST(MVFFmpegLegacyStereoMix, OneChannelFeedsBothSidesAndNoChannelsGiveNothing)
{
    // A single channel feeds both sides at full gain and its role is ignored, since LS by its
    // table entry would reach only the left.
    expectRows(MVFFmpegCreateLegacyStereoMixMatrix({"LS"}, 1), {1}, {1});
    EXPECT_TRUE(MVFFmpegCreateLegacyStereoMixMatrix({}, 0).empty());
    EXPECT_TRUE(MVFFmpegCreateLegacyStereoMixMatrix({"L"}, -3).empty());
}

TEST(MVFFmpegLegacyStereoMix, NormalizationScalesOnlyRowsAboveTwo)
{
    // The first row counts as |2| + |-2| = 4 and is halved, while a signed sum would be 0 and miss
    // it.
    std::vector<double> matrix = {2, -2, 0.5, 0.5};
    MVFFmpegNormalizeLegacyStereoMixMatrix(matrix, 2);
    expectRows(matrix, {1, -1}, {0.5, 0.5});
    // Two channels need four entries. With only two the matrix is left as it was.
    std::vector<double> shortMatrix = {3, 3};
    MVFFmpegNormalizeLegacyStereoMixMatrix(shortMatrix, 2);
    EXPECT_EQ(shortMatrix, (std::vector<double>{3, 3}));
}
