#include <gtest/gtest.h>

#include <cmath>

#include "analysis/waveform/MVWaveformSource.h"
#include "platform/MVNotFound.h"

namespace {

MVWaveformSamples samples(std::vector<float> values)
{
    return std::make_shared<const std::vector<float>>(std::move(values));
}

TEST(WaveformSource, StereoToMonoTakesTheLargerOfEachPair)
{
    const MVWaveformSamples mono = MVWaveformSourceProjectedSamples(samples({0.1f, 0.5f, 0.7f, 0.2f, NAN, 0.3f}), 1, 0);
    ASSERT_TRUE(mono);
    EXPECT_EQ(*mono, (std::vector<float>{0.5f, 0.7f, 0.3f}));
}

TEST(WaveformSource, MonoToStereoDoublesEachValue)
{
    const MVWaveformSamples stereo = MVWaveformSourceProjectedSamples(samples({0.1f, 0.9f}), 0, 1);
    ASSERT_TRUE(stereo);
    EXPECT_EQ(*stereo, (std::vector<float>{0.1f, 0.1f, 0.9f, 0.9f}));
}

TEST(WaveformSource, MisalignedEmptyOrSameLayoutSamplesComeBackUnchanged)
{
    const std::vector<float> oneAndAHalfSlices = {0.1f, 0.2f, 0.3f}; // 12 bytes of stereo
    const MVWaveformSamples projected = MVWaveformSourceProjectedSamples(samples(oneAndAHalfSlices), 1, 0);
    ASSERT_TRUE(projected);
    EXPECT_EQ(*projected, oneAndAHalfSlices);
    EXPECT_TRUE(MVWaveformSourceProjectedSamples(samples({}), 1, 0)->empty());
    EXPECT_EQ(*MVWaveformSourceProjectedSamples(samples({0.4f, 0.6f}), 1, 1), (std::vector<float>{0.4f, 0.6f}));
    // The automatic code and unknown codes count as one channel.
    EXPECT_EQ(*MVWaveformSourceProjectedSamples(samples({0.4f, 0.6f}), 2, 7), (std::vector<float>{0.4f, 0.6f}));
    EXPECT_FALSE(MVWaveformSourceProjectedSamples(nullptr, 1, 0));
}

TEST(WaveformSource, GainCurveAppliesOnlyWhenUnlocked)
{
    const MVWaveformSource source;
    const MVWaveformSamples raw = samples({0.1f, 0.5f, 0.99f, 0.0f});
    const MVWaveformSamples locked
        = source.displayWaveformSamplesFromRawSamples(raw, 0, 0, MVGainControllerState{false, 12.0f});
    EXPECT_EQ(*locked, *raw);
    const MVWaveformSamples unity
        = source.displayWaveformSamplesFromRawSamples(raw, 0, 0, MVGainControllerStateMake(true, 0.004f));
    EXPECT_EQ(*unity, *raw);

    const MVWaveformSamples boosted
        = source.displayWaveformSamplesFromRawSamples(raw, 0, 1, MVGainControllerStateMake(true, 6.0f));
    ASSERT_EQ(boosted->size(), 8u);
    const float linear = MVGainProcessorLinearGainForDecibels(6.0f);
    for (size_t i = 0; i < raw->size(); ++i) {
        const float expected = MVGainProcessorApplyTransferToMagnitude((*raw)[i], linear);
        EXPECT_FLOAT_EQ((*boosted)[2 * i], expected);
        EXPECT_FLOAT_EQ((*boosted)[2 * i + 1], expected);
        EXPECT_LE((*boosted)[2 * i], 1.0f);
    }
    EXPECT_NEAR((*boosted)[0], 0.1f * linear, 1e-6);
    EXPECT_FALSE(source.displayWaveformSamplesFromRawSamples(nullptr, 1, 0, MVGainControllerStateMake(true, 6.0f)));
}

TEST(WaveformSource, AnalysisLayoutIsStereoUnlessOneChannelOrSelected)
{
    struct Case {
        int64_t preferred;
        int64_t selected;
        int64_t channels;
        int64_t layout;
    };
    const std::vector<Case> cases = {
        {0, MVNotFound, 2, 1},
        {1, MVNotFound, 6, 1},
        {1, MVNotFound, 1, 0},
        {1, 0, 6, 0},
        {2, 3, 2, 0},
        {0, MVNotFound, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVWaveformAnalysisChannelLayoutForSource(c.preferred, c.selected, c.channels), c.layout)
            << c.preferred << " " << c.selected << " " << c.channels;
    }
    EXPECT_EQ(MVWaveformSourceChannelCountForLayout(1), 2);
    EXPECT_EQ(MVWaveformSourceChannelCountForLayout(2), 1);
    EXPECT_EQ(MVWaveformSourceChannelCountForLayout(0), 1);
}

} // namespace
