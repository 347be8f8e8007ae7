/*
 * Checks how source channels become role keys, stereo gains and a mixing plan. Two table-driven
 * suites cover the gain matrix and the plan, and plain tests cover the key functions. In the plan
 * suite a row becomes an FFmpeg channel layout, the decoder resolves its roles, and the planner
 * turns these into a mix kind and fold keys, which are also held against the decoder's own choice
 * for unselected stereo output.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "analysis/waveform/MVWaveformChannelMapping.h"
#include "media/MVChannelRoleKeys.h"
#include "media/MVFFmpegLegacyStereoMix.h"
#include "media/MVFFmpegSourceRoleKeys.h"
#include "platform/MVNotFound.h"

// The waveform names and folds channels with the decoder's own functions (media); the cases
// below pin what the waveform relies on.

namespace {

// `left` and `right` hold the expected gains by input channel. They must have the same length,
// because the test takes the channel count from `left` and indexes `right` with it.
struct MatrixCase {
    const char* name;
    MVWaveformRoleKeys keys;
    std::vector<double> left;
    std::vector<double> right;
};

class WaveformLegacyStereoMatrix : public ::testing::TestWithParam<MatrixCase> { };

TEST_P(WaveformLegacyStereoMatrix, RowsMatchTheFixedGainsAfterNormalising)
{
    const MatrixCase& c = GetParam();
    // The count comes from the expected gains and not from `keys`, which may be shorter:
    // shortKeyList passes no keys for three channels.
    const int64_t count = static_cast<int64_t>(c.left.size());
    const std::vector<double> matrix = MVWaveformAnalyzerCreateLegacyStereoMixMatrix(c.keys, count);
    // The matrix holds the left row, then the right one, so with six channels the right row starts
    // at index 6. A wrong size has to stop the test before these indexes are used.
    ASSERT_EQ(matrix.size(), 2 * c.left.size());
    for (size_t i = 0; i < c.left.size(); ++i) {
        EXPECT_NEAR(matrix[i], c.left[i], 5e-5) << "left " << i;
        EXPECT_NEAR(matrix[c.left.size() + i], c.right[i], 5e-5) << "right " << i;
    }
}

// In surround51 the relative gains 1, 0.7071, 0.5 and 0.7071 add up to 2.9142, and scaling by 2 /
// 2.9142 = 0.6863 brings the row to 2. Rows below 2 stay unscaled, such as paddedLowerCase with
// 1.7071. Generic channels after the second share 0.5 on both sides: 0.5 / 2 = 0.25 for four
// channels, 0.5 / 4 = 0.125 for six.
const std::vector<MatrixCase> kMatrixCases = {
    {"surround51", {"L", "R", "C", "LFE", "LRS", "RRS"}, {0.6863, 0, 0.4853, 0.3431, 0.4853, 0},
        {0, 0.6863, 0.4853, 0.3431, 0, 0.4853}},
    {"fourGeneric", {"CH1", "CH2", "CH3", "CH4"}, {1, 0, 0.25, 0.25}, {0, 1, 0.25, 0.25}},
    {"sixGeneric", {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6"}, {1, 0, 0.125, 0.125, 0.125, 0.125},
        {0, 1, 0.125, 0.125, 0.125, 0.125}},
    // Keys missing from the list are placed by position, like generic ones.
    {"shortKeyList", {}, {1, 0, 0.5}, {0, 1, 0.5}},
    {"single", {"C"}, {1}, {1}},
    {"paddedLowerCase", {" l ", "r", " ls ", "rs"}, {1, 0, 0.7071, 0}, {0, 1, 0, 0.7071}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WaveformLegacyStereoMatrix, ::testing::ValuesIn(kMatrixCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaveformChannelMapping, NoMatrixForNoChannels)
{
    EXPECT_TRUE(MVWaveformAnalyzerCreateLegacyStereoMixMatrix({"L"}, 0).empty());
    EXPECT_TRUE(MVWaveformAnalyzerCreateLegacyStereoMixMatrix({"L"}, -3).empty());
}

TEST(WaveformChannelMapping, GainTableNormalisesKeysAndRefusesGenericOnes)
{
    double left = -1;
    double right = -1;
    ASSERT_TRUE(MVFFmpegLegacyStereoMixGainsForRoleKey(" ls \n", &left, &right));
    EXPECT_DOUBLE_EQ(left, 0.7071067811865476);
    EXPECT_DOUBLE_EQ(right, 0.0);
    ASSERT_TRUE(MVFFmpegLegacyStereoMixGainsForRoleKey("m", &left, &right));
    EXPECT_DOUBLE_EQ(left, 1.0);
    EXPECT_DOUBLE_EQ(right, 1.0);
    // No gain in this test is -1, so finding it again below shows that a refused key leaves both
    // outputs untouched.
    left = right = -1;
    EXPECT_FALSE(MVFFmpegLegacyStereoMixGainsForRoleKey("CH3", &left, &right));
    EXPECT_FALSE(MVFFmpegLegacyStereoMixGainsForRoleKey("", &left, &right));
    EXPECT_FALSE(MVFFmpegLegacyStereoMixGainsForRoleKey("X", &left, &right));
    EXPECT_EQ(left, -1);
    EXPECT_EQ(right, -1);
}

TEST(WaveformChannelMapping, GenericKeysAreCHFollowedByDigitsOnly)
{
    const std::vector<std::pair<const char*, bool>> cases = {{"CH12", true}, {"ch3", true}, {" Ch7 ", true},
        {"CH", false}, {"CHX", false}, {"CH1A", false}, {"C", false}, {"LFE", false}, {"", false}};
    for (const auto& [key, generic] : cases) {
        EXPECT_EQ(MVRoleKeyLooksGenericChannelLabel(key), generic) << key;
    }
}

TEST(WaveformChannelMapping, NormalizedKeyTrimsAndUppercases)
{
    EXPECT_EQ(MVNormalizedRoleKey(" ls \n"), "LS");
    EXPECT_EQ(MVNormalizedRoleKey(""), "");
}

TEST(WaveformChannelMapping, ChannelsAreNamedAsPlaybackNamesThem)
{
    AVChannelLayout surround = AV_CHANNEL_LAYOUT_5POINT1_BACK;
    EXPECT_EQ(MVFFmpegRoleKeysForChannelLayout(&surround), (MVWaveformRoleKeys{"L", "R", "C", "LFE", "LRS", "RRS"}));
    EXPECT_EQ(MVFFmpegRoleKeyForChannel(AV_CHAN_LOW_FREQUENCY_2), "LFE2");
    EXPECT_EQ(MVFFmpegRoleKeyForChannel(AV_CHAN_FRONT_LEFT_OF_CENTER), "LC");
    EXPECT_EQ(MVFFmpegRoleKeyForChannel(AV_CHAN_TOP_SIDE_RIGHT), "RTM");
    // With an unspecified order FFmpeg knows the number of channels but not their positions, so
    // the keys can only count them, starting at 1.
    AVChannelLayout unspecified{};
    unspecified.order = AV_CHANNEL_ORDER_UNSPEC;
    unspecified.nb_channels = 4;
    EXPECT_EQ(MVFFmpegRoleKeysForChannelLayout(&unspecified), (MVWaveformRoleKeys{"CH1", "CH2", "CH3", "CH4"}));
    EXPECT_TRUE(MVFFmpegRoleKeysForChannelLayout(nullptr).empty());
}

TEST(WaveformChannelMapping, SemanticKeysNeedExactlyOneNamedKeyPerChannel)
{
    // Padding and lower case are accepted. The lists below fail for one reason each: too few keys,
    // an empty key, a generic key among named ones, and no channels at all.
    EXPECT_EQ(MVFFmpegSemanticRoleKeysOrEmpty(MVRoleKeyList{"l", " r "}, 2).size(), 2u);
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysOrEmpty(MVRoleKeyList{"L", "R"}, 3).empty());
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysOrEmpty(MVRoleKeyList{"L", ""}, 2).empty());
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysOrEmpty(MVRoleKeyList{"L", "CH2"}, 2).empty());
    EXPECT_TRUE(MVFFmpegSemanticRoleKeysOrEmpty(MVRoleKeyList{}, 0).empty());
}

// `resolvedLayout` is 0 for mono output and 1 for stereo, `selected` is MVNotFound when no single
// channel is picked, and `foldKeys` stays empty unless the kind is LegacyStereo.
struct PlanCase {
    const char* name;
    const char* layout; // FFmpeg's description; "unspecified" and "ambisonic" take `count`
    int64_t count;
    bool defaulted;
    int64_t resolvedLayout;
    int64_t selected;
    MVWaveformMixKind kind;
    MVWaveformRoleKeys foldKeys;
};

class WaveformMixPlan : public ::testing::TestWithParam<PlanCase> { };

TEST_P(WaveformMixPlan, ChoosesTheMixingPlaybackChooses)
{
    const PlanCase& c = GetParam();
    // Zeroed because the branch for unspecified and ambisonic layouts fills in just the order and
    // the channel count. Four ambisonic channels make a complete first-order set, (1 + 1)² = 4.
    AVChannelLayout layout{};
    if (std::string(c.layout) == "unspecified" || std::string(c.layout) == "ambisonic") {
        layout.order = std::string(c.layout) == "ambisonic" ? AV_CHANNEL_ORDER_AMBISONIC : AV_CHANNEL_ORDER_UNSPEC;
        layout.nb_channels = static_cast<int>(c.count);
    } else {
        ASSERT_EQ(av_channel_layout_from_string(&layout, c.layout), 0);
    }
    ASSERT_EQ(layout.nb_channels, c.count);
    const MVFFmpegDecoderSourceRoles roles
        = MVFFmpegDecoderResolveSourceRoleKeys(layout, c.defaulted, nullptr, std::filesystem::path(), {});
    const MVWaveformMixPlan plan = MVWaveformAnalyzerMixPlan(roles, c.count, c.defaulted, c.resolvedLayout, c.selected);
    EXPECT_EQ(plan.kind, c.kind);
    EXPECT_EQ(plan.foldKeys, c.foldKeys);
    // The same decision and keys as the decoder's legacy stereo mix.
    if (c.resolvedLayout == 1 && c.selected == MVNotFound) {
        // The decoder's function is told neither the output layout nor the selection, so the two
        // are comparable only for stereo output without a selected channel. In
        // monoOutputUsesResampler the same four unnamed channels that fold for stereo go to the
        // resampler, and the comparison would fail.
        EXPECT_EQ(plan.kind == MVWaveformMixKind::LegacyStereo,
            MVFFmpegDecoderUsesLegacyStereoMix(roles, c.defaulted, c.count));
    }
    av_channel_layout_uninit(&layout);
}

// Must stay above kPlanCases, which copies it during initialisation; objects in one source file
// are initialised in order of definition.
const MVWaveformRoleKeys kGeneric4 = {"CH1", "CH2", "CH3", "CH4"};
const char* const k714WithLFE2 = "FL+FR+FC+LFE+BL+BR+SL+SR+TFL+TFR+TBL+TBR+LFE2";

// Several rows differ in a single input to isolate its effect: reliableSurroundLeftToResampler and
// guessedSurroundFoldsByPosition share the 5.1 layout and differ in `defaulted`, which changes
// both the kind and the keys.
const std::vector<PlanCase> kPlanCases = {
    {"selectedChannel", "5.1", 6, false, 0, 2, MVWaveformMixKind::SelectedChannel, {}},
    {"selectedChannelOfStereo", "stereo", 2, false, 0, 1, MVWaveformMixKind::SelectedChannel, {}},
    {"stereoSourceGetsNoMatrix", "stereo", 2, false, 1, MVNotFound, MVWaveformMixKind::Resampler, {}},
    {"defaultedStereoSourceGetsNoMatrix", "stereo", 2, true, 1, MVNotFound, MVWaveformMixKind::Resampler, {}},
    {"reliableSurroundLeftToResampler", "5.1", 6, false, 1, MVNotFound, MVWaveformMixKind::Resampler, {}},
    {"leftOfCentrePairLeftToResampler", "7.1(wide)", 8, false, 1, MVNotFound, MVWaveformMixKind::Resampler, {}},
    {"secondLFELeftToResampler", k714WithLFE2, 13, false, 1, MVNotFound, MVWaveformMixKind::Resampler, {}},
    // A guessed layout is no fact: playback folds it by position.
    {"guessedSurroundFoldsByPosition", "5.1", 6, true, 1, MVNotFound, MVWaveformMixKind::LegacyStereo,
        {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6"}},
    {"unnamedChannelsFoldByPosition", "unspecified", 4, false, 1, MVNotFound, MVWaveformMixKind::LegacyStereo,
        kGeneric4},
    // The resampler cannot remix ambisonic components; the fold decodes them.
    {"ambisonicFoldsByComponent", "ambisonic", 4, false, 1, MVNotFound, MVWaveformMixKind::LegacyStereo,
        {"ACN0", "ACN1", "ACN2", "ACN3"}},
    {"monoOutputUsesResampler", "unspecified", 4, false, 0, MVNotFound, MVWaveformMixKind::Resampler, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WaveformMixPlan, ::testing::ValuesIn(kPlanCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
