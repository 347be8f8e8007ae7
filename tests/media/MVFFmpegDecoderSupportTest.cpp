/*
 * Pins down the decoder's small helper functions by feeding each one ordinary, empty and invalid
 * input, without opening any media. The last test swaps the process-wide profiler hook and puts
 * the earlier one back, so later tests see the hook they expect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/MVStartupProfiler.h"
#include "media/MVFFmpegDecoderSupport.h"

TEST(MVFFmpegDecoderSupport, SmallHelpersFollowTheirRules)
{
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout empty = {};
    EXPECT_EQ(MVFFmpegResolvedChannelCount(&stereo), 2);
    EXPECT_EQ(MVFFmpegResolvedChannelCount(&empty), 0);
    EXPECT_EQ(MVFFmpegResolvedChannelCount(nullptr), 0);

    // The first positive rate wins, then the second, and 0 means neither was usable: (0, 48000)
    // gives 48000, (-1, -2) gives 0.
    EXPECT_EQ(MVFFmpegResolvedPositiveSampleRate(44100, 48000), 44100);
    EXPECT_EQ(MVFFmpegResolvedPositiveSampleRate(0, 48000), 48000);
    EXPECT_EQ(MVFFmpegResolvedPositiveSampleRate(-1, -2), 0);

    EXPECT_EQ(MVFFmpegSafeString(nullptr), "");
    EXPECT_EQ(MVFFmpegSafeString(""), "");
    // The bytes FF and FE never occur in UTF-8, so the whole string is dropped rather than passed
    // on.
    EXPECT_EQ(MVFFmpegSafeString("\xff\xfe"), "");
    EXPECT_EQ(MVFFmpegSafeString("夜曲"), "夜曲");

    EXPECT_TRUE(MVFFmpegTimeBaseIsValid({1, 48000}));
    EXPECT_FALSE(MVFFmpegTimeBaseIsValid({0, 0}));
    EXPECT_FALSE(MVFFmpegTimeBaseIsValid({1, -1}));

    // NaN and infinity become 0 just as negative values do, so callers can use the result in
    // arithmetic without testing it.
    EXPECT_EQ(MVFFmpegNormalizedFiniteNonNegativeDouble(2.5), 2.5);
    EXPECT_EQ(MVFFmpegNormalizedFiniteNonNegativeDouble(-1), 0.0);
    EXPECT_EQ(MVFFmpegNormalizedFiniteNonNegativeDouble(std::nan("")), 0.0);
    EXPECT_EQ(MVFFmpegNormalizedFiniteNonNegativeDouble(std::numeric_limits<double>::infinity()), 0.0);

    EXPECT_EQ(MVFFmpegGenericRoleKeysForChannelCount(3), (std::vector<std::string>{"CH1", "CH2", "CH3"}));
    EXPECT_TRUE(MVFFmpegGenericRoleKeysForChannelCount(0).empty());
}

TEST(MVFFmpegDecoderSupport, CodecLabelsNameSurroundCodecsTheirOwnWay)
{
    EXPECT_EQ(MVFFmpegCodecDisplayLabelForID(AV_CODEC_ID_AC3), "AC-3");
    EXPECT_EQ(MVFFmpegCodecDisplayLabelForID(AV_CODEC_ID_EAC3), "E-AC-3");
    EXPECT_EQ(MVFFmpegCodecDisplayLabelForID(AV_CODEC_ID_TRUEHD), "TrueHD");
    EXPECT_EQ(MVFFmpegCodecDisplayLabelForID(AV_CODEC_ID_MLP), "MLP");
    EXPECT_EQ(MVFFmpegCodecDisplayLabelForID(AV_CODEC_ID_DTS), "DTS");
    // FLAC and PCM_S16LE are FFmpeg's own codec names in upper case; the surround codecs above
    // need spellings that this would not give.
    EXPECT_EQ(MVFFmpegCodecDisplayLabelForID(AV_CODEC_ID_FLAC), "FLAC");
    EXPECT_EQ(MVFFmpegCodecDisplayLabelForID(AV_CODEC_ID_PCM_S16LE), "PCM_S16LE");
}

TEST(MVFFmpegDecoderSupport, DisplayNameFallsBackToTheFileNameThenUnknown)
{
    EXPECT_EQ(MVFFmpegResolvedDisplayNameForURL("/music/a b.flac", nullptr, nullptr), "a b.flac");
    EXPECT_EQ(MVFFmpegResolvedDisplayNameForURL("", nullptr, nullptr), "未知文件");
    // A path ending in a slash has no last component, so it ends at the same fallback as the empty
    // path.
    EXPECT_EQ(MVFFmpegResolvedDisplayNameForURL("/music/", nullptr, nullptr), "未知文件");
}

TEST(MVFFmpegDecoderSupport, ProfiledStepRunsOnceWithOrWithoutAProfiler)
{
    int runs = 0;
    MVFFmpegProfileMeasure("step", [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    // A profiler that forgets to run the step does not lose it.
    const MVStartupProfilerMeasureFunction previous = MVStartupProfilerMeasureHook();
    MVStartupProfilerRegisterMeasureHook([](const std::string&, const std::function<void()>&) {});
    // This hook never calls its block, yet the count must go from 1 to exactly 2: the step is made
    // up for once, not lost and not doubled.
    MVFFmpegProfileMeasure("step", [&] { ++runs; });
    MVStartupProfilerRegisterMeasureHook(previous);
    EXPECT_EQ(runs, 2);
}
