/*
 * Checks the arithmetic that turns audio peaks into a drawn waveform, with plain numbers and no
 * widget. The steps are tested one by one: a column count, the content rectangle, its split into
 * bands, peak heights and the closed outline around them. MVWaveformCreatePath is then run as the
 * whole chain from samples to path. The remaining tests cover the progress widths, input clean-up,
 * the thin bar and the seek animation's timing. The tests share only the NaN and infinity
 * constants, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ui/controls/MVWaveformGeometry.h"

namespace {

// Comparisons with NaN are false, so a clamp built from them can let it through; the cases below
// pin the result to 0 instead.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(MVWaveformGeometry, ColumnCountFollowsDevicePixelsAndNeverExceedsFrames)
{
    // The count is width times scale, rounded up and capped at the frames: 100.2 at scale 1 gives
    // 101, while 3000 at scale 2 would be 6000 and stops at 4096. A scale under 1 counts as 1, so
    // 600 at 0.5 stays 600. Zero or NaN widths give no columns.
    struct Case {
        size_t frames;
        double width;
        double scale;
        size_t columns;
    } cases[] = {
        {4096, 600, 2, 1200},
        {4096, 600, 1, 600},
        {4096, 3000, 2, 4096},
        {4096, 600, 0.5, 600},
        {4096, 0.2, 1, 1},
        {0, 600, 2, 0},
        {4096, 0, 2, 0},
        {4096, kNaN, 2, 0},
        {10, 600.5, 1, 10},
        {4096, 100.2, 1, 101},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MVWaveformColumnCount(c.frames, c.width, c.scale), c.columns)
            << c.frames << " frames, " << c.width << " wide at " << c.scale;
    }
}

TEST(MVWaveformGeometry, ContentRectInsetsByTwoUnlessThatLeavesUnderEightHigh)
{
    EXPECT_EQ(MVWaveformContentRect(QRectF(0, 0, 300, 40)), QRectF(2, 2, 296, 36));
    // The limit is inclusive: 12 less 2 at top and bottom leaves exactly 8, which still takes the
    // inset.
    EXPECT_EQ(MVWaveformContentRect(QRectF(0, 0, 300, 12)), QRectF(2, 2, 296, 8));
    // 10 high: the inset rect would be 6 high, so the whole bounds draw.
    EXPECT_EQ(MVWaveformContentRect(QRectF(0, 0, 300, 10)), QRectF(0, 0, 300, 10));
}

TEST(MVWaveformGeometry, StereoBandsSplitTheHeightAroundATwoPointGap)
{
    MVWaveformBandLayout stereo = MVWaveformBandLayoutForRect(QRectF(0, 0, 100, 40), 1);
    // Stops the test here if there is no lower band, since the optional is dereferenced below.
    ASSERT_TRUE(stereo.lowerBand.has_value());
    // Each band gets (40 − 2) / 2 = 19, so the lower one starts at 19 + 2 = 21.
    EXPECT_EQ(stereo.upperBand, QRectF(0, 0, 100, 19));
    EXPECT_EQ(*stereo.lowerBand, QRectF(0, 21, 100, 19));
    // Half the band less one point of margin: 19 / 2 − 1 = 8.5.
    EXPECT_DOUBLE_EQ(stereo.maxHalfHeight, 8.5);

    // An odd height leaves its spare point above the upper band.
    MVWaveformBandLayout odd = MVWaveformBandLayoutForRect(QRectF(0, 0, 100, 41), 1);
    // (41 − 2) / 2 = 19.5 is cut to 19 to keep whole points; the lower band still ends on the
    // bottom edge, 22 + 19 = 41.
    EXPECT_EQ(odd.upperBand, QRectF(0, 1, 100, 19));
    EXPECT_EQ(*odd.lowerBand, QRectF(0, 22, 100, 19));

    // The 200-high strip: content 196, bands 97, half height 47.5.
    EXPECT_DOUBLE_EQ(MVWaveformBandLayoutForRect(QRectF(2, 2, 1916, 196), 1).maxHalfHeight, 47.5);

    MVWaveformBandLayout tiny = MVWaveformBandLayoutForRect(QRectF(0, 0, 100, 4), 1);
    // The split would leave (4 − 2) / 2 = 1, so the minimum band height of 3 applies, and 3 / 2 −
    // 1 = 0.5 follows from it.
    EXPECT_DOUBLE_EQ(tiny.upperBand.height(), 3);
    EXPECT_DOUBLE_EQ(tiny.maxHalfHeight, 0.5);

    // Only layout 1 splits the height; 0 and 2 both draw one band over the full rectangle.
    for (int64_t layout : {0, 2}) {
        MVWaveformBandLayout mono = MVWaveformBandLayoutForRect(QRectF(0, 0, 100, 40), layout);
        EXPECT_FALSE(mono.lowerBand.has_value());
        EXPECT_EQ(mono.upperBand, QRectF(0, 0, 100, 40));
        EXPECT_DOUBLE_EQ(mono.maxHalfHeight, 19);
    }
    // 1 / 2 − 1 would be negative; the floor of 0.35 keeps a sliver to draw.
    EXPECT_DOUBLE_EQ(MVWaveformBandLayoutForRect(QRectF(0, 0, 100, 1), 0).maxHalfHeight, 0.35);
}

TEST(MVWaveformGeometry, HeightsArePeaksPerColumnClampedAndSilenceCollapses)
{
    // Stereo frames: left then right.
    std::vector<float> values = {0.2f, 0.9f, 0.5f, 0.1f, 0.001f, 0.0f, 0.0012f, 0.0f, 2.0f, -1.0f,
        std::numeric_limits<float>::quiet_NaN(), 0.3f};
    size_t count = values.size();
    std::vector<double> left = MVWaveformFillHeights(values.data(), count, 0, 2, 6, 10);
    // The float is widened before multiplying because the vectors are compared exactly, and 0.2f
    // is not the double 0.2. Peaks of 0.001 and 0.0012 count as silence, 2.0 is clamped to full
    // height and NaN gives 0.
    std::vector<double> expectedLeft = {static_cast<double>(0.2f) * 10, static_cast<double>(0.5f) * 10, 0, 0, 10, 0};
    EXPECT_EQ(left, expectedLeft);
    std::vector<double> right = MVWaveformFillHeights(values.data(), count, 1, 2, 6, 10);
    // The −1.0 sample gives 0: a negative value is not turned into its absolute size.
    std::vector<double> expectedRight
        = {static_cast<double>(0.9f) * 10, static_cast<double>(0.1f) * 10, 0, 0, 0, static_cast<double>(0.3f) * 10};
    EXPECT_EQ(right, expectedRight);

    // Fewer columns than frames: each takes the peak of its run.
    std::vector<double> pooled = MVWaveformFillHeights(values.data(), count, 0, 2, 2, 1);
    // Six left frames in two columns make runs of three. The second run holds 0.0012, 2.0 and NaN,
    // and its peak is still 1, so a NaN does not spoil its neighbours.
    EXPECT_EQ(pooled, (std::vector<double>{static_cast<double>(0.5f), 1.0}));

    // More columns than frames: columns repeat the frame they fall on.
    std::vector<float> two = {0.25f, 0.75f};
    EXPECT_EQ(MVWaveformFillHeights(two.data(), 2, 0, 1, 4, 4), (std::vector<double>{1, 1, 3, 3}));

    // Bad channel arguments give flat columns, never a read out of bounds.
    EXPECT_EQ(MVWaveformFillHeights(two.data(), 2, 1, 1, 3, 4), (std::vector<double>(3, 0.0)));
    // Even without samples the result has the requested number of columns.
    EXPECT_EQ(MVWaveformFillHeights(nullptr, 0, 0, 1, 3, 4), (std::vector<double>(3, 0.0)));
}

TEST(MVWaveformGeometry, BandOutlineIsClosedAndMirroredAboutTheCentreLine)
{
    QPainterPath path;
    // Three heights spread from edge to edge, 100 / 2 = 50 apart, at x 10, 60 and 110. Around the
    // centre line y = 10, the height 5 gives the points y 5 and y 15.
    MVWaveformAppendBand(path, QRectF(10, 0, 100, 20), {2, 5, 0});
    // Upper edge left to right, lower edge back (the silent column's two points coincide and
    // count once), closed to the start.
    std::vector<QPointF> expected = {{10, 8}, {60, 5}, {110, 10}, {60, 15}, {10, 12}, {10, 8}};
    // A wrong count must stop the test before elementAt is asked for an index outside the path.
    ASSERT_EQ(path.elementCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(QPointF(path.elementAt(static_cast<int>(i))), expected[i]) << i;
    }

    QPainterPath single;
    MVWaveformAppendBand(single, QRectF(0, 0, 50, 10), {3});
    // A single column leaves no spacing to compute; the outline still starts at the left edge, at
    // 5 − 3 = 2.
    EXPECT_EQ(QPointF(single.elementAt(0)), QPointF(0, 2));

    // One path takes all three calls, so a stray element from no heights, no width or no height
    // would show in the final check.
    QPainterPath none;
    MVWaveformAppendBand(none, QRectF(0, 0, 50, 10), {});
    MVWaveformAppendBand(none, QRectF(0, 0, 0, 10), {1, 2});
    MVWaveformAppendBand(none, QRectF(0, 0, 50, 0), {1, 2});
    EXPECT_TRUE(none.isEmpty());
}

TEST(MVWaveformGeometry, PathCoversBothBandsAndSilenceLeavesOnlyTheCentreLines)
{
    std::vector<float> loud(2 * 64, 1.0f);
    std::optional<QPainterPath> path = MVWaveformCreatePath(loud.data(), loud.size(), 1, QRectF(0, 0, 64, 40), 1);
    ASSERT_TRUE(path.has_value());
    QRectF bounds = path->boundingRect();
    // Each band's peaks reach its centre ± 8.5: 9.5 − 8.5 and 30.5 + 8.5.
    EXPECT_DOUBLE_EQ(bounds.top(), 1);
    EXPECT_DOUBLE_EQ(bounds.bottom(), 39);

    // Silence still yields a path, flattened to height 0; an empty optional is kept for input that
    // has nothing to draw.
    std::vector<float> silent(64, 0.001f);
    std::optional<QPainterPath> flat = MVWaveformCreatePath(silent.data(), silent.size(), 0, QRectF(0, 0, 64, 40), 1);
    ASSERT_TRUE(flat.has_value());
    EXPECT_DOUBLE_EQ(flat->boundingRect().height(), 0);

    EXPECT_FALSE(MVWaveformCreatePath(silent.data(), 0, 0, QRectF(0, 0, 64, 40), 1).has_value());
    EXPECT_FALSE(MVWaveformCreatePath(silent.data(), silent.size(), 0, QRectF(0, 0, 0, 40), 1).has_value());
    // One value is not a stereo frame.
    EXPECT_FALSE(MVWaveformCreatePath(silent.data(), 1, 1, QRectF(0, 0, 64, 40), 1).has_value());
}

TEST(MVWaveformGeometry, PlayedAndLoadingWidths)
{
    // The played part never passes the loaded part: with 0.8 played and 0.5 loaded, 300 × 0.5 =
    // 150.
    struct PlayedCase {
        double width, progress, loading, expected;
    } played[] = {
        {300, 0.8, 0.5, 150},
        {300, 0.5, 1, 150},
        {1916, 0.25, 1, 479},
        {300, 1.5, 2, 300},
        {300, -1, 1, 0},
        {300, kNaN, 1, 0},
        {300, 0.5, kNaN, 0},
        {0, 0.5, 1, 0},
    };
    for (const PlayedCase& c : played) {
        EXPECT_DOUBLE_EQ(MVWaveformPlayedWidth(c.width, c.progress, c.loading), c.expected)
            << c.width << " " << c.progress << " " << c.loading;
    }
    // Any loading above zero shows at least one point, so 0.3 becomes 1, but never more than the
    // width: 0.4 wide stays 0.4.
    struct LoadingCase {
        double progress, width, expected;
    } loading[] = {
        {0.001, 300, 1},
        {0.5, 300, 150},
        {0, 300, 0},
        {kNaN, 300, 0},
        {2, 300, 300},
        {0.5, 0, 0},
        {0.5, -5, 0},
        {1, 0.4, 0.4},
    };
    for (const LoadingCase& c : loading) {
        EXPECT_DOUBLE_EQ(MVWaveformLoadingWidth(c.progress, c.width), c.expected) << c.progress << " " << c.width;
    }
}

TEST(MVWaveformGeometry, InputsAreSanitised)
{
    EXPECT_EQ(MVWaveformNormalizedChannelLayout(7), 0);
    EXPECT_EQ(MVWaveformNormalizedChannelLayout(-1), 0);
    EXPECT_EQ(MVWaveformNormalizedChannelLayout(1), 1);
    EXPECT_EQ(MVWaveformNormalizedChannelLayout(2), 2);
    // An infinite duration becomes 0, unlike infinite progress below, which clamps to the nearer
    // end.
    for (double bad : {-1.0, kNaN, kInf, -kInf}) {
        EXPECT_EQ(MVWaveformSanitizedDuration(bad), 0) << bad;
    }
    EXPECT_EQ(MVWaveformSanitizedDuration(200), 200);
    EXPECT_EQ(MVWaveformClampedProgress(kNaN), 0);
    EXPECT_EQ(MVWaveformClampedProgress(kInf), 1);
    EXPECT_EQ(MVWaveformClampedProgress(-kInf), 0);
}

TEST(MVWaveformGeometry, BarIsFourHighAndCentred)
{
    // (36 − 4) / 2 = 16 below the top edge at 2 gives 18.
    EXPECT_EQ(MVWaveformBarRect(QRectF(2, 2, 296, 36)), QRectF(2, 18, 296, 4));
    // Odd content: the bar keeps its whole-point offset from the bottom edge.
    EXPECT_EQ(MVWaveformBarRect(QRectF(0, 0, 100, 11)), QRectF(0, 4, 100, 4));
}

TEST(MVWaveformGeometry, SeekTransitionDurationAndEasing)
{
    EXPECT_NEAR(MVWaveformSeekTransitionDuration(0, 1), 0.26, 1e-12);
    // The time grows with the square root of the distance: 0.11 + 0.15 × √0.4 ≈ 0.20487. The next
    // line shows that direction does not matter.
    EXPECT_NEAR(MVWaveformSeekTransitionDuration(0.2, 0.6), 0.2048683298, 1e-9);
    EXPECT_NEAR(MVWaveformSeekTransitionDuration(0.6, 0.2), 0.2048683298, 1e-9);
    EXPECT_NEAR(MVWaveformSeekTransitionDuration(0.5, 0.5), 0.11, 1e-12);
    // Positions are clamped to 0 and 1 first, so this is the full distance and takes 0.26.
    EXPECT_NEAR(MVWaveformSeekTransitionDuration(-3, 5), 0.26, 1e-12);
    EXPECT_DOUBLE_EQ(MVWaveformSeekTransitionEasing().valueForProgress(0), 0);
    EXPECT_DOUBLE_EQ(MVWaveformSeekTransitionEasing().valueForProgress(1), 1);
    // A fast start: most of the way there by the middle.
    EXPECT_GT(MVWaveformSeekTransitionEasing().valueForProgress(0.5), 0.9);
    EXPECT_LT(MVWaveformSeekTransitionEasing().valueForProgress(0.5), 1.0);
}

} // namespace
